/*
 * Implements the private-data store behind D3D12 objects and the narrowing of debug names. Entries
 * live in a vector, at most one per GUID, because each setter removes the old entry first. An
 * entry holds either copied bytes or an interface it has AddRef'd. Set, SetInterface and Get take
 * the mutex, and the helpers Remove and Clear expect it to be held already or the store to be
 * going away.
 */
#include "d3d12/ComObject.h"

namespace platform {

// Releases the held interface, if any, before erasing the entry, so replacing an interface never
// leaks its reference.
void PrivateDataStore::Remove(REFGUID guid)
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (!(m_entries[i].guid == guid))
            continue;
        if (m_entries[i].object)
            m_entries[i].object->Release();
        m_entries.erase(m_entries.begin() + ptrdiff_t(i));
        return;
    }
}

void PrivateDataStore::Clear()
{
    for (Entry& e : m_entries)
        if (e.object)
            e.object->Release();
    m_entries.clear();
}

HRESULT PrivateDataStore::Set(REFGUID guid, UINT size, const void* data)
{
    std::lock_guard lock(m_mutex);
    Remove(guid);
    // Zero size or null data only deletes the entry.
    if (size == 0 || !data)
        return S_OK;
    Entry e{guid, {}, nullptr};
    e.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    m_entries.push_back(std::move(e));
    return S_OK;
}

HRESULT PrivateDataStore::SetInterface(REFGUID guid, const IUnknown* object)
{
    std::lock_guard lock(m_mutex);
    Remove(guid);
    if (!object)
        return S_OK;
    // The store keeps its own reference until the entry is replaced or removed, or the store is
    // destroyed.
    IUnknown* held = const_cast<IUnknown*>(object);
    held->AddRef();
    m_entries.push_back(Entry{guid, {}, held});
    return S_OK;
}

HRESULT PrivateDataStore::Get(REFGUID guid, UINT* size, void* data)
{
    if (!size)
        return E_INVALIDARG;
    std::lock_guard lock(m_mutex);
    for (Entry& e : m_entries) {
        if (!(e.guid == guid))
            continue;
        UINT needed = e.object ? UINT(sizeof(IUnknown*)) : UINT(e.bytes.size());
        // A null data pointer asks only for the size.
        if (!data) {
            *size = needed;
            return S_OK;
        }
        // When the buffer is too small, the needed size is written back together with
        // DXGI_ERROR_MORE_DATA.
        if (*size < needed) {
            *size = needed;
            return DXGI_ERROR_MORE_DATA;
        }
        *size = needed;
        if (e.object) {
            // The caller receives its own reference and must release it.
            e.object->AddRef();
            std::memcpy(data, &e.object, sizeof(IUnknown*));
        } else {
            std::memcpy(data, e.bytes.data(), needed);
        }
        return S_OK;
    }
    *size = 0;
    return DXGI_ERROR_NOT_FOUND;
}

// Keeps printable ASCII from 0x20 to 0x7E and maps every other character to '?', one output char
// per wchar_t, so L"a\tb" becomes "a?b".
std::string NarrowName(const std::wstring& name)
{
    std::string out;
    out.reserve(name.size());
    for (wchar_t c : name)
        out.push_back(c >= 0x20 && c < 0x7f ? char(c) : '?');
    return out;
}

} // namespace platform
