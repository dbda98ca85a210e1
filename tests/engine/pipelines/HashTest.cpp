/*
 * Checks the CRC-32C routine against a bit-at-a-time reference and against standard check values,
 * then tests DescriptionCache, which maps a hash plus the exact key bytes to one created object.
 * Crc32c starts from kHashSeed and applies no final inversion, so the standard form is rebuilt by
 * seeding with all ones and inverting the result. The cache tests drive FindOrCreate with creators
 * that count their calls. On tear-down the fixture clears the cache and requires the live object
 * count to return to its starting value. The wait test uses two promises to hold one creation open
 * while a second caller asks for the same key.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FakeD3D12.h"
#include "engine/graphics/Hash.h"

using Microsoft::WRL::ComPtr;

namespace {

// Bit at a time, straight from the definition of the reflected CRC.
uint32_t ReferenceCrc32c(const uint8_t* bytes, size_t size, uint32_t crc)
{
    // Folds each byte into the low eight bits, then shifts once per bit, xoring in the reflected
    // polynomial whenever the bit shifted out is 1. No inversion is applied at either end,
    // matching Crc32c.
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0x82F63B78u : crc >> 1;
    }
    return crc;
}

// The usual CRC-32C inverts at the start and the end; ours does neither.
uint32_t StandardCrc32c(const std::vector<uint8_t>& bytes)
{
    // Seeding with all ones and inverting the result turns the uninverted routine into the usual
    // CRC-32C, so its output can be compared with the standard check values below.
    return Crc32c(bytes.data(), bytes.size(), 0xFFFFFFFFu) ^ 0xFFFFFFFFu;
}

// Converts small int literals to bytes; any value above 255 keeps only its low eight bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    return std::vector<uint8_t>(values.begin(), values.end());
}

} // namespace

TEST(Crc32cTest, MatchesPublishedVectors)
{
    // Ascending holds 0..31 and descending 31..0.
    std::vector<uint8_t> ascending(32), descending(32);
    for (int i = 0; i < 32; ++i) {
        ascending[i] = static_cast<uint8_t>(i);
        descending[i] = static_cast<uint8_t>(31 - i);
    }
    const std::string digits = "123456789";
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t expected;
    };
    const Case cases[] = {
        {"123456789", std::vector<uint8_t>(digits.begin(), digits.end()), 0xE3069283u},
        {"32 zeros", std::vector<uint8_t>(32, 0x00), 0x8A9136AAu},
        {"32 ones", std::vector<uint8_t>(32, 0xFF), 0x62A8AB43u},
        {"ascending", ascending, 0x46DD794Eu},
        {"descending", descending, 0x113FDB5Cu},
    };
    // The case name is streamed into the failure message, so a mismatch names the input that
    // failed.
    for (const Case& c : cases)
        EXPECT_EQ(StandardCrc32c(c.bytes), c.expected) << c.name;
}

TEST(Crc32cTest, SeededWithoutInversionAtAnyAlignmentAndLength)
{
    EXPECT_EQ(kHashSeed, 0x811C9DC5u);
    std::mt19937 rng(7);
    // 160 bytes covers the largest offset plus length, 15 + 130 = 145.
    std::vector<uint8_t> buffer(160);
    for (uint8_t& byte : buffer)
        byte = static_cast<uint8_t>(rng());
    // Every start offset from 0 to 15 and every length from 0 to 130 is tried, so however Crc32c
    // splits its work by alignment or length, the result must agree with the bitwise reference.
    for (size_t offset = 0; offset < 16; ++offset) {
        for (size_t length = 0; length <= 130; ++length) {
            const uint8_t* data = buffer.data() + offset;
            ASSERT_EQ(Crc32c(data, length), ReferenceCrc32c(data, length, kHashSeed))
                << "offset " << offset << " length " << length;
        }
    }
}

TEST(Crc32cTest, ContinuesAcrossPieces)
{
    const std::vector<uint8_t> whole = Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    // The CRC of the first 5 bytes, passed as the seed for the remaining 8, must give the CRC of
    // all 13, so data can be hashed in pieces.
    const uint32_t first = Crc32c(whole.data(), 5);
    EXPECT_EQ(Crc32c(whole.data() + 5, whole.size() - 5, first), Crc32c(whole.data(), whole.size()));
    // An empty input leaves the seed unchanged, and a null pointer with length 0 is accepted.
    EXPECT_EQ(Crc32c(nullptr, 0), kHashSeed);
}

class DescriptionCacheTest : public ::testing::Test {
protected:
    // Counting live fake objects here lets TearDown detect any reference the cache still holds
    // after Clear.
    void SetUp() override { m_LiveAtStart = fake::LiveObjects; }
    void TearDown() override
    {
        m_Cache.Clear();
        EXPECT_EQ(fake::LiveObjects, m_LiveAtStart);
    }

    using Cache = DescriptionCache<ID3D12PipelineState>;

    // The returned creator captures the caller's int by reference, so that int must outlive it. It
    // counts each call and attaches a new fake pipeline state without adding a reference.
    Cache::Creator Creating(int& calls)
    {
        return [&calls](ComPtr<ID3D12PipelineState>& created) {
            ++calls;
            created.Attach(new fake::PipelineState);
            return S_OK;
        };
    }

    // Fails without producing an object.
    static HRESULT Failing(ComPtr<ID3D12PipelineState>&) { return E_FAIL; }

    Cache m_Cache;
    int m_LiveAtStart = 0;
};

TEST_F(DescriptionCacheTest, CollidingHashesKeepTheirOwnObjects)
{
    // Two different keys forced onto one hash must each get their own object. Repeating either key
    // finds its own object again without another creation, leaving two entries.
    constexpr uint32_t kSameHash = 0x1234;
    const std::vector<uint8_t> first = Bytes({1, 2, 3});
    const std::vector<uint8_t> second = Bytes({4, 5, 6});
    int calls = 0;

    const auto a = m_Cache.FindOrCreate(kSameHash, first, Creating(calls));
    const auto b = m_Cache.FindOrCreate(kSameHash, second, Creating(calls));
    EXPECT_EQ(calls, 2);
    ASSERT_NE(a.object, nullptr);
    ASSERT_NE(b.object, nullptr);
    EXPECT_NE(a.object, b.object);

    EXPECT_EQ(m_Cache.FindOrCreate(kSameHash, first, Creating(calls)).object, a.object);
    EXPECT_EQ(m_Cache.FindOrCreate(kSameHash, second, Creating(calls)).object, b.object);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(m_Cache.Size(), 2u);
}

TEST_F(DescriptionCacheTest, FailedCreationLeavesNoEntry)
{
    const std::vector<uint8_t> key = Bytes({9});
    // A failed creation returns no object and a failing hr, and leaves nothing cached, so the
    // retry with a working creator creates anew and reports created.
    const auto failed = m_Cache.FindOrCreate(7, key, &Failing);
    EXPECT_EQ(failed.object, nullptr);
    EXPECT_TRUE(FAILED(failed.hr));
    EXPECT_EQ(m_Cache.Size(), 0u);

    int calls = 0;
    const auto retried = m_Cache.FindOrCreate(7, key, Creating(calls));
    EXPECT_EQ(calls, 1);
    EXPECT_NE(retried.object, nullptr);
    EXPECT_TRUE(retried.created);
}

TEST_F(DescriptionCacheTest, SuccessWithoutObjectCountsAsFailure)
{
    // S_OK with an empty pointer must not produce an entry.
    auto nothing = [](ComPtr<ID3D12PipelineState>&) { return S_OK; };
    EXPECT_EQ(m_Cache.FindOrCreate(1, Bytes({1}), nothing).object, nullptr);
    EXPECT_EQ(m_Cache.Size(), 0u);
}

// A second finaliser of the same description waits for the first one's
// creation and takes its object, or its failure.
class DescriptionCacheWaitTest : public DescriptionCacheTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DescriptionCacheWaitTest, WaiterTakesTheCreatorsOutcome)
{
    // With the parameter false the creator fails, and the waiter must return that same failure
    // rather than run its own creator; waiterCalls stays 0 in both cases.
    const bool creationSucceeds = GetParam();
    const std::vector<uint8_t> key = Bytes({42});
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();

    // Signals that creation has begun, then blocks until the test releases it, keeping the entry
    // in its being-created state.
    auto slowCreate = [&](ComPtr<ID3D12PipelineState>& created) {
        started.set_value();
        released.wait();
        if (!creationSucceeds)
            return E_FAIL;
        created.Attach(new fake::PipelineState);
        return S_OK;
    };
    auto creator = std::async(std::launch::async, [&] { return m_Cache.FindOrCreate(5, key, slowCreate); });
    // The waiter starts only once creation is under way, so it must find the pending entry.
    started.get_future().wait();

    std::atomic<bool> waiterReturned{false};
    int waiterCalls = 0;
    auto waiter = std::async(std::launch::async, [&] {
        auto result = m_Cache.FindOrCreate(5, key, Creating(waiterCalls));
        waiterReturned = true;
        return result;
    });
    // After 20 ms the waiter should still be blocked. This catches a waiter that returns early but
    // cannot prove that it would wait longer.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(waiterReturned) << "the waiter did not wait for the entry being created";
    release.set_value();

    // The 5 second bound turns a waiter that never wakes into a failure instead of a hang.
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the waiter never returned";
    const auto first = creator.get();
    const auto second = waiter.get();
    EXPECT_EQ(waiterCalls, 0);
    EXPECT_EQ(first.object, second.object);
    EXPECT_EQ(second.object != nullptr, creationSucceeds);
    // A failed creation leaves no entry, even though one caller waited on it.
    EXPECT_EQ(m_Cache.Size(), creationSucceeds ? 1u : 0u);
}

// Names the two instances Created and Failed after the parameter.
INSTANTIATE_TEST_SUITE_P(CreationOutcome, DescriptionCacheWaitTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Created" : "Failed"; });
