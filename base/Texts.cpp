#include "Texts.h"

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

QString UsageText() {
    return QStringLiteral("Использование: dizerivuz [ФАЙЛ.bmp]\n"
                          "Можно открыть один файл BMP или запустить программу без файла.");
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
