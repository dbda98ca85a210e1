// Clears, copies and compute dispatches recorded through the command
// recorders on the Direct3D 12 layer (lavapipe), read back and compared with
// the same operation done on the CPU. The Vulkan validation layer is on: any
// message it sends fails the suite.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GpuTestDevice.h"
#include "d3d12/Validation.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/PipelineState.h"
#include "engine/graphics/RootSignature.h"
#include "engine/resources/GpuBuffer.h"

#include "CompiledShaders/ScaleGridCS.h"
#include "CompiledShaders/ScaleRowsCS.h"

namespace {

// Words no buffer holds by accident.
std::vector<uint32_t> Pattern(size_t count, uint32_t seed)
{
    std::vector<uint32_t> words(count);
    uint32_t state = seed * 2654435761u + 1u;
    for (uint32_t& word : words) {
        state = state * 1664525u + 1013904223u;
        word = state;
    }
    return words;
}

std::vector<uint8_t> Bytes(const std::vector<uint32_t>& words)
{
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// A compute list may not leave the graphics read states that buffers created
// with data are in, so the direct queue moves them to unordered access first.
void ToUnorderedAccess(GpuBuffer& buffer)
{
    CommandRecorder& recorder = CommandRecorder::Begin(L"To Unordered Access");
    recorder.Transition(buffer, D3D12_RESOURCE_STATE_UNORDERED_ACCESS, true);
    recorder.Finish(true);
}

// One device for the suite; validation messages are counted over all of it.
class RecorderGpuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gputest::StartDevice(); }
    static void TearDownTestSuite() { gputest::StopDevice(); }
    void TearDown() override { EXPECT_EQ(platform::VulkanValidationMessageCount(), 0u); }
};

// ---------------------------------------------------------------------------
// ClearUav

struct ClearCase {
    const char* name;
    GpuBuffer& buffer;
    uint32_t elementCount;
    uint32_t elementSize;
    bool async;
};

// Fills the buffer with a pattern, clears it through a compute recorder and
// expects every byte of it zero.
void ExpectClearedToZero(const ClearCase& c)
{
    SCOPED_TRACE(c.name);
    // Whole words, covering the buffer's last bytes.
    const std::vector<uint32_t> initial = Pattern((c.elementCount * c.elementSize + 3) / 4, c.elementCount);
    ASSERT_TRUE(c.buffer.Create(L"cleared", c.elementCount, c.elementSize, initial.data()));

    if (c.async)
        ToUnorderedAccess(c.buffer);
    ComputeRecorder& recorder = ComputeRecorder::Begin(L"Clear", c.async);
    recorder.Transition(c.buffer, D3D12_RESOURCE_STATE_UNORDERED_ACCESS, true);
    recorder.ClearUav(c.buffer);
    recorder.Finish(true);

    const std::vector<uint8_t> bytes = gputest::ReadBack(c.buffer);
    ASSERT_EQ(bytes.size(), c.buffer.GetBufferSize());
    std::vector<size_t> notCleared;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != 0)
            notCleared.push_back(i);
    EXPECT_TRUE(notCleared.empty()) << notCleared.size() << " of " << bytes.size()
                                    << " bytes not cleared, the first at offset " << notCleared.front();
}

TEST_F(RecorderGpuTest, ClearUavZeroesTheWholeViewOfEveryBufferKind)
{
    constexpr uint32_t kCount = 1000;
    ByteAddressBuffer raw;
    StructuredBuffer structured;
    TypedBuffer typed32(DXGI_FORMAT_R32_UINT);
    TypedBuffer typed16(DXGI_FORMAT_R16_UINT);
    TypedBuffer typed8(DXGI_FORMAT_R8_UINT);
    const ClearCase cases[] = {
        {"raw", raw, kCount, 4, false},
        {"raw on the compute queue", raw, kCount, 4, true},
        {"structured", structured, kCount / 4, 16, false},
        {"typed R32_UINT", typed32, kCount, 4, false},
        {"typed R16_UINT", typed16, 2 * kCount, 2, false},
        {"typed R8_UINT", typed8, 4 * kCount, 1, false},
    };
    for (const ClearCase& c : cases)
        ExpectClearedToZero(c);
}

