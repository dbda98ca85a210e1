// Setting values, the tree's order and shape, and key handling. The tree is
// process-wide and nothing unregisters, so every setting here lives until exit.
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeInput.h"
#include "engine/framework/EngineTuning.h"

namespace {

// Constructed on first use, so it outlives the namespace-scope settings below.
std::vector<std::unique_ptr<EngineVar>>& MadeSettings()
{
    // Owns every setting Make creates; none is ever removed, so the references handed out stay
    // valid until exit.
    static std::vector<std::unique_ptr<EngineVar>> settings;
    return settings;
}

template <class T, class... Args>
T& Make(Args&&... args)
{
    // Constructing the setting registers it under its path; the object then moves into the vector
    // by pointer, so growing the vector never moves the setting itself.
    auto setting = std::make_unique<T>(std::forward<Args>(args)...);
    T& made = *setting;
    MadeSettings().push_back(std::move(setting));
    return made;
}

VariableGroup* Group(VariableGroup& parent, const std::string& name)
{
    // dynamic_cast gives null both for a missing name and for a child that is a setting rather
    // than a group.
    return dynamic_cast<VariableGroup*>(parent.FindChild(name));
}

VariableGroup& GroupAt(const std::vector<std::string>& names)
{
    VariableGroup* group = &EngineTuning::RootGroup;
    for (const std::string& name : names) {
        // A missing group throws, which fails the calling test instead of dereferencing null.
        group = Group(*group, name);
        if (group == nullptr)
            throw std::runtime_error("no group " + name);
    }
    return *group;
}

const char* const ThreeLabels[] = {"Forward", "Forward+", "Deferred"};

// Top-level entries that sort first and last: ' ' and '~' bracket the
// letters, the two triggers and every other top-level name of these tests.
BoolVar& FirstTop = Make<BoolVar>(" First", false);
BoolVar& LastTop = Make<BoolVar>("~Last", false);

class SettingsTree : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EngineTuning::Initialize(); }

    void SetUp() override
    {
        // Each test starts with no input down or held, key handling on and nothing selected.
        FakeInput::Reset();
        EngineTuning::MenuActive = true;
        EngineTuning::SelectedVariable = nullptr;
    }

    static void Frame(std::initializer_list<Input::DigitalInput> down, float deltaT = 1.0f / 60.0f)
    {
        // The fake input state must be set before Update, which reads this frame's presses and
        // hold times.
        FakeInput::Frame(down, deltaT);
        EngineTuning::Update(deltaT);
    }
};

// ---------------------------------------------------------------------------
// Values

TEST_F(SettingsTree, NumAndIntClampOnConstructionAndStep)
{
    struct Case {
        float value, minimum, maximum, step;
        float constructed, increased, decreased;
    };
    // The fourth case: 0.9 + 0.25 is 1.15 and clamps to 1.0, while 0.9 - 0.25 is 0.65.
    const Case cases[] = {
        {0.5f, 0.0f, 1.0f, 0.25f, 0.5f, 0.75f, 0.25f},
        {3.0f, 0.0f, 1.0f, 0.25f, 1.0f, 1.0f, 0.75f},   // above the maximum
        {-2.0f, 0.0f, 1.0f, 0.25f, 0.0f, 0.25f, 0.0f},  // below the minimum
        {0.9f, 0.0f, 1.0f, 0.25f, 0.9f, 1.0f, 0.65f},   // a step past the top stops there
        {NAN, -1.0f, 1.0f, 0.5f, -1.0f, -0.5f, -1.0f},  // NaN is not above the maximum
    };
    for (const Case& c : cases) {
        // Each pass registers the same two paths again, which replaces the previous pair in the
        // tree while they stay alive in MadeSettings.
        NumVar& up = Make<NumVar>("Values/Num/Up", c.value, c.minimum, c.maximum, c.step);
        NumVar& down = Make<NumVar>("Values/Num/Down", c.value, c.minimum, c.maximum, c.step);
        EXPECT_FLOAT_EQ(float(up), c.constructed) << c.value;
        up.Increase();
        down.Decrease();
        EXPECT_FLOAT_EQ(float(up), c.increased) << c.value;
        EXPECT_FLOAT_EQ(float(down), c.decreased) << c.value;

        if (std::isnan(c.value))
            continue;
        // The same cases scaled by four as ints: for 0.9, int(3.6) is 3 within 0..4 with step 1,
        // and Increase gives 4, which is floor(1.0 * 4).
        IntVar& i = Make<IntVar>("Values/Int/Up", int32_t(c.value * 4), int32_t(c.minimum * 4),
                                 int32_t(c.maximum * 4), int32_t(c.step * 4));
        EXPECT_EQ(int32_t(i), int32_t(c.constructed * 4)) << c.value;
        i.Increase();
        EXPECT_EQ(int32_t(i), int32_t(std::floor(c.increased * 4))) << c.value;
    }
}

