/*
 * Implements a DXGI swap chain over a D3D12 command queue. Create checks the description, takes
 * the queue and its device from the object it is given, and builds the fence, the read-back list
 * and the back buffers before it attaches a Vulkan WindowPresenter when the window has an SDL
 * window. Present counts the frame, writes a PNG capture when one is asked for, hands the current
 * back buffer to the presenter, limits how far the CPU runs ahead, paces on the emulated vertical
 * blank and then moves to the next buffer. ResizeBuffers drains the queue before it replaces the
 * buffers. One fence with one rising value serves every wait.
 */
#include "dxgi/SwapChain.h"
#include "dxgi/Output.h"
#include "dxgi/VBlankClock.h"

#include "win32/WindowHost.h"

#include <dxguids/dxguids.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <malloc.h>

namespace platform::dxgi {
namespace {

// Create and ResizeBuffers both refuse fewer than two back buffers or more than DXGI allows.
constexpr UINT kMinBuffers = 2;
constexpr UINT kMaxBuffers = DXGI_MAX_SWAP_CHAIN_BUFFERS;

// These are the only formats a back buffer may have, and ConvertRow has a case for each of them,
// so every back buffer that is created can be captured.
bool IsPresentableFormat(DXGI_FORMAT format)
{
    switch (format) {
    case DXGI_FORMAT_R10G10B10A2_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
        return true;
    default:
        return false;
    }
}

uint8_t UnitTo8(float v)
{
    // The test is a negated comparison so that NaN, zero and negative values all give 0, and
    // values above 1 are clamped; 0.5 gives lround(127.5) = 128.
    if (!(v > 0.0f))
        return 0;
    return uint8_t(std::lround(std::min(v, 1.0f) * 255.0f));
}

float HalfToFloat(uint16_t h)
{
    // Splits an IEEE half into its 1-bit sign, its 5-bit biased exponent and its 10-bit mantissa.
    uint32_t sign = (h >> 15) & 1, exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
    // Normal values add the hidden bit: 0x3C00 has exponent 15 and mantissa 0, so it gives 1024 *
    // 2^(15-25) = 1.0. Exponent 31 is infinity, or NaN when the mantissa is not zero.
    float magnitude;
    // Exponent 0 is zero or subnormal, so the value is the mantissa times 2^-24; mantissa 1 gives
    // about 6e-8.
    if (exponent == 0)
        magnitude = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        magnitude = mantissa ? NAN : INFINITY;
    else
        magnitude = std::ldexp(float(mantissa | 0x400), int(exponent) - 25);
    // The sign is applied last, so negative infinity and negative zero keep their sign; UnitTo8
    // later maps both of them to 0.
    return sign ? -magnitude : magnitude;
}

// One row of the back buffer to 8-bit RGB; the format is chosen once per
// row, not per texel.
void ConvertRow(DXGI_FORMAT format, const uint8_t* src, uint8_t* rgb, UINT width)
{
    switch (format) {
    case DXGI_FORMAT_R10G10B10A2_UNORM:
        // Each texel is one 32-bit word, read with memcpy so that no alignment is assumed. Red is
        // bits 0-9, green is bits 10-19 and blue is bits 20-29; alpha is dropped.
        for (UINT x = 0; x < width; ++x, src += 4, rgb += 3) {
            uint32_t v;
            std::memcpy(&v, src, 4);
            // Scales 0..1023 to 0..255 and rounds to nearest: 1023 gives 255, and 512 gives
            // (130560 + 511) / 1023 = 128.
            for (int c = 0; c < 3; ++c)
                rgb[c] = uint8_t((((v >> (10 * c)) & 0x3FF) * 255 + 511) / 1023);
        }
        return;
    case DXGI_FORMAT_R8G8B8A8_UNORM:
        // The bytes are already in red, green, blue order, and the fourth byte (alpha) is skipped.
        for (UINT x = 0; x < width; ++x, src += 4, rgb += 3)
            rgb[0] = src[0], rgb[1] = src[1], rgb[2] = src[2];
        return;
    case DXGI_FORMAT_B8G8R8A8_UNORM:
        // Red and blue change places in the output.
        for (UINT x = 0; x < width; ++x, src += 4, rgb += 3)
            rgb[0] = src[2], rgb[1] = src[1], rgb[2] = src[0];
        return;
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
        // Each texel is eight bytes. Only the first three halves are used, and each is decoded and
        // clamped to 0..1 before it is scaled.
        for (UINT x = 0; x < width; ++x, src += 8, rgb += 3)
            for (int c = 0; c < 3; ++c) {
                uint16_t h;
                std::memcpy(&h, src + 2 * c, 2);
                rgb[c] = UnitTo8(HalfToFloat(h));
            }
        return;
    default:
        // Any other format gives black rows, so the image still has the size that was asked for.
        std::memset(rgb, 0, size_t(width) * 3);
    }
}

// Releases once and sets the pointer to null, so a second call, or a call on a member that is
// still null, does nothing.
template <class T>
void SafeRelease(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

} // namespace

HRESULT SwapChain::Create(IUnknown* factory, IUnknown* device, HWND hwnd, const DXGI_SWAP_CHAIN_DESC1& desc,
                          SwapChain** out)
{
    if (!device || !out)
        return DXGI_ERROR_INVALID_CALL;
    WindowSurface surface;
    if (!GetWindowSurface(hwnd, &surface))
        return DXGI_ERROR_INVALID_CALL;
    // Back buffers are made with one sample per texel, so multisampled descriptions are refused
    // along with the buffer-count and format checks.
    if (desc.BufferCount < kMinBuffers || desc.BufferCount > kMaxBuffers || !IsPresentableFormat(desc.Format) ||
        desc.SampleDesc.Count != 1)
        return DXGI_ERROR_INVALID_CALL;

    // From here on every failure goes through Release, so the destructor must handle members that
    // are still null; SafeRelease and the guards in the destructor allow for that.
    SwapChain* chain = new SwapChain();
    chain->SetParent(factory);
    // D3D12 swap chains are made on the queue that presents.
    if (FAILED(device->QueryInterface(IID_PPV_ARGS(&chain->m_queue))) ||
        FAILED(chain->m_queue->GetDevice(IID_PPV_ARGS(&chain->m_device)))) {
        chain->Release();
        return DXGI_ERROR_INVALID_CALL;
    }
    chain->m_hwnd = hwnd;
    chain->m_desc = desc;
    // A zero size takes the window's client size, and never less than 1: a request of 0 x 720 on a
    // 1280 x 720 client becomes 1280 x 720.
    if (chain->m_desc.Width == 0)
        chain->m_desc.Width = std::max(1u, surface.clientWidth);
    if (chain->m_desc.Height == 0)
        chain->m_desc.Height = std::max(1u, surface.clientHeight);
    // These settings are fixed when the chain is created. For example, FastPresentRequested reads
    // CORVADEL_FAST_PRESENT here and not on each present.
    chain->m_capture = FrameCapture::FromEnvironment();
    chain->m_log = PresentLog::FromEnvironment();
    chain->m_fastPresent = VBlankClock::FastPresentRequested();

    // The order matters. WaitForQueue and LimitLatency need the fence, and ReserveReadback reads
    // the description of m_buffers[m_current], so it can only run after CreateBuffers. The first
    // failure skips all the steps after it.
    HRESULT hr = chain->m_device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&chain->m_fence));
    if (SUCCEEDED(hr))
        hr = chain->CreateReadback();
    if (SUCCEEDED(hr))
        hr = chain->CreateBuffers();
    // Captured frames then change the process's memory no more than a
    // frame that is not captured: a run's memory can be followed with the
    // knob on.
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint;
    // Only the allocation is wanted here; the footprint is thrown away, and Capture asks for it
    // again.
    if (SUCCEEDED(hr) && chain->m_capture.Any())
        hr = chain->ReserveReadback(&footprint);
    if (FAILED(hr)) {
        chain->Release();
        return hr;
    }
    // Without an SDL window the chain is headless, and Present only counts, captures and paces
    // frames. A presenter that cannot be made is reported but does not fail Create.
    if (surface.sdlWindow) {
        chain->m_presenter = WindowPresenter::Create(chain->m_queue, surface.sdlWindow);
        if (!chain->m_presenter)
            std::fprintf(stderr, "DXGI: the window cannot be presented to through Vulkan; frames are not shown\n");
        // When the window is destroyed, OnWindowGone drops the presenter, so later presents skip
        // the window.
        WatchWindowDestruction(hwnd, chain, &SwapChain::OnWindowGone);
    }
    *out = chain;
    return S_OK;
}

