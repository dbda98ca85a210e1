// libFuzzer target for the settings file reader: a tree with settings of
// every class, nested groups, triggers and names with spaces and '%' reads
// any bytes the way "Load Settings" does (the file opened "rb", the root
// group's LoadFromFile, closed). Every setting must then hold a value its
// class allows, and no trigger may have fired. The tree is built afresh for
// each input, so an input replays alone.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <vector>

#include "FuzzInputFile.h"
#include "engine/framework/EngineTuning.h"

// The reader never asks for input; the key handling in the same file does.
namespace Input {
bool IsHeld(DigitalInput) { return false; }
bool WasJustPressed(DigitalInput) { return false; }
float GetHoldDuration(DigitalInput) { return 0.0f; }
} // namespace Input

namespace {

const char* const ModelLabels[] = {"Forward", "Forward+", "Deferred"};
const char* const MagnifyLabels[] = {"Off", "2x Zoom", "4x Zoom", "8x Zoom", "16x Zoom"};
const char* const StereoLabels[] = {"Off", "Side-by-Side"};

int g_TriggerCalls = 0;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Registering the same paths again replaces every setting of the last tree.
struct Tree {
    BoolVar ShowWaveTileCounts{"Application/Forward+/Show Wave Tile Counts", false};
    ExpVar AmbientIntensity{"Application/Lighting/Ambient Intensity", 1.0f, -16.0f, 16.0f, 0.1f};
    NumVar ShadowDimX{"Application/Lighting/Shadow Dim X", 5000.0f, 1000.0f, 10000.0f, 100.0f};
    NumVar SunOrientation{"Application/Lighting/Sun Orientation", -0.5f, -100.0f, 100.0f, 0.1f};
    BoolVar DisplayFrameRate{"Display Frame Rate", true};
    BoolVar AlwaysRecomputeLogLuma{"Graphics/AA/FXAA/Always Recompute Log-Luma", false};
    EnumVar MagnifyPixels{"Graphics/Display/Magnify Pixels", 0, 5, MagnifyLabels};
    EnumVar StereoMode{"Graphics/Display/Stereo", 1, 2, StereoLabels};
    CallbackTrigger ResetCounters{"Graphics/Reset Counters", [](void*) { ++g_TriggerCalls; }};
    EnumVar LightingModel{"LightingModel", 1, 3, ModelLabels};
    BoolVar VSync{"Timing/VSync", true};
    IntVar Grain{"World/Grain %d", 3, 0, 9, 1};
    IntVar LightGridDim{"World/Light Grid Dim", 16, 11, 32, 8};
    IntVar Offset{"World/Offset", 0, -2147483647 - 1, 2147483647, 1};
    ExpVar Tiny{"World/Tiny", 1.0f, -8.0f, 0.0f, 1.0f};

    void CheckValues() const
    {
        CheckNum(AmbientIntensity, -16.0f, 16.0f);
        CheckNum(ShadowDimX, 1000.0f, 10000.0f);
        CheckNum(SunOrientation, -100.0f, 100.0f);
        CheckNum(Tiny, -8.0f, 0.0f);
        CheckEnum(MagnifyPixels, 5);
        CheckEnum(StereoMode, 2);
        CheckEnum(LightingModel, 3);
        Check(Grain >= 0 && Grain <= 9);
        Check(LightGridDim >= 11 && LightGridDim <= 32);
        Check(g_TriggerCalls == 0 && ResetCounters.GetBangDisplay() == 0);
        for (const EngineVar* var : std::initializer_list<const EngineVar*>{&ShowWaveTileCounts, &DisplayFrameRate,
                                                                             &AlwaysRecomputeLogLuma, &VSync, &Offset})
            Check(!var->FormatValue().empty());
    }

    // An exponent: its value through NumVar's, which ExpVar hides.
    static void CheckNum(const NumVar& var, float minimum, float maximum)
    {
        const float value = var;
        Check(!std::isnan(value) && value >= minimum && value <= maximum);
        Check(!var.FormatValue().empty());
    }

    static void CheckEnum(const EnumVar& var, int32_t count)
    {
        Check(var >= 0 && var < count);
        Check(!var.FormatValue().empty());
    }
};

// The groups that registration creates live for the whole process, owned by
// no one; the root's map is gone once static destructors have run. A list
// that is never freed keeps them reachable for the leak check at exit.
void KeepGroups(const VariableGroup& group, std::vector<const VariableGroup*>& kept)
{
    for (EngineVar* child = group.FirstChild(); child && child->GetParent() == &group;
         child = group.FindNextAfter(child)) {
        if (const auto* sub = dynamic_cast<const VariableGroup*>(child)) {
            kept.push_back(sub);
            KeepGroups(*sub, kept);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    EngineTuning::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzInputFile input("engineTuning.txt");
    // Kept alive: the groups point at the settings until the next tree replaces them.
    static std::unique_ptr<Tree> tree;
    static auto* groups = new std::vector<const VariableGroup*>;
    tree = std::make_unique<Tree>();
    if (groups->empty())
        KeepGroups(EngineTuning::RootGroup, *groups);
    input.Write(data, size);

    FILE* file = std::fopen(input.Path(), "rb");
    Check(file != nullptr);
    EngineTuning::RootGroup.LoadFromFile(file);
    std::fclose(file);
    tree->CheckValues();
    return 0;
}
