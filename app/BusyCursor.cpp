#include "BusyCursor.h"

#include <QApplication>
#include <QCursor>

namespace dizerivuz {

TBusyCursor::~TBusyCursor() {
    Clear();
}

void TBusyCursor::LoadStarted() {
    State.LoadStarted();
    Apply();
}

void TBusyCursor::LoadFailed() {
    State.LoadFailed();
    Apply();
}

void TBusyCursor::FrameDrawn(std::chrono::steady_clock::duration took, bool pictureLoaded) {
    State.FrameDrawn(took, pictureLoaded);
    Apply();
}

void TBusyCursor::Clear() {
    Cleared = true;
    Apply();
}

void TBusyCursor::Apply() {
    const bool busy = !Cleared && State.Busy();
    if (busy == Overridden)
        return;
    Overridden = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

} // namespace dizerivuz
