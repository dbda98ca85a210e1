// The rule PipelineState.h gives the command list: viewports flipped to a
// negative height, front-face winding mapped straight. A triangle that is
// counter-clockwise on screen in the top-left corner is drawn with raw
// Vulkan commands into a D3D12 render target and read back; it must land at
// the top (D3D12's y-down window space) and be culled exactly when D3D12
// would cull it.
#include "PipelineTestSupport.h"

#include "d3d12/CommandList.h"
#include "d3d12/DescriptorHeap.h"
#include "d3d12/PipelineState.h"

#include "CompiledShaders/CornerVS.h"
#include "CompiledShaders/SolidPS.h"

namespace {

// The target is 8 by 8 texels, and the triangle's legs reach kSize / 2 = 4 texels along each axis,
// so it covers the top-left quarter's upper half.
constexpr UINT kSize = 8;

// Draw builds a pipeline from the case's rasterizer state and renders into a fresh RGBA8 target.
// The draw is recorded by RecordDraw as raw Vulkan commands on the D3D12 list's own buffer. The
// target is then copied into a readback buffer, and the red byte of each texel is returned.
class ViewportConventionTest : public PipelineTest {
protected:
    // Red channel of the kSize x kSize target after one draw with `raster`.
    std::vector<uint8_t> Draw(const D3D12_RASTERIZER_DESC& raster)
    {
        // The root signature has no parameters, and the draw binds no resources.
        ComPtr<ID3D12RootSignature> signature = RootSignature({});
        D3D12_GRAPHICS_PIPELINE_STATE_DESC desc =
            GraphicsDesc(signature.Get(), Bytecode(g_pCornerVS), Bytecode(g_pSolidPS), DXGI_FORMAT_R8G8B8A8_UNORM);
        // The rasterizer state is the only field that differs between cases; every other field
        // comes from GraphicsDesc.
        desc.RasterizerState = raster;
        ComPtr<ID3D12PipelineState> pipeline;
        EXPECT_EQ(Create(desc, &pipeline), S_OK);
        // Each failure path returns an empty vector, so the caller's size assertion fails instead
        // of touching a null object.
        if (!pipeline)
            return {};

        D3D12_HEAP_PROPERTIES defaultHeap{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                          D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
        // The texture has one mip, one array layer and one sample, in the pipeline's render-target
        // format, so the view created below can take its format from the resource.
        D3D12_RESOURCE_DESC textureDesc{D3D12_RESOURCE_DIMENSION_TEXTURE2D, 0, kSize, kSize, 1, 1,
                                        DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D12_TEXTURE_LAYOUT_UNKNOWN,
                                        D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET};
        ComPtr<ID3D12Resource> target;
        // The target starts in RENDER_TARGET so the draw needs no barrier before it; the barrier
        // after the draw moves it to COPY_SOURCE.
        EXPECT_HRESULT_SUCCEEDED(device->CreateCommittedResource(&defaultHeap, D3D12_HEAP_FLAG_NONE, &textureDesc,
                                                                 D3D12_RESOURCE_STATE_RENDER_TARGET, nullptr,
                                                                 IID_PPV_ARGS(&target)));
        D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
        UINT64 total = 0;
        // The footprint gives the copy's offset and row pitch. A row holds 8 texels of 4 bytes,
        // which is 32 bytes, and D3D12 pads the pitch up to its 256-byte alignment. total is the
        // buffer size that this layout needs.
        device->GetCopyableFootprints(&textureDesc, 0, 1, 0, &footprint, nullptr, nullptr, &total);
        D3D12_HEAP_PROPERTIES readbackHeap = defaultHeap;
        readbackHeap.Type = D3D12_HEAP_TYPE_READBACK;
        D3D12_RESOURCE_DESC bufferDesc{D3D12_RESOURCE_DIMENSION_BUFFER, 0, total, 1, 1, 1, DXGI_FORMAT_UNKNOWN,
                                       {1, 0}, D3D12_TEXTURE_LAYOUT_ROW_MAJOR, D3D12_RESOURCE_FLAG_NONE};
        ComPtr<ID3D12Resource> readback;
        // Readback-heap resources must start in COPY_DEST, which is also the state the copy writes
        // in.
        EXPECT_HRESULT_SUCCEEDED(device->CreateCommittedResource(&readbackHeap, D3D12_HEAP_FLAG_NONE, &bufferDesc,
                                                                 D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                                 IID_PPV_ARGS(&readback)));
        D3D12_DESCRIPTOR_HEAP_DESC heapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 1};
        ComPtr<ID3D12DescriptorHeap> heap;
        EXPECT_HRESULT_SUCCEEDED(device->CreateDescriptorHeap(&heapDesc, IID_PPV_ARGS(&heap)));
        // Each creation above has already reported its own failure through EXPECT, so this line
        // only stops the run.
        if (!target || !readback || !heap)
            return {};
        const D3D12_CPU_DESCRIPTOR_HANDLE rtv = heap->GetCPUDescriptorHandleForHeapStart();
        // A null view description takes the format and mip 0 from the resource.
        device->CreateRenderTargetView(target.Get(), nullptr, rtv);

        D3D12_COMMAND_QUEUE_DESC queueDesc{D3D12_COMMAND_LIST_TYPE_DIRECT, 0, D3D12_COMMAND_QUEUE_FLAG_NONE, 1};
        ComPtr<ID3D12CommandQueue> queue;
        ComPtr<ID3D12CommandAllocator> allocator;
        ComPtr<ID3D12GraphicsCommandList> list;
        ComPtr<ID3D12Fence> fence;
        EXPECT_HRESULT_SUCCEEDED(device->CreateCommandQueue(&queueDesc, IID_PPV_ARGS(&queue)));
        EXPECT_HRESULT_SUCCEEDED(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(&allocator)));
        EXPECT_HRESULT_SUCCEEDED(device->CreateCommandList(1, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator.Get(), nullptr,
                                                           IID_PPV_ARGS(&list)));
        EXPECT_HRESULT_SUCCEEDED(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&fence)));
        if (!queue || !list || !fence)
            return {};

        // The draw goes straight into the list's underlying Vulkan command buffer. This way the
        // test checks the viewport flip and winding mapping written out in RecordDraw, not the
        // list's own draw translation. It is recorded before the barrier and the copy, so the copy
        // reads the rendered texels.
        RecordDraw(static_cast<platform::d3d12::CommandList*>(list.Get())->Buffer(),
                   platform::d3d12::ToDescriptor(rtv)->view, ToPipeline(pipeline.Get()));
        D3D12_RESOURCE_BARRIER barrier{D3D12_RESOURCE_BARRIER_TYPE_TRANSITION, D3D12_RESOURCE_BARRIER_FLAG_NONE, {}};
        barrier.Transition = {target.Get(), 0, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_COPY_SOURCE};
        list->ResourceBarrier(1, &barrier);
        D3D12_TEXTURE_COPY_LOCATION dst{readback.Get(), D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
        dst.PlacedFootprint = footprint;
        D3D12_TEXTURE_COPY_LOCATION src{target.Get(), D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
        src.SubresourceIndex = 0;
        // Null source box: the whole subresource goes to the readback buffer at the footprint's
        // offset.
        list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
        EXPECT_HRESULT_SUCCEEDED(list->Close());
        ID3D12CommandList* lists[] = {list.Get()};
        queue->ExecuteCommandLists(1, lists);
        EXPECT_HRESULT_SUCCEEDED(queue->Signal(fence.Get(), 1));
        // A null event makes SetEventOnCompletion block until the fence reaches 1, so the buffer
        // is mapped only after the copy has finished.
        EXPECT_HRESULT_SUCCEEDED(fence->SetEventOnCompletion(1, nullptr));

        std::vector<uint8_t> red(kSize * kSize);
        void* mapped = nullptr;
        EXPECT_HRESULT_SUCCEEDED(readback->Map(0, nullptr, &mapped));
        if (!mapped)
            return {};
        // Red is byte 0 of each 4-byte R8G8B8A8 texel. For example, texel (3, 2) with a 256-byte
        // pitch is read at Offset + 2 * 256 + 3 * 4.
        for (UINT y = 0; y < kSize; ++y)
            for (UINT x = 0; x < kSize; ++x)
                red[y * kSize + x] = static_cast<const uint8_t*>(mapped)[footprint.Offset + y * footprint.Footprint.RowPitch + 4 * x];
        readback->Unmap(0, nullptr);
        return red;
    }

    // Converts the D3D12 interface to the implementation's object, whose Vulkan pipeline
    // RecordDraw binds.
    static platform::d3d12::PipelineState* ToPipeline(ID3D12PipelineState* pipeline)
    {
        return platform::d3d12::ToPipelineState(pipeline);
    }

    // What the command list will do for a draw, following PipelineState.h.
    static void RecordDraw(VkCommandBuffer cb, VkImageView view, const platform::d3d12::PipelineState* pipeline)
    {
        VkRenderingAttachmentInfo color{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        color.imageView = view;
        // The attachment is used in the GENERAL layout, and LOAD keeps whatever the target holds
        // where the triangle does not cover.
        color.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
        color.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
        rendering.renderArea = {{0, 0}, {kSize, kSize}};
        rendering.layerCount = 1;
        rendering.colorAttachmentCount = 1;
        rendering.pColorAttachments = &color;
        vkCmdBeginRendering(cb, &rendering);
        vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->Pipeline());
        // D3D12 viewport {0, 0, kSize, kSize}, flipped.
        const VkViewport viewport{0.0f, float(kSize), float(kSize), -float(kSize), 0.0f, 1.0f};
        const VkRect2D scissor{{0, 0}, {kSize, kSize}};
        const float blend[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        // With y = kSize and height = -kSize, window y = 8 - (ndc_y + 1) * 4. So clip-space y = +1
        // lands on row 0 and y = -1 on row 8, which is D3D12's y-down placement. The flip also
        // reverses screen winding, and the straight front-face mapping relies on that.
        vkCmdSetViewportWithCount(cb, 1, &viewport);
        vkCmdSetScissorWithCount(cb, 1, &scissor);
        // No vertex buffer is bound; the three vertices of the list come only from the draw's
        // count of 3.
        vkCmdSetPrimitiveTopology(cb, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
        vkCmdSetPrimitiveRestartEnable(cb, VK_FALSE);
        vkCmdSetBlendConstants(cb, blend);
        vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, 0);
        vkCmdDraw(cb, 3, 1, 0, 0);
        vkCmdEndRendering(cb);
    }
};

} // namespace