// Teardown order: stop watching the window, then destroy the presenter, which drains the queue
// through its own fence. Next, drain the queue so that no queued work still uses the buffers or
// the read-back resources, and only then release them. The device and queue are released last.
SwapChain::~SwapChain()
{
    UnwatchWindowDestruction(m_hwnd, this);
    m_presenter.reset();
    // Both are null when Create failed early, and then there is nothing to wait for.
    if (m_queue && m_fence)
        WaitForQueue();
    ReleaseBuffers();
    SafeRelease(m_readbackBuffer);
    SafeRelease(m_readbackList);
    SafeRelease(m_readbackAllocator);
    SafeRelease(m_fence);
    SafeRelease(m_device);
    SafeRelease(m_queue);
}

void SwapChain::OnWindowGone(void* chain)
{
    static_cast<SwapChain*>(chain)->m_presenter.reset();
}

// Back buffers are committed default-heap render targets that start in the PRESENT state. If one
// creation fails, the buffers made so far stay in m_buffers for ReleaseBuffers or the destructor
// to free.
HRESULT SwapChain::CreateBuffers()
{
    D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN,
                               1, 1};
    D3D12_RESOURCE_DESC desc{D3D12_RESOURCE_DIMENSION_TEXTURE2D, 0, m_desc.Width, m_desc.Height, 1, 1,
                             m_desc.Format, {1, 0}, D3D12_TEXTURE_LAYOUT_UNKNOWN,
                             D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET};
    for (UINT i = 0; i < m_desc.BufferCount; ++i) {
        ID3D12Resource* buffer = nullptr;
        HRESULT hr = m_device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                                       D3D12_RESOURCE_STATE_PRESENT, nullptr,
                                                       IID_PPV_ARGS(&buffer));
        if (FAILED(hr))
            return hr;
        buffer->SetName(L"Swap chain back buffer");
        m_buffers.push_back(buffer);
    }
    // Every rebuild starts rendering again at buffer 0.
    m_current = 0;
    return S_OK;
}

