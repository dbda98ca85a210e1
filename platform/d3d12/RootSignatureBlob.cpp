/*
 * Validates D3D12 root signature descriptions, writes them as a flat blob of 32-bit words, and
 * parses such blobs back into a RootSignatureDescription that owns its parameters, ranges and
 * static samplers. SerializeRootSignatureDesc validates first, then writes a header, one
 * fixed-size record per parameter, every table's ranges in parameter order, and one record per
 * static sampler. ParseRootSignatureBlob reads the same layout, checks the counts against the byte
 * size before allocating, relinks each table's range pointer into its own storage, and runs the
 * same validation on the result. Validation gathers every register claim into Binding records and
 * rejects two claims of one class and space whose registers and visibilities meet. MemoryBlob is
 * the reference-counted ID3DBlob that D3D12SerializeRootSignature returns for both the blob and
 * the error text.
 */
#include "RootSignatureBlob.h"

#include "shader/ShaderBindings.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

using ShaderBindings::RegisterClass;

constexpr uint32_t kBlobMagic = 0x53525643; // "CVRS"
constexpr uint32_t kBlobFormatVersion = 1;
// Header words, in write order: magic, format version, total byte size, flags, parameter count,
// range count, static sampler count, and a reserved word that must be zero.
constexpr uint32_t kHeaderWords = 8;
// Parameter record: type, visibility, three type-dependent words a, b, c, and a padding word that
// must be zero.
constexpr uint32_t kParameterWords = 6;
// Range record: type, NumDescriptors, BaseShaderRegister, RegisterSpace,
// OffsetInDescriptorsFromTableStart.
constexpr uint32_t kRangeWords = 5;
// Static sampler record: filter, three address modes, MipLODBias, MaxAnisotropy, comparison,
// border colour, MinLOD, MaxLOD, register, space, visibility.
constexpr uint32_t kSamplerWords = 13;

// Caps three things: the number of parameters, the Num32BitValues of one constants parameter, and
// the summed cost of all parameters.
constexpr uint32_t kMaxRootCost = 64; // DWORDs
constexpr uint32_t kMaxStaticSamplers = 2032;
constexpr uint32_t kMaxAnisotropy = 16;
// Visibility values above this one are refused as unknown, for parameters and static samplers
// alike.
constexpr uint32_t kMaxVisibility = D3D12_SHADER_VISIBILITY_MESH;
// A NumDescriptors of this value means an unbounded range, which is refused; it also caps the end
// offset of any range.
constexpr uint32_t kUnboundedRange = 0xFFFFFFFFu;
// Filter encoding: min/mag/mip linear bits 4/2/0, anisotropic bit 6, reduction in bits 7-8.
constexpr uint32_t kFilterBits = 0x1D5;
// An anisotropic filter is accepted only when both the min and mag linear bits are also set.
constexpr uint32_t kFilterAnisotropicBit = 0x40;
constexpr uint32_t kFilterMinMagLinear = 0x14;
// Any flag bit outside this set makes ValidateRootSignatureDesc refuse the description.
constexpr uint32_t kKnownFlags = D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT |
                                 D3D12_ROOT_SIGNATURE_FLAG_DENY_VERTEX_SHADER_ROOT_ACCESS |
                                 D3D12_ROOT_SIGNATURE_FLAG_DENY_HULL_SHADER_ROOT_ACCESS |
                                 D3D12_ROOT_SIGNATURE_FLAG_DENY_DOMAIN_SHADER_ROOT_ACCESS |
                                 D3D12_ROOT_SIGNATURE_FLAG_DENY_GEOMETRY_SHADER_ROOT_ACCESS |
                                 D3D12_ROOT_SIGNATURE_FLAG_DENY_PIXEL_SHADER_ROOT_ACCESS |
                                 D3D12_ROOT_SIGNATURE_FLAG_ALLOW_STREAM_OUTPUT |
                                 D3D12_ROOT_SIGNATURE_FLAG_DENY_AMPLIFICATION_SHADER_ROOT_ACCESS |
                                 D3D12_ROOT_SIGNATURE_FLAG_DENY_MESH_SHADER_ROOT_ACCESS;

