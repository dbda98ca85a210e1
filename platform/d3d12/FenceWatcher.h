// Sets Win32 events when fence values complete (SetEventOnCompletion). One
// thread per device blocks in vkWaitSemaphores on the oldest awaited fence,
// in short slices, and sets the events of every request that has completed.
#pragma once
#include <windows.h>
#include <vulkan/vulkan.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::d3d12 {

class Device;
class Fence;

class FenceWatcher {
public:
    void Start(Device* device);
    // Sets every event still waiting: nothing may wait for ever on a device
    // that is gone.
    void Stop();

    void Add(Fence* fence, UINT64 value, HANDLE event);
    // A fence going away sets its pending events.
    void Forget(Fence* fence);
    // Device loss: complete every request within a slice.
    void Wake();

private:
    struct Request {
        Fence* fence; // a dying fence removes its requests first
        UINT64 value;
        HANDLE event;
    };
    void Run();
    void SetCompletedLocked(bool all);

    Device* m_device = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::condition_variable m_idle;
    bool m_waiting = false;             // Run is inside vkWaitSemaphores
    const Fence* m_waitFence = nullptr; // on this fence's semaphore
    uint64_t m_waitNumber = 0;          // counts those waits
    std::vector<Request> m_requests;
    std::thread m_thread;
    bool m_stop = false;
};

} // namespace platform::d3d12
