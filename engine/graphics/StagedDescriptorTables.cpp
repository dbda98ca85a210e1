/*
 * CPU descriptor handles are staged per root descriptor table in one handle cache, then copied
 * into a shader-visible heap region where each table is bound. LayoutForRootSignature splits the
 * cache into consecutive runs, one per table of the given heap type, and has to come before Stage.
 * Stage writes handles into a table's run and marks both the slots as assigned and the table as
 * stale. ComputeStagedSize gives the heap space the next commit uses. CommitStaleTables places the
 * stale tables back to back from the given start, binds each one through the setter and batches
 * the copies of the assigned runs.
 */
#include "engine/graphics/StagedDescriptorTables.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// There is one bit per table index below kMaxTables, and the bitmaps of later root parameters are
// cut to this mask.
constexpr uint32_t kAllTablesMask = (1u << StagedDescriptorTables::kMaxTables) - 1;

// Bits [offset, offset + count) set; count may reach 32.
constexpr uint32_t SlotMask(uint32_t offset, uint32_t count)
{
    // The shift is done in 64 bits so that a count of 32 gives all ones. For example, offset 2 and
    // count 3 give 0b11100.
    return static_cast<uint32_t>(((1ull << count) - 1) << offset);
}

// The two 16-entry batches of one commit: destination runs and their single
// source descriptors (staged handles need not be contiguous).
class CopyBatch {
public:
    CopyBatch(ID3D12Device* device, D3D12_DESCRIPTOR_HEAP_TYPE heapType) : m_Device(device), m_HeapType(heapType) {}

    void AddRun(D3D12_CPU_DESCRIPTOR_HANDLE destination, const D3D12_CPU_DESCRIPTOR_HANDLE* sources, uint32_t count)
    {
        // Flushing before the run is added keeps the source arrays within kSize. Each run adds at
        // least one source, so destination entries never outnumber sources.
        if (m_SourceCount + count > StagedDescriptorTables::kCopyBatchSize)
            Flush();
        m_DestStarts[m_DestCount] = destination;
        m_DestSizes[m_DestCount] = count;
        ++m_DestCount;
        for (uint32_t i = 0; i < count; ++i) {
            m_SourceStarts[m_SourceCount] = sources[i];
            m_SourceSizes[m_SourceCount] = 1;
            ++m_SourceCount;
        }
    }

    void Flush()
    {
        m_Device->CopyDescriptors(m_DestCount, m_DestStarts, m_DestSizes, m_SourceCount, m_SourceStarts,
                                  m_SourceSizes, m_HeapType);
        m_DestCount = 0;
        m_SourceCount = 0;
    }

private:
    static constexpr uint32_t kSize = StagedDescriptorTables::kCopyBatchSize;

    ID3D12Device* m_Device;
    D3D12_DESCRIPTOR_HEAP_TYPE m_HeapType;
    uint32_t m_DestCount = 0;
    uint32_t m_SourceCount = 0;
    D3D12_CPU_DESCRIPTOR_HANDLE m_DestStarts[kSize];
    UINT m_DestSizes[kSize];
    D3D12_CPU_DESCRIPTOR_HANDLE m_SourceStarts[kSize];
    UINT m_SourceSizes[kSize];
};

} // namespace

void StagedDescriptorTables::LayoutForRootSignature(D3D12_DESCRIPTOR_HEAP_TYPE heapType,
                                                    uint32_t descriptorTableBitmap, uint32_t samplerTableBitmap,
                                                    const uint32_t* tableSizes)
{
    m_StaleBitmap = 0;
    // Only the bitmap for the heap type being laid out is used: sampler tables for the sampler
    // heap, all other tables otherwise.
    m_RootTableBitmap =
        (heapType == D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER ? samplerTableBitmap : descriptorTableBitmap) &
        kAllTablesMask;

    uint32_t runningCount = 0;
    // Tables get consecutive cache runs in ascending root index. For example, tables 1 (size 4)
    // and 3 (size 2) start at slots 0 and 4, and m_CachedTotal becomes 6.
    for (uint32_t bits = m_RootTableBitmap; bits != 0; bits &= bits - 1) {
        const uint32_t rootIndex = static_cast<uint32_t>(std::countr_zero(bits));
        TableEntry& table = m_Tables[rootIndex];
        // Tables past the end of the handle cache get only the room left.
        const uint32_t size = std::min(tableSizes[rootIndex], kHandleCacheSize - runningCount);
        // Assignments from the previous layout are dropped for every table in the new bitmap.
        table.assignedBitmap = 0;
        table.tableSize = size;
        table.firstSlot = m_HandleCache + runningCount;
        runningCount += size;
    }
    m_CachedTotal = runningCount;
}