// ---------------------------------------------------------------- validation

struct Binding {
    // One register claim: class, space, first register and count, the visibility it applies to,
    // and a label used in error messages.
    RegisterClass kind;
    uint32_t space;
    uint32_t first;
    uint32_t count;
    D3D12_SHADER_VISIBILITY visibility;
    std::string what;
};

// Always returns false, so checks can `return Fail(...)`; ValidateRootSignatureDesc turns it into
// E_INVALIDARG with the comma operator.
bool Fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

bool CheckRegisters(RegisterClass kind, uint32_t reg, uint32_t space, uint32_t count, const std::string& what,
                    std::string& error) {
    // The space is checked first, so the mapping check below only ever sees a space inside the
    // supported range.
    if (space >= ShaderBindings::kRegisterSpaceCount)
        return Fail(error, what + ": register space " + std::to_string(space) + " is beyond the supported " +
                               std::to_string(ShaderBindings::kRegisterSpaceCount));
    if (!ShaderBindings::IsMappable(kind, reg, space, count))
        return Fail(error, what + ": registers " + std::to_string(reg) + "+" + std::to_string(count) +
                               " exceed the " + std::to_string(ShaderBindings::RegisterCount(kind)) +
                               " registers of their class");
    return true;
}

// Two claims can only collide in a stage both can reach: ALL meets every visibility, while PIXEL
// and VERTEX never meet.
bool VisibilitiesMeet(D3D12_SHADER_VISIBILITY a, D3D12_SHADER_VISIBILITY b) {
    return a == b || a == D3D12_SHADER_VISIBILITY_ALL || b == D3D12_SHADER_VISIBILITY_ALL;
}

// Compares every pair, so the cost is quadratic in the number of claims, and only the first
// colliding pair is reported.
bool CheckOverlaps(const std::vector<Binding>& bindings, std::string& error) {
    for (size_t i = 0; i < bindings.size(); ++i) {
        for (size_t j = i + 1; j < bindings.size(); ++j) {
            const Binding& a = bindings[i];
            const Binding& b = bindings[j];
            if (a.kind != b.kind || a.space != b.space || !VisibilitiesMeet(a.visibility, b.visibility)) continue;
            // Half-open intervals: a at 2 with count 3 covers 2..4. b at 4 with count 1 gives 2 <
            // 5 and 4 < 5, an overlap; b at 5 gives 5 < 5, which is false.
            if (a.first < b.first + b.count && b.first < a.first + a.count)
                return Fail(error, a.what + " overlaps the registers of " + b.what);
        }
    }
    return true;
}

// The default arm is reached only by SAMPLER, because CheckTable refuses larger range types before
// calling.
RegisterClass ClassOfRange(D3D12_DESCRIPTOR_RANGE_TYPE type) {
    switch (type) {
    case D3D12_DESCRIPTOR_RANGE_TYPE_SRV: return RegisterClass::Srv;
    case D3D12_DESCRIPTOR_RANGE_TYPE_UAV: return RegisterClass::Uav;
    case D3D12_DESCRIPTOR_RANGE_TYPE_CBV: return RegisterClass::Cbv;
    default: return RegisterClass::Sampler;
    }
}

