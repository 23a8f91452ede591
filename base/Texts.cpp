#include "Texts.h"

#include "Terminal.h"
#include "Version.h"

#include <QLocale>

#include <algorithm>

namespace dizerivuz {

QString WindowCaption() {
    return QStringLiteral("Dizerivuz");
}

QString MenuCaption() {
    return QStringLiteral("Меню");
}

QString LoadMenuCaption() {
    return QStringLiteral("Загрузить bmp...");
}

QString LoadButtonCaption() {
    return QStringLiteral("Загрузить BMP ...");
}

QString AboutCaption() {
    return QStringLiteral("О программе");
}

QString ExitCaption() {
    return QStringLiteral("Выход");
}

QString SaveShotCaption() {
    return QStringLiteral("Сохранить снимок...");
}

QString SaveModelCaption() {
    return QStringLiteral("Сохранить модель...");
}

QString FitViewCaption() {
    return QStringLiteral("Весь рисунок");
}

QString StartViewCaption() {
    return QStringLiteral("Исходный вид");
}

QString HeightScaleCaption(double scale) {
    QString number = QString::number(scale, 'f', 2);
    number.replace(QLatin1Char('.'), QLatin1Char(','));
    return QStringLiteral("Масштаб высоты (×") + number + QStringLiteral("):");
}

QString FirstStartHint() {
    return QStringLiteral("Загрузите рисунок: Ctrl+O или перетащите файл сюда");
}

namespace {

QString Percent(double done) {
    return QString::number(std::clamp(static_cast<int>(done * 100), 0, 100)) + QStringLiteral(" %");
}

} // namespace

QString LoadReadingText(double done) {
    return QStringLiteral("Чтение файла: ") + Percent(done);
}

QString LoadDecodingText(double done) {
    return QStringLiteral("Разбор рисунка: ") + Percent(done);
}

QString LoadBuildingText(double done) {
    return QStringLiteral("Построение сеток высот, цветов и нормалей: ") + Percent(done);
}

QString FirstFrameText() {
    return QStringLiteral("Прорисовка изображения...");
}

QString TrackBarCaption(int trackBar, int position) {
    const QString number = QString::number(position);
    switch (trackBar) {
    case 1:
        return QStringLiteral("Время перерисовки (") + number + QStringLiteral(" мс):");
    case 2:
        return QStringLiteral("Дистанция (") + number + QStringLiteral("):");
    case 3:
        return QStringLiteral("Поворот по Y (") + number + QStringLiteral("):");
    default:
        return QStringLiteral("Поворот по X (") + number + QStringLiteral("):");
    }
}

QString OpenDialogCaption() {
    return QStringLiteral("Открыть");
}

QString OpenDialogFilter() {
    return QStringLiteral("Bitmaps (*.bmp)");
}

QString SaveShotDialogCaption() {
    return QStringLiteral("Сохранить снимок");
}

QString SaveModelDialogCaption() {
    return QStringLiteral("Сохранить модель");
}

QString SaveShotFilter() {
    return QStringLiteral("Рисунок PNG (*.png)");
}

QString SolidFilterNote() {
    return QStringLiteral("замкнутое тело для печати");
}

QString SaveFailedText(const QString &fileName, const QString &reason) {
    return QStringLiteral("Ошибка во время сохранения файла ") + fileName + QStringLiteral(":\n") +
           reason;
}

QString ErrorCaption() {
    return QStringLiteral("Ошибка");
}

QString AboutText() {
    return QStringLiteral("Dizerivuz\nРазработка: команда Dizerivuz\nДата создания: 18.04.2005");
}

QString DrawErrorText() {
    return QStringLiteral("Ошибка при прорисовке изображения");
}

QString NoGraphicsMemoryText() {
    return QStringLiteral("Недостаточно памяти для OpenGL: рельеф не будет прорисован");
}

QString MissingFileText(const QString &fileName) {
    return QStringLiteral("Файл ") + fileName + QStringLiteral(" не найден");
}

QString LoadFailedText(const QString &fileName) {
    return QStringLiteral("Ошибка во время загрузки файла ") + fileName;
}

QString NoOpenGlText() {
    return QStringLiteral("Не удалось подготовить OpenGL для прорисовки: рельеф не будет показан");
}

QString NoOpenGlLine(const QList<int> &panes) {
    QStringList numbers;
    for (int pane : panes)
        numbers.append(QString::number(pane));
    return QStringLiteral("no OpenGL context could be created or made current for %1 %2; "
                          "nothing is drawn there")
        .arg(panes.size() == 1 ? QStringLiteral("pane") : QStringLiteral("panes"),
             numbers.join(QStringLiteral(", ")));
}

QString ByteCountText(qint64 bytes) {
    // Russian counts: 1, 21, 101 байт; 2-4, 22-24 байта; 5-20, 11-14 байт.
    const qint64 last = bytes % 10, lastTwo = bytes % 100;
    const bool few = last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14);
    return QLocale().toString(bytes) + (few ? QStringLiteral(" байта") : QStringLiteral(" байт"));
}

QString ViewerHelpText() {
    return QStringLiteral(
               "Usage: %1 [QT-OPTIONS] [PICTURE.bmp]\n"
               "Shows a Windows bitmap as a 3D relief in four panes under one camera: a wire "
               "grid,\na lit white surface, a lit coloured surface and an unlit coloured surface. "
               "The window\nspeaks Russian.\n"
               "\n"
               "  PICTURE.bmp  the bitmap to load once the window is up; a name that begins with "
               "'-'\n"
               "               goes after '--'\n"
               "  -h, --help   show this help and exit\n"
               "  --version    show the version and exit\n"
               "\n"
               "Qt's own options are understood, for example -platform xcb or -platform "
               "wayland.\n"
               "Exit status: 0 when the window is closed and after --help or --version, 2 for a "
               "usage error.\n")
        .arg(QString::fromLatin1(ViewerProgram));
}

QString NoDisplayText() {
    return QStringLiteral("cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY is set");
}

QString VersionText(const char *program) {
    return QStringLiteral("%1 %2\n").arg(QString::fromLatin1(program),
                                         QString::fromLatin1(ProjectVersion));
}

QString UsageErrorText(const char *program, const QString &error) {
    return ProgramLines(program, error + QStringLiteral("\ntry '%1 --help' for more information.")
                                             .arg(QString::fromLatin1(program)));
}

QString UnknownOptionText(const QString &option) {
    return QStringLiteral("unknown option '%1'").arg(option);
}

QString TooManyPicturesText(const QStringList &pictures) {
    return QStringLiteral("one picture at most, not %1: '%2'")
        .arg(pictures.size())
        .arg(pictures.join(QStringLiteral("', '")));
}

QString ProbeTipText(int x, int y, const QString &height, int red, int green, int blue) {
    return QStringLiteral("Точка (%1, %2)\nВысота: %3\nЦвет: %4, %5, %6")
        .arg(x)
        .arg(y)
        .arg(height)
        .arg(red)
        .arg(green)
        .arg(blue);
}

} // namespace dizerivuz
