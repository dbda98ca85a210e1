// Turns the root arguments of a command list into the Vulkan descriptor sets
// a pipeline reads (PipelineState::Plan), when a draw or dispatch is
// recorded. Every element of every planned binding is written: from a table
// record, a root argument or transient memory; what has no live view behind
// it becomes a null descriptor, so it reads zero and drops writes.
//
// Buffer ranges whose offset Vulkan cannot bind (D3D12 needs only 4-byte
// alignment for root SRVs and element offsets, Vulkan's minimum offset
// alignment may be larger) are staged: copied into aligned transient memory
// before the work, and for writable views copied back after it.
//
// A view whose format Vulkan cannot compare (a colour format such as
// R16_UNORM, which D3D12 compares like depth) bound where the shader samples
// with a comparison becomes a null descriptor: the comparison then returns 0,
// as if every texel failed it.
//
// A sampler from a table that filters linearly is made point-filtering for a
// draw that also reads a view whose format cannot be filtered linearly (depth
// read as R32_FLOAT on devices without linear depth filtering): Vulkan
// forbids that combination, and D3D12 hardware that filters depth would
// differ only in sub-texel blending. Static samplers are immutable and stay
// as they are.
//
// Sets are the costly part of a draw (allocated, written and freed again
// with the allocator), so a draw whose descriptors come out the same as an
// earlier draw's from the same pool since its last reset reuses those sets.
// Root CBVs and root constants are dynamic uniform buffers, their offsets
// given at bind time: draws that differ only in a transform or a few
// constants then share their sets.
#pragma once
#include "d3d12/DescriptorHeap.h"

#include <vulkan/vulkan.h>

#include <array>
#include <unordered_map>
#include <vector>

namespace platform::d3d12 {

class Device;
class PipelineState;
class TransientPool;

constexpr uint32_t kMaxRootParameters = 64;  // a root signature holds 64 DWORDs
constexpr uint32_t kMaxRootConstants = 64;

// What one root parameter was last set to. Which field counts depends on
// the root signature bound when the draw or dispatch is recorded.
struct RootArgument {
    Descriptor* table = nullptr;                  // descriptor table base
    D3D12_GPU_VIRTUAL_ADDRESS address = 0;        // root CBV/SRV/UAV
    std::array<uint32_t, kMaxRootConstants> constants{};
};

struct StagedRange {
    VkBuffer source;
    VkDeviceSize sourceOffset;
    VkBuffer staged;
    VkDeviceSize stagedOffset;
    VkDeviceSize size;
    bool writeBack;
};

class DescriptorSetWriter {
public:
    explicit DescriptorSetWriter(Device* device);

    // Fills `sets` with one set per layout of the pipeline, and
    // `dynamicOffsets` with the offsets of its dynamic uniform buffers in
    // binding order. False when the transient pool ran out (the work is then
    // not recorded).
    bool Write(TransientPool& pool, const PipelineState& pipeline, const std::array<RootArgument, kMaxRootParameters>& args,
               std::vector<VkDescriptorSet>& sets, std::vector<uint32_t>& dynamicOffsets,
               std::vector<StagedRange>& staged);

private:
    struct BufferRange {
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceSize offset = 0;
        VkDeviceSize range = VK_WHOLE_SIZE;
    };
    // What one array element of a binding resolved to; a texel buffer's view
    // is made only when a set is written.
    struct Element {
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceSize offset = 0;
        VkDeviceSize range = VK_WHOLE_SIZE;
        VkFormat format = VK_FORMAT_UNDEFINED;
        VkImageView view = VK_NULL_HANDLE;
        VkSampler sampler = VK_NULL_HANDLE;
        bool operator==(const Element&) const = default;
    };
    bool Resolve(TransientPool& pool, const PipelineState& pipeline, const std::array<RootArgument, kMaxRootParameters>& args,
                 std::vector<uint32_t>& dynamicOffsets, std::vector<StagedRange>& staged);
    bool WriteSets(TransientPool& pool, const PipelineState& pipeline, std::vector<VkDescriptorSet>& sets);
    BufferRange Aligned(TransientPool& pool, BufferRange r, VkDeviceSize alignment, bool writable,
                        std::vector<StagedRange>& staged);
    BufferRange AtAddress(D3D12_GPU_VIRTUAL_ADDRESS address, VkDeviceSize maxRange) const;
    bool NeedsPointSampling(const PipelineState& pipeline, const std::array<RootArgument, kMaxRootParameters>& args);

    Device* m_device;
    VkDeviceSize m_uniformAlignment;
    VkDeviceSize m_storageAlignment;
    VkDeviceSize m_texelAlignment;
    VkDeviceSize m_maxUniformRange;
    // Sets written from m_pool since its reset of m_generation, by what they
    // hold; entries of one hash are told apart by their contents.
    struct Written {
        std::vector<VkDescriptorSetLayout> layouts;
        std::vector<Element> elements;
        std::vector<VkDescriptorSet> sets;
    };
    static uint64_t HashOf(const std::vector<VkDescriptorSetLayout>& layouts, const std::vector<Element>& elements);
    std::vector<Element> m_elements;
    std::unordered_map<uint64_t, std::vector<Written>> m_written;
    const TransientPool* m_pool = nullptr;
    uint64_t m_generation = 0;
    // Scratch, kept to spare allocations per draw.
    std::vector<VkWriteDescriptorSet> m_writes;
    std::vector<VkDescriptorBufferInfo> m_buffers;
    std::vector<VkDescriptorImageInfo> m_images;
    std::vector<VkBufferView> m_texels;
};

} // namespace platform::d3d12
