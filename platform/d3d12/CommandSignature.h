// ID3D12CommandSignature of one indirect argument: a draw, an indexed draw
// or a dispatch. D3D12's argument records of these three are laid out as
// Vulkan's indirect commands, so ExecuteIndirect reads the application's
// buffer in place.
#pragma once
#include "d3d12/DeviceChild.h"

namespace platform::d3d12 {

class CommandSignature final
    : public DeviceChild<ID3D12CommandSignature, ID3D12Object, ID3D12DeviceChild, ID3D12Pageable> {
public:
    // E_INVALIDARG for descriptions D3D12 rejects, E_NOTIMPL for argument
    // kinds other than one draw, indexed draw or dispatch.
    static HRESULT Create(Device* device, const D3D12_COMMAND_SIGNATURE_DESC& desc, CommandSignature** out);

    D3D12_INDIRECT_ARGUMENT_TYPE Type() const { return m_type; }
    UINT Stride() const { return m_stride; }
    UINT ArgumentBytes() const { return m_argumentBytes; }

private:
    explicit CommandSignature(Device* device) : DeviceChild(device) {}

    D3D12_INDIRECT_ARGUMENT_TYPE m_type = D3D12_INDIRECT_ARGUMENT_TYPE_DRAW;
    UINT m_stride = 0;
    UINT m_argumentBytes = 0;
};

inline CommandSignature* ToCommandSignature(ID3D12CommandSignature* s) { return static_cast<CommandSignature*>(s); }

} // namespace platform::d3d12
