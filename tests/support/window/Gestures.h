#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QSplitter>
#include <QSplitterHandle>

namespace dizerivuz {

// Drags the handle between the two parts of a splitter, as the user would, then delivers what
// the drag queued (the window snaps its rows back after the resize, not during it).
inline void DragHandle(QSplitter *splitter, int delta) {
    QSplitterHandle *handle = splitter->handle(1);
    const QPoint from = handle->rect().center();
    const QPoint to =
        from + (splitter->orientation() == Qt::Horizontal ? QPoint(delta, 0) : QPoint(0, delta));
    QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
    QApplication::processEvents();
}

} // namespace dizerivuz
