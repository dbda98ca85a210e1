/*
 * Hands out bump allocations from fixed-size buffer pages of two kinds: GPU-only pages in the
 * default heap with unordered access, and CPU-mapped upload pages. Each kind is backed by one
 * shared LinearPagePool. A LinearAllocator carves its current page until a request no longer fits,
 * then sets the page aside. RecycleRetiredPages gives those pages to the pool tagged with a fence
 * value, and the pool hands them out again only after that fence completes. Requests larger than a
 * page get a dedicated page, which is destroyed rather than reused once its fence completes. Pools
 * lock their own state; an allocator has no lock.
 */
#include "engine/graphics/LinearAllocator.h"

#include <wrl/client.h>

#include <cstdio>

#include "engine/graphics/Graphics.h"

using Microsoft::WRL::ComPtr;

namespace {

// A single-node mask, used for both creation and visibility.
constexpr UINT kNodeMask = 1;

// alignment must be a power of two: AlignUp(300, 256) = 512, and AlignUp(512, 256) = 512.
constexpr uint64_t AlignUp(uint64_t value, uint64_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

// Each pool takes the next kind, so the array index is the kind.
int32_t s_NextPoolKind = 0;

struct PageResourceKind {
    D3D12_HEAP_TYPE heapType;
    D3D12_RESOURCE_FLAGS flags;
    D3D12_RESOURCE_STATES initialState;
    uint64_t defaultWidth;
};

constexpr PageResourceKind kPageKinds[kNumAllocatorTypes] = {
    {D3D12_HEAP_TYPE_DEFAULT, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS, D3D12_RESOURCE_STATE_UNORDERED_ACCESS,
     kGpuAllocatorPageSize},
    {D3D12_HEAP_TYPE_UPLOAD, D3D12_RESOURCE_FLAG_NONE, D3D12_RESOURCE_STATE_GENERIC_READ, kCpuAllocatorPageSize},
};

} // namespace

LinearPagePool LinearAllocator::sm_PagePools[kNumAllocatorTypes];

void LinearAllocationPage::Unmap()
{
    if (m_CpuAddress == nullptr)
        return;
    m_pResource->Unmap(0, nullptr);
    m_CpuAddress = nullptr;
}

// sm_PagePools' elements are constructed in index order, so pool 0 takes kind 0 and uses
// kPageKinds[0].
LinearPagePool::LinearPagePool() : m_Kind(static_cast<LinearAllocatorType>(s_NextPoolKind++)) {}

LinearAllocationPage* LinearPagePool::CreatePage(uint64_t size)
{
    const PageResourceKind& kind = kPageKinds[m_Kind];

    D3D12_HEAP_PROPERTIES heapProps = {};
    heapProps.Type = kind.heapType;
    heapProps.CPUPageProperty = D3D12_CPU_PAGE_PROPERTY_UNKNOWN;
    heapProps.MemoryPoolPreference = D3D12_MEMORY_POOL_UNKNOWN;
    heapProps.CreationNodeMask = kNodeMask;
    heapProps.VisibleNodeMask = kNodeMask;

    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Alignment = 0;
    // A size of 0 asks for the kind's standard page width; Allocate passes its aligned size only
    // for dedicated large pages.
    desc.Width = size == 0 ? kind.defaultWidth : size;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_UNKNOWN;
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    desc.Flags = kind.flags;

    ComPtr<ID3D12Resource> buffer;
    const HRESULT hr = Graphics::Device->CreateCommittedResource(&heapProps, D3D12_HEAP_FLAG_NONE, &desc,
                                                                 kind.initialState, nullptr, IID_PPV_ARGS(&buffer));
    if (FAILED(hr) || buffer == nullptr) {
        std::fprintf(stderr, "LinearAllocator page of %llu bytes could not be created (0x%08X)\n",
                     static_cast<unsigned long long>(desc.Width), static_cast<unsigned>(hr));
        return nullptr;
    }
    buffer->SetName(L"LinearAllocator Page");

    auto* page = new LinearAllocationPage(buffer.Get(), kind.initialState);
    page->m_GpuAddress = buffer->GetGPUVirtualAddress();
    // The mapping is kept for the page's life; only DestroyPage and ReleaseLargePages undo it.
    buffer->Map(0, nullptr, &page->m_CpuAddress);
    return page;
}

LinearAllocationPage* LinearPagePool::AcquirePage()
{
    std::lock_guard<std::mutex> lock(m_Mutex);

    // Retired pages are queued in fence order, so the scan stops at the first one whose fence has
    // not completed. Each completed page becomes available for reuse.
    while (!m_RetiredPages.empty() && Graphics::QueueManager.HasFenceCompleted(m_RetiredPages.front().first)) {
        m_AvailablePages.push(m_RetiredPages.front().second);
        m_RetiredPages.pop();
    }

    if (!m_AvailablePages.empty()) {
        LinearAllocationPage* page = m_AvailablePages.front();
        m_AvailablePages.pop();
        return page;
    }

    // Only a brand-new page joins m_PagePool, which owns every standard page and is what Destroy
    // walks. A creation failure returns null and records nothing.
    LinearAllocationPage* page = CreatePage(0);
    if (page != nullptr)
        m_PagePool.push_back(page);
    return page;
}

void LinearPagePool::DiscardPages(uint64_t fenceValue, const std::vector<LinearAllocationPage*>& pages)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (LinearAllocationPage* page : pages)
        m_RetiredPages.push({fenceValue, page});
}

