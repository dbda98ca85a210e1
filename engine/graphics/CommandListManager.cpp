/*
 * Runs the direct, compute and copy queues, each with its own fence and command allocator pool.
 * Each submission or explicit signal raises its queue's fence to the next value and returns that
 * value. Callers test or wait on these values, and QueueOfFence finds the owning queue from the
 * value alone. An allocator is handed back with the fence value of its last use and is reset and
 * reused only after that value completes. Create must run before any other call, and Shutdown may
 * run more than once.
 */
#include "engine/graphics/CommandListManager.h"

#include "engine/graphics/Graphics.h"

#include <algorithm>
#include <cstddef>
#include <cwchar>

namespace {
// Node mask 1 selects the adapter's first node.
constexpr UINT kNodeMask = 1;
constexpr size_t kAllocatorNameChars = 32;
} // namespace

// ---------------------------------------------------------------- CommandAllocatorPool

CommandAllocatorPool::CommandAllocatorPool(D3D12_COMMAND_LIST_TYPE type)
    : m_Type(type)
{
}

// Release happens here as well, for a pool that was never shut down explicitly.
CommandAllocatorPool::~CommandAllocatorPool()
{
    Shutdown();
}

void CommandAllocatorPool::Create(ID3D12Device* device)
{
    m_Device = device;
}

void CommandAllocatorPool::Shutdown()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // m_Allocators owns every allocator the pool has made, including those waiting in the ready
    // queue, so the queue is only cleared and not released.
    for (ID3D12CommandAllocator* allocator : m_Allocators)
        allocator->Release();
    m_Allocators.clear();
    m_ReadyAllocators = {};
}

ID3D12CommandAllocator* CommandAllocatorPool::AcquireAllocator(uint64_t completedFenceValue)
{
    std::lock_guard<std::mutex> lock(m_Mutex);

    // FIFO: the oldest submission is the first that can have finished.
    if (!m_ReadyAllocators.empty() && m_ReadyAllocators.front().first <= completedFenceValue) {
        ID3D12CommandAllocator* allocator = m_ReadyAllocators.front().second;
        // Reset is called only after the fence has passed the allocator's last use, because the
        // GPU may still read its memory until then.
        allocator->Reset();
        m_ReadyAllocators.pop();
        return allocator;
    }

    ID3D12CommandAllocator* allocator = nullptr;
    m_Device->CreateCommandAllocator(m_Type, IID_PPV_ARGS(&allocator));
    wchar_t name[kAllocatorNameChars];
    // Names count from 0 in creation order.
    swprintf(name, kAllocatorNameChars, L"CommandAllocator %zu", m_Allocators.size());
    allocator->SetName(name);
    m_Allocators.push_back(allocator);
    return allocator;
}

void CommandAllocatorPool::ReturnAllocator(uint64_t fenceValue, ID3D12CommandAllocator* allocator)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Each queue submits its values in increasing order, so values come back in increasing order
    // too. The front of the queue is then always the earliest to complete.
    m_ReadyAllocators.push(std::make_pair(fenceValue, allocator));
}

// ---------------------------------------------------------------- CommandQueue

CommandQueue::CommandQueue(D3D12_COMMAND_LIST_TYPE type)
    : m_Type(type)
    , m_AllocatorPool(type)
    , m_NextFenceValue(FenceBaseOf(type) + 1)
    , m_LastCompletedFenceValue(FenceBaseOf(type))
{
}

CommandQueue::~CommandQueue()
{
    Shutdown();
}

void CommandQueue::Create(ID3D12Device* device)
{
    D3D12_COMMAND_QUEUE_DESC desc = {};
    desc.Type = m_Type;
    desc.Priority = D3D12_COMMAND_QUEUE_PRIORITY_NORMAL;
    desc.Flags = D3D12_COMMAND_QUEUE_FLAG_NONE;
    desc.NodeMask = kNodeMask;
    device->CreateCommandQueue(&desc, IID_PPV_ARGS(&m_CommandQueue));
    m_CommandQueue->SetName(L"CommandListManager::m_CommandQueue");

    // The fence is created at 0 and raised straight to the type's base.
    device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&m_pFence));
    m_pFence->SetName(L"CommandListManager::m_pFence");
    // Values of this queue start above its type base, which counts as done.
    m_pFence->Signal(FenceBaseOf(m_Type));

    m_FenceEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);

    m_AllocatorPool.Create(device);
}

void CommandQueue::Shutdown()
{
    // Returns early when the queue was never created or is already shut down, which lets the
    // destructor follow an explicit Shutdown.
    if (m_CommandQueue == nullptr)
        return;

    m_AllocatorPool.Shutdown();
    CloseHandle(m_FenceEvent);
    m_FenceEvent = nullptr;
    m_pFence->Release();
    m_pFence = nullptr;
    m_CommandQueue->Release();
    m_CommandQueue = nullptr;
    // A queue created again counts from its base, as the first one did.
    m_NextFenceValue = FenceBaseOf(m_Type) + 1;
    m_LastCompletedFenceValue = FenceBaseOf(m_Type);
}

uint64_t CommandQueue::ExecuteCommandList(ID3D12CommandList* list)
{
    std::lock_guard<std::mutex> lock(m_SubmitMutex);
    // The list is closed here, so callers pass it still open.
    static_cast<ID3D12GraphicsCommandList*>(list)->Close();
    m_CommandQueue->ExecuteCommandLists(1, &list);
    m_CommandQueue->Signal(m_pFence, m_NextFenceValue);
    // On a fresh queue with base B, the first call signals and returns B + 1, and the next one
    // uses B + 2. The mutex keeps values unique and in signal order across threads.
    return m_NextFenceValue++;
}

