// The host's pixel worlds: sizes from outside data are computed in 64 bits and checked, so
// a world either has every byte its record describes or is not made at all.
#include "cli/host_world.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quivera {

namespace {

TEST(HostWorldTest, SizesBeyondTheRecordsOrTheAddressSpaceAreRefused) {
    constexpr bool k64 = sizeof(void*) == 8;
    struct Case {
        A_long width, height;
        int bytesPerChannel;
        A_long padding;
        bool exists;
        std::uint64_t bytes;  // when it exists
    };
    const Case cases[] = {
        {0, 0, 1, 0, true, 1},
        {-5, 3, 4, 0, true, 1},  // negative sizes count as empty
        {7, 3, 2, 5, true, (7 * 8 + 5) * 3 + 1},
        // 2^28 x 1 at 32-bit float: 2^32 row bytes, which wrapped to 0 in 32 bits and
        // left a 1-byte buffer behind a world of 2^28 pixels.
        {1 << 28, 1, 4, 0, false, 0},
        {(1 << 27) - 1, 1, 4, 15, true, std::uint64_t{1} << 31},  // the largest row, plus 1
        {(1 << 27) - 1, 1, 4, 16, false, 0},                      // one byte past it
        {1 << 20, 1 << 10, 4, 0, k64, (std::uint64_t{1} << 34) + 1},
        {1 << 20, 1 << 20, 4, 0, k64, (std::uint64_t{1} << 44) + 1},
        // The largest world the records describe: 2^62 bytes, nominally addressable.
        {0x7FFFFFF, 0x7FFFFFFF, 4, 0, k64, std::uint64_t{0x7FFFFFF} * 16 * 0x7FFFFFFF + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " +
                     std::to_string(c.bytesPerChannel) + " + " + std::to_string(c.padding));
        std::uint64_t bytes = 0;
        EXPECT_EQ(HostWorld::Bytes(c.width, c.height, c.bytesPerChannel, c.padding, bytes),
                  c.exists);
        if (c.exists) {
            EXPECT_EQ(bytes, c.bytes);
        } else {
            EXPECT_THROW(HostWorld(c.width, c.height, c.bytesPerChannel, c.padding),
                         std::length_error);
        }
    }
}

TEST(HostWorldTest, RecordDescribesTheBuffer) {
    HostWorld world(5, 4, 2, 3, 0x5A);
    EXPECT_EQ(world.World().rowbytes, 5 * 8 + 3);
    EXPECT_EQ(world.Row(3) - world.Row(0), 3 * (5 * 8 + 3));
    EXPECT_EQ(world.Row(3)[5 * 8 + 2], 0x5A);
}

}  // namespace

}  // namespace quivera
