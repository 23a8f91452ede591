#include "ProbeTip.h"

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
    return QStringLiteral("Точка (%1, %2)\nВысота: %3\nЦвет: %4, %5, %6")
        .arg(x)
        .arg(y)
        .arg(heightText)
        .arg(ColorByte(color.R))
        .arg(ColorByte(color.G))
        .arg(ColorByte(color.B));
}

} // namespace dizerivuz
