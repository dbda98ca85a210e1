// Fixture of the draw and dispatch conformance tests: a device on lavapipe,
// a direct queue, buffers and textures filled through upload buffers and
// read back through readback buffers, root signatures and pipelines. Every
// test ends by asserting that the validation layer stayed quiet.
#pragma once
#include <d3d12.h>
#include <dxguids/dxguids.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include "D3D12DescBuilders.h"
#include "FloatBits.h"
#include "HresultChecks.h"
#include "d3d12/Validation.h"

#include <cfloat>
#include <cstring>
#include <functional>
#include <vector>

using Microsoft::WRL::ComPtr;

// What a test writes where the shader must not.
constexpr uint32_t kSentinel = 0xAAAAAAAAu;

// One target (or none), no culling, writes everything, depth greater-or-equal
// when there is a depth format; tests change what they exercise.
inline D3D12_GRAPHICS_PIPELINE_STATE_DESC PipelineDesc(ID3D12RootSignature* signature, D3D12_SHADER_BYTECODE vs,
                                                       D3D12_SHADER_BYTECODE ps, DXGI_FORMAT color, DXGI_FORMAT depth)
{
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
    desc.pRootSignature = signature;
    desc.VS = vs;
    desc.PS = ps;
    // All eight render target slots get the same entry: a full write mask and ONE/ZERO with ADD,
    // so if a test turns blending on, the source still replaces what is there. BlendEnable,
    // alpha-to-coverage and IndependentBlendEnable stay FALSE from the zeroed description.
    for (D3D12_RENDER_TARGET_BLEND_DESC& target : desc.BlendState.RenderTarget) {
        target.RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
        target.SrcBlend = D3D12_BLEND_ONE;
        target.DestBlend = D3D12_BLEND_ZERO;
        target.BlendOp = D3D12_BLEND_OP_ADD;
        target.SrcBlendAlpha = D3D12_BLEND_ONE;
        target.DestBlendAlpha = D3D12_BLEND_ZERO;
        target.BlendOpAlpha = D3D12_BLEND_OP_ADD;
        target.LogicOp = D3D12_LOGIC_OP_NOOP;
    }
    desc.SampleMask = 0xFFFFFFFFu;
    // Fields in order: solid fill, no culling, FrontCounterClockwise TRUE so counter-clockwise
    // triangles are front faces once a test turns culling on, no depth bias, and depth clipping
    // on.
    desc.RasterizerState = {D3D12_FILL_MODE_SOLID, D3D12_CULL_MODE_NONE, TRUE, 0, 0.0f, 0.0f, TRUE};
    D3D12_DEPTH_STENCILOP_DESC face{D3D12_STENCIL_OP_KEEP, D3D12_STENCIL_OP_KEEP, D3D12_STENCIL_OP_KEEP,
                                    D3D12_COMPARISON_FUNC_ALWAYS};
    // Depth testing is on only when a depth format is given. GREATER_EQUAL with writes suits a
    // reversed depth buffer cleared to 0, where larger values are nearer. Stencil stays off, with
    // every op KEEP and ALWAYS.
    desc.DepthStencilState = {depth != DXGI_FORMAT_UNKNOWN, D3D12_DEPTH_WRITE_MASK_ALL,
                              D3D12_COMPARISON_FUNC_GREATER_EQUAL, FALSE, 0xFF, 0xFF, face, face};
    desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    // An UNKNOWN colour format means a depth-only pipeline with no render targets.
    desc.NumRenderTargets = color == DXGI_FORMAT_UNKNOWN ? 0 : 1;
    desc.RTVFormats[0] = color;
    desc.DSVFormat = depth;
    // Single sample, and node mask 1 for the one adapter the fixture creates.
    desc.SampleDesc = {1, 0};
    desc.NodeMask = 1;
    return desc;
}