// Narrow elements whose view does not end on a 4-byte boundary: the last
// element must be cleared too, although Vulkan fills buffers only in whole
// words.
TEST_F(RecorderGpuTest, ClearUavReachesTheLastNarrowElement)
{
    TypedBuffer typed16(DXGI_FORMAT_R16_UINT);
    TypedBuffer typed8(DXGI_FORMAT_R8_UINT);
    const ClearCase cases[] = {
        {"typed R16_UINT, odd count", typed16, 2001, 2, false},
        {"typed R8_UINT, count 4n + 3", typed8, 4003, 1, false},
    };
    for (const ClearCase& c : cases)
        ExpectClearedToZero(c);
}

// ---------------------------------------------------------------------------
// Copies and fills

// Offsets and sizes in bytes; odd ones included, buffer copies have no
// alignment rule.
struct CopyRegion {
    uint64_t destOffset;
    uint64_t sourceOffset;
    uint64_t byteCount;
};

TEST_F(RecorderGpuTest, CopyBufferRangeChangesOnlyTheRegion)
{
    constexpr uint32_t kWords = 4096;
    const CopyRegion regions[] = {
        {0, 0, kWords * 4},     // whole buffer
        {256, 1024, 512},       // aligned, within both
        {12, 4, 4},             // one word
        {3, 9, 1001},           // odd offsets and size
        {kWords * 4 - 7, 0, 7}, // up to the destination's end
    };
    const std::vector<uint32_t> sourceWords = Pattern(kWords, 1);
    const std::vector<uint32_t> destWords = Pattern(kWords, 2);
    const std::vector<uint8_t> sourceBytes = Bytes(sourceWords);
    for (const CopyRegion& region : regions) {
        SCOPED_TRACE(testing::Message() << "dest " << region.destOffset << " source " << region.sourceOffset
                                        << " bytes " << region.byteCount);
        ByteAddressBuffer source;
        ByteAddressBuffer dest;
        ASSERT_TRUE(source.Create(L"source", kWords, 4, sourceWords.data()));
        ASSERT_TRUE(dest.Create(L"dest", kWords, 4, destWords.data()));

        CommandRecorder& recorder = CommandRecorder::Begin(L"Copy");
        recorder.Transition(source, D3D12_RESOURCE_STATE_COPY_SOURCE);
        recorder.CopyBufferRange(dest, region.destOffset, source, region.sourceOffset, region.byteCount);
        recorder.Finish(true);
        EXPECT_EQ(dest.GetUsageState(), D3D12_RESOURCE_STATE_COPY_DEST);

        std::vector<uint8_t> expected = Bytes(destWords);
        std::memcpy(expected.data() + region.destOffset, sourceBytes.data() + region.sourceOffset,
                    region.byteCount);
        EXPECT_EQ(gputest::ReadBack(dest), expected);
        EXPECT_EQ(gputest::ReadBack(source), sourceBytes);
    }
}

