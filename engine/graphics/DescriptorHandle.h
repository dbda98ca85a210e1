// A CPU and a GPU descriptor handle that move together through a heap.
#pragma once

#include <d3d12.h>

#include <cstdint>

// Every descriptor handle member holds all bits set until a view is created in it.
constexpr uint64_t kUnsetDescriptorHandle = ~0ull;

constexpr D3D12_CPU_DESCRIPTOR_HANDLE UnsetCpuHandle() { return {static_cast<SIZE_T>(kUnsetDescriptorHandle)}; }

constexpr bool IsUnset(D3D12_CPU_DESCRIPTOR_HANDLE handle)
{
    return handle.ptr == static_cast<SIZE_T>(kUnsetDescriptorHandle);
}

class DescriptorHandle {
public:
    DescriptorHandle() = default;
    DescriptorHandle(D3D12_CPU_DESCRIPTOR_HANDLE cpu, D3D12_GPU_DESCRIPTOR_HANDLE gpu) : m_Cpu(cpu), m_Gpu(gpu) {}

    // An unset member stays unset, so a CPU-only handle never gains a bogus GPU address.
    DescriptorHandle operator+(uint64_t byteOffset) const
    {
        DescriptorHandle moved = *this;
        if (!IsUnset(moved.m_Cpu))
            moved.m_Cpu.ptr += static_cast<SIZE_T>(byteOffset);
        if (moved.m_Gpu.ptr != kUnsetDescriptorHandle)
            moved.m_Gpu.ptr += byteOffset;
        return moved;
    }

    D3D12_CPU_DESCRIPTOR_HANDLE GetCpuHandle() const { return m_Cpu; }
    D3D12_GPU_DESCRIPTOR_HANDLE GetGpuHandle() const { return m_Gpu; }
    bool IsNull() const { return IsUnset(m_Cpu); }
    bool IsShaderVisible() const { return m_Gpu.ptr != kUnsetDescriptorHandle; }

private:
    D3D12_CPU_DESCRIPTOR_HANDLE m_Cpu = UnsetCpuHandle();
    D3D12_GPU_DESCRIPTOR_HANDLE m_Gpu = {kUnsetDescriptorHandle};
};