// Each test gets a new device from SetUp and records and submits work through Run. Run waits for
// the GPU before returning, so results can be read back at once. TearDown waits again, releases
// everything and expects the validation message count to be zero.
class DrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A null adapter picks the default adapter. ASSERT in SetUp stops it at the first failure,
        // and googletest then skips the test body.
        ASSERT_HRESULT_SUCCEEDED(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&device)));
        // Direct queue with priority 0, no flags and node mask 1.
        D3D12_COMMAND_QUEUE_DESC desc{D3D12_COMMAND_LIST_TYPE_DIRECT, 0, D3D12_COMMAND_QUEUE_FLAG_NONE, 1};
        ASSERT_HRESULT_SUCCEEDED(device->CreateCommandQueue(&desc, IID_PPV_ARGS(&queue)));
        ASSERT_HRESULT_SUCCEEDED(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&fence)));
        // Shader-visible CBV/SRV/UAV heap of 64 slots: BufferSrv and BufferUav write into it by
        // index, and DispatchWithTable binds a table at its start.
        D3D12_DESCRIPTOR_HEAP_DESC heap{D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 64,
                                        D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 1};
        ASSERT_HRESULT_SUCCEEDED(device->CreateDescriptorHeap(&heap, IID_PPV_ARGS(&views)));
        // The same description reused for 16 shader-visible sampler slots.
        heap.Type = D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER;
        heap.NumDescriptors = 16;
        ASSERT_HRESULT_SUCCEEDED(device->CreateDescriptorHeap(&heap, IID_PPV_ARGS(&samplers)));
        // RTV and DSV heaps must not be shader-visible, so their flag is NONE. Each has 8 slots,
        // addressed through Cpu.
        heap = {D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 8, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 1};
        ASSERT_HRESULT_SUCCEEDED(device->CreateDescriptorHeap(&heap, IID_PPV_ARGS(&rtvs)));
        heap.Type = D3D12_DESCRIPTOR_HEAP_TYPE_DSV;
        ASSERT_HRESULT_SUCCEEDED(device->CreateDescriptorHeap(&heap, IID_PPV_ARGS(&dsvs)));
        // One allocator is shared by every Run. It can be reset only because Run waits for each
        // list to finish first.
        ASSERT_HRESULT_SUCCEEDED(
            device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(&allocator)));
    }

    void TearDown() override
    {
        // queue is null when SetUp failed before creating it. Otherwise wait, so nothing is
        // released while the GPU may still use it.
        if (queue)
            WaitIdle();
        // Everything is released before the count is read, so messages raised while objects are
        // destroyed also count against the test.
        allocator.Reset();
        views.Reset();
        samplers.Reset();
        rtvs.Reset();
        dsvs.Reset();
        fence.Reset();
        queue.Reset();
        device.Reset();
        EXPECT_EQ(platform::VulkanValidationMessageCount(), 0u);
    }

    // Each call signals a value one higher than the last, so a wait never returns early on an
    // older signal. With a null event, SetEventOnCompletion blocks until the fence reaches the
    // value. The fence starts at 0, matching fenceValue.
    void WaitIdle()
    {
        ++fenceValue;
        ASSERT_HRESULT_SUCCEEDED(queue->Signal(fence.Get(), fenceValue));
        ASSERT_HRESULT_SUCCEEDED(fence->SetEventOnCompletion(fenceValue, nullptr));
    }

    // Records with `record` into a fresh list, executes it and waits.
    void Run(const std::function<void(ID3D12GraphicsCommandList*)>& record)
    {
        // A new list per call on the shared allocator, with no initial pipeline state; it is
        // released when Run returns.
        ComPtr<ID3D12GraphicsCommandList> list;
        ASSERT_HRESULT_SUCCEEDED(device->CreateCommandList(1, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator.Get(), nullptr,
                                                           IID_PPV_ARGS(&list)));
        // record only records commands; Run closes the list, so record must not.
        record(list.Get());
        ASSERT_HRESULT_SUCCEEDED(list->Close());
        ID3D12CommandList* lists[] = {list.Get()};
        queue->ExecuteCommandLists(1, lists);
        WaitIdle();
        // This is allowed only after WaitIdle, because an allocator must not be reset while its
        // lists are still executing.
        ASSERT_HRESULT_SUCCEEDED(allocator->Reset());
    }

    ComPtr<ID3D12Resource> Buffer(UINT64 size, D3D12_HEAP_TYPE heap = D3D12_HEAP_TYPE_DEFAULT,
                                  D3D12_RESOURCE_FLAGS flags = D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS)
    {
        D3D12_HEAP_PROPERTIES props{heap};
        // Buffers need ROW_MAJOR layout and a height, depth and mip count of 1. Flags such as UAV
        // access are applied only on the default heap, since upload and readback heaps do not
        // allow them.
        D3D12_RESOURCE_DESC desc{D3D12_RESOURCE_DIMENSION_BUFFER, 0, size, 1, 1, 1, DXGI_FORMAT_UNKNOWN, {1, 0},
                                 D3D12_TEXTURE_LAYOUT_ROW_MAJOR, heap == D3D12_HEAP_TYPE_DEFAULT ? flags
                                                                                               : D3D12_RESOURCE_FLAG_NONE};
        // Upload heaps must start in GENERIC_READ and readback heaps in COPY_DEST. Default-heap
        // buffers start in COMMON, from which buffers are promoted implicitly on first use.
        D3D12_RESOURCE_STATES state = heap == D3D12_HEAP_TYPE_UPLOAD ? D3D12_RESOURCE_STATE_GENERIC_READ
                                      : heap == D3D12_HEAP_TYPE_READBACK ? D3D12_RESOURCE_STATE_COPY_DEST
                                                                         : D3D12_RESOURCE_STATE_COMMON;
        ComPtr<ID3D12Resource> r;
        // EXPECT is used rather than ASSERT because this function returns a value. On failure the
        // result is a null pointer and the failure is still recorded.
        EXPECT_HRESULT_SUCCEEDED(
            device->CreateCommittedResource(&props, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr, IID_PPV_ARGS(&r)));
        return r;
    }

    ComPtr<ID3D12Resource> Upload(const void* data, size_t bytes)
    {
        // The returned upload buffer must outlive any copy that reads it; callers hold the ComPtr
        // until Run has waited.
        ComPtr<ID3D12Resource> r = Buffer(bytes, D3D12_HEAP_TYPE_UPLOAD);
        void* mapped = nullptr;
        EXPECT_HRESULT_SUCCEEDED(r->Map(0, nullptr, &mapped));
        // data must hold at least bytes bytes.
        std::memcpy(mapped, data, bytes);
        r->Unmap(0, nullptr);
        return r;
    }

    template <class T>
    ComPtr<ID3D12Resource> Upload(const std::vector<T>& data)
    {
        // The byte count is element count times element size; for example, 8 uint32_t values give
        // 32 bytes.
        return Upload(data.data(), data.size() * sizeof(T));
    }

    // A default-heap UAV-capable buffer holding `data`.
    template <class T>
    ComPtr<ID3D12Resource> DefaultBuffer(const std::vector<T>& data, UINT64 size = 0)
    {
        // The buffer is at least as large as the data. When size asks for more, say 64 bytes for 4
        // uint32_t, only the first 16 bytes are copied and the rest is left as created.
        size = std::max<UINT64>(size, data.size() * sizeof(T));
        ComPtr<ID3D12Resource> r = Buffer(size);
        ComPtr<ID3D12Resource> source = Upload(data);
        // Run waits for the copy, so source can be released when this returns.
        Run([&](ID3D12GraphicsCommandList* list) {
            list->CopyBufferRegion(r.Get(), 0, source.Get(), 0, data.size() * sizeof(T));
        });
        return r;
    }

    template <class T>
    std::vector<T> Read(ID3D12Resource* buffer, size_t count, UINT64 offset = 0)
    {
        // A readback buffer just large enough for count elements; offset is in bytes within
        // buffer.
        ComPtr<ID3D12Resource> readback = Buffer(count * sizeof(T), D3D12_HEAP_TYPE_READBACK);
        Run([&](ID3D12GraphicsCommandList* list) {
            list->CopyBufferRegion(readback.Get(), 0, buffer, offset, count * sizeof(T));
        });
        std::vector<T> out(count);
        void* mapped = nullptr;
        EXPECT_HRESULT_SUCCEEDED(readback->Map(0, nullptr, &mapped));
        // If Map fails, the result stays zero-filled while the failure is reported.
        if (mapped)
            std::memcpy(out.data(), mapped, count * sizeof(T));
        readback->Unmap(0, nullptr);
        return out;
    }

    ComPtr<ID3D12Resource> Texture(DXGI_FORMAT format, UINT width, UINT height, D3D12_RESOURCE_FLAGS flags,
                                   const D3D12_CLEAR_VALUE* clear = nullptr, UINT16 arraySize = 1, UINT16 mips = 1)
    {
        D3D12_HEAP_PROPERTIES props{D3D12_HEAP_TYPE_DEFAULT};
        // 2D texture with one sample; UNKNOWN layout lets the driver choose the tiling. clear,
        // when given, is passed as the optimised clear value.
        D3D12_RESOURCE_DESC desc{D3D12_RESOURCE_DIMENSION_TEXTURE2D, 0, width, height, arraySize, mips, format, {1, 0},
                                 D3D12_TEXTURE_LAYOUT_UNKNOWN, flags};
        ComPtr<ID3D12Resource> r;
        EXPECT_HRESULT_SUCCEEDED(device->CreateCommittedResource(&props, D3D12_HEAP_FLAG_NONE, &desc,
                                                                 D3D12_RESOURCE_STATE_COMMON, clear, IID_PPV_ARGS(&r)));
        return r;
    }

    // Copies tightly packed rows of `texelBytes` texels into a subresource.
    void FillTexture(ID3D12Resource* texture, const void* data, UINT texelBytes, UINT subresource = 0)
    {
        D3D12_RESOURCE_DESC desc = texture->GetDesc();
        D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
        UINT64 total = 0;
        // The footprint gives the subresource's size in texels and a copy row pitch that can
        // exceed the packed row. A 16x16 R8G8B8A8 texture has 64-byte rows but a 256-byte pitch,
        // so total is 15 x 256 + 64 = 3904 bytes.
        device->GetCopyableFootprints(&desc, subresource, 1, 0, &footprint, nullptr, nullptr, &total);
        const UINT width = footprint.Footprint.Width, height = footprint.Footprint.Height;
        std::vector<uint8_t> staging(total);
        // Each packed row of width x texelBytes bytes goes to its pitched offset, and padding
        // between rows stays zero. data must hold width x height x texelBytes bytes.
        for (UINT y = 0; y < height; ++y)
            std::memcpy(staging.data() + y * footprint.Footprint.RowPitch,
                        static_cast<const uint8_t*>(data) + y * width * texelBytes, width * texelBytes);
        ComPtr<ID3D12Resource> source = Upload(staging);
        Run([&](ID3D12GraphicsCommandList* list) {
            D3D12_TEXTURE_COPY_LOCATION dst{texture, D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX};
            dst.SubresourceIndex = subresource;
            D3D12_TEXTURE_COPY_LOCATION src{source.Get(), D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT};
            src.PlacedFootprint = footprint;
            // Copies the whole footprint to (0,0,0); a null box means all of the source.
            list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
        });
    }

    // A subresource as tightly packed rows.
    template <class T>
    std::vector<T> ReadTexture(ID3D12Resource* texture, UINT subresource = 0)
    {
        // sizeof(T) must equal the format's texel size, since rows are unpitched by it: uint32_t
        // for R8G8B8A8, or two uint32_t for R32G32_UINT.
        D3D12_RESOURCE_DESC desc = texture->GetDesc();
        D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
        UINT64 total = 0;
        device->GetCopyableFootprints(&desc, subresource, 1, 0, &footprint, nullptr, nullptr, &total);
        const UINT width = footprint.Footprint.Width, height = footprint.Footprint.Height;
        ComPtr<ID3D12Resource> readback = Buffer(total, D3D12_HEAP_TYPE_READBACK);
        Run([&](ID3D12GraphicsCommandList* list) {
            D3D12_TEXTURE_COPY_LOCATION src{texture, D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX};
            src.SubresourceIndex = subresource;
            D3D12_TEXTURE_COPY_LOCATION dst{readback.Get(), D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT};
            dst.PlacedFootprint = footprint;
            list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
        });
        std::vector<T> out(UINT64(width) * height);
        uint8_t* mapped = nullptr;
        EXPECT_HRESULT_SUCCEEDED(readback->Map(0, nullptr, reinterpret_cast<void**>(&mapped)));
        // Rows are copied only when Map succeeded; otherwise the vector stays zeroed.
        for (UINT y = 0; mapped && y < height; ++y)
            std::memcpy(out.data() + y * width, mapped + y * footprint.Footprint.RowPitch, width * sizeof(T));
        readback->Unmap(0, nullptr);
        return out;
    }

    ComPtr<ID3D12RootSignature> RootSignature(const std::vector<D3D12_ROOT_PARAMETER>& parameters,
                                              const std::vector<D3D12_STATIC_SAMPLER_DESC>& statics = {},
                                              D3D12_ROOT_SIGNATURE_FLAGS flags = D3D12_ROOT_SIGNATURE_FLAG_NONE)
    {
        // A version 1.0 root signature from the given parameters, static samplers and flags.
        D3D12_ROOT_SIGNATURE_DESC desc{UINT(parameters.size()), parameters.data(), UINT(statics.size()),
                                       statics.data(), flags};
        ComPtr<ID3DBlob> blob, error;
        ComPtr<ID3D12RootSignature> signature;
        EXPECT_HRESULT_SUCCEEDED(D3D12SerializeRootSignature(&desc, D3D_ROOT_SIGNATURE_VERSION_1, &blob, &error));
        // The error blob is not read. When serialization fails, the signature stays null and the
        // EXPECT records the failure.
        if (blob)
            EXPECT_HRESULT_SUCCEEDED(device->CreateRootSignature(1, blob->GetBufferPointer(), blob->GetBufferSize(),
                                                                 IID_PPV_ARGS(&signature)));
        return signature;
    }

    ComPtr<ID3D12PipelineState> Graphics(const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc)
    {
        ComPtr<ID3D12PipelineState> pipeline;
        EXPECT_HRESULT_SUCCEEDED(device->CreateGraphicsPipelineState(&desc, IID_PPV_ARGS(&pipeline)));
        return pipeline;
    }

    D3D12_VERTEX_BUFFER_VIEW VertexView(ID3D12Resource* r, UINT stride)
    {
        // The view spans the whole buffer, with its width cut to 32 bits.
        return D3D12_VERTEX_BUFFER_VIEW{r->GetGPUVirtualAddress(), UINT(r->GetDesc().Width), stride};
    }

    // Viewport and scissor over the whole of a width x height target.
    static void SetTargetArea(ID3D12GraphicsCommandList* list, UINT width, UINT height)
    {
        // Depth range 0 to 1.
        const D3D12_VIEWPORT viewport{0, 0, float(width), float(height), 0, 1};
        const D3D12_RECT scissor{0, 0, LONG(width), LONG(height)};
        list->RSSetViewports(1, &viewport);
        list->RSSetScissorRects(1, &scissor);
    }

    // A dispatch whose root parameter 0 is a table at the start of `views`.
    void DispatchWithTable(ID3D12RootSignature* signature, ID3D12PipelineState* pipeline, UINT groups = 1)
    {
        Run([&](ID3D12GraphicsCommandList* list) {
            // The heap must be bound before a table into it is set. The table starts at slot 0, so
            // the shader sees the descriptors written at indices 0, 1 and so on by BufferSrv and
            // BufferUav.
            ID3D12DescriptorHeap* heaps[] = {views.Get()};
            list->SetDescriptorHeaps(1, heaps);
            list->SetComputeRootSignature(signature);
            list->SetPipelineState(pipeline);
            list->SetComputeRootDescriptorTable(0, Gpu(views.Get(), 0));
            list->Dispatch(groups, 1, 1);
        });
    }

    ComPtr<ID3D12PipelineState> Compute(ID3D12RootSignature* signature, D3D12_SHADER_BYTECODE cs)
    {
        // Root signature, shader and node mask 1.
        D3D12_COMPUTE_PIPELINE_STATE_DESC desc{signature, cs, 1};
        ComPtr<ID3D12PipelineState> pipeline;
        EXPECT_HRESULT_SUCCEEDED(device->CreateComputePipelineState(&desc, IID_PPV_ARGS(&pipeline)));
        return pipeline;
    }

    D3D12_CPU_DESCRIPTOR_HANDLE Cpu(ID3D12DescriptorHeap* heap, UINT index)
    {
        D3D12_CPU_DESCRIPTOR_HANDLE h = heap->GetCPUDescriptorHandleForHeapStart();
        // Slot index lies at the heap start plus index times the device's increment for that heap
        // type, and that increment differs between types. index is not checked against the heap
        // size.
        h.ptr += SIZE_T(index) * device->GetDescriptorHandleIncrementSize(heap->GetDesc().Type);
        return h;
    }

    D3D12_GPU_DESCRIPTOR_HANDLE Gpu(ID3D12DescriptorHeap* heap, UINT index)
    {
        D3D12_GPU_DESCRIPTOR_HANDLE h = heap->GetGPUDescriptorHandleForHeapStart();
        // GPU handles exist only for shader-visible heaps, here views and samplers.
        h.ptr += UINT64(index) * device->GetDescriptorHandleIncrementSize(heap->GetDesc().Type);
        return h;
    }

    void BufferSrv(ID3D12Resource* r, UINT index, UINT first, UINT count, UINT stride, DXGI_FORMAT format,
                   bool raw = false)
    {
        D3D12_SHADER_RESOURCE_VIEW_DESC desc{};
        // Raw views need R32_TYPELESS and the RAW flag, and then first and count are in 32-bit
        // words. Otherwise they count elements of format, or elements of stride bytes for a
        // structured view with UNKNOWN format.
        desc.Format = raw ? DXGI_FORMAT_R32_TYPELESS : format;
        desc.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
        desc.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        desc.Buffer = {first, count, stride, raw ? D3D12_BUFFER_SRV_FLAG_RAW : D3D12_BUFFER_SRV_FLAG_NONE};
        device->CreateShaderResourceView(r, &desc, Cpu(views.Get(), index));
    }

    void BufferUav(ID3D12Resource* r, UINT index, UINT first, UINT count, UINT stride, DXGI_FORMAT format,
                   bool raw = false, ID3D12Resource* counter = nullptr, UINT64 counterOffset = 0)
    {
        D3D12_UNORDERED_ACCESS_VIEW_DESC desc{};
        // Same rules as BufferSrv. counter, when given, holds the hidden counter of a structured
        // view at counterOffset bytes.
        desc.Format = raw ? DXGI_FORMAT_R32_TYPELESS : format;
        desc.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
        desc.Buffer = {first, count, stride, counterOffset, raw ? D3D12_BUFFER_UAV_FLAG_RAW : D3D12_BUFFER_UAV_FLAG_NONE};
        device->CreateUnorderedAccessView(r, counter, &desc, Cpu(views.Get(), index));
    }

    ComPtr<ID3D12Device> device;
    ComPtr<ID3D12CommandQueue> queue;
    ComPtr<ID3D12Fence> fence;
    // The last value signalled on fence; only WaitIdle raises it.
    UINT64 fenceValue = 0;
    ComPtr<ID3D12CommandAllocator> allocator;
    // views and samplers are shader-visible; rtvs and dsvs are CPU-only.
    ComPtr<ID3D12DescriptorHeap> views, samplers, rtvs, dsvs;
};
