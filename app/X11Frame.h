#pragma once

#include <QAbstractNativeEventFilter>
#include <QMargins>
#include <QRect>

#include <functional>
#include <optional>

class QWidget;

namespace dizerivuz {

// A top-level window as the X server and its window manager have it now. Qt keeps copies of
// its own, refreshed when events about them come; while a manager puts a window back from
// maximised, the copies can lag behind it for good (the frame redrawn with nothing moved, a
// request of the program's overridden), so fitting reads the server. Nothing off X11.
struct TX11Placement {
    QRect Client;   // the client area, on the root window
    QMargins Frame; // the manager's frame around it (none when it has not said)
};
std::optional<TX11Placement> X11Placement(const QWidget &window);

// Asks for the client area `client` (on the root window), past Qt's copy of the geometry, which
// would drop a request that matches the copy.
void PlaceX11Client(const QWidget &window, const QRect &client);

// Calls `changed` whenever the manager says the frame around `window` changed. Does nothing
// off X11.
class TFrameExtentsWatch final : public QAbstractNativeEventFilter {
public:
    TFrameExtentsWatch(const QWidget &window, std::function<void()> changed);
    ~TFrameExtentsWatch() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    const QWidget &Window;
    std::function<void()> Changed;
    unsigned Atom = 0;
};

} // namespace dizerivuz
