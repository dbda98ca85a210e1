/*
 * Brings up the Direct3D 12 device, queues and swap chain in a fixed order, then runs each frame's
 * present. A present composes the back buffer for HDR10 or SDR, flips, steps the frame time and
 * rebuilds the native-size render targets when the resolution setting has changed. Resize and
 * ApplyNativeResolution both drain every queue before touching buffers the GPU may still read. All
 * state lives in Graphics namespace globals that Initialize resets, so a start after Shutdown
 * begins from the same values as the first. Shutdown ends the GPU services before the swap chain
 * buffers and releases the device last.
 */
#include "engine/graphics/Graphics.h"

#include <cstdio>
#include <cstdlib>

#include "effects/ParticleEffects.h"
#include "effects/PostEffects.h"
#include "effects/SSAO.h"
#include "effects/TemporalAA.h"
#include "engine/framework/Console.h"
#include "engine/framework/GameCore.h"
#include "engine/framework/GraphRenderer.h"
#include "engine/framework/Profiler.h"
#include "engine/framework/SystemClock.h"
#include "engine/framework/TextRenderer.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/CpuDescriptorAllocator.h"
#include "engine/graphics/FrameComposition.h"
#include "engine/graphics/GpuTimeStamps.h"
#include "engine/graphics/PipelineState.h"
#include "engine/graphics/RootSignature.h"
#include "engine/resources/GpuBuffer.h"
#include "engine/resources/RenderTargets.h"
#include "engine/resources/TextureManager.h"

using Microsoft::WRL::ComPtr;

namespace {

// Labels and sizes share indices, so entry i of each array describes the same choice; both arrays
// and kNativeResolutionCount must change together.
const char* const kNativeResolutionLabels[] = {"1280x720",  "1600x900",  "1920x1080",
                                               "2560x1440", "3200x1800", "3840x2160"};
constexpr Graphics::Resolution kNativeResolutions[] = {{1280, 720},  {1600, 900},  {1920, 1080},
                                                       {2560, 1440}, {3200, 1800}, {3840, 2160}};
constexpr int32_t kNativeResolutionCount = 6;
// Index 2 selects 1920x1080.
constexpr int32_t kDefaultNativeResolution = 2;

const char* const kUpsampleFilterLabels[] = {"Bilinear", "Bicubic", "Sharpening"};
const char* const kMagnifyLabels[] = {"Off", "2x Zoom", "4x Zoom", "8x Zoom", "16x Zoom"};
const char* const kHdrDebugModeLabels[] = {"HDR", "SDR", "Side-by-Side"};

// Timer indices beyond this capacity write no query and read back 0, as GpuTimeStamps states.
constexpr uint32_t kMaxGpuTimers = 4096;
// The particle buffers are sized once, for the largest native resolution.
constexpr uint32_t kParticleMaxWidth = 3840;
constexpr uint32_t kParticleMaxHeight = 2160;

constexpr uint32_t kInitialDisplayWidth = 1920;
constexpr uint32_t kInitialDisplayHeight = 1080;

constexpr float kFrameTime60Hz = 1.0f / 60.0f;
constexpr float kFrameTime30Hz = 1.0f / 30.0f;
// "Drop Random Frames" stretches one frame in this many by an extra 1/60 s.
constexpr int kDroppedFrameOdds = 50;

const wchar_t* const kSwapChainBufferName = L"Primary SwapChain Buffer";
const wchar_t* const kPreDisplayBufferName = L"PreDisplay Buffer";

// Asks the device for the format's second support mask; a failed query counts as no support.
bool SupportsTypedUavLoad(DXGI_FORMAT format)
{
    D3D12_FEATURE_DATA_FORMAT_SUPPORT support = {format, D3D12_FORMAT_SUPPORT1_NONE, D3D12_FORMAT_SUPPORT2_NONE};
    if (FAILED(Graphics::Device->CheckFeatureSupport(D3D12_FEATURE_FORMAT_SUPPORT, &support, sizeof(support))))
        return false;
    return (support.Support2 & D3D12_FORMAT_SUPPORT2_UAV_TYPED_LOAD) != 0;
}

// Both flags stay false unless the options query succeeds and the device reports additional typed
// UAV load formats. Only then is each format checked on its own.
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

// Creates the swap chain on the graphics command queue, at the current display size, with
// SwapChainBufferCount buffers. It is made through IDXGISwapChain1 and then queried for
// IDXGISwapChain3; a failure at either step leaves Graphics::SwapChain null and exits.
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
    // HDR is turned on only when the output already reports this HDR10 color space, the swap chain
    // can present in it, and switching the swap chain to it succeeds.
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

void WrapSwapChainBuffers()
{
    for (uint32_t i = 0; i < Graphics::SwapChainBufferCount; ++i) {
        ID3D12Resource* buffer = nullptr;
        // A buffer the swap chain does not hand out stays empty rather than being wrapped as null.
        if (FAILED(Graphics::SwapChain->GetBuffer(i, IID_PPV_ARGS(&buffer))) || buffer == nullptr)
            continue;
        Graphics::SwapChainBuffers[i].WrapSwapChainBuffer(kSwapChainBufferName, buffer);
    }
}

// The swap chain refuses to resize while any of its buffers is referenced, so
// they are released at once rather than retired; the queues are idle here.
void DestroySwapChainBuffers()
{
    // The GpuResource:: qualifier makes the base class's Destroy run rather than any ColorBuffer
    // override.
    for (ColorBuffer& buffer : Graphics::SwapChainBuffers)
        buffer.GpuResource::Destroy();
}

// Sized to the display rather than the native resolution, so Resize rebuilds it.
void CreatePreDisplayBuffer()
{
    Graphics::PreDisplayBuffer.Create(kPreDisplayBufferName, Graphics::DisplayWidth, Graphics::DisplayHeight, 1,
                                      Graphics::SwapChainFormat);
}

// Pairs the back buffer at CurrentBackBuffer with the pre-display buffer for this frame's
// composition.
FrameComposition::Targets CompositionTargets()
{
    return FrameComposition::ProgramTargets(Graphics::SwapChainBuffers[Graphics::CurrentBackBuffer],
                                            Graphics::PreDisplayBuffer);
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
ColorBuffer SwapChainBuffers[SwapChainBufferCount];
uint32_t CurrentBackBuffer = 0;
ColorBuffer PreDisplayBuffer;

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

// Walks every adapter, skipping software ones and any whose dedicated memory is not larger than
// that of the best device made so far. The strict comparison keeps the earlier adapter on a tie,
// and an adapter reporting 0 bytes is never picked. An adapter whose device creation fails does
// not raise the bar. Example: adapters of 4096 MB and then 8192 MB both succeed, both are printed,
// and the second device replaces the first, whose reference the ComPtr drops.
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
        // Shifting by 20 converts bytes to MiB: 8589934592 >> 20 = 8192.
        const uint32_t memoryMB = static_cast<uint32_t>(desc.DedicatedVideoMemory >> 20);
        ConsolePrintf(L"D3D12-capable hardware found:  %s (%u MB)\n", desc.Description, memoryMB);
    }
    if (device)
        return device.Detach();

