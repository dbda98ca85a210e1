// The layer's CPU cost per draw and per dispatch, each with a descriptor-table
// change, against the same work recorded straight into Vulkan with the
// layer's own pipeline objects: allocate a set, write it, bind it, draw or
// dispatch. Lists are closed and recycled every kBatch calls in both.
//
//   platform_d3d12draw_benchmark --benchmark_repetitions=5
//     --benchmark_report_aggregates_only=true
#include <d3d12.h>
#include <dxguids/dxguids.h>
#include <wrl/client.h>

#include <benchmark/benchmark.h>

#include "d3d12/Device.h"
#include "d3d12/PipelineState.h"
#include "d3d12/Resource.h"

#include "CompiledShaders/BenchCS.h"
#include "CompiledShaders/BenchPS.h"
#include "CompiledShaders/BenchVS.h"

#include <cstdio>
#include <cstdlib>

using Microsoft::WRL::ComPtr;

namespace {

// Number of calls recorded into one list or command buffer before it is closed and recycled. It
// also sizes the Vulkan descriptor pool, because every set allocated in a batch stays live until
// End resets that pool.
constexpr int kBatch = 1000;
// Width and height in pixels of the render target, and of the viewport, scissor and render area on
// both paths.
constexpr UINT kTarget = 64;

// A failed HRESULT prints the step name and the code in hex, then aborts the process, so a
// benchmark never runs against a half-built scene.
void Check(HRESULT hr, const char* what)
{
    if (FAILED(hr)) {
        std::fprintf(stderr, "%s failed: 0x%08x\n", what, unsigned(hr));
        std::abort();
    }
}

// D3D12 objects shared by all four benchmarks: one direct list and allocator, a shader-visible
// heap holding two descriptor tables, two buffers, a render target, one root signature, and a
// graphics and a compute pipeline built on it. Between benchmarks the list is left reset and open.
struct Scene {
    ComPtr<ID3D12Device> device;
    ComPtr<ID3D12CommandAllocator> allocator;
    ComPtr<ID3D12GraphicsCommandList> list;
    ComPtr<ID3D12DescriptorHeap> views, rtvs;
    ComPtr<ID3D12Resource> buffers[2], target;
    ComPtr<ID3D12RootSignature> signature;
    ComPtr<ID3D12PipelineState> draw, dispatch;