TEST_F(SettingsTree, ExpHoldsClampedExponent)
{
    // The exponent starts at log2(4) = 2; one step gives 12.1, the next would be 22.2 and clamps
    // to 16, i.e. 65536, and a step down gives 5.9. FormatValue prints the value 4, not the
    // exponent.
    ExpVar& sun = Make<ExpVar>("Values/Exp/Sun", 4.0f, 0.0f, 16.0f, 10.1f);
    EXPECT_FLOAT_EQ(sun.GetValue(), 4.0f);
    EXPECT_EQ(sun.FormatValue(), "4.000000");
    sun.Increase();
    EXPECT_FLOAT_EQ(sun.GetValue(), std::exp2(12.1f));
    sun.Increase();
    EXPECT_FLOAT_EQ(sun.GetValue(), 65536.0f);
    sun.Decrease();
    EXPECT_FLOAT_EQ(sun.GetValue(), std::exp2(16.0f - 10.1f));

    // log2(0) is minus infinity: the minimum exponent.
    ExpVar& zero = Make<ExpVar>("Values/Exp/Zero", 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(zero.GetValue(), 1.0f);
    ExpVar& low = Make<ExpVar>("Values/Exp/Low", 0.0f, -8.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(low.GetValue(), 1.0f / 256.0f);
    // log2(1e6) is about 19.9, which clamps to the top exponent 4, so the value is 16.
    ExpVar& high = Make<ExpVar>("Values/Exp/High", 1.0e6f, -8.0f, 4.0f, 1.0f);
    EXPECT_FLOAT_EQ(high.GetValue(), 16.0f);
}

TEST_F(SettingsTree, EnumWrapsAndClamps)
{
    struct Case {
        int32_t index;
        int32_t constructed, increased, decreased;
    };
    // Steps wrap over the three labels: from 0, Increase gives 1 and Decrease gives 2; from 2,
    // Increase gives 0.
    const Case cases[] = {
        {0, 0, 1, 2}, {2, 2, 0, 1}, {1, 1, 2, 0},
        {7, 2, 0, 1},  // at or above the count: the last label
        {-1, 0, 1, 2}, // negative: the first label
    };
    for (const Case& c : cases) {
        EnumVar& up = Make<EnumVar>("Values/Enum/Up", c.index, 3, ThreeLabels);
        EnumVar& down = Make<EnumVar>("Values/Enum/Down", c.index, 3, ThreeLabels);
        EXPECT_EQ(int32_t(up), c.constructed) << c.index;
        EXPECT_EQ(up.FormatValue(), ThreeLabels[c.constructed]) << c.index;
        up.Increase();
        down.Decrease();
        EXPECT_EQ(int32_t(up), c.increased) << c.index;
        EXPECT_EQ(int32_t(down), c.decreased) << c.index;
    }

    EnumVar& assigned = Make<EnumVar>("Values/Enum/Assigned", 0, 3, ThreeLabels);
    // Assignment clamps rather than wraps: 3 and 100 become the last index 2, and -5 becomes 0.
    const std::pair<int32_t, int32_t> assignments[] = {{1, 1}, {3, 2}, {100, 2}, {-5, 0}};
    for (auto [index, stored] : assignments) {
        assigned = index;
        EXPECT_EQ(int32_t(assigned), stored) << index;
    }
}

TEST_F(SettingsTree, EnumWithoutLabelsIndexesNothing)
{
    // A count of 0 or below leaves the index at 0 through steps and assignment, and there is no
    // label to format.
    EnumVar& none = Make<EnumVar>("Values/Enum/None", 3, 0, nullptr);
    EnumVar& negative = Make<EnumVar>("Values/Enum/Negative", -4, -2, ThreeLabels);
    for (EnumVar* e : {&none, &negative}) {
        EXPECT_EQ(int32_t(*e), 0);
        e->Increase();
        e->Decrease();
        *e = 5;
        EXPECT_EQ(int32_t(*e), 0);
        EXPECT_EQ(e->FormatValue(), "");
    }
}

TEST_F(SettingsTree, BoolAndTriggerActions)
{
    BoolVar& flag = Make<BoolVar>("Values/Bool", false);
    // Increase turns the flag on, Activate then turns it back off, and Decrease from on gives off.
    flag.Increase();
    EXPECT_TRUE(flag);
    flag.Activate();
    EXPECT_FALSE(flag);
    flag = true;
    EXPECT_TRUE(flag);
    EXPECT_EQ(flag.FormatValue(), "on");
    flag.Decrease();
    EXPECT_EQ(flag.FormatValue(), "off");

    int fired = 0;
    CallbackTrigger& trigger =
        Make<CallbackTrigger>("Values/Trigger", [](void* counter) { ++*static_cast<int*>(counter); }, &fired);
    trigger.Increase();
    trigger.Decrease();
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(trigger.GetBangDisplay(), 0);
    trigger.Activate();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(trigger.GetBangDisplay(), 64);
    EXPECT_EQ(trigger.FormatValue(), "");
}

// ---------------------------------------------------------------------------
// Registration

TEST_F(SettingsTree, RegistrationBuildsCollapsedGroupsAndReplacesDuplicates)
{
    // Each missing group on the path is created collapsed, with parent links from TAA up to
    // Graphics.
    BoolVar& taa = Make<BoolVar>("Graphics/AA/TAA/Enable", false);
    VariableGroup& graphics = GroupAt({"Graphics"});
    VariableGroup& aa = GroupAt({"Graphics", "AA"});
    VariableGroup& taaGroup = GroupAt({"Graphics", "AA", "TAA"});
    EXPECT_EQ(aa.GetParent(), &graphics);
    EXPECT_EQ(taaGroup.GetParent(), &aa);
    for (VariableGroup* g : {&graphics, &aa, &taaGroup})
        EXPECT_FALSE(g->IsExpanded());
    EXPECT_EQ(taaGroup.FindChild("Enable"), &taa);

    // A second path through Graphics/AA reuses the existing group instead of making another.
    BoolVar& fxaa = Make<BoolVar>("Graphics/AA/FXAA/Enable", false);
    EXPECT_EQ(&GroupAt({"Graphics", "AA"}), &aa);
    EXPECT_EQ(GroupAt({"Graphics", "AA", "FXAA"}).FindChild("Enable"), &fxaa);

    // Registering the same path again puts the new setting in the group's place; the replaced one
    // still names the group as its parent.
    BoolVar& second = Make<BoolVar>("Graphics/AA/TAA/Enable", true);
    EXPECT_EQ(taaGroup.FindChild("Enable"), &second);
    EXPECT_EQ(taa.GetParent(), &taaGroup);
}

TEST_F(SettingsTree, PathThroughSettingIsRefused)
{
    BoolVar& blocker = Make<BoolVar>("Refuse/Flag", true);
    // Flag is a setting, not a group, so a path through it is not registered: inner gets no
    // parent, and a direct RegisterVariable returns false.
    IntVar& inner = Make<IntVar>("Refuse/Flag/Inner", 1, 0, 2, 1);
    EXPECT_EQ(GroupAt({"Refuse"}).FindChild("Flag"), &blocker);
    EXPECT_EQ(inner.GetParent(), nullptr);
    EXPECT_FALSE(EngineTuning::RegisterVariable("Refuse/Flag/Again", inner));
    EXPECT_EQ(inner.GetParent(), nullptr);

    // A refused setting has no parent; stepping from it stays put.
    EXPECT_EQ(EngineTuning::NextVariable(&inner), &inner);
    EXPECT_EQ(EngineTuning::PreviousVariable(&inner), &inner);
}

TEST_F(SettingsTree, ChildrenFollowByteOrder)
{
    const std::vector<std::string> names = {"Load Settings", "a", "LightingModel", "Load", "B", "b", "Zeta", "Ba"};
    std::map<EngineVar*, std::string> nameOf;
    for (const std::string& name : names)
        nameOf[&Make<BoolVar>("Order/" + name, false)] = name;

    VariableGroup& order = GroupAt({"Order"});
    std::vector<std::string> walked;
    // The walk ends at the last child, or when FindNextAfter leaves the group.
    for (EngineVar* v = order.FirstChild(); v != nullptr && v->GetParent() == &order; v = order.FindNextAfter(v))
        walked.push_back(nameOf[v]);
    // Byte order: capitals before lower case, "i" before "o" puts LightingModel before Load, and a
    // space after Load sorts the longer "Load Settings" after it.
    const std::vector<std::string> expected = {"B", "Ba", "LightingModel", "Load", "Load Settings", "Zeta", "a", "b"};
    EXPECT_EQ(walked, expected);

    // At the top, the application's enum sorts before the load trigger.
    EnumVar& model = Make<EnumVar>("LightingModel", 1, 3, ThreeLabels);
    // No other top-level name of these tests falls between "LightingModel" and "Load Settings", so
    // the model is the entry right before the trigger.
    EXPECT_EQ(EngineTuning::RootGroup.ChildBefore(EngineTuning::RootGroup.FindChild("Load Settings")), &model);
}

// ---------------------------------------------------------------------------
// Navigation

class SettingsNavigation : public SettingsTree {
protected:
    // Nav: A, B (X, Y), C, then the group Nav2 right after Nav at the top.
    // Settings of single tests go elsewhere (Keys), so the walk stays as set.
    static void SetUpTestSuite()
    {
        SettingsTree::SetUpTestSuite();
        // The guard keeps a second call from registering the Nav settings again, which would
        // replace them and leave these pointers aimed at settings out of the tree.
        if (A != nullptr)
            return;
        A = &Make<BoolVar>("Nav/A", false);
        X = &Make<BoolVar>("Nav/B/X", false);
        Y = &Make<BoolVar>("Nav/B/Y", false);
        C = &Make<BoolVar>("Nav/C", false);
        Nav2Item = &Make<BoolVar>("Nav2/Item", false);
        Nav = &GroupAt({"Nav"});
        B = &GroupAt({"Nav", "B"});
        Nav2 = &GroupAt({"Nav2"});
    }

    void SetUp() override
    {
        SettingsTree::SetUp();
        // Increase expands and Decrease collapses a group: each test starts with Nav and B open,
        // and Nav2 and the root closed.
        Nav->Increase();
        B->Increase();
        Nav2->Decrease();
        EngineTuning::RootGroup.Decrease();
    }

    static inline EngineVar *A, *X, *Y, *C, *Nav2Item;
    static inline VariableGroup *Nav, *B, *Nav2;
};

TEST_F(SettingsNavigation, NextAndPreviousWalkTheVisibleTree)
{
    // The visible order with Nav and B expanded; each step is checked both ways.
    const std::vector<EngineVar*> down = {Nav, A, B, X, Y, C, Nav2};
    for (size_t i = 0; i + 1 < down.size(); ++i) {
        EXPECT_EQ(EngineTuning::NextVariable(down[i]), down[i + 1]) << i;
        EXPECT_EQ(EngineTuning::PreviousVariable(down[i + 1]), down[i]) << i;
    }

    // Collapsing B hides X and Y, so the walk goes from B straight to C, and collapsing Nav jumps
    // from it to Nav2.
    B->Decrease();
    EXPECT_EQ(EngineTuning::NextVariable(B), C);
    EXPECT_EQ(EngineTuning::PreviousVariable(C), B);
    Nav->Decrease();
    EXPECT_EQ(EngineTuning::NextVariable(Nav), Nav2);
    EXPECT_EQ(EngineTuning::PreviousVariable(Nav2), Nav);

    // A collapsed group is skipped whole; an expanded empty-ended one is entered.
    Nav2->Increase();
    EXPECT_EQ(EngineTuning::NextVariable(Nav2), Nav2Item);
    EXPECT_EQ(EngineTuning::PreviousVariable(Nav2Item), Nav2);
}

TEST_F(SettingsNavigation, LastVisibleDescendantFollowsExpandedGroups)
{
    EXPECT_EQ(Nav->LastVisibleDescendant(), C);
    EXPECT_EQ(B->LastVisibleDescendant(), Y);
    // A group with no children is its own last visible descendant.
    VariableGroup empty;
    EXPECT_EQ(empty.LastVisibleDescendant(), &empty);
}

TEST_F(SettingsNavigation, EndsOfTheTreeKeepTheSelection)
{
    EXPECT_EQ(EngineTuning::NextVariable(&LastTop), &LastTop);
    EXPECT_EQ(EngineTuning::PreviousVariable(&FirstTop), &EngineTuning::RootGroup);

    // The root has no parent: Previous stays, Next enters only when expanded.
    VariableGroup* root = &EngineTuning::RootGroup;
    // With the root collapsed, neither step leaves it; once expanded, Next enters it at the first
    // top-level entry.
    EXPECT_EQ(EngineTuning::PreviousVariable(root), root);
    EXPECT_EQ(EngineTuning::NextVariable(root), root);
    root->Increase();
    EXPECT_EQ(EngineTuning::NextVariable(root), &FirstTop);
    EXPECT_EQ(EngineTuning::PreviousVariable(root), root);
}

TEST_F(SettingsNavigation, KeysStepTheSelectionAndTheValue)
{
    // With nothing selected, an Update selects the first top-level entry.
    Frame({});
    EXPECT_EQ(EngineTuning::SelectedVariable, &FirstTop);

    EngineTuning::SelectedVariable = A;
    Frame({Input::KeyDown});
    EXPECT_EQ(EngineTuning::SelectedVariable, B);
    // An empty frame between presses makes each next key a fresh press rather than a held one.
    Frame({});
    Frame({Input::PadDpadDown});
    EXPECT_EQ(EngineTuning::SelectedVariable, X);
    Frame({});
    Frame({Input::KeyRight});
    EXPECT_TRUE(*static_cast<BoolVar*>(X));
    Frame({});
    Frame({Input::PadDpadLeft});
    EXPECT_FALSE(*static_cast<BoolVar*>(X));
    Frame({});
    Frame({Input::KeyReturn});
    EXPECT_TRUE(*static_cast<BoolVar*>(X));
    Frame({});
    Frame({Input::PadDpadUp});
    EXPECT_EQ(EngineTuning::SelectedVariable, B);
    Frame({});
    // PadA on a group toggles it, so B, expanded in SetUp, collapses.
    Frame({Input::PadA});
    EXPECT_FALSE(B->IsExpanded());

    // Down then Up in one frame: the second acts on the first's selection.
    Frame({});
    Frame({Input::KeyDown, Input::KeyUp});
    EXPECT_EQ(EngineTuning::SelectedVariable, B);
}

// Notes every action that reaches it under its own name.
class ActionProbe : public EngineVar {
public:
    ActionProbe(const std::string& group, const std::string& name, std::vector<std::string>& log)
        : EngineVar(group + "/" + name), m_Name(name), m_Log(log)
    {
    }

    void Increase() override { m_Log.push_back(m_Name + " Increase"); }
    void Decrease() override { m_Log.push_back(m_Name + " Decrease"); }
    void Activate() override { m_Log.push_back(m_Name + " Activate"); }
    // Reading does nothing, so a settings load never touches the probes.
    void ReadValue(FILE*, const std::string&) override {}

private:
    std::string m_Name;
    std::vector<std::string>& m_Log;
};

TEST_F(SettingsNavigation, EveryBindingRunsItsAction)
{
    // The middle one of five is selected: two moves either way stay among
    // them, and a value action names the setting it reached.
    std::vector<std::string> log;
    const std::vector<std::string> names = {"a", "b", "c", "d", "e"};
    std::vector<EngineVar*> probes;
    for (const std::string& name : names)
        probes.push_back(&Make<ActionProbe>("Keys/Bindings", name, log));
    constexpr size_t Selected = 2;
    const auto selectedName = [&]() -> std::string {
        for (size_t i = 0; i < probes.size(); ++i)
            if (EngineTuning::SelectedVariable == probes[i])
                return names[i];
        return "none of them";
    };

    enum class Action { Increase, Decrease, Next, Previous, Activate };
    struct Case {
        Input::DigitalInput input;
        const char* name;
        Action action;
    };
    const Case cases[] = {
        {Input::PadDpadRight, "PadDpadRight", Action::Increase},
        {Input::PadDpadLeft, "PadDpadLeft", Action::Decrease},
        {Input::PadDpadDown, "PadDpadDown", Action::Next},
        {Input::PadDpadUp, "PadDpadUp", Action::Previous},
        {Input::KeyRight, "KeyRight", Action::Increase},
        {Input::KeyLeft, "KeyLeft", Action::Decrease},
        {Input::KeyDown, "KeyDown", Action::Next},
        {Input::KeyUp, "KeyUp", Action::Previous},
        {Input::PadA, "PadA", Action::Activate},
        {Input::KeyReturn, "KeyReturn", Action::Activate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeInput::Reset();
        log.clear();
        EngineTuning::SelectedVariable = probes[Selected];

        // Pressed, then still held a quarter second later: past the first
        // repeat (0.2 s) of the stepping inputs; confirm acts on the press only.
        for (int frame = 1; frame <= 2; ++frame) {
            // Frame 1 is the press and gives one action; by frame 2 the input has been held 0.25
            // s, past the first repeat, so a stepping input acts once more and Next or Previous
            // moves one entry further.
            Frame({c.input}, 0.25f);
            // Activate counts the press only, so a held confirm stays at one action.
            const int actions = c.action == Action::Activate ? 1 : frame;
            size_t selected = Selected;
            std::vector<std::string> expected;
            switch (c.action) {
            case Action::Increase: expected.assign(actions, names[Selected] + " Increase"); break;
            case Action::Decrease: expected.assign(actions, names[Selected] + " Decrease"); break;
            case Action::Activate: expected.assign(actions, names[Selected] + " Activate"); break;
            case Action::Next: selected += actions; break;
            case Action::Previous: selected -= actions; break;
            }
            EXPECT_EQ(selectedName(), names[selected]) << "frame " << frame;
            EXPECT_EQ(log, expected) << "frame " << frame;
        }
    }
}

TEST_F(SettingsNavigation, UpFromTheFirstEntryVisitsTheRootForOneFrame)
{
    EngineTuning::SelectedVariable = &FirstTop;
    // Up from the first entry selects the collapsed root; the next, empty frame moves the
    // selection back to the first entry.
    Frame({Input::KeyUp, Input::PadDpadUp});
    EXPECT_EQ(EngineTuning::SelectedVariable, &EngineTuning::RootGroup);
    Frame({});
    EXPECT_EQ(EngineTuning::SelectedVariable, &FirstTop);

    EngineTuning::SelectedVariable = &LastTop;
    // Down from the last entry keeps it selected.
    Frame({Input::KeyDown});
    EXPECT_EQ(EngineTuning::SelectedVariable, &LastTop);
}

TEST_F(SettingsNavigation, BackTogglesTheKeyHandling)
{
    IntVar& counter = Make<IntVar>("Keys/Counter", 0, 0, 100, 1);
    EngineTuning::SelectedVariable = &counter;
    // Back turns key handling off; afterwards Right, Return and Down change neither the value nor
    // the selection until Back turns it on again.
    Frame({Input::PadBack});
    EXPECT_FALSE(EngineTuning::MenuActive);
    Frame({});
    Frame({Input::KeyRight});
    Frame({});
    Frame({Input::KeyReturn, Input::KeyDown});
    EXPECT_EQ(int32_t(counter), 0);
    EXPECT_EQ(EngineTuning::SelectedVariable, &counter);

    Frame({Input::PadBack});
    EXPECT_TRUE(EngineTuning::MenuActive);
    Frame({});
    Frame({Input::KeyRight});
    EXPECT_EQ(int32_t(counter), 1);
    Frame({});
    // Backspace also turns key handling off.
    Frame({Input::KeyBackspace});
    EXPECT_FALSE(EngineTuning::MenuActive);
}

TEST_F(SettingsNavigation, HeldKeyRepeatsOnSchedule)
{
    IntVar& counter = Make<IntVar>("Keys/Repeat", 0, 0, 1000, 1);
    EngineTuning::SelectedVariable = &counter;
    constexpr float FrameTime = 0.125f;

    std::vector<float> stepTimes;
    // With 0.125 s frames the first step comes on the press, then at gaps of two frames and one
    // frame, and from 2.0 s on every frame, 19 steps in 25 frames.
    for (int frame = 0; frame <= 24; ++frame) {
        const int32_t before = counter;
        Frame({Input::KeyRight}, FrameTime);
        if (int32_t(counter) != before)
            stepTimes.push_back(frame * FrameTime);
    }
    const std::vector<float> expected = {0.0f, 0.25f, 0.5f, 0.625f, 0.875f, 1.0f, 1.25f, 1.5f, 1.625f, 1.875f,
                                         2.0f, 2.125f, 2.25f, 2.375f, 2.5f, 2.625f, 2.75f, 2.875f, 3.0f};
    EXPECT_EQ(stepTimes, expected);
}

TEST_F(SettingsNavigation, RepeatRunsAtMostOncePerFrame)
{
    // One-second frames: the rate calls for 5, then 20 steps, only one comes.
    int actions = 0;
    for (int frame = 0; frame < 4; ++frame) {
        FakeInput::Frame({Input::KeyLeft}, 1.0f);
        // Called directly with the same frame time; the schedule asks for several steps per
        // second-long frame, yet one comes per call, and none after the key is released.
        EngineTuning::HandleRepeatedInput(Input::KeyLeft, 1.0f, [&] { ++actions; });
        EXPECT_EQ(actions, frame + 1) << frame;
    }
    FakeInput::Frame({}, 1.0f);
    EngineTuning::HandleRepeatedInput(Input::KeyLeft, 1.0f, [&] { ++actions; });
    EXPECT_EQ(actions, 4);
}

} // namespace
