// Which colour passes a post-effects frame records, on the recording device:
// the HDR path or the SDR path by "Graphics/HDR/Enable", the SSAO debug view
// and the depth-of-field debug modes; the pipeline of each by FXAA debug, the
// HDR output and the shader variant; the copy-back without typed loads; the
// bloom image or the default black texture; whether "Luminance" was written
// (what FXAA is told as luma ready); and the histogram chart by its setting.
// The passes of bloom and exposure are left out: only the module's own passes
// are named.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "CompiledShaders/ApplyBloomCS.h"
#include "CompiledShaders/ApplyBloomPackedCS.h"
#include "CompiledShaders/CopyBackPostBufferCS.h"
#include "CompiledShaders/DebugLumaHdrCS.h"
#include "CompiledShaders/DebugLumaHdrPackedCS.h"
#include "CompiledShaders/DebugLumaLdrCS.h"
#include "CompiledShaders/DebugLumaLdrPackedCS.h"
#include "CompiledShaders/ToneMapCS.h"
#include "CompiledShaders/ToneMapHdrCS.h"
#include "CompiledShaders/ToneMapHdrPackedCS.h"
#include "CompiledShaders/ToneMapPackedCS.h"
#include "FakeD3D12.h"
#include "effects/DepthOfField.h"
#include "effects/FXAA.h"
#include "effects/PostEffects.h"
#include "effects/PostEffectsInternal.h"
#include "effects/SSAO.h"
#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/CpuDescriptorAllocator.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/PipelineState.h"
#include "engine/graphics/RootSignature.h"
#include "engine/resources/RenderTargets.h"
#include "engine/resources/TextureManager.h"

namespace {

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 40;

fake::Device* s_Device = nullptr;

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        s_Device = new fake::Device();
        Graphics::Device = s_Device;
        Graphics::QueueManager.Create(s_Device);
        CommonStates::Initialize();
        RenderTargets::Initialize(kWidth, kHeight);
    }
    void TearDown() override
    {
        Graphics::Shutdown();
        s_Device = nullptr;
    }
};

[[maybe_unused]] ::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new Environment);

// One dispatch of the module's own colour, copy-back or chart passes.
struct Pass {
    std::string name;
    uint32_t groupsX = 0, groupsY = 0;
    SIZE_T srv[3] = {}; // views staged at t0-t2
};

std::string NameOf(const void* shader)
{
    static const std::map<const void*, std::string> kNames = {
        {g_pToneMapCS, "ToneMap"},
        {g_pToneMapPackedCS, "ToneMapPacked"},
        {g_pToneMapHdrCS, "ToneMapHdr"},
        {g_pToneMapHdrPackedCS, "ToneMapHdrPacked"},
        {g_pDebugLumaHdrCS, "DebugLumaHdr"},
        {g_pDebugLumaHdrPackedCS, "DebugLumaHdrPacked"},
        {g_pApplyBloomCS, "ApplyBloom"},
        {g_pApplyBloomPackedCS, "ApplyBloomPacked"},
        {g_pDebugLumaLdrCS, "DebugLumaLdr"},
        {g_pDebugLumaLdrPackedCS, "DebugLumaLdrPacked"},
        {g_pCopyBackPostBufferCS, "CopyBack"},
    };
    const auto found = kNames.find(shader);
    return found == kNames.end() ? "" : found->second;
}

// The CPU handle that a shader-visible GPU handle stands for.
SIZE_T CpuOf(UINT64 gpu)
{
    for (const fake::DescriptorHeap* heap : s_Device->m_Heaps) {
        const UINT64 size = UINT64(heap->m_Desc.NumDescriptors) * fake::Device::kIncrements[heap->m_Desc.Type];
        if (heap->m_GpuStart != 0 && gpu >= heap->m_GpuStart && gpu < heap->m_GpuStart + size)
            return heap->m_CpuStart + SIZE_T(gpu - heap->m_GpuStart);
    }
    return 0;
}

// The module's passes in the list the frame submitted last on the direct queue.
std::vector<Pass> RecordedPasses()
{
    const fake::CommandList* list = s_Device->LastExecutedList(D3D12_COMMAND_LIST_TYPE_DIRECT);
    if (list == nullptr)
        return {};

    std::vector<Pass> passes;
    std::string pipeline;
    UINT64 srvTable = 0;
    const ID3D12PipelineState* histogram = PostEffects::DebugHistogramPipeline.GetPipelineStateObject();
    for (const fake::Command& command : list->m_Commands) {
        if (command.name == "Reset") {
            passes.clear();
        } else if (command.name == "SetPipelineState") {
            const auto* state = reinterpret_cast<const fake::PipelineState*>(command.args[0]);
            pipeline = histogram != nullptr && static_cast<const ID3D12PipelineState*>(state) == histogram
                           ? "Histogram"
                           : NameOf(state->m_ComputeDesc.CS.pShaderBytecode);
        } else if (command.name == "SetComputeRootDescriptorTable" && command.args[0] == PostEffects::kSrvTable) {
            srvTable = command.args[1];
        } else if (command.name == "Dispatch" && !pipeline.empty()) {
            Pass pass{pipeline, uint32_t(command.args[0]), uint32_t(command.args[1])};
            const SIZE_T table = CpuOf(srvTable);
            for (int slot = 0; slot < 3; ++slot)
                pass.srv[slot] = s_Device->ViewIn(table + slot * fake::Device::kIncrements[0]);
            passes.push_back(pass);
        }
    }
    return passes;
}