    Scene()
    {
        Check(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&device)), "D3D12CreateDevice");
        Check(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(&allocator)), "allocator");
        Check(device->CreateCommandList(1, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator.Get(), nullptr,
                                        IID_PPV_ARGS(&list)),
              "list");
        // Four shader-visible slots hold two tables of two descriptors each: slots 0 and 1 are
        // table 0, and slots 2 and 3 are table 1.
        D3D12_DESCRIPTOR_HEAP_DESC heap{D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 4,
                                        D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 1};
        Check(device->CreateDescriptorHeap(&heap, IID_PPV_ARGS(&views)), "heap");
        heap = {D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 1};
        Check(device->CreateDescriptorHeap(&heap, IID_PPV_ARGS(&rtvs)), "rtv heap");
        D3D12_HEAP_PROPERTIES props{D3D12_HEAP_TYPE_DEFAULT};
        UINT increment = device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
        for (int i = 0; i < 2; ++i) {
            // Each buffer is 4096 bytes and allows unordered access, because the other table's UAV
            // points at it.
            D3D12_RESOURCE_DESC desc{D3D12_RESOURCE_DIMENSION_BUFFER, 0, 4096, 1, 1, 1, DXGI_FORMAT_UNKNOWN, {1, 0},
                                     D3D12_TEXTURE_LAYOUT_ROW_MAJOR, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS};
            Check(device->CreateCommittedResource(&props, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COMMON,
                                                  nullptr, IID_PPV_ARGS(&buffers[i])),
                  "buffer");
            // Table i: an SRV of buffer i, then a UAV of the other buffer.
            D3D12_SHADER_RESOURCE_VIEW_DESC srv{};
            srv.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
            srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
            // 256 elements of 16 bytes cover the whole buffer: 256 × 16 = 4096.
            srv.Buffer = {0, 256, 16, D3D12_BUFFER_SRV_FLAG_NONE};
            D3D12_CPU_DESCRIPTOR_HANDLE at = views->GetCPUDescriptorHandleForHeapStart();
            at.ptr += SIZE_T(2 * i) * increment;
            device->CreateShaderResourceView(buffers[i].Get(), &srv, at);
        }
        // Slot 2i+1 gets a UAV of buffer 1-i. Table 0 is therefore {SRV of buffer 0, UAV of buffer
        // 1} and table 1 is the reverse, so no table views one buffer both ways.
        for (int i = 0; i < 2; ++i) {
            D3D12_UNORDERED_ACCESS_VIEW_DESC uav{};
            uav.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
            // 1024 four-byte elements also span 4096 bytes.
            uav.Buffer = {0, 1024, 4, 0, D3D12_BUFFER_UAV_FLAG_NONE};
            D3D12_CPU_DESCRIPTOR_HANDLE at = views->GetCPUDescriptorHandleForHeapStart();
            at.ptr += SIZE_T(2 * i + 1) * increment;
            device->CreateUnorderedAccessView(buffers[1 - i].Get(), nullptr, &uav, at);
        }
        D3D12_RESOURCE_DESC rt{D3D12_RESOURCE_DIMENSION_TEXTURE2D, 0, kTarget, kTarget, 1, 1,
                               DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D12_TEXTURE_LAYOUT_UNKNOWN,
                               D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET};
        // The target is created already in render-target state, the state BeginDraws binds it in.
        Check(device->CreateCommittedResource(&props, D3D12_HEAP_FLAG_NONE, &rt, D3D12_RESOURCE_STATE_RENDER_TARGET,
                                              nullptr, IID_PPV_ARGS(&target)),
              "target");
        device->CreateRenderTargetView(target.Get(), nullptr, rtvs->GetCPUDescriptorHandleForHeapStart());

        // The SRV is t0 at table offset 0 and the UAV is u0 at offset 1, which matches the pair
        // order written into each table above.
        D3D12_DESCRIPTOR_RANGE ranges[] = {{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 0, 0},
                                           {D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1, 0, 0, 1}};
        D3D12_ROOT_PARAMETER table{};
        table.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        // The single root parameter is this two-range table. That makes it index 0 for both
        // SetGraphicsRootDescriptorTable and SetComputeRootDescriptorTable.
        table.DescriptorTable = {2, ranges};
        D3D12_ROOT_SIGNATURE_DESC rs{1, &table, 0, nullptr, D3D12_ROOT_SIGNATURE_FLAG_NONE};
        ComPtr<ID3DBlob> blob, error;
        Check(D3D12SerializeRootSignature(&rs, D3D_ROOT_SIGNATURE_VERSION_1, &blob, &error), "serialize");
        Check(device->CreateRootSignature(1, blob->GetBufferPointer(), blob->GetBufferSize(), IID_PPV_ARGS(&signature)),
              "root signature");

        D3D12_GRAPHICS_PIPELINE_STATE_DESC g{};
        g.pRootSignature = signature.Get();
        g.VS = {g_pBenchVS, sizeof(g_pBenchVS)};
        g.PS = {g_pBenchPS, sizeof(g_pBenchPS)};
        // Blending is off and all four channels are written.
        g.BlendState.RenderTarget[0] = {FALSE, FALSE, D3D12_BLEND_ONE, D3D12_BLEND_ZERO, D3D12_BLEND_OP_ADD,
                                        D3D12_BLEND_ONE, D3D12_BLEND_ZERO, D3D12_BLEND_OP_ADD, D3D12_LOGIC_OP_NOOP,
                                        D3D12_COLOR_WRITE_ENABLE_ALL};
        g.SampleMask = ~0u;
        // Solid fill, no culling and depth clipping enabled, with zero depth bias.
        g.RasterizerState = {D3D12_FILL_MODE_SOLID, D3D12_CULL_MODE_NONE, FALSE, 0, 0, 0, TRUE};
        g.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
        g.NumRenderTargets = 1;
        g.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
        g.SampleDesc = {1, 0};
        Check(device->CreateGraphicsPipelineState(&g, IID_PPV_ARGS(&draw)), "graphics pipeline");
        // The compute pipeline uses the same root signature, so one table layout serves both
        // paths.
        D3D12_COMPUTE_PIPELINE_STATE_DESC c{signature.Get(), {g_pBenchCS, sizeof(g_pBenchCS)}, 1};
        Check(device->CreateComputePipelineState(&c, IID_PPV_ARGS(&dispatch)), "compute pipeline");
    }

    // Returns the GPU handle of table i, found by stepping 2i descriptors from the heap start. If
    // the increment were 32 bytes, Table(1) would be the start plus 64.
    D3D12_GPU_DESCRIPTOR_HANDLE Table(int i) const
    {
        D3D12_GPU_DESCRIPTOR_HANDLE h = views->GetGPUDescriptorHandleForHeapStart();
        h.ptr += UINT64(2 * i) * device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
        return h;
    }

    // Close must come first: an allocator cannot be reset while a list is still recording into it.
    // The lists are never executed, so nothing has to wait for the GPU before the reset.
    // Afterwards the list is open again with no pipeline and no bound state.
    void Recycle()
    {
        Check(list->Close(), "Close");
        Check(allocator->Reset(), "allocator Reset");
        Check(list->Reset(allocator.Get(), nullptr), "list Reset");
    }

    // All of this state has to be recorded again after each Recycle, because resetting the list
    // drops it. The heap is set before any table is bound from it.
    void BeginDraws()
    {
        ID3D12DescriptorHeap* heaps[] = {views.Get()};
        list->SetDescriptorHeaps(1, heaps);
        list->SetGraphicsRootSignature(signature.Get());
        list->SetPipelineState(draw.Get());
        D3D12_CPU_DESCRIPTOR_HANDLE rtv = rtvs->GetCPUDescriptorHandleForHeapStart();
        list->OMSetRenderTargets(1, &rtv, FALSE, nullptr);
        D3D12_VIEWPORT viewport{0, 0, kTarget, kTarget, 0, 1};
        D3D12_RECT scissor{0, 0, LONG(kTarget), LONG(kTarget)};
        list->RSSetViewports(1, &viewport);
        list->RSSetScissorRects(1, &scissor);
        list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    }

    // The compute counterpart of BeginDraws. It has no render target or viewport to set.
    void BeginDispatches()
    {
        ID3D12DescriptorHeap* heaps[] = {views.Get()};
        list->SetDescriptorHeaps(1, heaps);
        list->SetComputeRootSignature(signature.Get());
        list->SetPipelineState(dispatch.Get());
    }
};

