/*
 * Sets up and takes down the shared Direct3D 12 test device and copies GPU buffers and texture
 * subresources back to CPU memory for checking. StartDevice must run before any other function
 * here; StopDevice waits for the queues, then shuts the engine's graphics down and checks the
 * validation message count. The read-backs each record one copy into a readback heap on a recorder
 * and wait for it with Finish(true) before mapping the memory. DeviceTest compares the validation
 * count at the end of each test with the count at its start, so messages from earlier tests do not
 * fail it.
 */
#include "GpuTestDevice.h"

#include <d3d12.h>
#include <d3dx12.h>
#include <dxguids/dxguids.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <cstring>

#include "d3d12/Validation.h"
#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/GpuBuffer.h"
#include "engine/resources/RenderTargets.h"

namespace gputest {

void StartDevice()
{
    ID3D12Device* device = nullptr;
    // ASSERT_TRUE in a void function returns at once on failure, so Graphics::Device is never
    // assigned and the queues are never created.
    ASSERT_TRUE(SUCCEEDED(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&device))));
    Graphics::Device = device;
    Graphics::QueueManager.Create(device);
}

void StartDeviceWithTargets(uint32_t displayWidth, uint32_t displayHeight, uint32_t nativeWidth, uint32_t nativeHeight)
{
    StartDevice();
    // StartDevice's failed assertion only returns from StartDevice itself, so this check stops the
    // states and targets from being built without a device.
    if (Graphics::Device == nullptr)
        return;
    CommonStates::Initialize();
    Graphics::DisplayWidth = displayWidth;
    Graphics::DisplayHeight = displayHeight;
    RenderTargets::Initialize(nativeWidth, nativeHeight);
}

void StopDevice()
{
    if (Graphics::Device == nullptr)
        return;
    // What the program's shutdown waits for before it takes the device down.
    Graphics::QueueManager.WaitForAllQueues();
    Graphics::Shutdown();
    // The whole run's count must be zero, unlike DeviceTest, which only compares against its own
    // start.
    EXPECT_EQ(platform::VulkanValidationMessageCount(), 0u) << "validation messages";
}

std::vector<uint8_t> ReadBack(GpuBuffer& buffer)
{
    D3D12_HEAP_PROPERTIES heap = {};
    heap.Type = D3D12_HEAP_TYPE_READBACK;
    heap.CreationNodeMask = 1;
    heap.VisibleNodeMask = 1;
    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = buffer.GetBufferSize();
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.SampleDesc.Count = 1;
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    Microsoft::WRL::ComPtr<ID3D12Resource> readback;
    EXPECT_TRUE(SUCCEEDED(Graphics::Device->CreateCommittedResource(
        &heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST, nullptr, IID_PPV_ARGS(&readback))));
    // A failed creation has already been recorded as a test failure; an empty vector lets the
    // caller go on without touching a null resource.
    if (!readback)
        return {};

    GpuResource target(readback.Get(), D3D12_RESOURCE_STATE_COPY_DEST);
    CommandRecorder& recorder = CommandRecorder::Begin(L"Read Back");
    recorder.Transition(buffer, D3D12_RESOURCE_STATE_GENERIC_READ);
    recorder.CopyBufferRange(target, 0, buffer, 0, buffer.GetBufferSize());
    // Finish(true) waits for the copy to complete, which must happen before Map reads the readback
    // memory.
    recorder.Finish(true);

    std::vector<uint8_t> bytes(buffer.GetBufferSize());
    void* mapped = nullptr;
    const D3D12_RANGE range = {0, bytes.size()};
    EXPECT_TRUE(SUCCEEDED(readback->Map(0, &range, &mapped)));
    if (mapped == nullptr)
        return {};
    std::memcpy(bytes.data(), mapped, bytes.size());
    readback->Unmap(0, nullptr);
    return bytes;
}