std::vector<std::string> Names(const std::vector<Pass>& passes)
{
    std::vector<std::string> names;
    for (const Pass& pass : passes)
        names.push_back(pass.name);
    return names;
}

struct Settings {
    bool hdr = true;
    bool bloom = true;
    bool ssaoDebug = false;
    bool dof = false;
    int32_t dofMode = DepthOfField::kDebugOff;
    bool fxaaDebug = false;
    bool hdrOutput = false;
    bool typedLoads = true;
    bool drawHistogram = false;
    bool adaptiveExposure = true;
};

struct Row {
    const char* name;
    Settings settings;
    std::vector<std::string> passes;
    bool lumaWritten;
    bool bloomImage = false; // the colour pass adds "Bloom Buffer 1b", else the black texture
};

Settings With(void (*change)(Settings&))
{
    Settings settings;
    change(settings);
    return settings;
}

class PathChoiceTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        PostEffects::Shutdown();
        PostEffects::HdrEnable = true;
        PostEffects::BloomEnable = true;
        PostEffects::HdrDrawHistogram = false;
        PostEffects::HdrAdaptiveExposure = true;
        SSAO::DebugDraw = false;
        DepthOfField::Enable = false;
        DepthOfField::DebugMode = DepthOfField::kDebugOff;
        FXAA::Debug = false;
        Graphics::HdrOutputEnabled = false;
    }

    // One frame with the settings; the frame count then steps as a present
    // steps it.
    std::vector<Pass> Frame(const Settings& s)
    {
        Graphics::TypedUavLoadR11G11B10 = s.typedLoads;
        PostEffects::Initialize();
        PostEffects::HdrEnable = s.hdr;
        PostEffects::BloomEnable = s.bloom;
        PostEffects::HdrDrawHistogram = s.drawHistogram;
        PostEffects::HdrAdaptiveExposure = s.adaptiveExposure;
        SSAO::DebugDraw = s.ssaoDebug;
        DepthOfField::Enable = s.dof;
        DepthOfField::DebugMode = s.dofMode;
        FXAA::Debug = s.fxaaDebug;
        Graphics::HdrOutputEnabled = s.hdrOutput;
        PostEffects::Render();
        ++Graphics::FrameCount;
        return RecordedPasses();
    }
};