// A function-local static, so the device and scene are built on the first benchmark call and
// reused by every later one.
Scene& TheScene()
{
    static Scene scene;
    return scene;
}

// Straight Vulkan with the same pipeline, layouts and buffers.
struct Direct {
    // The scene whose buffers and render target the Vulkan path reuses.
    Scene& scene;
    // The layer's device object for scene.device. It supplies the VkDevice and the queue family.
    platform::d3d12::Device* device;
    // The layer's object for the chosen D3D12 pipeline. It supplies the VkPipeline, the pipeline
    // layout, the set layouts and the binding plan.
    platform::d3d12::PipelineState* pipeline;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    VkDescriptorPool descriptors = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;

    // Built per benchmark call. It creates a command pool with one primary buffer, a descriptor
    // pool for one batch, and a 2D colour view of the scene's render target.
    Direct(Scene& s, ID3D12PipelineState* p)
        : scene(s), device(platform::d3d12::ToDevice(s.device.Get())), pipeline(platform::d3d12::ToPipelineState(p))
    {
        VkDevice vk = device->Vk();
        VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
        poolInfo.queueFamilyIndex = device->QueueFamily();
        vkCreateCommandPool(vk, &poolInfo, nullptr, &pool);
        VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO, nullptr, pool,
                                          VK_COMMAND_BUFFER_LEVEL_PRIMARY, 1};
        vkAllocateCommandBuffers(vk, &alloc, &cmd);
        // Sized for one batch: kBatch sets of at most two storage-buffer descriptors each, for
        // example 1000 sets and 2000 descriptors, plus a small margin.
        VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 2 * kBatch + 16}};
        VkDescriptorPoolCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
        info.maxSets = kBatch + 8;
        info.poolSizeCount = 1;
        info.pPoolSizes = sizes;
        vkCreateDescriptorPool(vk, &info, nullptr, &descriptors);
        VkImageViewCreateInfo viewInfo{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        // The view wraps the same VkImage the layer created for scene.target.
        viewInfo.image = platform::d3d12::ToResource(scene.target.Get())->Image();
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
        viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCreateImageView(vk, &viewInfo, nullptr, &view);
    }

    // Waits for the device to go idle before destroying the view and both pools.
    ~Direct()
    {
        VkDevice vk = device->Vk();
        vkDeviceWaitIdle(vk);
        vkDestroyImageView(vk, view, nullptr);
        vkDestroyDescriptorPool(vk, descriptors, nullptr);
        vkDestroyCommandPool(vk, pool, nullptr);
    }

    // Starts a fresh command buffer. Compute needs only the pipeline bound. Graphics opens dynamic
    // rendering on the target and records the viewport, scissor, topology, restart, blend-constant
    // and stencil state once per command buffer.
    void Begin(bool graphics)
    {
        VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        vkBeginCommandBuffer(cmd, &begin);
        if (!graphics) {
            vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline->Pipeline());
            return;
        }
        VkRenderingAttachmentInfo color{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        color.imageView = view;
        // GENERAL layout with a load op keeps whatever is already in the target, so nothing is
        // cleared or transitioned.
        color.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
        color.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
        rendering.renderArea = {{0, 0}, {kTarget, kTarget}};
        rendering.layerCount = 1;
        rendering.colorAttachmentCount = 1;
        rendering.pColorAttachments = &color;
        vkCmdBeginRendering(cmd, &rendering);
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->Pipeline());
        // The origin sits at y = 64 and the height is -64. This flips Y so the view is top-down,
        // as in D3D12.
        VkViewport viewport{0, float(kTarget), float(kTarget), -float(kTarget), 0, 1};
        VkRect2D scissor{{0, 0}, {kTarget, kTarget}};
        vkCmdSetViewportWithCount(cmd, 1, &viewport);
        vkCmdSetScissorWithCount(cmd, 1, &scissor);
        vkCmdSetPrimitiveTopology(cmd, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
        vkCmdSetPrimitiveRestartEnable(cmd, VK_FALSE);
        const float blend[4] = {};
        vkCmdSetBlendConstants(cmd, blend);
        vkCmdSetStencilReference(cmd, VK_STENCIL_FACE_FRONT_AND_BACK, 0);
    }

    // Ends rendering (graphics only) and ends the buffer. It then resets both pools, which frees
    // every set the batch allocated without submitting anything, so the next Begin starts empty.
    void End(bool graphics)
    {
        if (graphics)
            vkCmdEndRendering(cmd);
        vkEndCommandBuffer(cmd);
        vkResetCommandPool(device->Vk(), pool, 0);
        vkResetDescriptorPool(device->Vk(), descriptors, 0);
    }

    // One table change: a fresh set over buffer i (and the other as UAV when
    // the pipeline has one), written and bound.
    void Bind(int i, VkPipelineBindPoint point)
    {
        // Only set 0 is allocated and bound, matching the D3D12 root signature's single table.
        VkDescriptorSetLayout layout = pipeline->SetLayouts()[0];
        VkDescriptorSetAllocateInfo alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO, nullptr, descriptors, 1,
                                          &layout};
        VkDescriptorSet set = VK_NULL_HANDLE;
        vkAllocateDescriptorSets(device->Vk(), &alloc, &set);
        // The first planned binding gets buffer i and the second gets buffer 1-i, mirroring table
        // i's SRV-then-UAV order.
        VkDescriptorBufferInfo infos[2] = {
            {platform::d3d12::ToResource(scene.buffers[i].Get())->Buffer(), 0, 4096},
            {platform::d3d12::ToResource(scene.buffers[1 - i].Get())->Buffer(), 0, 4096}};
        VkWriteDescriptorSet writes[2] = {};
        uint32_t count = 0;
        // One write per binding in the pipeline's plan. Each binding takes its binding number and
        // descriptor type from the plan and takes the buffer info at its own position.
        for (const platform::d3d12::PlannedBinding& b : pipeline->Plan().bindings) {
            writes[count] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
            writes[count].dstSet = set;
            writes[count].dstBinding = b.binding;
            writes[count].descriptorCount = 1;
            writes[count].descriptorType = b.type;
            writes[count].pBufferInfo = &infos[count];
            ++count;
        }
        vkUpdateDescriptorSets(device->Vk(), count, writes, 0, nullptr);
        vkCmdBindDescriptorSets(cmd, point, pipeline->Layout(), 0, 1, &set, 0, nullptr);
    }
};