bool CheckTable(const D3D12_ROOT_DESCRIPTOR_TABLE& table, D3D12_SHADER_VISIBILITY visibility, const std::string& what,
                std::vector<Binding>& bindings, std::string& error) {
    if (table.NumDescriptorRanges == 0) return Fail(error, what + ": a descriptor table needs at least one range");
    if (!table.pDescriptorRanges) return Fail(error, what + ": null range array");
    // The first range decides whether the table is a sampler table, and every later range must
    // agree with it.
    const bool samplers = table.pDescriptorRanges[0].RangeType == D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER;
    // Offset one past the last range placed so far. For range 0 at offset 0 with 4 descriptors,
    // end is 4; a following APPEND range of 2 starts at 4, and end becomes 6.
    uint64_t end = 0; // descriptors from the table's start, for APPEND
    for (UINT r = 0; r < table.NumDescriptorRanges; ++r) {
        const D3D12_DESCRIPTOR_RANGE& range = table.pDescriptorRanges[r];
        const std::string where = what + " range " + std::to_string(r);
        if (static_cast<uint32_t>(range.RangeType) > D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER)
            return Fail(error, where + ": unknown range type");
        if ((range.RangeType == D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER) != samplers)
            return Fail(error, where + ": sampler ranges cannot share a table with CBV/SRV/UAV ranges");
        if (range.NumDescriptors == kUnboundedRange)
            return Fail(error, where + ": unbounded descriptor ranges are not supported");
        if (range.NumDescriptors == 0) return Fail(error, where + ": empty descriptor range");
        const RegisterClass kind = ClassOfRange(range.RangeType);
        if (!CheckRegisters(kind, range.BaseShaderRegister, range.RegisterSpace, range.NumDescriptors, where, error))
            return false;
        const uint64_t start =
            range.OffsetInDescriptorsFromTableStart == D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND ? end
                                                                                             : range.OffsetInDescriptorsFromTableStart;
        end = start + range.NumDescriptors;
        // Kept in 64 bits so that start + count cannot wrap before this comparison.
        if (end > kUnboundedRange) return Fail(error, where + ": range runs past the largest descriptor offset");
        // The claim records shader registers, not table offsets, so overlap checks compare
        // registers across all parameters and samplers.
        bindings.push_back({kind, range.RegisterSpace, range.BaseShaderRegister, range.NumDescriptors, visibility, where});
    }
    return true;
}

// Adds this parameter's DWORD cost to `cost`: 1 for a table, Num32BitValues for constants, 2 for a
// root descriptor. The caller checks the sum.
bool CheckParameter(const D3D12_ROOT_PARAMETER& p, UINT index, std::vector<Binding>& bindings, uint32_t& cost,
                    std::string& error) {
    const std::string what = "root parameter " + std::to_string(index);
    if (static_cast<uint32_t>(p.ShaderVisibility) > kMaxVisibility) return Fail(error, what + ": unknown visibility");
    switch (p.ParameterType) {
    case D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE:
        cost += 1;
        return CheckTable(p.DescriptorTable, p.ShaderVisibility, what, bindings, error);
    case D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS:
        // Checked before adding, so a single parameter can never push cost past 64 by itself; the
        // caller checks the total afterwards.
        if (p.Constants.Num32BitValues == 0 || p.Constants.Num32BitValues > kMaxRootCost)
            return Fail(error, what + ": between 1 and 64 root constants");
        cost += p.Constants.Num32BitValues;
        if (!CheckRegisters(RegisterClass::Cbv, p.Constants.ShaderRegister, p.Constants.RegisterSpace, 1, what, error))
            return false;
        bindings.push_back({RegisterClass::Cbv, p.Constants.RegisterSpace, p.Constants.ShaderRegister, 1,
                            p.ShaderVisibility, what});
        return true;
    case D3D12_ROOT_PARAMETER_TYPE_CBV:
    case D3D12_ROOT_PARAMETER_TYPE_SRV:
    case D3D12_ROOT_PARAMETER_TYPE_UAV: {
        const RegisterClass kind = p.ParameterType == D3D12_ROOT_PARAMETER_TYPE_CBV   ? RegisterClass::Cbv
                                   : p.ParameterType == D3D12_ROOT_PARAMETER_TYPE_SRV ? RegisterClass::Srv
                                                                                      : RegisterClass::Uav;
        // A root CBV, SRV or UAV costs 2 DWORDs.
        cost += 2;
        if (!CheckRegisters(kind, p.Descriptor.ShaderRegister, p.Descriptor.RegisterSpace, 1, what, error)) return false;
        bindings.push_back({kind, p.Descriptor.RegisterSpace, p.Descriptor.ShaderRegister, 1, p.ShaderVisibility, what});
        return true;
    }
    }
    // Reached for any ParameterType outside the five handled cases.
    return Fail(error, what + ": unknown parameter type");
}

