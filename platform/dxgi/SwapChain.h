// IDXGISwapChain3 on a D3D12 direct queue. Back buffers are ordinary D3D12
// textures; Present waits for the queue's earlier work, reads the back
// buffer into a readback buffer through the queue itself and shows it in
// the window's SDL surface (or writes it to the capture knob's PNGs).
#pragma once
#include <d3d12.h>

#include "dxgi/DxgiObject.h"
#include "dxgi/FrameCapture.h"

#include <array>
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
    // A presented frame on its way from the back buffer to the window or a
    // capture file. Two of them let the CPU run one frame ahead: frame n is
    // shown when frame n + 1 is presented (captures finish at once).
    struct Readback {
        ID3D12CommandAllocator* allocator = nullptr;
        ID3D12GraphicsCommandList* list = nullptr;
        ID3D12Resource* buffer = nullptr;
        UINT64 size = 0;
        UINT64 fenceValue = 0;
        UINT number = 0;
        UINT width = 0, height = 0, rowPitch = 0;
        DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
        bool pending = false, show = false, capture = false;
    };
    HRESULT CreateReadbacks();
    bool StartReadback(Readback& slot, UINT number, bool show, bool capture);
    void FinishReadback(Readback& slot);
    void FinishAllReadbacks();
    void ShowInWindow(const std::vector<uint8_t>& rgb, UINT width, UINT height);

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
    FrameCapture m_capture;

    ID3D12Fence* m_fence = nullptr;
    UINT64 m_fenceValue = 0;
    std::array<Readback, 2> m_readbacks;
};

} // namespace platform::dxgi
