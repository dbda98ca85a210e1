// What the post-effects frame records for FXAA on the recording device: the
// quadrant loop (at an odd render size, a third strip of one pixel each way),
// each quadrant's pass 1, resolve and two indirect dispatches from the two
// records, and the pass-1 form by whether the frame wrote "Luminance" (a
// luma the frame never wrote must not be read) or the setting to recompute it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "CompiledShaders/FxaaPass1ComputeLumaCS.h"
#include "CompiledShaders/FxaaPass1ComputeLumaPackedCS.h"
#include "CompiledShaders/FxaaPass1GivenLumaCS.h"
#include "CompiledShaders/FxaaPass1GivenLumaPackedCS.h"
#include "CompiledShaders/FxaaPass2HorizontalCS.h"
#include "CompiledShaders/FxaaPass2HorizontalDebugCS.h"
#include "CompiledShaders/FxaaPass2HorizontalPackedCS.h"
#include "CompiledShaders/FxaaPass2VerticalCS.h"
#include "CompiledShaders/FxaaPass2VerticalDebugCS.h"
#include "CompiledShaders/FxaaPass2VerticalPackedCS.h"
#include "CompiledShaders/FxaaResolveWorkCS.h"
#include "../PostChainRecording.h"
#include "effects/DepthOfField.h"
#include "effects/FXAA.h"

