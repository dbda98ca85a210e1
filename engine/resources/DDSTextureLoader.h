// Reads DirectDraw Surface files held in memory into default-heap textures
// with their shader-resource view, and uploads their data. Every failure is a
// negative HRESULT and leaves the out texture null.
#pragma once

#include <d3d12.h>

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct DdsPixelFormat {
    uint32_t size;
    uint32_t flags;
    uint32_t fourCC;
    uint32_t rgbBitCount;
    uint32_t rBitMask;
    uint32_t gBitMask;
    uint32_t bBitMask;
    uint32_t aBitMask;
};

struct DdsHeader {
    uint32_t size;
    uint32_t flags;
    uint32_t height;
    uint32_t width;
    uint32_t pitchOrLinearSize;
    uint32_t depth;
    uint32_t mipMapCount;
    uint32_t reserved1[11];
    DdsPixelFormat ddspf;
    uint32_t caps;
    uint32_t caps2;
    uint32_t caps3;
    uint32_t caps4;
    uint32_t reserved2;
};

struct DdsHeaderDxt10 {
    uint32_t dxgiFormat;
    uint32_t resourceDimension;
    uint32_t miscFlag;
    uint32_t arraySize;
    uint32_t miscFlags2;
};
#pragma pack(pop)

static_assert(sizeof(DdsHeader) == 124 && sizeof(DdsHeaderDxt10) == 20, "file layout");

// The header as read from the file; `dx10` is valid when `hasDx10` is set.
struct DdsFileHeader {
    DdsHeader header;
    DdsHeaderDxt10 dx10;
    bool hasDx10;
};

enum DdsAlphaModeValue : uint32_t {
    kDdsAlphaModeUnknown = 0,
    kDdsAlphaModeStraight = 1,
    kDdsAlphaModePremultiplied = 2,
    kDdsAlphaModeOpaque = 3,
    kDdsAlphaModeCustom = 4,
};

// Failure codes beyond the COM ones: Win32 errors as HRESULTs.
constexpr HRESULT kDdsInvalidData = static_cast<HRESULT>(0x8007000D);  // ERROR_INVALID_DATA
constexpr HRESULT kDdsNotSupported = static_cast<HRESULT>(0x80070032); // ERROR_NOT_SUPPORTED
constexpr HRESULT kDdsEndOfFile = static_cast<HRESULT>(0x80070026);    // ERROR_HANDLE_EOF

// The subresource records point into `ddsData`, which must outlive the call
// (the upload has finished when it returns).
HRESULT LoadDdsFromMemory(ID3D12Device* device, const uint8_t* ddsData, size_t ddsDataSize, size_t maxSize,
                          bool forceSrgb, ID3D12Resource** texture, D3D12_CPU_DESCRIPTOR_HANDLE textureView,
                          DdsAlphaModeValue* alphaMode = nullptr);

HRESULT CreateDdsTexture(ID3D12Device* device, const DdsFileHeader& header, const uint8_t* bitData,
                         size_t bitSize, size_t maxSize, bool forceSrgb, ID3D12Resource** texture,
                         D3D12_CPU_DESCRIPTOR_HANDLE textureView);

// Lays the records of every kept level of every slice over the pixel data,
// in file order. `records` holds mipCount × arraySize entries.
HRESULT BuildDdsSubresources(uint32_t width, uint32_t height, uint32_t depth, uint32_t mipCount,
                             uint32_t arraySize, DXGI_FORMAT format, size_t maxSize, size_t bitSize,
                             const uint8_t* bitData, uint32_t& outWidth, uint32_t& outHeight,
                             uint32_t& outDepth, uint32_t& skipMip, D3D12_SUBRESOURCE_DATA* records);

HRESULT CreateDdsResource(ID3D12Device* device, D3D12_RESOURCE_DIMENSION dimension, uint32_t width,
                          uint32_t height, uint32_t depth, uint32_t mipCount, uint32_t arraySize,
                          DXGI_FORMAT format, bool forceSrgb, bool isCube, ID3D12Resource** texture,
                          D3D12_CPU_DESCRIPTOR_HANDLE textureView);

// Copies the records into the new texture and waits until the GPU has them.
bool UploadDdsSubresources(ID3D12Resource* texture, uint32_t recordCount, const D3D12_SUBRESOURCE_DATA* records);

DXGI_FORMAT DxgiFormatFromDdsPixelFormat(const DdsPixelFormat& pixelFormat);
DdsAlphaModeValue DdsAlphaMode(const DdsFileHeader& header);
uint32_t FormatBitsPerPixel(DXGI_FORMAT format);