TEST_F(PathChoiceTest, SettingsChooseThePassesTheirPipelinesAndWhetherLumaIsReady)
{
    const Row rows[] = {
        {"HDR, bloom", {}, {"ToneMap"}, true, true},
        {"HDR, no bloom", With([](Settings& s) { s.bloom = false; }), {"ToneMap"}, true},
        {"HDR output", With([](Settings& s) { s.hdrOutput = true; }), {"ToneMapHdr"}, true, true},
        {"HDR, FXAA debug over the HDR output", With([](Settings& s) { s.fxaaDebug = s.hdrOutput = true; }),
         {"DebugLumaHdr"}, true, true},
        {"HDR, packed", With([](Settings& s) { s.typedLoads = false; }), {"ToneMapPacked", "CopyBack"}, true, true},
        {"HDR output, packed", With([](Settings& s) { s.hdrOutput = true, s.typedLoads = false; }),
         {"ToneMapHdrPacked", "CopyBack"}, true, true},
        {"SDR, bloom", With([](Settings& s) { s.hdr = false; }), {"ApplyBloom"}, true, true},
        // Nothing to add and the colour loads in place: no pass, no luma.
        {"SDR, no bloom", With([](Settings& s) { s.hdr = s.bloom = false; }), {}, false},
        {"SDR, no bloom, packed", With([](Settings& s) { s.hdr = s.bloom = s.typedLoads = false; }),
         {"ApplyBloomPacked", "CopyBack"}, true},
        {"SDR, no bloom, FXAA debug", With([](Settings& s) { s.hdr = s.bloom = false, s.fxaaDebug = true; }),
         {"DebugLumaLdr"}, true},
        {"SDR, FXAA debug, packed", With([](Settings& s) { s.hdr = s.typedLoads = false, s.fxaaDebug = true; }),
         {"DebugLumaLdrPacked", "CopyBack"}, true, true},
        // The SSAO view takes the SDR path and never adds bloom.
        {"SSAO debug", With([](Settings& s) { s.ssaoDebug = true; }), {"ApplyBloom"}, true},
        {"SSAO debug, no bloom", With([](Settings& s) { s.ssaoDebug = true, s.bloom = false; }), {"ApplyBloom"},
         true},
        {"DoF mode FG Alpha",
         With([](Settings& s) { s.dof = true, s.dofMode = DepthOfField::kDebugForegroundAlpha; }), {"ApplyBloom"},
         true, true},
        {"DoF mode CoC", With([](Settings& s) { s.dof = true, s.dofMode = DepthOfField::kDebugCoc; }),
         {"ApplyBloom"}, true, true},
        {"DoF mode Background", With([](Settings& s) { s.dof = true, s.dofMode = DepthOfField::kDebugBackground; }),
         {"ToneMap"}, true, true},
        {"DoF off, mode CoC", With([](Settings& s) { s.dofMode = DepthOfField::kDebugCoc; }), {"ToneMap"}, true,
         true},
        {"SDR, histogram chart", With([](Settings& s) { s.hdr = false, s.drawHistogram = true; }),
         {"ApplyBloom", "Histogram"}, true, true},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<Pass> passes = Frame(row.settings);
        EXPECT_EQ(Names(passes), row.passes);
        EXPECT_EQ(PostEffects::LuminanceWrittenThisFrame(), row.lumaWritten) << "luma ready for FXAA";
        if (passes.empty())
            continue;

        // The colour pass covers the render size; the bloom image is t1 next
        // to the exposure on the HDR path, t0 on the SDR path; the packed
        // variants read the colour at t2.
        const Pass& color = passes.front();
        EXPECT_EQ(color.groupsX, (kWidth + 7) / 8);
        EXPECT_EQ(color.groupsY, (kHeight + 7) / 8);
        const bool hdrPath = color.name.rfind("ToneMap", 0) == 0 || color.name.rfind("DebugLumaHdr", 0) == 0;
        const SIZE_T bloom = color.srv[hdrPath ? 1 : 0];
        const SIZE_T wanted = row.bloomImage ? RenderTargets::BloomBuffers[0][1].GetSrv().ptr
                                             : TextureManager::GetDefaultBlackTexture()->GetSRV().ptr;
        EXPECT_EQ(bloom, wanted) << (row.bloomImage ? "bloom image" : "black texture");
        if (hdrPath) {
            EXPECT_EQ(color.srv[0], PostEffects::ExposureBuffer.GetSrv().ptr);
        }
        if (!row.settings.typedLoads) {
            EXPECT_EQ(color.srv[2], RenderTargets::MainColorBuffer.GetSrv().ptr);
        }
        if (passes.back().name == "CopyBack") {
            EXPECT_EQ(passes.back().srv[0], RenderTargets::PostEffectsBuffer.GetSrv().ptr);
        }
        PostEffects::Shutdown();
    }
}

// With "Graphics/HDR/Draw Histogram" on the chart is drawn on either path,
// whether or not this frame counted a histogram (a fixed exposure and the SDR
// path count none, so it shows the last one counted): 1 x 32 groups, last,
// after the copy-back, reading the histogram and the exposure.
TEST_F(PathChoiceTest, HistogramChartFollowsItsSettingOnEitherPath)
{
    struct ChartRow {
        const char* name;
        Settings settings;
        std::vector<std::string> passes;
    };
    const ChartRow rows[] = {
        {"HDR, adaptive", With([](Settings& s) { s.drawHistogram = true; }), {"ToneMap", "Histogram"}},
        {"HDR, adaptive, packed", With([](Settings& s) { s.drawHistogram = true, s.typedLoads = false; }),
         {"ToneMapPacked", "CopyBack", "Histogram"}},
        {"HDR, fixed exposure", With([](Settings& s) { s.drawHistogram = true, s.adaptiveExposure = false; }),
         {"ToneMap", "Histogram"}},
        {"SDR", With([](Settings& s) { s.drawHistogram = true, s.hdr = false; }), {"ApplyBloom", "Histogram"}},
        {"SDR, packed", With([](Settings& s) { s.drawHistogram = true, s.hdr = s.typedLoads = false; }),
         {"ApplyBloomPacked", "CopyBack", "Histogram"}},
        // No colour pass at all: the chart still is.
        {"SDR, no bloom", With([](Settings& s) { s.drawHistogram = true, s.hdr = s.bloom = false; }),
         {"Histogram"}},
        {"SSAO debug", With([](Settings& s) { s.drawHistogram = true, s.ssaoDebug = true; }),
         {"ApplyBloom", "Histogram"}},
        {"HDR, chart off", {}, {"ToneMap"}},
        {"SDR, chart off", With([](Settings& s) { s.hdr = false; }), {"ApplyBloom"}},
    };
    for (const ChartRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<Pass> passes = Frame(row.settings);
        EXPECT_EQ(Names(passes), row.passes);
        if (!passes.empty() && passes.back().name == "Histogram") {
            EXPECT_EQ(passes.back().groupsX, 1u);
            EXPECT_EQ(passes.back().groupsY, 32u);
            EXPECT_EQ(passes.back().srv[0], RenderTargets::HistogramBuffer.GetSrv().ptr);
            EXPECT_EQ(passes.back().srv[1], PostEffects::ExposureBuffer.GetSrv().ptr);
        }
        PostEffects::Shutdown();
    }
}

} // namespace
