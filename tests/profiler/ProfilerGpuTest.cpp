// The GPU timers on the Direct3D 12 layer over lavapipe, validation on: the
// durations of nested scopes are checked against the raw timestamps of their
// own queries, resolved by the test apart from the profiler's resolve.
#include <gtest/gtest.h>

#include <d3dx12.h>
#include <wrl/client.h>

#include <cstring>
#include <vector>

#include "GpuTestDevice.h"
#include "d3d12/Validation.h"
#include "engine/framework/Profiler.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/GpuTimeStamps.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/GpuBuffer.h"

namespace {

constexpr uint32_t kMaxTimers = 4096;
constexpr uint64_t kFillBytes = 256 * 1024;

struct Stamps {
    uint64_t start;
    uint64_t stop;
};

class ProfilerGpuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Profiler::Shutdown();
        gputest::StartDevice();
        ASSERT_NE(Graphics::Device, nullptr);
        GpuTimeStamps::Initialize(kMaxTimers);
        ASSERT_TRUE(m_Work.Create(L"Profiled Work", kFillBytes / 4, 4));
    }

    void TearDown() override
    {
        Graphics::QueueManager.WaitForAllQueues();
        m_Work.Destroy();
        gputest::StopDevice();
    }

    // Something for the GPU to spend time on between two timestamps.
    void Work(CommandRecorder& recorder, uint32_t value) { recorder.FillBuffer(m_Work, 0, value, kFillBytes); }

    // Copies the queries of the heap into a buffer of the test's own, apart
    // from the profiler's resolve, and returns them.
    std::vector<uint64_t> RawQueries(uint32_t first, uint32_t count)
    {
        const CD3DX12_HEAP_PROPERTIES heap(D3D12_HEAP_TYPE_READBACK);
        const CD3DX12_RESOURCE_DESC desc = CD3DX12_RESOURCE_DESC::Buffer(count * sizeof(uint64_t));
        Microsoft::WRL::ComPtr<ID3D12Resource> readback;
        EXPECT_TRUE(SUCCEEDED(Graphics::Device->CreateCommittedResource(
            &heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST, nullptr, IID_PPV_ARGS(&readback))));
        if (!readback)
            return {};
        CommandRecorder& recorder = CommandRecorder::Begin();
        recorder.GetCommandList()->ResolveQueryData(GpuTimeStamps::GetQueryHeap(), D3D12_QUERY_TYPE_TIMESTAMP, first,
                                                    count, readback.Get(), 0);
        recorder.Finish(true);
        std::vector<uint64_t> values(count);
        void* mapped = nullptr;
        const D3D12_RANGE range = {0, values.size() * sizeof(uint64_t)};
        EXPECT_TRUE(SUCCEEDED(readback->Map(0, &range, &mapped)));
        if (mapped == nullptr)
            return {};
        std::memcpy(values.data(), mapped, range.End);
        const D3D12_RANGE nothingWritten = {0, 0};
        readback->Unmap(0, &nothingWritten);
        return values;
    }

    Stamps RawStamps(uint32_t timer)
    {
        const std::vector<uint64_t> values = RawQueries(2 * timer, 2);
        return values.size() == 2 ? Stamps{values[0], values[1]} : Stamps{};
    }

    static double TickPeriod()
    {
        UINT64 frequency = 0;
        Graphics::QueueManager.GetGraphicsQueue().GetCommandQueue()->GetTimestampFrequency(&frequency);
        return 1.0 / static_cast<double>(frequency);
    }

    // One frame's work: "Outer" with "Inner" nested on its list, and a scope
    // on the compute queue.
    void RecordFrame()
    {
        GraphicsRecorder& recorder = GraphicsRecorder::Begin(L"Outer");
        Work(recorder, 1);
        Profiler::PushScope(L"Inner", &recorder);
        Work(recorder, 2);
        Profiler::PopScope(&recorder);
        Work(recorder, 3);
        recorder.Finish();

        ComputeRecorder& async = ComputeRecorder::Begin(L"Async", true);
        async.Finish();
    }

    TimingNode& Node(TimingNode& parent, const std::wstring& name) { return *parent.m_ChildMap.at(name); }

    ByteAddressBuffer m_Work;
};

TEST_F(ProfilerGpuTest, NestedScopesMeasureTheirOwnTimestampsInsideTheFrame)
{
    GpuTimeStamps::ResolveAndRestart(); // the frame timer starts
    GpuTimeStamps::ReadResults();
    const uint64_t frameStart = RawQueries(0, 1).at(0);

    RecordFrame();
    TimingNode& outer = Node(Profiler::RootScope, L"Outer");
    TimingNode& inner = Node(outer, L"Inner");
    TimingNode& async = Node(Profiler::RootScope, L"Async");

    GpuTimeStamps::ResolveAndRestart(); // the frame timer stops
    GpuTimeStamps::ReadResults();
    const uint64_t frameStop = RawQueries(1, 1).at(0);
    const Stamps o = RawStamps(outer.m_Timer);
    const Stamps i = RawStamps(inner.m_Timer);

    EXPECT_LE(frameStart, o.start);
    EXPECT_LT(o.start, i.start);
    EXPECT_LT(i.start, i.stop);
    EXPECT_LT(i.stop, o.stop);
    EXPECT_LE(o.stop, frameStop);

    const double period = TickPeriod();
    EXPECT_FLOAT_EQ(GpuTimeStamps::GetDuration(0), static_cast<float>((frameStop - frameStart) * period));
    EXPECT_FLOAT_EQ(GpuTimeStamps::GetDuration(outer.m_Timer), static_cast<float>((o.stop - o.start) * period));
    EXPECT_FLOAT_EQ(GpuTimeStamps::GetDuration(inner.m_Timer), static_cast<float>((i.stop - i.start) * period));
    EXPECT_GT(GpuTimeStamps::GetDuration(inner.m_Timer), 0.0f);
    EXPECT_EQ(GpuTimeStamps::GetDuration(async.m_Timer), 0.0f) << "the compute queue keeps another clock";
    EXPECT_EQ(GpuTimeStamps::GetDuration(Profiler::RootScope.m_Timer), 0.0f) << "the root writes no timestamp";
}

// Through the frame's own entry: the resolve of one frame is read at the
// start of the frame after next.
TEST_F(ProfilerGpuTest, UpdateRecordsTheScopesOfTheResolvedFrame)
{
    Profiler::Update();
    RecordFrame();
    Profiler::Update();
    TimingNode& outer = Node(Profiler::RootScope, L"Outer");
    TimingNode& inner = Node(outer, L"Inner");
    const Stamps o = RawStamps(outer.m_Timer);
    ++Graphics::FrameCount;
    Profiler::Update();

    const float outerMs = static_cast<float>((o.stop - o.start) * TickPeriod() * 1000.0);
    EXPECT_FLOAT_EQ(outer.m_GpuTime.latest, outerMs);
    EXPECT_GT(inner.m_GpuTime.latest, 0.0f);
    EXPECT_LT(inner.m_GpuTime.latest, outer.m_GpuTime.latest);
    EXPECT_EQ(Node(Profiler::RootScope, L"Async").m_GpuTime.latest, 0.0f);
    EXPECT_GE(Profiler::FrameGpuTime.latest * 1000.0f, outerMs);
    EXPECT_FLOAT_EQ(Profiler::TotalGpuTime.latest, outer.m_GpuTime.latest);
}

} // namespace
