#include "d3d12/FenceWatcher.h"
#include "d3d12/Device.h"
#include "d3d12/Fence.h"

#include <algorithm>

namespace platform::d3d12 {
namespace {

// The watcher wakes this often to notice device loss.
constexpr uint64_t kLossPollNanoseconds = 100'000'000;

} // namespace

void FenceWatcher::Start(Device* device)
{
    m_device = device;
    VkSemaphoreTypeCreateInfo type{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
    type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, &type};
    vkCreateSemaphore(device->Vk(), &info, nullptr, &m_wake);
    m_thread = std::thread([this] { Run(); });
}

void FenceWatcher::Stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    Wake();
    m_thread.join();
    std::lock_guard lock(m_mutex);
    for (const Request& r : m_requests)
        SetEvent(r.event);
    m_requests.clear();
    vkDestroySemaphore(m_device->Vk(), m_wake, nullptr);
    m_wake = VK_NULL_HANDLE;
}

void FenceWatcher::Add(Fence* fence, UINT64 value, HANDLE event)
{
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(Request{fence, value, event});
    }
    Wake();
}

void FenceWatcher::Forget(Fence* fence)
{
    std::unique_lock lock(m_mutex);
    auto gone = std::remove_if(m_requests.begin(), m_requests.end(), [&](const Request& r) {
        if (r.fence != fence)
            return false;
        SetEvent(r.event);
        return true;
    });
    bool removed = gone != m_requests.end();
    m_requests.erase(gone, m_requests.end());
    if (!removed || !m_waiting)
        return;
    // The semaphore may be in the wait that is running: let it end first.
    // A later wait no longer holds it.
    uint64_t running = m_waitNumber;
    lock.unlock();
    Wake();
    lock.lock();
    m_idle.wait(lock, [&] { return !m_waiting || m_waitNumber != running; });
}

void FenceWatcher::Wake()
{
    m_changed.notify_all();
    std::lock_guard lock(m_wakeMutex);
    if (!m_wake || m_device->IsLost())
        return;
    VkSemaphoreSignalInfo signal{VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO};
    signal.semaphore = m_wake;
    signal.value = ++m_wakeValue;
    vkSignalSemaphore(m_device->Vk(), &signal);
}

void FenceWatcher::SetCompletedLocked(bool all)
{
    auto done = std::remove_if(m_requests.begin(), m_requests.end(), [&](const Request& r) {
        if (!all && r.fence->GetCompletedValue() < r.value)
            return false;
        SetEvent(r.event);
        return true;
    });
    m_requests.erase(done, m_requests.end());
}

void FenceWatcher::Run()
{
    std::unique_lock lock(m_mutex);
    std::vector<VkSemaphore> semaphores;
    std::vector<uint64_t> values;
    while (!m_stop) {
        SetCompletedLocked(m_device->IsLost());
        if (m_requests.empty()) {
            m_changed.wait(lock, [&] { return m_stop || !m_requests.empty(); });
            continue;
        }
        semaphores.assign(1, m_wake);
        values.assign(1, m_wakeValue.load() + 1);
        for (const Request& r : m_requests) {
            semaphores.push_back(r.fence->Semaphore());
            values.push_back(r.fence->CountFor(r.value));
        }
        m_waiting = true;
        ++m_waitNumber;
        m_idle.notify_all();
        lock.unlock();
        VkSemaphoreWaitInfo wait{VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
        wait.flags = VK_SEMAPHORE_WAIT_ANY_BIT;
        wait.semaphoreCount = uint32_t(semaphores.size());
        wait.pSemaphores = semaphores.data();
        wait.pValues = values.data();
        VkResult result = vkWaitSemaphores(m_device->Vk(), &wait, kLossPollNanoseconds);
        lock.lock();
        m_waiting = false;
        m_idle.notify_all();
        if (result != VK_SUCCESS && result != VK_TIMEOUT) {
            lock.unlock();
            m_device->MarkLost();
            lock.lock();
        }
    }
}

} // namespace platform::d3d12