namespace {

// Quadrants of 33 x 20 pixels: three strips each way, the last one a pixel wide.
constexpr uint32_t kWidth = 67;
constexpr uint32_t kHeight = 41;
constexpr uint32_t kQuadrants = 9;

using postchain::s_Device;

[[maybe_unused]] ::testing::Environment* const g_Environment =
    ::testing::AddGlobalTestEnvironment(new postchain::RecordingEnvironment(kWidth, kHeight, false));

std::string NameOf(const void* shader)
{
    static const std::map<const void*, std::string> kNames = {
        {g_pFxaaPass1GivenLumaCS, "GivenLuma"},
        {g_pFxaaPass1GivenLumaPackedCS, "GivenLumaPacked"},
        {g_pFxaaPass1ComputeLumaCS, "ComputeLuma"},
        {g_pFxaaPass1ComputeLumaPackedCS, "ComputeLumaPacked"},
        {g_pFxaaResolveWorkCS, "Resolve"},
        {g_pFxaaPass2HorizontalCS, "Horizontal"},
        {g_pFxaaPass2VerticalCS, "Vertical"},
        {g_pFxaaPass2HorizontalPackedCS, "HorizontalPacked"},
        {g_pFxaaPass2VerticalPackedCS, "VerticalPacked"},
        {g_pFxaaPass2HorizontalDebugCS, "HorizontalDebug"},
        {g_pFxaaPass2VerticalDebugCS, "VerticalDebug"},
    };
    const auto found = kNames.find(shader);
    return found == kNames.end() ? "" : found->second;
}

// One FXAA dispatch: direct (with its groups, or for pass 1 the quadrant's
// top-left pixel) or indirect (with its record).
struct Pass {
    std::string name;
    uint64_t a = 0, b = 0;
    bool operator==(const Pass&) const = default;
};

void PrintTo(const Pass& pass, std::ostream* out) { *out << pass.name << "(" << pass.a << ", " << pass.b << ")"; }

// FXAA's dispatches in the list the frame submitted last on the direct queue.
std::vector<Pass> RecordedPasses()
{
    const fake::CommandList* list = s_Device->LastExecutedList(D3D12_COMMAND_LIST_TYPE_DIRECT);
    if (list == nullptr)
        return {};
    const uint64_t signature = uint64_t(uintptr_t(CommonStates::DispatchIndirectSignature.GetSignature()));
    const uint64_t records = uint64_t(uintptr_t(FXAA::IndirectParameters.GetResource()));

    std::vector<Pass> passes;
    std::string pipeline;
    std::vector<uint64_t> constants;
    for (const fake::Command& command : list->m_Commands) {
        if (command.name == "Reset") {
            passes.clear();
        } else if (command.name == "SetComputeRoot32BitConstants" && command.args[0] == 0) {
            constants.assign(command.args.begin() + 3, command.args.end());
        } else if (command.name == "SetPipelineState") {
            const auto* state = reinterpret_cast<const fake::PipelineState*>(command.args[0]);
            pipeline = NameOf(state->m_ComputeDesc.CS.pShaderBytecode);
        } else if (command.name == "Dispatch" && !pipeline.empty()) {
            passes.push_back({pipeline, command.args[0], command.args[1]});
            if (pipeline != "Resolve" && constants.size() == sizeof(FXAA::Constants) / 4) {
                passes.push_back({"at", constants[5], constants[6]});
                EXPECT_EQ(constants[4], RenderTargets::FxaaWorkQueue.GetElementCount() - 1) << "LastQueueIndex";
            }
        } else if (command.name == "ExecuteIndirect" && !pipeline.empty()) {
            // One dispatch command from the record, with nothing else read.
            const bool fromRecords = command.args[0] == signature && command.args[1] == 1 && command.args[2] == records;
            passes.push_back({pipeline + (fromRecords ? " indirect" : " indirect from elsewhere"), command.args[3], 0});
        }
    }
    return passes;
}

struct Row {
    const char* name;
    bool hdr = true;
    bool bloom = true;
    bool recompute = false;
    bool debug = false;
    bool typedLoads = true;
    bool enable = true;
    bool dofDebugView = false; // takes the SDR path with HDR on
    const char* pass1 = "GivenLuma";
    const char* pass2 = ""; // suffix of the pass-2 pipelines
};

TEST(FxaaRecording, QuadrantsPassesAndTheLumaForm)
{
    const Row rows[] = {
        {.name = "HDR path: luma given"},
        {.name = "SDR path with bloom: luma given", .hdr = false},
        {.name = "SDR path, nothing added: luma computed", .hdr = false, .bloom = false, .pass1 = "ComputeLuma"},
        // HDR on, but the depth-of-field view takes the SDR path, which has
        // nothing to add and writes no luma.
        {.name = "SDR path under HDR, nothing added: luma computed",
         .bloom = false,
         .dofDebugView = true,
         .pass1 = "ComputeLuma"},
        {.name = "luma recomputed by the setting", .recompute = true, .pass1 = "ComputeLuma"},
        {.name = "debug colours", .debug = true, .pass2 = "Debug"},
        {.name = "packed", .typedLoads = false, .pass1 = "GivenLumaPacked", .pass2 = "Packed"},
        {.name = "SDR path, packed: luma written by the bloom pass",
         .hdr = false,
         .bloom = false,
         .typedLoads = false,
         .pass1 = "GivenLumaPacked",
         .pass2 = "Packed"},
        {.name = "off", .enable = false},
    };
    const uint64_t groupsX = (kWidth / 2 + 7) / 8, groupsY = (kHeight / 2 + 7) / 8;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Graphics::TypedUavLoadR11G11B10 = row.typedLoads;
        PostEffects::Initialize();
        PostEffects::HdrEnable = row.hdr;
        PostEffects::BloomEnable = row.bloom;
        FXAA::AlwaysRecomputeLogLuma = row.recompute;
        FXAA::Debug = row.debug;
        FXAA::Enable = row.enable;
        DepthOfField::Enable = row.dofDebugView;
        DepthOfField::DebugMode = row.dofDebugView ? DepthOfField::kDebugForegroundAlpha : DepthOfField::kDebugOff;
        PostEffects::Render();

        // Quadrants column by column, each from its top-left pixel.
        std::vector<Pass> wanted;
        for (uint32_t q = 0; row.enable && q < kQuadrants; ++q) {
            wanted.push_back({row.pass1, groupsX, groupsY});
            wanted.push_back({"at", (q / 3) * (kWidth / 2), (q % 3) * (kHeight / 2)});
            wanted.push_back({"Resolve", 1, 1});
            wanted.push_back({std::string("Horizontal") + row.pass2 + " indirect", 0, 0});
            wanted.push_back({std::string("Vertical") + row.pass2 + " indirect", FXAA::kIndirectRecordSize, 0});
        }
        EXPECT_EQ(RecordedPasses(), wanted);

        PostEffects::Shutdown();
        PostEffects::HdrEnable = true;
        PostEffects::BloomEnable = true;
        FXAA::AlwaysRecomputeLogLuma = false;
        FXAA::Debug = false;
        FXAA::Enable = true;
        DepthOfField::Enable = false;
        DepthOfField::DebugMode = DepthOfField::kDebugOff;
    }
}

} // namespace
