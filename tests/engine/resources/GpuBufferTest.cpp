// GPU buffers on a recording device: the views of each kind, re-creation in
// the same handles, the structured buffer's counter, the upload path, and
// release behind the GPU.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ResourceTestDevice.h"
#include "engine/resources/GpuBuffer.h"

namespace {

using restest::ViewKind;

// Starts a recording resource device before each test and stops it after. ViewAt returns the view
// the device recorded for a descriptor handle, which is how the tests read back what each buffer's
// views describe.
class GpuBufferTest : public ::testing::Test {
protected:
    void SetUp() override { m_Device = restest::StartDevice(); }
    void TearDown() override { restest::StopDevice(); }

    const restest::View& ViewAt(D3D12_CPU_DESCRIPTOR_HANDLE handle) const { return m_Device->ViewAt(handle); }

    // Set by SetUp for each test.
    restest::ViewDevice* m_Device = nullptr;
};

// With no device, a default buffer has no resource, address or size, unset views and COMMON state.
// It already carries the ALLOW_UNORDERED_ACCESS flag, and its counter buffer's view is unset as
// well.
TEST(GpuBufferState, StartsEmpty)
{
    StructuredBuffer buffer;
    EXPECT_EQ(buffer.GetResource(), nullptr);
    EXPECT_EQ(buffer.GetUsageState(), D3D12_RESOURCE_STATE_COMMON);
    EXPECT_EQ(buffer.GetGpuVirtualAddress(), 0u);
    EXPECT_TRUE(IsUnset(buffer.GetSrv()));
    EXPECT_TRUE(IsUnset(buffer.GetUav()));
    EXPECT_EQ(buffer.GetBufferSize(), 0u);
    EXPECT_EQ(buffer.GetResourceFlags(), D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    EXPECT_TRUE(IsUnset(buffer.GetCounterBuffer().GetSrv()));
}

TEST_F(GpuBufferTest, ByteAddressBufferHasRawViewsOfItsWords)
{
    ByteAddressBuffer buffer;
    // Two 4-byte elements make an 8-byte buffer in the default heap, created in COMMON.
    ASSERT_TRUE(buffer.Create(L"Histogram", 2, 4));

    const fake::Resource& resource = *restest::Fake(buffer.GetResource());
    EXPECT_EQ(resource.m_Desc.Dimension, D3D12_RESOURCE_DIMENSION_BUFFER);
    EXPECT_EQ(resource.m_Desc.Width, 8u);
    EXPECT_EQ(resource.m_Desc.Layout, D3D12_TEXTURE_LAYOUT_ROW_MAJOR);
    EXPECT_EQ(resource.m_Desc.Flags, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    EXPECT_EQ(resource.m_Heap.Type, D3D12_HEAP_TYPE_DEFAULT);
    EXPECT_EQ(resource.m_InitialState, D3D12_RESOURCE_STATE_COMMON);
    EXPECT_EQ(buffer.GetGpuVirtualAddress(), resource.m_GpuAddress);
    EXPECT_EQ(buffer.GetBufferSize(), 8u);
    EXPECT_EQ(buffer.GetUsageState(), D3D12_RESOURCE_STATE_COMMON);

    const restest::View& srv = ViewAt(buffer.GetSrv());
    EXPECT_EQ(srv.kind, ViewKind::Srv);
    EXPECT_EQ(srv.resource, buffer.GetResource());
    EXPECT_EQ(srv.srv.Format, DXGI_FORMAT_R32_TYPELESS);
    EXPECT_EQ(srv.srv.ViewDimension, D3D12_SRV_DIMENSION_BUFFER);
    EXPECT_EQ(srv.srv.Shader4ComponentMapping, D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING);
    EXPECT_EQ(srv.srv.Buffer.FirstElement, 0u);
    // Raw views count 32-bit words: 8 bytes / 4 gives 2 elements, with stride 0 and the RAW flag.
    EXPECT_EQ(srv.srv.Buffer.NumElements, 2u);
    EXPECT_EQ(srv.srv.Buffer.StructureByteStride, 0u);
    EXPECT_EQ(srv.srv.Buffer.Flags, D3D12_BUFFER_SRV_FLAG_RAW);

    const restest::View& uav = ViewAt(buffer.GetUav());
    EXPECT_EQ(uav.kind, ViewKind::Uav);
    // A byte address buffer binds no counter resource to its UAV.
    EXPECT_EQ(uav.counter, nullptr);
    EXPECT_EQ(uav.uav.Format, DXGI_FORMAT_R32_TYPELESS);
    EXPECT_EQ(uav.uav.Buffer.NumElements, 2u);
    EXPECT_EQ(uav.uav.Buffer.Flags, D3D12_BUFFER_UAV_FLAG_RAW);
}

TEST_F(GpuBufferTest, StructuredAndTypedViews)
{
    StructuredBuffer structured;
    // 8160 elements of 4 bytes. A structured view uses format UNKNOWN and the element size as its
    // stride.
    structured.Create(L"DoF Work Queue", 8160, 4);
    const restest::View& srv = ViewAt(structured.GetSrv());
    EXPECT_EQ(srv.srv.Format, DXGI_FORMAT_UNKNOWN);
    EXPECT_EQ(srv.srv.Buffer.NumElements, 8160u);
    EXPECT_EQ(srv.srv.Buffer.StructureByteStride, 4u);
    EXPECT_EQ(srv.srv.Buffer.Flags, D3D12_BUFFER_SRV_FLAG_NONE);
    const restest::View& uav = ViewAt(structured.GetUav());
    EXPECT_EQ(uav.uav.Buffer.StructureByteStride, 4u);
    EXPECT_EQ(uav.uav.Buffer.CounterOffsetInBytes, 0u);
    // The structured UAV binds the counter buffer's resource at offset 0. The counter is a single
    // 4-byte word with a raw SRV of 1 element.
    EXPECT_EQ(uav.counter, structured.GetCounterBuffer().GetResource());
    ASSERT_NE(uav.counter, nullptr);
    EXPECT_EQ(restest::Fake(uav.counter)->m_Desc.Width, 4u);
    EXPECT_EQ(ViewAt(structured.GetCounterBuffer().GetSrv()).srv.Buffer.Flags, D3D12_BUFFER_SRV_FLAG_RAW);
    EXPECT_EQ(ViewAt(structured.GetCounterBuffer().GetSrv()).srv.Buffer.NumElements, 1u);

    TypedBuffer typed(DXGI_FORMAT_R11G11B10_FLOAT);
    // A typed view takes its format from the constructor and has stride 0; NumElements equals the
    // element count, 518528.
    typed.Create(L"FXAA Color Queue", 518528, 4);
    EXPECT_EQ(ViewAt(typed.GetSrv()).srv.Format, DXGI_FORMAT_R11G11B10_FLOAT);
    EXPECT_EQ(ViewAt(typed.GetSrv()).srv.Buffer.NumElements, 518528u);
    EXPECT_EQ(ViewAt(typed.GetSrv()).srv.Buffer.StructureByteStride, 0u);
    EXPECT_EQ(ViewAt(typed.GetUav()).uav.Format, DXGI_FORMAT_R11G11B10_FLOAT);
    EXPECT_EQ(ViewAt(typed.GetUav()).counter, nullptr);

    IndirectArgsBuffer arguments;
    arguments.Create(L"arguments", 3, 4);
    EXPECT_EQ(ViewAt(arguments.GetUav()).uav.Buffer.Flags, D3D12_BUFFER_UAV_FLAG_RAW);
    // 3 elements of 4 bytes give 12 bytes, viewed raw as 3 words.
    EXPECT_EQ(ViewAt(arguments.GetUav()).uav.Buffer.NumElements, 3u);
}

// Re-creating with 64 elements instead of 16 must rewrite the existing descriptors in place, so
// the earlier handles now describe the new resource. A new buffer and a new counter resource are
// made.
TEST_F(GpuBufferTest, RecreationKeepsHandlesAndRenewsTheCounter)
{
    StructuredBuffer buffer;
    buffer.Create(L"ParticleSystem::SpawnDataBuffer", 16, 32);
    const SIZE_T srv = buffer.GetSrv().ptr;
    const SIZE_T uav = buffer.GetUav().ptr;
    const SIZE_T counterSrv = buffer.GetCounterBuffer().GetSrv().ptr;
    ID3D12Resource* firstCounter = buffer.GetCounterBuffer().GetResource();
    firstCounter->AddRef(); // so that its address is not reused
    const size_t created = m_Device->m_Resources.size();

    buffer.Create(L"ParticleSystem::SpawnDataBuffer", 64, 32);
    EXPECT_EQ(m_Device->m_Resources.size(), created + 2) << "a new buffer and a new counter";
    EXPECT_EQ(buffer.GetSrv().ptr, srv);
    EXPECT_EQ(buffer.GetUav().ptr, uav);
    EXPECT_EQ(buffer.GetCounterBuffer().GetSrv().ptr, counterSrv);
    EXPECT_NE(buffer.GetCounterBuffer().GetResource(), firstCounter);
    // 64 elements of 32 bytes give 2048 bytes.
    EXPECT_EQ(buffer.GetBufferSize(), 64u * 32u);
    EXPECT_EQ(ViewAt(buffer.GetSrv()).resource, buffer.GetResource());
    EXPECT_EQ(ViewAt(buffer.GetSrv()).srv.Buffer.NumElements, 64u);
    EXPECT_EQ(ViewAt(buffer.GetUav()).counter, buffer.GetCounterBuffer().GetResource());
    firstCounter->Release();
}

TEST_F(GpuBufferTest, InitialDataIsUploadedAndLeavesTheBufferReadable)
{
    std::vector<uint32_t> data(300);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint32_t>(i * 2654435761u);

    ByteAddressBuffer empty;
    empty.Create(L"empty", 300, 4);
    // A buffer created without data stays in COMMON; one created with data ends in GENERIC_READ.
    EXPECT_EQ(empty.GetUsageState(), D3D12_RESOURCE_STATE_COMMON);

    ByteAddressBuffer filled;
    filled.Create(L"filled", 300, 4, data.data());
    EXPECT_EQ(filled.GetUsageState(), D3D12_RESOURCE_STATE_GENERIC_READ);

    // The copy reads 1200 bytes from an upload page that holds the data.
    std::vector<fake::Command> copies;
    // Copies are gathered over every recorded command list, since the test does not know which
    // list carried the upload.
    for (fake::CommandList* list : m_Device->m_Lists) {
        for (const fake::Command& copy : list->Find("CopyBufferRegion"))
            copies.push_back(copy);
    }
    ASSERT_EQ(copies.size(), 1u);
    const fake::Command& copy = copies[0];
    // The arguments are destination address, destination offset 0, source page, offset in the
    // page, and byte count 1200 (300 words × 4).
    EXPECT_EQ(copy.args[0], fake::CommandList::Address(filled.GetResource()));
    EXPECT_EQ(copy.args[1], 0u);
    EXPECT_EQ(copy.args[4], 1200u);
    // The source argument holds the page resource's pointer, so its memory can be compared with
    // the data at the given offset.
    auto* page = reinterpret_cast<fake::Resource*>(static_cast<uintptr_t>(copy.args[2]));
    ASSERT_GE(page->m_Memory.size(), copy.args[3] + 1200);
    EXPECT_EQ(std::memcmp(page->m_Memory.data() + copy.args[3], data.data(), 1200), 0);
}

TEST_F(GpuBufferTest, CounterSrvTransitionsOnce)
{
    StructuredBuffer buffer;
    buffer.Create(L"queue", 4, 4);
    CommandRecorder& recorder = CommandRecorder::Begin(L"counter");

    const uint32_t before = recorder.PendingBarrierCount();
    EXPECT_EQ(buffer.GetCounterSrv(recorder).ptr, buffer.GetCounterBuffer().GetSrv().ptr);
    EXPECT_EQ(buffer.GetCounterSrv(recorder).ptr, buffer.GetCounterBuffer().GetSrv().ptr);
    // Two calls add one barrier: the first moves the counter to GENERIC_READ, and the second finds
    // it already there. The buffer itself stays in COMMON.
    EXPECT_EQ(recorder.PendingBarrierCount(), before + 1);
    EXPECT_EQ(buffer.GetCounterBuffer().GetUsageState(), D3D12_RESOURCE_STATE_GENERIC_READ);
    EXPECT_EQ(buffer.GetUsageState(), D3D12_RESOURCE_STATE_COMMON);
    recorder.Finish();
}

TEST_F(GpuBufferTest, FailedCreationUploadsNothingAndReportsIt)
{
    const uint32_t data[4] = {1, 2, 3, 4};
    // The device refuses every resource creation until this is cleared.
    m_Device->m_RefuseResources = true;
    ByteAddressBuffer buffer;
    EXPECT_FALSE(buffer.Create(L"refused", 4, 4, data));
    EXPECT_EQ(buffer.GetResource(), nullptr);
    EXPECT_EQ(buffer.GetGpuVirtualAddress(), 0u);
    EXPECT_EQ(buffer.GetUsageState(), D3D12_RESOURCE_STATE_COMMON);
    // The refused Create records no upload copy on any list.
    for (fake::CommandList* list : m_Device->m_Lists)
        EXPECT_TRUE(list->Find("CopyBufferRegion").empty());
    EXPECT_EQ(ViewAt(buffer.GetSrv()).resource, nullptr) << "a null view, not one of an old buffer";

    m_Device->m_RefuseResources = false;
    // 2^32 bytes would wrap to an empty buffer behind views of 2^30 words.
    ByteAddressBuffer huge;
    EXPECT_FALSE(huge.Create(L"huge", 1u << 30, 4));
    EXPECT_EQ(huge.GetResource(), nullptr);
    EXPECT_EQ(huge.GetBufferSize(), 0u);
    // The views are still written, but describe zero elements.
    EXPECT_EQ(ViewAt(huge.GetSrv()).srv.Buffer.NumElements, 0u);
}

// Destroy clears the buffer's resource and counter pointers at once, but keeps its descriptor
// handles and last usage state. The two resources stay in RetiredResources until the direct queue
// completes.
TEST_F(GpuBufferTest, DestroyedBufferWaitsForTheGpuButKeepsItsViews)
{
    StructuredBuffer buffer;
    buffer.Create(L"lights", 8, 64);
    ID3D12Resource* resource = buffer.GetResource();
    ID3D12Resource* counter = buffer.GetCounterBuffer().GetResource();
    resource->AddRef();
    counter->AddRef();
    const SIZE_T srv = buffer.GetSrv().ptr;

    CommandRecorder& recorder = CommandRecorder::Begin(L"reads");
    recorder.Transition(buffer, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    recorder.Finish();

    buffer.Destroy();
    EXPECT_EQ(buffer.GetResource(), nullptr);
    EXPECT_EQ(buffer.GetGpuVirtualAddress(), 0u);
    EXPECT_EQ(buffer.GetCounterBuffer().GetResource(), nullptr);
    EXPECT_EQ(buffer.GetSrv().ptr, srv);
    EXPECT_EQ(buffer.GetUsageState(), D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    // A count of 2 is the test's AddRef plus the reference still held for release behind the GPU.
    EXPECT_EQ(restest::Fake(resource)->m_RefCount, 2u);
    EXPECT_EQ(restest::Fake(counter)->m_RefCount, 2u);

    RetiredResources::ReleaseCompleted();
    // Before the direct queue completes, ReleaseCompleted releases neither resource, so both stay
    // pending.
    EXPECT_EQ(RetiredResources::PendingCount(), 2u);
    restest::CompleteDirectQueue(m_Device);
    RetiredResources::ReleaseCompleted();
    // After completion both held references are released, leaving only the test's.
    EXPECT_EQ(restest::Fake(resource)->m_RefCount, 1u);
    EXPECT_EQ(restest::Fake(counter)->m_RefCount, 1u);
    resource->Release();
    counter->Release();
}

TEST_F(GpuBufferTest, CopySharesTheResourceAndTheViews)
{
    ByteAddressBuffer original;
    original.Create(L"original", 16, 4);
    ID3D12Resource* resource = original.GetResource();
    {
        // The copy shares the resource by reference count (2 while the copy lives) and the same
        // descriptor handles; its size is 16 × 4 = 64 bytes.
        ByteAddressBuffer copy(original);
        EXPECT_EQ(copy.GetResource(), resource);
        EXPECT_EQ(restest::Fake(resource)->m_RefCount, 2u);
        EXPECT_EQ(copy.GetSrv().ptr, original.GetSrv().ptr);
        EXPECT_EQ(copy.GetUav().ptr, original.GetUav().ptr);
        EXPECT_EQ(copy.GetBufferSize(), 64u);
        EXPECT_EQ(copy.GetGpuVirtualAddress(), original.GetGpuVirtualAddress());
    }
    // Destroying the copy drops its reference, leaving 1.
    EXPECT_EQ(restest::Fake(resource)->m_RefCount, 1u);
}

} // namespace
