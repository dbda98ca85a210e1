#include "engine/graphics/Graphics.h"

#include <d3dx12.h>

#include "engine/framework/Console.h"
#include "engine/framework/GameCore.h"
#include "engine/framework/SystemClock.h"

using Microsoft::WRL::ComPtr;

namespace {

const char* const kNativeResolutionLabels[] = {"1280x720",  "1600x900",  "1920x1080",
                                               "2560x1440", "3200x1800", "3840x2160"};
constexpr Graphics::Resolution kNativeResolutions[] = {{1280, 720},  {1600, 900},  {1920, 1080},
                                                       {2560, 1440}, {3200, 1800}, {3840, 2160}};
constexpr int32_t kNativeResolutionCount = 6;
constexpr int32_t kDefaultNativeResolution = 2;

const char* const kUpsampleFilterLabels[] = {"Bilinear", "Bicubic", "Sharpening"};
const char* const kMagnifyLabels[] = {"Off", "2x Zoom", "4x Zoom", "8x Zoom", "16x Zoom"};
const char* const kHdrDebugModeLabels[] = {"HDR", "SDR", "Side-by-Side"};

constexpr uint32_t kInitialDisplayWidth = 1920;
constexpr uint32_t kInitialDisplayHeight = 1080;

constexpr float kFrameTime60Hz = 1.0f / 60.0f;
constexpr float kFrameTime30Hz = 1.0f / 30.0f;
// "Drop Random Frames" stretches one frame in this many by an extra 1/60 s.
constexpr int kDroppedFrameOdds = 50;

// Background of every composed frame.
constexpr float kBackBufferClearColor[4] = {0.10f, 0.32f, 0.45f, 1.0f};

// One render-target view per back buffer.
ComPtr<ID3D12DescriptorHeap> s_BackBufferViews;
UINT s_RtvDescriptorSize = 0;

// The list that composes into the back buffer, reset on each frame.
ID3D12GraphicsCommandList* s_ComposeList = nullptr;

bool SupportsTypedUavLoad(DXGI_FORMAT format)
{
    D3D12_FEATURE_DATA_FORMAT_SUPPORT support = {format, D3D12_FORMAT_SUPPORT1_NONE, D3D12_FORMAT_SUPPORT2_NONE};
    if (FAILED(Graphics::Device->CheckFeatureSupport(D3D12_FEATURE_FORMAT_SUPPORT, &support, sizeof(support))))
        return false;
    return (support.Support2 & D3D12_FORMAT_SUPPORT2_UAV_TYPED_LOAD) != 0;
}

void ReadCapabilities()
{
    D3D12_FEATURE_DATA_D3D12_OPTIONS options = {};
    if (FAILED(Graphics::Device->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS, &options, sizeof(options))))
        return;
    if (!options.TypedUAVLoadAdditionalFormats)
        return;
    Graphics::TypedUavLoadR11G11B10 = SupportsTypedUavLoad(DXGI_FORMAT_R11G11B10_FLOAT);
    Graphics::TypedUavLoadR16G16B16A16 = SupportsTypedUavLoad(DXGI_FORMAT_R16G16B16A16_FLOAT);
}

void CreateSwapChain(IDXGIFactory4* factory)
{
    DXGI_SWAP_CHAIN_DESC1 desc = {};
    desc.Width = Graphics::DisplayWidth;
    desc.Height = Graphics::DisplayHeight;
    desc.Format = Graphics::SwapChainFormat;
    desc.Stereo = FALSE;
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = Graphics::SwapChainBufferCount;
    desc.Scaling = DXGI_SCALING_NONE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
    desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
    desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;

    ComPtr<IDXGISwapChain1> swapChain;
    factory->CreateSwapChainForHwnd(Graphics::QueueManager.GetGraphicsQueue().GetCommandQueue(),
                                    GameCore::MainWindow, &desc, nullptr, nullptr, &swapChain);
    if (swapChain)
        swapChain.As(&Graphics::SwapChain);
    if (!Graphics::SwapChain)
        ExitOnFatalError("the swap chain could not be created");
}

