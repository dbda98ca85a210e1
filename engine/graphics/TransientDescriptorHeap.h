// Shader-visible descriptor memory of one recorder: staged tables are copied
// into a 1024-descriptor heap taken from a process-wide pool, and the heaps
// go back to the pool tagged with the fence value of the work that used them.
#pragma once

#include <d3d12.h>
#include <wrl/client.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <queue>
#include <utility>
#include <vector>

#include "engine/graphics/DescriptorHandle.h"
#include "engine/graphics/StagedDescriptorTables.h"

class CommandRecorder;

// Shader-visible heaps of both kinds (views, samplers), reused once the
// fence value they were handed back with has completed.
class DescriptorHeapPool {
public:
    static constexpr uint32_t kDescriptorsPerHeap = 1024;

    // Null, with a message on standard error, when the device cannot create
    // a heap.
    static ID3D12DescriptorHeap* RequestHeap(D3D12_DESCRIPTOR_HEAP_TYPE heapType);
    static void DiscardHeaps(D3D12_DESCRIPTOR_HEAP_TYPE heapType, uint64_t fenceValue,
                             const std::vector<ID3D12DescriptorHeap*>& heaps);
    // Releases every heap ever created; the queues are not used afterwards.
    static void DestroyAll();

    static size_t HeapCount(D3D12_DESCRIPTOR_HEAP_TYPE heapType);

private:
    struct Kind {
        std::vector<Microsoft::WRL::ComPtr<ID3D12DescriptorHeap>> allHeaps;
        std::queue<std::pair<uint64_t, ID3D12DescriptorHeap*>> retiredHeaps;
        std::queue<ID3D12DescriptorHeap*> availableHeaps;
    };

    static Kind& KindOf(D3D12_DESCRIPTOR_HEAP_TYPE heapType);

    static Kind sm_Kinds[2];
    static std::mutex sm_Mutex;
};

class TransientDescriptorHeap {
public:
    TransientDescriptorHeap(CommandRecorder* owner, D3D12_DESCRIPTOR_HEAP_TYPE heapType);

    TransientDescriptorHeap(const TransientDescriptorHeap&) = delete;
    TransientDescriptorHeap& operator=(const TransientDescriptorHeap&) = delete;

    // Copies and binds the stale tables; a no-op when none is stale. Without
    // a heap to copy into, nothing is bound and the tables stay stale.
    void CommitStagedTables(StagedDescriptorTables& tables, ID3D12GraphicsCommandList* commandList,
                            StagedDescriptorTables::TableSetter setter);
    void CommitGraphicsTables(ID3D12GraphicsCommandList* commandList);
    void CommitComputeTables(ID3D12GraphicsCommandList* commandList);

    // The unset handle when there is no heap to copy into.
    D3D12_GPU_DESCRIPTOR_HANDLE CopyOneDescriptor(D3D12_CPU_DESCRIPTOR_HANDLE handle);

    void RecycleRetiredHeaps(uint64_t fenceValue);

    static ID3D12DescriptorHeap* RequestHeap(D3D12_DESCRIPTOR_HEAP_TYPE heapType)
    {
        return DescriptorHeapPool::RequestHeap(heapType);
    }

    StagedDescriptorTables& GraphicsTables() { return m_GraphicsTables; }
    StagedDescriptorTables& ComputeTables() { return m_ComputeTables; }
    D3D12_DESCRIPTOR_HEAP_TYPE GetHeapType() const { return m_HeapType; }
    ID3D12DescriptorHeap* GetCurrentHeapIfAny() const { return m_CurrentHeap; }
    uint32_t GetOffset() const { return m_Offset; }
    size_t RetiredHeapCount() const { return m_RetiredHeaps.size(); }

private:
    bool HasSpace(uint32_t count) const;
    void RetireCurrentHeap();
    void MarkAllTablesStale();
    ID3D12DescriptorHeap* CurrentHeap();
    void DiscardRetiredHeaps(uint64_t fenceValue);

    CommandRecorder* m_Owner;
    ID3D12DescriptorHeap* m_CurrentHeap = nullptr;
    D3D12_DESCRIPTOR_HEAP_TYPE m_HeapType;
    uint32_t m_HandleIncrement;
    uint32_t m_Offset = 0;
    DescriptorHandle m_FirstHandles;
    std::vector<ID3D12DescriptorHeap*> m_RetiredHeaps;
    StagedDescriptorTables m_GraphicsTables;
    StagedDescriptorTables m_ComputeTables;
};
