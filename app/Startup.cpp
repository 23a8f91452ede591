#include "Startup.h"

#include "X11Frame.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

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

QRect FittedGeometry(const QRect &client, const QMargins &frame, const QRect &available) {
    const QRect room = available.marginsRemoved(frame);
    QRect fitted(client.topLeft(), client.size().boundedTo(room.size()));
    if (fitted.right() > room.right())
        fitted.moveRight(room.right());
    if (fitted.bottom() > room.bottom())
        fitted.moveBottom(room.bottom());
    if (fitted.left() < room.left())
        fitted.moveLeft(room.left());
    if (fitted.top() < room.top())
        fitted.moveTop(room.top());
    return fitted;
}

bool FitIntoScreen(QWidget &window) {
    if (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return false;
    const QScreen *screen = window.screen();
    if (!screen)
        return false;
    // X11 coordinates are the device's pixels.
    if (const std::optional<TX11Placement> now =
            window.devicePixelRatioF() == 1 ? X11Placement(window) : std::nullopt) {
        const QRect fitted = FittedGeometry(now->Client, now->Frame, screen->availableGeometry());
        if (fitted == now->Client)
            return false;
        PlaceX11Client(window, fitted);
        return true;
    }
    const QRect client = window.geometry();
    const QRect outer = window.frameGeometry();
    const QMargins frame(client.left() - outer.left(), client.top() - outer.top(),
                         outer.right() - client.right(), outer.bottom() - client.bottom());
    const QRect fitted = FittedGeometry(client, frame, screen->availableGeometry());
    if (fitted == client)
        return false;
    // Placed by its client area: a frame's place Qt turns into the client's with its own copy of
    // the frame, which can be out of date.
    window.setGeometry(fitted);
    return true;
}

namespace {

// The window system puts a restored window back in steps (its state, its size and place, the
// frame around it, in an order of its own, and on a busy machine spread over more events): it is
// fitted after each of the events that follow, whenever its frame changes, and a few times more
// over the next seconds, each time from what the window system has now. A few fits that moved or
// resized it, or a few dozen events, end the fitting, so that a window manager that insists on
// its own place is not fought for ever.
class TRestoredOnScreen final : public QObject {
public:
    explicit TRestoredOnScreen(QWidget &window)
        : QObject(&window), Window(window), FrameWatch(window, [this] { FitLater(); }) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != &Window)
            return false;
        switch (event->type()) {
        case QEvent::WindowStateChange:
            FitsLeft = Window.windowState() &
                               (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)
                           ? 0
                           : MostFits;
            EventsLeft = MostEvents;
            FitLater();
            // A manager may also put the window back after its last word about it.
            for (const int after : LookAgainMs)
                QTimer::singleShot(after, this, [this] { FitLater(); });
            break;
        case QEvent::Resize:
        case QEvent::Move:
            FitLater();
            break;
        default:
            break;
        }
        return false;
    }

private:
    static constexpr int MostFits = 6;
    static constexpr int MostEvents = 30;
    static constexpr int LookAgainMs[] = {250, 1000, 3000};

    void FitLater() {
        if (FitsLeft <= 0 || Pending)
            return;
        Pending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                Pending = false;
                if (FitsLeft <= 0)
                    return;
                if (FitIntoScreen(Window))
                    --FitsLeft;
                if (--EventsLeft <= 0)
                    FitsLeft = 0;
            },
            Qt::QueuedConnection);
    }

    QWidget &Window;
    TFrameExtentsWatch FrameWatch;
    int FitsLeft = 0;
    int EventsLeft = 0;
    bool Pending = false;
};

} // namespace

void KeepRestoredWindowOnScreen(QWidget &window) {
    new TRestoredOnScreen(window);
}

void KeepNoSettings() {
    // No folder can be made under a device file, so nothing is ever written, and nothing read.
    const QString nowhere = QStringLiteral("/dev/null/dizerivuz-keeps-no-settings");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
}

} // namespace dizerivuz
