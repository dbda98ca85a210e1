// A read-only 2-D texture in GPU-local memory with its shader-resource view.
#pragma once

#include <d3d12.h>

#include <cstdint>

#include "engine/graphics/DescriptorHandle.h"
#include "engine/resources/GpuResource.h"

class Texture : public GpuResource {
public:
    Texture() = default;

    // Also leaves the view handle at 0: the descriptor slot is not handed back.
    void Destroy() override;

    // One mip level from one block of pixels; `pitch` is the row length in
    // pixels. Uploads and waits, then writes the view. False, with no
    // resource held and no view written, when the device refuses the texture
    // or the pixels cannot be uploaded.
    bool Create(uint32_t pitch, uint32_t width, uint32_t height, DXGI_FORMAT format, const void* data);

    D3D12_CPU_DESCRIPTOR_HANDLE GetSRV() const { return m_hCpuDescriptorHandle; }

protected:
    // True while no slot is held: unset, or cleared by Destroy.
    bool NeedsViewHandle() const { return IsUnset(m_hCpuDescriptorHandle) || m_hCpuDescriptorHandle.ptr == 0; }

    D3D12_CPU_DESCRIPTOR_HANDLE m_hCpuDescriptorHandle = UnsetCpuHandle();
};
