#include "TickGate.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

namespace dizerivuz {
namespace {

class TPaintLog final : public QLabel {
public:
    explicit TPaintLog(std::vector<std::string> &log) : Log(log) {}

protected:
    void paintEvent(QPaintEvent *event) override {
        Log.push_back("paint");
        QLabel::paintEvent(event);
    }

private:
    std::vector<std::string> &Log;
};

class TickGateTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(TickGateWaitsForIdle()); }

    void WaitForTicks(int count) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return Ticks >= count; }, 10000));
    }

    int Ticks = 0;
};

// What is queued when the tick falls due goes first, whatever its priority: posted calls,
// repaints, and what they queue in turn.
TEST_F(TickGateTest, TickWaitsForEverythingAlreadyQueued) {
    std::vector<std::string> log;
    TPaintLog label(log);
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    QTest::qWait(50);
    log.clear();

    TTickGate gate([&] {
        log.push_back("tick");
        ++Ticks;
    });
    gate.Due();
    QObject context;
    QMetaObject::invokeMethod(
        &context,
        [&] {
            log.push_back("posted");
            QMetaObject::invokeMethod(
                &context, [&] { log.push_back("posted by posted"); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    QCoreApplication::postEvent(&context, new QEvent(QEvent::User), Qt::LowEventPriority);
    label.setText(QStringLiteral("new"));
    WaitForTicks(1);

    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "tick");
    for (const char *before : {"posted", "posted by posted", "paint"})
        EXPECT_NE(std::find(log.begin(), log.end(), before), log.end()) << before;
}

TEST_F(TickGateTest, TicksThatFallDueWhileOneWaitsAreNotQueued) {
    TTickGate gate([&] { ++Ticks; });
    gate.Due();
    gate.Due();
    gate.Due();
    EXPECT_TRUE(gate.Waiting());
    WaitForTicks(1);
    QTest::qWait(100);
    EXPECT_EQ(Ticks, 1);
    EXPECT_FALSE(gate.Waiting());
}

// A tick may run a modal loop (the drawing failure's box): the ticks that fall due in there do
// not run inside it, and one runs after it.
TEST_F(TickGateTest, TicksNeverNestAndOneFollowsATickThatRanTheLoop) {
    int depth = 0, deepest = 0;
    TTickGate *self = nullptr;
    TTickGate gate([&] {
        ++depth;
        deepest = std::max(deepest, depth);
        if (++Ticks == 1) {
            QEventLoop loop;
            QTimer due;
            QObject::connect(&due, &QTimer::timeout, [&] { self->Due(); });
            due.start(5);
            QTimer::singleShot(150, &loop, &QEventLoop::quit);
            loop.exec();
        }
        --depth;
    });
    self = &gate;
    gate.Due();
    WaitForTicks(2);
    QTest::qWait(100);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(Ticks, 2);
}

TEST_F(TickGateTest, CancelForgetsTheWaitingTick) {
    TTickGate gate([&] { ++Ticks; });
    gate.Due();
    gate.Cancel();
    EXPECT_FALSE(gate.Waiting());
    QTest::qWait(100);
    EXPECT_EQ(Ticks, 0);
    // And the gate works on.
    gate.Due();
    WaitForTicks(1);
}

} // namespace
} // namespace dizerivuz
