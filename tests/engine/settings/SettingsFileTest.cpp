// The settings file: its lines, a save/load round trip, and files that do not
// match the tree. Each test works in a directory of its own.
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "FakeInput.h"
#include "engine/framework/EngineTuning.h"

namespace {

// Index 1, "Forward+", is the tree's default, so the saved file holds that label's text rather
// than the index.
const char* const ModelLabels[] = {"Forward", "Forward+", "Deferred"};
// Five labels to match the count of 5 given to MagnifyPixels; the default index 0 saves as "Off".
const char* const MagnifyLabels[] = {"Off", "2x Zoom", "4x Zoom", "8x Zoom", "16x Zoom"};

// A tree shaped like the start of the system's own. Registering the same
// paths again replaces every setting, so each test builds a fresh one.
struct Tree {
    BoolVar ShowWaveTileCounts{"Application/Forward+/Show Wave Tile Counts", false};
    ExpVar AmbientIntensity{"Application/Lighting/Ambient Intensity", 1.0f, -16.0f, 16.0f, 0.1f};
    NumVar ShadowDimX{"Application/Lighting/Shadow Dim X", 5000.0f, 1000.0f, 10000.0f, 100.0f};
    NumVar SunOrientation{"Application/Lighting/Sun Orientation", -0.5f, -100.0f, 100.0f, 0.1f};
    BoolVar DisplayFrameRate{"Display Frame Rate", true};
    BoolVar DisplayProfiler{"Display Profiler", false};
    BoolVar AlwaysRecomputeLogLuma{"Graphics/AA/FXAA/Always Recompute Log-Luma", false};
    EnumVar MagnifyPixels{"Graphics/Display/Magnify Pixels", 0, 5, MagnifyLabels};
    EnumVar LightingModel{"LightingModel", 1, 3, ModelLabels};
    BoolVar VSync{"Timing/VSync", true};
    IntVar Grain{"World/Grain %d", 3, 0, 9, 1}; // a name is no format
    IntVar LightGridDim{"World/Light Grid Dim", 16, 11, 32, 8};
    // Range -8 to 0 with step 1: the default 1.0 already sits at the top, so one Decrease gives
    // 0.5, and a read that leaves the value alone shows up as 0.5 rather than 1.
    ExpVar Tiny{"World/Tiny", 1.0f, -8.0f, 0.0f, 1.0f};

    // Every value as text, to tell which ones a load changed.
    std::string Values() const
    {
        std::string text;
        // All thirteen members in declaration order, joined with "|", so a single string compare
        // tells whether a load changed any of them.
        for (const EngineVar* v : std::initializer_list<const EngineVar*>{&ShowWaveTileCounts, &AmbientIntensity,
                                   &ShadowDimX, &SunOrientation, &DisplayFrameRate, &DisplayProfiler,
                                   &AlwaysRecomputeLogLuma, &MagnifyPixels, &LightingModel, &VSync, &Grain, &LightGridDim,
                                   &Tiny})
            text += v->FormatValue() + "|";
        return text;
    }
};

// The newest tree, which every path of the settings tree now reaches. A new
// one replaces all its settings first and only then is the old one freed.
std::unique_ptr<Tree> LiveTree;

Tree& FreshTree()
{
    auto fresh = std::make_unique<Tree>();
    LiveTree = std::move(fresh);
    return *LiveTree;
}

// What the tree above saves with its defaults.
const std::string DefaultFile =
    "   + Application ...\r\n"
    "        + Forward+ ...\r\n"
    "             Show Wave Tile Counts:  off\r\n"
    "        + Lighting ...\r\n"
    "             Ambient Intensity:  1.000000\r\n"
    "             Shadow Dim X:  5000.000000\r\n"
    "             Sun Orientation:  -0.500000\r\n"
    "   Display Frame Rate:  on\r\n"
    "   Display Profiler:  off\r\n"
    "   + Graphics ...\r\n"
    "        + AA ...\r\n"
    "             + FXAA ...\r\n"
    "                  Always Recompute Log-Luma:  off\r\n"
    "        + Display ...\r\n"
    "             Magnify Pixels:  Off\r\n"
    "   LightingModel:  Forward+\r\n"
    "   + Timing ...\r\n"
    "        VSync:  on\r\n"
    "   + World ...\r\n"
    "        Grain %d:  3\r\n"
    "        Light Grid Dim:  16\r\n"
    "        Tiny:  1.000000\r\n";

// Replaces every occurrence of a non-empty from. The search resumes after the inserted text, so a
// to that contains from is not replaced again: Replaced("a", "a", "aa") gives "aa". Text without
// from comes back unchanged.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class SettingsFile : public ::testing::Test {
protected:
    // Runs once for the suite, before any tree is built; the tests below then look up the Save
    // Settings and Load Settings entries directly under the root.
    static void SetUpTestSuite() { EngineTuning::Initialize(); }

