// Series of timing samples for line graphs of frame times. Only collecting
// runs in this program: the profiler hands over the frame's CPU and GPU
// totals, and nothing draws the graphs or advances the sample position.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics/PipelineState.h"
#include "engine/graphics/RootSignature.h"

struct GraphColor {
    float r, g, b, a;
};

// One graph line set: `arrayCount` rings of `sampleCount` samples, zeroed.
class GraphSeries {
public:
    static constexpr uint32_t kDefaultSampleCount = 512;

    explicit GraphSeries(uint32_t arrayCount = 1, uint32_t sampleCount = kDefaultSampleCount);

    float* GetSamples(uint32_t array) { return m_SampleArrays[array].get(); }
    const float* GetSamples(uint32_t array) const { return m_SampleArrays[array].get(); }
    uint32_t GetSampleCount() const { return m_SampleCount; }
    uint32_t GetArrayCount() const { return m_ArrayCount; }
    const GraphColor& GetColor() const { return m_Color; }
    void SetColor(const GraphColor& color) { m_Color = color; }
    bool IsShown() const { return m_IsShown; }

private:
    std::vector<std::unique_ptr<float[]>> m_SampleArrays;
    uint32_t m_SampleCount;
    bool m_IsShown = false;
    GraphColor m_Color = {};
    uint32_t m_ArrayCount;
};

// A group of series that share their extremes.
class GraphSet {
public:
    // Before any sample: the minimum starts at 2^32 so the first sample sets it.
    static constexpr float kInitialMinimum = 4294967296.0f;
    static constexpr float kInitialScale = 30.0f;

    GraphSet(uint32_t colorCount, uint32_t variableCount);

    // Returns the series' index in the set.
    uint32_t AddSeries(std::unique_ptr<GraphSeries> series);
    GraphSeries* GetSeries(uint32_t index) const
    {
        return index < m_Series.size() ? m_Series[index].get() : nullptr;
    }
    uint32_t GetSeriesCount() const { return uint32_t(m_Series.size()); }
    void ClearSeries() { m_Series.clear(); }

    // `values` holds one value per variable; extremes older than `window`
    // frames before `position` are forgotten first.
    void UpdateExtremes(const float* values, uint32_t window, uint32_t position);

    uint32_t GetColorCount() const { return m_ColorCount; }
    uint32_t GetVariableCount() const { return m_VariableCount; }
    const GraphColor& GetColor(uint32_t index) const { return m_Colors[index]; }
    uint32_t GetColorIndex(uint32_t index) const { return m_ColorIndices[index]; }
    float GetMaximum() const { return m_Max; }
    float GetMinimum() const { return m_Min; }
    uint32_t GetFrameOfMaximum() const { return m_FrameOfMax; }
    uint32_t GetFrameOfMinimum() const { return m_FrameOfMin; }

    void SetScale(uint32_t variable, float scale) { m_Variables[variable].scale = scale; }
    float GetScale(uint32_t variable) const { return m_Variables[variable].scale; }
    float GetVariableMaximum(uint32_t variable) const { return m_Variables[variable].max; }
    float GetVariableMinimum(uint32_t variable) const { return m_Variables[variable].min; }

private:
    struct Variable {
        float scale = kInitialScale;
        float max = 0.0f;
        float min = kInitialMinimum;
        uint32_t frameOfMax = 0;
        uint32_t frameOfMin = 0;
    };

    std::vector<std::unique_ptr<GraphSeries>> m_Series;
    uint32_t m_ColorCount;
    uint32_t m_VariableCount;
    std::vector<GraphColor> m_Colors;
    std::vector<uint32_t> m_ColorIndices;
    float m_Max = 0.0f;
    float m_Min = kInitialMinimum;
    uint32_t m_FrameOfMax = 0;
    uint32_t m_FrameOfMin = 0;
    std::vector<Variable> m_Variables;
};

namespace GraphRenderer {

// RecordSample's index for "no series".
constexpr uint32_t kNoSeries = 0xFFFFFFFFu;
// Frames an extreme is kept for.
constexpr uint32_t kExtremesWindow = 512;

// Root parameters of "Graph Renderer".
constexpr unsigned kGraphColor = 0;    // b0
constexpr unsigned kUavTable = 1;      // u0, u1
constexpr unsigned kPerfTimes = 2;     // t0, vertex shader
constexpr unsigned kGraphConstants = 3; // b1, 3 values

extern GraphSet GlobalSet;  // 2 colours, 1 variable: the CPU and GPU frame totals
extern GraphSet ProfileSet; // 4 colours, 2 variables; never receives a series
extern uint32_t SamplePosition;
extern uint32_t SelectedTimer;

extern ShaderRootSignature RootSignature;
extern GraphicsPipeline LinePipeline;
extern GraphicsPipeline BackgroundPipeline;

// Builds the root signature and both pipelines, then the two global series.
void Initialize();
// Adds a global series (kind 0; other kinds add nothing and return kNoSeries).
uint32_t NewSeries(int32_t kind);
// Kind 0: `a` and `b` into global series 0 and 1 at the sample position.
void RecordSample(float a, float b, uint32_t index, int32_t kind);
void SetSelectedTimer(uint32_t timer);
// Frees every series of both sets.
void Shutdown();

} // namespace GraphRenderer
