#pragma once

#include <chrono>
#include <functional>

namespace dizerivuz {

// A steady clock; tests stand in their own, so that nothing depends on real speed.
using TFrameClock = std::function<std::chrono::steady_clock::time_point()>;

// When the busy cursor shows. The window cannot answer from the start of a load until the first
// frame of the new picture is on screen, and while frames are long: once a frame has taken more
// than LongFrame, until one takes less or no picture is loaded. While a box or dialog is open
// the cursor is the normal one, so that the user can answer it.
class TBusyState {
public:
    static constexpr std::chrono::milliseconds LongFrame{500};

    void LoadStarted() { AwaitingFrame = true; }
    void LoadFailed() { AwaitingFrame = false; }
    // A whole frame is on screen; `pictureLoaded` when the record holds a picture.
    void FrameDrawn(std::chrono::steady_clock::duration took, bool pictureLoaded) {
        AwaitingFrame = false;
        LongFrames = pictureLoaded && took > LongFrame;
    }
    void BoxOpened() { ++OpenBoxes; }
    void BoxClosed() { --OpenBoxes; }

    bool Busy() const { return OpenBoxes == 0 && (AwaitingFrame || LongFrames); }

private:
    bool AwaitingFrame = false;
    bool LongFrames = false;
    int OpenBoxes = 0;
};

// Puts the busy state on screen as the application's override cursor, and never leaves it
// behind.
class TBusyCursor {
public:
    TBusyCursor() = default;
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor &) = delete;
    TBusyCursor &operator=(const TBusyCursor &) = delete;

    void LoadStarted();
    void LoadFailed();
    void FrameDrawn(std::chrono::steady_clock::duration took, bool pictureLoaded);
    // Takes the busy cursor away, for good (the window is closing).
    void Clear();

    // The normal cursor while it lives: for boxes and dialogs.
    class TNormal {
    public:
        explicit TNormal(TBusyCursor &cursor) : Cursor(cursor) {
            Cursor.State.BoxOpened();
            Cursor.Apply();
        }
        ~TNormal() {
            Cursor.State.BoxClosed();
            Cursor.Apply();
        }
        TNormal(const TNormal &) = delete;
        TNormal &operator=(const TNormal &) = delete;

    private:
        TBusyCursor &Cursor;
    };

private:
    void Apply();

    TBusyState State;
    bool Cleared = false;
    bool Overridden = false;
};

} // namespace dizerivuz