// Times one descriptor-table change plus one three-vertex draw on the layer. No vertex or index
// buffer is bound.
void LayerDraw(benchmark::State& state)
{
    Scene& s = TheScene();
    s.BeginDraws();
    int n = 0;
    for (auto _ : state) {
        // n & 1 alternates between tables 0 and 1, so every call really changes the table.
        s.list->SetGraphicsRootDescriptorTable(0, s.Table(n & 1));
        s.list->DrawInstanced(3, 1, 0, 0);
        // After every kBatch calls (n = 1000, 2000, …) the list is closed, recycled and set up for
        // draws again. That cost falls inside the timed loop.
        if (++n % kBatch == 0) {
            s.Recycle();
            s.BeginDraws();
        }
    }
    // Closes the last partial batch and leaves the list reset and open for the next benchmark.
    s.Recycle();
}

// The same loop recorded directly into Vulkan: each iteration allocates, writes and binds a set,
// then draws three vertices.
void VulkanDraw(benchmark::State& state)
{
    Scene& s = TheScene();
    // Direct lives only for this call. Its destructor waits for idle and frees its pools when the
    // function returns.
    Direct d(s, s.draw.Get());
    d.Begin(true);
    int n = 0;
    for (auto _ : state) {
        d.Bind(n & 1, VK_PIPELINE_BIND_POINT_GRAPHICS);
        vkCmdDraw(d.cmd, 3, 1, 0, 0);
        if (++n % kBatch == 0) {
            d.End(true);
            d.Begin(true);
        }
    }
    d.End(true);
}

