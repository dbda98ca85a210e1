// The scope tree, the histories and the pause rule on the CPU alone, and the
// GPU timers over the recording device: which queries are written and
// resolved, and which timestamps count, with the read-back buffer filled by
// the test in place of the GPU. Each test starts from a profiler just shut
// down: only the root scope, and the timers handed out from 1 again.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "FakeD3D12.h"
#include "engine/framework/Profiler.h"
#include "engine/framework/SystemClock.h"
#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/GpuTimeStamps.h"
#include "engine/graphics/Graphics.h"

namespace {

// Returns null for an unknown name instead of throwing, unlike map::at, so callers can assert that
// a node exists.
TimingNode* ChildOf(TimingNode& parent, const std::wstring& name)
{
    const auto found = parent.m_ChildMap.find(name);
    return found == parent.m_ChildMap.end() ? nullptr : found->second;
}

// ---------------------------------------------------------------------------
// Names, nodes and histories

class ProfilerScopes : public ::testing::Test {
protected:
    // Each test starts with only the root and with timers handed out from 1.
    void SetUp() override { Profiler::Shutdown(); }
    void TearDown() override
    {
        Profiler::Shutdown();
        // Tests set FrameCount, and Update indexes the histories by it, so it is reset for the
        // next test.
        Graphics::FrameCount = 0;
    }
};
using ProfilerUpdate = ProfilerScopes;

// The expected values were worked out apart from the code, over the UTF-16LE bytes of each name,
// and include non-ASCII and surrogate-pair names.
TEST(ScopeNameHash, IsFnv1a64OverTheUtf16Bytes)
{
    // Computed apart from this code, over the UTF-16LE encoding of each name.
    const struct {
        std::wstring name;
        uint64_t hash;
    } cases[] = {
        {L"", 0xcbf29ce484222325ull},
        {L"A", 0x0908a207b5a15704ull},
        {L"Z PrePass", 0xd6b2c12921e25199ull},
        {L"Generate SSAO", 0xb6984b8f0c553630ull},
        {L"\u00e9", 0x0a6a1207b6cd9facull},
        {L"\U0001F600", 0xf39a100fb654058aull}, // a surrogate pair in UTF-16
    };
    for (const auto& c : cases)
        EXPECT_EQ(HashScopeName(c.name), c.hash) << std::string(c.name.begin(), c.name.end());
}

// Timers go out in creation order: root 1, A 2, B 3, then B/A 4. A node is keyed by name within
// its parent, so A under B is a node apart from A under the root.
TEST_F(ProfilerScopes, OneNodeAndOneTimerPerNameAndParent)
{
    EXPECT_EQ(Profiler::RootScope.m_Timer, 1u) << "timer 0 is the frame timer";
    EXPECT_EQ(Profiler::CurrentScope, &Profiler::RootScope);

    Profiler::PushScope(L"A");
    Profiler::PopScope();
    TimingNode* first = ChildOf(Profiler::RootScope, L"A");
    ASSERT_NE(first, nullptr);
    Profiler::PushScope(L"A");
    EXPECT_EQ(Profiler::CurrentScope, first) << "the second push reuses the node";
    Profiler::PopScope();
    // Pushing an existing name again adds no child; m_Children keeps creation order.
    EXPECT_EQ(Profiler::RootScope.m_Children, (std::vector<TimingNode*>{first}));
    EXPECT_EQ(first->m_Timer, 2u);

    Profiler::PushScope(L"B");
    Profiler::PushScope(L"A");
    TimingNode* nested = Profiler::CurrentScope;
    Profiler::PopScope();
    Profiler::PopScope();
    TimingNode* b = ChildOf(Profiler::RootScope, L"B");
    ASSERT_NE(b, nullptr);
    EXPECT_NE(nested, first);
    EXPECT_EQ(nested->m_Parent, b);
    EXPECT_EQ(b->m_Children, (std::vector<TimingNode*>{nested}));
    EXPECT_EQ(Profiler::RootScope.m_Children, (std::vector<TimingNode*>{first, b}));
    EXPECT_EQ(b->m_Timer, 3u);
    EXPECT_EQ(nested->m_Timer, 4u);
    EXPECT_EQ(Profiler::CurrentScope, &Profiler::RootScope);

    // A pop too many leaves the root open rather than leaving the tree.
    Profiler::PopScope();
    EXPECT_EQ(Profiler::CurrentScope, &Profiler::RootScope);
}

// A shutdown in the middle of a frame, inside a scope: the profiler starts
// again as at start.
TEST_F(ProfilerScopes, ShutdownFreesTheTreeAndStartsTheTimersAgain)
{
    // Sets every piece of state that Shutdown has to clear: open scopes, selection, pause,
    // history, ticks.
    Profiler::PushScope(L"A");
    Profiler::PushScope(L"B");
    Profiler::SelectedScope = Profiler::CurrentScope;
    Profiler::Paused = true;
    Profiler::TotalCpuTime.Record(3, 4.0f);
    Profiler::RootScope.m_StartTick = 10;

    Profiler::Shutdown();
    EXPECT_TRUE(Profiler::RootScope.m_Children.empty());
    EXPECT_TRUE(Profiler::RootScope.m_ChildMap.empty());
    EXPECT_EQ(Profiler::CurrentScope, &Profiler::RootScope);
    EXPECT_EQ(Profiler::SelectedScope, &Profiler::RootScope);
    EXPECT_FALSE(Profiler::Paused);
    EXPECT_EQ(Profiler::TotalCpuTime.recent[3], 0.0f);
    EXPECT_EQ(Profiler::TotalCpuTime.latest, 0.0f);
    EXPECT_EQ(Profiler::RootScope.m_StartTick, 0);
    EXPECT_EQ(Profiler::RootScope.m_Timer, 1u);

    Profiler::PushScope(L"A");
    // A is created again and gets timer 2, as before the shutdown.
    EXPECT_EQ(Profiler::CurrentScope->m_Timer, 2u) << "the timers of the freed scopes are handed out again";
    EXPECT_TRUE(Profiler::CurrentScope->m_Children.empty());
    Profiler::PopScope();
}

// Zeros count toward latest but not toward average, minimum or maximum. For example 10, 0, 30
// averages (10+30)/2 = 20 with a minimum of 10.
TEST(TimingHistory, AveragesAndExtremesOverTheRecentValuesAboveZero)
{
    const struct {
        const char* name;
        std::vector<std::pair<uint32_t, float>> records; // (index, value)
        float average, minimum, maximum, latest;
    } cases[] = {
        {"10, 0, 30", {{0, 10.0f}, {1, 0.0f}, {2, 30.0f}}, 20.0f, 10.0f, 30.0f, 30.0f},
        {"only zeros", {{0, 0.0f}, {1, 0.0f}, {2, 0.0f}}, 0.0f, 0.0f, 0.0f, 0.0f},
        {"index 64 takes the slot of index 0", {{0, 5.0f}, {64, 7.0f}}, 7.0f, 7.0f, 7.0f, 7.0f},
        {"last value 0", {{3, 4.0f}, {4, 0.0f}}, 4.0f, 4.0f, 4.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TimingHistory history;
        for (const auto& [index, value] : c.records)
            history.Record(index, value);
        EXPECT_FLOAT_EQ(history.average, c.average);
        EXPECT_FLOAT_EQ(history.minimum, c.minimum);
        EXPECT_FLOAT_EQ(history.maximum, c.maximum);
        EXPECT_FLOAT_EQ(history.latest, c.latest);
    }

    // Both rings take the index modulo their size: 300 % 64 = 44 and 300 % 256 = 44.
    TimingHistory history;
    history.Record(300, 9.0f);
    EXPECT_FLOAT_EQ(history.recent[300 % 64], 9.0f);
    EXPECT_FLOAT_EQ(history.extended[300 % 256], 9.0f);
}

// Without a device the GPU side measures nothing and the frame still runs.
TEST_F(ProfilerUpdate, PauseKeepsNodeHistoriesAndTicksButTheTotalsStillRecord)
{
    // At 1e-6 s per tick, 2000 ticks are 2 ms.
    SystemClock::SecondsPerTick = 1e-6;
    Profiler::PushScope(L"Work");
    Profiler::PopScope();
    TimingNode* node = ChildOf(Profiler::RootScope, L"Work");
    ASSERT_NE(node, nullptr);

    Graphics::FrameCount = 5;
    node->m_StartTick = 100;
    node->m_EndTick = 2100; // 2 ms
    Profiler::Update();
    EXPECT_FLOAT_EQ(node->m_CpuTime.latest, 2.0f);
    EXPECT_FLOAT_EQ(node->m_CpuTime.recent[5], 2.0f);
    // Update zeroes a node's ticks after recording them, ready for the next frame.
    EXPECT_EQ(node->m_StartTick, 0);
    EXPECT_EQ(node->m_EndTick, 0);
    EXPECT_FLOAT_EQ(Profiler::TotalCpuTime.recent[5], 2.0f);

    // While paused, node ticks and histories stay as they were, but the totals and the frame GPU
    // history still record.
    Profiler::Paused = true;
    Graphics::FrameCount = 6;
    node->m_StartTick = 100;
    node->m_EndTick = 600;
    Profiler::FrameGpuTime.latest = 7.0f;
    Profiler::Update();
    EXPECT_FLOAT_EQ(node->m_CpuTime.latest, 2.0f) << "paused: nothing recorded";
    EXPECT_FLOAT_EQ(node->m_CpuTime.recent[6], 0.0f);
    EXPECT_EQ(node->m_StartTick, 100) << "paused: nothing reset";
    EXPECT_EQ(node->m_EndTick, 600);
    EXPECT_FLOAT_EQ(Profiler::TotalCpuTime.recent[6], 2.0f) << "the totals record every frame";
    // No device is set up here, so the frame records a GPU time of 0.
    EXPECT_FLOAT_EQ(Profiler::FrameGpuTime.latest, 0.0f) << "the frame history records every frame";

    Profiler::Paused = false;
    Graphics::FrameCount = 7;
    Profiler::Update();
    // The ticks kept through the pause are recorded now: 600 - 100 = 500 ticks = 0.5 ms.
    EXPECT_FLOAT_EQ(node->m_CpuTime.latest, 0.5f);
    EXPECT_EQ(node->m_StartTick, 0);
    Profiler::Paused = false;
}

// ---------------------------------------------------------------------------
// GPU timers over the recording device

class GpuTimerTest : public ::testing::Test {
protected:
    // Durations come out as ticks times 1e-7 s, so 100 ticks are 1e-5 s.
    static constexpr uint64_t kFrequency = 10'000'000; // 100 ns per tick

    void SetUp() override
    {
        Profiler::Shutdown();
        m_Device = new fake::Device();
        Graphics::Device = m_Device;
        Graphics::QueueManager.Create(m_Device);
        // The fake device's first queue gets the test frequency that durations are converted at.
        m_Device->m_Queues[0]->m_TimestampFrequency = kFrequency;
    }

    void TearDown() override
    {
        Graphics::Shutdown();
        m_Device = nullptr;
        // Every fake object created during the test must be released by Graphics::Shutdown.
        EXPECT_EQ(fake::LiveObjects, 0);
    }

    fake::Resource& ReadBackBuffer()
    {
        for (fake::Resource* resource : m_Device->m_Resources)
            if (resource->m_Name == L"GpuTimeStamp Buffer")
                return *resource;
        ADD_FAILURE() << "no read-back buffer";
        // Falls back to the first resource so the test can go on after the failure; at() throws if
        // there is none.
        return *m_Device->m_Resources.at(0);
    }

    // What the GPU's resolve would have put in the read-back buffer.
    void SetStamps(uint32_t timer, uint64_t start, uint64_t stop)
    {
        // Timer t owns queries 2t and 2t+1, resolved to bytes 8q, so it takes bytes 16t to 16t+15:
        // start, then stop.
        const uint64_t stamps[2] = {start, stop};
        std::memcpy(ReadBackBuffer().m_Memory.data() + timer * 16, stamps, sizeof(stamps));
    }

    void ForgetCommands()
    {
        // Afterwards the inspections below see only commands recorded after this call.
        for (fake::CommandList* list : m_Device->m_Lists)
            list->m_Commands.clear();
    }

    std::vector<fake::Command> Recorded(const std::string& name)
    {
        std::vector<fake::Command> found;
        for (fake::CommandList* list : m_Device->m_Lists)
            for (const fake::Command& command : list->Find(name))
                found.push_back(command);
        return found;
    }

    std::set<uint64_t> WrittenQueries()
    {
        std::set<uint64_t> queries;
        for (const fake::Command& command : Recorded("EndQuery")) {
            // EndQuery arguments: args[1] is the query type and args[2] the query index.
            EXPECT_EQ(command.args[1], static_cast<uint64_t>(D3D12_QUERY_TYPE_TIMESTAMP));
            queries.insert(command.args[2]);
        }
        return queries;
    }

    // Every query a resolve covers; each lands at its own place in the buffer.
    std::set<uint64_t> ResolvedQueries()
    {
        std::set<uint64_t> queries;
        for (const fake::Command& command : Recorded("ResolveQueryData")) {
            // ResolveQueryData arguments: [2] is the first query, [3] the count, [4] the
            // destination buffer and [5] the byte offset. An offset of start * 8 puts query q at
            // byte 8q.
            const uint64_t start = command.args[2];
            const uint64_t count = command.args[3];
            EXPECT_EQ(command.args[4], fake::CommandList::Address(&ReadBackBuffer()));
            EXPECT_EQ(command.args[5], start * 8);
            for (uint64_t q = start; q < start + count; ++q)
                EXPECT_TRUE(queries.insert(q).second) << "query " << q << " resolved twice";
        }
        return queries;
    }

    // For example, timers {0, 3} give queries {0, 1, 6, 7}.
    static std::set<uint64_t> QueriesOf(std::initializer_list<uint32_t> timers)
    {
        std::set<uint64_t> queries;
        for (uint32_t timer : timers) {
            queries.insert(2 * timer);
            queries.insert(2 * timer + 1);
        }
        return queries;
    }

    fake::Device* m_Device = nullptr;
};

TEST_F(GpuTimerTest, CreatesTheBufferAndHeapForTheTimers)
{
    // 4096 timers need two queries each, 8192, and 16 bytes each of read-back, 65536.
    GpuTimeStamps::Initialize(4096);
    ASSERT_EQ(m_Device->m_QueryHeaps.size(), 1u);
    const fake::QueryHeap& heap = *m_Device->m_QueryHeaps[0];
    EXPECT_EQ(heap.m_Name, L"GpuTimeStamp QueryHeap");
    EXPECT_EQ(heap.m_Desc.Type, D3D12_QUERY_HEAP_TYPE_TIMESTAMP);
    EXPECT_EQ(heap.m_Desc.Count, 8192u);
    EXPECT_EQ(heap.m_Desc.NodeMask, 1u);
    const fake::Resource& buffer = ReadBackBuffer();
    EXPECT_EQ(buffer.m_Desc.Dimension, D3D12_RESOURCE_DIMENSION_BUFFER);
    EXPECT_EQ(buffer.m_Desc.Width, 4096u * 16);
    EXPECT_EQ(buffer.m_Heap.Type, D3D12_HEAP_TYPE_READBACK);
    EXPECT_EQ(buffer.m_InitialState, D3D12_RESOURCE_STATE_COPY_DEST);
}

// The root scope, scopes without a recorder and scopes on the compute queue
// write nothing the direct queue can resolve.
TEST_F(GpuTimerTest, ResolvesOnlyWhatTheDirectQueueWroteThisFrame)
{
    GpuTimeStamps::Initialize(64);
    GpuTimeStamps::ResolveAndRestart(); // starts the frame timer
    ForgetCommands();

    CommandRecorder& direct = CommandRecorder::Begin(L"Direct");
    Profiler::PushScope(L"Nested", &direct);
    Profiler::PopScope(&direct);
    direct.Finish();
    ComputeRecorder::Begin(L"Async", true).Finish();
    ComputeRecorder::Begin(L"Compute On Direct", false).Finish();
    Profiler::PushScope(L"Cpu Only");
    Profiler::PopScope();

    const uint32_t directTimer = ChildOf(Profiler::RootScope, L"Direct")->m_Timer;
    const uint32_t nestedTimer = ChildOf(*ChildOf(Profiler::RootScope, L"Direct"), L"Nested")->m_Timer;
    const uint32_t asyncTimer = ChildOf(Profiler::RootScope, L"Async")->m_Timer;
    const uint32_t computeOnDirectTimer = ChildOf(Profiler::RootScope, L"Compute On Direct")->m_Timer;
    // The async compute scope writes its queries, while the root and the CPU-only scope write
    // none.
    EXPECT_EQ(WrittenQueries(), QueriesOf({directTimer, nestedTimer, asyncTimer, computeOnDirectTimer}));

    ForgetCommands();
    GpuTimeStamps::ResolveAndRestart();
    // The async timer is written but not resolved, because its stamps come from the compute queue;
    // compute recorded on the direct queue is resolved.
    EXPECT_EQ(ResolvedQueries(), QueriesOf({0, directTimer, nestedTimer, computeOnDirectTimer}));
    // The frame timer stops before the resolve and starts the next frame after it.
    std::vector<std::string> order;
    for (fake::CommandList* list : m_Device->m_Lists)
        for (const fake::Command& command : list->m_Commands)
            if (command.name == "EndQuery" || command.name == "ResolveQueryData")
                order.push_back(command.name == "EndQuery" ? "q" + std::to_string(command.args[2]) : "resolve");
    ASSERT_GE(order.size(), 3u);
    // Query 1 stops the frame timer before the resolve, and query 0 starts the next frame after
    // it.
    EXPECT_EQ(order.front(), "q1");
    EXPECT_EQ(order.back(), "q0");

    // A frame that writes nothing resolves only the frame timer.
    ForgetCommands();
    GpuTimeStamps::ResolveAndRestart();
    // The frame timer's queries 0 and 1 only.
    EXPECT_EQ(ResolvedQueries(), QueriesOf({0}));
}

TEST_F(GpuTimerTest, ATimerCountsOnlyInsideTheFrameRange)
{
    GpuTimeStamps::Initialize(64);
    GpuTimeStamps::ReadResults();
    // Before any resolve, every duration reads 0.
    EXPECT_EQ(GpuTimeStamps::GetDuration(0), 0.0f) << "nothing resolved yet";
    GpuTimeStamps::ResolveAndRestart();

    const struct {
        const wchar_t* name;
        uint64_t start, stop;
        float seconds;
    } cases[] = {
        {L"whole frame", 1000, 2000, 1000 * 1e-7f},
        {L"inside", 1200, 1300, 100 * 1e-7f},
        {L"stop after the frame stop", 1500, 2001, 0.0f},
        {L"start before the frame start", 999, 1500, 0.0f},
        {L"start at stop", 1400, 1400, 0.0f},
        {L"stop before start", 1600, 1550, 0.0f},
    };
    CommandRecorder& recorder = CommandRecorder::Begin(L"Frame");
    for (const auto& c : cases) {
        Profiler::PushScope(c.name, &recorder);
        Profiler::PopScope(&recorder);
    }
    recorder.Finish();
    ComputeRecorder::Begin(L"Async", true).Finish();
    Profiler::PushScope(L"Cpu Only");
    Profiler::PopScope();
    // This second resolve covers the frame recorded above; the test then writes the buffer as that
    // resolve would, before ReadResults reads it.
    GpuTimeStamps::ResolveAndRestart();

    TimingNode& frame = *ChildOf(Profiler::RootScope, L"Frame");
    SetStamps(0, 1000, 2000);
    // 1900 - 1100 = 800 ticks, inside the frame's 1000 to 2000.
    SetStamps(frame.m_Timer, 1100, 1900);
    // Only stamps with frame start <= start < stop <= frame stop count; 2001 > 2000 and 999 < 1000
    // fall outside, and start == stop gives 0.
    for (const auto& c : cases)
        SetStamps(ChildOf(frame, c.name)->m_Timer, c.start, c.stop);
    // In range, but from the compute queue's clock, or never written.
    SetStamps(ChildOf(Profiler::RootScope, L"Async")->m_Timer, 1200, 1300);
    SetStamps(ChildOf(Profiler::RootScope, L"Cpu Only")->m_Timer, 1200, 1300);
    SetStamps(Profiler::RootScope.m_Timer, 1200, 1300);

    GpuTimeStamps::ReadResults();
    EXPECT_FLOAT_EQ(GpuTimeStamps::GetDuration(0), 1000 * 1e-7f);
    EXPECT_FLOAT_EQ(GpuTimeStamps::GetDuration(frame.m_Timer), 800 * 1e-7f);
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(GpuTimeStamps::GetDuration(ChildOf(frame, c.name)->m_Timer), c.seconds)
            << std::string(c.name, c.name + std::wcslen(c.name));
    // These stamps lie in range, but none of these timers is resolved from the direct queue, so
    // each reads 0.
    EXPECT_EQ(GpuTimeStamps::GetDuration(ChildOf(Profiler::RootScope, L"Async")->m_Timer), 0.0f);
    EXPECT_EQ(GpuTimeStamps::GetDuration(ChildOf(Profiler::RootScope, L"Cpu Only")->m_Timer), 0.0f);
    EXPECT_EQ(GpuTimeStamps::GetDuration(Profiler::RootScope.m_Timer), 0.0f);

    // A frame range whose stop lies before its start counts nothing.
    GpuTimeStamps::ResolveAndRestart();
    SetStamps(0, 2000, 1000);
    SetStamps(frame.m_Timer, 1100, 1900);
    GpuTimeStamps::ReadResults();
    EXPECT_EQ(GpuTimeStamps::GetDuration(0), 0.0f);
}

// The root holds timer 1 and Many timer 2, so the 4096 scopes take timers 3 to 4098 and the last
// few fall past the heap.
TEST_F(GpuTimerTest, TimersPastTheHeapWriteNoQueryAndMeasureNothing)
{
    constexpr uint32_t kMaxTimers = 4096;
    GpuTimeStamps::Initialize(kMaxTimers);
    GpuTimeStamps::ResolveAndRestart();
    ForgetCommands();

    // Enough distinct scopes to run past the heap by a few timers.
    CommandRecorder& recorder = CommandRecorder::Begin(L"Many");
    std::vector<TimingNode*> nodes;
    for (uint32_t i = 0; i < kMaxTimers; ++i) {
        Profiler::PushScope(L"Scope " + std::to_wstring(i), &recorder);
        nodes.push_back(Profiler::CurrentScope);
        Profiler::PopScope(&recorder);
    }
    recorder.Finish();
    ASSERT_GT(nodes.back()->m_Timer, kMaxTimers);

    const std::set<uint64_t> written = WrittenQueries();
    ASSERT_FALSE(written.empty());
    EXPECT_LT(*written.rbegin(), 2ull * kMaxTimers);
    for (const TimingNode* node : nodes) {
        // Timer 4095 still fits, with queries 8190 and 8191 in a heap of 8192.
        const bool inHeap = node->m_Timer < kMaxTimers;
        EXPECT_EQ(written.count(2ull * node->m_Timer), inHeap ? 1u : 0u) << "timer " << node->m_Timer;
        EXPECT_EQ(written.count(2ull * node->m_Timer + 1), inHeap ? 1u : 0u) << "timer " << node->m_Timer;
    }

    ForgetCommands();
    GpuTimeStamps::ResolveAndRestart();
    const std::set<uint64_t> resolved = ResolvedQueries();
    ASSERT_FALSE(resolved.empty());
    EXPECT_LT(*resolved.rbegin(), 2ull * kMaxTimers);

    GpuTimeStamps::ReadResults();
    // A timer past the heap reads 0, with no stamps beyond the buffer read.
    EXPECT_EQ(GpuTimeStamps::GetDuration(nodes.back()->m_Timer), 0.0f);
}

} // namespace