uint64_t CommandQueue::SignalNextFence()
{
    std::lock_guard<std::mutex> lock(m_SubmitMutex);
    m_CommandQueue->Signal(m_pFence, m_NextFenceValue);
    return m_NextFenceValue++;
}

bool CommandQueue::IsFenceDone(uint64_t fenceValue)
{
    // The cached value answers most tests without touching the fence.
    if (fenceValue > m_LastCompletedFenceValue)
        m_LastCompletedFenceValue = std::max(m_LastCompletedFenceValue, m_pFence->GetCompletedValue());
    // std::max keeps the cache from moving back below a value that WaitForFence recorded.
    return fenceValue <= m_LastCompletedFenceValue;
}

void CommandQueue::WaitForFence(uint64_t fenceValue)
{
    if (IsFenceDone(fenceValue))
        return;

    std::lock_guard<std::mutex> lock(m_WaitMutex);
    // The event auto-resets, and m_WaitMutex lets only one thread arm and wait on this single
    // event at a time.
    m_pFence->SetEventOnCompletion(fenceValue, m_FenceEvent);
    WaitForSingleObject(m_FenceEvent, INFINITE);
    // The wait returns only once the fence reaches fenceValue, and this value is above the cache,
    // since the test above failed.
    m_LastCompletedFenceValue = fenceValue;
}

void CommandQueue::WaitOnFenceGpu(uint64_t fenceValue)
{
    CommandQueue& producer = Graphics::QueueManager.QueueOfFence(fenceValue);
    // The wait is recorded on this queue's GPU timeline; the CPU does not block.
    m_CommandQueue->Wait(producer.m_pFence, fenceValue);
}

void CommandQueue::WaitOnQueueGpu(CommandQueue& producer)
{
    // Waits for the producer's last signalled value. With nothing submitted that value is its
    // base, which Create already signalled, so the wait is satisfied at once.
    m_CommandQueue->Wait(producer.m_pFence, producer.m_NextFenceValue - 1);
}

ID3D12CommandAllocator* CommandQueue::AcquireAllocator()
{
    // Reads the fence directly rather than the cache, so allocators free up as soon as the GPU
    // finishes.
    return m_AllocatorPool.AcquireAllocator(m_pFence->GetCompletedValue());
}

void CommandQueue::ReturnAllocator(uint64_t fenceValue, ID3D12CommandAllocator* allocator)
{
    m_AllocatorPool.ReturnAllocator(fenceValue, allocator);
}

// ---------------------------------------------------------------- CommandListManager

CommandListManager::CommandListManager()
    : m_DirectQueue(D3D12_COMMAND_LIST_TYPE_DIRECT)
    , m_ComputeQueue(D3D12_COMMAND_LIST_TYPE_COMPUTE)
    , m_CopyQueue(D3D12_COMMAND_LIST_TYPE_COPY)
{
}

CommandListManager::~CommandListManager()
{
    Shutdown();
}

void CommandListManager::Create(ID3D12Device* device)
{
    m_Device = device;
    m_DirectQueue.Create(device);
    m_ComputeQueue.Create(device);
    m_CopyQueue.Create(device);
}

void CommandListManager::Shutdown()
{
    m_DirectQueue.Shutdown();
    m_ComputeQueue.Shutdown();
    m_CopyQueue.Shutdown();
}

CommandQueue& CommandListManager::QueueOfType(D3D12_COMMAND_LIST_TYPE type)
{
    switch (type) {
    case D3D12_COMMAND_LIST_TYPE_COMPUTE:
        return m_ComputeQueue;
    case D3D12_COMMAND_LIST_TYPE_COPY:
        return m_CopyQueue;
    default:
        // Any other type falls back to the direct queue.
        return m_DirectQueue;
    }
}

bool CommandListManager::HasFenceCompleted(uint64_t fenceValue)
{
    return QueueOfFence(fenceValue).IsFenceDone(fenceValue);
}

void CommandListManager::WaitForFence(uint64_t fenceValue)
{
    QueueOfFence(fenceValue).WaitForFence(fenceValue);
}

void CommandListManager::WaitForAllQueues()
{
    // Each queue gets a fresh signal after all of its submitted work, and the CPU blocks until
    // that signal completes. The queues are drained one after another.
    m_DirectQueue.WaitForFence(m_DirectQueue.SignalNextFence());
    m_ComputeQueue.WaitForFence(m_ComputeQueue.SignalNextFence());
    m_CopyQueue.WaitForFence(m_CopyQueue.SignalNextFence());
}

void CommandListManager::CreateCommandList(D3D12_COMMAND_LIST_TYPE type, ID3D12GraphicsCommandList** list,
                                           ID3D12CommandAllocator** allocator)
{
    switch (type) {
    case D3D12_COMMAND_LIST_TYPE_DIRECT:
    case D3D12_COMMAND_LIST_TYPE_COMPUTE:
    case D3D12_COMMAND_LIST_TYPE_COPY:
        *allocator = QueueOfType(type).AcquireAllocator();
        break;
    default:
        break;
    }
    // The list is created open on the allocator with no initial pipeline state.
    m_Device->CreateCommandList(kNodeMask, type, *allocator, nullptr, IID_PPV_ARGS(list));
    (*list)->SetName(L"CommandList");
}
