// Settings at namespace scope construct before main and must wait for
// EngineTuning::Initialize; this program's tree starts out empty.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/framework/EngineTuning.h"

namespace {

constexpr int ManyCount = 1100; // past the 1024 the storage was sized for

BoolVar EarlyFlag("Early/Flag", true);
BoolVar FirstDuplicate("Early/Duplicate", false);
BoolVar SecondDuplicate("Early/Duplicate", true);
BoolVar Blocker("Early/Blocker", false);
IntVar ThroughSetting("Early/Blocker/Inner", 1, 0, 2, 1);

const std::string LongGroupName(300, 'g');
BoolVar LongPathSetting("Early/" + LongGroupName + "/Deep", true);

std::string ManyName(int i)
{
    return "Setting " + std::to_string(i);
}

const std::vector<std::unique_ptr<BoolVar>> ManySettings = [] {
    std::vector<std::unique_ptr<BoolVar>> settings;
    for (int i = 0; i < ManyCount; ++i)
        settings.push_back(std::make_unique<BoolVar>("Early/Many/" + ManyName(i), false));
    return settings;
}();

VariableGroup* Group(VariableGroup& parent, const std::string& name)
{
    return dynamic_cast<VariableGroup*>(parent.FindChild(name));
}

// The tree as main finds it, before any test calls Initialize, so the check
// holds in any test order.
struct TreeBeforeInitialize {
    bool hasEarly = true;
    bool hasLoadSettings = true;
    bool flagHasParent = true;
};
TreeBeforeInitialize BeforeInitialize;

class RecordTreeBeforeTests : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (m_Recorded)
            return; // a repeat: Initialize has run
        m_Recorded = true;
        BeforeInitialize = {EngineTuning::RootGroup.FindChild("Early") != nullptr,
                            EngineTuning::RootGroup.FindChild("Load Settings") != nullptr,
                            EarlyFlag.GetParent() != nullptr};
    }

private:
    bool m_Recorded = false;
};
::testing::Environment* const RecordTree = ::testing::AddGlobalTestEnvironment(new RecordTreeBeforeTests);

TEST(DeferredRegistration, WaitsForInitializeThenBecomesImmediate)
{
    EXPECT_FALSE(BeforeInitialize.hasEarly);
    EXPECT_FALSE(BeforeInitialize.hasLoadSettings);
    EXPECT_FALSE(BeforeInitialize.flagHasParent);

    EngineTuning::Initialize();

    VariableGroup* early = Group(EngineTuning::RootGroup, "Early");
    ASSERT_NE(early, nullptr);
    EXPECT_FALSE(early->IsExpanded());
    EXPECT_EQ(early->FindChild("Flag"), &EarlyFlag);
    EXPECT_EQ(EarlyFlag.GetParent(), early);
    EXPECT_NE(EngineTuning::RootGroup.FindChild("Load Settings"), nullptr);
    EXPECT_NE(EngineTuning::RootGroup.FindChild("Save Settings"), nullptr);

    // Registered after Initialize: in the tree at once.
    // Kept until exit: a repeat replaces it in the tree before freeing it.
    static std::unique_ptr<BoolVar> late;
    late = std::make_unique<BoolVar>("Late/Flag", false);
    VariableGroup* lateGroup = Group(EngineTuning::RootGroup, "Late");
    ASSERT_NE(lateGroup, nullptr);
    EXPECT_EQ(lateGroup->FindChild("Flag"), late.get());
}

TEST(DeferredRegistration, LaterDuplicateWinsInConstructionOrder)
{
    EngineTuning::Initialize();
    VariableGroup* early = Group(EngineTuning::RootGroup, "Early");
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->FindChild("Duplicate"), &SecondDuplicate);
    // The replaced setting keeps its parent but the tree no longer reaches it.
    EXPECT_EQ(FirstDuplicate.GetParent(), early);
}

TEST(DeferredRegistration, RefusesPathThroughSetting)
{
    EngineTuning::Initialize();
    VariableGroup* early = Group(EngineTuning::RootGroup, "Early");
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->FindChild("Blocker"), &Blocker);
    EXPECT_EQ(ThroughSetting.GetParent(), nullptr);
}

TEST(DeferredRegistration, LongPathsAndManySettingsAllRegister)
{
    EngineTuning::Initialize();
    VariableGroup* early = Group(EngineTuning::RootGroup, "Early");
    ASSERT_NE(early, nullptr);

    VariableGroup* longGroup = Group(*early, LongGroupName);
    ASSERT_NE(longGroup, nullptr);
    EXPECT_EQ(longGroup->FindChild("Deep"), &LongPathSetting);

    VariableGroup* many = Group(*early, "Many");
    ASSERT_NE(many, nullptr);
    for (int i = 0; i < ManyCount; ++i)
        ASSERT_EQ(many->FindChild(ManyName(i)), ManySettings[i].get()) << i;
}

} // namespace
