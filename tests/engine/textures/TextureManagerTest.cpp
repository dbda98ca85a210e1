// The texture manager on a recording device and a file system in memory: one
// read per name, the DDS-then-TGA fallback, invalid entries that are never
// retried, the default textures, the texture root, and loads cut short.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "DdsBuilder.h"
#include "TextureTestSupport.h"
#include "TgaBuilder.h"
#include "engine/graphics/CpuDescriptorAllocator.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/TextureManager.h"

namespace {

// The texture root for every test. AddFile and ReadsOf prefix it because the in-memory file system
// is keyed by full paths.
const std::wstring kRoot = L"Textures/";

// This cast relies on the resource coming from the fake device installed in SetUp.
fake::Resource* Fake(ID3D12Resource* resource) { return static_cast<fake::Resource*>(resource); }

class TextureManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Clears the shared fake file system, read counts, upload log and hook so each test counts
        // from zero. The device is installed before Initialize.
        textest::Files.clear();
        textest::Reads.clear();
        textest::Uploads.clear();
        textest::OnUpload = nullptr;
        m_Device = new fake::Device();
        Graphics::Device = m_Device;
        TextureManager::Initialize(kRoot);
    }
    void TearDown() override
    {
        // Shutdown runs first so the cache lets go of its textures while the device still exists.
        // Once descriptor heaps are destroyed and the device is released, any fake object still
        // alive is a leak.
        TextureManager::Shutdown();
        EXPECT_EQ(TextureManager::CachedTextureCount(), 0u);
        CpuDescriptorAllocator::DestroyAll();
        Graphics::Device = nullptr;
        m_Device->Release();
        textest::OnUpload = nullptr;
        EXPECT_EQ(fake::LiveObjects, 0) << "a texture or heap was not released";
    }

    static void AddFile(const std::wstring& key, const std::vector<uint8_t>& bytes) { textest::Files[kRoot + key] = bytes; }
    static int ReadsOf(const std::wstring& key)
    {
        auto found = textest::Reads.find(kRoot + key);
        return found == textest::Reads.end() ? 0 : found->second;
    }
    // A 4 x 4 RGBA8 DDS with a single mip.
    static std::vector<uint8_t> Rgba8Dds() { return dds::Legacy(4, 4, 1, dds::Rgba8(), 64).Bytes(); }

    // The view written at a handle; null resource when there is none.
    fake::View ViewAt(D3D12_CPU_DESCRIPTOR_HANDLE handle) const
    {
        // Looks up the view the fake device recorded at this handle. A missing view fails the test
        // and yields a default View whose resource is null.
        const fake::View* found = m_Device->ViewAt(handle.ptr);
        EXPECT_NE(found, nullptr) << "no view at " << std::hex << handle.ptr;
        return found == nullptr ? fake::View{} : *found;
    }

    // The magenta default, checked to be what it should be.
    ManagedTexture* Magenta()
    {
        // A true created flag means no failure had made the magenta entry before this call, which
        // the test reports.
        auto [magenta, created] = TextureManager::FindOrCreate(TextureManager::kDefaultMagentaKey);
        EXPECT_FALSE(created) << "no magenta texture yet";
        return magenta;
    }

    fake::Device* m_Device = nullptr;
};

TEST_F(TextureManagerTest, RequestsOfOneNameShareOneTextureReadOnce)
{
    // The DDS is found by its full key, and the name without an ending resolves to the same cached
    // entry. The .tga path is therefore never tried, and the file is read and uploaded once.
    AddFile(L"rock.dds", Rgba8Dds());
    ManagedTexture* first = TextureManager::LoadDdsTexture(L"rock.dds", false);
    ManagedTexture* second = TextureManager::LoadDdsTexture(L"rock.dds", false);
    ManagedTexture* third = TextureManager::LoadTexture(L"rock", false);

    EXPECT_EQ(first, second);
    EXPECT_EQ(first, third);
    EXPECT_EQ(ReadsOf(L"rock.dds"), 1);
    EXPECT_EQ(ReadsOf(L"rock.tga"), 0);
    EXPECT_TRUE(first->IsValid());
    EXPECT_EQ(first->GetKey(), L"rock.dds");
    ASSERT_NE(first->GetResource(), nullptr);
    EXPECT_EQ(Fake(first->GetResource())->m_Name, L"rock.dds");
    EXPECT_EQ(ViewAt(first->GetSRV()).resource, first->GetResource());
    EXPECT_EQ(first->GetUsageState(), D3D12_RESOURCE_STATE_GENERIC_READ);
    EXPECT_EQ(textest::Uploads.size(), 1u);
    EXPECT_EQ(TextureManager::CachedTextureCount(), 1u) << "no default texture is made without need";
}

