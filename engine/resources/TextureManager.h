// Read-only textures loaded from files once and shared by name for the rest
// of the program. A name is tried as a DDS file, then as a TGA file, under
// one root; a texture that cannot be loaded shows the 1x1 magenta texture,
// is marked invalid and is never tried again.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <utility>

#include "engine/resources/Texture.h"

class ManagedTexture : public Texture {
    friend class TextureLoad;

public:
    explicit ManagedTexture(const std::wstring& fileName) : m_MapKey(fileName) {}

    // Returns once the creating caller has finished, loaded or not.
    void WaitUntilLoaded();
    // Shows the magenta default from now on; keeps no resource of its own.
    void MarkInvalid();

    bool IsValid() const { return m_IsValid.load(std::memory_order_acquire); }
    const std::wstring& GetKey() const { return m_MapKey; }

private:
    std::wstring m_MapKey;
    std::atomic<bool> m_IsValid{true};
    // Set until the caller that created the entry has filled it, so other
    // callers never see a half-made texture (the view handle is taken before
    // a DDS is read).
    std::atomic<bool> m_IsLoading{true};
};

namespace TextureManager {

constexpr wchar_t kDefaultBlackKey[] = L"DefaultBlackTexture";
constexpr wchar_t kDefaultMagentaKey[] = L"DefaultMagentaTexture";

void Initialize(const std::wstring& textureLibRoot);
void Shutdown();

// Never null: a failed load hands back the invalid texture.
ManagedTexture* LoadTexture(const std::wstring& baseName, bool sRGB);
ManagedTexture* LoadDdsTexture(const std::wstring& fileName, bool sRGB);
ManagedTexture* LoadTgaTexture(const std::wstring& fileName, bool sRGB);
ManagedTexture* GetDefaultBlackTexture();

// The entry of that key, inserted when absent; `second` is true for the one
// caller that inserted it and must load it.
std::pair<ManagedTexture*, bool> FindOrCreate(const std::wstring& key);

// The file path of a cache key: root + key with '\' read as '/', resolved
// lexically ("." and ".." segments gone). Empty for an absolute key and for
// one that ends outside the root.
std::wstring FilePathOf(const std::wstring& key);

size_t CachedTextureCount();

} // namespace TextureManager
