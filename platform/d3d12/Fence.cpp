/*
 * Implements a D3D12 fence on a Vulkan timeline semaphore whose counter counts signals, with a
 * deque of (count, value) pairs translating between signal counts and D3D12 values. IssueSignal
 * appends a pair before its signal is submitted. GetCompletedValue reads the counter and pops
 * pairs it has passed, so the front holds the completed value. CountFor gives the counter value a
 * wait must reach. Every deque access holds m_mutex. Waits with an event go to the device's
 * watcher, waits without one block here in polling slices, and Signal hands CPU signals to the
 * device's scheduler.
 */
#include "d3d12/Fence.h"
#include "d3d12/Device.h"

namespace platform::d3d12 {
namespace {

// Blocking waits wake this often to notice device loss.
constexpr uint64_t kLossPollNanoseconds = 100'000'000;

} // namespace

// The initial value is recorded against count 0, the counter a new timeline starts at. For
// example, Create with 5 gives the deque {(0,5)}, and GetCompletedValue returns 5 before any
// signal.
HRESULT Fence::Create(Device* device, UINT64 initialValue, Fence** out)
{
    Fence* fence = new Fence(device);
    VkSemaphoreTypeCreateInfo type{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
    type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, &type};
    if (vkCreateSemaphore(device->Vk(), &info, nullptr, &fence->m_semaphore) != VK_SUCCESS) {
        // The handle is cleared before Release, so the destructor hands the scheduler a null
        // handle.
        fence->m_semaphore = VK_NULL_HANDLE;
        fence->Release();
        return E_OUTOFMEMORY;
    }
    fence->m_issued.push_back(Issued{0, initialValue});
    *out = fence;
    return S_OK;
}

Fence::~Fence()
{
    // Forget runs before the semaphore is handed to the scheduler, so no watcher wait still names
    // it.
    m_device->Watcher().Forget(this);
    m_device->Scheduler().Dispose(VK_OBJECT_TYPE_SEMAPHORE, m_semaphore);
}

void Fence::OnNameChanged()
{
    m_device->SetDebugName(VK_OBJECT_TYPE_SEMAPHORE, reinterpret_cast<uint64_t>(m_semaphore), m_name);
}

UINT64 Fence::IssuedValue()
{
    std::lock_guard lock(m_mutex);
    // The deque is never empty: Create pushes one entry, and GetCompletedValue always leaves one.
    return m_issued.back().value;
}

bool Fence::IssueSignal(UINT64 value, uint64_t* count)
{
    std::lock_guard lock(m_mutex);
    // A timeline only grows; D3D12 would let the value fall, which nothing in
    // this program relies on.
    if (value <= m_issued.back().value)
        return false;
    *count = m_issued.back().count + 1;
    // For example, from {(0,5)}, IssueSignal(8) gives count 1 and the deque {(0,5),(1,8)}. A
    // second IssueSignal(8) returns false.
    m_issued.push_back(Issued{*count, value});
    return true;
}

uint64_t Fence::CountFor(UINT64 value)
{
    std::lock_guard lock(m_mutex);
    // Both fields increase, so the first entry whose value reaches `value` has the smallest count
    // that reaches it. With {(0,5),(1,8),(2,20)}, CountFor(10) gives 2 and CountFor(30) gives 3.
    for (const Issued& issued : m_issued)
        if (issued.value >= value)
            return issued.count;
    return m_issued.back().count + 1;
}

UINT64 STDMETHODCALLTYPE Fence::GetCompletedValue()
{
    // A removed device reports every value as reached, as D3D12 does.
    if (m_device->IsLost())
        return ~UINT64(0);
    uint64_t count = 0;
    // A failed counter read is treated as device loss.
    if (vkGetSemaphoreCounterValue(m_device->Vk(), m_semaphore, &count) != VK_SUCCESS) {
        m_device->MarkLost();
        return ~UINT64(0);
    }
    std::lock_guard lock(m_mutex);
    // With {(0,5),(1,8),(2,20)} and counter 1, (0,5) is popped and 8 is returned. The size check
    // keeps the last entry.
    while (m_issued.size() > 1 && m_issued[1].count <= count)
        m_issued.pop_front();
    return m_issued.front().value;
}

HRESULT STDMETHODCALLTYPE Fence::SetEventOnCompletion(UINT64 value, HANDLE event)
{
    if (GetCompletedValue() >= value) {
        if (event)
            SetEvent(event);
        return S_OK;
    }
    if (event) {
        m_device->Watcher().Add(this, value, event);
        return S_OK;
    }
    // No event: block until the value is reached.
    while (!m_device->IsLost() && GetCompletedValue() < value) {
        // The count is taken again on each pass, because the signal for `value` may be issued
        // during the wait. Each wait lasts at most kLossPollNanoseconds before loss and completion
        // are checked again.
        uint64_t count = CountFor(value);
        VkSemaphoreWaitInfo wait{VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
        wait.semaphoreCount = 1;
        wait.pSemaphores = &m_semaphore;
        wait.pValues = &count;
        VkResult result = vkWaitSemaphores(m_device->Vk(), &wait, kLossPollNanoseconds);
        // A timeout just loops. Any other error marks the device lost, which ends the loop.
        if (result != VK_SUCCESS && result != VK_TIMEOUT)
            m_device->MarkLost();
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Fence::Signal(UINT64 value)
{
    m_device->Scheduler().CpuSignal(this, value);
    // Loss is checked after the scheduler call, so a signal that loses the device reports removal.
    return m_device->IsLost() ? DXGI_ERROR_DEVICE_REMOVED : S_OK;
}

} // namespace platform::d3d12
