#pragma once

#include <QList>
#include <QString>

namespace dizerivuz {

// The caption of the label above slider TrackBar1..TrackBar4 at a given position.
QString TrackBarCaption(int trackBar, int position);

// Sizes Panel3Resize gives: the top row half the client height, each left pane half the top
// row's width, both rounded down.
struct TPanel3Figures {
    int TopRowHeight;
    int LeftPaneWidth;
};
TPanel3Figures Panel3Figures(int clientHeight, int panel3Width);

QString AboutCaption();
QString AboutText();

QString DrawErrorText();

// The box and the standard error line for panes without a usable OpenGL context (`panes` lists
// them, 1 to 4).
QString NoOpenGlText();
QString NoOpenGlLine(const QList<int> &panes);

} // namespace dizerivuz