void LinearPagePool::DestroyPage(LinearAllocationPage* page)
{
    page->Unmap();
    page->Destroy();
    delete page;
}

void LinearPagePool::ReleaseLargePages(uint64_t fenceValue, const std::vector<LinearAllocationPage*>& pages)
{
    std::lock_guard<std::mutex> lock(m_Mutex);

    // Large pages queued by earlier calls are destroyed here once their fence completes, so their
    // memory is returned only on a later call for the same kind.
    while (!m_DeletionQueue.empty() && Graphics::QueueManager.HasFenceCompleted(m_DeletionQueue.front().first)) {
        DestroyPage(m_DeletionQueue.front().second);
        m_DeletionQueue.pop();
    }

    for (LinearAllocationPage* page : pages) {
        // New large pages are unmapped at once, since the CPU writes no more into them, and then
        // wait for the GPU.
        page->Unmap();
        m_DeletionQueue.push({fenceValue, page});
    }
}

void LinearPagePool::Destroy()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (LinearAllocationPage* page : m_PagePool)
        DestroyPage(page);
    m_PagePool.clear();

    // Shutdown has waited for every queue, so large pages still queued are
    // no longer read by the GPU.
    while (!m_DeletionQueue.empty()) {
        DestroyPage(m_DeletionQueue.front().second);
        m_DeletionQueue.pop();
    }
    // The retired and available queues hold only pages already destroyed through m_PagePool, so
    // dropping them frees nothing twice.
    m_RetiredPages = {};
    m_AvailablePages = {};
}

size_t LinearPagePool::PageCount()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_PagePool.size();
}

size_t LinearPagePool::PendingLargePageCount()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_DeletionQueue.size();
}

LinearAllocator::LinearAllocator(LinearAllocatorType kind)
    : m_Kind(kind), m_PageSize(kind == kGpuExclusive ? kGpuAllocatorPageSize : kCpuAllocatorPageSize)
{
}

LinearAllocation LinearAllocator::Allocate(uint64_t size, uint64_t alignment)
{
    // Example: with m_Offset 100, size 300 and alignment 256, the size rounds to 512 and the
    // offset to 256. If 256 + 512 exceeds the page size, the page is retired and the allocation
    // starts at offset 0 of another page.
    const uint64_t alignedSize = AlignUp(size, alignment);

    // A request larger than a page gets its own page at offset 0, held in m_LargePages until
    // RecycleRetiredPages. A request of exactly one page still uses a standard page.
    if (alignedSize > m_PageSize) {
        LinearAllocationPage* page = PoolOf(m_Kind).CreatePage(alignedSize);
        if (page == nullptr)
            return {};
        m_LargePages.push_back(page);
        return {page, 0, alignedSize, page->m_CpuAddress, page->m_GpuAddress};
    }

    m_Offset = AlignUp(m_Offset, alignment);
    if (m_CurrentPage != nullptr && m_Offset + alignedSize > m_PageSize) {
        m_RetiredPages.push_back(m_CurrentPage);
        m_CurrentPage = nullptr;
    }

    if (m_CurrentPage == nullptr) {
        m_CurrentPage = PoolOf(m_Kind).AcquirePage();
        // A failed page leaves no current page and returns an empty allocation; the next call
        // tries again.
        if (m_CurrentPage == nullptr)
            return {};
        m_Offset = 0;
    }

    // GPU-only pages cannot be mapped and have no CPU address.
    void* cpuAddress = m_CurrentPage->IsMapped() ? static_cast<uint8_t*>(m_CurrentPage->m_CpuAddress) + m_Offset
                                                 : nullptr;
    LinearAllocation allocation = {m_CurrentPage, m_Offset, alignedSize, cpuAddress,
                                   m_CurrentPage->m_GpuAddress + m_Offset};
    m_Offset += alignedSize;
    return allocation;
}

// fenceValue marks the point after which the GPU no longer reads these pages. The current page is
// set aside as well, even if partly used, so the first allocation after this call takes a fresh
// page.
void LinearAllocator::RecycleRetiredPages(uint64_t fenceValue)
{
    if (m_CurrentPage != nullptr) {
        m_RetiredPages.push_back(m_CurrentPage);
        m_CurrentPage = nullptr;
        m_Offset = 0;
    }

    PoolOf(m_Kind).DiscardPages(fenceValue, m_RetiredPages);
    m_RetiredPages.clear();

    PoolOf(m_Kind).ReleaseLargePages(fenceValue, m_LargePages);
    m_LargePages.clear();
}

// Destroys the pages of both pools at once.
void LinearAllocator::DestroyAll()
{
    for (LinearPagePool& pool : sm_PagePools)
        pool.Destroy();
}
