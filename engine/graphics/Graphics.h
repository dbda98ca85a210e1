// The one Direct3D 12 device and what ties it to the window: adapter choice,
// capability flags, the three queues, the swap chain and its back buffers,
// HDR10 detection, display and native sizes, the per-frame present with its
// frame-time step, resizing, and the start and end of the GPU services.
#pragma once

#include <d3d12.h>
#include <dxgi1_6.h>
#include <wrl/client.h>

#include <cstdint>

#include "engine/framework/EngineTuning.h"
#include "engine/graphics/CommandListManager.h"
#include "engine/resources/ColorBuffer.h"

namespace Graphics {

constexpr uint32_t SwapChainBufferCount = 3;

extern ID3D12Device* Device;
extern CommandListManager QueueManager;

extern bool TypedUavLoadR11G11B10;
extern bool TypedUavLoadR16G16B16A16;
extern bool HdrOutputEnabled;

extern uint32_t DisplayWidth;
extern uint32_t DisplayHeight;
extern uint32_t NativeWidth;
extern uint32_t NativeHeight;

extern const DXGI_FORMAT SwapChainFormat;
extern Microsoft::WRL::ComPtr<IDXGISwapChain3> SwapChain;
extern ColorBuffer SwapChainBuffers[SwapChainBufferCount];
extern uint32_t CurrentBackBuffer;
// Target of the upsampling pass while the pixel magnifier is on.
extern ColorBuffer PreDisplayBuffer;

extern float FrameTime;
extern uint64_t FrameCount;
extern int64_t LastPresentTick;

// Sync interval of every present; fixed per program at build time.
extern const uint32_t PresentInterval;

extern EnumVar NativeResolutionSetting;
extern EnumVar UpsampleFilterSetting;
extern NumVar BicubicWeightSetting;
extern NumVar SharpenRotationSetting;
extern NumVar SharpenSpreadSetting;
extern NumVar SharpenStrengthSetting;
extern EnumVar HdrDebugModeSetting;
extern NumVar PaperWhiteSetting;
extern NumVar PeakBrightnessSetting;
extern BoolVar VSyncSetting;
extern BoolVar LimitTo30HzSetting;
extern BoolVar DropRandomFramesSetting;

void Initialize();
void Present();
void Resize(uint32_t width, uint32_t height);
void ApplyNativeResolution();
void PrepareShutdown();
void Shutdown();

float GetFrameTime();
uint64_t GetFrameCount();

void ComposeFrameSdr();
void ComposeFrameHdr();

// The device of the hardware adapter with the most dedicated memory that
// accepts one, else of the WARP adapter (null when even that fails). The
// creation function is a parameter so the choice can run without hardware.
ID3D12Device* CreateDevice(IDXGIFactory4* factory, PFN_D3D12_CREATE_DEVICE createDevice = &D3D12CreateDevice);

struct Resolution {
    uint32_t width;
    uint32_t height;
};

// Size selected by a "Graphics/Display/Native Resolution" index; unknown
// indices select the smallest.
Resolution NativeResolutionOf(int32_t index);

// Frame-time step after a present at the given clock tick.
void AdvanceFrameTime(int64_t presentTick);

} // namespace Graphics

extern EnumVar MagnifyPixels;
