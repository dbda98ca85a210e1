/*
 * Keeps one shared entry per key in a mutex-guarded map. The mutex covers only lookup and
 * insertion. FindOrCreate picks the single caller that loads a new entry; that caller fills it
 * outside the lock through a TextureLoad, while every other caller spins in WaitUntilLoaded until
 * the entry's loading flag drops. A failed load points the entry at the magenta default, which is
 * created lazily by the same find-then-load path. FilePathOf turns keys into paths that must stay
 * under the root.
 */
#include "engine/resources/TextureManager.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/framework/FileReader.h"
#include "engine/graphics/CpuDescriptorAllocator.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/DDSTextureLoader.h"
#include "engine/resources/TgaReader.h"

namespace {

// Set by Initialize and read by FilePathOf without taking the mutex.
std::wstring s_RootPath;
// Entries live on the heap, so the raw pointers handed out stay valid until Shutdown clears the
// map.
std::map<std::wstring, std::unique_ptr<ManagedTexture>> s_TextureCache;
// Never held during a load: MarkInvalid calls FindOrCreate again, and this non-recursive mutex
// would deadlock.
std::mutex s_Mutex;

// Bytes are R, G, B, A in an R8G8B8A8_UNORM pixel.
constexpr uint8_t kBlackPixel[4] = {0, 0, 0, 0};
constexpr uint8_t kMagentaPixel[4] = {255, 0, 255, 0};

std::wstring WithForwardSlashes(std::wstring path)
{
    std::replace(path.begin(), path.end(), L'\\', L'/');
    return path;
}

bool IsAbsolute(const std::wstring& path)
{
    // A leading '/' or a drive letter such as "C:" makes a key absolute.
    return (!path.empty() && path[0] == L'/') || (path.size() >= 2 && path[1] == L':');
}

// The '/'-separated segments of a path with "." and empty segments gone and
// each ".." taking back the segment before it, as far as one exists; a ".."
// that has none to take stays, so a path that climbs out keeps saying so.
std::vector<std::wstring> LexicalSegments(const std::wstring& path)
{
    std::vector<std::wstring> segments;
    size_t start = 0;
    // The loop also runs at start == size, so the last segment after a final '/' is seen. For
    // example "a/./b/../c" gives [a, c], and "../x" gives ["..", "x"].
    while (start <= path.size()) {
        size_t end = path.find(L'/', start);
        if (end == std::wstring::npos)
            end = path.size();
        const std::wstring segment = path.substr(start, end - start);
        if (segment == L"..") {
            if (!segments.empty() && segments.back() != L"..")
                segments.pop_back();
            else
                segments.push_back(segment);
        } else if (!segment.empty() && segment != L".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    return segments;
}

} // namespace

// Runs one creating caller's load and ends the entry's loading state however
// the load ends, so no waiter spins forever. A load cut short by an exception
// leaves the texture invalid.
class TextureLoad {
public:
    // Counts the exceptions already in flight, so the destructor reacts only to one thrown during
    // this load.
    TextureLoad(ManagedTexture& texture, bool isMagenta)
        : m_Texture(texture), m_IsMagenta(isMagenta), m_Exceptions(std::uncaught_exceptions())
    {
    }
    ~TextureLoad()
    {
        if (std::uncaught_exceptions() > m_Exceptions)
            Abandon();
        // Release pairs with the acquire in WaitUntilLoaded, so waiters see the finished resource
        // and handle.
        m_Texture.m_IsLoading.store(false, std::memory_order_release);
    }
    TextureLoad(const TextureLoad&) = delete;
    TextureLoad& operator=(const TextureLoad&) = delete;

    void FromDds(bool sRGB)
    {
        const FileReader::ByteArray bytes = Read();
        // A missing file, or a key outside the root, arrives here as an empty byte array.
        if (bytes->empty())
            return m_Texture.MarkInvalid();

        // The loader writes the view into this slot, so it must be held before the call.
        if (m_Texture.NeedsViewHandle())
            m_Texture.m_hCpuDescriptorHandle =
                Graphics::CpuDescriptorAllocators[D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV].Allocate(1);
        // GetAddressOf does not release, so any earlier resource is dropped first.
        m_Texture.m_pResource = nullptr;
        const HRESULT hr = LoadDdsFromMemory(Graphics::Device, bytes->data(), bytes->size(), 0, sRGB,
                                             m_Texture.m_pResource.GetAddressOf(), m_Texture.m_hCpuDescriptorHandle);
        if (FAILED(hr))
            return m_Texture.MarkInvalid();
        // The reader's upload left the texture ready for shaders.
        m_Texture.m_UsageState = D3D12_RESOURCE_STATE_GENERIC_READ;
        m_Texture.m_pResource->SetName(m_Texture.GetKey().c_str());
    }

    void FromTga(bool sRGB)
    {
        const FileReader::ByteArray bytes = Read();
        Tga::Image image;
        // Also false for empty data, so a missing TGA ends the same way.
        if (!Tga::Read(bytes->data(), bytes->size(), image))
            return m_Texture.MarkInvalid();

        const DXGI_FORMAT format = sRGB ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB : DXGI_FORMAT_R8G8B8A8_UNORM;
        // The reader's rows are packed with no padding, so the pitch in pixels equals the width.
        if (!m_Texture.Create(image.width, image.width, image.height, format, image.pixels.data()))
            return m_Texture.MarkInvalid();
        m_Texture.m_pResource->SetName(m_Texture.GetKey().c_str());
    }

    void FromPixel(const uint8_t (&pixel)[4])
    {
        // Failure goes through Abandon, which keeps the magenta entry from pointing at itself.
        if (!m_Texture.Create(1, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, pixel))
            Abandon();
    }

private:
    FileReader::ByteArray Read() const
    {
        const std::wstring path = TextureManager::FilePathOf(m_Texture.GetKey());
        // An empty path means the key is absolute or ends outside the root.
        return path.empty() ? FileReader::EmptyFile : FileReader::ReadFile(path);
    }

    // The entry shows the magenta default; the magenta default itself is
    // left invalid with no view.
    void Abandon()
    {
        // The magenta default cannot point at itself, and a second failure
        // must not escape a destructor.
        if (!m_IsMagenta) {
            try {
                m_Texture.MarkInvalid();
                return;
            } catch (...) {
            }
        }
        // The magenta entry, or an entry whose MarkInvalid threw, keeps its current handle but
        // holds no resource.
        m_Texture.m_pResource = nullptr;
        m_Texture.m_IsValid.store(false, std::memory_order_release);
    }

    ManagedTexture& m_Texture;
    bool m_IsMagenta;
    int m_Exceptions;
};

void ManagedTexture::WaitUntilLoaded()
{
    // There is no timeout; the spin ends because the TextureLoad destructor always clears the
    // flag.
    while (m_IsLoading.load(std::memory_order_acquire))
        std::this_thread::yield();
}

void ManagedTexture::MarkInvalid()
{
    // The first failure anywhere creates the magenta entry and loads it here; later failures wait
    // for it instead.
    auto [magenta, created] = TextureManager::FindOrCreate(TextureManager::kDefaultMagentaKey);
    if (created) {
        TextureLoad load(*magenta, true);
        load.FromPixel(kMagentaPixel);
    } else {
        magenta->WaitUntilLoaded();
    }
    m_pResource = nullptr;
    // Shares the magenta entry's descriptor slot rather than writing a view of its own.
    m_hCpuDescriptorHandle = magenta->GetSRV();
    m_IsValid.store(false, std::memory_order_release);
}

namespace TextureManager {

void Initialize(const std::wstring& textureLibRoot) { s_RootPath = textureLibRoot; }

void Shutdown()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    // Destroys every entry, so every pointer handed out earlier is no longer usable.
    s_TextureCache.clear();
}

std::pair<ManagedTexture*, bool> FindOrCreate(const std::wstring& key)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    auto iter = s_TextureCache.find(key);
    if (iter != s_TextureCache.end())
        return {iter->second.get(), false};
    // The new entry starts with its loading flag set, so callers that find it before it is filled
    // wait.
    auto inserted = s_TextureCache.emplace(key, std::make_unique<ManagedTexture>(key));
    return {inserted.first->second.get(), true};
}

ManagedTexture* LoadTexture(const std::wstring& baseName, bool sRGB)
{
    // A failed DDS stays cached as invalid under its ".dds" key, so later calls go straight on to
    // the TGA entry.
    ManagedTexture* texture = LoadDdsTexture(baseName + L".dds", sRGB);
    if (texture->IsValid())
        return texture;
    // When both fail, the invalid TGA entry, showing magenta, is returned.
    return LoadTgaTexture(baseName + L".tga", sRGB);
}

ManagedTexture* LoadDdsTexture(const std::wstring& fileName, bool sRGB)
{
    auto [texture, created] = FindOrCreate(fileName);
    if (!created) {
        texture->WaitUntilLoaded();
        return texture;
    }
    // The destructor clears the loading flag even if the load throws.
    TextureLoad load(*texture, false);
    load.FromDds(sRGB);
    return texture;
}

ManagedTexture* LoadTgaTexture(const std::wstring& fileName, bool sRGB)
{
    auto [texture, created] = FindOrCreate(fileName);
    if (!created) {
        texture->WaitUntilLoaded();
        return texture;
    }
    TextureLoad load(*texture, false);
    load.FromTga(sRGB);
    return texture;
}

ManagedTexture* GetDefaultBlackTexture()
{
    auto [texture, created] = FindOrCreate(kDefaultBlackKey);
    if (!created) {
        texture->WaitUntilLoaded();
        return texture;
    }
    TextureLoad load(*texture, false);
    // If this fails, Abandon points the black entry at the magenta default.
    load.FromPixel(kBlackPixel);
    return texture;
}

std::wstring FilePathOf(const std::wstring& key)
{
    const std::wstring name = WithForwardSlashes(key);
    if (IsAbsolute(name))
        return {};

    // Exported materials name their textures relative to the scene, so a key
    // may climb out of the root and come back in; only where it ends counts.
    const std::wstring root = WithForwardSlashes(s_RootPath);
    // With root "tex" and key "../tex/a.dds", the joined segments are [tex, a.dds]. They are
    // longer than [tex], start with it and hold no "..", so the key passes. With key
    // "../other/a.dds" the segments are [other, a.dds] and the path comes back empty.
    const std::vector<std::wstring> rootSegments = LexicalSegments(root);
    const std::vector<std::wstring> segments = LexicalSegments(root + L"/" + name);
    if (segments.size() <= rootSegments.size()
        || !std::equal(rootSegments.begin(), rootSegments.end(), segments.begin())
        || std::find(segments.begin() + rootSegments.size(), segments.end(), L"..") != segments.end())
        return {};

    // The segments lose a leading '/', so it is taken back from the root; a drive root like "C:/t"
    // keeps "C:" as its first segment.
    std::wstring path = !root.empty() && root[0] == L'/' ? L"/" : L"";
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i > 0)
            path += L'/';
        path += segments[i];
    }
    return path;
}

size_t CachedTextureCount()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    // The count includes the default textures and the invalid entries.
    return s_TextureCache.size();
}

} // namespace TextureManager