    void SetUp() override
    {
        // A fresh tree first, so each test starts from the defaults whatever earlier tests set.
        m_Tree = &FreshTree();
        // mkdtemp fills in the trailing six Xs in place and creates the directory, so the pattern
        // must be a writable array and not a literal.
        char pattern[] = "/tmp/corvadel-settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Directory = pattern;
        m_Previous = std::filesystem::current_path();
        // The settings file is named relative to the working directory, so this makes every save
        // and load touch only the test's own directory.
        std::filesystem::current_path(m_Directory);
    }

    void TearDown() override
    {
        // The old directory is restored first, so the process does not sit in the directory that
        // remove_all is about to delete.
        std::filesystem::current_path(m_Previous);
        std::filesystem::remove_all(m_Directory);
    }

    static std::string ReadFile()
    {
        // Binary mode keeps the CR LF bytes so they compare exactly against DefaultFile; a missing
        // file yields an empty string.
        std::ifstream in("engineTuning.txt", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static void WriteFile(const std::string& text)
    {
        // The temporary stream is flushed and closed at the end of this statement, before any
        // LoadSettings that follows reads the file; binary mode writes the line ends as given.
        std::ofstream("engineTuning.txt", std::ios::binary) << text;
    }

    // Loads the default file with one line's text swapped for another.
    static void LoadEdited(const std::string& from, const std::string& to)
    {
        // Guards against a from that is absent, which would otherwise load the unedited default
        // file and let the test pass without the edit.
        ASSERT_NE(DefaultFile.find(from), std::string::npos) << from;
        WriteFile(Replaced(DefaultFile, from, to));
        EngineTuning::LoadSettings();
    }

    Tree* m_Tree = nullptr;
    std::filesystem::path m_Directory;
    std::filesystem::path m_Previous;
};

TEST_F(SettingsFile, SaveWritesOneLinePerSettingAndNoneForTriggers)
{
    // The expected text shows the layout: groups as "+ Name ..." lines, indents of three spaces
    // and then five more per level, "Name:  value" lines, CR LF endings, children in byte order,
    // and no lines for the two triggers.
    EngineTuning::SaveSettings();
    EXPECT_EQ(ReadFile(), DefaultFile);
}

TEST_F(SettingsFile, SaveAndLoadRoundTrip)
{
    Tree& t = *m_Tree;
    t.ShowWaveTileCounts = true;
    t.AmbientIntensity.Decrease(); // 2^-0.1, not a short decimal
    t.ShadowDimX.Increase();
    for (int i = 0; i < 3; ++i)
        t.SunOrientation.Increase(); // -0.2 with float rounding
    t.DisplayFrameRate = false;
    t.AlwaysRecomputeLogLuma = true;
    t.MagnifyPixels = 4;
    t.LightingModel = 2;
    t.VSync = false;
    t.Grain.Increase();
    t.LightGridDim.Increase();
    t.Tiny.Decrease();
    EngineTuning::SaveSettings();
    // Captured after saving, to compare with the fresh tree once the file is loaded back.
    const std::string saved = t.Values();
    const float ambient = t.AmbientIntensity.GetValue();
    const float orientation = t.SunOrientation;

    // The fresh tree is back at the defaults; the ASSERT_NE proves the load below has something to
    // restore.
    Tree& fresh = FreshTree();
    ASSERT_NE(fresh.Values(), saved);
    EngineTuning::LoadSettings();
    EXPECT_EQ(fresh.Values(), saved);
    // FormatValue shows only six decimals, so the floats are also checked directly to be within
    // 1e-6 of the saved ones.
    EXPECT_NEAR(fresh.AmbientIntensity.GetValue(), ambient, 1e-6f);
    EXPECT_NEAR(float(fresh.SunOrientation), orientation, 1e-6f);
    EXPECT_FALSE(fresh.VSync); // read after the two triggers' failed scans
    // The default 16 plus one step of 8 is 24, inside the range 11 to 32, so this checks the load
    // did not clamp.
    EXPECT_EQ(int32_t(fresh.LightGridDim), 24);
}

TEST_F(SettingsFile, SaveTriggerWritesAndLoadTriggerReads)
{
    FakeInput::Reset();
    EngineTuning::MenuActive = true;
    EngineTuning::SelectedVariable = EngineTuning::RootGroup.FindChild("Save Settings");
    ASSERT_NE(EngineTuning::SelectedVariable, nullptr);
    // Return down this frame and not the last is a fresh press, so Update activates the selected
    // trigger and the file is written.
    FakeInput::Frame({Input::KeyReturn}, 1.0f / 60.0f);
    EngineTuning::Update(1.0f / 60.0f);
    EXPECT_EQ(ReadFile(), DefaultFile);

    WriteFile(Replaced(DefaultFile, "VSync:  on", "VSync:  off"));
    EngineTuning::SelectedVariable = EngineTuning::RootGroup.FindChild("Load Settings");
    ASSERT_NE(EngineTuning::SelectedVariable, nullptr);
    // An empty frame releases Return, so PadA is the only input down and newly pressed when Update
    // runs.
    FakeInput::Frame({}, 1.0f / 60.0f);
    FakeInput::Frame({Input::PadA}, 1.0f / 60.0f);
    EngineTuning::Update(1.0f / 60.0f);
    EXPECT_FALSE(m_Tree->VSync);
}

TEST_F(SettingsFile, BoolWords)
{
    struct Case {
        const char* word;
        bool before, after;
    };
    // yes, true, 1 and on in any letter case read as true, and other short words read as false;
    // "onwards" is longer than a word may be, so the value before the load is kept.
    const Case cases[] = {
        {"YES", false, true}, {"True", false, true}, {"1", false, true}, {"On", false, true},
        {"no", true, false},  {"0", true, false},    {"maybe", true, false},
        {"onwards", false, false}, // too long for a word: kept
    };
    for (const Case& c : cases) {
        Tree& t = FreshTree();
        t.DisplayFrameRate = c.before;
        // Display Profiler is also switched on in the file, so the next line shows whether reading
        // went on after the edited one.
        const std::string text = Replaced(Replaced(DefaultFile, "Display Frame Rate:  on",
                                                   std::string("Display Frame Rate:  ") + c.word),
                                          "Display Profiler:  off", "Display Profiler:  on");
        WriteFile(text);
        EngineTuning::LoadSettings();
        EXPECT_EQ(bool(t.DisplayFrameRate), c.after) << c.word;
        // The next line reads as usual.
        EXPECT_TRUE(t.DisplayProfiler) << c.word;
    }
}

TEST_F(SettingsFile, ExpReadsTheValueAsAnExponent)
{
    // "0.015625" is 2^-6, inside -8..0; "1000" clamps to the top exponent 0, giving 1; "0" has
    // log2 of minus infinity and clamps to -8, giving 1/256; "-3" and "nan" leave the earlier 0.5.
    const std::pair<const char*, float> cases[] = {
        {"0.015625", 0.015625f}, {"1000", 1.0f}, {"0", 1.0f / 256.0f}, {"-3", 0.5f}, {"nan", 0.5f}};
    for (auto [text, value] : cases) {
        Tree& t = FreshTree();
        t.Tiny.Decrease(); // 0.5: shows which reads keep the value
        LoadEdited("Tiny:  1.000000", std::string("Tiny:  ") + text);
        EXPECT_FLOAT_EQ(t.Tiny.GetValue(), value) << text;
    }
}

TEST_F(SettingsFile, NumbersAreClamped)
{
    // 1e9 clamps to the maximum 10000 and -7 to the minimum 1000; for the int setting, 99 clamps
    // to 32 and 3 to 11.
    LoadEdited("Shadow Dim X:  5000.000000", "Shadow Dim X:  1e9");
    EXPECT_FLOAT_EQ(float(m_Tree->ShadowDimX), 10000.0f);
    LoadEdited("Shadow Dim X:  5000.000000", "Shadow Dim X:  -7");
    EXPECT_FLOAT_EQ(float(m_Tree->ShadowDimX), 1000.0f);
    LoadEdited("Light Grid Dim:  16", "Light Grid Dim:  99");
    EXPECT_EQ(int32_t(m_Tree->LightGridDim), 32);
    LoadEdited("Light Grid Dim:  16", "Light Grid Dim:  3");
    EXPECT_EQ(int32_t(m_Tree->LightGridDim), 11);
}

TEST_F(SettingsFile, NanKeepsTheNumber)
{
    // 5000 plus one step of 100 is 5100, which the nan line must leave as it is, while the next
    // line still reads.
    m_Tree->ShadowDimX.Increase();
    LoadEdited("Shadow Dim X:  5000.000000", "Shadow Dim X:  nan");
    EXPECT_FLOAT_EQ(float(m_Tree->ShadowDimX), 5100.0f);
    EXPECT_FLOAT_EQ(float(m_Tree->SunOrientation), -0.5f);
}

TEST_F(SettingsFile, LineFeedsAloneCutTheLastCharacterOfLabels)
{
    Tree& t = *m_Tree;
    t.MagnifyPixels = 3;
    t.LightGridDim.Increase();
    t.DisplayFrameRate = false;
    // Only the enum labels lose their last character when the CR is missing: "Forward+" becomes
    // "Forward", index 0, and "Off" becomes "Of", which keeps 3. The number and bool lines still
    // read, so LightGridDim goes from 24 back to 16 and DisplayFrameRate back to on.
    WriteFile(Replaced(DefaultFile, "\r\n", "\n"));
    EngineTuning::LoadSettings();
    EXPECT_EQ(int32_t(t.LightingModel), 0); // "Forward+" read as "Forward"
    EXPECT_EQ(int32_t(t.MagnifyPixels), 3); // "Of" matches nothing
    EXPECT_EQ(int32_t(t.LightGridDim), 16);
    EXPECT_TRUE(t.DisplayFrameRate);
    EXPECT_TRUE(t.VSync);
}

TEST_F(SettingsFile, LongEnumTextIsIgnoredAndLaterLinesStillRead)
{
    struct Case {
        const char* text;
        int32_t index;
    };
    const Case cases[] = {
        {"8x Zoom", 3},
        {"Side-by-Side", 1}, // twelve characters and the CR fit, but match no label
        {"Side-by-Side1", 1},
        {"16x Zoom16x Zoom16x Zoom", 1},
    };
    for (const Case& c : cases) {
        Tree& t = FreshTree();
        t.MagnifyPixels = 1;
        // LightingModel is set to Deferred, unlike the fresh default, so index 2 shows that the
        // line after the edited one was still read.
        const std::string text = Replaced(Replaced(DefaultFile, "Magnify Pixels:  Off",
                                                   std::string("Magnify Pixels:  ") + c.text),
                                          "LightingModel:  Forward+", "LightingModel:  Deferred");
        WriteFile(text);
        EngineTuning::LoadSettings();
        EXPECT_EQ(int32_t(t.MagnifyPixels), c.index) << c.text;
        EXPECT_EQ(int32_t(t.LightingModel), 2) << c.text;
    }
}

TEST_F(SettingsFile, StrayTriggerLinesOfAnyLengthAreDiscarded)
{
    // Lengths from one to far past a line's size; each pair of trigger lines sits just before the
    // Timing group, so VSync off and Grain 3 show that the rest of the file still reads.
    for (size_t length : {1u, 98u, 99u, 100u, 5000u}) {
        Tree& t = FreshTree();
        const std::string triggers = "   Load Settings:  " + std::string(length, 'L') + "\r\n" +
                                     "   Save Settings:  " + std::string(length, 'S') + "\r\n";
        std::string text = Replaced(DefaultFile, "VSync:  on", "VSync:  off");
        text = Replaced(text, "   + Timing ...\r\n", triggers + "   + Timing ...\r\n");
        WriteFile(text);
        EngineTuning::LoadSettings();
        EXPECT_FALSE(t.VSync) << length;
        EXPECT_EQ(int32_t(t.Grain), 3) << length;
    }
}

// A NUL byte is a character of the text like any other: a value text that
// starts with one once made the enum reader write before its buffer, and
// lengths counted up to one let a long word or line pass as short.
TEST_F(SettingsFile, NulBytesCountAsCharactersOfValueTexts)
{
    using namespace std::string_literals;
    struct Case {
        std::string from, to;
    };
    const Case cases[] = {
        {"Magnify Pixels:  Off", "Magnify Pixels:  \0\r"s},
        {"Magnify Pixels:  Off", "Magnify Pixels:  \0"s},
        {"Magnify Pixels:  Off", "Magnify Pixels:  8x Zoom?\0"s}, // is no "8x Zoom" with a cut-off CR
        {"Magnify Pixels:  Off", "Magnify Pixels:  \0"s + "16x Zoom16x Zoom"},
        {"Display Frame Rate:  on", "Display Frame Rate:  \0"s + "ongoing"},
        {"Display Frame Rate:  on", "Display Frame Rate:  on\0"s},
        // A rest of the line left behind would be read as the next group's header.
        {"   + Timing ...\r\n", "   Load Settings:  \0"s + std::string(500, 'L') + " x\r\n   + Timing ...\r\n"},
    };
    for (const Case& c : cases) {
        Tree& t = FreshTree();
        t.MagnifyPixels = 1;
        t.DisplayFrameRate = false;
        // Every other edit flips a line away from the fresh tree's value, so each expectation
        // below can only pass if that line was really read.
        std::string text = Replaced(DefaultFile, c.from, c.to);
        text = Replaced(text, "Display Profiler:  off", "Display Profiler:  on");
        text = Replaced(text, "LightingModel:  Forward+", "LightingModel:  Deferred");
        text = Replaced(text, "VSync:  on", "VSync:  off");
        WriteFile(text);
        EngineTuning::LoadSettings();
        // The spoilt setting keeps its value; the other one reads the file's.
        const std::string what = c.to.substr(0, 40);
        // Magnify cases keep the 1 set above, while the others read "Off" as index 0; likewise
        // Display cases keep false and the others read "on".
        EXPECT_EQ(int32_t(t.MagnifyPixels), c.from.starts_with("Magnify") ? 1 : 0) << what;
        EXPECT_EQ(bool(t.DisplayFrameRate), !c.from.starts_with("Display")) << what;
        // The lines after the spoilt one read as usual.
        EXPECT_TRUE(t.DisplayProfiler) << what;
        EXPECT_EQ(int32_t(t.LightingModel), 2) << what;
        EXPECT_FALSE(t.VSync) << what;
    }
}

TEST_F(SettingsFile, MissingEmptyAndForeignFilesChangeNothing)
{
    Tree& t = *m_Tree;
    t.ShadowDimX.Increase();
    t.MagnifyPixels = 2;
    t.Tiny.Decrease();
    const std::string before = t.Values();

    // The test's directory is new, so no settings file exists yet.
    EngineTuning::LoadSettings(); // no file
    EXPECT_EQ(t.Values(), before);

    WriteFile("");
    EngineTuning::LoadSettings();
    EXPECT_EQ(t.Values(), before);

    const std::string longLine(100000, 'x');
    const std::string longName(5000, 'n');
    // Overlong lines, group names and setting names, a known name with an overlong value, and a
    // file cut off mid-value; none may change a value or stop the load from returning.
    const std::string foreign[] = {
        longLine,
        longLine + "\r\n" + longLine + "\r\n",
        "   + " + longLine + " ...\r\n" + "        " + longName + ":  " + longLine + "\r\n",
        Replaced(DefaultFile, "Shadow Dim X", longName),
        "   + Application ...\r\n        + Forward+ ...\r\n             Show Wave Tile Counts:  " + longLine,
        std::string("\0\xff\x01%n%s%d\r\n", 12) + longLine,
    };
    for (const std::string& text : foreign) {
        WriteFile(text);
        EngineTuning::LoadSettings();
        EXPECT_EQ(t.Values(), before) << text.substr(0, 40);
    }
}

} // namespace
