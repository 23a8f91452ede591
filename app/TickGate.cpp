#include "TickGate.h"

#include <QAbstractEventDispatcher>

#include <glib.h>

namespace dizerivuz {

bool TickGateWaitsForIdle() {
    // Qt's glib dispatcher runs the thread's default main context; idle sources there are
    // dispatched only when no event source of normal priority (window system, posted events,
    // timers) has anything ready.
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

TTickGate::TTickGate(std::function<void()> tick) : Tick(std::move(tick)) {}

TTickGate::~TTickGate() {
    Cancel();
}

void TTickGate::Due() {
    if (Running) {
        // Frames never nest: a box opened by the tick runs the loop, and ticks come due in it.
        DueWhileRunning = true;
        return;
    }
    if (Idle)
        return;
    if (!TickGateWaitsForIdle()) {
        Run();
        return;
    }
    GMainContext *context = g_main_context_ref_thread_default();
    Idle = g_idle_source_new();
    g_source_set_priority(Idle, G_PRIORITY_DEFAULT_IDLE);
    g_source_set_callback(Idle, &TTickGate::OnIdle, this, nullptr);
    g_source_attach(Idle, context);
    g_main_context_unref(context);
}

void TTickGate::Cancel() {
    DueWhileRunning = false;
    Swept = false;
    if (!Idle)
        return;
    g_source_destroy(Idle);
    g_source_unref(Idle);
    Idle = nullptr;
}

int TTickGate::OnIdle(void *data) {
    auto *gate = static_cast<TTickGate *>(data);
    if (!gate->Swept) {
        // Once more round the loop with every source woken, the window system's included: its
        // events are looked at only after a wake-up, and one that came in just as the loop took
        // note of the last would wait for the next.
        gate->Swept = true;
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->wakeUp();
        return G_SOURCE_CONTINUE;
    }
    gate->Swept = false;
    // Glib keeps the source alive until this returns and then removes it.
    g_source_unref(gate->Idle);
    gate->Idle = nullptr;
    gate->Run();
    return G_SOURCE_REMOVE;
}

void TTickGate::Run() {
    Running = true;
    Tick();
    Running = false;
    if (DueWhileRunning) {
        DueWhileRunning = false;
        Due();
    }
}

} // namespace dizerivuz
