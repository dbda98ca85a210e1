// Colour targets: a render-target view, a shader-resource view and one
// unordered-access view per mip level. Swap-chain buffers are wrapped too.
#pragma once

#include <d3d12.h>

#include <cstdint>
#include <string>

#include "engine/graphics/DescriptorHandle.h"
#include "engine/resources/PixelBuffer.h"

class ColorBuffer : public PixelBuffer {
public:
    // One UAV handle per mip level bounds the mip chain.
    static constexpr uint32_t kMaxMipLevels = 12;

    ColorBuffer() = default;
    ColorBuffer(float red, float green, float blue, float alpha) : m_ClearColor{red, green, blue, alpha} {}

    // Mip count 0 asks for the full chain; chains beyond kMaxMipLevels are cut there.
    void Create(const std::wstring& name, uint32_t width, uint32_t height, uint32_t mipCount, DXGI_FORMAT format);
    void CreateArray(const std::wstring& name, uint32_t width, uint32_t height, uint32_t sliceCount,
                     DXGI_FORMAT format);
    // Takes over the swap chain's buffer and the caller's reference to it.
    void WrapSwapChainBuffer(const std::wstring& name, ID3D12Resource* resource);

    // Levels of a full chain down to 1 x 1, before the kMaxMipLevels bound.
    static uint32_t FullMipChainLength(uint32_t width, uint32_t height);

    D3D12_CPU_DESCRIPTOR_HANDLE GetSrv() const { return m_SRVHandle; }
    D3D12_CPU_DESCRIPTOR_HANDLE GetRtv() const { return m_RTVHandle; }
    D3D12_CPU_DESCRIPTOR_HANDLE GetUav(uint32_t mip = 0) const { return m_UAVHandle[mip]; }
    const float* GetClearColor() const { return m_ClearColor; }
    uint32_t GetMipCount() const { return m_NumMipMaps + 1; }
    uint32_t GetFragmentCount() const { return m_FragmentCount; }

protected:
    void CreateViews(DXGI_FORMAT format, uint32_t arraySize, uint32_t mipCount);

    float m_ClearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    D3D12_CPU_DESCRIPTOR_HANDLE m_SRVHandle = UnsetCpuHandle();
    D3D12_CPU_DESCRIPTOR_HANDLE m_RTVHandle = UnsetCpuHandle();
    uint64_t m_HeapGeneration = 0;
    D3D12_CPU_DESCRIPTOR_HANDLE m_UAVHandle[kMaxMipLevels] = {
        UnsetCpuHandle(), UnsetCpuHandle(), UnsetCpuHandle(), UnsetCpuHandle(), UnsetCpuHandle(), UnsetCpuHandle(),
        UnsetCpuHandle(), UnsetCpuHandle(), UnsetCpuHandle(), UnsetCpuHandle(), UnsetCpuHandle(), UnsetCpuHandle()};
    uint32_t m_NumMipMaps = 0;
    uint32_t m_FragmentCount = 1;
};
