// Shows back buffers in a window through a Vulkan swap chain on the window's
// surface. Each present copies the back buffer into the next swap-chain image
// on the presenting D3D12 queue, in that queue's order, and hands the image
// to vkQueuePresentKHR; the CPU never touches the pixels.
//
// The Vulkan swap chain follows the window, not the back buffers: it is made
// again whenever the surface's size changes or Vulkan calls it out of date
// or suboptimal, and the back buffer is copied one to one at the top left or
// stretched over the image, as its DXGI scaling asks.
#pragma once
#include <d3d12.h>
#include <dxgi1_6.h>
#include <vulkan/vulkan.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

struct SDL_Window;

namespace platform::d3d12 {
class CommandQueue;
class Device;
} // namespace platform::d3d12

namespace platform::dxgi {

class WindowPresenter {
public:
    // Null when the window cannot be presented to through Vulkan.
    static std::unique_ptr<WindowPresenter> Create(ID3D12CommandQueue* queue, SDL_Window* window);
    // Waits for the presents still queued.
    ~WindowPresenter();
    WindowPresenter(const WindowPresenter&) = delete;
    WindowPresenter& operator=(const WindowPresenter&) = delete;

    // Queues the copy of `back` into the window and its present. False when
    // nothing could be shown: a window of no size (minimised), a swap chain
    // that stayed out of date, or a back buffer format that cannot be copied.
    bool Present(ID3D12Resource* back, DXGI_SCALING scaling, uint32_t clientWidth, uint32_t clientHeight);

private:
    // Present calls in flight at most; a slot is reused once its copy ran.
    static constexpr size_t kFrameSlots = 3;
    struct FrameSlot {
        VkCommandBuffer commands = VK_NULL_HANDLE;
        VkSemaphore acquired = VK_NULL_HANDLE; // the image may be written
        UINT64 fenceValue = 0;
    };

    WindowPresenter() = default;
    bool Initialize(ID3D12CommandQueue* queue, SDL_Window* window);
    bool CanPresentFrom(DXGI_FORMAT format);
    // The extent the swap chain must have now; 0x0 when the window has none.
    VkExtent2D SurfaceExtent(const VkSurfaceCapabilitiesKHR& caps, uint32_t clientWidth, uint32_t clientHeight) const;
    bool Recreate(const VkSurfaceCapabilitiesKHR& caps, VkExtent2D extent);
    void DestroySwapchain();
    bool Acquire(FrameSlot& slot, uint32_t clientWidth, uint32_t clientHeight, uint32_t* image);
    void Record(FrameSlot& slot, ID3D12Resource* back, DXGI_SCALING scaling, uint32_t image);
    void WaitFor(UINT64 value);
    void WaitForQueue();

    ID3D12CommandQueue* m_queue = nullptr;
    ID3D12Fence* m_fence = nullptr;
    UINT64 m_fenceValue = 0;
    d3d12::Device* m_device = nullptr;
    uint32_t m_stream = 0;
    VkDevice m_vk = VK_NULL_HANDLE;
    VkPhysicalDevice m_physical = VK_NULL_HANDLE;

    DXGI_FORMAT m_checkedFormat = DXGI_FORMAT_UNKNOWN;
    bool m_checkedCanCopy = false;
    VkSurfaceKHR m_surface = VK_NULL_HANDLE;
    VkSurfaceFormatKHR m_format{};
    VkPresentModeKHR m_mode = VK_PRESENT_MODE_FIFO_KHR;
    VkCommandPool m_pool = VK_NULL_HANDLE;
    std::array<FrameSlot, kFrameSlots> m_slots;
    size_t m_nextSlot = 0;

    VkSwapchainKHR m_swapchain = VK_NULL_HANDLE;
    VkExtent2D m_extent{};
    std::vector<VkImage> m_images;
    std::vector<VkSemaphore> m_rendered; // per image: the copy is done
    // Set by a present that Vulkan answered with out of date or suboptimal;
    // the present may run on whichever thread released the queue.
    std::atomic<bool> m_stale{false};
};

} // namespace platform::dxgi
