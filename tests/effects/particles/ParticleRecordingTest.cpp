// The particle module on the recording device: a frame in which the module
// may not run records nothing at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "FakeD3D12.h"
#include "effects/ParticleEffects.h"
#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/TextureManager.h"

namespace {

class ParticleRecordingTest : public ::testing::Test {
protected:
    // Runs once for the suite, before any test records: the fake device becomes Graphics::Device
    // before the queue manager is created on it, then the common states and texture manager are
    // set up.
    static void SetUpTestSuite()
    {
        s_Device = new fake::Device();
        Graphics::Device = s_Device;
        Graphics::QueueManager.Create(s_Device);
        CommonStates::Initialize();
        TextureManager::Initialize(L"/nonexistent/");
    }
    static void TearDownTestSuite()
    {
        Graphics::Shutdown();
        s_Device = nullptr;
    }

    // The commands of one submitted list, with or without a particle frame.
    static std::vector<std::string> Recorded(bool update)
    {
        ComputeRecorder& recorder = ComputeRecorder::Begin(L"Scene Render");
        if (update)
            ParticleEffects::Update(recorder, 1.0f / 60.0f);
        recorder.Finish();
        // The submitted list is taken as the last one the fake graphics queue executed after
        // Finish.
        auto& queue = *static_cast<fake::CommandQueue*>(Graphics::QueueManager.GetGraphicsQueue().GetCommandQueue());
        const auto* list = static_cast<const fake::CommandList*>(queue.m_Executed.back());
        std::vector<std::string> names;
        for (const fake::Command& command : list->LatestRecording())
            names.push_back(command.name);
        return names;
    }

    static inline fake::Device* s_Device = nullptr;
};

TEST_F(ParticleRecordingTest, AModuleThatMayNotRunRecordsNothing)
{
    // The baseline is a frame with no particle call at all, so any command the module records
    // shows up as a difference.
    const std::vector<std::string> nothing = Recorded(false);
    EXPECT_EQ(Recorded(true), nothing) << "before Initialize";

    ParticleEffects::Initialize(3840, 2160);
    EXPECT_EQ(Recorded(true), nothing) << "without effects";

    ParticleEffectDesc desc;
    desc.EffectDuration = FLT_MAX;
    // The ASSERT stops the test if the effect is not added as 0, because the paused, disabled and
    // running checks below need one effect present.
    ASSERT_EQ(ParticleEffects::AddEffect(desc), 0u);
    // Each flag is restored right after its check, so each case differs from the running frame by
    // one setting only.
    ParticleEffects::PauseSimulation = true;
    EXPECT_EQ(Recorded(true), nothing) << "paused";
    ParticleEffects::PauseSimulation = false;
    ParticleEffects::Enable = false;
    EXPECT_EQ(Recorded(true), nothing) << "disabled";
    ParticleEffects::Enable = true;

    const std::vector<std::string> frame = Recorded(true);
    EXPECT_NE(frame, nothing);
    // A frame in which the module runs must record something, including exactly one
    // ExecuteIndirect.
    EXPECT_EQ(std::count(frame.begin(), frame.end(), "ExecuteIndirect"), 1);
}

} // namespace
