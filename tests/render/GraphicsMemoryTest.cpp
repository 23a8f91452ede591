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

} // namespace
} // namespace dizerivuz