TEST_F(TextureManagerTest, MissingDdsFallsBackToTgaAndIsNeverRetried)
{
    AddFile(L"stone.tga", tga::Image(2, 2, 24).Bytes());
    // No stone.dds exists, so the DDS attempt fails and leaves its own invalid entry before the
    // TGA attempt succeeds.
    ManagedTexture* stone = TextureManager::LoadTexture(L"stone", true);
    ASSERT_TRUE(stone->IsValid());
    EXPECT_EQ(stone->GetKey(), L"stone.tga");

    auto [dds, created] = TextureManager::FindOrCreate(L"stone.dds");
    ASSERT_FALSE(created);
    EXPECT_FALSE(dds->IsValid());
    EXPECT_EQ(dds->GetResource(), nullptr);
    EXPECT_EQ(dds->GetSRV().ptr, Magenta()->GetSRV().ptr);
    EXPECT_EQ(TextureManager::CachedTextureCount(), 3u); // stone.dds, stone.tga, the magenta default

    // The DDS appearing later changes nothing: the failed entry stays as it is.
    AddFile(L"stone.dds", Rgba8Dds());
    // Both lookups hit the cache, so the read counts stay at one each.
    EXPECT_EQ(TextureManager::LoadTexture(L"stone", true), stone);
    EXPECT_EQ(TextureManager::LoadDdsTexture(L"stone.dds", true), dds);
    EXPECT_FALSE(dds->IsValid());
    EXPECT_EQ(ReadsOf(L"stone.dds"), 1);
    EXPECT_EQ(ReadsOf(L"stone.tga"), 1);
}

TEST_F(TextureManagerTest, NameWithNeitherFileGivesTwoInvalidEntriesShowingMagenta)
{
    // The DDS is rejected and no TGA exists, so the entry returned is the last one tried, bad.tga.
    AddFile(L"bad.dds", {'D', 'D', 'S', ' ', 1, 2, 3}); // rejected by the DDS reader
    ManagedTexture* missing = TextureManager::LoadTexture(L"bad", false);
    EXPECT_EQ(missing->GetKey(), L"bad.tga");
    EXPECT_FALSE(missing->IsValid());

    ManagedTexture* magenta = Magenta();
    EXPECT_TRUE(magenta->IsValid());
    EXPECT_EQ(missing->GetSRV().ptr, magenta->GetSRV().ptr);
    EXPECT_EQ(missing->GetResource(), nullptr);
    EXPECT_EQ(TextureManager::CachedTextureCount(), 3u);

    // One magenta texture serves every failure: 1 x 1 RGBA8 with bytes 255, 0, 255, 0.
    ASSERT_EQ(textest::Uploads.size(), 1u);
    const textest::Upload& upload = textest::Uploads[0];
    EXPECT_EQ(upload.resource, magenta->GetResource());
    EXPECT_EQ(upload.firstRecordBytes, (std::vector<uint8_t>{255, 0, 255, 0}));
    const D3D12_RESOURCE_DESC desc = magenta->GetResource()->GetDesc();
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(ViewAt(magenta->GetSRV()).resource, magenta->GetResource());
}

TEST_F(TextureManagerTest, TgaTexelsReachTheUploadInFileOrderAsRgba)
{
    // Both TGA depths load under separate keys. The upload log is cleared each time so that
    // Uploads[0] is this load's upload.
    for (uint8_t bits : {uint8_t(24), uint8_t(32)}) {
        SCOPED_TRACE(int(bits));
        const std::wstring key = std::to_wstring(bits) + L".tga";
        AddFile(key, tga::Image(3, 2, bits).Bytes());
        textest::Uploads.clear();
        ManagedTexture* texture = TextureManager::LoadTgaTexture(key, false);
        ASSERT_TRUE(texture->IsValid());
        ASSERT_EQ(textest::Uploads.size(), 1u);
        const textest::Upload& upload = textest::Uploads[0];
        ASSERT_EQ(upload.records.size(), 1u);
        // The upload always holds four bytes per texel: 3 texels make a 12-byte row and a 24-byte
        // slice, even from a 24-bit source.
        EXPECT_EQ(upload.records[0].RowPitch, 3 * 4);
        EXPECT_EQ(upload.records[0].SlicePitch, 3 * 4 * 2);
        // Top-left texel from the first file pixel (10, 20, 30[, 40]).
        const std::vector<uint8_t>& texels = upload.firstRecordBytes;
        EXPECT_EQ(texels[0], 30);
        EXPECT_EQ(texels[1], 20);
        EXPECT_EQ(texels[2], 10);
        EXPECT_EQ(texels[3], bits == 24 ? 255 : 40);
        // First texel of the second row from the fourth file pixel.
        const uint8_t fourth = uint8_t(10 + 10 * 3 * (bits / 8));
        EXPECT_EQ(texels[3 * 4 + 2], fourth);
        EXPECT_EQ(Fake(texture->GetResource())->m_Name, key);
        EXPECT_EQ(texture->GetUsageState(), D3D12_RESOURCE_STATE_GENERIC_READ);
    }
}