// Any failure along the way means an SDR output.
void DetectHdrOutput()
{
    constexpr DXGI_COLOR_SPACE_TYPE kHdr10 = DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020;

    ComPtr<IDXGIOutput> output;
    if (FAILED(Graphics::SwapChain->GetContainingOutput(&output)))
        return;
    ComPtr<IDXGIOutput6> output6;
    if (FAILED(output.As(&output6)))
        return;
    DXGI_OUTPUT_DESC1 outputDesc = {};
    if (FAILED(output6->GetDesc1(&outputDesc)) || outputDesc.ColorSpace != kHdr10)
        return;
    UINT support = 0;
    if (FAILED(Graphics::SwapChain->CheckColorSpaceSupport(kHdr10, &support)))
        return;
    if (!(support & DXGI_SWAP_CHAIN_COLOR_SPACE_SUPPORT_FLAG_PRESENT))
        return;
    if (FAILED(Graphics::SwapChain->SetColorSpace1(kHdr10)))
        return;
    Graphics::HdrOutputEnabled = true;
}

D3D12_CPU_DESCRIPTOR_HANDLE BackBufferView(uint32_t index)
{
    D3D12_CPU_DESCRIPTOR_HANDLE handle = s_BackBufferViews->GetCPUDescriptorHandleForHeapStart();
    handle.ptr += static_cast<SIZE_T>(index) * s_RtvDescriptorSize;
    return handle;
}

void WrapSwapChainBuffers()
{
    if (!s_BackBufferViews) {
        D3D12_DESCRIPTOR_HEAP_DESC heapDesc = {};
        heapDesc.Type = D3D12_DESCRIPTOR_HEAP_TYPE_RTV;
        heapDesc.NumDescriptors = Graphics::SwapChainBufferCount;
        Graphics::Device->CreateDescriptorHeap(&heapDesc, IID_PPV_ARGS(&s_BackBufferViews));
        s_RtvDescriptorSize = Graphics::Device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    }
    for (uint32_t i = 0; i < Graphics::SwapChainBufferCount; ++i) {
        Graphics::SwapChain->GetBuffer(i, IID_PPV_ARGS(&Graphics::SwapChainBuffers[i]));
        Graphics::Device->CreateRenderTargetView(Graphics::SwapChainBuffers[i].Get(), nullptr, BackBufferView(i));
    }
}

void ReleaseSwapChainBuffers()
{
    for (ComPtr<ID3D12Resource>& buffer : Graphics::SwapChainBuffers)
        buffer.Reset();
}

void ClearCurrentBackBuffer(const float color[4])
{
    CommandQueue& queue = Graphics::QueueManager.GetGraphicsQueue();
    ID3D12CommandAllocator* allocator = nullptr;
    if (s_ComposeList == nullptr) {
        Graphics::QueueManager.CreateCommandList(D3D12_COMMAND_LIST_TYPE_DIRECT, &s_ComposeList, &allocator);
    } else {
        allocator = queue.AcquireAllocator();
        s_ComposeList->Reset(allocator, nullptr);
    }

    ID3D12Resource* backBuffer = Graphics::SwapChainBuffers[Graphics::CurrentBackBuffer].Get();
    const D3D12_RESOURCE_BARRIER toTarget = CD3DX12_RESOURCE_BARRIER::Transition(
        backBuffer, D3D12_RESOURCE_STATE_PRESENT, D3D12_RESOURCE_STATE_RENDER_TARGET);
    s_ComposeList->ResourceBarrier(1, &toTarget);
    s_ComposeList->ClearRenderTargetView(BackBufferView(Graphics::CurrentBackBuffer), color, 0, nullptr);
    const D3D12_RESOURCE_BARRIER toPresent = CD3DX12_RESOURCE_BARRIER::Transition(
        backBuffer, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_PRESENT);
    s_ComposeList->ResourceBarrier(1, &toPresent);

    const uint64_t fenceValue = queue.ExecuteCommandList(s_ComposeList);
    queue.ReturnAllocator(fenceValue, allocator);
}

} // namespace

