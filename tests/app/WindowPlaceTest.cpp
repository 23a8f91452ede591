#include "Startup.h"

#include <gtest/gtest.h>

namespace dizerivuz {
namespace {

TEST(FittedGeometryTest, FrameLiesWholeInsideTheAvailableArea) {
    // 1024 x 600 less a 32-pixel panel at the bottom; a frame of 1, 20, 1 and 5 pixels.
    const QRect available(0, 0, 1024, 568);
    const QMargins frame(1, 20, 1, 5);
    struct TCase {
        QRect Client;
        QRect Fitted;
    };
    const TCase cases[] = {
        // The whole screen, as the window is sized at start: shrunk into the room.
        {QRect(0, 0, 1024, 600), QRect(1, 20, 1022, 543)},
        // Fits already: left alone.
        {QRect(100, 100, 600, 400), QRect(100, 100, 600, 400)},
        {QRect(1, 20, 1022, 543), QRect(1, 20, 1022, 543)},
        // Sticks out at the bottom right: moved back, not shrunk.
        {QRect(700, 400, 400, 300), QRect(623, 263, 400, 300)},
        // Sticks out at the top left.
        {QRect(-50, -10, 300, 200), QRect(1, 20, 300, 200)},
    };
    for (const TCase &c : cases) {
        const QRect fitted = FittedGeometry(c.Client, frame, available);
        EXPECT_EQ(fitted, c.Fitted) << c.Client.x() << "," << c.Client.y() << " "
                                    << c.Client.width() << "x" << c.Client.height();
        EXPECT_TRUE(available.contains(fitted.marginsAdded(frame)));
    }
    // Without a frame (before the window is shown) the client takes the available area.
    EXPECT_EQ(FittedGeometry(QRect(0, 0, 1024, 600), {}, available), available);
}

} // namespace
} // namespace dizerivuz
