#include "PaneNotice.h"

namespace dizerivuz {

QList<int> TNoOpenGlNotice::FirstUnusable(const std::array<TPaneContext, 4> &panes) {
    QList<int> unusable;
    if (Told)
        return unusable;
    for (int i = 1; i <= 4; ++i)
        if (panes[i - 1].RC && !panes[i - 1].Usable)
            unusable.append(i);
    Told = !unusable.isEmpty();
    return unusable;
}

} // namespace dizerivuz