namespace Graphics {

ID3D12Device* Device = nullptr;
CommandListManager QueueManager;

bool TypedUavLoadR11G11B10 = false;
bool TypedUavLoadR16G16B16A16 = false;
bool HdrOutputEnabled = false;

uint32_t DisplayWidth = kInitialDisplayWidth;
uint32_t DisplayHeight = kInitialDisplayHeight;
uint32_t NativeWidth = 0;
uint32_t NativeHeight = 0;

const DXGI_FORMAT SwapChainFormat = DXGI_FORMAT_R10G10B10A2_UNORM;
ComPtr<IDXGISwapChain3> SwapChain;
ComPtr<ID3D12Resource> SwapChainBuffers[SwapChainBufferCount];
uint32_t CurrentBackBuffer = 0;

float FrameTime = 0.0f;
uint64_t FrameCount = 0;
int64_t LastPresentTick = 0;

EnumVar NativeResolutionSetting("Graphics/Display/Native Resolution", kDefaultNativeResolution,
                                kNativeResolutionCount, kNativeResolutionLabels);
EnumVar UpsampleFilterSetting("Graphics/Display/Upsample Filter", 2, 3, kUpsampleFilterLabels);
NumVar BicubicWeightSetting("Graphics/Display/Bicubic Filter Weight", -0.75f, -1.0f, -0.25f, 0.25f);
NumVar SharpenRotationSetting("Graphics/Display/Sharpness Sample Rotation", 45.0f, 0.0f, 90.0f, 15.0f);
NumVar SharpenSpreadSetting("Graphics/Display/Sharpness Sample Spread", 1.0f, 0.7f, 2.0f, 0.1f);
NumVar SharpenStrengthSetting("Graphics/Display/Sharpness Strength", 0.1f, 0.0f, 1.0f, 0.01f);
EnumVar HdrDebugModeSetting("Graphics/Display/HDR Debug Mode", 0, 3, kHdrDebugModeLabels);
NumVar PaperWhiteSetting("Graphics/Display/Paper White (nits)", 200.0f, 100.0f, 500.0f, 50.0f);
NumVar PeakBrightnessSetting("Graphics/Display/Peak Brightness (nits)", 1000.0f, 500.0f, 10000.0f, 100.0f);
BoolVar VSyncSetting("Timing/VSync", true);
BoolVar LimitTo30HzSetting("Timing/Limit To 30Hz", false);
BoolVar DropRandomFramesSetting("Timing/Drop Random Frames", false);

ID3D12Device* CreateDevice(IDXGIFactory4* factory, PFN_D3D12_CREATE_DEVICE createDevice)
{
    ComPtr<ID3D12Device> device;
    SIZE_T largestMemory = 0;
    ComPtr<IDXGIAdapter1> adapter;
    for (UINT index = 0; factory->EnumAdapters1(index, &adapter) != DXGI_ERROR_NOT_FOUND; ++index) {
        DXGI_ADAPTER_DESC1 desc = {};
        adapter->GetDesc1(&desc);
        if (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE)
            continue;
        if (desc.DedicatedVideoMemory <= largestMemory)
            continue;
        ComPtr<ID3D12Device> candidate;
        if (FAILED(createDevice(adapter.Get(), D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&candidate))))
            continue;
        device = candidate;
        largestMemory = desc.DedicatedVideoMemory;
        const uint32_t memoryMB = static_cast<uint32_t>(desc.DedicatedVideoMemory >> 20);
        ConsolePrintf(L"D3D12-capable hardware found:  %s (%u MB)\n", desc.Description, memoryMB);
    }
    if (device)
        return device.Detach();

