/*
 * Keeps every tunable setting in one tree of groups, and lets the pad and keyboard walk and change
 * it and a text file save and restore it. A setting built before Initialize is queued in a
 * function-local list. Initialize registers the queue, and any later setting registers at once
 * through RegisterVariable, which splits the path on '/' and creates the groups it lacks. Update
 * maps held inputs to actions that move SelectedVariable through NextVariable and
 * PreviousVariable, or step and activate the selected setting. SaveSettings writes the tree depth
 * first in each group's name order; LoadSettings reads it back in that same order, so the file
 * only restores a tree of the same shape.
 */
#include "EngineTuning.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "TextRenderer.h"

namespace {

// Keys stepping faster once held this long, and the step rates before and after.
constexpr float FastRepeatHoldTime = 2.0f;
// Rates are actions per second of holding: see HandleRepeatedInput for how the hold time is cut
// into steps.
constexpr float SlowRepeatRate = 5.0f;
constexpr float FastRepeatRate = 20.0f;

// The trigger's spinner turns for this many draws after it fires.
constexpr int32_t TriggerBangFrames = 64;

// The file writes a child at its group's indent plus this step, in spaces before the name.
constexpr int32_t FileRootIndent = 2;
constexpr int32_t FileIndentStep = 5;
constexpr const char* SettingsFileName = "engineTuning.txt";

// Longest value texts the file reader accepts; the enum text includes the CR
// of the line end.
constexpr size_t MaxBoolWordLength = 5;
// A 12-character label plus its CR fits; a 13-character label cannot be read back.
constexpr size_t MaxEnumTextLength = 13;
// Matches the width of the %99 conversion in the trigger's scan format.
constexpr size_t TriggerTextLength = 99;

// A setting built before Initialize, with the path it will be registered under.
struct DeferredRegistration {
    std::string path;
    EngineVar* var;
};

// Settings of other translation units register from their static
// constructors, before or after this file's: a function-local static is
// constructed on first use whatever the order.
std::vector<DeferredRegistration>& DeferredRegistrations()
{
    // The lambda runs once, on first use, so the reserve happens before the first push_back.
    static std::vector<DeferredRegistration> registrations = [] {
        std::vector<DeferredRegistration> reserved;
        reserved.reserve(EngineTuning::MaxDeferredVariables);
        return reserved;
    }();
    return registrations;
}

// A setting's name becomes part of a scan format: its '%' must match itself.
std::string ScanFormat(const char* prefix, const std::string& name, const char* suffix)
{
    // For example the name "50%" between "\n" and ": %f" gives "\n50%%: %f". The leading "\n" in a
    // scan format skips any run of white space, including the previous line end and the indent.
    std::string format = prefix;
    for (char c : name) {
        format += c;
        if (c == '%')
            format += '%';
    }
    format += suffix;
    return format;
}

// ASCII-only case folding; a prefix does not match, because both strings must end together.
bool EqualsIgnoringCase(const char* a, const char* b)
{
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    for (; *a && *b; ++a, ++b) {
        if (lower(*a) != lower(*b))
            return false;
    }
    return *a == *b;
}

// Characters a string conversion read, from the %n counts around it: the
// file may hold NUL bytes, which strlen would stop at.
size_t ReadLength(int start, int end)
{
    // The two %n values are offsets in the same scan, so the difference is never negative.
    return static_cast<size_t>(end - start);
}

// Output longer than 63 characters is cut to fit the buffer.
std::string Printed(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

} // namespace

namespace EngineTuning {

// The number of deferred registrations while 0 or more; -1 once Initialize
// has run. Constant-initialised, so valid before any static constructor.
constinit int32_t DeferredVariableCount = 0;

// Registered settings are stored here by pointer only; the root owns just the groups registration
// makes.
VariableGroup RootGroup;
EngineVar* SelectedVariable = nullptr;
bool MenuActive = true;

// Triggers also register through EngineVar(path), so these two are queued like any other setting
// until Initialize.
CallbackTrigger LoadSettingsTrigger("Load Settings", [](void*) { LoadSettings(); });
CallbackTrigger SaveSettingsTrigger("Save Settings", [](void*) { SaveSettings(); });

} // namespace EngineTuning

// ---------------------------------------------------------------------------
// The setting classes

EngineVar::EngineVar(const std::string& path)
{
    using namespace EngineTuning;
    // Before Initialize the tree may not be constructed yet, so only the queue is touched.
    if (DeferredVariableCount >= 0) {
        DeferredRegistrations().push_back({path, this});
        ++DeferredVariableCount;
        return;
    }
    RegisterVariable(path, *this);
}

// Settings without a drawn value, such as the base class, draw nothing.
void EngineVar::DrawValue(TextWriter&) {}

BoolVar::BoolVar(const std::string& path, bool value) : EngineVar(path), m_Flag(value) {}

void BoolVar::DrawValue(TextWriter& text)
{
    text.DrawFormattedString("[%c]", m_Flag ? 'X' : '-');
}

std::string BoolVar::FormatValue() const
{
    return m_Flag ? "on" : "off";
}

// A missing or different name makes fscanf return 0 and leaves the flag as it was.
void BoolVar::ReadValue(FILE* file, const std::string& settingName)
{
    // One character more than a valid word, to tell a long word from a fit.
    char word[MaxBoolWordLength + 2] = {};
    int start = 0;
    int end = 0;
    const std::string format = ScanFormat("\n ", settingName, ": %n%6s%n");
    if (std::fscanf(file, format.c_str(), &start, word, &end) != 1)
        return;
    // For example "enabled": %6s stops at "enable", length 6 exceeds 5, the trailing "d" is
    // skipped and the flag keeps its value. A fitting word that is not a true word, such as "off"
    // or "xyz", sets the flag false.
    const size_t length = ReadLength(start, end);
    if (length > MaxBoolWordLength) {
        // Leave the rest of the word out of the next setting's scan.
        std::fscanf(file, "%*[^ \t\r\n\v\f]");
        return;
    }
    // A word holding a NUL byte is none of the words for true.
    m_Flag = std::strlen(word) == length &&
             (EqualsIgnoringCase(word, "1") || EqualsIgnoringCase(word, "on") || EqualsIgnoringCase(word, "yes") ||
              EqualsIgnoringCase(word, "true"));
}

NumVar::NumVar(const std::string& path, float value, float minimum, float maximum, float step)
    : EngineVar(path), m_MinValue(minimum), m_MaxValue(maximum), m_StepSize(step)
{
    // A start value outside the bounds is clamped; a NaN start value becomes the minimum (see
    // Clamp).
    m_Value = Clamp(value);
}

float NumVar::Clamp(float value) const
{
    // Comparisons with NaN are false: NaN > max fails and std::max(min, NaN) returns min, so NaN
    // maps to the minimum.
    return value > m_MaxValue ? m_MaxValue : std::max(m_MinValue, value);
}

void NumVar::DrawValue(TextWriter& text)
{
    text.DrawFormattedString("%-11f", m_Value);
}

std::string NumVar::FormatValue() const
{
    return Printed("%f", m_Value);
}

void NumVar::ReadValue(FILE* file, const std::string& settingName)
{
    float value = 0.0f;
    // %f also reads "inf", which Clamp turns into the maximum; NaN is refused so the old value
    // stays.
    const std::string format = ScanFormat("\n", settingName, ": %f");
    if (std::fscanf(file, format.c_str(), &value) != 1 || std::isnan(value))
        return;
    m_Value = Clamp(value);
}

// The value is stored as its base-2 exponent: 8 is held as 3. With step 0.5 one Increase makes the
// exponent 3.5, so GetValue returns about 11.31.
ExpVar::ExpVar(const std::string& path, float value, float minimumExponent, float maximumExponent,
               float stepExponent)
    : NumVar(path, std::log2(value), minimumExponent, maximumExponent, stepExponent)
{
}

float ExpVar::GetValue() const
{
    return std::exp2(m_Value);
}

void ExpVar::DrawValue(TextWriter& text)
{
    text.DrawFormattedString("%-11f", GetValue());
}

std::string ExpVar::FormatValue() const
{
    return Printed("%f", GetValue());
}

void ExpVar::ReadValue(FILE* file, const std::string& settingName)
{
    float value = 0.0f;
    const std::string format = ScanFormat("\n", settingName, ": %f");
    if (std::fscanf(file, format.c_str(), &value) != 1)
        return;
    // A negative or NaN value has no exponent; 0 gives -infinity, the minimum.
    const float exponent = std::log2(value);
    if (std::isnan(exponent))
        return;
    m_Value = Clamp(exponent);
}

IntVar::IntVar(const std::string& path, int32_t value, int32_t minimum, int32_t maximum, int32_t step)
    : EngineVar(path), m_MinValue(minimum), m_MaxValue(maximum), m_StepSize(step)
{
    // Clamping here keeps m_Value within [m_MinValue, m_MaxValue] from the start.
    m_Value = Clamp(value);
}

int32_t IntVar::Clamp(int32_t value) const
{
    return value > m_MaxValue ? m_MaxValue : std::max(m_MinValue, value);
}

void IntVar::DrawValue(TextWriter& text)
{
    text.DrawFormattedString("%-11d", m_Value);
}

std::string IntVar::FormatValue() const
{
    char text[16];
    std::snprintf(text, sizeof(text), "%d", m_Value);
    return text;
}

void IntVar::ReadValue(FILE* file, const std::string& settingName)
{
    int32_t value = 0;
    const std::string format = ScanFormat("\n", settingName, ": %d");
    if (std::fscanf(file, format.c_str(), &value) != 1)
        return;
    m_Value = Clamp(value);
}

// Null labels or a negative count leave zero labels, so the value is never used to index.
EnumVar::EnumVar(const std::string& path, int32_t index, int32_t count, const char* const* labels)
    : EngineVar(path), m_EnumLength(labels != nullptr ? std::max(count, 0) : 0), m_EnumLabels(labels)
{
    m_Value = ClampIndex(index);
}

// Without labels the index stays 0 and indexes nothing.
int32_t EnumVar::ClampIndex(int32_t index) const
{
    // With 3 labels, index 7 becomes 2 and index -4 becomes 0; with none, -1 becomes 0.
    if (index >= m_EnumLength)
        index = m_EnumLength - 1;
    return std::max(index, 0);
}

void EnumVar::Increase()
{
    // Wraps: index 2 of 3 goes to 0.
    if (m_EnumLength > 0)
        m_Value = (m_Value + 1) % m_EnumLength;
}

void EnumVar::Decrease()
{
    // Adding the length before subtracting keeps the operand non-negative: 0 of 3 goes to 2, not
    // -1.
    if (m_EnumLength > 0)
        m_Value = (m_Value + m_EnumLength - 1) % m_EnumLength;
}

void EnumVar::DrawValue(TextWriter& text)
{
    // m_Value is in [0, m_EnumLength) here, since ClampIndex and the wrapping steps keep it so.
    if (m_EnumLength > 0)
        text.DrawString(m_EnumLabels[m_Value]);
}

std::string EnumVar::FormatValue() const
{
    if (m_EnumLength <= 0)
        return {};
    return m_EnumLabels[m_Value];
}

void EnumVar::ReadValue(FILE* file, const std::string& settingName)
{
    // 14 characters for %14 plus the terminator; 14 read means the text was too long.
    char text[MaxEnumTextLength + 2] = {};
    int start = 0;
    int end = 0;
    const std::string format = ScanFormat("\n", settingName, ": %n%14[^\n]%n");
    if (std::fscanf(file, format.c_str(), &start, text, &end) != 1)
        return;
    const size_t length = ReadLength(start, end);
    if (length > MaxEnumTextLength) {
        std::fscanf(file, "%*[^\n]");
        return;
    }
    // The text ends in the CR of the line end; the scan read at least one
    // character. NUL bytes before it are part of the text.
    const size_t labelLength = length - 1;
    for (int32_t i = 0; i < m_EnumLength; ++i) {
        const char* label = m_EnumLabels[i];
        // For example the line "High\r" reads 5 characters, labelLength 4, and matches "High".
        // With no match, the value stays unchanged.
        if (std::strlen(label) == labelLength && std::memcmp(text, label, labelLength) == 0) {
            m_Value = i;
            return;
        }
    }
}

CallbackTrigger::CallbackTrigger(const std::string& path, Callback callback, void* args)
    : EngineVar(path), m_Callback(std::move(callback)), m_Arguments(args)
{
}

void CallbackTrigger::Activate()
{
    if (m_Callback)
        m_Callback(m_Arguments);
    // Starts the spinner: 64 draws at one turn step per 8 draws.
    m_BangDisplay = TriggerBangFrames;
}

void CallbackTrigger::DrawValue(TextWriter& text)
{
    // A spinner that turns for a while after the trigger fired.
    static const char kSpinner[] = "-\\|/";
    // Index (counter/8)%4: 64 shows '-', 56 shows '/', and 0 leaves '-' showing for good.
    text.DrawFormattedString("[%c]", kSpinner[(m_BangDisplay / 8) % 4]);
    if (m_BangDisplay > 0)
        --m_BangDisplay;
}

void CallbackTrigger::ReadValue(FILE* file, const std::string& settingName)
{
    // Triggers have no line: the scan only skips white space, or discards a
    // stray line of any length.
    char text[TriggerTextLength + 1];
    int start = 0;
    int end = 0;
    const std::string format = ScanFormat("\n", settingName, ": %n%99[^\n]%n");
    // Exactly 99 characters read means the line may go on, so its rest is skipped.
    if (std::fscanf(file, format.c_str(), &start, text, &end) == 1 && ReadLength(start, end) == TriggerTextLength)
        std::fscanf(file, "%*[^\n]");
}

// ---------------------------------------------------------------------------
// The tree

EngineVar* VariableGroup::FindChild(const std::string& name) const
{
    auto it = m_Children.find(name);
    return it != m_Children.end() ? it->second : nullptr;
}

EngineVar* VariableGroup::FirstChild() const
{
    return m_Children.empty() ? nullptr : m_Children.begin()->second;
}

// A linear walk in name order, holding the entry seen last.
EngineVar* VariableGroup::ChildBefore(const EngineVar* child) const
{
    EngineVar* previous = nullptr;
    for (const auto& entry : m_Children) {
        if (entry.second == child)
            return previous;
        previous = entry.second;
    }
    return nullptr;
}

void VariableGroup::AddChild(const std::string& name, EngineVar& child)
{
    // A second setting under the same name replaces the first in the map; the replaced one keeps
    // its parent pointer.
    m_Children[name] = &child;
    child.m_GroupPtr = this;
}

VariableGroup& VariableGroup::AddGroup(const std::string& name)
{
    // The unique_ptr in m_CreatedGroups keeps the group alive as long as this group.
    VariableGroup& group = *m_CreatedGroups.emplace_back(std::make_unique<VariableGroup>());
    AddChild(name, group);
    return group;
}

// Climbs while the child is the last in its group: in root{A{a1,a2},B}, after a2 comes B. Null
// when the child is not in the group or nothing follows up to the root.
EngineVar* VariableGroup::FindNextAfter(const EngineVar* child) const
{
    const VariableGroup* group = this;
    while (group != nullptr) {
        auto it = std::find_if(group->m_Children.begin(), group->m_Children.end(),
                               [child](const auto& entry) { return entry.second == child; });
        if (it == group->m_Children.end())
            return nullptr;
        if (++it != group->m_Children.end())
            return it->second;
        child = group;
        group = group->GetParent();
    }
    return nullptr;
}

// Descends through last children while they are expanded groups; a group with no children returns
// itself.
EngineVar* VariableGroup::LastVisibleDescendant()
{
    VariableGroup* group = this;
    while (group->HasChildren()) {
        EngineVar* last = group->m_Children.rbegin()->second;
        auto* lastGroup = dynamic_cast<VariableGroup*>(last);
        if (lastGroup == nullptr || !lastGroup->IsExpanded())
            return last;
        group = lastGroup;
    }
    return group;
}

// At indent 2 a setting prints as "   Speed:  1.000000\r\n", since %*c pads one space to the
// width. Groups print a "+ name ..." header and recurse 5 columns deeper; triggers print nothing.
void VariableGroup::SaveToFile(FILE* file, int32_t indent) const
{
    for (const auto& [name, child] : m_Children) {
        if (auto* group = dynamic_cast<const VariableGroup*>(child)) {
            std::fprintf(file, "%*c + %s ...\r\n", indent, ' ', name.c_str());
            group->SaveToFile(file, indent + FileIndentStep);
        } else if (dynamic_cast<const CallbackTrigger*>(child) == nullptr) {
            std::fprintf(file, "%*c %s:  %s\r\n", indent, ' ', name.c_str(), child->FormatValue().c_str());
        }
    }
}

// The file is read in this map order, with no lookup by name, so the file must list entries as
// SaveToFile wrote them.
void VariableGroup::LoadFromFile(FILE* file)
{
    for (const auto& [name, child] : m_Children) {
        if (auto* group = dynamic_cast<VariableGroup*>(child)) {
            // A header is consumed as one line, whatever it holds.
            std::fscanf(file, "%*s %*[^\n]");
            group->LoadFromFile(file);
        } else {
            child->ReadValue(file, name);
        }
    }
}

// ---------------------------------------------------------------------------
// Registration, key handling and the settings file

namespace EngineTuning {

namespace {

enum class MenuAction { Increase, Decrease, Next, Previous };

struct MenuBinding {
    Input::DigitalInput input;
    MenuAction action;
};

// Order matters: each action sees the selection the earlier ones left.
constexpr MenuBinding MenuBindings[] = {
    {Input::PadDpadRight, MenuAction::Increase}, {Input::PadDpadLeft, MenuAction::Decrease},
    {Input::PadDpadDown, MenuAction::Next},      {Input::PadDpadUp, MenuAction::Previous},
    {Input::KeyRight, MenuAction::Increase},     {Input::KeyLeft, MenuAction::Decrease},
    {Input::KeyDown, MenuAction::Next},          {Input::KeyUp, MenuAction::Previous},
};

// Update calls this only with a non-null SelectedVariable.
void RunMenuAction(MenuAction action)
{
    switch (action) {
    case MenuAction::Increase: SelectedVariable->Increase(); break;
    case MenuAction::Decrease: SelectedVariable->Decrease(); break;
    case MenuAction::Next: SelectedVariable = NextVariable(SelectedVariable); break;
    case MenuAction::Previous: SelectedVariable = PreviousVariable(SelectedVariable); break;
    }
}

} // namespace

void Initialize()
{
    auto& deferred = DeferredRegistrations();
    // Registers in construction order; a second call finds -1 and registers nothing.
    for (int32_t n = 0; n < DeferredVariableCount; ++n)
        RegisterVariable(deferred[n].path, *deferred[n].var);
    // From here on the EngineVar constructor registers at once.
    DeferredVariableCount = -1;
    deferred.clear();
    deferred.shrink_to_fit();
}

bool RegisterVariable(const std::string& path, EngineVar& var)
{
    VariableGroup* group = &RootGroup;
    size_t segmentStart = 0;
    // "Graphics/SSAO/Enable" walks or creates Graphics and SSAO and adds Enable to SSAO; a path
    // without '/' goes into the root.
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', segmentStart)) {
        const std::string segment = path.substr(segmentStart, slash - segmentStart);
        segmentStart = slash + 1;
        EngineVar* child = group->FindChild(segment);
        if (child == nullptr) {
            group = &group->AddGroup(segment);
            continue;
        }
        // A setting is no group: a path through it is refused.
        group = dynamic_cast<VariableGroup*>(child);
        if (group == nullptr)
            return false;
    }
    // The last segment is added even when it names an existing entry, replacing it.
    group->AddChild(path.substr(segmentStart), var);
    return true;
}

void HandleRepeatedInput(Input::DigitalInput input, float deltaT, const std::function<void()>& action)
{
    if (!Input::IsHeld(input))
        return;
    const float holdTime = Input::GetHoldDuration(input);
    // A hold time of exactly 0 counts as the first press and acts once.
    if (holdTime == 0.0f) {
        action();
        return;
    }
    const float rate = holdTime >= FastRepeatHoldTime ? FastRepeatRate : SlowRepeatRate;
    // Acts whenever rate times hold time crosses an integer: at rate 5, hold 0.21 and deltaT 0.02,
    // floor(1.05)=1 beats floor(0.95)=0. After 2 seconds held, 20 actions a second.
    if (std::floor(rate * holdTime) > std::floor(rate * (holdTime - deltaT)))
        action();
}

void Update(float deltaT)
{
    if (Input::WasJustPressed(Input::PadBack) || Input::WasJustPressed(Input::KeyBackspace))
        MenuActive = !MenuActive;
    if (!MenuActive)
        return;

    // The root is never a selection: it is replaced by its first child, and an empty tree does
    // nothing.
    if (SelectedVariable == nullptr || SelectedVariable == &RootGroup)
        SelectedVariable = RootGroup.FirstChild();
    if (SelectedVariable == nullptr)
        return;

    for (const MenuBinding& binding : MenuBindings)
        HandleRepeatedInput(binding.input, deltaT, [&binding] { RunMenuAction(binding.action); });

    // Activation toggles a flag, opens or closes a group, or fires a trigger.
    if (Input::WasJustPressed(Input::PadA) || Input::WasJustPressed(Input::KeyReturn))
        SelectedVariable->Activate();
}

EngineVar* NextVariable(EngineVar* current)
{
    auto* group = dynamic_cast<VariableGroup*>(current);
    // An expanded group with children is entered; otherwise the walk moves on to the next entry
    // after it.
    if (group != nullptr && group->IsExpanded() && group->HasChildren())
        return group->FirstChild();

    // The root has no parent: the selection stays.
    VariableGroup* parent = current->GetParent();
    if (parent == nullptr)
        return current;
    EngineVar* next = parent->FindNextAfter(current);
    return next != nullptr ? next : current;
}

// Steps into the last visible entry of an expanded previous sibling, or up to the parent from a
// first child. Stepping up to the root is undone by Update, which selects the root's first child
// again.
EngineVar* PreviousVariable(EngineVar* current)
{
    VariableGroup* parent = current->GetParent();
    if (parent == nullptr)
        return current;

    EngineVar* result = nullptr;
    if (EngineVar* previous = parent->ChildBefore(current)) {
        auto* previousGroup = dynamic_cast<VariableGroup*>(previous);
        result = (previousGroup != nullptr && previousGroup->IsExpanded())
                     ? previousGroup->LastVisibleDescendant()
                     : previous;
    } else if (parent->FirstChild() == current) {
        result = parent;
    }
    return result != nullptr ? result : current;
}

void SaveSettings()
{
    // Binary mode writes the "\r\n" line ends as given; a file that will not open is skipped
    // silently.
    FILE* file = std::fopen(SettingsFileName, "wb");
    if (file == nullptr)
        return;
    RootGroup.SaveToFile(file, FileRootIndent);
    std::fclose(file);
}

void LoadSettings()
{
    FILE* file = std::fopen(SettingsFileName, "rb");
    if (file == nullptr)
        return;
    RootGroup.LoadFromFile(file);
    std::fclose(file);
}

} // namespace EngineTuning
