/*
 * Implements a GPU bitonic sort whose pass counts are set on the GPU. Initialize creates the
 * argument buffer of 253 twelve-byte dispatch records, the four-parameter root signature and the
 * seven pipelines. Sort first runs one group of DispatchArgsPipeline, which writes the dispatch
 * records through the key-table slot while reading the list length through the counter table. It
 * then runs every pass indirectly from those records: a presort over tiles, then for each merge
 * level one outer pass per stride from k/2 down to the tile size and a closing inner pass. A UAV
 * barrier on the keys separates consecutive passes.
 */
#include "engine/graphics/BitonicSort.h"

#include <cstddef>

#include "CompiledShaders/BitonicIndirectArgsCS.h"
#include "CompiledShaders/BitonicInnerSort64CS.h"
#include "CompiledShaders/BitonicInnerSortCS.h"
#include "CompiledShaders/BitonicOuterSort64CS.h"
#include "CompiledShaders/BitonicOuterSortCS.h"
#include "CompiledShaders/BitonicPreSort64CS.h"
#include "CompiledShaders/BitonicPreSortCS.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"

namespace BitonicSort {

IndirectArgsBuffer DispatchArgs;
ShaderRootSignature RootSignature;
ComputePipeline DispatchArgsPipeline;
ComputePipeline PreSort32Pipeline;
ComputePipeline InnerSort32Pipeline;
ComputePipeline OuterSort32Pipeline;
ComputePipeline PreSort64Pipeline;
ComputePipeline InnerSort64Pipeline;
ComputePipeline OuterSort64Pipeline;

namespace {

constexpr unsigned kRootParameterCount = 4;
constexpr unsigned kConstantCount = 2;

// Level L takes L + 1 outer records and one inner record after record 0 of the presort. Its first
// record is therefore 1 plus the sum of (l + 2) for l below L, which is 1 + L(L + 3) / 2. For
// kMaxLevels = 19 that comes to 210 records.
static_assert(FirstRecordOfLevel(kMaxLevels) <= kDispatchRecordCount, "the records of every level fit");

template <size_t Size>
void FinalizePipeline(ComputePipeline& pipeline, const unsigned char (&shader)[Size])
{
    pipeline.SetRootSignature(RootSignature);
    pipeline.SetComputeShader(shader, Size);
    pipeline.Finalize();
}

void Dispatch(ComputeRecorder& recorder, GpuBuffer& keys, uint32_t record)
{
    ID3D12CommandSignature* signature = CommonStates::DispatchIndirectSignature.GetSignature();
    // Records lie back to back, so record 3 starts at byte 36.
    recorder.ExecuteIndirect(signature, DispatchArgs, uint64_t(record) * kDispatchRecordSize);
    // The barrier makes each pass see the key writes of the one before it.
    recorder.InsertUavBarrier(keys);
}

} // namespace

void Initialize()
{
    DispatchArgs.Create(L"Bitonic sort dispatch args", kDispatchRecordCount, kDispatchRecordSize);

    // The root signature has no static samplers.
    RootSignature.Reset(kRootParameterCount, 0);
    RootSignature[kSortConstants].MakeConstants(0, kConstantCount);
    RootSignature[kCounterTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 0, 1);
    RootSignature[kKeyTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 0, 1);
    RootSignature[kStepConstants].MakeConstants(1, kConstantCount);
    RootSignature.Finalize(L"Bitonic Sort");

    FinalizePipeline(DispatchArgsPipeline, g_pBitonicIndirectArgsCS);
    FinalizePipeline(PreSort32Pipeline, g_pBitonicPreSortCS);
    FinalizePipeline(InnerSort32Pipeline, g_pBitonicInnerSortCS);
    FinalizePipeline(OuterSort32Pipeline, g_pBitonicOuterSortCS);
    FinalizePipeline(PreSort64Pipeline, g_pBitonicPreSort64CS);
    FinalizePipeline(InnerSort64Pipeline, g_pBitonicInnerSort64CS);
    FinalizePipeline(OuterSort64Pipeline, g_pBitonicOuterSort64CS);
}

void Shutdown()
{
    DispatchArgs.Destroy();
}

uint32_t LevelsFor(uint32_t capacity)
{
    // Level L merges blocks of 2 * tile << L, needed once a list outgrows half of one.
    uint32_t levels = 0;
    // A capacity of 2048 needs 0 levels, 4096 needs 1 and 5000 needs 2. The 64-bit shift keeps
    // 2048 << 18 and similar values from overflowing, and the result never exceeds kMaxLevels.
    while (levels < kMaxLevels && (uint64_t(kTileSize) << levels) < capacity)
        ++levels;
    return levels;
}

void Sort(ComputeRecorder& recorder, GpuBuffer& keys, bool keys64Bit, GpuBuffer& countBuffer,
          uint32_t counterOffset, uint32_t nullItem)
{
    const uint64_t keySize = keys64Bit ? 8 : 4;
    // Capacity is counted in keys. For example, a 64 KiB buffer of 32-bit keys holds 16384 keys
    // and needs 3 levels.
    const uint32_t levels = LevelsFor(uint32_t(keys.GetBufferSize() / keySize));

    recorder.SetRootSignature(RootSignature);
    const uint32_t sortConstants[kConstantCount] = {counterOffset, nullItem};
    recorder.SetRootConstants(kSortConstants, kConstantCount, sortConstants);

    recorder.Transition(countBuffer, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    recorder.Transition(DispatchArgs, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    const D3D12_CPU_DESCRIPTOR_HANDLE counterSrv = countBuffer.GetSrv();
    const D3D12_CPU_DESCRIPTOR_HANDLE argsUav = DispatchArgs.GetUav();
    recorder.StageDescriptors(kCounterTable, 0, 1, &counterSrv);
    recorder.StageDescriptors(kKeyTable, 0, 1, &argsUav);
    // The argument pass receives the host's level count in the first step constant.
    const uint32_t argsConstants[kConstantCount] = {levels, 0};
    recorder.SetRootConstants(kStepConstants, kConstantCount, argsConstants);
    recorder.SetPipelineState(DispatchArgsPipeline);
    recorder.Dispatch(1, 1, 1);

    // The records become indirect arguments only after the argument pass has written them as a
    // UAV.
    recorder.Transition(DispatchArgs, D3D12_RESOURCE_STATE_INDIRECT_ARGUMENT);
    recorder.Transition(keys, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    const D3D12_CPU_DESCRIPTOR_HANDLE keysUav = keys.GetUav();
    // The key table slot, bound to the argument buffer for the first pass, is rebound to the keys.
    recorder.StageDescriptors(kKeyTable, 0, 1, &keysUav);

    recorder.SetPipelineState(keys64Bit ? PreSort64Pipeline : PreSort32Pipeline);
    Dispatch(recorder, keys, 0);

    ComputePipeline& outer = keys64Bit ? OuterSort64Pipeline : OuterSort32Pipeline;
    ComputePipeline& inner = keys64Bit ? InnerSort64Pipeline : InnerSort32Pipeline;
    for (uint32_t level = 0; level < levels; ++level) {
        // At level 0, k is 4096 and the only outer stride is 2048. At level 1, k is 8192 and the
        // strides are 4096 and 2048. The records used are 1 and 2 for level 0, and 3, 4 and 5 for
        // level 1.
        const uint32_t k = (2 * kTileSize) << level;
        uint32_t record = FirstRecordOfLevel(level);
        recorder.SetPipelineState(outer);
        for (uint32_t j = k / 2; j >= kTileSize; j /= 2) {
            const uint32_t stepConstants[kConstantCount] = {k, j};
            recorder.SetRootConstants(kStepConstants, kConstantCount, stepConstants);
            Dispatch(recorder, keys, record++);
        }
        // The inner pass reuses the last step constants set by the outer loop.
        recorder.SetPipelineState(inner);
        Dispatch(recorder, keys, record);
    }
}

} // namespace BitonicSort