// The compute version of LayerDraw: a table change plus a dispatch of four groups.
void LayerDispatch(benchmark::State& state)
{
    Scene& s = TheScene();
    s.BeginDispatches();
    int n = 0;
    for (auto _ : state) {
        s.list->SetComputeRootDescriptorTable(0, s.Table(n & 1));
        s.list->Dispatch(4, 1, 1);
        if (++n % kBatch == 0) {
            s.Recycle();
            s.BeginDispatches();
        }
    }
    s.Recycle();
}

// The compute version of VulkanDraw, with no rendering scope around the dispatches.
void VulkanDispatch(benchmark::State& state)
{
    Scene& s = TheScene();
    Direct d(s, s.dispatch.Get());
    d.Begin(false);
    int n = 0;
    for (auto _ : state) {
        d.Bind(n & 1, VK_PIPELINE_BIND_POINT_COMPUTE);
        vkCmdDispatch(d.cmd, 4, 1, 1);
        if (++n % kBatch == 0) {
            d.End(false);
            d.Begin(false);
        }
    }
    d.End(false);
}

// Registers the layer and Vulkan variants of each workload so they appear side by side in the
// results.
BENCHMARK(LayerDraw);
BENCHMARK(VulkanDraw);
BENCHMARK(LayerDispatch);
BENCHMARK(VulkanDispatch);

} // namespace

BENCHMARK_MAIN();