void SwapChain::ReleaseBuffers()
{
    for (ID3D12Resource* buffer : m_buffers)
        buffer->Release();
    m_buffers.clear();
}

// Each wait takes a new fence value, so the values handed out here and in LimitLatency rise
// strictly. A null event makes SetEventOnCompletion block until the fence reaches that value. If
// Signal fails, nothing is waited on.
void SwapChain::WaitForQueue()
{
    UINT64 value = ++m_fenceValue;
    if (FAILED(m_queue->Signal(m_fence, value)))
        return;
    m_fence->SetEventOnCompletion(value, nullptr);
}

// Each present adds one fence value, and once more than m_maxLatency values are pending, the
// oldest are waited on. With a latency of 3, the fourth present queues value 4 and blocks until
// value 1 completes, then removes it.
void SwapChain::LimitLatency()
{
    UINT64 value = ++m_fenceValue;
    m_queue->Signal(m_fence, value);
    m_presentFences.push_back(value);
    while (m_presentFences.size() > m_maxLatency) {
        m_fence->SetEventOnCompletion(m_presentFences.front(), nullptr);
        m_presentFences.pop_front();
    }
}

// Command lists are created open. Closing this one at once puts it in the state that Capture
// expects before its Reset.
HRESULT SwapChain::CreateReadback()
{
    HRESULT hr = m_device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(&m_readbackAllocator));
    if (SUCCEEDED(hr))
        hr = m_device->CreateCommandList(1, D3D12_COMMAND_LIST_TYPE_DIRECT, m_readbackAllocator, nullptr,
                                         IID_PPV_ARGS(&m_readbackList));
    if (SUCCEEDED(hr))
        hr = m_readbackList->Close();
    return hr;
}

