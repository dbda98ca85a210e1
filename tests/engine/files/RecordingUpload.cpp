/*
 * Replaces CommandRecorder::UploadTexture: logs the destination, its state and subresources, and
 * succeeds unless upload::Fail is set.
 */
#include "RecordingUpload.h"

#include "engine/graphics/CommandRecorder.h"

bool CommandRecorder::UploadTexture(GpuResource& dest, UINT subresourceCount, const D3D12_SUBRESOURCE_DATA* data)
{
    upload::Calls.push_back({dest.GetResource(), dest.GetUsageState(), {data, data + subresourceCount}});
    return !upload::Fail;
}
