// What a command allocator hands to the lists it records, all recycled by
// its Reset: descriptor sets for the tables of draws and dispatches,
// host-visible memory for root constants and staged buffer ranges, and
// texel-buffer views. Samplers made from table records are cached for the
// allocator's whole life (they depend on nothing else).
#pragma once
#include <d3d12.h>
#include <vulkan/vulkan.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace platform::d3d12 {

class Device;

struct TransientAllocation {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    uint8_t* data = nullptr;
};

class TransientPool {
public:
    explicit TransientPool(Device* device) : m_device(device), m_generation(++s_generations) {}
    ~TransientPool();
    TransientPool(const TransientPool&) = delete;
    TransientPool& operator=(const TransientPool&) = delete;

    // The allocator's GPU work has completed: everything is reused.
    void Reset();
    // Changes with every Reset, and differs between pools: what was handed
    // out under one generation is valid while it lasts.
    uint64_t Generation() const { return m_generation; }

    VkDescriptorSet AllocateSet(VkDescriptorSetLayout layout);
    // `size` bytes of host-visible memory usable as uniform, storage and
    // transfer buffer; `alignment` must be a power of two.
    TransientAllocation Allocate(VkDeviceSize size, VkDeviceSize alignment);
    VkBufferView BufferView(VkBuffer buffer, VkFormat format, VkDeviceSize offset, VkDeviceSize range);
    // `nearest` replaces linear filtering (formats that cannot be filtered).
    VkSampler Sampler(const D3D12_SAMPLER_DESC& desc, bool nearest);

private:
    struct Chunk {
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        uint8_t* data = nullptr;
        VkDeviceSize size = 0;
        VkDeviceSize used = 0;
    };
    struct CachedSampler {
        D3D12_SAMPLER_DESC desc;
        bool nearest;
        VkSampler sampler;
    };

    VkDescriptorPool NewPool();
    bool NewChunk(VkDeviceSize size);
    void DisposeChunk(Chunk& chunk);

    static std::atomic<uint64_t> s_generations;

    Device* m_device;
    uint64_t m_generation;
    std::vector<VkDescriptorPool> m_pools; // [m_currentPool] is being filled
    size_t m_currentPool = 0;
    std::vector<Chunk> m_chunks;           // [m_currentChunk] is being filled
    size_t m_currentChunk = 0;
    std::vector<VkBufferView> m_bufferViews;
    std::vector<CachedSampler> m_samplers;
};

} // namespace platform::d3d12
