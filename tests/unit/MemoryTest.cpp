#include "system/Memory.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace corvane {
namespace {

// The mapping is cut to the huge pages' alignment: every byte asked for, at
// either end, must stay mapped and start zeroed.
TEST(LargeBuffer, GivesEveryByteAskedForZeroed) {
    constexpr std::size_t kHuge = 2 * 1024 * 1024;
    const std::vector<std::size_t> lengths = {1, 4096, kHuge - 1, kHuge, kHuge + 1, 3 * kHuge + 4096};
    for (const std::size_t length : lengths) {
        SCOPED_TRACE(length);
        const LargeBuffer buffer = MakeLargeBuffer(length);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer[0], 0);
        EXPECT_EQ(buffer[length - 1], 0);
        std::memset(buffer.get(), 0x5a, length);
        EXPECT_EQ(buffer[length - 1], 0x5a);
    }
    EXPECT_EQ(MakeLargeBuffer(0), nullptr);
}

} // namespace
} // namespace corvane
