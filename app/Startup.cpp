#include "Startup.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

#if defined(__i386__) || defined(__x86_64__)
#include <fpu_control.h>
#endif

namespace dizerivuz {

namespace {

// Qt 6 asks for the file types of its dialog ("Folder", "Drive", "Shortcut", ...) in a context
// of their own, which its Russian catalogue (as of Qt 6.4) does not have; the catalogue has the
// same texts under the file dialog, where Qt 5 asked for them.
class TFileTypeTexts final : public QTranslator {
public:
    TFileTypeTexts(const QTranslator &qtbase, QObject *parent)
        : QTranslator(parent), Qtbase(qtbase) {}

    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override {
        // A catalogue that has them in their own context answers itself.
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 ||
            !Qtbase.translate(context, sourceText, disambiguation, n).isNull())
            return {};
        return Qtbase.translate("QFileDialog", sourceText, disambiguation, n);
    }

    bool isEmpty() const override { return false; }

private:
    const QTranslator &Qtbase;
};

} // namespace

void SetStartupControlWord() {
#if defined(__i386__) || defined(__x86_64__)
    fpu_control_t word = StartupControlWord;
    _FPU_SETCW(word);
#endif
}

bool InstallRussianInterface(QCoreApplication &application) {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(russian);
    // Owned by the application, so it is there for as long as any widget.
    auto *translator = new QTranslator(&application);
    if (!translator->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    // Asked first (the last installed is), and only for what the catalogue misses.
    return QCoreApplication::installTranslator(translator) &&
           QCoreApplication::installTranslator(new TFileTypeTexts(*translator, &application));
}

void KeepNoSettings() {
    // No folder can be made under a device file, so nothing is ever written, and nothing read.
    const QString nowhere = QStringLiteral("/dev/null/dizerivuz-keeps-no-settings");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
}

} // namespace dizerivuz
