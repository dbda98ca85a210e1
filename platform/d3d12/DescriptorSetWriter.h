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
#pragma once
#include "d3d12/DescriptorHeap.h"

#include <vulkan/vulkan.h>

#include <array>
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

    // Fills `sets` with one set per layout of the pipeline. False when the
    // transient pool ran out (the work is then not recorded).
    bool Write(TransientPool& pool, const PipelineState& pipeline, const std::array<RootArgument, kMaxRootParameters>& args,
               std::vector<VkDescriptorSet>& sets, std::vector<StagedRange>& staged);

private:
    struct BufferRange {
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceSize offset = 0;
        VkDeviceSize range = VK_WHOLE_SIZE;
    };
    BufferRange Aligned(TransientPool& pool, BufferRange r, VkDeviceSize alignment, bool writable,
                        std::vector<StagedRange>& staged);
    BufferRange AtAddress(D3D12_GPU_VIRTUAL_ADDRESS address, VkDeviceSize maxRange) const;
    bool NeedsPointSampling(const PipelineState& pipeline, const std::array<RootArgument, kMaxRootParameters>& args);

    Device* m_device;
    VkDeviceSize m_uniformAlignment;
    VkDeviceSize m_storageAlignment;
    VkDeviceSize m_texelAlignment;
    VkDeviceSize m_maxUniformRange;
    // Scratch, kept to spare allocations per draw.
    std::vector<VkWriteDescriptorSet> m_writes;
    std::vector<VkDescriptorBufferInfo> m_buffers;
    std::vector<VkDescriptorImageInfo> m_images;
    std::vector<VkBufferView> m_texels;
};

} // namespace platform::d3d12
