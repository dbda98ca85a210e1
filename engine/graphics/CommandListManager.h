// The three command queues of the device (direct, compute, copy), their
// fences and the pools of command allocators behind them.
//
// A fence value carries the command-list type of the queue that signals it in
// bits 56-63 and that queue's signal count in bits 0-55, so any fence value
// names its own queue and values of different queues never compare equal.
#pragma once

#include <d3d12.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <queue>
#include <utility>
#include <vector>

constexpr unsigned kFenceTypeShift = 56;

// The value every fence of a queue of this type starts from (already complete).
constexpr uint64_t FenceBaseOf(D3D12_COMMAND_LIST_TYPE type)
{
    return static_cast<uint64_t>(type) << kFenceTypeShift;
}

// The command-list type of the queue that signals this value.
constexpr D3D12_COMMAND_LIST_TYPE FenceTypeOf(uint64_t fenceValue)
{
    return static_cast<D3D12_COMMAND_LIST_TYPE>(fenceValue >> kFenceTypeShift);
}

class CommandAllocatorPool {
public:
    explicit CommandAllocatorPool(D3D12_COMMAND_LIST_TYPE type);
    ~CommandAllocatorPool();

    void Create(ID3D12Device* device);
    void Shutdown();

    // Recycles the oldest returned allocator when its fence value has
    // completed, else creates a new one.
    ID3D12CommandAllocator* AcquireAllocator(uint64_t completedFenceValue);
    void ReturnAllocator(uint64_t fenceValue, ID3D12CommandAllocator* allocator);

    size_t Size() const { return m_Allocators.size(); }

private:
    const D3D12_COMMAND_LIST_TYPE m_Type;
    ID3D12Device* m_Device = nullptr;
    std::vector<ID3D12CommandAllocator*> m_Allocators;
    std::queue<std::pair<uint64_t, ID3D12CommandAllocator*>> m_ReadyAllocators;
    std::mutex m_Mutex;
};

class CommandQueue {
public:
    explicit CommandQueue(D3D12_COMMAND_LIST_TYPE type);
    ~CommandQueue();

    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;

    void Create(ID3D12Device* device);
    void Shutdown();

    bool IsReady() const { return m_CommandQueue != nullptr; }

    uint64_t ExecuteCommandList(ID3D12CommandList* list);
    uint64_t SignalNextFence();
    bool IsFenceDone(uint64_t fenceValue);
    void WaitForFence(uint64_t fenceValue);

    // GPU-side waits: this queue stalls, the CPU does not.
    void WaitOnFenceGpu(uint64_t fenceValue);
    void WaitOnQueueGpu(CommandQueue& producer);

    ID3D12CommandAllocator* AcquireAllocator();
    void ReturnAllocator(uint64_t fenceValue, ID3D12CommandAllocator* allocator);

    D3D12_COMMAND_LIST_TYPE GetType() const { return m_Type; }
    uint64_t GetNextFenceValue() const { return m_NextFenceValue; }
    ID3D12CommandQueue* GetCommandQueue() const { return m_CommandQueue; }
    ID3D12Fence* GetFence() const { return m_pFence; }

private:
    ID3D12CommandQueue* m_CommandQueue = nullptr;
    const D3D12_COMMAND_LIST_TYPE m_Type;
    CommandAllocatorPool m_AllocatorPool;
    std::mutex m_SubmitMutex;
    std::mutex m_WaitMutex;
    ID3D12Fence* m_pFence = nullptr;
    uint64_t m_NextFenceValue;
    uint64_t m_LastCompletedFenceValue;
    HANDLE m_FenceEvent = nullptr;
};

class CommandListManager {
public:
    CommandListManager();
    ~CommandListManager();

    CommandListManager(const CommandListManager&) = delete;
    CommandListManager& operator=(const CommandListManager&) = delete;

    void Create(ID3D12Device* device);
    void Shutdown();

    CommandQueue& GetGraphicsQueue() { return m_DirectQueue; }
    CommandQueue& GetComputeQueue() { return m_ComputeQueue; }
    CommandQueue& GetCopyQueue() { return m_CopyQueue; }

    // 2 is compute, 3 is copy; anything else is the direct queue.
    CommandQueue& QueueOfType(D3D12_COMMAND_LIST_TYPE type);
    CommandQueue& QueueOfFence(uint64_t fenceValue) { return QueueOfType(FenceTypeOf(fenceValue)); }

    bool HasFenceCompleted(uint64_t fenceValue);
    void WaitForFence(uint64_t fenceValue);
    void WaitForAllQueues();

    void CreateCommandList(D3D12_COMMAND_LIST_TYPE type, ID3D12GraphicsCommandList** list,
                           ID3D12CommandAllocator** allocator);

private:
    ID3D12Device* m_Device = nullptr;
    CommandQueue m_DirectQueue;
    CommandQueue m_ComputeQueue;
    CommandQueue m_CopyQueue;
};