TEST_F(RecorderGpuTest, FillAndWriteBufferChangeOnlyTheirRange)
{
    constexpr uint32_t kWords = 2048;
    constexpr uint32_t kFillValue = 0xA5C3E187u;
    const std::vector<uint32_t> initial = Pattern(kWords, 3);
    // Word counts that leave a partial 16-byte block, and one larger than a
    // streaming body step.
    const CopyRegion ranges[] = {{64, 0, 4}, {100, 0, 52}, {4096, 0, 4000}};
    for (const CopyRegion& range : ranges) {
        SCOPED_TRACE(testing::Message() << "offset " << range.destOffset << " bytes " << range.byteCount);
        ByteAddressBuffer filled;
        ByteAddressBuffer written;
        ASSERT_TRUE(filled.Create(L"filled", kWords, 4, initial.data()));
        ASSERT_TRUE(written.Create(L"written", kWords, 4, initial.data()));
        const std::vector<uint32_t> data = Pattern(range.byteCount / 4, 4);

        CommandRecorder& recorder = CommandRecorder::Begin(L"Fill and Write");
        recorder.FillBuffer(filled, range.destOffset, kFillValue, range.byteCount);
        recorder.WriteBuffer(written, range.destOffset, data.data(), range.byteCount);
        recorder.Finish(true);

        std::vector<uint32_t> expectFilled = initial;
        std::vector<uint32_t> expectWritten = initial;
        for (uint64_t i = 0; i < range.byteCount / 4; ++i) {
            expectFilled[range.destOffset / 4 + i] = kFillValue;
            expectWritten[range.destOffset / 4 + i] = data[i];
        }
        EXPECT_EQ(Words(gputest::ReadBack(filled)), expectFilled);
        EXPECT_EQ(Words(gputest::ReadBack(written)), expectWritten);
    }
}

// ---------------------------------------------------------------------------
// Dispatches

// Root parameters of the scale shaders: constants at b0, then one table for
// the input at t0 and one for the output at u0.
enum ScaleRoot : UINT { kParams, kInputTable, kOutputTable, kScaleRootCount };
constexpr UINT kParamCount = 4;

void BuildScaleRootSignature(ShaderRootSignature& rootSignature)
{
    rootSignature.Reset(kScaleRootCount);
    rootSignature[kParams].MakeConstants(0, kParamCount);
    rootSignature[kInputTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 0, 1);
    rootSignature[kOutputTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 0, 1);
    ASSERT_TRUE(rootSignature.Finalize(L"Recorder Test"));
}

void BuildPipeline(ComputePipeline& pipeline, const ShaderRootSignature& rootSignature, const void* shader,
                   size_t size)
{
    pipeline.SetRootSignature(rootSignature);
    pipeline.SetComputeShader(shader, size);
    ASSERT_TRUE(pipeline.Finalize());
    ASSERT_NE(pipeline.GetPipelineStateObject(), nullptr);
}

// The shaders' formula in the same 32-bit arithmetic.
uint32_t Scaled(uint32_t input, uint32_t scale, uint32_t index) { return input * scale + index; }

constexpr uint32_t kRowGroupSize = 64;
constexpr uint32_t kGridGroupSize = 8;

void Bind(ComputeRecorder& recorder, const ShaderRootSignature& rootSignature, const ComputePipeline& pipeline,
          GpuBuffer& input, GpuBuffer& output, const uint32_t (&params)[kParamCount])
{
    recorder.SetRootSignature(rootSignature);
    recorder.SetPipelineState(pipeline);
    // The input stays in GENERIC_READ, which compute shaders may read; the
    // output is already in unordered access, so this adds a UAV barrier.
    recorder.Transition(output, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    recorder.SetRootConstants(kParams, kParamCount, params);
    const D3D12_CPU_DESCRIPTOR_HANDLE srv = input.GetSrv();
    const D3D12_CPU_DESCRIPTOR_HANDLE uav = output.GetUav();
    recorder.StageDescriptors(kInputTable, 0, 1, &srv);
    recorder.StageDescriptors(kOutputTable, 0, 1, &uav);
}

class RecorderDispatchTest : public RecorderGpuTest, public ::testing::WithParamInterface<bool> {};

// Two dispatches in one recording with other constants and other buffers:
// the second must see its own tables and constants, and threads past the
// count (the last group is partly outside) must write nothing.
TEST_P(RecorderDispatchTest, RowsMatchTheCpuFormula)
{
    ShaderRootSignature rootSignature;
    BuildScaleRootSignature(rootSignature);
    ComputePipeline pipeline;
    BuildPipeline(pipeline, rootSignature, g_pScaleRowsCS, sizeof(g_pScaleRowsCS));

    struct Run {
        uint32_t count;
        uint32_t scale;
    };
    const Run runs[] = {{1000, 7}, {kRowGroupSize * 3 + 1, 0x9E3779B1u}};
    constexpr uint32_t kCapacity = 1024;
    static_assert(kCapacity % kRowGroupSize == 0);
    const std::vector<uint32_t> sentinel = Pattern(kCapacity, 99);
    StructuredBuffer inputs[2];
    ByteAddressBuffer outputs[2];
    std::vector<uint32_t> inputWords[2];

    for (int r = 0; r < 2; ++r) {
        inputWords[r] = Pattern(kCapacity, 10 + r);
        ASSERT_TRUE(inputs[r].Create(L"input", kCapacity, 4, inputWords[r].data()));
        ASSERT_TRUE(outputs[r].Create(L"output", kCapacity, 4, sentinel.data()));
        ToUnorderedAccess(outputs[r]);
    }

    ComputeRecorder& recorder = ComputeRecorder::Begin(L"Scale Rows", GetParam());
    for (int r = 0; r < 2; ++r) {
        const uint32_t params[kParamCount] = {runs[r].count, runs[r].scale, 0, 0};
        Bind(recorder, rootSignature, pipeline, inputs[r], outputs[r], params);
        recorder.Dispatch((runs[r].count + kRowGroupSize - 1) / kRowGroupSize);
    }
    recorder.Finish(true);

    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(testing::Message() << "dispatch " << r);
        std::vector<uint32_t> expected = sentinel;
        for (uint32_t i = 0; i < runs[r].count; ++i)
            expected[i] = Scaled(inputWords[r][i], runs[r].scale, i);
        EXPECT_EQ(Words(gputest::ReadBack(outputs[r])), expected);
    }
}

