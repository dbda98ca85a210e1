// Transient GPU memory for one recording: per-draw constants, dynamic
// vertices and upload staging are bump-allocated from persistently mapped
// pages, which are handed back against the fence value of the submitted work
// and reused once it has completed.
#pragma once

#include <d3d12.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <queue>
#include <utility>
#include <vector>

#include "engine/resources/GpuResource.h"

enum LinearAllocatorType : int32_t {
    kGpuExclusive = 0,
    kCpuWritable = 1,
    kNumAllocatorTypes = 2,
};

constexpr uint64_t kGpuAllocatorPageSize = 0x10000;
constexpr uint64_t kCpuAllocatorPageSize = 0x200000;

class LinearAllocationPage final : public GpuResource {
public:
    LinearAllocationPage(ID3D12Resource* resource, D3D12_RESOURCE_STATES usage) : GpuResource(resource, usage) {}

    void Unmap();
    bool IsMapped() const { return m_CpuAddress != nullptr; }

    void* m_CpuAddress = nullptr;
    D3D12_GPU_VIRTUAL_ADDRESS m_GpuAddress = 0;
};

// Empty (no page, no addresses) when no page could be made for it.
struct LinearAllocation {
    LinearAllocationPage* page = nullptr;
    uint64_t offset = 0;
    uint64_t size = 0;
    void* cpuAddress = nullptr;
    D3D12_GPU_VIRTUAL_ADDRESS gpuAddress = 0;
};

class LinearPagePool {
public:
    LinearPagePool();
    LinearPagePool(const LinearPagePool&) = delete;
    LinearPagePool& operator=(const LinearPagePool&) = delete;

    // Both null, with a message on standard error, when the device cannot
    // create the page.
    LinearAllocationPage* AcquirePage();
    // A page of this pool's kind; size 0 means the default width.
    LinearAllocationPage* CreatePage(uint64_t size = 0);
    void DiscardPages(uint64_t fenceValue, const std::vector<LinearAllocationPage*>& pages);
    void ReleaseLargePages(uint64_t fenceValue, const std::vector<LinearAllocationPage*>& pages);
    void Destroy();

    LinearAllocatorType GetKind() const { return m_Kind; }
    size_t PageCount();
    size_t PendingLargePageCount();

private:
    static void DestroyPage(LinearAllocationPage* page);

    LinearAllocatorType m_Kind;
    std::vector<LinearAllocationPage*> m_PagePool;
    std::queue<std::pair<uint64_t, LinearAllocationPage*>> m_RetiredPages;
    std::queue<std::pair<uint64_t, LinearAllocationPage*>> m_DeletionQueue;
    std::queue<LinearAllocationPage*> m_AvailablePages;
    std::mutex m_Mutex;
};

class LinearAllocator {
public:
    explicit LinearAllocator(LinearAllocatorType kind);
    LinearAllocator(const LinearAllocator&) = delete;
    LinearAllocator& operator=(const LinearAllocator&) = delete;

    // alignment is a power of two. An empty allocation when the page it
    // needs cannot be created; the next allocation tries again.
    LinearAllocation Allocate(uint64_t size, uint64_t alignment = 256);
    void RecycleRetiredPages(uint64_t fenceValue);

    // Frees the pages of both pools (shutdown).
    static void DestroyAll();
    static LinearPagePool& PoolOf(LinearAllocatorType kind) { return sm_PagePools[kind]; }

    uint64_t GetPageSize() const { return m_PageSize; }
    uint64_t GetOffset() const { return m_Offset; }
    LinearAllocationPage* GetCurrentPage() const { return m_CurrentPage; }
    size_t RetiredPageCount() const { return m_RetiredPages.size(); }
    size_t LargePageCount() const { return m_LargePages.size(); }

private:
    static LinearPagePool sm_PagePools[kNumAllocatorTypes];

    LinearAllocatorType m_Kind;
    uint64_t m_PageSize;
    uint64_t m_Offset = ~0ull;
    LinearAllocationPage* m_CurrentPage = nullptr;
    std::vector<LinearAllocationPage*> m_RetiredPages;
    std::vector<LinearAllocationPage*> m_LargePages;
};
