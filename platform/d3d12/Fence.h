// ID3D12Fence over a Vulkan timeline semaphore. D3D12 values may jump by
// far more than a timeline may move at once (the program starts its fences
// at type << 56), so the semaphore counts signals instead: the n-th signal
// sets it to n, and the fence keeps which D3D12 value each count stands for.
#pragma once
#include "d3d12/DeviceChild.h"

#include <vulkan/vulkan.h>

#include <deque>
#include <mutex>

namespace platform::d3d12 {

class Fence final : public DeviceChild<ID3D12Fence, ID3D12Object, ID3D12DeviceChild, ID3D12Pageable> {
public:
    static HRESULT Create(Device* device, UINT64 initialValue, Fence** out);
    ~Fence() override;

    UINT64 STDMETHODCALLTYPE GetCompletedValue() override;
    HRESULT STDMETHODCALLTYPE SetEventOnCompletion(UINT64 value, HANDLE event) override;
    HRESULT STDMETHODCALLTYPE Signal(UINT64 value) override;

    VkSemaphore Semaphore() const { return m_semaphore; }
    // Highest value that a submitted or CPU signal will reach.
    UINT64 IssuedValue();
    // Records a signal of `value`; false (and nothing recorded) when it is
    // not above the issued value. Gives the semaphore count to signal.
    bool IssueSignal(UINT64 value, uint64_t* count);
    // The semaphore count that reaches `value`: its signal's count when one
    // is issued, else the next signal's (after which the caller looks again).
    uint64_t CountFor(UINT64 value);

private:
    struct Issued {
        uint64_t count;
        UINT64 value;
    };
    explicit Fence(Device* device) : DeviceChild(device) {}
    void OnNameChanged() override;

    VkSemaphore m_semaphore = VK_NULL_HANDLE;
    std::mutex m_mutex;
    std::deque<Issued> m_issued; // increasing in both; front is completed
};

} // namespace platform::d3d12
