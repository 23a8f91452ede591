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

QStringList OpenDialogFilters() {
    return {QStringLiteral("Bitmaps (*.bmp)"),
            QStringLiteral("Все изображения (*.bmp *.dib *.png *.jpg *.jpeg *.jpe *.jfif *.tif "
                           "*.tiff *.webp *.pbm *.pgm *.ppm *.pnm)"),
            QStringLiteral("PNG (*.png)"),
            QStringLiteral("JPEG (*.jpg *.jpeg *.jpe *.jfif)"),
            QStringLiteral("TIFF (*.tif *.tiff)"),
            QStringLiteral("WebP (*.webp)"),
            QStringLiteral("PBM, PGM, PPM (*.pbm *.pgm *.ppm *.pnm)"),
            QStringLiteral("Все файлы (*)")};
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

QString SaveOverPictureText() {
    return QStringLiteral("Это файл загруженного рисунка, программа не пишет поверх него");
}

QString ListedWords(const QStringList &words, const QString &last) {
    if (words.size() < 2)
        return words.join(QString());
    return words.first(words.size() - 1).join(QStringLiteral(", ")) + last + words.last();
}

QString UnwrittenMeshFormatText(const QString &extension, const QStringList &written) {
    return QStringLiteral("программа не пишет формат .%1: назовите файл ").arg(extension) +
           ListedWords(written, QStringLiteral(" или "));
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

namespace {

// "Файл PNG (640 × 480 точек)", as much of it as is known.
QString FileWhat(const QString &kind, QSize size) {
    QString what = QStringLiteral("Файл");
    if (!kind.isEmpty())
        what += QLatin1Char(' ') + kind;
    if (size.isValid())
        what += QStringLiteral(" (%1 × %2 точек)").arg(size.width()).arg(size.height());
    return what;
}

const char ReadKinds[] = "BMP, PNG, JPEG, TIFF, WebP, PBM, PGM и PPM";

} // namespace

QString PictureProblemText(TPictureProblem problem, const QString &kind, QSize size) {
    const QString what = FileWhat(kind, size);
    switch (problem) {
    case TPictureProblem::Unreadable:
        return QStringLiteral("Файл не удалось прочитать: система сообщила об ошибке чтения.");
    case TPictureProblem::NoAccess:
        return QStringLiteral("Нет прав на чтение этого файла.");
    case TPictureProblem::Folder:
        return QStringLiteral("Это папка, а не файл.");
    case TPictureProblem::Pipe:
    case TPictureProblem::Device:
    case TPictureProblem::Socket:
        return QStringLiteral("Это %1, а не обычный файл: загружаются только обычные файлы.")
            .arg(problem == TPictureProblem::Pipe     ? QStringLiteral("канал")
                 : problem == TPictureProblem::Device ? QStringLiteral("устройство")
                                                      : QStringLiteral("сокет"));
    case TPictureProblem::Empty:
        return QStringLiteral("Файл пуст.");
    case TPictureProblem::Changed:
        return QStringLiteral("Файл менялся, пока его читали: загрузите его снова, когда он "
                              "будет записан целиком.");
    case TPictureProblem::NotAPicture:
        if (!kind.isEmpty())
            return QStringLiteral("Это изображение %1, а программа читает только %2.")
                .arg(kind, QString::fromUtf8(ReadKinds));
        return QStringLiteral("Это не изображение или изображение в формате, который программа "
                              "не читает. Читаются %1.")
            .arg(QString::fromUtf8(ReadKinds));
    case TPictureProblem::CutShort:
        return what + QStringLiteral(" обрезан: в нём нет части данных изображения.");
    case TPictureProblem::Damaged:
        return what + QStringLiteral(" повреждён: его данные не соответствуют формату.");
    case TPictureProblem::Unsupported:
        return what + QStringLiteral(" записан в варианте формата, который программа не читает.");
    case TPictureProblem::TooLarge:
        return (size.isValid() ? QStringLiteral("Изображение %1 × %2 точек")
                                     .arg(size.width())
                                     .arg(size.height())
                               : QStringLiteral("Изображение")) +
               QStringLiteral(" не помещается в доступную память.");
    case TPictureProblem::OutOfMemory:
        return QStringLiteral("Не хватило памяти, чтобы загрузить изображение.");
    case TPictureProblem::Failed:
        break;
    }
    return QStringLiteral("Файл не удалось загрузить.");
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
               "Usage: %1 [QT-OPTIONS] [PICTURE]\n"
               "Shows a picture as a 3D relief in four panes under one camera: a wire "
               "grid,\na lit white surface, a lit coloured surface and an unlit coloured surface. "
               "The window\nspeaks Russian.\n"
               "\n"
               "  PICTURE      the picture to load once the window is up: BMP, PNG, JPEG, TIFF, "
               "WebP,\n"
               "               PBM, PGM or PPM, read by its content; a name that begins with "
               "'-' goes\n"
               "               after '--'\n"
               "  -h, --help   show this help and exit\n"
               "  --version    show the version and exit\n"
               "\n"
               "Each pixel's height is (R + G + B) / 3 / 10 for 8-bit channels and / 2570 for "
               "16-bit ones,\n"
               "from 0 for black to 25.5 for white.\n"
               "\n"
               "Qt's own options are understood, for example -platform xcb or -platform "
               "wayland.\n"
               "Exit status: 0 when the window is closed and after --help or --version, 1 without "
               "a display,\n2 for a usage error.\n")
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
