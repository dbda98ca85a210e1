/*
 * Builds the graph root signature and two pipelines (lines, and triangles for the background), and
 * keeps two sets of sample rings. Initialize adds the CPU and GPU series to GlobalSet as indices 0
 * and 1, which RecordSample then reads by those fixed indices. Profiler::Update calls RecordSample
 * once per frame, writing both samples at SamplePosition modulo the ring length and updating the
 * set's extremes. Shutdown replaces both sets with fresh ones, dropping series and extremes
 * together.
 */
#include "engine/framework/GraphRenderer.h"

#include <utility>

#include "CompiledShaders/GraphBackgroundVS.h"
#include "CompiledShaders/GraphLineVS.h"
#include "CompiledShaders/GraphPS.h"
#include "engine/graphics/CommonStates.h"
#include "engine/resources/RenderTargets.h"

namespace {

constexpr unsigned kRootParameterCount = 4;
constexpr unsigned kUavCount = 2;
constexpr unsigned kGraphConstantCount = 3;

// Colours and variables of the global (CPU and GPU frame time) and profile sets.
constexpr uint32_t kGlobalColorCount = 2;
constexpr uint32_t kGlobalVariableCount = 1;
constexpr uint32_t kProfileColorCount = 4;
constexpr uint32_t kProfileVariableCount = 2;
constexpr float kGlobalScale = 15.0f;
constexpr float kProfileScales[2] = {15.0f, 1.0f};
constexpr GraphColor kCpuSeriesColor = {0.0f, 0.5f, 0.5f, 1.0f};
constexpr GraphColor kGpuSeriesColor = {1.0f, 0.5f, 0.5f, 1.0f};

} // namespace

GraphSeries::GraphSeries(uint32_t arrayCount, uint32_t sampleCount)
    : m_SampleCount(sampleCount), m_ArrayCount(arrayCount)
{
    for (uint32_t i = 0; i < arrayCount; ++i)
        m_SampleArrays.emplace_back(new float[sampleCount]());
}

GraphSet::GraphSet(uint32_t colorCount, uint32_t variableCount)
    : m_ColorCount(colorCount), m_VariableCount(variableCount), m_Variables(variableCount)
{
    for (uint32_t i = 0; i < colorCount; ++i) {
        const uint32_t n = i + 1;
        // Colours come from the bits of i+1: i=0 gives (1, 0.3, 0.3), i=1 gives (0, 1.3, 0.3), i=3
        // gives (0, 0.3, 1.3); alpha is always 1.
        m_Colors.push_back({float(n & 1), float((n >> 1) & 1) + 0.3f, float((n >> 2) & 1) + 0.3f, 1.0f});
        m_ColorIndices.push_back(i);
    }
}

uint32_t GraphSet::AddSeries(std::unique_ptr<GraphSeries> series)
{
    m_Series.push_back(std::move(series));
    return uint32_t(m_Series.size() - 1);
}

void GraphSet::UpdateExtremes(const float* values, uint32_t window, uint32_t position)
{
    // Each variable's value also feeds the set-wide extremes, so m_Min and m_Max span all
    // variables.
    for (uint32_t i = 0; i < m_VariableCount; ++i) {
        const float x = values[i];
        // Unsigned ages: with window 512, position 600 and frameOfMin 50 the age is 550, so the
        // minimum resets; because the reset comes before the comparison, the current sample
        // replaces it at once.
        if (position - m_FrameOfMin > window)
            m_Min = kInitialMinimum;
        if (position - m_FrameOfMax > window)
            m_Max = 0.0f;
        if (x > m_Max) {
            m_Max = x;
            m_FrameOfMax = position;
        }
        if (x < m_Min) {
            m_Min = x;
            m_FrameOfMin = position;
        }

        Variable& v = m_Variables[i];
        if (position - v.frameOfMin > window)
            v.min = kInitialMinimum;
        if (position - v.frameOfMax > window)
            v.max = 0.0f;
        if (x > v.max) {
            v.max = x;
            v.frameOfMax = position;
        }
        if (x < v.min) {
            v.min = x;
            v.frameOfMin = position;
        }
    }
}

