/*
 * Keeps a tree of named timing scopes. PushScope finds or creates the named child of the current
 * scope and stamps its CPU start tick and, given a recorder, a GPU start; PopScope stamps the end
 * and returns to the parent, so pushes and pops must pair. Once per frame Update toggles pause,
 * reads the GPU timestamps, walks the tree storing each node's CPU and GPU milliseconds in rolling
 * histories, and sums the root's direct children into totals that it also passes to GraphRenderer.
 * Parents own their children and delete them recursively; Shutdown clears the tree and gives the
 * root a fresh timer.
 */
#include "engine/framework/Profiler.h"

#include <algorithm>

#include "engine/framework/GraphRenderer.h"
#include "engine/framework/Input.h"
#include "engine/framework/SystemClock.h"
#include "engine/graphics/GpuTimeStamps.h"
#include "engine/graphics/Graphics.h"

namespace {

constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;
constexpr size_t kInitialChildBuckets = 8;
constexpr double kMillisecondsPerSecond = 1000.0;

// One FNV-1a step: xor in the byte, then multiply by the prime.
uint64_t HashByte(uint64_t hash, uint8_t byte) { return (hash ^ byte) * kFnvPrime; }

uint64_t HashCodeUnit(uint64_t hash, uint32_t unit)
{
    // Each 16-bit unit is hashed low byte first.
    hash = HashByte(hash, static_cast<uint8_t>(unit & 0xFF));
    return HashByte(hash, static_cast<uint8_t>((unit >> 8) & 0xFF));
}

void DeleteChildren(TimingNode& node)
{
    for (TimingNode* child : node.m_Children)
        delete child; // and its own children with it
    node.m_Children.clear();
    node.m_ChildMap.clear();
}

} // namespace

uint64_t HashScopeName(const std::wstring& name)
{
    uint64_t hash = kFnvOffsetBasis;
    for (const wchar_t character : name) {
        // Wide characters are UTF-32 on some compilers: those beyond the
        // basic plane hash as their UTF-16 surrogate pair.
        const uint32_t codePoint = static_cast<uint32_t>(character);
        // For example U+1F600 gives offset 0xF600, hashed as the pair 0xD83D and 0xDE00, the same
        // as on a compiler with 16-bit wide characters.
        if (codePoint > 0xFFFF) {
            const uint32_t offset = codePoint - 0x10000;
            hash = HashCodeUnit(hash, 0xD800 + (offset >> 10));
            hash = HashCodeUnit(hash, 0xDC00 + (offset & 0x3FF));
        } else {
            hash = HashCodeUnit(hash, codePoint);
        }
    }
    return hash;
}

void TimingHistory::Record(uint32_t index, float value)
{
    // Each value goes into both rings at the frame's slot, and latest is overwritten every time.
    recent[index % kRecentCount] = value;
    extended[index % kExtendedCount] = value;
    latest = value;

    uint32_t count = 0;
    float sum = 0.0f;
    float low = 0.0f;
    float high = 0.0f;
    for (const float sample : recent) {
        // Zero, negative and NaN samples are skipped, so unfilled slots and frames without the
        // scope do not skew the figures: {2, 0, 4} gives average 3, minimum 2 and maximum 4; with
        // nothing left, all three are 0.
        if (!(sample > 0.0f))
            continue;
        low = count == 0 ? sample : std::min(low, sample);
        high = count == 0 ? sample : std::max(high, sample);
        sum += sample;
        ++count;
    }
    average = count > 0 ? sum / static_cast<float>(count) : 0.0f;
    minimum = low;
    maximum = high;
}

TimingNode::TimingNode(const std::wstring& name, TimingNode* parent)
    : m_Name(name), m_Parent(parent), m_ChildMap(kInitialChildBuckets), m_Timer(GpuTimeStamps::AllocateTimer())
{
}

TimingNode::~TimingNode()
{
    for (TimingNode* child : m_Children)
        delete child;
}

TimingNode* TimingNode::FindOrCreateChild(const std::wstring& name)
{
    // The lookup is by name within this parent, so a scope entered every frame keeps one node and
    // its history, while the same name under another parent becomes a separate node.
    const auto found = m_ChildMap.find(name);
    if (found != m_ChildMap.end())
        return found->second;
    auto* child = new TimingNode(name, this);
    m_Children.push_back(child);
    m_ChildMap.emplace(name, child);
    return child;
}

