// Per-frame CPU and GPU times of named scopes. A command recorder begun with a
// name opens a scope and closes it when finished, and passes nest their own;
// the scopes form a tree keyed by name under their parent. Profiler::Update,
// the first call of every frame, turns the raw times into histories.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/framework/EngineTuning.h"

class CommandRecorder;

// FNV-1a 64 over the name's UTF-16 code units, two bytes each, low byte first.
uint64_t HashScopeName(const std::wstring& name);

struct ScopeNameHash {
    size_t operator()(const std::wstring& name) const { return static_cast<size_t>(HashScopeName(name)); }
};

// Values in milliseconds for the node histories. Average, minimum and maximum
// are taken over the recent values greater than 0.
class TimingHistory {
public:
    static constexpr uint32_t kRecentCount = 64;
    static constexpr uint32_t kExtendedCount = 256;

    void Record(uint32_t index, float value);

    float recent[kRecentCount] = {};
    float extended[kExtendedCount] = {};
    float latest = 0.0f;
    float average = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
};

class TimingNode {
public:
    TimingNode(const std::wstring& name, TimingNode* parent);
    // A node owns its children.
    ~TimingNode();
    TimingNode(const TimingNode&) = delete;
    TimingNode& operator=(const TimingNode&) = delete;

    // The child of that name, created on first use; children live as long as
    // their parent, and the root's until Profiler::Shutdown or the process's end.
    TimingNode* FindOrCreateChild(const std::wstring& name);
    void RecordTimes(uint32_t frameIndex);

    std::wstring m_Name;
    TimingNode* m_Parent;
    std::vector<TimingNode*> m_Children;
    std::unordered_map<std::wstring, TimingNode*, ScopeNameHash> m_ChildMap;
    int64_t m_StartTick = 0;
    int64_t m_EndTick = 0;
    TimingHistory m_CpuTime;
    TimingHistory m_GpuTime;
    uint32_t m_Timer;
};

namespace Profiler {

extern TimingNode RootScope;
extern TimingNode* CurrentScope;
extern TimingNode* SelectedScope;
extern bool Paused;

// Seconds.
extern TimingHistory FrameGpuTime;
// Milliseconds, summed over the root's children.
extern TimingHistory TotalCpuTime;
extern TimingHistory TotalGpuTime;

extern BoolVar DisplayFrameRate;
extern BoolVar DisplayProfiler;

// With a recorder the scope is timed on the GPU as well.
void PushScope(const std::wstring& name, CommandRecorder* recorder = nullptr);
void PopScope(CommandRecorder* recorder = nullptr);
void Update();
// Frees every scope below the root, takes back the GPU timers and clears the
// histories and the pause: the profiler is as at start again.
void Shutdown();

} // namespace Profiler
