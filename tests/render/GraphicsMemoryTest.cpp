#include "GraphicsMemory.h"

#include <gtest/gtest.h>

namespace dizerivuz {
namespace {

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

// Under a limit the driver gets the threads that fit in half of what its fixed part leaves, and
// none when even that part does not fit.
TEST(GraphicsMemory, StackIsFittedToTheLimit) {
    const auto need = [](int threads) {
        return TGraphicsNeed{200 * MiB + static_cast<std::uint64_t>(threads) * 10 * MiB, 0};
    };
    const struct {
        std::uint64_t AddressSpace, Data;
        int Threads;
        bool Change, Cap, Refused;
    } cases[] = {
        {UINT64_MAX, UINT64_MAX, 15, false, false, false},
        {8192 * MiB, UINT64_MAX, 15, false, true, false},
        {400 * MiB, UINT64_MAX, 10, true, true, false},
        {UINT64_MAX, 300 * MiB, 5, true, true, false},
        {205 * MiB, UINT64_MAX, 0, true, true, false},
        {199 * MiB, UINT64_MAX, 0, false, true, true},
    };
    for (const auto &c : cases) {
        TMemoryRoom room;
        room.AddressSpace = c.AddressSpace;
        room.Data = c.Data;
        const TGraphicsPlan plan = PlanGraphicsStack(need, room, 15);
        SCOPED_TRACE(FormatBytes(c.AddressSpace) + ", " + FormatBytes(c.Data));
        EXPECT_EQ(plan.Threads, c.Threads);
        EXPECT_EQ(plan.ChangeThreads, c.Change);
        EXPECT_EQ(plan.CapHeaps, c.Cap);
        EXPECT_EQ(plan.Refusal.has_value(), c.Refused);
    }
}

// Panes drawn at once: the most whose whole stack fits in every sense, never fewer than one.
TEST(GraphicsMemory, PanesAtOnceAreTheMostThatFit) {
    const auto need = [](int contexts) { return SnapshotGraphicsNeed(15, contexts, 640 * 480, 0); };
    // Each pane drawn at once costs the same again.
    const std::uint64_t pane = need(2).AddressSpace - need(1).AddressSpace;
    EXPECT_GT(pane, 640u * 480);
    EXPECT_EQ(need(4).AddressSpace - need(1).AddressSpace, 3 * pane);
    EXPECT_GT(need(4).Resident, need(3).Resident);
    const auto room = [](std::uint64_t physical, std::uint64_t addressSpace) {
        TMemoryRoom r;
        r.Physical = physical;
        r.AddressSpace = addressSpace;
        return r;
    };
    const struct {
        TMemoryRoom Room;
        int Most, Contexts;
    } cases[] = {
        {TMemoryRoom{}, 4, 4},
        {TMemoryRoom{}, 2, 2},
        {room(need(3).Resident, UINT64_MAX), 4, 3},
        {room(UINT64_MAX, need(2).AddressSpace), 4, 2},
        {room(UINT64_MAX, need(2).AddressSpace - 1), 4, 1},
        {TMemoryRoom(0), 4, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ContextsThatFit(need, {}, c.Room, c.Most), c.Contexts)
            << FormatBytes(c.Room.Physical) << ", " << FormatBytes(c.Room.AddressSpace) << ", "
            << c.Most << " at most";
}

} // namespace
} // namespace dizerivuz