    // Reached only when no hardware adapter yielded a device; if WARP creation fails too, device
    // stays null and Detach returns null.
    std::printf("%s", "Failed to find a hardware adapter.  Falling back to WARP.\n");
    ComPtr<IDXGIAdapter> warpAdapter;
    factory->EnumWarpAdapter(IID_PPV_ARGS(&warpAdapter));
    createDevice(warpAdapter.Get(), D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&device));
    return device.Detach();
}

void Initialize()
{
    // A start after a shutdown begins as the first: no frame yet, and no
    // native size, so the render targets are built again.
    TypedUavLoadR11G11B10 = false;
    TypedUavLoadR16G16B16A16 = false;
    HdrOutputEnabled = false;
    NativeWidth = 0;
    NativeHeight = 0;
    CurrentBackBuffer = 0;
    FrameTime = 0.0f;
    FrameCount = 0;
    LastPresentTick = 0;

    ComPtr<IDXGIFactory4> factory;
    CreateDXGIFactory2(0, IID_PPV_ARGS(&factory));
    if (!factory)
        ExitOnFatalError("no DXGI factory could be created");

    // Uses the default creation function, D3D12CreateDevice.
    Device = CreateDevice(factory.Get());
    if (Device == nullptr)
        ExitOnFatalError("no Direct3D 12 device could be created");

    // Order matters here. Capabilities and queues need the device, the swap chain needs the
    // graphics queue, and HDR detection and buffer wrapping need the swap chain.
    // ApplyNativeResolution drains the queues and, because NativeWidth was reset to 0, always
    // builds the native-size targets at this point.
    ReadCapabilities();
    QueueManager.Create(Device);
    CreateSwapChain(factory.Get());
    DetectHdrOutput();
    WrapSwapChainBuffers();
    CommonStates::Initialize();
    CreateDisplayPipelines();
    CreatePreDisplayBuffer();
    GpuTimeStamps::Initialize(kMaxGpuTimers);
    ApplyNativeResolution();
    TemporalAA::Initialize();
    PostEffects::Initialize();
    SSAO::Initialize();
    TextRenderer::Initialize();
    GraphRenderer::Initialize();
    // Particle buffers take the largest native size, so changing the resolution setting never
    // needs to resize them.
    ParticleEffects::Initialize(kParticleMaxWidth, kParticleMaxHeight);
}

void ComposeFrameSdr()
{
    FrameComposition::ComposeSdr(CompositionTargets(), FrameComposition::CurrentSdrSettings());
}

