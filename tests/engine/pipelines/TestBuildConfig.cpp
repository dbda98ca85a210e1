// The build-time value a program would give, and the interface ids that the
// engine's device and queue code asks for without including their
// definitions, emitted here so the tests link.
#include "engine/graphics/Graphics.h"

#include <dxguids/dxguids.h>

const uint32_t Graphics::PresentInterval = 1;

using InterfaceId = const GUID& (*)();

extern const InterfaceId kEngineInterfaceIds[];
const InterfaceId kEngineInterfaceIds[] = {
    &__wsl_stub_uuidof<ID3D12CommandAllocator>, &__wsl_stub_uuidof<ID3D12CommandQueue>,
    &__wsl_stub_uuidof<ID3D12Fence>,            &__wsl_stub_uuidof<ID3D12GraphicsCommandList>,
    &__wsl_stub_uuidof<ID3D12DescriptorHeap>,   &__wsl_stub_uuidof<ID3D12Resource>,
    &__wsl_stub_uuidof<ID3D12Device>,
};