namespace {

// Rows of the subresource's width times bytesPerTexel each (the footprint's
// own row size, of texels or compressed blocks, when 0), packed one after
// another.
std::vector<uint8_t> CopySubresource(GpuResource& texture, UINT subresource, uint32_t bytesPerTexel)
{
    const D3D12_RESOURCE_DESC desc = texture.GetResource()->GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint = {};
    UINT rows = 0;
    UINT64 footprintRowBytes = 0, totalSize = 0;
    Graphics::Device->GetCopyableFootprints(&desc, subresource, 1, 0, &footprint, &rows, &footprintRowBytes,
                                            &totalSize);
    // Only the texel bytes are kept, without the footprint's row padding: a 5-texel row of 4 bytes
    // keeps 20 bytes even if RowPitch is 256.
    const size_t rowBytes =
        bytesPerTexel == 0 ? size_t(footprintRowBytes) : size_t(footprint.Footprint.Width) * bytesPerTexel;
    const CD3DX12_HEAP_PROPERTIES heap(D3D12_HEAP_TYPE_READBACK);
    const CD3DX12_RESOURCE_DESC bufferDesc = CD3DX12_RESOURCE_DESC::Buffer(totalSize);
    Microsoft::WRL::ComPtr<ID3D12Resource> readback;
    EXPECT_TRUE(SUCCEEDED(Graphics::Device->CreateCommittedResource(
        &heap, D3D12_HEAP_FLAG_NONE, &bufferDesc, D3D12_RESOURCE_STATE_COPY_DEST, nullptr, IID_PPV_ARGS(&readback))));
    if (!readback)
        return {};

    CommandRecorder& recorder = CommandRecorder::Begin(L"Read Back");
    // The third argument is passed as true, so the transition is recorded before the copy that
    // needs COPY_SOURCE.
    recorder.Transition(texture, D3D12_RESOURCE_STATE_COPY_SOURCE, true);
    const CD3DX12_TEXTURE_COPY_LOCATION dest(readback.Get(), footprint);
    const CD3DX12_TEXTURE_COPY_LOCATION source(texture.GetResource(), subresource);
    recorder.GetCommandList()->CopyTextureRegion(&dest, 0, 0, 0, &source, nullptr);
    recorder.Finish(true);

    std::vector<uint8_t> bytes(rowBytes * rows);
    void* mapped = nullptr;
    const D3D12_RANGE range = {0, static_cast<SIZE_T>(totalSize)};
    EXPECT_TRUE(SUCCEEDED(readback->Map(0, &range, &mapped)));
    if (mapped == nullptr)
        return {};
    // Each source row starts at the footprint's offset plus y times RowPitch and is packed at y
    // times rowBytes, so the result is rows times rowBytes long.
    for (UINT y = 0; y < rows; ++y)
        std::memcpy(bytes.data() + y * rowBytes,
                    static_cast<const uint8_t*>(mapped) + footprint.Offset + size_t(y) * footprint.Footprint.RowPitch,
                    rowBytes);
    readback->Unmap(0, nullptr);
    return bytes;
}

} // namespace

std::vector<uint8_t> ReadBackTexture(GpuResource& texture, uint32_t bytesPerTexel, uint32_t subresource)
{
    return CopySubresource(texture, subresource, bytesPerTexel);
}

std::vector<uint8_t> ReadBackSubresource(GpuResource& texture, uint32_t subresource)
{
    return CopySubresource(texture, subresource, 0);
}

void DeviceTest::SetUp()
{
    ASSERT_NE(Graphics::Device, nullptr);
    // Counting from here makes messages from earlier tests or from device start-up not count
    // against this test.
    m_MessagesBefore = platform::VulkanValidationMessageCount();
}

void DeviceTest::TearDown()
{
    // Waiting first lets validation messages from work still on the queues arrive before the count
    // is compared.
    Graphics::QueueManager.WaitForAllQueues();
    EXPECT_EQ(platform::VulkanValidationMessageCount(), m_MessagesBefore) << "validation messages";
}

} // namespace gputest
