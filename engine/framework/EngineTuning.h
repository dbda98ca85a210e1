// Typed, process-wide settings, registered by slash-separated path into a
// tree of groups that the keyboard and the pad can walk and step, and that
// the settings file "engineTuning.txt" mirrors.
//
// Settings are usually objects at namespace scope: they construct before main
// in an unknown order, so their registration is deferred until
// EngineTuning::Initialize and immediate afterwards.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Input.h"

class TextWriter;
class VariableGroup;

class EngineVar {
public:
    virtual ~EngineVar() = default;

    virtual void Increase() {}
    virtual void Decrease() {}
    virtual void Activate() {}
    virtual void DrawValue(TextWriter& text);
    virtual std::string FormatValue() const { return {}; }
    virtual void ReadValue(FILE* file, const std::string& settingName) = 0;

    VariableGroup* GetParent() const { return m_GroupPtr; }

    EngineVar(const EngineVar&) = delete;
    EngineVar& operator=(const EngineVar&) = delete;

protected:
    // Groups made by registration and the root: not registered themselves.
    EngineVar() = default;
    explicit EngineVar(const std::string& path);

private:
    friend class VariableGroup;
    VariableGroup* m_GroupPtr = nullptr;
};

class BoolVar : public EngineVar {
public:
    BoolVar(const std::string& path, bool value);

    BoolVar& operator=(bool value) { m_Flag = value; return *this; }
    operator bool() const { return m_Flag; }

    void Increase() override { m_Flag = true; }
    void Decrease() override { m_Flag = false; }
    void Activate() override { m_Flag = !m_Flag; }
    void DrawValue(TextWriter& text) override;
    std::string FormatValue() const override;
    void ReadValue(FILE* file, const std::string& settingName) override;

private:
    bool m_Flag;
};

class NumVar : public EngineVar {
public:
    NumVar(const std::string& path, float value, float minimum, float maximum, float step);

    operator float() const { return m_Value; }

    void Increase() override { m_Value = Clamp(m_Value + m_StepSize); }
    void Decrease() override { m_Value = Clamp(m_Value - m_StepSize); }
    void DrawValue(TextWriter& text) override;
    std::string FormatValue() const override;
    void ReadValue(FILE* file, const std::string& settingName) override;

protected:
    float Clamp(float value) const;

    float m_Value;
    float m_MinValue;
    float m_MaxValue;
    float m_StepSize;
};

// Holds the base-2 logarithm of its value; bounds and step are exponents.
class ExpVar : public NumVar {
public:
    ExpVar(const std::string& path, float value, float minimumExponent, float maximumExponent,
           float stepExponent);

    // The stored float is an exponent: read the value through GetValue.
    operator float() const = delete;
    float GetValue() const;

    void DrawValue(TextWriter& text) override;
    std::string FormatValue() const override;
    void ReadValue(FILE* file, const std::string& settingName) override;
};

class IntVar : public EngineVar {
public:
    IntVar(const std::string& path, int32_t value, int32_t minimum, int32_t maximum, int32_t step);

    operator int32_t() const { return m_Value; }

    void Increase() override { m_Value = Clamp(m_Value + m_StepSize); }
    void Decrease() override { m_Value = Clamp(m_Value - m_StepSize); }
    void DrawValue(TextWriter& text) override;
    std::string FormatValue() const override;
    void ReadValue(FILE* file, const std::string& settingName) override;

private:
    int32_t Clamp(int32_t value) const;

    int32_t m_Value;
    int32_t m_MinValue;
    int32_t m_MaxValue;
    int32_t m_StepSize;
};

// The label array belongs to the declaring module and is not copied.
class EnumVar : public EngineVar {
public:
    EnumVar(const std::string& path, int32_t index, int32_t count, const char* const* labels);

    EnumVar& operator=(int32_t index) { m_Value = ClampIndex(index); return *this; }
    operator int32_t() const { return m_Value; }

    void Increase() override;
    void Decrease() override;
    void DrawValue(TextWriter& text) override;
    std::string FormatValue() const override;
    void ReadValue(FILE* file, const std::string& settingName) override;

private:
    int32_t ClampIndex(int32_t index) const;

    int32_t m_Value;
    int32_t m_EnumLength;
    const char* const* m_EnumLabels;
};

class CallbackTrigger : public EngineVar {
public:
    using Callback = std::function<void(void*)>;

    CallbackTrigger(const std::string& path, Callback callback, void* args = nullptr);

    void Activate() override;
    void DrawValue(TextWriter& text) override;
    void ReadValue(FILE* file, const std::string& settingName) override;

    int32_t GetBangDisplay() const { return m_BangDisplay; }

private:
    Callback m_Callback;
    void* m_Arguments;
    int32_t m_BangDisplay = 0;
};

// Children are ordered by name in unsigned byte order, which is the order of
// navigation and of the settings file. The map does not own them; the groups
// a registration makes are owned by their parent, so the root frees them all.
class VariableGroup : public EngineVar {
public:
    VariableGroup() = default;

    void Increase() override { m_IsExpanded = true; }
    void Decrease() override { m_IsExpanded = false; }
    void Activate() override { m_IsExpanded = !m_IsExpanded; }
    void DrawValue(TextWriter&) override {}
    void ReadValue(FILE*, const std::string&) override {}

    bool IsExpanded() const { return m_IsExpanded; }
    bool HasChildren() const { return !m_Children.empty(); }
    EngineVar* FindChild(const std::string& name) const;
    EngineVar* FirstChild() const;
    // The child just before the given one; null for the first or a stranger.
    EngineVar* ChildBefore(const EngineVar* child) const;

    void AddChild(const std::string& name, EngineVar& child);
    // A new empty group under the name, owned by this group.
    VariableGroup& AddGroup(const std::string& name);
    EngineVar* FindNextAfter(const EngineVar* child) const;
    EngineVar* LastVisibleDescendant();

    void SaveToFile(FILE* file, int32_t indent) const;
    void LoadFromFile(FILE* file);

private:
    bool m_IsExpanded = false;
    std::map<std::string, EngineVar*> m_Children;
    // Kept even once a later registration replaces one under its name.
    std::vector<std::unique_ptr<VariableGroup>> m_CreatedGroups;
};

namespace EngineTuning {

// Deferred registrations reserved for at start; the storage grows past it.
constexpr int32_t MaxDeferredVariables = 1024;

// The top of the tree: no parent, no name, collapsed at start.
extern VariableGroup RootGroup;

// Setting under the cursor (null at start); the keys act only while the menu
// is active (true at start).
extern EngineVar* SelectedVariable;
extern bool MenuActive;

void Initialize();
void Update(float deltaT);

// False when a group segment of the path names a setting that is not a group.
bool RegisterVariable(const std::string& path, EngineVar& var);

void HandleRepeatedInput(Input::DigitalInput input, float deltaT, const std::function<void()>& action);
EngineVar* NextVariable(EngineVar* current);
EngineVar* PreviousVariable(EngineVar* current);

// The actions of the "Save Settings" and "Load Settings" triggers.
void SaveSettings();
void LoadSettings();

} // namespace EngineTuning
