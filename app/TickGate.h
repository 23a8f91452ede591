#pragma once

#include <functional>

struct _GSource;

namespace dizerivuz {

// Holds a timer's tick back until the event loop has nothing else to do, as a message-driven
// timer does: input, the window manager's requests, repaints and other posted events all go
// first. Ticks that fall due while one is waiting or running are not queued up.
class TTickGate {
public:
    explicit TTickGate(std::function<void()> tick);
    ~TTickGate();
    TTickGate(const TTickGate &) = delete;
    TTickGate &operator=(const TTickGate &) = delete;

    // The timer fell due. Where the event loop cannot tell when it is idle, the tick runs at once.
    void Due();
    // Forgets a tick that is waiting; one that is running goes on.
    void Cancel();
    // A tick is waiting for the loop to be idle.
    bool Waiting() const { return Idle != nullptr || DueWhileRunning; }

private:
    static int OnIdle(void *gate);
    void Run();

    std::function<void()> Tick;
    _GSource *Idle = nullptr;
    bool Running = false;
    bool DueWhileRunning = false;
    bool Swept = false;
};

// Whether this thread's event loop can hold ticks back until it is idle (glib's main loop).
bool TickGateWaitsForIdle();

} // namespace dizerivuz
