#include "ProbeTip.h"

#include "Texts.h"

#include <algorithm>
#include <cmath>

namespace dizerivuz {

namespace {

int ColorByte(float component) {
    if (!(component >= 0.0f)) // NaN as well
        return 0;
    return static_cast<int>(std::lround(std::min(component, 1.0f) * 255.0f));
}

} // namespace

QString ProbeText(int x, int y, Extended height, const TVertexColor &color) {
    QString heightText = QString::number(static_cast<double>(height), 'f', 2);
    heightText.replace(QLatin1Char('.'), QLatin1Char(','));
    return ProbeTipText(x, y, heightText, ColorByte(color.R), ColorByte(color.G),
                        ColorByte(color.B));
}

} // namespace dizerivuz
