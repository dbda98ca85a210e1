/*
 * Shows D3D12 back buffers in a window by blitting them into the images of a Vulkan swapchain on
 * the window's SDL surface. Create runs Initialize, which picks a surface format and a present
 * mode and prepares a command pool and a ring of frame slots, each with a command buffer and an
 * acquire semaphore. Present waits for the slot's previous use and acquires an image, rebuilding
 * the swapchain when it is missing, resized or stale. It then records the blit and hands the work
 * to the device scheduler on the D3D12 queue's stream; the scheduler's callback presents the
 * image. A D3D12 fence signalled after each hand-off shows when a slot, or the old swapchain, is
 * free again.
 */
#include "dxgi/WindowPresenter.h"

#include "d3d12/CommandQueue.h"
#include "d3d12/Device.h"
#include "d3d12/Resource.h"
#include "d3d12/VulkanInstance.h"

#include <dxguids/dxguids.h>
#include <SDL.h>
#include <SDL_vulkan.h>

#include <algorithm>

namespace platform::dxgi {
namespace {

constexpr VkImageSubresourceRange kColorRange{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
constexpr VkImageSubresourceLayers kColorLayers{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
// Vulkan reports this currentExtent when the swapchain decides the size of the surface.
constexpr uint32_t kSpecialExtent = 0xFFFFFFFFu;

// Features of optimal-tiling images in this format. They are used to check for blit source, blit
// destination and linear filtering.
VkFormatFeatureFlags OptimalFeatures(VkPhysicalDevice physical, VkFormat format)
{
    VkFormatProperties props;
    vkGetPhysicalDeviceFormatProperties(physical, format, &props);
    return props.optimalTilingFeatures;
}

// Back buffers hold values already encoded for the display (the engine
// encodes sRGB itself), so the image must be UNORM to show them unchanged.
VkSurfaceFormatKHR ChooseFormat(const std::vector<VkSurfaceFormatKHR>& formats)
{
    const VkFormat preferred[] = {VK_FORMAT_A2B10G10R10_UNORM_PACK32, VK_FORMAT_A2R10G10B10_UNORM_PACK32,
                                  VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM};
    for (VkFormat want : preferred)
        for (const VkSurfaceFormatKHR& f : formats)
            if (f.format == want && f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR)
                return f;
    // If no UNORM format pairs with sRGB nonlinear, the first reported format is taken; Initialize
    // still requires it to be a blit destination.
    return formats.front();
}

// The emulated vertical blank paces presents; the presentation engine must
// not add waits of its own, so modes that never block come first.
VkPresentModeKHR ChooseMode(const std::vector<VkPresentModeKHR>& modes)
{
    for (VkPresentModeKHR want : {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR})
        if (std::find(modes.begin(), modes.end(), want) != modes.end())
            return want;
    // FIFO is the fallback because Vulkan requires every surface to support it.
    return VK_PRESENT_MODE_FIFO_KHR;
}

VkCompositeAlphaFlagBitsKHR ChooseAlpha(VkCompositeAlphaFlagsKHR supported)
{
    for (VkCompositeAlphaFlagBitsKHR want :
         {VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR,
          VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR, VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR})
        if (supported & want)
            return want;
    // Reached only when the surface reports none of the four bits.
    return VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
}

// No queue family transfer is made, and callers fill in the stage and access masks.
VkImageMemoryBarrier2 ImageBarrier(VkImage image, VkImageLayout from, VkImageLayout to)
{
    VkImageMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = kColorRange;
    return barrier;
}

// Issues one optional global memory barrier and one image barrier in a single dependency.
void Barriers(VkCommandBuffer commands, const VkMemoryBarrier2* memory, const VkImageMemoryBarrier2& image)
{
    VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dependency.memoryBarrierCount = memory ? 1 : 0;
    dependency.pMemoryBarriers = memory;
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &image;
    vkCmdPipelineBarrier2(commands, &dependency);
}

} // namespace

// Returns null when Initialize fails; the destructor frees whatever had been created by then.
std::unique_ptr<WindowPresenter> WindowPresenter::Create(ID3D12CommandQueue* queue, SDL_Window* window)
{
    std::unique_ptr<WindowPresenter> presenter(new WindowPresenter());
    if (!presenter->Initialize(queue, window))
        return nullptr;
    return presenter;
}

bool WindowPresenter::Initialize(ID3D12CommandQueue* queue, SDL_Window* window)
{
    const VulkanInstance& instance = GetVulkanInstance();
    // The static_cast requires the queue to be this layer's d3d12::CommandQueue, whose device,
    // stream and Vulkan handles are used below.
    auto* commandQueue = static_cast<d3d12::CommandQueue*>(queue);
    m_device = commandQueue->GetParentDevice();
    // Gives up unless the instance supports surfaces, the device supports swapchains and the
    // window was made with SDL_WINDOW_VULKAN.
    if (!instance.surfaces || !m_device->Features().swapchain || !window ||
        !(SDL_GetWindowFlags(window) & SDL_WINDOW_VULKAN))
        return false;
    m_queue = queue;
    // The queue is held until destruction because the fence waits and the scheduled work go
    // through it.
    m_queue->AddRef();
    m_stream = commandQueue->Stream();
    m_vk = m_device->Vk();
    m_physical = m_device->Physical();
    if (FAILED(m_device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&m_fence))))
        return false;
    // A failed SDL call leaves the handle null, so the destructor does not destroy it.
    if (!SDL_Vulkan_CreateSurface(window, instance.instance, &m_surface)) {
        m_surface = VK_NULL_HANDLE;
        return false;
    }
    VkBool32 supported = VK_FALSE;
    // Presentation runs on the device's queue family, so that family must be able to present to
    // this surface.
    vkGetPhysicalDeviceSurfaceSupportKHR(m_physical, m_device->QueueFamily(), m_surface, &supported);
    if (!supported)
        return false;

