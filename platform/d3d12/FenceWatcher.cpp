#include "d3d12/FenceWatcher.h"
#include "d3d12/Device.h"
#include "d3d12/Fence.h"

#include <algorithm>

namespace platform::d3d12 {
namespace {

// Mesa's emulated timelines cannot wait for any one of several semaphores:
// such a wait polls them in a busy loop, a whole core for as long as the
// program waits for its frames. The watcher waits for one request at a time
// instead, in slices this long, so that it sees new requests, other fences
// that complete and device loss within one.
constexpr uint64_t kSliceNanoseconds = 1'000'000;

} // namespace

void FenceWatcher::Start(Device* device)
{
    m_device = device;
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
    if (!removed || !m_waiting || m_waitFence != fence)
        return;
    // Its semaphore is in the wait that is running, which ends within a
    // slice; a later wait no longer holds it.
    uint64_t running = m_waitNumber;
    m_idle.wait(lock, [&] { return !m_waiting || m_waitNumber != running; });
}

void FenceWatcher::Wake()
{
    m_changed.notify_all();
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
    while (!m_stop) {
        SetCompletedLocked(m_device->IsLost());
        if (m_requests.empty()) {
            m_changed.wait(lock, [&] { return m_stop || !m_requests.empty(); });
            continue;
        }
        // The oldest request: one Vulkan queue runs the work in order, so it
        // is mostly the next to complete.
        const Request& next = m_requests.front();
        VkSemaphore semaphore = next.fence->Semaphore();
        uint64_t count = next.fence->CountFor(next.value);
        m_waitFence = next.fence;
        m_waiting = true;
        ++m_waitNumber;
        lock.unlock();
        VkSemaphoreWaitInfo wait{VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
        wait.semaphoreCount = 1;
        wait.pSemaphores = &semaphore;
        wait.pValues = &count;
        VkResult result = vkWaitSemaphores(m_device->Vk(), &wait, kSliceNanoseconds);
        lock.lock();
        m_waiting = false;
        m_waitFence = nullptr;
        m_idle.notify_all();
        if (result != VK_SUCCESS && result != VK_TIMEOUT) {
            lock.unlock();
            m_device->MarkLost();
            lock.lock();
        }
    }
}

} // namespace platform::d3d12
