// IDXGISwapChain3 on a D3D12 direct queue. Back buffers are ordinary D3D12
// textures. With a window, Present hands the back buffer to a Vulkan swap
// chain on the window's surface (WindowPresenter), in the queue's order.
// Only presents that the capture knob asks for are read back through the
// queue itself, converted on the CPU and written as PNG files; a headless
// swap chain shows nothing else.
#pragma once
#include <d3d12.h>

#include "dxgi/DxgiObject.h"
#include "dxgi/FrameCapture.h"
#include "dxgi/PresentLog.h"
#include "dxgi/WindowPresenter.h"

#include <deque>
#include <memory>
#include <vector>

namespace platform::dxgi {

class SwapChain final
    : public DxgiObject<IDXGISwapChain3, IDXGIObject, IDXGIDeviceSubObject, IDXGISwapChain, IDXGISwapChain1,
                        IDXGISwapChain2> {
public:
    static HRESULT Create(IUnknown* factory, IUnknown* device, HWND hwnd, const DXGI_SWAP_CHAIN_DESC1& desc,
                          SwapChain** out);
    ~SwapChain() override;

    // IDXGIDeviceSubObject
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID riid, void** out) override;
    // IDXGISwapChain
    HRESULT STDMETHODCALLTYPE Present(UINT syncInterval, UINT flags) override;
    HRESULT STDMETHODCALLTYPE GetBuffer(UINT index, REFIID riid, void** out) override;
    HRESULT STDMETHODCALLTYPE SetFullscreenState(BOOL fullscreen, IDXGIOutput* target) override;
    HRESULT STDMETHODCALLTYPE GetFullscreenState(BOOL* fullscreen, IDXGIOutput** target) override;
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_SWAP_CHAIN_DESC* desc) override;
    HRESULT STDMETHODCALLTYPE ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format,
                                            UINT flags) override;
    HRESULT STDMETHODCALLTYPE ResizeTarget(const DXGI_MODE_DESC*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetContainingOutput(IDXGIOutput** out) override;
    HRESULT STDMETHODCALLTYPE GetFrameStatistics(DXGI_FRAME_STATISTICS*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetLastPresentCount(UINT* count) override;
    // IDXGISwapChain1
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_SWAP_CHAIN_DESC1* desc) override;
    HRESULT STDMETHODCALLTYPE GetFullscreenDesc(DXGI_SWAP_CHAIN_FULLSCREEN_DESC* desc) override;
    HRESULT STDMETHODCALLTYPE GetHwnd(HWND* hwnd) override;
    HRESULT STDMETHODCALLTYPE Present1(UINT syncInterval, UINT flags, const DXGI_PRESENT_PARAMETERS*) override
    {
        return Present(syncInterval, flags);
    }
    BOOL STDMETHODCALLTYPE IsTemporaryMonoSupported() override { return FALSE; }
    HRESULT STDMETHODCALLTYPE GetRotation(DXGI_MODE_ROTATION* rotation) override;
    HRESULT STDMETHODCALLTYPE SetRotation(DXGI_MODE_ROTATION rotation) override;
    // IDXGISwapChain2
    HRESULT STDMETHODCALLTYPE SetMaximumFrameLatency(UINT latency) override;
    HRESULT STDMETHODCALLTYPE GetMaximumFrameLatency(UINT* latency) override;
    HANDLE STDMETHODCALLTYPE GetFrameLatencyWaitableObject() override { return nullptr; }
    // IDXGISwapChain3
    UINT STDMETHODCALLTYPE GetCurrentBackBufferIndex() override { return m_current; }
    HRESULT STDMETHODCALLTYPE CheckColorSpaceSupport(DXGI_COLOR_SPACE_TYPE space, UINT* support) override;
    HRESULT STDMETHODCALLTYPE SetColorSpace1(DXGI_COLOR_SPACE_TYPE space) override;

private:
    SwapChain() = default;
    HRESULT CreateBuffers();
    void ReleaseBuffers();
    // Signals the queue and waits on the CPU until everything before is done.
    void WaitForQueue();
    // Keeps the CPU at most the frame latency of presents ahead of the queue.
    void LimitLatency();
    HRESULT CreateReadback();
    // A read-back buffer that holds the current back buffer; its layout in
    // `footprint`.
    HRESULT ReserveReadback(D3D12_PLACED_SUBRESOURCE_FOOTPRINT* footprint);
    // Reads the current back buffer back and writes it as the capture of
    // present `number`; the file is complete when it returns.
    void Capture(UINT number);
    // The window is being destroyed: its Vulkan surface goes first.
    static void OnWindowGone(void* chain);

    ID3D12CommandQueue* m_queue = nullptr;
    ID3D12Device* m_device = nullptr;
    HWND m_hwnd{};
    DXGI_SWAP_CHAIN_DESC1 m_desc{};
    std::vector<ID3D12Resource*> m_buffers;
    UINT m_current = 0;
    UINT m_maxLatency = 3;
    UINT m_presentCount = 0;
    int64_t m_lastFlip = 0;
    bool m_fastPresent = false;
    bool m_trimAfterResize = false;
    FrameCapture m_capture;
    PresentLog m_log;

    ID3D12Fence* m_fence = nullptr;
    UINT64 m_fenceValue = 0;
    std::deque<UINT64> m_presentFences; // one per present not known to be done

    ID3D12CommandAllocator* m_readbackAllocator = nullptr;
    ID3D12GraphicsCommandList* m_readbackList = nullptr;
    ID3D12Resource* m_readbackBuffer = nullptr;
    UINT64 m_readbackSize = 0;

    std::unique_ptr<WindowPresenter> m_presenter;
    bool m_presenterReported = false;
};

} // namespace platform::dxgi
