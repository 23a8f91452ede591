#include "ProbeTip.h"

#include "Texts.h"

namespace dizerivuz {

QString ProbeText(int x, int y, Extended height, const TVertexColor &color) {
    QString heightText = QString::number(static_cast<double>(height), 'f', 2);
    heightText.replace(QLatin1Char('.'), QLatin1Char(','));
    return ProbeTipText(x, y, heightText, ColorByte(color.R), ColorByte(color.G),
                        ColorByte(color.B));
}

} // namespace dizerivuz
