/*
 * Measures, per depth format, how many depth steps one Vulkan constant depth-bias unit moves on
 * this device, and turns that into a scale factor. Scale caches one result per format under a
 * mutex. On a miss, MeasureScale builds a Probe, which draws three vertices with a bias of
 * kProbeBias into a 1×1 depth image, copies the depth to a host buffer, waits for the queue to go
 * idle and reads the texel. Only 16- and 24-bit fixed-point depth formats are measured. Any
 * failure or out-of-range reading yields 1.0.
 */
#include "d3d12/DepthBiasUnits.h"

#include "d3d12/Device.h"
#include "d3d12/Formats.h"
#include "d3d12/PipelineState.h"

#include "CompiledShaders/DepthBiasProbeVS.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace platform::d3d12 {
namespace {

// Large enough that the read-back depth resolves the unit to a fraction of a
// percent, small enough to stay far below depth 1.
constexpr float kProbeBias = 1024.0f;
// MeasureScale takes kProbeDepth times the format's largest code as the unbiased reading and
// subtracts it from the measured one.
constexpr double kProbeDepth = 0.5;

// Width of the depth field in bits. It is 0 for every format not listed, such as floating-point
// depth, and MeasureScale then returns 1.0 without probing.
uint32_t FixedPointBits(VkFormat format)
{
    switch (format) {
    case VK_FORMAT_D16_UNORM:
    case VK_FORMAT_D16_UNORM_S8_UINT: return 16;
    case VK_FORMAT_X8_D24_UNORM_PACK32:
    case VK_FORMAT_D24_UNORM_S8_UINT: return 24;
    default: return 0;
    }
}

// Every object of one measure, destroyed together once the queue is idle.
class Probe {
public:
    // No Vulkan object exists until Measure runs; every handle below starts as VK_NULL_HANDLE.
    Probe(Device& device, VkFormat format) : m_device(device), m_vk(device.Vk()), m_format(format) {}
    // Vulkan's destroy and free calls ignore VK_NULL_HANDLE, so this is correct whichever creation
    // step failed first.
    ~Probe()
    {
        vkDestroyPipeline(m_vk, m_pipeline, nullptr);
        vkDestroyPipelineLayout(m_vk, m_layout, nullptr);
        vkDestroyShaderModule(m_vk, m_shader, nullptr);
        vkDestroyImageView(m_vk, m_view, nullptr);
        vkDestroyImage(m_vk, m_image, nullptr);
        vkDestroyBuffer(m_vk, m_readback, nullptr);
        vkFreeMemory(m_vk, m_imageMemory, nullptr);
        vkFreeMemory(m_vk, m_readbackMemory, nullptr);
    }

