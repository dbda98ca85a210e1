// Stand-ins for the file reader, the texture upload and the graphics device
// pointer: the manager is built from its sources against these.
#include "TextureTestSupport.h"

#include "engine/framework/FileReader.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/Graphics.h"

ID3D12Device* Graphics::Device = nullptr;

namespace FileReader {

const ByteArray EmptyFile = std::make_shared<std::vector<uint8_t>>();

ByteArray ReadFile(const std::wstring& path)
{
    ++textest::Reads[path];
    auto found = textest::Files.find(path);
    if (found == textest::Files.end())
        return EmptyFile;
    return std::make_shared<std::vector<uint8_t>>(found->second);
}

} // namespace FileReader

bool CommandRecorder::UploadTexture(GpuResource& dest, UINT subresourceCount, const D3D12_SUBRESOURCE_DATA* data)
{
    textest::Upload call{dest.GetResource(), dest.GetUsageState(), {data, data + subresourceCount}, {}};
    const auto* first = static_cast<const uint8_t*>(data[0].pData);
    call.firstRecordBytes.assign(first, first + data[0].SlicePitch);
    textest::Uploads.push_back(std::move(call));
    // As the recorder does once the copy is recorded.
    dest.m_UsageState = D3D12_RESOURCE_STATE_GENERIC_READ;
    if (textest::OnUpload)
        textest::OnUpload();
    return true;
}
