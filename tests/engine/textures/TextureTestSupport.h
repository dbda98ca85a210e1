// What the texture manager's CPU tests put under it besides the recording
// device: a file system held in memory that counts reads, and a texture
// upload that keeps a copy of the pixels it was handed.
#pragma once

#include <d3d12.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FakeD3D12.h"

namespace textest {

// One call of CommandRecorder::UploadTexture.
struct Upload {
    ID3D12Resource* resource;
    D3D12_RESOURCE_STATES usageState;
    std::vector<D3D12_SUBRESOURCE_DATA> records;
    std::vector<uint8_t> firstRecordBytes; // SlicePitch bytes of record 0
};

inline std::vector<Upload> Uploads;
// Runs inside each upload; a test may throw from it.
inline std::function<void()> OnUpload;

// Files by path as the manager asks for them (root + key).
inline std::map<std::wstring, std::vector<uint8_t>> Files;
inline std::map<std::wstring, int> Reads;

} // namespace textest
