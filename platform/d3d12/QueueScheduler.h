// The one Vulkan queue behind every D3D12 queue of a device. Each D3D12 queue
// is a stream of executions, signals and waits; a stream's work goes to
// Vulkan in its own order, and a wait holds the stream back until the awaited
// fence value has at least been submitted (or set from the CPU), so one
// queue never blocks on a signal queued behind it.
//
// It also owns deferred destruction: a Vulkan object handed to Dispose lives
// until every operation queued before the hand-over has completed.
#pragma once
#include <vulkan/vulkan.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::d3d12 {

class Device;
class Fence;

class QueueScheduler {
public:
    void Initialize(Device* device);
    void Shutdown();

    // A new stream for a D3D12 queue; streams live as long as the device.
    uint32_t AddStream();
    void Execute(uint32_t stream, std::vector<VkCommandBuffer> buffers);
    void Signal(uint32_t stream, Fence* fence, uint64_t value);
    void Wait(uint32_t stream, Fence* fence, uint64_t value);
    // Fence::Signal from the CPU; may release waiting streams.
    void CpuSignal(Fence* fence, uint64_t value);
    // Runs `buffer` in the stream's order, waiting for `acquired` and
    // signalling `rendered` (binary semaphores), then calls `present` with
    // the queue right after that submission, under the queue's lock. It gets
    // false when nothing was submitted (a lost device): `rendered` will never
    // be signalled.
    using PresentCall = std::function<void(VkQueue queue, bool submitted)>;
    void Present(uint32_t stream, VkCommandBuffer buffer, VkSemaphore acquired, VkSemaphore rendered,
                 PresentCall present);

    // Records and submits device-internal work (zero fills) at once.
    void SubmitInternal(const std::function<void(VkCommandBuffer)>& record);

    void Dispose(VkObjectType type, uint64_t handle);
    template <class Handle>
    void Dispose(VkObjectType type, Handle handle)
    {
        if (handle != VK_NULL_HANDLE)
            Dispose(type, reinterpret_cast<uint64_t>(handle));
    }

    // Destroys what no queued work can use any more.
    void Collect();
    void WaitIdle();
    void OnDeviceLost();

private:
    enum class OpKind { Execute, Signal, Wait, Present };
    struct Op {
        OpKind kind;
        uint64_t id;
        std::vector<VkCommandBuffer> buffers;
        Fence* fence = nullptr; // referenced while queued
        uint64_t value = 0;
        VkSemaphore acquired = VK_NULL_HANDLE;
        VkSemaphore rendered = VK_NULL_HANDLE;
        PresentCall present;
    };
    struct Stream {
        std::deque<Op> ops;
        std::vector<VkSemaphoreSubmitInfo> waits;
    };
    struct InFlight {
        uint64_t serial;
        uint64_t firstOpId;
        VkCommandBuffer internal;
    };
    struct Dead {
        uint64_t ticket;
        VkObjectType type;
        uint64_t handle;
    };

    void Enqueue(uint32_t stream, Op op);
    void Pump();
    bool PumpStream(Stream& stream);
    void PumpPresent(Stream& stream);
    // False when nothing reached the queue.
    bool Submit(std::vector<VkSemaphoreSubmitInfo>& waits, const std::vector<VkCommandBuffer>& buffers,
                std::vector<VkSemaphoreSubmitInfo>& signals, uint64_t firstOpId, VkCommandBuffer internal);
    VkCommandBuffer TakeInternalBuffer();
    void DestroyNow(const Dead& dead);

    Device* m_device = nullptr;
    VkDevice m_vk = VK_NULL_HANDLE;
    VkQueue m_queue = VK_NULL_HANDLE;
    VkSemaphore m_timeline = VK_NULL_HANDLE; // counts Vulkan submissions
    VkCommandPool m_internalPool = VK_NULL_HANDLE;

    // Recursive: releasing a fence from inside the scheduler disposes of its
    // semaphore through Dispose.
    std::recursive_mutex m_mutex;
    std::vector<std::unique_ptr<Stream>> m_streams;
    std::deque<InFlight> m_inFlight;
    std::vector<Dead> m_dead;
    std::vector<VkCommandBuffer> m_freeInternal;
    uint64_t m_nextOpId = 1;
    uint64_t m_serial = 0;
    bool m_lost = false;
};

} // namespace platform::d3d12
