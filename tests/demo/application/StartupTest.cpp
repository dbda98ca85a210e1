// Start-up on the recording device with no scene file in the working folder,
// so that every copy is an empty model and start-up takes a moment:
// the scene's lists and the application's instance sets have the sizes of
// the build's population. This suite's population is none of a program's
// (see its CMakeLists.txt): a count that does not come from the build, or
// the instance count and the torus rows mixed up, fails here.
#include <unistd.h>

#include <gtest/gtest.h>

#include <iterator>

#include "ApplicationTestSupport.h"
#include "TempDir.h"
#include "effects/FXAA.h"
#include "effects/MotionBlur.h"
#include "effects/PostEffects.h"
#include "effects/SSAO.h"
#include "effects/TemporalAA.h"
#include "engine/resources/RenderTargets.h"

namespace {

constexpr size_t kInstances = CORVADEL_TEST_INSTANCE_COUNT;
constexpr size_t kTorusRows = CORVADEL_TEST_TORUS_ROWS;
static_assert(kInstances != 820 && kInstances != 420 && kTorusRows != 250 && kTorusRows != 30,
              "a population of no program");
static_assert(kTorusRows != kInstances && kTorusRows != kInstances - 1, "the counts tell each other apart");

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (size_t i = 0; i < std::size(m_Forced); ++i)
            m_Saved[i] = *m_Forced[i];
        ASSERT_NE(getcwd(m_Previous, sizeof(m_Previous)), nullptr);
        ASSERT_EQ(chdir(m_Dir.path().c_str()), 0);
        drawtest::StartDevice();
        RenderTargets::Initialize(160, 90);
    }
    void TearDown() override
    {
        // The program keeps its scene to the end; the test's goes with the device.
        if (ActiveScene != nullptr) {
            m_App.Cleanup();
            delete ActiveScene;
        }
        drawtest::StopDevice();
        EXPECT_EQ(chdir(m_Previous), 0);
        for (size_t i = 0; i < std::size(m_Forced); ++i)
            *m_Forced[i] = m_Saved[i];
    }

    // Start-up forces these on or off; the suite's other tests find them as they were.
    BoolVar* const m_Forced[6] = {&MotionBlur::Enable, &TemporalAA::Enable, &FXAA::Enable,
                                  &PostEffects::HdrEnable, &PostEffects::HdrAdaptiveExposure, &SSAO::Enable};
    bool m_Saved[6] = {};
    TempDir m_Dir;
    char m_Previous[4096] = {};
    Corvadel m_App;
};

TEST_F(StartupTest, SceneListsAndInstanceSetsHoldTheBuildsPopulation)
{
    m_App.Startup();
    ASSERT_NE(ActiveScene, nullptr);
    const struct {
        const char* what;
        size_t size;
        size_t expected;
    } cases[] = {
        {"monitor list", ActiveScene->GetList(Scene::kMonitorList).size(), kInstances},
        {"minion list", ActiveScene->GetList(Scene::kMinionList).size(), kInstances - 1},
        {"torus row list", ActiveScene->GetList(Scene::kTorusRowList).size(), kTorusRows},
        {"monitor instances", m_App.GetMonitorInstances().size(), kInstances - 1},
        {"minion instances", m_App.GetMinionInstances().size(), kInstances - 1},
        {"torus instances", m_App.GetTorusInstances().size(), kInstances - 1},
        {"torus row instances", m_App.GetTorusRowInstances().size(), kInstances},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.size, c.expected) << c.what;
}

} // namespace
