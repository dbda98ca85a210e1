// The descriptor tables of one pipeline kind while a recorder records: CPU
// handles staged per root table, copied into a shader-visible heap and bound
// just before a draw or dispatch.
#pragma once

#include <d3d12.h>

#include <cstdint>

class StagedDescriptorTables {
public:
    static constexpr uint32_t kMaxTables = 16;
    static constexpr uint32_t kHandleCacheSize = 256;
    // Slots per table that the 32-bit assigned bitmap can name.
    static constexpr uint32_t kMaxTableSlots = 32;
    static constexpr uint32_t kCopyBatchSize = 16;

    using TableSetter = void (STDMETHODCALLTYPE ID3D12GraphicsCommandList::*)(UINT, D3D12_GPU_DESCRIPTOR_HANDLE);

    // Lays the tables of a newly bound root signature out in the handle
    // cache: the descriptor-table bitmap for the view heap, the sampler-table
    // bitmap for the sampler heap; tableSizes holds kMaxTables counts.
    void LayoutForRootSignature(D3D12_DESCRIPTOR_HEAP_TYPE heapType, uint32_t descriptorTableBitmap,
                                uint32_t samplerTableBitmap, const uint32_t* tableSizes);

    void Stage(uint32_t rootIndex, uint32_t offset, uint32_t count, const D3D12_CPU_DESCRIPTOR_HANDLE* handles);

    // Descriptors the stale tables need in the shader-visible heap: each up
    // to its highest staged slot, gaps included.
    uint32_t ComputeStagedSize() const;

    // Copies the stale tables to the range at start and binds them there.
    void CommitStaleTables(ID3D12Device* device, D3D12_DESCRIPTOR_HEAP_TYPE heapType, uint32_t handleIncrement,
                           D3D12_CPU_DESCRIPTOR_HANDLE startCpu, D3D12_GPU_DESCRIPTOR_HANDLE startGpu,
                           ID3D12GraphicsCommandList* commandList, TableSetter setter);

    // Every table with staged handles becomes stale (after a heap change).
    void MarkAllTablesStale();

    // Forget the layout; the next root signature lays the tables out again.
    void Clear()
    {
        m_RootTableBitmap = 0;
        m_StaleBitmap = 0;
        m_CachedTotal = 0;
    }

    uint32_t GetRootTableBitmap() const { return m_RootTableBitmap; }
    uint32_t GetStaleBitmap() const { return m_StaleBitmap; }
    uint32_t GetCachedTotal() const { return m_CachedTotal; }

private:
    struct TableEntry {
        uint32_t assignedBitmap = 0;
        D3D12_CPU_DESCRIPTOR_HANDLE* firstSlot = nullptr;
        uint32_t tableSize = 0;
    };

    uint32_t StagedTableSize(uint32_t rootIndex) const;

    uint32_t m_RootTableBitmap = 0;
    uint32_t m_StaleBitmap = 0;
    uint32_t m_CachedTotal = 0;
    TableEntry m_Tables[kMaxTables];
    D3D12_CPU_DESCRIPTOR_HANDLE m_HandleCache[kHandleCacheSize] = {};
};
