// The 16-byte block copy and fill against a plain copy, at every source and
// destination alignment that matters, with guard bytes around the range.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/graphics/CommandRecorder.h"

namespace {

// The guard zone is wider than any offset used, so a write before or after the range lands on
// guard bytes.
constexpr size_t kGuard = 128;
constexpr uint8_t kGuardByte = 0xEE;
// Block counts around the head (up to 3), one body step (4) and the prefetch distance (10 steps).
constexpr size_t kBlockCounts[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 39, 40, 41, 44, 100, 257};

// A 64-byte aligned buffer with room for any offset and guards on both sides.
struct GuardedBuffer {
    // The extra 64 bytes leave room for At to slide the base up to a 64-byte boundary without
    // eating into the trailing guard.
    explicit GuardedBuffer(size_t bytes) : storage(bytes + 2 * kGuard + 64, kGuardByte) {}
    uint8_t* At(size_t offset)
    {
        uint8_t* base = storage.data() + kGuard;
        // The base is rounded up to the next multiple of 64; for example a remainder of 40 adds
        // 24, and when the base is already aligned the outer % 64 turns 64 into 0.
        base += (64 - reinterpret_cast<uintptr_t>(base) % 64) % 64;
        return base + offset;
    }
    std::vector<uint8_t> storage;
};

bool OnlyGuardOutside(const GuardedBuffer& buffer, const uint8_t* begin, const uint8_t* end)
{
    // The scan covers the whole storage, including the alignment slack and both guards, so any
    // stray byte outside the range fails.
    for (const uint8_t* p = buffer.storage.data(); p < buffer.storage.data() + buffer.storage.size(); ++p) {
        if ((p < begin || p >= end) && *p != kGuardByte)
            return false;
    }
    return true;
}

TEST(StreamingCopy, MatchesAPlainCopyAtEverySourceAlignment)
{
    // Source offsets include odd and 8-byte misalignments as well as every 16-byte step inside a
    // 64-byte line, while destinations stay on 16-byte boundaries.
    const size_t sourceOffsets[] = {0, 1, 8, 16, 32, 48, 63};
    const size_t destOffsets[] = {0, 16, 48};
    for (size_t blocks : kBlockCounts) {
        for (size_t sourceOffset : sourceOffsets) {
            for (size_t destOffset : destOffsets) {
                const size_t bytes = blocks * 16;
                // The extra 64 bytes keep the largest source offset, 63, inside the buffer.
                GuardedBuffer source(bytes + 64);
                for (size_t i = 0; i < bytes; ++i)
                    source.At(sourceOffset)[i] = static_cast<uint8_t>(i * 7 + 3);
                // The snapshot checks that the copy never writes to its source.
                const std::vector<uint8_t> sourceBefore = source.storage;
                GuardedBuffer dest(bytes + 64);

                StreamingCopy(dest.At(destOffset), source.At(sourceOffset), blocks);

                SCOPED_TRACE(testing::Message() << blocks << " blocks, source +" << sourceOffset << ", dest +"
                                                << destOffset);
                EXPECT_EQ(std::memcmp(dest.At(destOffset), source.At(sourceOffset), bytes), 0);
                EXPECT_TRUE(OnlyGuardOutside(dest, dest.At(destOffset), dest.At(destOffset) + bytes));
                EXPECT_EQ(source.storage, sourceBefore);
            }
        }
    }
}

TEST(StreamingFill, WritesTheValueExactlyOverTheRange)
{
    // Four distinct words make any swapped or repeated lane show up in the comparison.
    const uint32_t value[4] = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00};
    const size_t destOffsets[] = {0, 16, 32, 48, 64};
    for (size_t blocks : kBlockCounts) {
        for (size_t destOffset : destOffsets) {
            GuardedBuffer dest(blocks * 16 + 64);
            StreamingFill(dest.At(destOffset), value, blocks);

            SCOPED_TRACE(testing::Message() << blocks << " blocks, dest +" << destOffset);
            for (size_t b = 0; b < blocks; ++b)
                EXPECT_EQ(std::memcmp(dest.At(destOffset) + b * 16, value, 16), 0) << "block " << b;
            EXPECT_TRUE(OnlyGuardOutside(dest, dest.At(destOffset), dest.At(destOffset) + blocks * 16));
        }
    }
}

TEST(StreamingCopyBytes, CopiesTheTailExactly)
{
    // The byte counts sit on both sides of 16 and 64, so partial tails as well as whole blocks are
    // covered.
    for (size_t bytes : {0, 1, 15, 16, 17, 20, 63, 64, 65, 200}) {
        GuardedBuffer source(256);
        for (size_t i = 0; i < bytes; ++i)
            source.At(0)[i] = static_cast<uint8_t>(i + 1);
        GuardedBuffer dest(256);
        StreamingCopyBytes(dest.At(0), source.At(0), bytes);
        EXPECT_EQ(std::memcmp(dest.At(0), source.At(0), bytes), 0) << bytes;
        EXPECT_TRUE(OnlyGuardOutside(dest, dest.At(0), dest.At(0) + bytes)) << bytes;
    }
}

} // namespace
