// libFuzzer target for the DDS reader: any bytes go through LoadDdsFromMemory
// on a recording device, and every subresource record it uploads is read in
// full, so a record reaching outside the input shows up under ASan.
#include <cstddef>
#include <cstdint>

#include "FakeD3D12.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/resources/DDSTextureLoader.h"

namespace {

// Large textures are refused so that the fewer-mips path runs too.
constexpr UINT64 kLargestCreatedWidth = 1024;

uint32_t LevelDepth(const D3D12_RESOURCE_DESC& desc, UINT mip)
{
    if (desc.Dimension != D3D12_RESOURCE_DIMENSION_TEXTURE3D)
        return 1;
    const uint32_t depth = desc.DepthOrArraySize >> mip;
    return depth ? depth : 1;
}

volatile uint8_t g_Sink;

} // namespace

bool CommandRecorder::UploadTexture(GpuResource& dest, UINT subresourceCount, const D3D12_SUBRESOURCE_DATA* data)
{
    const D3D12_RESOURCE_DESC desc = dest.GetResource()->GetDesc();
    uint8_t sum = 0;
    for (UINT i = 0; i < subresourceCount; ++i) {
        const auto* bytes = static_cast<const uint8_t*>(data[i].pData);
        const uint64_t size = uint64_t(data[i].SlicePitch) * LevelDepth(desc, i % desc.MipLevels);
        for (uint64_t b = 0; b < size; ++b)
            sum += bytes[b];
    }
    g_Sink = sum;
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fake::Device device;
    device.m_CreationResult = [](const fake::Request& request) {
        const bool large = request.kind == fake::Creation::CommittedResource &&
                           request.As<D3D12_RESOURCE_DESC>().Width > kLargestCreatedWidth;
        return large ? E_OUTOFMEMORY : S_OK;
    };
    for (const auto& [maxSize, forceSrgb] : {std::pair<size_t, bool>{0, false}, {16, true}}) {
        ID3D12Resource* texture = nullptr;
        DdsAlphaModeValue alpha;
        if (SUCCEEDED(LoadDdsFromMemory(&device, data, size, maxSize, forceSrgb, &texture, {1}, &alpha)))
            texture->Release();
    }
    return 0;
}