    std::printf("%s", "Failed to find a hardware adapter.  Falling back to WARP.\n");
    ComPtr<IDXGIAdapter> warpAdapter;
    factory->EnumWarpAdapter(IID_PPV_ARGS(&warpAdapter));
    createDevice(warpAdapter.Get(), D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&device));
    return device.Detach();
}

void Initialize()
{
    ComPtr<IDXGIFactory4> factory;
    CreateDXGIFactory2(0, IID_PPV_ARGS(&factory));
    if (!factory)
        ExitOnFatalError("no DXGI factory could be created");

    Device = CreateDevice(factory.Get());
    if (Device == nullptr)
        ExitOnFatalError("no Direct3D 12 device could be created");

    ReadCapabilities();
    QueueManager.Create(Device);
    CreateSwapChain(factory.Get());
    DetectHdrOutput();
    WrapSwapChainBuffers();
    ApplyNativeResolution();
}

void ComposeFrameSdr()
{
    ClearCurrentBackBuffer(kBackBufferClearColor);
}

void ComposeFrameHdr()
{
    ClearCurrentBackBuffer(kBackBufferClearColor);
}

void Present()
{
    if (HdrOutputEnabled)
        ComposeFrameHdr();
    else
        ComposeFrameSdr();

    CurrentBackBuffer = (CurrentBackBuffer + 1) % SwapChainBufferCount;
    SwapChain->Present(PresentInterval, 0);

    AdvanceFrameTime(SystemClock::GetCurrentTick());
    ApplyNativeResolution();
}

void AdvanceFrameTime(int64_t presentTick)
{
    // With VSync the simulation steps by a fixed amount per presented frame,
    // whatever time really passed.
    if (VSyncSetting) {
        FrameTime = LimitTo30HzSetting ? kFrameTime30Hz : kFrameTime60Hz;
        if (DropRandomFramesSetting && rand() % kDroppedFrameOdds == 0)
            FrameTime += kFrameTime60Hz;
    } else {
        const double elapsedTicks = static_cast<double>(presentTick - LastPresentTick);
        FrameTime = static_cast<float>(elapsedTicks * SystemClock::SecondsPerTick);
    }
    LastPresentTick = presentTick;
    ++FrameCount;
}

Resolution NativeResolutionOf(int32_t index)
{
    if (index < 0 || index >= kNativeResolutionCount)
        return kNativeResolutions[0];
    return kNativeResolutions[index];
}

void ApplyNativeResolution()
{
    const Resolution size = NativeResolutionOf(NativeResolutionSetting);
    if (size.width == NativeWidth && size.height == NativeHeight)
        return;
    NativeWidth = size.width;
    NativeHeight = size.height;
    QueueManager.WaitForAllQueues();
}

void Resize(uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0)
        return;
    if (width == DisplayWidth && height == DisplayHeight)
        return;

    QueueManager.WaitForAllQueues();
    DisplayWidth = width;
    DisplayHeight = height;

    ReleaseSwapChainBuffers();
    SwapChain->ResizeBuffers(SwapChainBufferCount, width, height, SwapChainFormat, 0);
    WrapSwapChainBuffers();
    CurrentBackBuffer = 0;

    QueueManager.WaitForAllQueues();
}

void PrepareShutdown()
{
    QueueManager.WaitForAllQueues();
    SwapChain->SetFullscreenState(FALSE, nullptr);
}

void Shutdown()
{
    if (s_ComposeList != nullptr) {
        s_ComposeList->Release();
        s_ComposeList = nullptr;
    }
    QueueManager.Shutdown();
    SwapChain.Reset();
    ReleaseSwapChainBuffers();
    s_BackBufferViews.Reset();
    if (Device != nullptr) {
        Device->Release();
        Device = nullptr;
    }
}

float GetFrameTime()
{
    return FrameTime;
}

uint64_t GetFrameCount()
{
    return FrameCount;
}

} // namespace Graphics

EnumVar MagnifyPixels("Graphics/Display/Magnify Pixels", 0, 5, kMagnifyLabels);
