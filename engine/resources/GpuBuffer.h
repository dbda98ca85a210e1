// Committed buffers in GPU-local memory with a shader-resource and an
// unordered-access view, optionally filled at creation. The views live in CPU
// descriptor handles taken once and rewritten on every re-creation.
#pragma once

#include <d3d12.h>
#include <wrl/client.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/graphics/DescriptorHandle.h"
#include "engine/resources/GpuResource.h"

class CommandRecorder;

// Resources dropped while the GPU may still read them. Each waits until every
// queue has completed the work submitted before it was dropped; with no
// queues running it is released at once.
namespace RetiredResources {

void Retire(Microsoft::WRL::ComPtr<ID3D12Resource>&& resource);
// Releases the resources whose work has completed.
void ReleaseCompleted();
// Releases everything; for when all queues are idle or gone.
void ReleaseAll();
size_t PendingCount();

} // namespace RetiredResources

class GpuBuffer : public GpuResource {
public:
    GpuBuffer() = default;
    GpuBuffer(const GpuBuffer& other) = default;
    virtual ~GpuBuffer();

    // Hands the resource to the retired list rather than freeing it under the GPU.
    void Destroy() override;

    // False when the size does not fit 32 bits or the device made no
    // resource; the buffer is then left without one and nothing is uploaded.
    bool Create(const std::wstring& name, uint32_t elementCount, uint32_t elementSize,
                const void* initialData = nullptr);

    D3D12_CPU_DESCRIPTOR_HANDLE GetSrv() const { return m_SRV; }
    D3D12_CPU_DESCRIPTOR_HANDLE GetUav() const { return m_UAV; }
    uint64_t GetBufferSize() const { return m_BufferSize; }
    uint32_t GetElementCount() const { return m_ElementCount; }
    uint32_t GetElementSize() const { return m_ElementSize; }
    D3D12_RESOURCE_FLAGS GetResourceFlags() const { return m_ResourceFlags; }

protected:
    virtual void CreateViews() = 0;

    static D3D12_CPU_DESCRIPTOR_HANDLE TakeViewHandleIfUnset(D3D12_CPU_DESCRIPTOR_HANDLE handle);

    D3D12_CPU_DESCRIPTOR_HANDLE m_UAV = UnsetCpuHandle();
    D3D12_CPU_DESCRIPTOR_HANDLE m_SRV = UnsetCpuHandle();
    uint64_t m_HeapGeneration = 0;
    uint64_t m_BufferSize = 0;
    uint32_t m_ElementCount = 0;
    uint32_t m_ElementSize = 0;
    D3D12_RESOURCE_FLAGS m_ResourceFlags = D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
};

// Raw 32-bit views over the whole buffer.
class ByteAddressBuffer : public GpuBuffer {
protected:
    void CreateViews() override;
};

class IndirectArgsBuffer : public ByteAddressBuffer {};

class StructuredBuffer : public GpuBuffer {
public:
    StructuredBuffer() = default;
    StructuredBuffer(const StructuredBuffer& other) = default;
    ~StructuredBuffer() override;

    void Destroy() override;

    ByteAddressBuffer& GetCounterBuffer() { return m_CounterBuffer; }
    // Moves the counter to GENERIC_READ on the recorder.
    D3D12_CPU_DESCRIPTOR_HANDLE GetCounterSrv(CommandRecorder& recorder);

protected:
    void CreateViews() override;

    ByteAddressBuffer m_CounterBuffer;
};

class TypedBuffer : public GpuBuffer {
public:
    explicit TypedBuffer(DXGI_FORMAT format) : m_DataFormat(format) {}

    DXGI_FORMAT GetFormat() const { return m_DataFormat; }

protected:
    void CreateViews() override;

    DXGI_FORMAT m_DataFormat;
};
