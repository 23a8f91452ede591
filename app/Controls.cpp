#include "Controls.h"

#include "OpenWith.h"

#include <QStringList>

namespace dizerivuz {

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

TPanel3Figures Panel3Figures(int clientHeight, int panel3Width) {
    // Sizes are never negative, so integer division rounds down.
    return {clientHeight / 2, panel3Width / 2};
}

QString AboutCaption() {
    return QStringLiteral("О программе");
}

QString AboutText() {
    return QStringLiteral("Dizerivuz\nРазработка: команда Dizerivuz\nДата создания: 18.04.2005");
}

QString DrawErrorText() {
    return QStringLiteral("Ошибка при прорисовке изображения");
}

QString NoOpenGlText() {
    return QStringLiteral("Не удалось подготовить OpenGL для прорисовки: рельеф не будет показан");
}

QString NoOpenGlLine(const QList<int> &panes) {
    QStringList numbers;
    for (int pane : panes)
        numbers.append(QString::number(pane));
    return QStringLiteral("%1: no OpenGL context could be created or made current for %2 %3; "
                          "nothing is drawn there\n")
        .arg(QString::fromLatin1(ViewerProgram),
             panes.size() == 1 ? QStringLiteral("pane") : QStringLiteral("panes"),
             numbers.join(QStringLiteral(", ")));
}

} // namespace dizerivuz