void StagedDescriptorTables::Stage(uint32_t rootIndex, uint32_t offset, uint32_t count,
                                   const D3D12_CPU_DESCRIPTOR_HANDLE* handles)
{
    // Handles for a root index that is not a table of this layout are ignored.
    if (rootIndex >= kMaxTables || (m_RootTableBitmap & (1u << rootIndex)) == 0)
        return;
    TableEntry& table = m_Tables[rootIndex];
    // Slots past the table would land in the next table or past the cache.
    const uint32_t slots = std::min(table.tableSize, kMaxTableSlots);
    if (offset >= slots)
        return;
    // For example, with a table of 4 slots, offset 3 and count 5 stage only slot 3.
    count = std::min(count, slots - offset);

    // The source may itself lie in the cache.
    if (count > 0)
        std::memmove(table.firstSlot + offset, handles, count * sizeof(D3D12_CPU_DESCRIPTOR_HANDLE));
    // Bits are only ever added here; a later Stage overwrites the handles but never clears a bit.
    table.assignedBitmap |= SlotMask(offset, count);
    m_StaleBitmap |= 1u << rootIndex;
}

uint32_t StagedDescriptorTables::StagedTableSize(uint32_t rootIndex) const
{
    const uint32_t assigned = m_Tables[rootIndex].assignedBitmap;
    // The result is the highest assigned slot plus one, holes included. For example, slots 0, 2
    // and 3 (0b1101) give 4, because the committed table keeps each slot at its own index.
    return assigned == 0 ? 0 : 32u - static_cast<uint32_t>(std::countl_zero(assigned));
}

uint32_t StagedDescriptorTables::ComputeStagedSize() const
{
    uint32_t size = 0;
    // Only stale tables are counted, the same ones CommitStaleTables copies, so the sum is the
    // heap space that call uses from its start handle.
    for (uint32_t bits = m_StaleBitmap; bits != 0; bits &= bits - 1)
        size += StagedTableSize(static_cast<uint32_t>(std::countr_zero(bits)));
    return size;
}

void StagedDescriptorTables::MarkAllTablesStale()
{
    uint32_t stale = 0;
    for (uint32_t bits = m_RootTableBitmap; bits != 0; bits &= bits - 1) {
        const uint32_t rootIndex = static_cast<uint32_t>(std::countr_zero(bits));
        // Tables with nothing staged are not marked, so no empty table gets bound.
        if (m_Tables[rootIndex].assignedBitmap != 0)
            stale |= 1u << rootIndex;
    }
    m_StaleBitmap = stale;
}

void StagedDescriptorTables::CommitStaleTables(ID3D12Device* device, D3D12_DESCRIPTOR_HEAP_TYPE heapType,
                                               uint32_t handleIncrement, D3D12_CPU_DESCRIPTOR_HANDLE startCpu,
                                               D3D12_GPU_DESCRIPTOR_HANDLE startGpu,
                                               ID3D12GraphicsCommandList* commandList, TableSetter setter)
{
    uint32_t rootIndices[kMaxTables];
    uint32_t tableSizes[kMaxTables];
    uint32_t tableCount = 0;
    for (uint32_t bits = m_StaleBitmap; bits != 0; bits &= bits - 1) {
        const uint32_t rootIndex = static_cast<uint32_t>(std::countr_zero(bits));
        rootIndices[tableCount] = rootIndex;
        tableSizes[tableCount] = StagedTableSize(rootIndex);
        ++tableCount;
    }
    m_StaleBitmap = 0;

    CopyBatch batch(device, heapType);
    for (uint32_t t = 0; t < tableCount; ++t) {
        const TableEntry& table = m_Tables[rootIndices[t]];
        (commandList->*setter)(rootIndices[t], startGpu);

        D3D12_CPU_DESCRIPTOR_HANDLE destination = startCpu;
        const uint64_t tableBytes = static_cast<uint64_t>(tableSizes[t]) * handleIncrement;
        // The region moves on by the full staged size, holes included, so the next table starts
        // after this table's last assigned slot.
        startCpu.ptr += static_cast<SIZE_T>(tableBytes);
        startGpu.ptr += tableBytes;

        uint64_t assigned = table.assignedBitmap;
        uint32_t slot = 0;
        // The loop walks runs of set bits. For example, 0b1101 copies slot 0 alone, skips slot 1
        // and moves the destination past it, then copies slots 2 and 3 together.
        while (assigned != 0) {
            const uint32_t skip = static_cast<uint32_t>(std::countr_zero(assigned));
            assigned >>= skip;
            slot += skip;
            destination.ptr += static_cast<SIZE_T>(skip) * handleIncrement;

            uint32_t run = static_cast<uint32_t>(std::countr_one(assigned));
            assigned >>= run;
            // A run longer than a batch is copied in batch-sized pieces.
            while (run > 0) {
                const uint32_t piece = std::min(run, kCopyBatchSize);
                batch.AddRun(destination, table.firstSlot + slot, piece);
                slot += piece;
                destination.ptr += static_cast<SIZE_T>(piece) * handleIncrement;
                run -= piece;
            }
        }
    }
    batch.Flush();
}
