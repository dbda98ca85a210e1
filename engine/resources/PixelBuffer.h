// What colour, depth and shadow targets share: the texture's size and format,
// the creation of the committed texture and the maps from a texture format to
// the formats of its storage and its views.
#pragma once

#include <d3d12.h>

#include <cstdint>
#include <string>

#include "engine/resources/GpuResource.h"

class PixelBuffer : public GpuResource {
public:
    // Hands the texture to the retired list rather than freeing it under the GPU.
    void Destroy() override;

    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    uint32_t GetArraySize() const { return m_ArraySize; }
    DXGI_FORMAT GetFormat() const { return m_Format; }

    static DXGI_FORMAT TypelessFormatOf(DXGI_FORMAT format);
    static DXGI_FORMAT DsvFormatOf(DXGI_FORMAT format);
    static DXGI_FORMAT DepthSrvFormatOf(DXGI_FORMAT format);
    static DXGI_FORMAT StencilSrvFormatOf(DXGI_FORMAT format);
    static DXGI_FORMAT UavFormatOf(DXGI_FORMAT format);

protected:
    D3D12_RESOURCE_DESC DescribeTexture2D(uint32_t width, uint32_t height, uint32_t depthOrArraySize,
                                          uint32_t mipCount, DXGI_FORMAT format, D3D12_RESOURCE_FLAGS flags);
    // False when the device made no texture.
    bool CreateTexture(const std::wstring& name, const D3D12_RESOURCE_DESC& desc, const D3D12_CLEAR_VALUE& clearValue);
    // Takes over the caller's reference.
    void AttachResource(const std::wstring& name, ID3D12Resource* resource, D3D12_RESOURCE_STATES state);

    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_ArraySize = 0;
    DXGI_FORMAT m_Format = DXGI_FORMAT_UNKNOWN;
};