bool CheckStaticSampler(const D3D12_STATIC_SAMPLER_DESC& s, UINT index, std::vector<Binding>& bindings,
                        std::string& error) {
    const std::string what = "static sampler " + std::to_string(index);
    const uint32_t filter = static_cast<uint32_t>(s.Filter);
    // Refuses any bit outside kFilterBits, and an anisotropic filter without both min and mag
    // linear.
    if ((filter & ~kFilterBits) != 0 ||
        ((filter & kFilterAnisotropicBit) && (filter & kFilterMinMagLinear) != kFilterMinMagLinear))
        return Fail(error, what + ": unknown filter");
    for (D3D12_TEXTURE_ADDRESS_MODE mode : {s.AddressU, s.AddressV, s.AddressW})
        if (mode < D3D12_TEXTURE_ADDRESS_MODE_WRAP || mode > D3D12_TEXTURE_ADDRESS_MODE_MIRROR_ONCE)
            return Fail(error, what + ": unknown address mode");
    // MaxAnisotropy is limited only for anisotropic filters; other filters may carry any value.
    if ((filter & kFilterAnisotropicBit) && s.MaxAnisotropy > kMaxAnisotropy)
        return Fail(error, what + ": anisotropy above 16");
    if (static_cast<uint32_t>(s.ComparisonFunc) > D3D12_COMPARISON_FUNC_ALWAYS)
        return Fail(error, what + ": unknown comparison function");
    if (static_cast<uint32_t>(s.BorderColor) > D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE)
        return Fail(error, what + ": unknown border colour");
    // Only NaN is refused here; infinite LOD values pass.
    if (std::isnan(s.MipLODBias) || std::isnan(s.MinLOD) || std::isnan(s.MaxLOD))
        return Fail(error, what + ": NaN level of detail");
    if (static_cast<uint32_t>(s.ShaderVisibility) > kMaxVisibility) return Fail(error, what + ": unknown visibility");
    if (!CheckRegisters(RegisterClass::Sampler, s.ShaderRegister, s.RegisterSpace, 1, what, error)) return false;
    bindings.push_back({RegisterClass::Sampler, s.RegisterSpace, s.ShaderRegister, 1, s.ShaderVisibility, what});
    return true;
}

// ---------------------------------------------------------------- blob words

void Put(std::vector<unsigned char>& bytes, uint32_t value) {
    // Appends one word in host byte order; memcpy avoids any alignment demand on the byte vector.
    const size_t at = bytes.size();
    bytes.resize(at + 4);
    std::memcpy(bytes.data() + at, &value, 4);
}

// Stores the float's bit pattern, so sign, infinities and NaN payloads survive the round trip.
void PutFloat(std::vector<unsigned char>& bytes, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    Put(bytes, bits);
}

// Reads consecutive 32-bit words. A read past `words` yields 0 instead of touching memory, and the
// parser checks the size against the counts before reading records.
class WordReader {
public:
    WordReader(const unsigned char* data, size_t words) : m_data(data), m_words(words) {}
    uint32_t Next() {
        uint32_t value = 0;
        // memcpy because the caller's buffer need not be 4-byte aligned.
        if (m_at < m_words) std::memcpy(&value, m_data + 4 * m_at, 4);
        ++m_at;
        return value;
    }
    float NextFloat() {
        const uint32_t bits = Next();
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }

private:
    const unsigned char* m_data;
    size_t m_words;
    size_t m_at = 0;
};

} // namespace

