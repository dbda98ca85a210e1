/*
 * Checks a command-signature description and keeps only three things: the type of its single
 * argument, the byte stride and the argument size. BytesOf gives the D3D12 argument struct size
 * for draw, indexed draw and dispatch. The static_asserts require each of those sizes to equal its
 * Vulkan indirect command struct.
 */
#include "d3d12/CommandSignature.h"

#include "d3d12/Device.h"

namespace platform::d3d12 {
namespace {

// A result of 0 marks any other argument type, and Create turns that into E_NOTIMPL.
UINT BytesOf(D3D12_INDIRECT_ARGUMENT_TYPE type)
{
    switch (type) {
    case D3D12_INDIRECT_ARGUMENT_TYPE_DRAW: return sizeof(D3D12_DRAW_ARGUMENTS);
    case D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED: return sizeof(D3D12_DRAW_INDEXED_ARGUMENTS);
    case D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH: return sizeof(D3D12_DISPATCH_ARGUMENTS);
    default: return 0;
    }
}

static_assert(sizeof(D3D12_DRAW_ARGUMENTS) == sizeof(VkDrawIndirectCommand));
static_assert(sizeof(D3D12_DRAW_INDEXED_ARGUMENTS) == sizeof(VkDrawIndexedIndirectCommand));
static_assert(sizeof(D3D12_DISPATCH_ARGUMENTS) == sizeof(VkDispatchIndirectCommand));

} // namespace

HRESULT CommandSignature::Create(Device* device, const D3D12_COMMAND_SIGNATURE_DESC& desc, CommandSignature** out)
{
    *out = nullptr;
    if (desc.NumArgumentDescs == 0 || !desc.pArgumentDescs || desc.NodeMask > 1)
        return E_INVALIDARG;
    if (desc.NumArgumentDescs > 1)
        return E_NOTIMPL;
    D3D12_INDIRECT_ARGUMENT_TYPE type = desc.pArgumentDescs[0].Type;
    UINT bytes = BytesOf(type);
    if (!bytes)
        return E_NOTIMPL;
    // Example: a draw argument is 16 bytes, so a stride of 16 or 20 passes. A stride of 12 fails
    // for being too short, and 18 fails for not being a multiple of 4.
    if (desc.ByteStride < bytes || desc.ByteStride % 4)
        return E_INVALIDARG;
    CommandSignature* signature = new CommandSignature(device);
    signature->m_type = type;
    signature->m_stride = desc.ByteStride;
    signature->m_argumentBytes = bytes;
    *out = signature;
    return S_OK;
}

} // namespace platform::d3d12
