// IDXGIObject's private data over the shared COM plumbing.
#pragma once
#include <dxgi1_6.h>

#include "d3d12/ComObject.h"

namespace platform::dxgi {

// Adds IDXGIObject's private data and parent to the shared ComObject for any DXGI interface. The
// private-data calls forward to one PrivateDataStore. GetParent clears the output, then asks the
// stored parent for the requested interface, or gives E_NOINTERFACE when none was set. SetParent
// references the new parent before releasing the old one, so setting the same parent again never
// drops its count to zero; the destructor releases whatever parent is held.
template <class Interface, class... Chain>
class DxgiObject : public ComObject<Interface, Chain...> {
public:
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT size, const void* data) override
    {
        return m_privateData.Set(guid, size, data);
    }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID guid, const IUnknown* object) override
    {
        return m_privateData.SetInterface(guid, object);
    }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* size, void* data) override
    {
        return m_privateData.Get(guid, size, data);
    }
    HRESULT STDMETHODCALLTYPE GetParent(REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        return m_parent ? m_parent->QueryInterface(riid, out) : E_NOINTERFACE;
    }

protected:
    ~DxgiObject() override
    {
        if (m_parent)
            m_parent->Release();
    }
    void SetParent(IUnknown* parent)
    {
        if (parent)
            parent->AddRef();
        if (m_parent)
            m_parent->Release();
        m_parent = parent;
    }

private:
    PrivateDataStore m_privateData;
    IUnknown* m_parent = nullptr;
};

} // namespace platform::dxgi