// The footprint is always filled from the current back buffer's description. The buffer is
// replaced only when it is too small, so it only grows, and it is kept after a resize to a smaller
// size. If creation fails, m_readbackSize stays 0 and the next call tries again.
HRESULT SwapChain::ReserveReadback(D3D12_PLACED_SUBRESOURCE_FOOTPRINT* footprint)
{
    D3D12_RESOURCE_DESC desc = m_buffers[m_current]->GetDesc();
    UINT64 total = 0;
    m_device->GetCopyableFootprints(&desc, 0, 1, 0, footprint, nullptr, nullptr, &total);
    if (m_readbackBuffer && m_readbackSize >= total)
        return S_OK;
    SafeRelease(m_readbackBuffer);
    m_readbackSize = 0;
    D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_READBACK, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN,
                               1, 1};
    D3D12_RESOURCE_DESC buffer{D3D12_RESOURCE_DIMENSION_BUFFER, 0, total, 1, 1, 1, DXGI_FORMAT_UNKNOWN, {1, 0},
                               D3D12_TEXTURE_LAYOUT_ROW_MAJOR, D3D12_RESOURCE_FLAG_NONE};
    HRESULT hr = m_device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &buffer,
                                                   D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                   IID_PPV_ARGS(&m_readbackBuffer));
    if (SUCCEEDED(hr))
        m_readbackSize = total;
    return hr;
}

