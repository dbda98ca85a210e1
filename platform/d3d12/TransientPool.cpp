/*
 * Recycled per-allocator storage for recorded command lists. Descriptor sets come from a growing
 * list of fixed-size descriptor pools, and host-visible memory comes from a list of mapped buffer
 * chunks, each with a cursor that only moves forward until Reset. Reset starts a new generation,
 * rewinds both lists, drops oversized chunks and disposes texel-buffer views, while translated
 * samplers stay cached until destruction. Every Vulkan object is released through the device
 * scheduler's Dispose, never destroyed directly, except a buffer that failed to get memory.
 */
#include "d3d12/TransientPool.h"

#include "d3d12/Device.h"
#include "d3d12/RootSignature.h"

#include <algorithm>
#include <atomic>

namespace platform::d3d12 {
namespace {

// Each pool takes at most this many sets and kDescriptorsPerType descriptors of each type in
// kPoolTypes.
constexpr uint32_t kSetsPerPool = 256;
constexpr uint32_t kDescriptorsPerType = 1024;
// The smallest chunk is 1 MiB; a larger request gets a chunk of exactly its own size, which Reset
// then discards.
constexpr VkDeviceSize kChunkSize = 1 << 20;

// A layout that needs a descriptor type missing here cannot fit even a fresh pool, so AllocateSet
// returns null for it.
constexpr VkDescriptorType kPoolTypes[] = {
    VK_DESCRIPTOR_TYPE_SAMPLER,        VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,        VK_DESCRIPTOR_TYPE_STORAGE_IMAGE,
    VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,       VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER,
    VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC,
};

// One chunk serves root constants, structured and raw ranges, texel-buffer views and copies, so
// every use shares the same buffers.
constexpr VkBufferUsageFlags kChunkUsage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
                                           VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT |
                                           VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT |
                                           VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT;

bool SameSampler(const D3D12_SAMPLER_DESC& a, const D3D12_SAMPLER_DESC& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// The filter with every linear part made point, comparison and reduction kept.
D3D12_FILTER NearestOf(D3D12_FILTER filter)
{
    if (filter == D3D12_FILTER_ANISOTROPIC || filter == D3D12_FILTER_COMPARISON_ANISOTROPIC ||
        filter == D3D12_FILTER_MINIMUM_ANISOTROPIC || filter == D3D12_FILTER_MAXIMUM_ANISOTROPIC)
        return D3D12_FILTER(filter & ~0x55); // keeps the reduction bits, drops anisotropy and linear
    return D3D12_FILTER(filter & ~0x15);     // min, mag and mip linear bits
}

} // namespace

// Descriptor sets need no disposal of their own: they go with their pools.
TransientPool::~TransientPool()
{
    QueueScheduler& scheduler = m_device->Scheduler();
    for (VkDescriptorPool pool : m_pools)
        scheduler.Dispose(VK_OBJECT_TYPE_DESCRIPTOR_POOL, pool);
    for (Chunk& chunk : m_chunks)
        DisposeChunk(chunk);
    for (VkBufferView view : m_bufferViews)
        scheduler.Dispose(VK_OBJECT_TYPE_BUFFER_VIEW, view);
    for (const CachedSampler& s : m_samplers)
        scheduler.Dispose(VK_OBJECT_TYPE_SAMPLER, s.sampler);
}

// Shared by every pool, so no two pools and no two resets of one pool ever have the same
// generation.
std::atomic<uint64_t> TransientPool::s_generations{0};

void TransientPool::Reset()
{
    // The generation changes first, so anything that compares it sees the old handouts as stale.
    m_generation = ++s_generations;
    for (VkDescriptorPool pool : m_pools)
        vkResetDescriptorPool(m_device->Vk(), pool, 0);
    m_currentPool = 0;
    // Oversized chunks (large staged ranges) are not kept.
    for (Chunk& chunk : m_chunks)
        if (chunk.size > kChunkSize)
            DisposeChunk(chunk);
    // DisposeChunk leaves a chunk with a null buffer, which is what this erase keys on; the chunks
    // that remain are all exactly kChunkSize.
    std::erase_if(m_chunks, [](const Chunk& c) { return c.buffer == VK_NULL_HANDLE; });
    for (Chunk& chunk : m_chunks)
        chunk.used = 0;
    m_currentChunk = 0;
    // Views may name ranges in chunks whose bytes are now reused, so they go with every Reset;
    // samplers are kept.
    for (VkBufferView view : m_bufferViews)
        m_device->Scheduler().Dispose(VK_OBJECT_TYPE_BUFFER_VIEW, view);
    m_bufferViews.clear();
}

// On failure nothing is appended, so m_pools.size() still equals m_currentPool and AllocateSet
// reports failure.
VkDescriptorPool TransientPool::NewPool()
{
    VkDescriptorPoolSize sizes[std::size(kPoolTypes)];
    for (size_t i = 0; i < std::size(kPoolTypes); ++i)
        sizes[i] = {kPoolTypes[i], kDescriptorsPerType};
    VkDescriptorPoolCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    info.maxSets = kSetsPerPool;
    info.poolSizeCount = uint32_t(std::size(sizes));
    info.pPoolSizes = sizes;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    if (vkCreateDescriptorPool(m_device->Vk(), &info, nullptr, &pool) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    m_pools.push_back(pool);
    return pool;
}

VkDescriptorSet TransientPool::AllocateSet(VkDescriptorSetLayout layout)
{
    VkDescriptorSetAllocateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    info.descriptorSetCount = 1;
    info.pSetLayouts = &layout;
    // Pools before m_currentPool are not retried until Reset. For example, with two pools and pool
    // 1 full, the index moves to 2, which equals the size, so a third pool is made and tried.
    for (;; ++m_currentPool) {
        bool fresh = m_currentPool == m_pools.size();
        if (fresh && !NewPool())
            return VK_NULL_HANDLE;
        info.descriptorPool = m_pools[m_currentPool];
        VkDescriptorSet set = VK_NULL_HANDLE;
        VkResult r = vkAllocateDescriptorSets(m_device->Vk(), &info, &set);
        if (r == VK_SUCCESS)
            return set;
        // A fresh pool that cannot hold the set never will.
        if (fresh || (r != VK_ERROR_OUT_OF_POOL_MEMORY && r != VK_ERROR_FRAGMENTED_POOL))
            return VK_NULL_HANDLE;
    }
}

bool TransientPool::NewChunk(VkDeviceSize size)
{
    VkDevice vk = m_device->Vk();
    Chunk chunk;
    // For example, a 3 MiB request gives a 3 MiB chunk and a 100-byte request gives a 1 MiB one.
    chunk.size = std::max(size, kChunkSize);
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = chunk.size;
    info.usage = kChunkUsage;
    if (vkCreateBuffer(vk, &info, nullptr, &chunk.buffer) != VK_SUCCESS)
        return false;
    VkMemoryRequirements needs;
    vkGetBufferMemoryRequirements(vk, chunk.buffer, &needs);
    int32_t type = m_device->FindMemoryType(needs.memoryTypeBits,
                                            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                            VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = needs.size;
    void* mapped = nullptr;
    // The comma expression stores the type index only once a type was found, right before
    // vkAllocateMemory uses it.
    if (type < 0 || (alloc.memoryTypeIndex = uint32_t(type),
                     vkAllocateMemory(vk, &alloc, nullptr, &chunk.memory)) != VK_SUCCESS ||
        vkBindBufferMemory(vk, chunk.buffer, chunk.memory, 0) != VK_SUCCESS ||
        vkMapMemory(vk, chunk.memory, 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS) {
        // The buffer was never handed out, so it is destroyed at once rather than disposed.
        vkDestroyBuffer(vk, chunk.buffer, nullptr);
        if (chunk.memory)
            vkFreeMemory(vk, chunk.memory, nullptr);
        return false;
    }
    // The memory stays mapped for the chunk's whole life, and being coherent it needs no flushes.
    chunk.data = static_cast<uint8_t*>(mapped);
    m_chunks.push_back(chunk);
    return true;
}

void TransientPool::DisposeChunk(Chunk& chunk)
{
    m_device->Scheduler().Dispose(VK_OBJECT_TYPE_BUFFER, chunk.buffer);
    m_device->Scheduler().Dispose(VK_OBJECT_TYPE_DEVICE_MEMORY, chunk.memory);
    chunk = Chunk{};
}

TransientAllocation TransientPool::Allocate(VkDeviceSize size, VkDeviceSize alignment)
{
    // The first fit is taken from m_currentChunk onward. For example, with used 10, alignment 16
    // and size 8, at becomes (10 + 15) & ~15 = 16 and used becomes 24.
    size = std::max<VkDeviceSize>(size, 4);
    for (; m_currentChunk < m_chunks.size(); ++m_currentChunk) {
        Chunk& c = m_chunks[m_currentChunk];
        VkDeviceSize at = (c.used + alignment - 1) & ~(alignment - 1);
        if (at + size <= c.size) {
            c.used = at + size;
            return TransientAllocation{c.buffer, at, c.data + at};
        }
    }
    // On failure the empty allocation with a null buffer is returned, and m_currentChunk is left
    // at m_chunks.size().
    if (!NewChunk(size))
        return {};
    Chunk& c = m_chunks.back();
    m_currentChunk = m_chunks.size() - 1;
    // A new chunk starts at offset 0, which is aligned for any alignment. An oversized chunk is
    // then full, and the next call moves past it.
    c.used = size;
    return TransientAllocation{c.buffer, 0, c.data};
}

VkBufferView TransientPool::BufferView(VkBuffer buffer, VkFormat format, VkDeviceSize offset, VkDeviceSize range)
{
    VkBufferViewCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO};
    info.buffer = buffer;
    info.format = format;
    info.offset = offset;
    info.range = range;
    VkBufferView view = VK_NULL_HANDLE;
    if (vkCreateBufferView(m_device->Vk(), &info, nullptr, &view) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    m_bufferViews.push_back(view);
    return view;
}

// The cache is keyed by the caller's desc and flag, not the point-filtered copy, and is searched
// linearly.
VkSampler TransientPool::Sampler(const D3D12_SAMPLER_DESC& desc, bool nearest)
{
    for (const CachedSampler& s : m_samplers)
        if (s.nearest == nearest && SameSampler(s.desc, desc))
            return s.sampler;
    D3D12_SAMPLER_DESC used = desc;
    if (nearest)
        used.Filter = NearestOf(desc.Filter);
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    VkSamplerReductionModeCreateInfo reduction{VK_STRUCTURE_TYPE_SAMPLER_REDUCTION_MODE_CREATE_INFO};
    VkSampler sampler = VK_NULL_HANDLE;
    if (!TranslateSampler(used, m_device->Properties().limits, AnisotropyCap(), info, reduction) ||
        vkCreateSampler(m_device->Vk(), &info, nullptr, &sampler) != VK_SUCCESS) {
        // A record Vulkan cannot express still needs a valid sampler.
        D3D12_SAMPLER_DESC point{};
        point.Filter = D3D12_FILTER_MIN_MAG_MIP_POINT;
        point.AddressU = point.AddressV = point.AddressW = D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
        point.MaxLOD = D3D12_FLOAT32_MAX;
        info = VkSamplerCreateInfo{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
        if (!TranslateSampler(point, m_device->Properties().limits, AnisotropyCap(), info, reduction) ||
            vkCreateSampler(m_device->Vk(), &info, nullptr, &sampler) != VK_SUCCESS)
            return VK_NULL_HANDLE;
    }
    // The fallback sampler is also cached under the original key, so a record that failed to
    // translate is not retried. Only a failed fallback returns null uncached.
    m_samplers.push_back({desc, nearest, sampler});
    return sampler;
}

} // namespace platform::d3d12
