// Descriptor heaps as arrays of records, views written into them, and the
// UAV clears that read them.
#include "D3D12TestDevice.h"

#include "d3d12/DescriptorHeap.h"

namespace {

using platform::d3d12::Descriptor;
using platform::d3d12::DescriptorKind;
using platform::d3d12::ToDescriptor;

class Descriptors : public D3D12Test {};

// Walks all four heap types; for each one, a CPU-only heap must hand out a nonzero CPU start and a
// zero GPU start, and a shader-visible heap may be made only for the two types D3D12 allows.
TEST_F(Descriptors, HeapsOfEveryTypeHandOutStridedHandles)
{
    for (D3D12_DESCRIPTOR_HEAP_TYPE type : {D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER,
                                            D3D12_DESCRIPTOR_HEAP_TYPE_RTV, D3D12_DESCRIPTOR_HEAP_TYPE_DSV}) {
        UINT increment = device->GetDescriptorHandleIncrementSize(type);
        // ToDescriptor reads a record in place at a handle's address, so the stride between
        // handles must be at least one Descriptor, or neighbouring records would overlap.
        EXPECT_GE(increment, sizeof(Descriptor));
        ComPtr<ID3D12DescriptorHeap> cpuOnly = Heap(type, 16);
        EXPECT_NE(cpuOnly->GetCPUDescriptorHandleForHeapStart().ptr, 0u);
        // Heap(type, 16) is called without the true argument used elsewhere in this file, so the
        // heap is not shader visible and its GPU start is expected to be zero.
        EXPECT_EQ(cpuOnly->GetGPUDescriptorHandleForHeapStart().ptr, 0u);
        EXPECT_EQ(cpuOnly->GetDesc().NumDescriptors, 16u);
        bool visibleAllowed = type == D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV || type == D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER;
        // Fields in order: heap type, 8 descriptors, the shader-visible flag and node mask 1.
        D3D12_DESCRIPTOR_HEAP_DESC desc{type, 8, D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 1};
        ComPtr<ID3D12DescriptorHeap> visible;
        HRESULT hr = device->CreateDescriptorHeap(&desc, IID_PPV_ARGS(&visible));
        // RTV and DSV heaps can never be shader visible, so creation must fail for exactly those
        // two types. The enum value is streamed so a failure names the type.
        EXPECT_EQ(SUCCEEDED(hr), visibleAllowed) << type;
        // visible stays null when creation failed, so the GPU-start check runs only for
        // CBV_SRV_UAV and SAMPLER.
        if (visible) {
            EXPECT_NE(visible->GetGPUDescriptorHandleForHeapStart().ptr, 0u);
        }
    }
}

TEST_F(Descriptors, ViewsAreRecordsThatCopy)
{
    // The arguments are 16x16, one layer and 3 mips, with the depth-stencil flag. That flag makes
    // the typeless storage a depth image, which the SRV below reads.
    ComPtr<ID3D12Resource> texture = Texture(D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R32_TYPELESS, 16, 16, 1,
                                             3, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
    ComPtr<ID3D12Resource> buffer = Buffer(D3D12_HEAP_TYPE_DEFAULT, 4096, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    ComPtr<ID3D12DescriptorHeap> staging = Heap(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 4);
    ComPtr<ID3D12DescriptorHeap> visible = Heap(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 8, true);
    UINT step = device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    D3D12_CPU_DESCRIPTOR_HANDLE s0 = staging->GetCPUDescriptorHandleForHeapStart();
    // Slots are reached by adding index * step to the heap start: s1 is slot 1 and s2 is slot 2.
    D3D12_CPU_DESCRIPTOR_HANDLE s1{s0.ptr + step}, s2{s0.ptr + 2 * step};

    // Depth storage read as R32_FLOAT, from mip 1 on.
    D3D12_SHADER_RESOURCE_VIEW_DESC srv{};
    srv.Format = DXGI_FORMAT_R32_FLOAT;
    srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    srv.Texture2D.MostDetailedMip = 1;
    // UINT(-1) asks for every mip from MostDetailedMip on. With 3 mips and a base of 1, that is
    // mips 1 and 2, which gives the mipCount of 2 checked below.
    srv.Texture2D.MipLevels = UINT(-1);
    device->CreateShaderResourceView(texture.Get(), &srv, s0);
    // The record lives at the handle's address and is read back with no copy step in between.
    const Descriptor& depth = *ToDescriptor(s0);
    EXPECT_EQ(depth.kind, DescriptorKind::ShaderResource);
    // The record keeps the storage's depth format, not the R32_FLOAT view format, and it selects
    // only the depth aspect.
    EXPECT_EQ(depth.vkFormat, VK_FORMAT_D32_SFLOAT);
    EXPECT_EQ(depth.aspect, VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT));
    EXPECT_EQ(depth.baseMip, 1u);
    EXPECT_EQ(depth.mipCount, 2u);
    EXPECT_NE(depth.view, VK_NULL_HANDLE);

    // Structured UAV and a constant buffer inside the same buffer.
    D3D12_UNORDERED_ACCESS_VIEW_DESC uav{};
    uav.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
    // The record stores a byte offset and a byte range. FirstElement 4 times a stride of 16 gives
    // offset 64, and 10 elements times 16 gives range 160.
    uav.Buffer.FirstElement = 4;
    uav.Buffer.NumElements = 10;
    uav.Buffer.StructureByteStride = 16;
    device->CreateUnorderedAccessView(buffer.Get(), nullptr, &uav, s1);
    EXPECT_EQ(ToDescriptor(s1)->offset, 64u);
    EXPECT_EQ(ToDescriptor(s1)->range, 160u);
    // A CBV is given as a GPU virtual address. The record turns it back into an offset of 256
    // within the same VkBuffer that the UAV uses.
    D3D12_CONSTANT_BUFFER_VIEW_DESC cbv{buffer->GetGPUVirtualAddress() + 256, 512};
    device->CreateConstantBufferView(&cbv, s2);
    EXPECT_EQ(ToDescriptor(s2)->offset, 256u);
    EXPECT_EQ(ToDescriptor(s2)->range, 512u);
    EXPECT_EQ(ToDescriptor(s2)->buffer, ToDescriptor(s1)->buffer);

    // Simple copy of three, then a range copy cut differently on each side.
    D3D12_CPU_DESCRIPTOR_HANDLE v0 = visible->GetCPUDescriptorHandleForHeapStart();
    // A byte-for-byte match after the copy shows that a record holds nothing tied to the slot or
    // heap it sits in.
    device->CopyDescriptorsSimple(3, v0, s0, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::memcmp(ToDescriptor(v0) + i, ToDescriptor(s0) + i, sizeof(Descriptor)), 0) << i;
    // The destination has two ranges: slots 3-4 (size 2) and slot 5 (size 1). The source is one
    // range of 3 starting at s0. The copy walks both lists as one flat sequence, so source records
    // 0 and 1 land in slots 3 and 4, and record 2 lands in slot 5.
    D3D12_CPU_DESCRIPTOR_HANDLE dst[] = {{v0.ptr + 3 * step}, {v0.ptr + 5 * step}};
    UINT dstSizes[] = {2, 1};
    D3D12_CPU_DESCRIPTOR_HANDLE src[] = {s0};
    UINT srcSizes[] = {3};
    device->CopyDescriptors(2, dst, dstSizes, 1, src, srcSizes, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    EXPECT_EQ(ToDescriptor(dst[0])[0].kind, DescriptorKind::ShaderResource);
    EXPECT_EQ(ToDescriptor(dst[0])[1].kind, DescriptorKind::UnorderedAccess);
    EXPECT_EQ(ToDescriptor(dst[1])[0].kind, DescriptorKind::ConstantBuffer);
    // Slot 6 was never written, so it must still read as Empty.
    EXPECT_EQ(ToDescriptor(D3D12_CPU_DESCRIPTOR_HANDLE{v0.ptr + 6 * step})->kind, DescriptorKind::Empty);

    // A null view is a record without a resource.
    device->CreateShaderResourceView(nullptr, &srv, s0);
    EXPECT_EQ(ToDescriptor(s0)->resource, nullptr);
    EXPECT_EQ(ToDescriptor(s0)->kind, DescriptorKind::ShaderResource);
}

// Typed views of typeless storage, sRGB over UNORM, and the texture shapes
// the scene uses; each must give a real Vulkan view without a complaint
// from the validation layer.
TEST_F(Descriptors, TypedViewsOverEveryTextureShape)
{
    // These resources are made for both render-target and unordered-access use, so both kinds of
    // view over them are legal.
    constexpr auto kRtUav = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET | D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
    ComPtr<ID3D12Resource> typeless = Texture(D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R8G8B8A8_TYPELESS, 8,
                                              8, 1, 1, kRtUav);
    ComPtr<ID3D12Resource> packed = Texture(D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R11G11B10_FLOAT, 8, 8, 1,
                                            1, kRtUav);
    // The array size of 12 holds two cubes of six faces, and mip count 0 asks for the full chain.
    ComPtr<ID3D12Resource> cube = Texture(D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_BC1_UNORM_SRGB, 16, 16, 12,
                                          0, D3D12_RESOURCE_FLAG_NONE);
    ComPtr<ID3D12Resource> volume = Texture(D3D12_RESOURCE_DIMENSION_TEXTURE3D, DXGI_FORMAT_R16G16B16A16_FLOAT, 8, 8,
                                            8, 1, kRtUav);
    // A 64-wide 1-D texture with 4 layers and no usage flags. The UAV attempt on it further down
    // is meant to be refused.
    ComPtr<ID3D12Resource> lines = Texture(D3D12_RESOURCE_DIMENSION_TEXTURE1D, DXGI_FORMAT_R16_UNORM, 64, 1, 4, 1,
                                           D3D12_RESOURCE_FLAG_NONE);
    ComPtr<ID3D12Resource> depth16 = Texture(D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R16_TYPELESS, 8, 8, 1, 1,
                                             D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
    ComPtr<ID3D12Resource> bgrx = Texture(D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_B8G8R8X8_UNORM, 8, 8, 1, 1,
                                          D3D12_RESOURCE_FLAG_NONE);
    ComPtr<ID3D12DescriptorHeap> heap = Heap(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 16);
    ComPtr<ID3D12DescriptorHeap> rtvs = Heap(D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 4);
    UINT step = device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    UINT slot = 0;
    // Each call takes the current slot and then advances it. The 11 checks plus one extra UAV use
    // 12 of the heap's 16 slots.
    auto next = [&] { return D3D12_CPU_DESCRIPTOR_HANDLE{heap->GetCPUDescriptorHandleForHeapStart().ptr + step * slot++}; };
    auto srv = [&](ID3D12Resource* r, DXGI_FORMAT format, D3D12_SRV_DIMENSION dim) {
        D3D12_SHADER_RESOURCE_VIEW_DESC d{};
        d.Format = format;
        d.ViewDimension = dim;
        d.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        d.Texture2DArray.MipLevels = UINT(-1); // the mip fields share their place in every dimension
        // ArraySize sits at the same offset in the 1-D and 2-D array structs, so one assignment
        // serves both. FirstArraySlice stays 0 from the zeroed desc.
        if (dim == D3D12_SRV_DIMENSION_TEXTURE2DARRAY || dim == D3D12_SRV_DIMENSION_TEXTURE1DARRAY)
            d.Texture2DArray.ArraySize = 2;
        if (dim == D3D12_SRV_DIMENSION_TEXTURECUBEARRAY)
            d.TextureCubeArray.NumCubes = 2;
        D3D12_CPU_DESCRIPTOR_HANDLE h = next();
        device->CreateShaderResourceView(r, &d, h);
        return ToDescriptor(h);
    };
    auto uav = [&](ID3D12Resource* r, DXGI_FORMAT format, D3D12_UAV_DIMENSION dim) {
        D3D12_UNORDERED_ACCESS_VIEW_DESC d{};
        d.Format = format;
        d.ViewDimension = dim;
        // UINT(-1) covers every depth slice from FirstWSlice 0.
        if (dim == D3D12_UAV_DIMENSION_TEXTURE3D)
            d.Texture3D.WSize = UINT(-1);
        D3D12_CPU_DESCRIPTOR_HANDLE h = next();
        // No counter resource is given, so the view has no UAV counter.
        device->CreateUnorderedAccessView(r, nullptr, &d, h);
        return ToDescriptor(h);
    };
    // Pairs a created record with the Vulkan format and view type it should carry. The name is
    // only used to label failures.
    struct Check {
        const char* name;
        const Descriptor* view;
        VkFormat format;
        VkImageViewType type;
    };
    // A braced initializer list is evaluated left to right, so the slots follow the order of this
    // list, and checks[5] is the cube array. R11G11B10 maps to the reversed Vulkan packed name,
    // BGRX maps to a BGRA format, and the R16 view of depth storage keeps D16.
    const Check checks[] = {
        {"unorm srv", srv(typeless.Get(), DXGI_FORMAT_R8G8B8A8_UNORM, D3D12_SRV_DIMENSION_TEXTURE2D),
         VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_VIEW_TYPE_2D},
        {"srgb srv", srv(typeless.Get(), DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, D3D12_SRV_DIMENSION_TEXTURE2D),
         VK_FORMAT_R8G8B8A8_SRGB, VK_IMAGE_VIEW_TYPE_2D},
        {"uint uav", uav(typeless.Get(), DXGI_FORMAT_R8G8B8A8_UINT, D3D12_UAV_DIMENSION_TEXTURE2D),
         VK_FORMAT_R8G8B8A8_UINT, VK_IMAGE_VIEW_TYPE_2D},
        {"r11g11b10 uav", uav(packed.Get(), DXGI_FORMAT_R11G11B10_FLOAT, D3D12_UAV_DIMENSION_TEXTURE2D),
         VK_FORMAT_B10G11R11_UFLOAT_PACK32, VK_IMAGE_VIEW_TYPE_2D},
        {"cube", srv(cube.Get(), DXGI_FORMAT_BC1_UNORM_SRGB, D3D12_SRV_DIMENSION_TEXTURECUBE),
         VK_FORMAT_BC1_RGBA_SRGB_BLOCK, VK_IMAGE_VIEW_TYPE_CUBE},
        {"cube array", srv(cube.Get(), DXGI_FORMAT_BC1_UNORM_SRGB, D3D12_SRV_DIMENSION_TEXTURECUBEARRAY),
         VK_FORMAT_BC1_RGBA_SRGB_BLOCK, VK_IMAGE_VIEW_TYPE_CUBE_ARRAY},
        {"volume srv", srv(volume.Get(), DXGI_FORMAT_R16G16B16A16_FLOAT, D3D12_SRV_DIMENSION_TEXTURE3D),
         VK_FORMAT_R16G16B16A16_SFLOAT, VK_IMAGE_VIEW_TYPE_3D},
        {"volume uav", uav(volume.Get(), DXGI_FORMAT_R16G16B16A16_FLOAT, D3D12_UAV_DIMENSION_TEXTURE3D),
         VK_FORMAT_R16G16B16A16_SFLOAT, VK_IMAGE_VIEW_TYPE_3D},
        {"1d array", srv(lines.Get(), DXGI_FORMAT_R16_UNORM, D3D12_SRV_DIMENSION_TEXTURE1DARRAY), VK_FORMAT_R16_UNORM,
         VK_IMAGE_VIEW_TYPE_1D_ARRAY},
        {"depth as r16", srv(depth16.Get(), DXGI_FORMAT_R16_UNORM, D3D12_SRV_DIMENSION_TEXTURE2D), VK_FORMAT_D16_UNORM,
         VK_IMAGE_VIEW_TYPE_2D},
        {"bgrx (alpha forced to one)", srv(bgrx.Get(), DXGI_FORMAT_B8G8R8X8_UNORM, D3D12_SRV_DIMENSION_TEXTURE2D),
         VK_FORMAT_B8G8R8A8_UNORM, VK_IMAGE_VIEW_TYPE_2D},
    };
    for (const Check& c : checks) {
        EXPECT_NE(c.view->view, VK_NULL_HANDLE) << c.name;
        EXPECT_EQ(c.view->vkFormat, c.format) << c.name;
        EXPECT_EQ(c.view->viewType, c.type) << c.name;
    }
    // The cube array's record spans both cubes, 2 x 6 = 12 layers, not just the NumCubes count.
    EXPECT_EQ(checks[5].view->layerCount, 12u);
    // A use the resource was not made for gives a null view, not an error.
    EXPECT_EQ(uav(lines.Get(), DXGI_FORMAT_R16_UNORM, D3D12_UAV_DIMENSION_TEXTURE1D)->view, VK_NULL_HANDLE);

    // sRGB and 3-D slices as render targets.
    D3D12_RENDER_TARGET_VIEW_DESC rtv{};
    rtv.Format = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2D;
    D3D12_CPU_DESCRIPTOR_HANDLE r0 = rtvs->GetCPUDescriptorHandleForHeapStart();
    device->CreateRenderTargetView(typeless.Get(), &rtv, r0);
    EXPECT_NE(ToDescriptor(r0)->view, VK_NULL_HANDLE);
    rtv.Format = DXGI_FORMAT_R16G16B16A16_FLOAT;
    rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE3D;
    // The fields are MipSlice 0, FirstWSlice 2 and WSize 3. The record stores the depth slices as
    // layers 2..4, so baseLayer is 2 and layerCount is 3.
    rtv.Texture3D = {0, 2, 3};
    D3D12_CPU_DESCRIPTOR_HANDLE r1{r0.ptr + device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV)};
    device->CreateRenderTargetView(volume.Get(), &rtv, r1);
    EXPECT_NE(ToDescriptor(r1)->view, VK_NULL_HANDLE);
    EXPECT_EQ(ToDescriptor(r1)->baseLayer, 2u);
    EXPECT_EQ(ToDescriptor(r1)->layerCount, 3u);
    const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    // Both clears are recorded in one direct list. The second clear reaches only the three slices
    // named by r1's record.
    Run([&](ID3D12GraphicsCommandList* list) {
        list->ClearRenderTargetView(r0, half, 0, nullptr);
        list->ClearRenderTargetView(r1, half, 0, nullptr);
    });
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT fp;
    // fp receives the layout of subresource 0, which is mip 0 with all eight slices, and halfAt
    // uses it to find each slice.
    std::vector<uint8_t> bytes = ReadSubresource(volume.Get(), 0, &fp);
    auto halfAt = [&](UINT z) {
        uint16_t h;
        // Slice z starts z * RowPitch * Height bytes in. The first two bytes there are the red
        // half-float of texel (0,0).
        std::memcpy(&h, bytes.data() + size_t(z) * fp.Footprint.RowPitch * fp.Footprint.Height, 2);
        return h;
    };
    // Slices 1 and 5 lie just outside the cleared range and must stay zero, while slices 2 and 4
    // are its two ends.
    EXPECT_EQ(halfAt(1), 0u);
    EXPECT_EQ(halfAt(2), 0x3800u); // 0.5 in half precision
    EXPECT_EQ(halfAt(4), 0x3800u);
    EXPECT_EQ(halfAt(5), 0u);
}

TEST_F(Descriptors, ClearUnorderedAccessViewUintFillsBuffersAndTextures)
{
    // 1024 bytes are 256 DWORDs. The first clear covers only DWORDs 64..127.
    ComPtr<ID3D12Resource> buffer = Buffer(D3D12_HEAP_TYPE_DEFAULT, 1024, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    ComPtr<ID3D12Resource> texture = Texture(D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R32_UINT, 8, 8, 1, 1,
                                             D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    ComPtr<ID3D12DescriptorHeap> cpu = Heap(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 2);
    ComPtr<ID3D12DescriptorHeap> gpu = Heap(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 2, true);
    UINT step = device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    D3D12_UNORDERED_ACCESS_VIEW_DESC raw{};
    raw.Format = DXGI_FORMAT_R32_TYPELESS;
    raw.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
    raw.Buffer.FirstElement = 64; // bytes 256..511
    raw.Buffer.NumElements = 64;
    raw.Buffer.Flags = D3D12_BUFFER_UAV_FLAG_RAW;
    D3D12_CPU_DESCRIPTOR_HANDLE c0 = cpu->GetCPUDescriptorHandleForHeapStart(), c1{c0.ptr + step};
    device->CreateUnorderedAccessView(buffer.Get(), nullptr, &raw, c0);
    // A null desc gives a view of the whole texture in its own R32_UINT format.
    device->CreateUnorderedAccessView(texture.Get(), nullptr, nullptr, c1);
    // A UAV clear takes a GPU handle into a shader-visible heap and a CPU handle. Copying both
    // records keeps g0/g1 and c0/c1 pointing at the same views.
    device->CopyDescriptorsSimple(2, gpu->GetCPUDescriptorHandleForHeapStart(), c0,
                                  D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    D3D12_GPU_DESCRIPTOR_HANDLE g0 = gpu->GetGPUDescriptorHandleForHeapStart(), g1{g0.ptr + step};
    // Both views have a single channel, so only the first value is written.
    const UINT values[4] = {0xC0FFEE, 0, 0, 0};
    Run([&](ID3D12GraphicsCommandList* list) {
        ID3D12DescriptorHeap* heaps[] = {gpu.Get()};
        list->SetDescriptorHeaps(1, heaps);
        // The GPU handle comes first and the CPU handle second. A rect count of 0 clears the whole
        // view.
        list->ClearUnorderedAccessViewUint(g0, c0, buffer.Get(), values, 0, nullptr);
        list->ClearUnorderedAccessViewUint(g1, c1, texture.Get(), values, 0, nullptr);
    });
    std::vector<uint8_t> bytes = ReadDefaultBuffer(buffer.Get(), 1024);
    for (UINT i = 0; i < 256; ++i) {
        uint32_t v;
        std::memcpy(&v, bytes.data() + i * 4, 4);
        // ASSERT stops at the first bad DWORD, so a broken clear does not print 256 failures.
        ASSERT_EQ(v, i >= 64 && i < 128 ? 0xC0FFEEu : 0u) << i;
    }
    // Rectangles of a buffer view are element ranges; 16-bit elements pair up
    // in DWORDs.
    D3D12_UNORDERED_ACCESS_VIEW_DESC typed{};
    typed.Format = DXGI_FORMAT_R16_UINT;
    typed.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
    typed.Buffer.FirstElement = 0;
    // 512 R16 elements cover the whole 1024-byte buffer. The slot c0 is overwritten with this
    // view, then copied again so the GPU slot matches it.
    typed.Buffer.NumElements = 512;
    device->CreateUnorderedAccessView(buffer.Get(), nullptr, &typed, c0);
    device->CopyDescriptorsSimple(1, gpu->GetCPUDescriptorHandleForHeapStart(), c0,
                                  D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    // Only the low 16 bits of the value fit an R16_UINT element.
    const UINT small[4] = {0xBEEF, 0, 0, 0};
    // The rects are {left, top, right, bottom}, with right exclusive. For a buffer, left..right
    // are element indices, so elements 2-5 and 100-103 are cleared.
    const D3D12_RECT ranges[] = {{2, 0, 6, 1}, {100, 0, 104, 1}};
    Run([&](ID3D12GraphicsCommandList* list) {
        ID3D12DescriptorHeap* heaps[] = {gpu.Get()};
        list->SetDescriptorHeaps(1, heaps);
        list->ClearUnorderedAccessViewUint(g0, c0, buffer.Get(), small, 2, ranges);
    });
    bytes = ReadDefaultBuffer(buffer.Get(), 1024);
    for (UINT i = 0; i < 512; ++i) {
        uint16_t v;
        std::memcpy(&v, bytes.data() + i * 2, 2);
        bool inRect = (i >= 2 && i < 6) || (i >= 100 && i < 104);
        // Elements 128..255 are bytes 256..511 from the first clear. Each little-endian DWORD
        // splits into its low half (0xFFEE) at the even element and its high half (0x00C0) at the
        // odd one.
        uint16_t before = (i >= 128 && i < 256) ? uint16_t(i % 2 ? 0x00C0 : 0xFFEE) : 0;
        ASSERT_EQ(v, inRect ? 0xBEEF : before) << i;
    }

    D3D12_PLACED_SUBRESOURCE_FOOTPRINT fp;
    bytes = ReadSubresource(texture.Get(), 0, &fp);
    uint32_t corner;
    // Texel (7,7) is row 7 times RowPitch plus column 7 times 4 bytes. Finding the value at the
    // last texel shows that the null-desc view reached the whole 8x8 texture.
    std::memcpy(&corner, bytes.data() + fp.Footprint.RowPitch * 7 + 7 * 4, 4);
    EXPECT_EQ(corner, 0xC0FFEEu);
}

} // namespace