// Dispatch2D rounds the group counts up in both directions; the rows of
// threads past the width or height must write nothing.
TEST_P(RecorderDispatchTest, GridMatchesTheCpuFormula)
{
    ShaderRootSignature rootSignature;
    BuildScaleRootSignature(rootSignature);
    ComputePipeline pipeline;
    BuildPipeline(pipeline, rootSignature, g_pScaleGridCS, sizeof(g_pScaleGridCS));

    constexpr uint32_t kWidth = 37;
    constexpr uint32_t kHeight = 19;
    constexpr uint32_t kScale = 3;
    // Room for every thread the rounded-up dispatch starts, so a missing
    // bounds check would show as an overwritten sentinel.
    constexpr uint32_t kCapacity = 40 * 24;
    static_assert(kCapacity >= ((kWidth + kGridGroupSize - 1) / kGridGroupSize * kGridGroupSize) *
                                   ((kHeight + kGridGroupSize - 1) / kGridGroupSize * kGridGroupSize));
    const std::vector<uint32_t> inputWords = Pattern(kCapacity, 20);
    const std::vector<uint32_t> sentinel = Pattern(kCapacity, 21);
    TypedBuffer input(DXGI_FORMAT_R32_UINT);
    StructuredBuffer output;
    ASSERT_TRUE(input.Create(L"grid input", kCapacity, 4, inputWords.data()));
    ASSERT_TRUE(output.Create(L"grid output", kCapacity, 4, sentinel.data()));
    ToUnorderedAccess(output);

    ComputeRecorder& recorder = ComputeRecorder::Begin(L"Scale Grid", GetParam());
    const uint32_t params[kParamCount] = {kWidth, kHeight, kScale, 0};
    Bind(recorder, rootSignature, pipeline, input, output, params);
    recorder.Dispatch2D(kWidth, kHeight, kGridGroupSize, kGridGroupSize);
    recorder.Finish(true);

    std::vector<uint32_t> expected = sentinel;
    for (uint32_t i = 0; i < kWidth * kHeight; ++i)
        expected[i] = Scaled(inputWords[i], kScale, i);
    EXPECT_EQ(Words(gputest::ReadBack(output)), expected);
}

INSTANTIATE_TEST_SUITE_P(Queues, RecorderDispatchTest, ::testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "AsyncCompute" : "Direct";
                         });

} // namespace