    uint32_t count = 0;
    // The usual two-call enumeration: first the count, then the entries.
    vkGetPhysicalDeviceSurfaceFormatsKHR(m_physical, m_surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(m_physical, m_surface, &count, formats.data());
    if (formats.empty())
        return false;
    m_format = ChooseFormat(formats);
    // Record blits into the swapchain images, so the chosen format must support BLIT_DST.
    if (!(OptimalFeatures(m_physical, m_format.format) & VK_FORMAT_FEATURE_BLIT_DST_BIT))
        return false;
    vkGetPhysicalDeviceSurfacePresentModesKHR(m_physical, m_surface, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    vkGetPhysicalDeviceSurfacePresentModesKHR(m_physical, m_surface, &count, modes.data());
    m_mode = ChooseMode(modes);

    VkCommandPoolCreateInfo pool{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // Lets Record reset one slot's command buffer without touching the others.
    pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pool.queueFamilyIndex = m_device->QueueFamily();
    if (vkCreateCommandPool(m_vk, &pool, nullptr, &m_pool) != VK_SUCCESS)
        return false;
    // If any allocation fails, the function returns false and the destructor frees what was made.
    for (FrameSlot& slot : m_slots) {
        VkCommandBufferAllocateInfo allocate{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        allocate.commandPool = m_pool;
        allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocate.commandBufferCount = 1;
        VkSemaphoreCreateInfo semaphore{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        if (vkAllocateCommandBuffers(m_vk, &allocate, &slot.commands) != VK_SUCCESS ||
            vkCreateSemaphore(m_vk, &semaphore, nullptr, &slot.acquired) != VK_SUCCESS)
            return false;
    }
    return true;
}

bool WindowPresenter::CanPresentFrom(DXGI_FORMAT format)
{
    // Only the last format checked is cached. The answer is whether back buffers of that format
    // can be a blit source.
    if (format != m_checkedFormat) {
        const d3d12::FormatInfo* info = d3d12::GetFormatInfo(format);
        m_checkedFormat = format;
        m_checkedCanCopy = info && (OptimalFeatures(m_physical, info->vk) & VK_FORMAT_FEATURE_BLIT_SRC_BIT);
    }
    return m_checkedCanCopy;
}

WindowPresenter::~WindowPresenter()
{
    // Drains the queue first, so no scheduled blit or present still uses the swapchain, the
    // semaphores or the pool.
    if (m_fence)
        WaitForQueue();
    if (m_vk) {
        DestroySwapchain();
        for (FrameSlot& slot : m_slots)
            vkDestroySemaphore(m_vk, slot.acquired, nullptr);
        vkDestroyCommandPool(m_vk, m_pool, nullptr);
    }
    if (m_surface)
        vkDestroySurfaceKHR(GetVulkanInstance().instance, m_surface, nullptr);
    if (m_fence)
        m_fence->Release();
    if (m_queue)
        m_queue->Release();
}

void WindowPresenter::WaitFor(UINT64 value)
{
    // Zero means the slot has never been used: every Signal pre-increments m_fenceValue, so
    // handed-out values start at 1. A null event makes the call block.
    if (value > 0)
        m_fence->SetEventOnCompletion(value, nullptr);
}

void WindowPresenter::WaitForQueue()
{
    if (SUCCEEDED(m_queue->Signal(m_fence, ++m_fenceValue)))
        WaitFor(m_fenceValue);
}

VkExtent2D WindowPresenter::SurfaceExtent(const VkSurfaceCapabilitiesKHR& caps, uint32_t clientWidth,
                                          uint32_t clientHeight) const
{
    // Window systems that let the swap chain pick the size get the client's.
    VkExtent2D extent = caps.currentExtent;
    // A special extent with a 5000 x 300 client and a maxImageExtent of 4096 x 4096 gives 4096 x
    // 300.
    if (extent.width == kSpecialExtent)
        extent = VkExtent2D{clientWidth, clientHeight};
    // A window with no area gives 0 x 0, which Acquire treats as nothing to present.
    if (extent.width == 0 || extent.height == 0)
        return VkExtent2D{0, 0};
    extent.width = std::clamp(extent.width, caps.minImageExtent.width, caps.maxImageExtent.width);
    extent.height = std::clamp(extent.height, caps.minImageExtent.height, caps.maxImageExtent.height);
    return extent;
}

void WindowPresenter::DestroySwapchain()
{
    for (VkSemaphore semaphore : m_rendered)
        vkDestroySemaphore(m_vk, semaphore, nullptr);
    m_rendered.clear();
    m_images.clear();
    if (m_swapchain)
        vkDestroySwapchainKHR(m_vk, m_swapchain, nullptr);
    m_swapchain = VK_NULL_HANDLE;
}

bool WindowPresenter::Recreate(const VkSurfaceCapabilitiesKHR& caps, VkExtent2D extent)
{
    // Nothing queued may still copy into or present an image of the old one.
    WaitForQueue();
    DestroySwapchain();
    // The images are only ever blit targets, so transfer-destination use is the one requirement;
    // without it no swapchain is made and m_swapchain stays null.
    if (!(caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT))
        return false;

    VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    info.surface = m_surface;
    // One image more than the minimum, capped when the surface has a maximum (0 means no maximum):
    // a minimum of 2 and a maximum of 3 give 3, and a minimum of 3 and a maximum of 3 also give 3.
    info.minImageCount = caps.minImageCount + 1;
    if (caps.maxImageCount > 0)
        info.minImageCount = std::min(info.minImageCount, caps.maxImageCount);
    info.imageFormat = m_format.format;
    info.imageColorSpace = m_format.colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // Uses the identity transform when the surface supports it, and otherwise the transform the
    // surface uses now.
    info.preTransform = (caps.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR)
                            ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
                            : caps.currentTransform;
    info.compositeAlpha = ChooseAlpha(caps.supportedCompositeAlpha);
    info.presentMode = m_mode;
    info.clipped = VK_TRUE;
    if (vkCreateSwapchainKHR(m_vk, &info, nullptr, &m_swapchain) != VK_SUCCESS) {
        m_swapchain = VK_NULL_HANDLE;
        return false;
    }
    uint32_t count = 0;
    vkGetSwapchainImagesKHR(m_vk, m_swapchain, &count, nullptr);
    m_images.resize(count);
    vkGetSwapchainImagesKHR(m_vk, m_swapchain, &count, m_images.data());
    // There is one render-done semaphore per image, indexed by image number, because the present
    // of image i waits on m_rendered[i].
    for (uint32_t i = 0; i < count; ++i) {
        VkSemaphoreCreateInfo semaphore{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        VkSemaphore rendered = VK_NULL_HANDLE;
        if (vkCreateSemaphore(m_vk, &semaphore, nullptr, &rendered) != VK_SUCCESS) {
            DestroySwapchain();
            return false;
        }
        m_rendered.push_back(rendered);
    }
    m_extent = extent;
    // A successful rebuild clears the stale mark that a suboptimal acquire or a failed present has
    // set.
    m_stale = false;
    return true;
}

bool WindowPresenter::Acquire(FrameSlot& slot, uint32_t clientWidth, uint32_t clientHeight, uint32_t* image)
{
    // A swap chain found out of date is made again once; a window that keeps
    // changing shows the next frame instead.
    for (int attempt = 0; attempt < 2; ++attempt) {
        VkSurfaceCapabilitiesKHR caps;
        if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(m_physical, m_surface, &caps) != VK_SUCCESS)
            return false;
        VkExtent2D extent = SurfaceExtent(caps, clientWidth, clientHeight);
        // A zero extent means the window has no area, so the frame is dropped without an acquire.
        if (extent.width == 0)
            return false;
        // The size is compared with the extent of the last swapchain built, so a change in client
        // size rebuilds the swapchain before the acquire.
        bool resized = extent.width != m_extent.width || extent.height != m_extent.height;
        if ((!m_swapchain || m_stale || resized) && !Recreate(caps, extent))
            return false;
        // There is no timeout, so the call blocks until an image is free; slot.acquired is
        // signalled when the image may be written.
        VkResult result = vkAcquireNextImageKHR(m_vk, m_swapchain, UINT64_MAX, slot.acquired, VK_NULL_HANDLE, image);
        if (result == VK_SUCCESS)
            return true;
        if (result == VK_SUBOPTIMAL_KHR) {
            m_stale = true; // the image is ours and signalled: show it, then rebuild
            return true;
        }
        // Any error other than out-of-date gives up this frame. Out-of-date marks the swapchain
        // stale so that the second pass rebuilds it.
        if (result != VK_ERROR_OUT_OF_DATE_KHR)
            return false;
        m_stale = true;
    }
    return false;
}

// Records one submission: make the swapchain image a transfer destination, clear it if needed,
// blit the back buffer in, and move the image to the present layout.
void WindowPresenter::Record(FrameSlot& slot, ID3D12Resource* back, DXGI_SCALING scaling, uint32_t image)
{
    const D3D12_RESOURCE_DESC desc = back->GetDesc();
    const int32_t srcWidth = int32_t(desc.Width), srcHeight = int32_t(desc.Height);
    const int32_t dstWidth = int32_t(m_extent.width), dstHeight = int32_t(m_extent.height);
    const VkImage target = m_images[image];
    VkCommandBuffer commands = slot.commands;

    // Present waited on this slot's fence before acquiring, so this buffer is no longer executing
    // when it is reset.
    vkResetCommandBuffer(commands, 0);
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(commands, &begin);

    // The queue's earlier work wrote the back buffer; the image's old
    // contents are not needed.
    VkMemoryBarrier2 written{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    written.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    written.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    written.dstStageMask = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
    written.dstAccessMask = VK_ACCESS_2_TRANSFER_READ_BIT;
    VkImageMemoryBarrier2 toTarget = ImageBarrier(target, VK_IMAGE_LAYOUT_UNDEFINED,
                                                  VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    // The acquire semaphore is waited at every stage.
    toTarget.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    toTarget.dstStageMask = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
    toTarget.dstAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    Barriers(commands, &written, toTarget);

    VkImageBlit region{};
    region.srcSubresource = kColorLayers;
    region.dstSubresource = kColorLayers;
    // Sampling is nearest unless the back buffer is stretched and its format supports linear
    // filtering.
    VkFilter filter = VK_FILTER_NEAREST;
    if (scaling == DXGI_SCALING_NONE) {
        // One to one at the top left; what the back buffer does not cover is
        // black.
        if (srcWidth < dstWidth || srcHeight < dstHeight) {
            // An 800 x 600 back buffer on a 1024 x 768 image is cleared to black and copied to the
            // top-left 800 x 600. A 1920 x 1080 buffer on a 1280 x 720 image is cropped to its
            // top-left 1280 x 720 and needs no clear.
            VkClearColorValue black{};
            vkCmdClearColorImage(commands, target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &kColorRange);
            VkImageMemoryBarrier2 cleared = ImageBarrier(target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                                         VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
            // Orders the clear's writes before the blit's writes to the same image.
            cleared.srcStageMask = cleared.dstStageMask = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
            cleared.srcAccessMask = cleared.dstAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
            Barriers(commands, nullptr, cleared);
        }
        region.srcOffsets[1] = region.dstOffsets[1] =
            VkOffset3D{std::min(srcWidth, dstWidth), std::min(srcHeight, dstHeight), 1};
    } else {
        // Every other scaling mode stretches the whole back buffer over the whole image, without
        // keeping the aspect ratio.
        region.srcOffsets[1] = VkOffset3D{srcWidth, srcHeight, 1};
        region.dstOffsets[1] = VkOffset3D{dstWidth, dstHeight, 1};
        const d3d12::FormatInfo* info = d3d12::GetFormatInfo(desc.Format);
        if (info && (OptimalFeatures(m_physical, info->vk) & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT))
            filter = VK_FILTER_LINEAR;
    }
    // The back buffer's image is passed as being in GENERAL layout, so it must be in that layout
    // when the blit runs.
    vkCmdBlitImage(commands, d3d12::ToResource(back)->Image(), VK_IMAGE_LAYOUT_GENERAL, target,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region, filter);

    VkImageMemoryBarrier2 toPresent = ImageBarrier(target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                                   VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    toPresent.srcStageMask = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
    toPresent.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    // Nothing later in this buffer uses the image; the present is ordered by the rendered
    // semaphore instead.
    toPresent.dstStageMask = VK_PIPELINE_STAGE_2_NONE;
    Barriers(commands, nullptr, toPresent);
    vkEndCommandBuffer(commands);
}

bool WindowPresenter::Present(ID3D12Resource* back, DXGI_SCALING scaling, uint32_t clientWidth,
                              uint32_t clientHeight)
{
    // A minimised window has no client area, and a swap chain of no size
    // cannot exist: the frame is dropped.
    if (clientWidth == 0 || clientHeight == 0 || !CanPresentFrom(back->GetDesc().Format))
        return false;
    // Waiting for the slot's fence value frees its command buffer and acquire semaphore before
    // they are reused.
    FrameSlot& slot = m_slots[m_nextSlot];
    WaitFor(slot.fenceValue);
    uint32_t image = 0;
    if (!Acquire(slot, clientWidth, clientHeight, &image))
        return false;
    // The slot advances only after a successful acquire, so a dropped frame uses the same slot
    // next time.
    m_nextSlot = (m_nextSlot + 1) % kFrameSlots;
    Record(slot, back, scaling, image);

    // The handles are captured by value, and the stale flag through a pointer to the atomic, so
    // the callback reads no other member of the presenter.
    VkSwapchainKHR swapchain = m_swapchain;
    VkSemaphore rendered = m_rendered[image];
    std::atomic<bool>* stale = &m_stale;
    // The scheduler takes the slot's command buffer together with the acquire semaphore and the
    // render-done semaphore. The callback presents on the queue it is given, and only when the
    // submission went through.
    m_device->Scheduler().Present(
        m_stream, slot.commands, slot.acquired, rendered,
        [swapchain, image, rendered, stale](VkQueue queue, bool submitted) {
            if (!submitted)
                return;
            VkPresentInfoKHR info{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
            info.waitSemaphoreCount = 1;
            info.pWaitSemaphores = &rendered;
            info.swapchainCount = 1;
            info.pSwapchains = &swapchain;
            info.pImageIndices = &image;
            // Any result other than VK_SUCCESS, suboptimal included, marks the swapchain stale so
            // that the next Acquire rebuilds it.
            if (vkQueuePresentKHR(queue, &info) != VK_SUCCESS)
                stale->store(true);
        });
    // Recreate and the slot's next use wait on this.
    m_queue->Signal(m_fence, ++m_fenceValue);
    // Each slot keeps its own value, so the next use of a slot waits only for its own work.
    slot.fenceValue = m_fenceValue;
    return true;
}

} // namespace platform::dxgi