void ComposeFrameHdr()
{
    FrameComposition::ComposeHdr(CompositionTargets(), FrameComposition::CurrentHdrSettings());
}

// Composition writes into the back buffer at the current index. The index then advances before
// Present, so the next frame targets the following buffer, cycling 0, 1, 2, 0 with three buffers.
void Present()
{
    if (HdrOutputEnabled)
        ComposeFrameHdr();
    else
        ComposeFrameSdr();

    CurrentBackBuffer = (CurrentBackBuffer + 1) % SwapChainBufferCount;
    SwapChain->Present(PresentInterval, 0);

    // After presenting come the frame-time step, the temporal AA update and a possible native
    // resolution change, in that order, so TemporalAA sees the frame count already incremented.
    AdvanceFrameTime(SystemClock::GetCurrentTick());
    TemporalAA::Update(static_cast<uint32_t>(FrameCount));
    ApplyNativeResolution();
    // Textures and buffers dropped while the GPU may have read them go once it is done.
    RetiredResources::ReleaseCompleted();
}

// Example with VSync on and Limit To 30Hz set: the step is 1/30 s, and on a dropped frame (rand()
// % 50 == 0, about one frame in fifty) it becomes 1/30 + 1/60 = 0.05 s. Without VSync the step is
// the real tick difference since the previous present, scaled by SystemClock::SecondsPerTick. The
// tick is recorded either way, so turning VSync off later measures from the last present.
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

// Index -1 and index 6 both fall back to entry 0, 1280x720.
Resolution NativeResolutionOf(int32_t index)
{
    if (index < 0 || index >= kNativeResolutionCount)
        return kNativeResolutions[0];
    return kNativeResolutions[index];
}

// Does nothing while the setting's size matches the current native size, so calling it every frame
// costs little. On a change it drains every queue so the old targets are no longer in use, then
// rebuilds them.
void ApplyNativeResolution()
{
    const Resolution size = NativeResolutionOf(NativeResolutionSetting);
    if (size.width == NativeWidth && size.height == NativeHeight)
        return;
    NativeWidth = size.width;
    NativeHeight = size.height;
    QueueManager.WaitForAllQueues();
    RenderTargets::Initialize(NativeWidth, NativeHeight);
}

// A zero width or height, as a minimized window can report, is ignored, and so is an unchanged
// size. Otherwise the queues are drained and the pre-display buffer is rebuilt at the new size.
// The swap chain buffers are then released, resized and wrapped again, and the display-size
// targets are rebuilt for the unchanged native size.
void Resize(uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0)
        return;
    if (width == DisplayWidth && height == DisplayHeight)
        return;

    QueueManager.WaitForAllQueues();
    DisplayWidth = width;
    DisplayHeight = height;

    CreatePreDisplayBuffer();
    DestroySwapChainBuffers();
    // Needs every reference to the old buffers gone, which DestroySwapChainBuffers ensures.
    SwapChain->ResizeBuffers(SwapChainBufferCount, width, height, SwapChainFormat, 0);
    WrapSwapChainBuffers();
    // Restarts the index at the first of the rewrapped buffers.
    CurrentBackBuffer = 0;

    QueueManager.WaitForAllQueues();
    RenderTargets::ResizeDisplayTargets(NativeWidth, NativeHeight);
}

// Drains the queues and leaves fullscreen before Shutdown releases the swap chain, which DXGI does
// not allow while it is fullscreen.
void PrepareShutdown()
{
    QueueManager.WaitForAllQueues();
    SwapChain->SetFullscreenState(FALSE, nullptr);
}

// Command recorders and queues go first, so nothing records or submits. The device is released
// only after every object created from it and every retired resource has gone.
void Shutdown()
{
    CommandRecorder::DestroyAll();
    QueueManager.Shutdown();
    GpuTimeStamps::Shutdown();
    Profiler::Shutdown();
    SwapChain.Reset();
    DestroyAllPipelines();
    DestroyAllRootSignatures();
    CpuDescriptorAllocator::DestroyAll();
    CommonStates::Shutdown();
    RenderTargets::DestroyRenderTargets();
    PostEffects::Shutdown();
    TextRenderer::Shutdown();
    GraphRenderer::Shutdown();
    ParticleEffects::Shutdown();
    TextureManager::Shutdown();
    DestroySwapChainBuffers();
    PreDisplayBuffer.Destroy();
    // Nothing runs on the GPU any more; what waited for it goes with the device.
    RetiredResources::ReleaseAll();
    // The null check keeps a second Shutdown from releasing the device twice.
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

// Defined at global scope, outside Graphics, to match its declaration; its count of 5 matches
// kMagnifyLabels.
EnumVar MagnifyPixels("Graphics/Display/Magnify Pixels", 0, 5, kMagnifyLabels);
