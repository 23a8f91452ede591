/*
 * Reads a window's client area and frame straight from the X server, moves the client area by
 * direct request, and watches for changes of the frame. It all goes through Qt's own xcb
 * connection; without one, reads give nothing and the other calls do nothing. A read waits for the
 * server's reply, while a placement is only sent. The reader and the watch share one cached atom
 * that names the frame property.
 */
#include "X11Frame.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace dizerivuz {

namespace {

xcb_connection_t *X11Connection() {
    const auto *x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// xcb hands over replies allocated with malloc, so they must be released with free, not delete.
template <typename T> using TReply = std::unique_ptr<T, decltype(&std::free)>;

// Asked of the server once: the process has the one connection, and an atom stays.
xcb_atom_t FrameExtentsAtom(xcb_connection_t *connection) {
    // The first call's result is kept for the whole process, XCB_ATOM_NONE included.
    static const xcb_atom_t atom = [connection] {
        static constexpr char name[] = "_NET_FRAME_EXTENTS";
        TReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }();
    return atom;
}

QMargins FrameExtents(xcb_connection_t *connection, xcb_window_t window) {
    const xcb_atom_t atom = FrameExtentsAtom(connection);
    if (atom == XCB_ATOM_NONE)
        return {};
    TReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, atom, XCB_ATOM_CARDINAL, 0, 4),
            nullptr),
        &std::free);
    // Four 32-bit values make 16 bytes; a property that is absent or of another shape counts as no
    // frame.
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) != 4 * 4)
        return {};
    // Left, right, top, bottom.
    const auto *extents = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    // QMargins takes left, top, right, bottom, so the middle two change places: 1, 2, 30, 4
    // becomes left 1, top 30, right 2, bottom 4.
    return QMargins(int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3]));
}

// The window's X id, without making one for a widget that has none yet.
std::optional<xcb_window_t> X11Id(const QWidget &window) {
    if (!window.windowHandle())
        return std::nullopt;
    return xcb_window_t(window.winId());
}

} // namespace

std::optional<TX11Placement> X11Placement(const QWidget &window) {
    xcb_connection_t *connection = X11Connection();
    const std::optional<xcb_window_t> id = X11Id(window);
    if (!connection || !id)
        return std::nullopt;
    TReply<xcb_get_geometry_reply_t> size(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, *id), nullptr), &std::free);
    if (!size)
        return std::nullopt;
    // The geometry's position is relative to the parent, which can be the manager's frame, so the
    // window's own corner (0, 0) is translated to the root instead.
    TReply<xcb_translate_coordinates_reply_t> place(
        xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, *id, size->root, 0, 0), nullptr),
        &std::free);
    if (!place)
        return std::nullopt;
    return TX11Placement{QRect(place->dst_x, place->dst_y, size->width, size->height),
                         FrameExtents(connection, *id)};
}

void PlaceX11Client(const QWidget &window, const QRect &client) {
    xcb_connection_t *connection = X11Connection();
    const std::optional<xcb_window_t> id = X11Id(window);
    if (!connection || !id)
        return;
    // The window is placed by its client area (static gravity, as Qt gives a window whose place
    // was set before it was shown without its frame).
    const std::uint32_t values[] = {std::uint32_t(client.x()), std::uint32_t(client.y()),
                                    std::uint32_t(client.width()), std::uint32_t(client.height())};
    // The values must stand in the order of the mask bits. A negative position keeps its bits in
    // the cast, -5 as 0xFFFFFFFB, and the server reads it as signed.
    xcb_configure_window(connection, *id,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    // xcb buffers requests; with no reply awaited here, the flush is what sends this one.
    xcb_flush(connection);
}

TFrameExtentsWatch::TFrameExtentsWatch(const QWidget &window, std::function<void()> changed)
    : Window(window), Changed(std::move(changed)) {
    if (xcb_connection_t *connection = X11Connection()) {
        Atom = FrameExtentsAtom(connection);
        if (Atom != XCB_ATOM_NONE)
            QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

TFrameExtentsWatch::~TFrameExtentsWatch() {
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

bool TFrameExtentsWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
    if (Atom == XCB_ATOM_NONE || eventType != "xcb_generic_event_t")
        return false;
    // The top bit only marks an event sent by another client: 0x9c masks to 28, PropertyNotify.
    if ((static_cast<const xcb_generic_event_t *>(message)->response_type & 0x7f) !=
        XCB_PROPERTY_NOTIFY)
        return false;
    const auto *property = static_cast<const xcb_property_notify_event_t *>(message);
    if (property->atom == Atom && X11Id(Window) == property->window)
        Changed();
    // False lets Qt handle the event as well.
    return false;
}

} // namespace dizerivuz
