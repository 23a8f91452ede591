#pragma once

namespace dizerivuz {

// Sizes Panel3Resize gives: the top row half the client height, each left pane half the top
// row's width, both rounded down.
struct TPanel3Figures {
    int TopRowHeight;
    int LeftPaneWidth;
};
TPanel3Figures Panel3Figures(int clientHeight, int panel3Width);

} // namespace dizerivuz