TEST_F(TextureManagerTest, FirstRequestsSrgbFlagWins)
{
    AddFile(L"a.tga", tga::Image(1, 1, 32).Bytes());
    AddFile(L"b.tga", tga::Image(1, 1, 32).Bytes());
    AddFile(L"c.dds", Rgba8Dds());
    struct Case {
        std::wstring key;
        bool first;
        DXGI_FORMAT format;
    };
    const Case cases[] = {
        {L"a.tga", true, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
        {L"b.tga", false, DXGI_FORMAT_R8G8B8A8_UNORM},
        {L"c.dds", true, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    };
    for (const Case& c : cases) {
        // The second request asks for the opposite flag. It gets the same entry with no new
        // upload, so the format stays the one chosen by the first request.
        auto load = [&](bool sRGB) {
            return c.key.ends_with(L".dds") ? TextureManager::LoadDdsTexture(c.key, sRGB)
                                            : TextureManager::LoadTgaTexture(c.key, sRGB);
        };
        ManagedTexture* texture = load(c.first);
        const size_t uploads = textest::Uploads.size();
        EXPECT_EQ(load(!c.first), texture);
        EXPECT_EQ(textest::Uploads.size(), uploads);
        EXPECT_EQ(texture->GetResource()->GetDesc().Format, c.format);
        EXPECT_EQ(ReadsOf(c.key), 1);
    }
}

TEST_F(TextureManagerTest, DefaultTexturesAreMadeOnFirstUseOnly)
{
    EXPECT_EQ(TextureManager::CachedTextureCount(), 0u);
    ManagedTexture* black = TextureManager::GetDefaultBlackTexture();
    EXPECT_EQ(TextureManager::GetDefaultBlackTexture(), black);
    EXPECT_EQ(TextureManager::CachedTextureCount(), 1u) << "magenta is made by the first failure only";
    EXPECT_TRUE(black->IsValid());
    EXPECT_EQ(black->GetKey(), L"DefaultBlackTexture");
    ASSERT_EQ(textest::Uploads.size(), 1u);
    EXPECT_EQ(textest::Uploads[0].firstRecordBytes, (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(black->GetResource()->GetDesc().Format, DXGI_FORMAT_R8G8B8A8_UNORM);

    // Two failed loads add two invalid entries and one shared magenta default: black + 2 + magenta
    // = 4 entries. There are 2 uploads, for black and for magenta.
    TextureManager::LoadTgaTexture(L"none.tga", false);
    TextureManager::LoadTgaTexture(L"none either.tga", false);
    EXPECT_EQ(TextureManager::CachedTextureCount(), 4u);
    EXPECT_EQ(textest::Uploads.size(), 2u);
}

TEST_F(TextureManagerTest, TextureCreateDescribesOneLevelWithTheFormatsRowPitch)
{
    struct Case {
        DXGI_FORMAT format;
        uint32_t pitch;
        LONG_PTR rowPitch;
    };
    // The row pitch is the first argument times the format's bytes per texel, not the width: 3 x 4
    // = 12, 4 x 8 = 32, 5 x 1 = 5. The slice pitch is that times the height of 3.
    const Case cases[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM, 3, 12},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, 4, 32},
        {DXGI_FORMAT_R8_UNORM, 5, 5},
    };
    // 256 bytes cover the largest case, 32 x 3 = 96.
    std::vector<uint8_t> pixels(256, 7);
    for (const Case& c : cases) {
        Texture texture;
        textest::Uploads.clear();
        texture.Create(c.pitch, 2, 3, c.format, pixels.data());
        ASSERT_NE(texture.GetResource(), nullptr);
        const auto* resource = Fake(texture.GetResource());
        EXPECT_EQ(resource->m_Desc.Dimension, D3D12_RESOURCE_DIMENSION_TEXTURE2D);
        EXPECT_EQ(resource->m_Desc.Width, 2u);
        EXPECT_EQ(resource->m_Desc.Height, 3u);
        EXPECT_EQ(resource->m_Desc.MipLevels, 1);
        EXPECT_EQ(resource->m_Desc.DepthOrArraySize, 1);
        EXPECT_EQ(resource->m_Desc.Format, c.format);
        EXPECT_EQ(resource->m_Heap.Type, D3D12_HEAP_TYPE_DEFAULT);
        EXPECT_EQ(resource->m_InitialState, D3D12_RESOURCE_STATE_COPY_DEST);
        EXPECT_EQ(resource->m_Name, L"Texture");
        ASSERT_EQ(textest::Uploads.size(), 1u);
        EXPECT_EQ(textest::Uploads[0].usageState, D3D12_RESOURCE_STATE_COPY_DEST);
        EXPECT_EQ(textest::Uploads[0].records[0].RowPitch, c.rowPitch);
        EXPECT_EQ(textest::Uploads[0].records[0].SlicePitch, c.rowPitch * 3);
        const fake::View view = ViewAt(texture.GetSRV());
        EXPECT_EQ(view.resource, texture.GetResource());
        EXPECT_FALSE(view.hasDesc) << "the default view description";

        // Made again, it keeps its descriptor slot.
        const SIZE_T handle = texture.GetSRV().ptr;
        texture.Create(c.pitch, 2, 3, c.format, pixels.data());
        EXPECT_EQ(texture.GetSRV().ptr, handle);
        texture.Destroy();
        EXPECT_EQ(texture.GetResource(), nullptr);
        EXPECT_EQ(texture.GetSRV().ptr, 0u);
    }
}

// A texture the device refuses must not keep a view handle that no view was
// written into: it takes the magenta default like any failed load.
TEST_F(TextureManagerTest, RefusedTextureCreationLeavesTheEntryInvalidShowingMagenta)
{
    // The 2 x 2 file texture is refused, and the first 1 x 1 one (the black
    // default) too; the magenta default after it is created.
    int refusedPixels = 1;
    // Only committed resources are judged, by width. Width 2 is refused every time. Through the
    // post-decrement, only the first width-1 request is refused, and later ones succeed.
    m_Device->m_CreationResult = [&](const fake::Request& request) {
        if (request.kind != fake::Creation::CommittedResource)
            return S_OK;
        const UINT64 width = request.As<D3D12_RESOURCE_DESC>().Width;
        return width == 2 || (width == 1 && refusedPixels-- > 0) ? E_OUTOFMEMORY : S_OK;
    };
    AddFile(L"big.tga", tga::Image(2, 2, 32).Bytes());

    ManagedTexture* black = TextureManager::GetDefaultBlackTexture();
    ManagedTexture* refused = TextureManager::LoadTgaTexture(L"big.tga", false);
    for (ManagedTexture* texture : {black, refused}) {
        SCOPED_TRACE(texture == black ? "black default" : "big.tga");
        EXPECT_FALSE(texture->IsValid());
        EXPECT_EQ(texture->GetResource(), nullptr);
        EXPECT_EQ(texture->GetSRV().ptr, Magenta()->GetSRV().ptr);
    }
    ManagedTexture* magenta = Magenta();
    ASSERT_TRUE(magenta->IsValid());
    EXPECT_EQ(ViewAt(magenta->GetSRV()).resource, magenta->GetResource());
    // kUnsetDescriptorHandle marks a handle with no view, so no recorded view may sit there.
    for (const fake::View& view : m_Device->m_Views)
        EXPECT_NE(view.handle, static_cast<SIZE_T>(kUnsetDescriptorHandle)) << "a view written at the unset handle";

    // Never retried.
    EXPECT_EQ(TextureManager::LoadTgaTexture(L"big.tga", false), refused);
    EXPECT_EQ(ReadsOf(L"big.tga"), 1);
    // Three creations: the refused black default, the refused big.tga and the magenta default.
    EXPECT_EQ(m_Device->m_ResourceRequests.size(), 3u);
}

TEST_F(TextureManagerTest, TextureCreateReportsARefusedTextureAndWritesNoView)
{
    const uint8_t pixel[4] = {1, 2, 3, 4};
    Texture texture;
    // With committed resources refused, Create returns false, keeps an unset handle, writes no
    // view and uploads nothing.
    m_Device->Refuse(fake::Creation::CommittedResource);
    EXPECT_FALSE(texture.Create(1, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, pixel));
    EXPECT_EQ(texture.GetResource(), nullptr);
    EXPECT_TRUE(IsUnset(texture.GetSRV()));
    EXPECT_TRUE(m_Device->m_Views.empty());
    EXPECT_TRUE(textest::Uploads.empty());

    // Clearing the hook lets creation succeed again.
    m_Device->m_CreationResult = nullptr;
    ASSERT_TRUE(texture.Create(1, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, pixel));
    EXPECT_EQ(ViewAt(texture.GetSRV()).resource, texture.GetResource());

    // Refused again, the texture lets go of what it had.
    m_Device->Refuse(fake::Creation::CommittedResource);
    EXPECT_FALSE(texture.Create(1, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, pixel));
    EXPECT_EQ(texture.GetResource(), nullptr);
    texture.Destroy();
}

TEST_F(TextureManagerTest, FilePathsResolveLexicallyAndStayInsideTheRoot)
{
    struct Case {
        std::wstring root;
        std::wstring key;
        std::wstring path; // empty: refused
    };
    // Keys are resolved lexically. Backslashes become slashes, empty and '.' segments drop out,
    // and '..' removes the segment before it. The result must stay inside the root, compared
    // segment by segment, and rooted keys and drive letters are refused.
    const Case cases[] = {
        {kRoot, L"models/stone.dds", L"Textures/models/stone.dds"},
        {kRoot, L"models\\stone.dds", L"Textures/models/stone.dds"},
        {kRoot, L"a..b/..c.dds", L"Textures/a..b/..c.dds"},
        {kRoot, L"./a.dds", L"Textures/a.dds"},
        {kRoot, L"a//b/./c.dds", L"Textures/a/b/c.dds"},
        {kRoot, L"models/../a.dds", L"Textures/a.dds"},
        // A material exported relative to its scene: out of the root and back in.
        {kRoot, L"models/../../Textures/models/floor.dds", L"Textures/models/floor.dds"},
        {kRoot, L"..\\Textures\\floor.dds", L"Textures/floor.dds"},
        {kRoot, L"../a.dds", L""},
        {kRoot, L"..\\a.dds", L""},
        {kRoot, L"models/../../a.dds", L""},
        {kRoot, L"../../Textures/a.dds", L""},
        {kRoot, L"../Textures2/a.dds", L""}, // a sibling that starts like the root
        {kRoot, L"../Textures", L""},        // the root itself names no file
        {kRoot, L"models/..", L""},
        {kRoot, L"..", L""},
        {kRoot, L"/etc/passwd", L""},
        {kRoot, L"\\a.dds", L""},
        {kRoot, L"C:/a.dds", L""},
        {kRoot, L"c:a.dds", L""},
        // Other roots: a nested one, an absolute one, and none (the working folder).
        {L"data/Textures/", L"../../data/Textures/a.dds", L"data/Textures/a.dds"},
        {L"data/Textures/", L"../../a.dds", L""},
        {L"../Textures/", L"../Textures/a.dds", L"../Textures/a.dds"},
        {L"../Textures/", L"../../Textures/a.dds", L""},
        {L"/srv/tex/", L"../tex/a.dds", L"/srv/tex/a.dds"},
        {L"/srv/tex/", L"../../../srv/a.dds", L""},
        {L"", L"a/../b.dds", L"b.dds"},
        {L"", L"../b.dds", L""},
    };
    for (const Case& c : cases) {
        // Each case sets a new root. The last one stays until TearDown shuts the manager down.
        TextureManager::Initialize(c.root);
        EXPECT_EQ(TextureManager::FilePathOf(c.key), c.path)
            << std::string(c.root.begin(), c.root.end()) << " + " << std::string(c.key.begin(), c.key.end());
    }
}

TEST_F(TextureManagerTest, NameThatComesBackIntoTheRootLoadsTheFileThere)
{
    AddFile(L"models/floor.dds", Rgba8Dds());
    // The cache key keeps the name as given plus .dds, while the read goes to the resolved path. A
    // single read in all shows that nothing else was tried.
    ManagedTexture* texture = TextureManager::LoadTexture(L"models/../../Textures/models/floor", true);
    EXPECT_TRUE(texture->IsValid());
    EXPECT_EQ(texture->GetKey(), L"models/../../Textures/models/floor.dds");
    EXPECT_EQ(ReadsOf(L"models/floor.dds"), 1);
    EXPECT_EQ(textest::Reads.size(), 1u);
}

TEST_F(TextureManagerTest, NameLeavingTheRootIsAFailedLoadWithoutAnyRead)
{
    // Files sit at both the unresolved and the resolved outside paths, so an attempt to read
    // either one would show in Reads.
    textest::Files[L"Textures/../secret.dds"] = Rgba8Dds();
    textest::Files[L"secret.dds"] = Rgba8Dds();
    ManagedTexture* texture = TextureManager::LoadTexture(L"..\\secret", false);
    EXPECT_FALSE(texture->IsValid());
    EXPECT_EQ(texture->GetSRV().ptr, Magenta()->GetSRV().ptr);
    EXPECT_TRUE(textest::Reads.empty());
}

TEST_F(TextureManagerTest, ExceptionDuringALoadLeavesTheEntryInvalidNotLoading)
{
    AddFile(L"a.tga", tga::Image(1, 1, 24).Bytes());
    int throwsLeft = 1;
    // The hook throws on the first upload only.
    textest::OnUpload = [&] {
        if (throwsLeft-- > 0)
            throw std::bad_alloc();
    };
    // The exception reaches the caller. The entry is left failed rather than loading, so the next
    // request does not wait.
    EXPECT_THROW(TextureManager::LoadTgaTexture(L"a.tga", false), std::bad_alloc);

    // A second request returns at once with the failed entry.
    ManagedTexture* texture = TextureManager::LoadTgaTexture(L"a.tga", false);
    EXPECT_FALSE(texture->IsValid());
    EXPECT_EQ(texture->GetResource(), nullptr);
    EXPECT_EQ(texture->GetSRV().ptr, Magenta()->GetSRV().ptr);
    EXPECT_TRUE(Magenta()->IsValid());
    EXPECT_EQ(ReadsOf(L"a.tga"), 1);
}

TEST_F(TextureManagerTest, ExceptionWhileMakingMagentaLeavesBothEntriesFailed)
{
    // Every upload throws, including the one for the magenta default made during the failed load,
    // so that entry ends failed too.
    textest::OnUpload = [] { throw std::bad_alloc(); };
    EXPECT_THROW(TextureManager::LoadTgaTexture(L"missing.tga", false), std::bad_alloc);
    EXPECT_FALSE(TextureManager::LoadTgaTexture(L"missing.tga", false)->IsValid());
    EXPECT_FALSE(Magenta()->IsValid());
    // Later failures find the failed magenta entry rather than waiting on it.
    EXPECT_FALSE(TextureManager::LoadTgaTexture(L"other.tga", false)->IsValid());
}

TEST_F(TextureManagerTest, SecondThreadWaitsUntilTheTextureIsFilled)
{
    AddFile(L"shared.dds", Rgba8Dds());
    // waiterReturned and waiterAsked are atomic because the loading thread polls them.
    // seenByWaiter and waiterSawValidResource are read only after join.
    std::atomic<bool> waiterReturned{false};
    ManagedTexture* seenByWaiter = nullptr;
    bool waiterSawValidResource = false;
    std::thread waiter;
    std::atomic<bool> waiterAsked{false};

    // The hook runs on the loading thread in the middle of the first load's upload. The waiter
    // therefore asks for the same key while the entry is still being filled.
    textest::OnUpload = [&] {
        // The view handle is already taken while the upload runs.
        waiter = std::thread([&] {
            waiterAsked = true;
            ManagedTexture* texture = TextureManager::LoadDdsTexture(L"shared.dds", false);
            seenByWaiter = texture;
            waiterSawValidResource = texture->IsValid() && texture->GetResource() != nullptr;
            waiterReturned = true;
        });
        // Spins until the waiter has started and is about to call the loader.
        while (!waiterAsked)
            std::this_thread::yield();
        // Give the waiter time to return early if it were going to.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(waiterReturned) << "the waiter returned before the load ended";
    };
    ManagedTexture* texture = TextureManager::LoadDdsTexture(L"shared.dds", false);
    // The hook is cleared before join so that no later upload runs it again. Running it again
    // would assign over the still-joinable waiter thread, and std::thread answers that with
    // std::terminate.
    textest::OnUpload = nullptr;
    ASSERT_TRUE(waiter.joinable());
    waiter.join();
    EXPECT_EQ(seenByWaiter, texture);
    EXPECT_TRUE(waiterSawValidResource);
    // One read shows that the waiter took the cached entry rather than loading the file again.
    EXPECT_EQ(ReadsOf(L"shared.dds"), 1);
}

} // namespace
