// COM plumbing shared by every object of the Direct3D 12 and DXGI layers:
// reference counting, QueryInterface over one interface chain, private data
// and debug names.
#pragma once
#include <d3d12.h>
#include <dxguids/dxguids.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

template <class... I>
bool IsAnyIid(REFIID riid)
{
    return ((riid == __uuidof(I)) || ...);
}

// Storage behind Get/SetPrivateData(Interface).
class PrivateDataStore {
public:
    ~PrivateDataStore() { Clear(); }

    HRESULT Set(REFGUID guid, UINT size, const void* data);
    HRESULT SetInterface(REFGUID guid, const IUnknown* object);
    HRESULT Get(REFGUID guid, UINT* size, void* data);

private:
    struct Entry {
        GUID guid;
        std::vector<uint8_t> bytes;
        IUnknown* object = nullptr;
    };
    void Remove(REFGUID guid);
    void Clear();

    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

// IUnknown over the interface chain Chain... ending in Interface. Every
// interface of the chain shares the object's address, so one static_cast
// serves them all.
template <class Interface, class... Chain>
class ComObject : public Interface {
public:
    virtual ~ComObject() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!IsAnyIid<IUnknown, Chain..., Interface>(riid))
            return E_NOINTERFACE;
        this->AddRef();
        *out = static_cast<Interface*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return m_refs.fetch_add(1) + 1; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG left = m_refs.fetch_sub(1) - 1;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    std::atomic<ULONG> m_refs{1};
};

// ID3D12Object's private data and name. OnNameChanged lets a class forward
// the name to its Vulkan objects.
template <class Interface, class... Chain>
class D3D12Object : public ComObject<Interface, Chain...> {
public:
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* size, void* data) override
    {
        return m_privateData.Get(guid, size, data);
    }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT size, const void* data) override
    {
        return m_privateData.Set(guid, size, data);
    }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID guid, const IUnknown* object) override
    {
        return m_privateData.SetInterface(guid, object);
    }
    HRESULT STDMETHODCALLTYPE SetName(LPCWSTR name) override
    {
        m_name = name ? name : L"";
        OnNameChanged();
        return S_OK;
    }
    const std::wstring& Name() const { return m_name; }

protected:
    virtual void OnNameChanged() {}

    PrivateDataStore m_privateData;
    std::wstring m_name;
};

// Narrow copy of a debug name for Vulkan (non-ASCII becomes '?').
std::string NarrowName(const std::wstring& name);

} // namespace platform