void TimingNode::RecordTimes(uint32_t frameIndex)
{
    // The selection is reported even while paused.
    if (this == Profiler::SelectedScope)
        GraphRenderer::SetSelectedTimer(m_Timer);
    // While paused the histories freeze and the ticks are not cleared, but the children are still
    // walked so that a selected scope deeper in the tree is found.
    if (Profiler::Paused) {
        for (TimingNode* child : m_Children)
            child->RecordTimes(frameIndex);
        return;
    }

    // Ticks times seconds per tick times 1000: 30000 ticks at 1e-7 s give 3 ms.
    const double cpuMs =
        static_cast<double>(m_EndTick - m_StartTick) * SystemClock::SecondsPerTick * kMillisecondsPerSecond;
    m_CpuTime.Record(frameIndex, static_cast<float>(cpuMs));
    m_GpuTime.Record(frameIndex, GpuTimeStamps::GetDuration(m_Timer) * static_cast<float>(kMillisecondsPerSecond));

    for (TimingNode* child : m_Children)
        child->RecordTimes(frameIndex);
    // The ticks are cleared so that a scope not entered next frame records 0, which Record leaves
    // out of its averages.
    m_StartTick = 0;
    m_EndTick = 0;
}

namespace Profiler {

TimingNode RootScope(L"", nullptr);
TimingNode* CurrentScope = &RootScope;
TimingNode* SelectedScope = &RootScope;
bool Paused = false;

TimingHistory FrameGpuTime;
TimingHistory TotalCpuTime;
TimingHistory TotalGpuTime;

BoolVar DisplayFrameRate("Display Frame Rate", true);
BoolVar DisplayProfiler("Display Profiler", false);

void PushScope(const std::wstring& name, CommandRecorder* recorder)
{
    TimingNode* node = CurrentScope->FindOrCreateChild(name);
    CurrentScope = node;
    node->m_StartTick = SystemClock::GetCurrentTick();
    if (recorder != nullptr)
        GpuTimeStamps::WriteStart(*recorder, node->m_Timer);
}

void PopScope(CommandRecorder* recorder)
{
    // A pop without its push would leave the tree: the root stays open.
    if (CurrentScope == &RootScope)
        return;
    CurrentScope->m_EndTick = SystemClock::GetCurrentTick();
    if (recorder != nullptr)
        GpuTimeStamps::WriteStop(*recorder, CurrentScope->m_Timer);
    // The parent becomes current again, so the next push nests beside this scope, not under it.
    CurrentScope = CurrentScope->m_Parent;
}

void Update()
{
    // Pause toggles on the press edge only, so holding the key does not flicker it.
    if (Input::WasJustPressed(Input::PadStart) || Input::WasJustPressed(Input::KeySpace))
        Paused = !Paused;

    // The frame count is cut to 32 bits for the ring indices.
    const uint32_t index = static_cast<uint32_t>(Graphics::GetFrameCount());
    // The results are read before the tree is walked so GetDuration sees them; resolving and
    // restarting comes after the last read.
    GpuTimeStamps::ReadResults();
    RootScope.RecordTimes(index);
    FrameGpuTime.Record(index, GpuTimeStamps::GetDuration(0));
    GpuTimeStamps::ResolveAndRestart();

    float cpu = 0.0f;
    float gpu = 0.0f;
    // Only the root's direct children are summed, since nested scopes already lie inside their
    // parents' times.
    for (const TimingNode* child : RootScope.m_Children) {
        cpu += child->m_CpuTime.latest;
        gpu += child->m_GpuTime.latest;
    }
    TotalCpuTime.Record(index, cpu);
    TotalGpuTime.Record(index, gpu);
    GraphRenderer::RecordSample(cpu, gpu, 0, 0);
}

void Shutdown()
{
    // All nodes are deleted, so the current and selected pointers must go back to the root before
    // anything reads them.
    DeleteChildren(RootScope);
    CurrentScope = &RootScope;
    SelectedScope = &RootScope;
    Paused = false;
    GpuTimeStamps::FreeTimers();
    // FreeTimers also releases the root's timer, so the root needs a new one.
    RootScope.m_Timer = GpuTimeStamps::AllocateTimer();
    RootScope.m_StartTick = 0;
    RootScope.m_EndTick = 0;
    RootScope.m_CpuTime = {};
    RootScope.m_GpuTime = {};
    FrameGpuTime = {};
    TotalCpuTime = {};
    TotalGpuTime = {};
}

} // namespace Profiler