TEST_F(ViewportConventionTest, TriangleLandsTopLeftAndIsCulledAsD3D12Would)
{
    // drawn is whether D3D12 keeps the triangle, which is counter-clockwise on screen, under that
    // rasterizer state.
    struct Case {
        const char* name;
        D3D12_CULL_MODE cull;
        BOOL frontCounterClockwise;
        bool drawn;
    } cases[] = {
        {"cull back, front counter-clockwise", D3D12_CULL_MODE_BACK, TRUE, true},
        {"cull back, front clockwise", D3D12_CULL_MODE_BACK, FALSE, false},
        {"cull front, front counter-clockwise", D3D12_CULL_MODE_FRONT, TRUE, false},
        {"cull front, front clockwise", D3D12_CULL_MODE_FRONT, FALSE, true},
        {"cull none", D3D12_CULL_MODE_NONE, FALSE, true},
    };
    // Cases one and two differ only in winding. With FrontCounterClockwise TRUE the triangle is
    // front-facing, so culling back faces keeps it; with FALSE it becomes a back face and is
    // dropped. Culling front faces gives the opposite result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> red = Draw(States::Raster(c.cull, c.frontCounterClockwise));
        // Also catches Draw's empty early returns and stops this case there.
        ASSERT_EQ(red.size(), size_t(kSize * kSize));
        // Screen-space corners (0, 0), (0, 4), (4, 0): pixel centres with
        // x + y + 1 < 4 are inside; those on the long edge are left out.
        for (UINT y = 0; y < kSize; ++y) {
            for (UINT x = 0; x < kSize; ++x) {
                // For example, texel (1, 2) has its centre at (1.5, 2.5), exactly on the edge, so
                // the fill rule alone decides it.
                if (x + y + 1 == kSize / 2)
                    continue;
                const bool inside = x + y + 1 < kSize / 2;
                // Texel (1, 1) gives 1 + 1 + 1 = 3 < 4, so it must be 255 when drawn; (5, 0) gives
                // 6, so it must stay 0. A triangle left unflipped would fill the bottom rows
                // instead and fail both.
                EXPECT_EQ(red[y * kSize + x], inside && c.drawn ? 255 : 0) << "pixel " << x << ", " << y;
            }
        }
    }
}
