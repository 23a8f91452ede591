#include "PanesNote.h"

#include <QEvent>
#include <QWindow>

namespace dizerivuz {

TPanesNote::TPanesNote(QWidget *area) : QLabel(area->window()), Area(area) {
    setObjectName(QStringLiteral("PanesNote"));
    // Only this label gets a window of its own, beside the panes' surfaces in the top-level
    // window; its ancestors stay as they are (asked for before the window itself).
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_NativeWindow);
    // Clicks and drops go through to the window.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAlignment(Qt::AlignCenter);
    setMargin(8);
    QFont larger = font();
    larger.setPointSizeF(larger.pointSizeF() * 1.25);
    setFont(larger);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(48, 48, 48));
    colours.setColor(QPalette::WindowText, QColor(230, 230, 230));
    setPalette(colours);
    area->installEventFilter(this);
    hide();
}

void TPanesNote::Say(const QString &line) {
    if (line.isEmpty()) {
        hide();
        return;
    }
    setText(line);
    // While it shows it only grows: nothing repaints the panes' surfaces under what it would
    // leave while a load holds their frames.
    const QSize wanted = sizeHint();
    resize(isVisible() ? wanted.expandedTo(size()) : wanted);
    Centre();
    show();
    StackOnTop();
}

void TPanesNote::StayOver(QWindow *surface) {
    surface->installEventFilter(this);
}

bool TPanesNote::eventFilter(QObject *watched, QEvent *event) {
    if (watched == Area && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        Centre();
    else if (watched != Area && isVisible() &&
             (event->type() == QEvent::Show || event->type() == QEvent::Expose))
        StackOnTop();
    return QLabel::eventFilter(watched, event);
}

void TPanesNote::StackOnTop() {
    // The native window itself: QWidget::raise() leaves alone a widget that is its parent's last
    // child already, whatever lies over it in the window system.
    if (QWindow *window = windowHandle())
        window->raise();
}

void TPanesNote::Centre() {
    const QPoint corner = Area->mapTo(parentWidget(), QPoint(0, 0));
    move(corner.x() + (Area->width() - width()) / 2, corner.y() + (Area->height() - height()) / 2);
}

} // namespace dizerivuz
