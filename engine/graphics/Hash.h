// CRC-32C (Castagnoli) over description bytes, and the cache that shares
// device objects between equal descriptions.
//
// The register is seeded with kHashSeed and neither inverted at the start nor
// at the end, so Crc32c(b, Crc32c(a, seed)) == Crc32c(a + b, seed).
#pragma once

#include <wrl/client.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

constexpr uint32_t kHashSeed = 0x811C9DC5;

// Uses the processor's crc32 instruction where there is one; the result is
// the same as the bytewise definition for any length and alignment.
uint32_t Crc32c(const void* data, size_t size, uint32_t crc = kHashSeed);

// The bytes a cache compares on a hit; collected in hashing order.
class DescriptionKey {
public:
    template <class T>
    void Append(const T& value)
    {
        Append(&value, sizeof(T));
    }
    void Append(const void* data, size_t size)
    {
        if (size == 0)
            return;
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
    }

    uint32_t Hash() const { return Crc32c(m_Bytes.data(), m_Bytes.size()); }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

// Device objects keyed by the hash of their description (widened to 64 bits).
// A hit is only taken when the stored description matches byte for byte, so
// two descriptions that collide get objects of their own. The lock covers the
// lookup and the insertion of an empty entry; creation runs outside it and a
// finaliser that finds an entry still being created yields until it is filled
// or its creation has failed. A failed entry is removed.
template <class Object>
class DescriptionCache {
public:
    using Creator = std::function<HRESULT(Microsoft::WRL::ComPtr<Object>& created)>;

    struct Result {
        Object* object = nullptr; // the cache holds the reference
        HRESULT hr = E_FAIL;
        bool created = false; // by this call
    };

    Result FindOrCreate(uint32_t hash, const std::vector<uint8_t>& key, const Creator& create)
    {
        std::shared_ptr<Entry> entry;
        bool creator = false;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            std::vector<std::shared_ptr<Entry>>& bucket = m_Entries[hash];
            for (const std::shared_ptr<Entry>& candidate : bucket) {
                if (candidate->key == key) {
                    entry = candidate;
                    break;
                }
            }
            if (entry == nullptr) {
                entry = std::make_shared<Entry>();
                entry->key = key;
                bucket.push_back(entry);
                creator = true;
            }
        }
        return creator ? Fill(hash, entry, create) : Wait(*entry);
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Entries.clear();
    }

    // Entries, created or being created.
    size_t Size()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        size_t count = 0;
        for (const auto& bucket : m_Entries)
            count += bucket.second.size();
        return count;
    }

private:
    enum State : int { kCreating, kReady, kFailed };

    struct Entry {
        std::vector<uint8_t> key;
        Microsoft::WRL::ComPtr<Object> object;
        std::atomic<int> state{kCreating};
        HRESULT hr = E_FAIL;
    };

    Result Fill(uint32_t hash, const std::shared_ptr<Entry>& entry, const Creator& create)
    {
        Microsoft::WRL::ComPtr<Object> created;
        HRESULT hr = create(created);
        if (SUCCEEDED(hr) && created == nullptr)
            hr = E_FAIL;
        entry->hr = hr;
        Result result;
        result.hr = hr;
        if (FAILED(hr)) {
            // Later finalisers try anew instead of waiting on an entry nobody fills.
            Remove(hash, entry);
            entry->state.store(kFailed, std::memory_order_release);
            return result;
        }
        entry->object = created;
        entry->state.store(kReady, std::memory_order_release);
        result.object = entry->object.Get();
        result.created = true;
        return result;
    }

    void Remove(uint32_t hash, const std::shared_ptr<Entry>& entry)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto found = m_Entries.find(hash);
        if (found == m_Entries.end())
            return;
        std::vector<std::shared_ptr<Entry>>& bucket = found->second;
        for (auto it = bucket.begin(); it != bucket.end(); ++it) {
            if (*it == entry) {
                bucket.erase(it);
                break;
            }
        }
        if (bucket.empty())
            m_Entries.erase(found);
    }

    static Result Wait(Entry& entry)
    {
        while (entry.state.load(std::memory_order_acquire) == kCreating)
            std::this_thread::yield();
        Result result;
        result.hr = entry.hr;
        if (entry.state.load(std::memory_order_acquire) == kReady)
            result.object = entry.object.Get();
        return result;
    }

    std::mutex m_Mutex;
    std::map<uint64_t, std::vector<std::shared_ptr<Entry>>> m_Entries;
};