// The copy goes through the same queue, so it runs after every command list already submitted
// there that draws into the back buffer.
void SwapChain::Capture(UINT number)
{
    ID3D12Resource* back = m_buffers[m_current];
    D3D12_RESOURCE_DESC desc = back->GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint;
    if (FAILED(ReserveReadback(&footprint)))
        return;
    // The list is idle: every capture waits for its copy.
    m_readbackAllocator->Reset();
    m_readbackList->Reset(m_readbackAllocator, nullptr);
    D3D12_TEXTURE_COPY_LOCATION dst{m_readbackBuffer, D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
    dst.PlacedFootprint = footprint;
    D3D12_TEXTURE_COPY_LOCATION src{back, D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
    src.SubresourceIndex = 0;
    m_readbackList->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
    m_readbackList->Close();
    ID3D12CommandList* lists[] = {m_readbackList};
    m_queue->ExecuteCommandLists(1, lists);
    // Blocks until the copy has finished, so the mapped data is complete before it is converted.
    WaitForQueue();

    void* mapped = nullptr;
    if (FAILED(m_readbackBuffer->Map(0, nullptr, &mapped)))
        return;
    const UINT width = UINT(desc.Width), height = desc.Height;
    const uint8_t* rows = static_cast<const uint8_t*>(mapped);
    // Rows are read at the footprint's RowPitch. Because of D3D12 copy alignment, the pitch can be
    // wider than the width times the texel size.
    const UINT pitch = footprint.Footprint.RowPitch;
    // The callback fills the rgb array with row y, converted to 8 bits per channel.
    const bool written = WritePng(m_capture.PathFor(number), width, height, [&](uint32_t y, uint8_t* rgb) {
        ConvertRow(desc.Format, rows + size_t(y) * pitch, rgb, width);
    });
    // The buffer is unmapped whether or not the write succeeded; a failure is only reported.
    m_readbackBuffer->Unmap(0, nullptr);
    if (!written)
        std::fprintf(stderr, "Could not write %s\n", m_capture.PathFor(number).c_str());
}

// DXGI_PRESENT_TEST returns before anything is counted or shown. Sync intervals above 4 are
// refused, as in DXGI.
HRESULT STDMETHODCALLTYPE SwapChain::Present(UINT syncInterval, UINT flags)
{
    if (flags & DXGI_PRESENT_TEST)
        return S_OK;
    if (syncInterval > 4)
        return DXGI_ERROR_INVALID_CALL;
    // Present numbers start at 1. The log, the capture choice and GetLastPresentCount all see the
    // same number.
    UINT number = ++m_presentCount;
    m_log.Record(number);
    // A capture is on disk when Present returns, window or not.
    if (m_capture.Wants(number))
        Capture(number);
    WindowSurface surface;
    // The client size is read again on every present, so the presenter follows window resizes. A
    // frame whose window surface cannot be read is not shown.
    if (m_presenter && GetWindowSurface(m_hwnd, &surface))
        m_presenter->Present(m_buffers[m_current], m_desc.Scaling, surface.clientWidth, surface.clientHeight);
    // This runs after the presenter has queued its work, so the latency fence also covers the copy
    // to the window.
    LimitLatency();
    // The targets a resize replaced are gone once this frame's work was
    // queued. On a CPU device their memory was process heap, and glibc keeps
    // the holes of blocks of many sizes resident: give them back.
    if (m_trimAfterResize) {
        m_trimAfterResize = false;
        malloc_trim(0);
    }
    // Skipping the wait changes when frames come, not which frames a program
    // that steps a fixed time per present renders.
    VBlankClock::Shared().WaitForFlip(m_fastPresent ? 0 : syncInterval, &m_lastFlip);
    // Buffers are used in turn: with three buffers the index goes 0, 1, 2, 0.
    m_current = (m_current + 1) % UINT(m_buffers.size());
    // A removed device is reported here even though the frame has already been counted.
    return m_device->GetDeviceRemovedReason() == S_OK ? S_OK : DXGI_ERROR_DEVICE_REMOVED;
}

// *out is cleared before the index check, so a failed call leaves no old pointer behind. On
// success, QueryInterface adds the reference that the caller releases.
HRESULT STDMETHODCALLTYPE SwapChain::GetBuffer(UINT index, REFIID riid, void** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (index >= m_buffers.size())
        return DXGI_ERROR_INVALID_CALL;
    return m_buffers[index]->QueryInterface(riid, out);
}

// A count of zero keeps the buffer count, and DXGI_FORMAT_UNKNOWN keeps the format. A width or
// height of zero takes the window's client size, at least 1.
HRESULT STDMETHODCALLTYPE SwapChain::ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT flags)
{
    if (count != 0 && (count < kMinBuffers || count > kMaxBuffers))
        return DXGI_ERROR_INVALID_CALL;
    if (format != DXGI_FORMAT_UNKNOWN && !IsPresentableFormat(format))
        return DXGI_ERROR_INVALID_CALL;
    // As in DXGI, no back buffer may be referenced from outside.
    for (ID3D12Resource* buffer : m_buffers) {
        // AddRef followed by Release leaves the count unchanged and returns it. A result of 1
        // means only the chain holds the buffer; anything higher means the application still holds
        // a reference.
        buffer->AddRef();
        if (buffer->Release() > 1)
            return DXGI_ERROR_INVALID_CALL;
    }
    WindowSurface surface;
    GetWindowSurface(m_hwnd, &surface);
    // Queued work may still use the old buffers, so the queue is drained before they are released.
    WaitForQueue();
    ReleaseBuffers();
    if (count)
        m_desc.BufferCount = count;
    if (format != DXGI_FORMAT_UNKNOWN)
        m_desc.Format = format;
    m_desc.Width = width ? width : std::max(1u, surface.clientWidth);
    m_desc.Height = height ? height : std::max(1u, surface.clientHeight);
    m_desc.Flags = flags;
    // The malloc_trim that gives the freed memory back waits until the next Present.
    m_trimAfterResize = true;
    // If this fails, the chain keeps only the buffers made before the error.
    return CreateBuffers();
}

HRESULT STDMETHODCALLTYPE SwapChain::GetDevice(REFIID riid, void** out)
{
    return m_queue->QueryInterface(riid, out);
}

HRESULT STDMETHODCALLTYPE SwapChain::SetFullscreenState(BOOL fullscreen, IDXGIOutput*)
{
    // Exclusive full screen does not exist here; the window can be maximised.
    return fullscreen ? DXGI_ERROR_NOT_CURRENTLY_AVAILABLE : S_OK;
}

HRESULT STDMETHODCALLTYPE SwapChain::GetFullscreenState(BOOL* fullscreen, IDXGIOutput** target)
{
    if (fullscreen)
        *fullscreen = FALSE;
    if (target)
        *target = nullptr;
    return S_OK;
}

// Converts the DESC1 to the older layout. The mode always reports the emulated refresh rate and
// windowed mode; the scanline and scaling fields stay zero.
HRESULT STDMETHODCALLTYPE SwapChain::GetDesc(DXGI_SWAP_CHAIN_DESC* desc)
{
    if (!desc)
        return E_INVALIDARG;
    *desc = DXGI_SWAP_CHAIN_DESC{};
    desc->BufferDesc.Width = m_desc.Width;
    desc->BufferDesc.Height = m_desc.Height;
    desc->BufferDesc.RefreshRate = {UINT(VBlankClock::kRefreshHz), 1};
    desc->BufferDesc.Format = m_desc.Format;
    desc->SampleDesc = m_desc.SampleDesc;
    desc->BufferUsage = m_desc.BufferUsage;
    desc->BufferCount = m_desc.BufferCount;
    desc->OutputWindow = m_hwnd;
    desc->Windowed = TRUE;
    desc->SwapEffect = m_desc.SwapEffect;
    desc->Flags = m_desc.Flags;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SwapChain::GetDesc1(DXGI_SWAP_CHAIN_DESC1* desc)
{
    if (!desc)
        return E_INVALIDARG;
    *desc = m_desc;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SwapChain::GetFullscreenDesc(DXGI_SWAP_CHAIN_FULLSCREEN_DESC* desc)
{
    if (!desc)
        return E_INVALIDARG;
    *desc = DXGI_SWAP_CHAIN_FULLSCREEN_DESC{{UINT(VBlankClock::kRefreshHz), 1},
                                            DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED,
                                            DXGI_MODE_SCALING_UNSPECIFIED, TRUE};
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SwapChain::GetHwnd(HWND* hwnd)
{
    if (!hwnd)
        return E_INVALIDARG;
    *hwnd = m_hwnd;
    return S_OK;
}

// Each call hands out a new Output object.
HRESULT STDMETHODCALLTYPE SwapChain::GetContainingOutput(IDXGIOutput** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = new Output(nullptr);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SwapChain::GetLastPresentCount(UINT* count)
{
    if (!count)
        return E_INVALIDARG;
    *count = m_presentCount;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SwapChain::GetRotation(DXGI_MODE_ROTATION* rotation)
{
    if (!rotation)
        return E_INVALIDARG;
    *rotation = DXGI_MODE_ROTATION_IDENTITY;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SwapChain::SetRotation(DXGI_MODE_ROTATION rotation)
{
    return rotation == DXGI_MODE_ROTATION_IDENTITY ? S_OK : DXGI_ERROR_UNSUPPORTED;
}

// The accepted range is 1 to DXGI_MAX_SWAP_CHAIN_BUFFERS, and the next LimitLatency applies the
// new limit.
HRESULT STDMETHODCALLTYPE SwapChain::SetMaximumFrameLatency(UINT latency)
{
    if (latency == 0 || latency > DXGI_MAX_SWAP_CHAIN_BUFFERS)
        return DXGI_ERROR_INVALID_CALL;
    m_maxLatency = latency;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SwapChain::GetMaximumFrameLatency(UINT* latency)
{
    if (!latency)
        return E_INVALIDARG;
    *latency = m_maxLatency;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SwapChain::CheckColorSpaceSupport(DXGI_COLOR_SPACE_TYPE space, UINT* support)
{
    if (!support)
        return E_INVALIDARG;
    // Frames reach the window as 8-bit sRGB: only SDR can be presented.
    *support = space == DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709 ? DXGI_SWAP_CHAIN_COLOR_SPACE_SUPPORT_FLAG_PRESENT : 0;
    return S_OK;
}

// Accepts only the one colour space that CheckColorSpaceSupport reports as presentable.
HRESULT STDMETHODCALLTYPE SwapChain::SetColorSpace1(DXGI_COLOR_SPACE_TYPE space)
{
    return space == DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709 ? S_OK : E_INVALIDARG;
}

} // namespace platform::dxgi
