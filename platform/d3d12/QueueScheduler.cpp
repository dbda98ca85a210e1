/*
 * Serialises the work of several D3D12 queue streams onto one Vulkan queue. Each stream keeps an
 * ordered list of ops (executions, fence signals, fence waits, presents), and Pump turns them into
 * vkQueueSubmit2 batches. A stream is held at a wait until a signal reaching that value has been
 * issued, and the pump repeats across streams because one stream's signal can release another's
 * wait. Every submission also signals a private timeline with a rising serial. Collect reads that
 * timeline to retire batches, recycle internal command buffers and destroy disposed objects once
 * no earlier op can still use them. m_mutex guards all of this state.
 */
#include "d3d12/QueueScheduler.h"
#include "d3d12/Device.h"
#include "d3d12/Fence.h"

#include <algorithm>

namespace platform::d3d12 {

void QueueScheduler::Initialize(Device* device)
{
    m_device = device;
    m_vk = device->Vk();
    m_queue = device->Queue();

    // Submission n signals this timeline with value n, so its counter is the newest serial the GPU
    // has finished.
    VkSemaphoreTypeCreateInfo type{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
    type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, &type};
    vkCreateSemaphore(m_vk, &info, nullptr, &m_timeline);

    VkCommandPoolCreateInfo pool{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // TakeInternalBuffer resets single buffers, and this flag is what allows that.
    pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pool.queueFamilyIndex = device->QueueFamily();
    vkCreateCommandPool(m_vk, &pool, nullptr, &m_internalPool);
}

void QueueScheduler::Shutdown()
{
    std::lock_guard lock(m_mutex);
    // After Shutdown m_vk is null, so a second call returns here; Dispose and Collect check the
    // same handle.
    if (!m_vk)
        return;
    // Once the queue is idle, no deferred object is in use and all of them can be destroyed at
    // once. Fence references held by queued ops are released first.
    vkQueueWaitIdle(m_queue);
    for (auto& stream : m_streams)
        for (Op& op : stream->ops)
            if (op.fence)
                op.fence->Release();
    m_streams.clear();
    for (const Dead& dead : m_dead)
        DestroyNow(dead);
    m_dead.clear();
    m_inFlight.clear();
    vkDestroyCommandPool(m_vk, m_internalPool, nullptr);
    vkDestroySemaphore(m_vk, m_timeline, nullptr);
    m_vk = VK_NULL_HANDLE;
}

uint32_t QueueScheduler::AddStream()
{
    std::lock_guard lock(m_mutex);
    m_streams.push_back(std::make_unique<Stream>());
    return uint32_t(m_streams.size() - 1);
}

void QueueScheduler::Enqueue(uint32_t stream, Op op)
{
    std::lock_guard lock(m_mutex);
    // Op ids rise in enqueue order across all streams; Dispose and Collect compare them to decide
    // what was queued before a disposal.
    op.id = m_nextOpId++;
    // The reference keeps the fence alive while its op is queued; it is released when the op is
    // consumed or dropped.
    if (op.fence)
        op.fence->AddRef();
    m_streams[stream]->ops.push_back(std::move(op));
    Pump();
}

void QueueScheduler::Execute(uint32_t stream, std::vector<VkCommandBuffer> buffers)
{
    Enqueue(stream, Op{OpKind::Execute, 0, std::move(buffers)});
    Collect();
}

void QueueScheduler::Signal(uint32_t stream, Fence* fence, uint64_t value)
{
    Enqueue(stream, Op{OpKind::Signal, 0, {}, fence, value});
}

void QueueScheduler::Wait(uint32_t stream, Fence* fence, uint64_t value)
{
    Enqueue(stream, Op{OpKind::Wait, 0, {}, fence, value});
}

void QueueScheduler::CpuSignal(Fence* fence, uint64_t value)
{
    std::lock_guard lock(m_mutex);
    uint64_t count = 0;
    // IssueSignal yields the semaphore count to set. Pump runs afterwards because the host signal
    // may release queued waits on this fence.
    if (!m_lost && fence->IssueSignal(value, &count)) {
        VkSemaphoreSignalInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO};
        info.semaphore = fence->Semaphore();
        info.value = count;
        if (vkSignalSemaphore(m_vk, &info) == VK_ERROR_DEVICE_LOST)
            m_device->MarkLost();
    }
    Pump();
}

void QueueScheduler::Present(uint32_t stream, VkCommandBuffer buffer, VkSemaphore acquired, VkSemaphore rendered,
                             PresentCall present)
{
    Op op{OpKind::Present, 0, {buffer}};
    op.acquired = acquired;
    op.rendered = rendered;
    op.present = std::move(present);
    Enqueue(stream, std::move(op));
    Collect();
}

void QueueScheduler::Pump()
{
    // A pass can skip a wait on stream A, and a later signal on stream B can then release it, so
    // passes repeat until one makes no progress.
    bool progress = true;
    while (progress) {
        progress = false;
        for (auto& stream : m_streams)
            progress = PumpStream(*stream) || progress;
    }
}

bool QueueScheduler::PumpStream(Stream& stream)
{
    bool progressed = false;
    while (!stream.ops.empty()) {
        Op& front = stream.ops.front();
        if (front.kind == OpKind::Wait) {
            // A wait holds back its whole stream until the fence has a signal issued for the
            // value, so no submission waits on a signal that has not been submitted. After device
            // loss the wait passes at once.
            if (!m_lost && front.fence->IssuedValue() < front.value)
                break;
            VkSemaphoreSubmitInfo wait{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
            wait.semaphore = front.fence->Semaphore();
            wait.value = front.fence->CountFor(front.value);
            wait.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
            // The wait is not submitted alone; it rides on the stream's next submission.
            stream.waits.push_back(wait);
            front.fence->Release();
            stream.ops.pop_front();
            progressed = true;
            continue;
        }
        if (front.kind == OpKind::Present) {
            PumpPresent(stream);
            progressed = true;
            continue;
        }
        // One batch: the executions up to the next signal, and that signal.
        uint64_t firstOpId = front.id;
        std::vector<VkCommandBuffer> buffers;
        std::vector<VkSemaphoreSubmitInfo> signals;
        while (!stream.ops.empty() && stream.ops.front().kind == OpKind::Execute) {
            auto& list = stream.ops.front().buffers;
            buffers.insert(buffers.end(), list.begin(), list.end());
            stream.ops.pop_front();
        }
        if (!stream.ops.empty() && stream.ops.front().kind == OpKind::Signal) {
            Op& signal = stream.ops.front();
            uint64_t count = 0;
            // If IssueSignal declines, the batch is still submitted without that signal, and the
            // fence reference is dropped.
            if (signal.fence->IssueSignal(signal.value, &count)) {
                VkSemaphoreSubmitInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
                info.semaphore = signal.fence->Semaphore();
                info.value = count;
                info.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
                signals.push_back(info);
            }
            signal.fence->Release();
            stream.ops.pop_front();
        }
        Submit(stream.waits, buffers, signals, firstOpId, VK_NULL_HANDLE);
        progressed = true;
    }
    return progressed;
}

void QueueScheduler::PumpPresent(Stream& stream)
{
    Op op = std::move(stream.ops.front());
    stream.ops.pop_front();
    VkSemaphoreSubmitInfo acquired{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
    acquired.semaphore = op.acquired;
    acquired.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    // The frame waits on the swapchain acquire together with any pending fence waits, and signals
    // the semaphore the present call waits on.
    stream.waits.push_back(acquired);
    VkSemaphoreSubmitInfo rendered{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
    rendered.semaphore = op.rendered;
    rendered.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    std::vector<VkSemaphoreSubmitInfo> signals{rendered};
    bool submitted = Submit(stream.waits, op.buffers, signals, op.id, VK_NULL_HANDLE);
    // Presenting right after the submission keeps the queue's order: nothing
    // else is submitted in between while the lock is held.
    op.present(m_queue, submitted);
}

bool QueueScheduler::Submit(std::vector<VkSemaphoreSubmitInfo>& waits, const std::vector<VkCommandBuffer>& buffers,
                            std::vector<VkSemaphoreSubmitInfo>& signals, uint64_t firstOpId,
                            VkCommandBuffer internal)
{
    // Once lost, nothing is submitted and pending waits are discarded; no serial is used.
    if (m_lost) {
        waits.clear();
        return false;
    }
    uint64_t serial = ++m_serial;
    VkSemaphoreSubmitInfo counter{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
    counter.semaphore = m_timeline;
    counter.value = serial;
    counter.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    // The counter signal is appended to the caller's vector, so each submission needs a fresh
    // vector.
    signals.push_back(counter);

    std::vector<VkCommandBufferSubmitInfo> lists(buffers.size());
    for (size_t i = 0; i < buffers.size(); ++i)
        lists[i] = VkCommandBufferSubmitInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO, nullptr, buffers[i], 0};

    VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    submit.waitSemaphoreInfoCount = uint32_t(waits.size());
    submit.pWaitSemaphoreInfos = waits.data();
    submit.commandBufferInfoCount = uint32_t(lists.size());
    submit.pCommandBufferInfos = lists.data();
    submit.signalSemaphoreInfoCount = uint32_t(signals.size());
    submit.pSignalSemaphoreInfos = signals.data();
    VkResult result = vkQueueSubmit2(m_queue, 1, &submit, VK_NULL_HANDLE);
    // Waits are consumed and the batch is recorded even when the submit fails, so m_inFlight keeps
    // serials in submission order.
    waits.clear();
    m_inFlight.push_back(InFlight{serial, firstOpId, internal});
    if (result != VK_SUCCESS) {
        m_device->MarkLost();
        return false;
    }
    return true;
}

VkCommandBuffer QueueScheduler::TakeInternalBuffer()
{
    // A freed buffer has finished on the GPU, because Collect frees it only after its serial
    // completes; it is reset before reuse.
    if (!m_freeInternal.empty()) {
        VkCommandBuffer buffer = m_freeInternal.back();
        m_freeInternal.pop_back();
        vkResetCommandBuffer(buffer, 0);
        return buffer;
    }
    VkCommandBufferAllocateInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    info.commandPool = m_internalPool;
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = 1;
    VkCommandBuffer buffer = VK_NULL_HANDLE;
    vkAllocateCommandBuffers(m_vk, &info, &buffer);
    return buffer;
}

void QueueScheduler::SubmitInternal(const std::function<void(VkCommandBuffer)>& record)
{
    std::lock_guard lock(m_mutex);
    VkCommandBuffer buffer = TakeInternalBuffer();
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(buffer, &begin);
    record(buffer);
    vkEndCommandBuffer(buffer);
    std::vector<VkSemaphoreSubmitInfo> waits, signals;
    // The internal buffer gets its own op id, so objects disposed after this call wait for it.
    // Passing it as `internal` lets Collect return it to the free list.
    Submit(waits, {buffer}, signals, m_nextOpId++, buffer);
    // Programs that create and release resources without submitting work
    // still get their memory back.
    Collect();
}

void QueueScheduler::Dispose(VkObjectType type, uint64_t handle)
{
    std::lock_guard lock(m_mutex);
    if (!m_vk)
        return;
    m_dead.push_back(Dead{m_nextOpId, type, handle});
}

void QueueScheduler::Collect()
{
    std::lock_guard lock(m_mutex);
    if (!m_vk)
        return;
    uint64_t done = 0;
    // After device loss, or if the counter cannot be read, every in-flight batch counts as
    // finished.
    if (m_lost || vkGetSemaphoreCounterValue(m_vk, m_timeline, &done) != VK_SUCCESS)
        done = ~uint64_t(0);
    // Serials rise in submission order, so the finished batches form a prefix of m_inFlight.
    while (!m_inFlight.empty() && m_inFlight.front().serial <= done) {
        if (m_inFlight.front().internal)
            m_freeInternal.push_back(m_inFlight.front().internal);
        m_inFlight.pop_front();
    }
    // lowest is the smallest op id that may still be pending: a stream's front op, the first op of
    // an unfinished batch, or otherwise the next id. An object disposed with ticket t is destroyed
    // once lowest >= t. Example: with ticket 7 while a batch with firstOpId 5 runs, lowest is 5
    // and the object stays; once that batch finishes with nothing queued and m_nextOpId is 9, it
    // is destroyed.
    uint64_t lowest = m_nextOpId;
    for (auto& stream : m_streams)
        if (!stream->ops.empty())
            lowest = std::min(lowest, stream->ops.front().id);
    for (const InFlight& batch : m_inFlight)
        lowest = std::min(lowest, batch.firstOpId);
    // Objects that must live are moved to the front; the tail is destroyed, then erased.
    auto alive = std::partition(m_dead.begin(), m_dead.end(), [&](const Dead& d) { return d.ticket > lowest; });
    for (auto it = alive; it != m_dead.end(); ++it)
        DestroyNow(*it);
    m_dead.erase(alive, m_dead.end());
}

void QueueScheduler::WaitIdle()
{
    {
        std::lock_guard lock(m_mutex);
        // No wait happens once the device is lost; a loss found here is reported to the device
        // before Collect runs.
        if (m_vk && !m_lost && vkQueueWaitIdle(m_queue) == VK_ERROR_DEVICE_LOST)
            m_device->MarkLost();
    }
    Collect();
}

void QueueScheduler::OnDeviceLost()
{
    std::lock_guard lock(m_mutex);
    // From now on waits pass, Submit does nothing and Collect treats every batch as done.
    m_lost = true;
    // Waits no longer hold anything back; the work itself is dropped.
    for (auto& stream : m_streams) {
        for (Op& op : stream->ops)
            if (op.fence)
                op.fence->Release();
        stream->ops.clear();
        stream->waits.clear();
    }
}

void QueueScheduler::DestroyNow(const Dead& dead)
{
    switch (dead.type) {
    case VK_OBJECT_TYPE_BUFFER:
        vkDestroyBuffer(m_vk, reinterpret_cast<VkBuffer>(dead.handle), nullptr);
        break;
    case VK_OBJECT_TYPE_IMAGE:
        vkDestroyImage(m_vk, reinterpret_cast<VkImage>(dead.handle), nullptr);
        break;
    case VK_OBJECT_TYPE_IMAGE_VIEW:
        vkDestroyImageView(m_vk, reinterpret_cast<VkImageView>(dead.handle), nullptr);
        break;
    case VK_OBJECT_TYPE_BUFFER_VIEW:
        vkDestroyBufferView(m_vk, reinterpret_cast<VkBufferView>(dead.handle), nullptr);
        break;
    case VK_OBJECT_TYPE_DEVICE_MEMORY:
        vkFreeMemory(m_vk, reinterpret_cast<VkDeviceMemory>(dead.handle), nullptr);
        break;
    case VK_OBJECT_TYPE_COMMAND_POOL:
        vkDestroyCommandPool(m_vk, reinterpret_cast<VkCommandPool>(dead.handle), nullptr);
        break;
    case VK_OBJECT_TYPE_SEMAPHORE:
        vkDestroySemaphore(m_vk, reinterpret_cast<VkSemaphore>(dead.handle), nullptr);
        break;
    case VK_OBJECT_TYPE_QUERY_POOL:
        vkDestroyQueryPool(m_vk, reinterpret_cast<VkQueryPool>(dead.handle), nullptr);
        break;
    case VK_OBJECT_TYPE_SAMPLER:
        vkDestroySampler(m_vk, reinterpret_cast<VkSampler>(dead.handle), nullptr);
        break;
    case VK_OBJECT_TYPE_DESCRIPTOR_POOL:
        vkDestroyDescriptorPool(m_vk, reinterpret_cast<VkDescriptorPool>(dead.handle), nullptr);
        break;
    case VK_OBJECT_TYPE_PIPELINE:
        vkDestroyPipeline(m_vk, reinterpret_cast<VkPipeline>(dead.handle), nullptr);
        break;
    case VK_OBJECT_TYPE_PIPELINE_LAYOUT:
        vkDestroyPipelineLayout(m_vk, reinterpret_cast<VkPipelineLayout>(dead.handle), nullptr);
        break;
    case VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT:
        vkDestroyDescriptorSetLayout(m_vk, reinterpret_cast<VkDescriptorSetLayout>(dead.handle), nullptr);
        break;
    case VK_OBJECT_TYPE_SHADER_MODULE:
        vkDestroyShaderModule(m_vk, reinterpret_cast<VkShaderModule>(dead.handle), nullptr);
        break;
    // Other object types are not destroyed here.
    default:
        break;
    }
}

} // namespace platform::d3d12
