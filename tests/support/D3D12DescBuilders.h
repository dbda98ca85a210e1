// Short builders of the Direct3D 12 descriptions that the layer's tests fill
// in by hand: shader bytecode, descriptor ranges, root parameters and static
// samplers.
#pragma once
#include <d3d12.h>

#include <cstddef>

// N is deduced from the array, so the bytecode length is exactly the array's size. A plain pointer
// does not bind here.
template <size_t N>
D3D12_SHADER_BYTECODE Bytecode(const unsigned char (&code)[N])
{
    return D3D12_SHADER_BYTECODE{code, N};
}

// The brace order follows the struct: range type, descriptor count, base register, register space,
// offset in the table. The default offset appends the range right after the previous one in the
// same table.
inline D3D12_DESCRIPTOR_RANGE Range(D3D12_DESCRIPTOR_RANGE_TYPE type, UINT count, UINT base, UINT space = 0,
                                    UINT offset = D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND)
{
    return D3D12_DESCRIPTOR_RANGE{type, count, base, space, offset};
}

// Only the pointer to the ranges is stored. The array must outlive every use of the returned
// parameter, such as serialising the root signature.
inline D3D12_ROOT_PARAMETER Table(const D3D12_DESCRIPTOR_RANGE* ranges, UINT count,
                                  D3D12_SHADER_VISIBILITY visibility = D3D12_SHADER_VISIBILITY_ALL)
{
    D3D12_ROOT_PARAMETER p{};
    p.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    p.DescriptorTable = {count, ranges};
    p.ShaderVisibility = visibility;
    return p;
}

// `values` is the number of 32-bit constants. The braces fill ShaderRegister, RegisterSpace and
// Num32BitValues in that order.
inline D3D12_ROOT_PARAMETER Constants(UINT reg, UINT values,
                                      D3D12_SHADER_VISIBILITY visibility = D3D12_SHADER_VISIBILITY_ALL, UINT space = 0)
{
    D3D12_ROOT_PARAMETER p{};
    p.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    p.Constants = {reg, space, values};
    p.ShaderVisibility = visibility;
    return p;
}

// `type` picks the root CBV, SRV or UAV kind. Only the register and space of the Descriptor member
// are set.
inline D3D12_ROOT_PARAMETER RootView(D3D12_ROOT_PARAMETER_TYPE type, UINT reg,
                                     D3D12_SHADER_VISIBILITY visibility = D3D12_SHADER_VISIBILITY_ALL, UINT space = 0)
{
    D3D12_ROOT_PARAMETER p{};
    p.ParameterType = type;
    p.Descriptor = {reg, space};
    p.ShaderVisibility = visibility;
    return p;
}

// A static sampler with CommonStates' defaults for what it does not name.
inline D3D12_STATIC_SAMPLER_DESC StaticSampler(UINT reg, D3D12_FILTER filter, D3D12_TEXTURE_ADDRESS_MODE address,
                                               D3D12_SHADER_VISIBILITY visibility = D3D12_SHADER_VISIBILITY_ALL,
                                               D3D12_COMPARISON_FUNC comparison = D3D12_COMPARISON_FUNC_LESS_EQUAL)
{
    // Zero-initialising leaves MipLODBias and MinLOD at 0. MaxAnisotropy takes effect only with
    // anisotropic filters, and the comparison function only with comparison filters.
    D3D12_STATIC_SAMPLER_DESC s{};
    s.Filter = filter;
    s.AddressU = s.AddressV = s.AddressW = address;
    s.MaxAnisotropy = 16;
    s.ComparisonFunc = comparison;
    s.BorderColor = D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE;
    s.MaxLOD = D3D12_FLOAT32_MAX;
    s.ShaderRegister = reg;
    s.ShaderVisibility = visibility;
    return s;
}
