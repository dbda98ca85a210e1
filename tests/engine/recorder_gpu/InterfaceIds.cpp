// The queue and device code asks for these interface ids without including
// their definitions; emit them here so the tests link.
#include <d3d12.h>
#include <dxguids/dxguids.h>

using InterfaceId = const GUID& (*)();

extern const InterfaceId kRecorderTestInterfaceIds[];
const InterfaceId kRecorderTestInterfaceIds[] = {
    &__wsl_stub_uuidof<ID3D12CommandAllocator>, &__wsl_stub_uuidof<ID3D12CommandQueue>,
    &__wsl_stub_uuidof<ID3D12Fence>,            &__wsl_stub_uuidof<ID3D12GraphicsCommandList>,
    &__wsl_stub_uuidof<ID3D12DescriptorHeap>,   &__wsl_stub_uuidof<ID3D12Resource>,
    &__wsl_stub_uuidof<ID3D12Device>,
};