    // The biased depth in steps of the format; false when anything failed.
    bool Measure(uint32_t bits, double& steps)
    {
        // The target comes first because the pipeline's rendering info only needs m_format, while
        // Record needs both the image and the pipeline.
        if (!CreateTarget() || !CreatePipeline())
            return false;
        // WaitIdle must follow the submit: the host reads the buffer next, and the destructor
        // frees objects the GPU would otherwise still be using.
        m_device.Scheduler().SubmitInternal([&](VkCommandBuffer cmd) { Record(cmd); });
        m_device.Scheduler().WaitIdle();
        if (m_device.IsLost())
            return false;
        void* mapped = nullptr;
        if (vkMapMemory(m_vk, m_readbackMemory, 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS)
            return false;
        uint32_t texel = 0;
        // A 16-bit depth copy fills 2 bytes of the buffer; a 24-bit one fills 4.
        std::memcpy(&texel, mapped, bits == 16 ? 2 : 4);
        vkUnmapMemory(m_vk, m_readbackMemory);
        // For 24-bit formats the depth sits in the low 24 bits of the copied word, so the mask
        // drops the other 8.
        steps = double(bits == 16 ? texel & 0xFFFFu : texel & 0xFFFFFFu);
        return true;
    }

private:
    bool Allocate(const VkMemoryRequirements& needs, VkMemoryPropertyFlags required, VkDeviceMemory& memory)
    {
        // A negative index means no memory type both fits memoryTypeBits and has the required
        // flags.
        int32_t type = m_device.FindMemoryType(needs.memoryTypeBits, required, required);
        if (type < 0)
            return false;
        VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        info.allocationSize = needs.size;
        info.memoryTypeIndex = uint32_t(type);
        return vkAllocateMemory(m_vk, &info, nullptr, &memory) == VK_SUCCESS;
    }

    bool CreateTarget()
    {
        VkImageCreateInfo image{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
        image.imageType = VK_IMAGE_TYPE_2D;
        image.format = m_format;
        image.extent = {1, 1, 1};
        image.mipLevels = 1;
        image.arrayLayers = 1;
        image.samples = VK_SAMPLE_COUNT_1_BIT;
        image.tiling = VK_IMAGE_TILING_OPTIMAL;
        // TRANSFER_SRC is needed so Record can copy the depth out.
        image.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
        if (vkCreateImage(m_vk, &image, nullptr, &m_image) != VK_SUCCESS)
            return false;
        VkMemoryRequirements needs;
        vkGetImageMemoryRequirements(m_vk, m_image, &needs);
        // Required flags of 0 let any memory type allowed by the image be used.
        if (!Allocate(needs, 0, m_imageMemory) || vkBindImageMemory(m_vk, m_image, m_imageMemory, 0) != VK_SUCCESS)
            return false;
        VkImageViewCreateInfo view{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        view.image = m_image;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = m_format;
        // The view covers only the depth aspect, even for the combined depth-stencil format.
        view.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
        if (vkCreateImageView(m_vk, &view, nullptr, &m_view) != VK_SUCCESS)
            return false;
        VkBufferCreateInfo buffer{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
        // Four bytes hold one texel of either the 16- or the 24-bit layout.
        buffer.size = 4;
        buffer.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        if (vkCreateBuffer(m_vk, &buffer, nullptr, &m_readback) != VK_SUCCESS)
            return false;
        vkGetBufferMemoryRequirements(m_vk, m_readback, &needs);
        // The memory is coherent as well as host-visible, so Measure can read the mapped copy
        // without invalidating it.
        return Allocate(needs, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                        m_readbackMemory) &&
               vkBindBufferMemory(m_vk, m_readback, m_readbackMemory, 0) == VK_SUCCESS;
    }

    bool CreatePipeline()
    {
        // Copied into a uint32_t vector so the shader words are 4-byte aligned; the size is taken
        // to be a multiple of 4.
        std::vector<uint32_t> words(sizeof(g_pDepthBiasProbeVS) / 4);
        std::memcpy(words.data(), g_pDepthBiasProbeVS, sizeof(g_pDepthBiasProbeVS));
        VkPipelineLayoutCreateInfo layout{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
        if (CreateShaderModule(&m_device, words, m_shader) != VK_SUCCESS ||
            vkCreatePipelineLayout(m_vk, &layout, nullptr, &m_layout) != VK_SUCCESS)
            return false;
        VkPipelineShaderStageCreateInfo stage{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
        stage.stage = VK_SHADER_STAGE_VERTEX_BIT;
        stage.module = m_shader;
        stage.pName = "main";
        // No vertex attributes or bindings are declared, and there is no fragment stage; only the
        // depth written by rasterization matters.
        VkPipelineVertexInputStateCreateInfo input{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
        VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
        assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        // Fixed 1×1 viewport and scissor matching the image, with a depth range of 0 to 1.
        const VkViewport viewport{0, 0, 1, 1, 0, 1};
        const VkRect2D scissor{{0, 0}, {1, 1}};
        VkPipelineViewportStateCreateInfo viewports{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
        viewports.viewportCount = 1;
        viewports.pViewports = &viewport;
        viewports.scissorCount = 1;
        viewports.pScissors = &scissor;
        VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
        raster.polygonMode = VK_POLYGON_MODE_FILL;
        raster.cullMode = VK_CULL_MODE_NONE;
        raster.depthBiasEnable = VK_TRUE;
        // Only the constant factor is set; the slope factor and clamp stay 0, and a clamp of 0
        // means no clamping.
        raster.depthBiasConstantFactor = kProbeBias;
        raster.lineWidth = 1.0f;
        VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
        multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
        depth.depthTestEnable = VK_TRUE;
        depth.depthWriteEnable = VK_TRUE;
        // ALWAYS with writes on replaces the cleared value, whatever depth the triangle lands at.
        depth.depthCompareOp = VK_COMPARE_OP_ALWAYS;
        VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
        VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
        rendering.depthAttachmentFormat = m_format;
        VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO, &rendering};
        info.stageCount = 1;
        info.pStages = &stage;
        info.pVertexInputState = &input;
        info.pInputAssemblyState = &assembly;
        info.pViewportState = &viewports;
        info.pRasterizationState = &raster;
        info.pMultisampleState = &multisample;
        info.pDepthStencilState = &depth;
        info.pColorBlendState = &blend;
        info.layout = m_layout;
        return vkCreateGraphicsPipelines(m_vk, VK_NULL_HANDLE, 1, &info, nullptr, &m_pipeline) == VK_SUCCESS;
    }

    void Record(VkCommandBuffer cmd)
    {
        VkImageMemoryBarrier2 toTarget{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
        toTarget.srcStageMask = VK_PIPELINE_STAGE_2_NONE;
        toTarget.dstStageMask = VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT;
        toTarget.dstAccessMask = VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT;
        toTarget.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        toTarget.newLayout = VK_IMAGE_LAYOUT_GENERAL;
        toTarget.srcQueueFamilyIndex = toTarget.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        toTarget.image = m_image;
        // The layout change covers every aspect of the format, including stencil for combined
        // formats, as Vulkan requires for depth-stencil layout transitions.
        toTarget.subresourceRange = {AspectsOf(m_format), 0, 1, 0, 1};
        VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
        dependency.imageMemoryBarrierCount = 1;
        dependency.pImageMemoryBarriers = &toTarget;
        vkCmdPipelineBarrier2(cmd, &dependency);

        VkRenderingAttachmentInfo attachment{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        attachment.imageView = m_view;
        attachment.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
        // The zero-initialized clear value clears depth to 0.0 before the draw.
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
        rendering.renderArea = {{0, 0}, {1, 1}};
        rendering.layerCount = 1;
        rendering.pDepthAttachment = &attachment;
        vkCmdBeginRendering(cmd, &rendering);
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, m_pipeline);
        vkCmdDraw(cmd, 3, 1, 0, 0);
        vkCmdEndRendering(cmd);

        VkMemoryBarrier2 written{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
        written.srcStageMask = VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT;
        written.srcAccessMask = VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
        written.dstStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
        written.dstAccessMask = VK_ACCESS_2_TRANSFER_READ_BIT;
        // Rebuilt so the image barrier from the first dependency is not repeated.
        dependency = VkDependencyInfo{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
        dependency.memoryBarrierCount = 1;
        dependency.pMemoryBarriers = &written;
        vkCmdPipelineBarrier2(cmd, &dependency);
        VkBufferImageCopy copy{};
        copy.imageSubresource = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 0, 1};
        copy.imageExtent = {1, 1, 1};
        vkCmdCopyImageToBuffer(cmd, m_image, VK_IMAGE_LAYOUT_GENERAL, m_readback, 1, &copy);

        VkMemoryBarrier2 copied{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
        copied.srcStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
        copied.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
        copied.dstStageMask = VK_PIPELINE_STAGE_2_HOST_BIT;
        copied.dstAccessMask = VK_ACCESS_2_HOST_READ_BIT;
        // Reuses the memory-only dependency with just the barrier swapped. This makes the copied
        // bytes visible to the host read after WaitIdle.
        dependency.pMemoryBarriers = &copied;
        vkCmdPipelineBarrier2(cmd, &dependency);
    }

    Device& m_device;
    VkDevice m_vk;
    VkFormat m_format;
    VkImage m_image = VK_NULL_HANDLE;
    VkDeviceMemory m_imageMemory = VK_NULL_HANDLE;
    VkImageView m_view = VK_NULL_HANDLE;
    VkBuffer m_readback = VK_NULL_HANDLE;
    VkDeviceMemory m_readbackMemory = VK_NULL_HANDLE;
    VkShaderModule m_shader = VK_NULL_HANDLE;
    VkPipelineLayout m_layout = VK_NULL_HANDLE;
    VkPipeline m_pipeline = VK_NULL_HANDLE;
};

// Example for D16: largest is 65535, so the unbiased reading is 32767.5. A reading of 33792 gives
// (33792 − 32767.5) / 1024 ≈ 1.0005 steps per unit and a scale of about 0.9995. A reading of 34816
// gives about 2.0005 and a scale of about 0.4999.
float MeasureScale(Device& device, VkFormat format)
{
    const uint32_t bits = FixedPointBits(format);
    // Formats the device cannot render depth into are not probed.
    if (!bits || !(device.FormatFeatures(format) & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT))
        return 1.0f;
    double steps = 0.0;
    // The temporary Probe is destroyed at the end of this statement, after Measure's WaitIdle has
    // finished.
    if (!Probe(device, format).Measure(bits, steps))
        return 1.0f;
    const double largest = double((1u << bits) - 1);
    // Steps one Vulkan unit moved the depth; Vulkan allows at most two.
    const double perUnit = (steps - kProbeDepth * largest) / kProbeBias;
    // Written as a negated test so that a NaN reading also falls back to 1.0; values at or beyond
    // 0.25 and 4 do too.
    if (!(perUnit > 0.25 && perUnit < 4.0))
        return 1.0f;
    return float(1.0 / perUnit);
}

} // namespace

float DepthBiasUnits::Scale(Device& device, VkFormat format)
{
    // The lock is held across MeasureScale, so concurrent first calls for one format measure only
    // once. It also serializes measurements for different formats.
    std::lock_guard lock(m_mutex);
    auto known = m_scales.find(format);
    if (known != m_scales.end())
        return known->second;
    const float scale = MeasureScale(device, format);
    // A fallback 1.0 from a failed probe is cached too and is never measured again.
    m_scales.emplace(format, scale);
    return scale;
}

} // namespace platform::d3d12