namespace platform {

// ---------------------------------------------------------------- MemoryBlob

MemoryBlob::MemoryBlob(const void* data, size_t size)
    : m_bytes(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size) {}

// Copies the bytes. A zero size with null data is accepted and gives an empty blob; null data with
// a nonzero size is refused.
HRESULT MemoryBlob::Create(const void* data, size_t size, ID3DBlob** blob) {
    if (!blob) return E_POINTER;
    *blob = nullptr;
    // *blob has already been cleared, so the caller never sees a stale pointer on failure.
    if (size && !data) return E_INVALIDARG;
    *blob = new (std::nothrow) MemoryBlob(data, size);
    return *blob ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE MemoryBlob::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    // Answers only IUnknown and ID3D10Blob; ID3DBlob names the same interface.
    if (riid == IID_IUnknown || riid == IID_ID3D10Blob) {
        *object = static_cast<ID3D10Blob*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE MemoryBlob::AddRef() { return ++m_references; }

// The object deletes itself when the count reaches zero, so `left` is read before that can happen.
ULONG STDMETHODCALLTYPE MemoryBlob::Release() {
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
}

// An empty blob reports a null pointer and a size of 0.
LPVOID STDMETHODCALLTYPE MemoryBlob::GetBufferPointer() { return m_bytes.empty() ? nullptr : m_bytes.data(); }

SIZE_T STDMETHODCALLTYPE MemoryBlob::GetBufferSize() { return m_bytes.size(); }

// ---------------------------------------------------------------- RootSignatureDescription

RootSignatureDescription::RootSignatureDescription(const RootSignatureDescription& other)
    : parameters(other.parameters), ranges(other.ranges), staticSamplers(other.staticSamplers), flags(other.flags) {
    // The copied parameters still point into other's ranges, so each table's pointer must be moved
    // to this object's own storage.
    LinkTables();
}

RootSignatureDescription& RootSignatureDescription::operator=(const RootSignatureDescription& other) {
    // Without this guard, self-assignment would still work, but it would copy each vector onto
    // itself for nothing.
    if (this == &other) return *this;
    parameters = other.parameters;
    ranges = other.ranges;
    staticSamplers = other.staticSamplers;
    flags = other.flags;
    LinkTables();
    return *this;
}

// Copies every table's ranges into one vector in parameter order. Until LinkTables runs, the table
// pointers in `parameters` still point into the caller's arrays.
void RootSignatureDescription::Assign(const D3D12_ROOT_SIGNATURE_DESC& desc) {
    parameters.assign(desc.pParameters, desc.pParameters + desc.NumParameters);
    ranges.clear();
    for (const D3D12_ROOT_PARAMETER& p : parameters)
        if (p.ParameterType == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE)
            ranges.insert(ranges.end(), p.DescriptorTable.pDescriptorRanges,
                          p.DescriptorTable.pDescriptorRanges + p.DescriptorTable.NumDescriptorRanges);
    staticSamplers.assign(desc.pStaticSamplers, desc.pStaticSamplers + desc.NumStaticSamplers);
    flags = desc.Flags;
    LinkTables();
}

// Relies on `ranges` holding each table's ranges back to back, in parameter order. With tables of
// 2 and 3 ranges, the second table points at ranges.data() + 2. It must run again after anything
// that can reallocate `ranges`.
void RootSignatureDescription::LinkTables() {
    size_t next = 0;
    for (D3D12_ROOT_PARAMETER& p : parameters) {
        if (p.ParameterType != D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE) continue;
        p.DescriptorTable.pDescriptorRanges = ranges.data() + next;
        next += p.DescriptorTable.NumDescriptorRanges;
    }
}

// The returned description borrows this object's storage, so it is valid only while this object
// lives unchanged.
D3D12_ROOT_SIGNATURE_DESC RootSignatureDescription::Desc() const {
    D3D12_ROOT_SIGNATURE_DESC desc{};
    desc.NumParameters = static_cast<UINT>(parameters.size());
    desc.pParameters = parameters.empty() ? nullptr : parameters.data();
    desc.NumStaticSamplers = static_cast<UINT>(staticSamplers.size());
    desc.pStaticSamplers = staticSamplers.empty() ? nullptr : staticSamplers.data();
    desc.Flags = flags;
    return desc;
}

// ---------------------------------------------------------------- validate, write, parse

HRESULT ValidateRootSignatureDesc(const D3D12_ROOT_SIGNATURE_DESC& desc, std::string& error) {
    if (desc.NumParameters && !desc.pParameters) return Fail(error, "null parameter array"), E_INVALIDARG;
    if (desc.NumStaticSamplers && !desc.pStaticSamplers) return Fail(error, "null static-sampler array"), E_INVALIDARG;
    // At most 64 parameters; the cost check after the loop applies the same 64 to their summed
    // DWORDs.
    if (desc.NumParameters > kMaxRootCost) return Fail(error, "more than 64 root parameters"), E_INVALIDARG;
    if (desc.NumStaticSamplers > kMaxStaticSamplers) return Fail(error, "too many static samplers"), E_INVALIDARG;
    if (static_cast<uint32_t>(desc.Flags) & ~kKnownFlags)
        return Fail(error, "unsupported root signature flags"), E_INVALIDARG;
    std::vector<Binding> bindings;
    uint32_t cost = 0;
    // Parameters are checked first and their total cost afterwards, then static samplers; overlaps
    // are checked last, once every claim is gathered.
    for (UINT i = 0; i < desc.NumParameters; ++i)
        if (!CheckParameter(desc.pParameters[i], i, bindings, cost, error)) return E_INVALIDARG;
    if (cost > kMaxRootCost)
        return Fail(error, "root signature costs " + std::to_string(cost) + " DWORDs, more than 64"), E_INVALIDARG;
    for (UINT i = 0; i < desc.NumStaticSamplers; ++i)
        if (!CheckStaticSampler(desc.pStaticSamplers[i], i, bindings, error)) return E_INVALIDARG;
    if (!CheckOverlaps(bindings, error)) return E_INVALIDARG;
    return S_OK;
}

HRESULT SerializeRootSignatureDesc(const D3D12_ROOT_SIGNATURE_DESC& desc, std::vector<unsigned char>& bytes,
                                   std::string& error) {
    // Cleared first, so any failure leaves `bytes` empty.
    bytes.clear();
    const HRESULT valid = ValidateRootSignatureDesc(desc, error);
    if (FAILED(valid)) return valid;
    uint32_t rangeCount = 0;
    for (UINT i = 0; i < desc.NumParameters; ++i)
        if (desc.pParameters[i].ParameterType == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE)
            rangeCount += desc.pParameters[i].DescriptorTable.NumDescriptorRanges;
    // Example: two parameters, one of them a table of 3 ranges, and 1 static sampler give 8 + 12 +
    // 15 + 13 = 48 words, which is 192 bytes.
    const uint32_t words = kHeaderWords + kParameterWords * desc.NumParameters + kRangeWords * rangeCount +
                           kSamplerWords * desc.NumStaticSamplers;
    bytes.reserve(words * 4);
    // The third word is the total size in bytes, which the parser compares against the size it is
    // given.
    for (uint32_t v : {kBlobMagic, kBlobFormatVersion, words * 4, static_cast<uint32_t>(desc.Flags),
                       static_cast<uint32_t>(desc.NumParameters), rangeCount,
                       static_cast<uint32_t>(desc.NumStaticSamplers), 0u})
        Put(bytes, v);
    // For a table, `a` is the index of its first range in the range section and `b` is its range
    // count; the parser requires these to follow on with no gaps.
    uint32_t firstRange = 0;
    for (UINT i = 0; i < desc.NumParameters; ++i) {
        const D3D12_ROOT_PARAMETER& p = desc.pParameters[i];
        uint32_t a = 0, b = 0, c = 0;
        switch (p.ParameterType) {
        case D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE:
            a = firstRange;
            b = p.DescriptorTable.NumDescriptorRanges;
            firstRange += b;
            break;
        case D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS:
            a = p.Constants.ShaderRegister;
            b = p.Constants.RegisterSpace;
            c = p.Constants.Num32BitValues;
            break;
        default:
            a = p.Descriptor.ShaderRegister;
            b = p.Descriptor.RegisterSpace;
            break;
        }
        // Record layout: type, visibility, a, b, c, then the zero padding word that the parser
        // checks.
        for (uint32_t v : {static_cast<uint32_t>(p.ParameterType), static_cast<uint32_t>(p.ShaderVisibility), a, b, c, 0u})
            Put(bytes, v);
    }
    // Ranges are written in the same parameter order used for firstRange above, so each table's
    // stored index finds its own ranges.
    for (UINT i = 0; i < desc.NumParameters; ++i) {
        const D3D12_ROOT_PARAMETER& p = desc.pParameters[i];
        if (p.ParameterType != D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE) continue;
        for (UINT r = 0; r < p.DescriptorTable.NumDescriptorRanges; ++r) {
            const D3D12_DESCRIPTOR_RANGE& range = p.DescriptorTable.pDescriptorRanges[r];
            for (uint32_t v : {static_cast<uint32_t>(range.RangeType), range.NumDescriptors, range.BaseShaderRegister,
                               range.RegisterSpace, range.OffsetInDescriptorsFromTableStart})
                Put(bytes, v);
        }
    }
    for (UINT i = 0; i < desc.NumStaticSamplers; ++i) {
        const D3D12_STATIC_SAMPLER_DESC& s = desc.pStaticSamplers[i];
        for (uint32_t v : {static_cast<uint32_t>(s.Filter), static_cast<uint32_t>(s.AddressU),
                           static_cast<uint32_t>(s.AddressV), static_cast<uint32_t>(s.AddressW)})
            Put(bytes, v);
        PutFloat(bytes, s.MipLODBias);
        for (uint32_t v : {s.MaxAnisotropy, static_cast<uint32_t>(s.ComparisonFunc), static_cast<uint32_t>(s.BorderColor)})
            Put(bytes, v);
        PutFloat(bytes, s.MinLOD);
        PutFloat(bytes, s.MaxLOD);
        for (uint32_t v : {s.ShaderRegister, s.RegisterSpace, static_cast<uint32_t>(s.ShaderVisibility)}) Put(bytes, v);
    }
    return S_OK;
}

// Reset first, so every early refusal leaves an empty description.
HRESULT ParseRootSignatureBlob(const void* data, size_t size, RootSignatureDescription& out, std::string& error) {
    out = RootSignatureDescription{};
    auto refuse = [&](const char* why) {
        error = std::string("root signature blob refused: ") + why;
        return E_INVALIDARG;
    };
    // The header must fit, and the blob must be whole words, before any word is read.
    if (!data || size < kHeaderWords * 4 || size % 4 != 0) return refuse("too short or not whole words");
    WordReader in(static_cast<const unsigned char*>(data), size / 4);
    const uint32_t magic = in.Next(), version = in.Next(), total = in.Next(), flags = in.Next();
    const uint32_t parameterCount = in.Next(), rangeCount = in.Next(), samplerCount = in.Next(), reserved = in.Next();
    if (magic != kBlobMagic || version != kBlobFormatVersion || reserved != 0) return refuse("not a root signature blob");
    // The blob's own recorded size must equal the size given.
    if (total != size) return refuse("size does not match its header");
    // Counts are checked against the real size in 64-bit arithmetic before anything is allocated.
    const uint64_t expected = 4ull * (kHeaderWords + uint64_t(kParameterWords) * parameterCount +
                                      uint64_t(kRangeWords) * rangeCount + uint64_t(kSamplerWords) * samplerCount);
    if (expected != size) return refuse("counts do not match its size");

    out.flags = static_cast<D3D12_ROOT_SIGNATURE_FLAGS>(flags);
    // Safe to size only because `expected` has matched `size`, so each count is bounded by the
    // real blob length.
    out.parameters.resize(parameterCount);
    uint32_t nextRange = 0;
    for (D3D12_ROOT_PARAMETER& p : out.parameters) {
        const uint32_t type = in.Next(), visibility = in.Next(), a = in.Next(), b = in.Next(), c = in.Next(),
                       padding = in.Next();
        if (padding != 0) return refuse("corrupt parameter record");
        p = D3D12_ROOT_PARAMETER{};
        p.ParameterType = static_cast<D3D12_ROOT_PARAMETER_TYPE>(type);
        p.ShaderVisibility = static_cast<D3D12_SHADER_VISIBILITY>(visibility);
        switch (type) {
        case D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE:
            // Ranges are stored in parameter order: each table's must follow the previous one's.
            if (a != nextRange || b > rangeCount - nextRange || c != 0) return refuse("inconsistent descriptor table");
            p.DescriptorTable.NumDescriptorRanges = b;
            nextRange += b;
            break;
        case D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS:
            // Field order ShaderRegister, RegisterSpace, Num32BitValues matches how the writer
            // filled a, b, c.
            p.Constants = {a, b, c};
            break;
        case D3D12_ROOT_PARAMETER_TYPE_CBV:
        case D3D12_ROOT_PARAMETER_TYPE_SRV:
        case D3D12_ROOT_PARAMETER_TYPE_UAV:
            if (c != 0) return refuse("corrupt root descriptor");
            p.Descriptor = {a, b};
            break;
        default: return refuse("unknown parameter type");
        }
    }
    // Every stored range must belong to a table; this also makes LinkTables' back-to-back layout
    // hold.
    if (nextRange != rangeCount) return refuse("ranges that belong to no table");
    out.ranges.resize(rangeCount);
    // Table pointers are not set here; the copy below links them.
    for (D3D12_DESCRIPTOR_RANGE& r : out.ranges) {
        r.RangeType = static_cast<D3D12_DESCRIPTOR_RANGE_TYPE>(in.Next());
        r.NumDescriptors = in.Next();
        r.BaseShaderRegister = in.Next();
        r.RegisterSpace = in.Next();
        r.OffsetInDescriptorsFromTableStart = in.Next();
    }
    out.staticSamplers.resize(samplerCount);
    for (D3D12_STATIC_SAMPLER_DESC& s : out.staticSamplers) {
        s.Filter = static_cast<D3D12_FILTER>(in.Next());
        s.AddressU = static_cast<D3D12_TEXTURE_ADDRESS_MODE>(in.Next());
        s.AddressV = static_cast<D3D12_TEXTURE_ADDRESS_MODE>(in.Next());
        s.AddressW = static_cast<D3D12_TEXTURE_ADDRESS_MODE>(in.Next());
        s.MipLODBias = in.NextFloat();
        s.MaxAnisotropy = in.Next();
        s.ComparisonFunc = static_cast<D3D12_COMPARISON_FUNC>(in.Next());
        s.BorderColor = static_cast<D3D12_STATIC_BORDER_COLOR>(in.Next());
        s.MinLOD = in.NextFloat();
        s.MaxLOD = in.NextFloat();
        s.ShaderRegister = in.Next();
        s.RegisterSpace = in.Next();
        s.ShaderVisibility = static_cast<D3D12_SHADER_VISIBILITY>(in.Next());
    }
    // Rebuild the pointers, then hold the result to the same rules as a fresh description.
    out = RootSignatureDescription(out);
    std::string why;
    // Parsing checked only structure; this catches bad range types, registers, filters, overlaps
    // and cost, the same as for a caller's description.
    if (FAILED(ValidateRootSignatureDesc(out.Desc(), why))) {
        out = RootSignatureDescription{};
        error = "root signature blob refused: " + why;
        return E_INVALIDARG;
    }
    return S_OK;
}

} // namespace platform

// Only version 1.0 is accepted. On failure, the returned HRESULT is E_INVALIDARG unless validation
// reports something else.
HRESULT WINAPI D3D12SerializeRootSignature(const D3D12_ROOT_SIGNATURE_DESC* pRootSignature,
                                           D3D_ROOT_SIGNATURE_VERSION Version, ID3DBlob** ppBlob,
                                           ID3DBlob** ppErrorBlob) {
    if (ppErrorBlob) *ppErrorBlob = nullptr;
    if (ppBlob) *ppBlob = nullptr;
    std::string error;
    std::vector<unsigned char> bytes;
    HRESULT hr = E_INVALIDARG;
    if (!pRootSignature || !ppBlob)
        error = "null root signature description or output";
    else if (Version != D3D_ROOT_SIGNATURE_VERSION_1_0)
        error = "only root signature version 1.0 is serialised by D3D12SerializeRootSignature";
    else
        hr = platform::SerializeRootSignatureDesc(*pRootSignature, bytes, error);
    // On success the error blob stays null; if the blob cannot be allocated, Create's
    // E_OUTOFMEMORY is returned.
    if (SUCCEEDED(hr)) return platform::MemoryBlob::Create(bytes.data(), bytes.size(), ppBlob);
    // The error text is stored with its terminating NUL so the buffer can be read as a C string; a
    // failed allocation here is ignored.
    if (ppErrorBlob) platform::MemoryBlob::Create(error.c_str(), error.size() + 1, ppErrorBlob);
    return hr;
}
