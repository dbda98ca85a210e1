// Key lists sorted by the bitonic sort's shaders on lavapipe with the Vulkan
// validation layer on, read back and compared with std::sort: 32- and
// 64-bit keys, lengths around the tile size and between powers of two,
// duplicates, lists shorter than their buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "GpuTestDevice.h"
#include "engine/graphics/BitonicSort.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/GpuBuffer.h"

namespace {

// The count is read at a byte offset of 8, which is word 2 of the count buffer.
constexpr uint32_t kCounterOffset = 8;
// The count buffer has four words, and every word other than the count holds a filler value, so
// the count is carried only by the word at kCounterOffset.
constexpr uint32_t kCountWords = 4;

class BitonicSortGpuTest : public ::testing::Test {
protected:
    // The device is started once per suite. The common states are built only if a device came up,
    // and each test then asserts Device so that it fails instead of dereferencing null.
    static void SetUpTestSuite()
    {
        gputest::StartDevice();
        if (Graphics::Device != nullptr)
            CommonStates::Initialize();
    }
    static void TearDownTestSuite() { gputest::StopDevice(); }
};

// Sorts the first `count` words of `words` (one or two words per key) on the
// GPU and returns the whole buffer read back.
std::vector<uint32_t> SortOnGpu(const std::vector<uint32_t>& words, uint32_t count, bool keys64Bit)
{
    ByteAddressBuffer keys;
    // One 4-byte element per word, so a 64-bit list makes a buffer twice as long as its key count.
    EXPECT_TRUE(keys.Create(L"Keys", uint32_t(words.size()), 4, words.data()));
    uint32_t countWords[kCountWords] = {0xDEADBEEFu, 0xDEADBEEFu, 0xDEADBEEFu, 0xDEADBEEFu};
    // kCounterOffset / 4 = 2, so the count replaces the filler in the third word.
    countWords[kCounterOffset / 4] = count;
    ByteAddressBuffer countBuffer;
    EXPECT_TRUE(countBuffer.Create(L"Key Count", kCountWords, 4, countWords));

    ComputeRecorder& recorder = ComputeRecorder::Begin(L"Bitonic Sort Test");
    // The sort takes the key count from countBuffer at kCounterOffset, not from the host, so the
    // buffer's capacity and the sorted length can differ.
    BitonicSort::Sort(recorder, keys, keys64Bit, countBuffer, kCounterOffset);
    recorder.Finish(true);

    const std::vector<uint8_t> bytes = gputest::ReadBack(keys);
    // Whole 32-bit words are rebuilt from the read-back bytes; result has as many words as the
    // buffer, including the keys past count.
    std::vector<uint32_t> result(bytes.size() / 4);
    std::memcpy(result.data(), bytes.data(), result.size() * 4);
    keys.Destroy();
    countBuffer.Destroy();
    return result;
}

struct SortCase {
    const char* name;
    uint32_t count;
    // capacity must be at least count, since the key vectors are sized by capacity and only the
    // first count entries are sorted.
    uint32_t capacity;   // keys the buffer holds; those past count stay as they were
    uint32_t valueRange; // keys drawn from [0, valueRange); 0 for the full range
};

std::ostream& operator<<(std::ostream& out, const SortCase& c) { return out << c.name; }

// Empty sorts nothing in a 16-key buffer, so all 16 keys must come back unchanged; in
// ShorterThanItsBuffer, keys 1000 to 2999 must keep their order.
const SortCase kCases[] = {
    {"Empty", 0, 16, 0},
    {"OneKey", 1, 4, 0},
    {"ShorterThanItsBuffer", 1000, 3000, 0},
    {"OneTile", 2048, 2048, 0},
    {"OneTilePlusOne", 2049, 2049, 0},
    {"ManyDuplicates", 5000, 5000, 7},
    {"BetweenPowersOfTwo", 33333, 33333, 0},
    {"PowerOfTwoOfLevels", 65536, 65536, 0},
};

class BitonicSortCases : public BitonicSortGpuTest, public ::testing::WithParamInterface<SortCase> {};

uint32_t Draw(std::mt19937& rng, uint32_t range)
{
    // A range of 0 means the full 32-bit range; otherwise the modulo gives values in [0, range).
    return range == 0 ? uint32_t(rng()) : uint32_t(rng() % range);
}

TEST_P(BitonicSortCases, ThirtyTwoBitKeysMatchStdSort)
{
    ASSERT_NE(Graphics::Device, nullptr);
    const SortCase& c = GetParam();
    // The seed comes from count and capacity, so each case gets a fixed and repeatable sequence
    // that differs from the other cases.
    std::mt19937 rng(c.count * 7919u + c.capacity);
    std::vector<uint32_t> keys(c.capacity);
    for (uint32_t& key : keys)
        key = Draw(rng, c.valueRange);
    // The null item sorts last; a real key equal to it must still survive.
    if (c.count > 2)
        keys[c.count / 2] = 0xFFFFFFFFu;

    std::vector<uint32_t> expected = keys;
    // Only the first count keys are sorted and the tail is left in its drawn order, which is what
    // the GPU must leave past the count.
    std::sort(expected.begin(), expected.begin() + c.count);

    const std::vector<uint32_t> actual = SortOnGpu(keys, c.count, false);
    ASSERT_EQ(actual.size(), expected.size());
    EXPECT_TRUE(actual == expected) << "first difference at key "
                                    << (std::mismatch(actual.begin(), actual.end(), expected.begin()).first -
                                        actual.begin());
}

TEST_P(BitonicSortCases, SixtyFourBitKeysMatchStdSort)
{
    ASSERT_NE(Graphics::Device, nullptr);
    const SortCase& c = GetParam();
    std::mt19937 rng(c.count * 104729u + c.capacity);
    // Few distinct high words, so the low word decides many comparisons.
    std::vector<uint64_t> keys(c.capacity);
    for (uint64_t& key : keys)
        key = (uint64_t(Draw(rng, c.valueRange == 0 ? 64 : c.valueRange)) << 32) | Draw(rng, c.valueRange);

    std::vector<uint32_t> words(keys.size() * 2);
    for (size_t i = 0; i < keys.size(); ++i) {
        // Each key is split with its low word first, and the read-back is put together the same
        // way, low word at 2i and high word at 2i + 1.
        words[2 * i] = uint32_t(keys[i]);
        words[2 * i + 1] = uint32_t(keys[i] >> 32);
    }
    std::vector<uint64_t> expected = keys;
    std::sort(expected.begin(), expected.begin() + c.count);

    const std::vector<uint32_t> actual = SortOnGpu(words, c.count, true);
    ASSERT_EQ(actual.size(), words.size());
    size_t mismatches = 0;
    size_t first = expected.size();
    // Every key is checked, including the ones past count, and the smallest mismatching index is
    // kept for the failure message.
    for (size_t i = 0; i < expected.size(); ++i) {
        const uint64_t key = (uint64_t(actual[2 * i + 1]) << 32) | actual[2 * i];
        if (key != expected[i]) {
            first = std::min(first, i);
            ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0u) << "first difference at key " << first;
}

// Test names are taken from the case names, so each name must be unique and a valid test-name
// identifier.
INSTANTIATE_TEST_SUITE_P(Lists, BitonicSortCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SortCase>& info) { return std::string(info.param.name); });

TEST_F(BitonicSortGpuTest, KnownKeysInDescendingOrder)
{
    ASSERT_NE(Graphics::Device, nullptr);
    // Eleven keys, not a power of two, in strictly falling order except for one pair of equal 7s.
    const std::vector<uint32_t> keys = {9, 8, 7, 7, 6, 5, 4, 3, 2, 1, 0};
    const std::vector<uint32_t> sorted = {0, 1, 2, 3, 4, 5, 6, 7, 7, 8, 9};
    EXPECT_EQ(SortOnGpu(keys, uint32_t(keys.size()), false), sorted);
}

TEST_F(BitonicSortGpuTest, ObjectsBuiltByTheCommonStates)
{
    ASSERT_NE(Graphics::Device, nullptr);
    EXPECT_NE(BitonicSort::RootSignature.GetSignature(), nullptr);
    const ComputePipeline* pipelines[] = {
        &BitonicSort::DispatchArgsPipeline, &BitonicSort::PreSort32Pipeline, &BitonicSort::InnerSort32Pipeline,
        &BitonicSort::OuterSort32Pipeline,  &BitonicSort::PreSort64Pipeline, &BitonicSort::InnerSort64Pipeline,
        &BitonicSort::OuterSort64Pipeline};
    for (const ComputePipeline* pipeline : pipelines)
        EXPECT_NE(pipeline->GetPipelineStateObject(), nullptr);
    // The argument buffer holds 253 entries of 12 bytes, the size of three 32-bit words each.
    EXPECT_EQ(BitonicSort::DispatchArgs.GetBufferSize(), 253u * 12u);
}

} // namespace