namespace GraphRenderer {

GraphSet GlobalSet(kGlobalColorCount, kGlobalVariableCount);
GraphSet ProfileSet(kProfileColorCount, kProfileVariableCount);
uint32_t SamplePosition = 0;
uint32_t SelectedTimer = 0;

ShaderRootSignature RootSignature;
GraphicsPipeline LinePipeline;
GraphicsPipeline BackgroundPipeline;

void Initialize()
{
    // Four root parameters and no static samplers.
    RootSignature.Reset(kRootParameterCount, 0);
    RootSignature[kGraphColor].MakeConstantBuffer(0);
    RootSignature[kUavTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 0, kUavCount);
    // The performance times are visible only to the vertex shader.
    RootSignature[kPerfTimes].MakeBufferSrv(0, D3D12_SHADER_VISIBILITY_VERTEX);
    RootSignature[kGraphConstants].MakeConstants(1, kGraphConstantCount);
    RootSignature.Finalize(L"Graph Renderer");

    LinePipeline.SetRootSignature(RootSignature);
    LinePipeline.SetRasterizerState(CommonStates::DefaultRaster);
    LinePipeline.SetBlendState(CommonStates::AlphaBlend);
    LinePipeline.SetDepthStencilState(CommonStates::DepthReadOnly);
    LinePipeline.SetSampleMask(0xFFFFFFFFu);
    // No input layout: no vertex buffers feed either pipeline.
    LinePipeline.SetInputLayout(0, nullptr);
    LinePipeline.SetPrimitiveTopologyType(D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE);
    LinePipeline.SetVertexShader(g_pGraphLineVS, sizeof(g_pGraphLineVS));
    LinePipeline.SetPixelShader(g_pGraphPS, sizeof(g_pGraphPS));
    // No depth target: the graphs are drawn over the overlay alone.
    LinePipeline.SetRenderTargetFormat(RenderTargets::UiOverlay.GetFormat(), DXGI_FORMAT_UNKNOWN);
    LinePipeline.Finalize();

    // The copy inherits root signature, blend, raster, depth and formats; only topology and vertex
    // shader change before it is finalised on its own.
    BackgroundPipeline = LinePipeline;
    BackgroundPipeline.SetPrimitiveTopologyType(D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE);
    BackgroundPipeline.SetVertexShader(g_pGraphBackgroundVS, sizeof(g_pGraphBackgroundVS));
    BackgroundPipeline.Finalize();

    SamplePosition = 0;
    ProfileSet.SetScale(0, kProfileScales[0]);
    ProfileSet.SetScale(1, kProfileScales[1]);

    // These must be GlobalSet's first two series, because RecordSample writes to series 0 and 1
    // whatever index it is given.
    const uint32_t cpu = NewSeries(0);
    const uint32_t gpu = NewSeries(0);
    GlobalSet.GetSeries(cpu)->SetColor(kCpuSeriesColor);
    GlobalSet.GetSeries(gpu)->SetColor(kGpuSeriesColor);
    GlobalSet.SetScale(0, kGlobalScale);
}

uint32_t NewSeries(int32_t kind)
{
    if (kind != 0)
        return kNoSeries;
    return GlobalSet.AddSeries(std::make_unique<GraphSeries>());
}

void RecordSample(float a, float b, uint32_t index, int32_t kind)
{
    // The index is checked only against kNoSeries; any other value still writes series 0 and 1.
    if (index == kNoSeries || kind != 0)
        return;
    GraphSeries* cpu = GlobalSet.GetSeries(0);
    GraphSeries* gpu = GlobalSet.GetSeries(1);
    // Before Initialize or after Shutdown the set is empty, and the sample is dropped.
    if (cpu == nullptr || gpu == nullptr)
        return;
    const uint32_t p = SamplePosition;
    // With the default 512 samples, position 700 writes slot 188.
    cpu->GetSamples(0)[p % cpu->GetSampleCount()] = a;
    gpu->GetSamples(0)[p % gpu->GetSampleCount()] = b;
    // Only the CPU value is passed, matching GlobalSet's single variable.
    GlobalSet.UpdateExtremes(&a, kExtremesWindow, p);
}

void SetSelectedTimer(uint32_t timer)
{
    SelectedTimer = timer;
}

void Shutdown()
{
    // Fresh sets: the extremes go with the series.
    GlobalSet = GraphSet(kGlobalColorCount, kGlobalVariableCount);
    ProfileSet = GraphSet(kProfileColorCount, kProfileVariableCount);
    SamplePosition = 0;
    SelectedTimer = 0;
}

} // namespace GraphRenderer
