/*
 * Serializes D3D12 root signature descriptions, parses the blobs back and checks the result
 * against the input, then checks which descriptions and blobs are refused. A Description owns its
 * parameter, range and sampler storage and points each table at its ranges only when Desc() is
 * called. Serialize wraps D3D12SerializeRootSignature and checks the rule for its two outputs:
 * success gives no error text, and failure gives no blob. Valid cases must parse back to an equal
 * description, and invalid ones must fail with E_INVALIDARG and a message naming the fault.
 * Truncated, padded or damaged blobs must be refused, or parse into a description the validator
 * accepts.
 */
#include "RootSignatureBlob.h"

#include "D3D12DescBuilders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using platform::MemoryBlob;
using platform::ParseRootSignatureBlob;
using platform::RootSignatureDescription;
using platform::ValidateRootSignatureDesc;

namespace {

// A description with storage of its own, built by the cases below.
struct Description {
    // One range vector per table parameter, in the order the tables were added; Desc() hands them
    // out to the table parameters in that same order.
    std::vector<std::vector<D3D12_DESCRIPTOR_RANGE>> tables;
    std::vector<D3D12_ROOT_PARAMETER> parameters;
    std::vector<D3D12_STATIC_SAMPLER_DESC> samplers;
    D3D12_ROOT_SIGNATURE_FLAGS flags = D3D12_ROOT_SIGNATURE_FLAG_NONE;

    // NumDescriptorRanges is set here, but pDescriptorRanges stays null until Desc(), because
    // later push_backs into tables could move the vectors' data.
    Description& Table(std::vector<D3D12_DESCRIPTOR_RANGE> ranges, D3D12_SHADER_VISIBILITY visibility) {
        tables.push_back(std::move(ranges));
        D3D12_ROOT_PARAMETER p{};
        p.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        // An empty range list gives a table with zero ranges, which the "table without ranges"
        // case relies on.
        p.DescriptorTable.NumDescriptorRanges = static_cast<UINT>(tables.back().size());
        p.ShaderVisibility = visibility;
        parameters.push_back(p);
        return *this;
    }
    Description& Constants(UINT reg, UINT count, D3D12_SHADER_VISIBILITY visibility, UINT space = 0) {
        D3D12_ROOT_PARAMETER p{};
        p.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
        // The brace order follows D3D12_ROOT_CONSTANTS: register, space, then count of 32-bit
        // values.
        p.Constants = {reg, space, count};
        p.ShaderVisibility = visibility;
        parameters.push_back(p);
        return *this;
    }
    Description& Root(D3D12_ROOT_PARAMETER_TYPE type, UINT reg, D3D12_SHADER_VISIBILITY visibility, UINT space = 0) {
        D3D12_ROOT_PARAMETER p{};
        p.ParameterType = type;
        p.Descriptor = {reg, space};
        p.ShaderVisibility = visibility;
        parameters.push_back(p);
        return *this;
    }
    // Bias, anisotropy and LOD range are fixed, so the byte-wise sampler comparison after the
    // round trip also covers these float fields.
    Description& Sampler(UINT reg, D3D12_FILTER filter, D3D12_TEXTURE_ADDRESS_MODE address,
                         D3D12_SHADER_VISIBILITY visibility = D3D12_SHADER_VISIBILITY_ALL,
                         D3D12_COMPARISON_FUNC compare = D3D12_COMPARISON_FUNC_NEVER,
                         D3D12_STATIC_BORDER_COLOR border = D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE) {
        D3D12_STATIC_SAMPLER_DESC s{};
        s.Filter = filter;
        s.AddressU = s.AddressV = s.AddressW = address;
        s.MipLODBias = -0.5f;
        s.MaxAnisotropy = 16;
        s.ComparisonFunc = compare;
        s.BorderColor = border;
        s.MinLOD = 0.0f;
        s.MaxLOD = D3D12_FLOAT32_MAX;
        s.ShaderRegister = reg;
        s.ShaderVisibility = visibility;
        samplers.push_back(s);
        return *this;
    }
    // Call this only after every builder call, and keep the Description alive while the result is
    // in use, since the result points into this object's vectors. Empty lists become null
    // pointers.
    D3D12_ROOT_SIGNATURE_DESC Desc() {
        size_t table = 0;
        for (D3D12_ROOT_PARAMETER& p : parameters)
            if (p.ParameterType == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE)
                p.DescriptorTable.pDescriptorRanges = tables[table++].data();
        return {static_cast<UINT>(parameters.size()), parameters.empty() ? nullptr : parameters.data(),
                static_cast<UINT>(samplers.size()), samplers.empty() ? nullptr : samplers.data(), flags};
    }
};

constexpr auto kAll = D3D12_SHADER_VISIBILITY_ALL;
constexpr auto kPixel = D3D12_SHADER_VISIBILITY_PIXEL;
constexpr auto kVertex = D3D12_SHADER_VISIBILITY_VERTEX;
constexpr auto kSrv = D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
constexpr auto kUav = D3D12_DESCRIPTOR_RANGE_TYPE_UAV;
constexpr auto kCbv = D3D12_DESCRIPTOR_RANGE_TYPE_CBV;
constexpr auto kSamplerRange = D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER;

// The display root signature: table t0-t1, six constants at b0, root SRV t2 (pixel), table u0.
Description Present() {
    Description d;
    d.Table({Range(kSrv, 2, 0)}, kAll)
        .Constants(0, 6, kAll)
        .Root(D3D12_ROOT_PARAMETER_TYPE_SRV, 2, kPixel)
        .Table({Range(kUav, 1, 0)}, kAll)
        .Sampler(0, D3D12_FILTER_MIN_MAG_MIP_LINEAR, D3D12_TEXTURE_ADDRESS_MODE_CLAMP)
        .Sampler(1, D3D12_FILTER_MIN_MAG_MIP_POINT, D3D12_TEXTURE_ADDRESS_MODE_CLAMP);
    return d;
}

// make returns a fresh Description each time, so every test works on its own storage.
struct ValidCase {
    const char* name;
    std::function<Description()> make;
};

// Built once on first call; the ValidCase entries hold only factories, so the shared vector is
// never changed.
const std::vector<ValidCase>& ValidCases() {
    static const std::vector<ValidCase> cases = {
        {"Present", Present},
        {"empty", [] { return Description{}; }},
        {"b0 and b1 seen by two stages each", [] {
             Description d;
             d.Root(D3D12_ROOT_PARAMETER_TYPE_CBV, 0, kVertex)
                 .Root(D3D12_ROOT_PARAMETER_TYPE_CBV, 0, kPixel)
                 .Constants(1, 4, kVertex)
                 .Constants(1, 4, kPixel)
                 .Table({Range(kSrv, 4, 0)}, kPixel);
             d.flags = D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
             return d;
         }},
        {"several ranges, explicit offsets, spaces and a sampler table", [] {
             Description d;
             d.Table({Range(kCbv, 1, 2), Range(kSrv, 5, 64, 0, 4), Range(kUav, 3, 0, 1, 0)}, kAll)
                 .Table({Range(kSamplerRange, 2, 4)}, kAll)
                 .Root(D3D12_ROOT_PARAMETER_TYPE_UAV, 7, kAll, 2)
                 .Constants(0, 16, kAll, 3);
             return d;
         }},
        {"comparison and border samplers", [] {
             Description d;
             d.Sampler(0, D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT, D3D12_TEXTURE_ADDRESS_MODE_BORDER, kPixel,
                       D3D12_COMPARISON_FUNC_GREATER_EQUAL, D3D12_STATIC_BORDER_COLOR_TRANSPARENT_BLACK)
                 .Sampler(1, D3D12_FILTER_ANISOTROPIC, D3D12_TEXTURE_ADDRESS_MODE_WRAP, kAll,
                          D3D12_COMPARISON_FUNC_NEVER, D3D12_STATIC_BORDER_COLOR_OPAQUE_BLACK)
                 .Sampler(2, D3D12_FILTER_MAXIMUM_MIN_MAG_MIP_LINEAR, D3D12_TEXTURE_ADDRESS_MODE_MIRROR_ONCE);
             return d;
         }},
    };
    return cases;
}

struct Serialized {
    HRESULT hr = E_FAIL;
    std::vector<unsigned char> bytes;
    std::string error;
};

// Copies the blob bytes and the error text out and releases both, so callers handle only plain
// values.
Serialized Serialize(const D3D12_ROOT_SIGNATURE_DESC& desc,
                     D3D_ROOT_SIGNATURE_VERSION version = D3D_ROOT_SIGNATURE_VERSION_1) {
    Serialized out;
    // Non-null starting values: the serializer must write both outputs, null or a blob, on every
    // path, because any non-null pointer is read and released below as a blob.
    ID3DBlob* blob = reinterpret_cast<ID3DBlob*>(1);
    ID3DBlob* error = reinterpret_cast<ID3DBlob*>(1);
    out.hr = D3D12SerializeRootSignature(&desc, version, &blob, &error);
    if (blob) {
        const auto* data = static_cast<const unsigned char*>(blob->GetBufferPointer());
        out.bytes.assign(data, data + blob->GetBufferSize());
        blob->Release();
    }
    if (error) {
        const char* text = static_cast<const char*>(error->GetBufferPointer());
        // The error text is copied as a C string, so its last byte must be the terminator.
        EXPECT_EQ(text[error->GetBufferSize() - 1], '\0');
        out.error = text;
        error->Release();
    }
    // Success must come with no error text, and failure with no blob.
    if (SUCCEEDED(out.hr)) {
        EXPECT_TRUE(out.error.empty());
    } else {
        EXPECT_TRUE(out.bytes.empty()) << "no blob on failure";
    }
    return out;
}

// Ranges are compared field by field, because the two sides keep their range arrays in different
// storage.
void ExpectSameRanges(const D3D12_ROOT_DESCRIPTOR_TABLE& a, const D3D12_ROOT_DESCRIPTOR_TABLE& b) {
    ASSERT_EQ(a.NumDescriptorRanges, b.NumDescriptorRanges);
    for (UINT r = 0; r < a.NumDescriptorRanges; ++r) {
        EXPECT_EQ(a.pDescriptorRanges[r].RangeType, b.pDescriptorRanges[r].RangeType);
        EXPECT_EQ(a.pDescriptorRanges[r].NumDescriptors, b.pDescriptorRanges[r].NumDescriptors);
        EXPECT_EQ(a.pDescriptorRanges[r].BaseShaderRegister, b.pDescriptorRanges[r].BaseShaderRegister);
        EXPECT_EQ(a.pDescriptorRanges[r].RegisterSpace, b.pDescriptorRanges[r].RegisterSpace);
        EXPECT_EQ(a.pDescriptorRanges[r].OffsetInDescriptorsFromTableStart,
                  b.pDescriptorRanges[r].OffsetInDescriptorsFromTableStart);
    }
}

// The first argument is the input description and the second the parsed one; sizes are asserted
// before indexing so a count mismatch stops before any out-of-range read.
void ExpectSameDescription(const D3D12_ROOT_SIGNATURE_DESC& a, const D3D12_ROOT_SIGNATURE_DESC& b) {
    EXPECT_EQ(a.Flags, b.Flags);
    ASSERT_EQ(a.NumParameters, b.NumParameters);
    for (UINT i = 0; i < a.NumParameters; ++i) {
        SCOPED_TRACE("parameter " + std::to_string(i));
        const D3D12_ROOT_PARAMETER& p = a.pParameters[i];
        const D3D12_ROOT_PARAMETER& q = b.pParameters[i];
        EXPECT_EQ(p.ParameterType, q.ParameterType);
        EXPECT_EQ(p.ShaderVisibility, q.ShaderVisibility);
        switch (p.ParameterType) {
        case D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE: ExpectSameRanges(p.DescriptorTable, q.DescriptorTable); break;
        case D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS:
            // Root constants and root descriptors hold only integer fields, so a byte comparison
            // stands in for field checks.
            EXPECT_EQ(0, std::memcmp(&p.Constants, &q.Constants, sizeof p.Constants));
            break;
        // The default branch covers the root CBV, SRV and UAV types, which all use the Descriptor
        // member.
        default: EXPECT_EQ(0, std::memcmp(&p.Descriptor, &q.Descriptor, sizeof p.Descriptor)); break;
        }
    }
    ASSERT_EQ(a.NumStaticSamplers, b.NumStaticSamplers);
    for (UINT i = 0; i < a.NumStaticSamplers; ++i)
        EXPECT_EQ(0, std::memcmp(&a.pStaticSamplers[i], &b.pStaticSamplers[i], sizeof(D3D12_STATIC_SAMPLER_DESC)))
            << "static sampler " << i;
}

// The serialized Present description is the reference blob that the truncation and corruption
// tests damage.
std::vector<unsigned char> PresentBlob() {
    Description d = Present();
    return Serialize(d.Desc()).bytes;
}

// A refusal must also leave an error message; only the HRESULT decides the result.
bool Parses(const std::vector<unsigned char>& bytes) {
    RootSignatureDescription parsed;
    std::string error;
    const HRESULT hr = ParseRootSignatureBlob(bytes.data(), bytes.size(), parsed, error);
    if (FAILED(hr)) {
        EXPECT_FALSE(error.empty());
    }
    return SUCCEEDED(hr);
}

// word counts 32-bit units, so word 4 is bytes 16 to 19; the value is copied in host byte order.
void SetWord(std::vector<unsigned char>& bytes, size_t word, uint32_t value) {
    std::memcpy(bytes.data() + 4 * word, &value, 4);
}

} // namespace

TEST(RootSignatureBlob, DescriptionsSurviveTheRoundTrip) {
    for (const ValidCase& c : ValidCases()) {
        SCOPED_TRACE(c.name);
        // d must outlive desc, because desc points into d's vectors.
        Description d = c.make();
        const D3D12_ROOT_SIGNATURE_DESC desc = d.Desc();
        const Serialized s = Serialize(desc);
        ASSERT_EQ(s.hr, S_OK) << s.error;
        RootSignatureDescription parsed;
        std::string error;
        ASSERT_EQ(ParseRootSignatureBlob(s.bytes.data(), s.bytes.size(), parsed, error), S_OK) << error;
        ExpectSameDescription(desc, parsed.Desc());
        // A copy owns its ranges.
        const RootSignatureDescription copy = parsed;
        parsed = RootSignatureDescription{};
        ExpectSameDescription(desc, copy.Desc());
    }
}

// Each case breaks one rule. It must fail with E_INVALIDARG, and its message must contain the
// given fragment.
TEST(RootSignatureBlob, InvalidDescriptionsFailWithAMessage) {
    struct Case {
        const char* name;
        std::function<Description()> make;
        const char* message;
    } const cases[] = {
        {"t0 in two tables seen by every stage",
         [] { Description d; d.Table({Range(kSrv, 2, 0)}, kAll).Table({Range(kSrv, 1, 1)}, kPixel); return d; },
         "overlaps"},
        {"b0 as a root CBV and as constants",
         [] { Description d; d.Root(D3D12_ROOT_PARAMETER_TYPE_CBV, 0, kAll).Constants(0, 1, kPixel); return d; },
         "overlaps"},
        {"static sampler on a table's sampler register",
         [] {
             Description d;
             // The table holds sampler registers s0 and s1, so a static sampler at s1 collides
             // with it.
             d.Table({Range(kSamplerRange, 2, 0)}, kAll)
                 .Sampler(1, D3D12_FILTER_MIN_MAG_MIP_POINT, D3D12_TEXTURE_ADDRESS_MODE_CLAMP);
             return d;
         },
         "overlaps"},
        {"no constants", [] { Description d; d.Constants(0, 0, kAll); return d; }, "root constants"},
        {"unbounded range", [] { Description d; d.Table({Range(kSrv, UINT_MAX, 0)}, kAll); return d; }, "unbounded"},
        {"empty range", [] { Description d; d.Table({Range(kSrv, 0, 0)}, kAll); return d; }, "empty"},
        {"sampler and SRV in one table",
         [] { Description d; d.Table({Range(kSrv, 1, 0), Range(kSamplerRange, 1, 0)}, kAll); return d; }, "sampler"},
        {"table without ranges", [] { Description d; d.Table({}, kAll); return d; }, "at least one range"},
        {"space past the descriptor sets", [] { Description d; d.Root(D3D12_ROOT_PARAMETER_TYPE_SRV, 0, kAll, 8); return d; },
         "register space"},
        {"register past its class", [] { Description d; d.Table({Range(kSrv, 8, 124)}, kAll); return d; }, "exceed"},
        {"more than 64 DWORDs", [] { Description d; d.Constants(0, 63, kAll).Root(D3D12_ROOT_PARAMETER_TYPE_CBV, 1, kAll); return d; },
         "64"},
        {"unknown visibility",
         [] { Description d; d.Root(D3D12_ROOT_PARAMETER_TYPE_CBV, 0, static_cast<D3D12_SHADER_VISIBILITY>(9)); return d; },
         "visibility"},
        {"unknown parameter type",
         [] { Description d; d.Root(static_cast<D3D12_ROOT_PARAMETER_TYPE>(7), 0, kAll); return d; }, "parameter type"},
        {"bad address mode",
         [] { Description d; d.Sampler(0, D3D12_FILTER_MIN_MAG_MIP_POINT, static_cast<D3D12_TEXTURE_ADDRESS_MODE>(0)); return d; },
         "address"},
        {"bad filter",
         [] { Description d; d.Sampler(0, static_cast<D3D12_FILTER>(0x2), D3D12_TEXTURE_ADDRESS_MODE_WRAP); return d; },
         "filter"},
        {"unsupported flags",
         [] { Description d; d.flags = D3D12_ROOT_SIGNATURE_FLAG_CBV_SRV_UAV_HEAP_DIRECTLY_INDEXED; return d; }, "flags"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Description d = c.make();
        const Serialized s = Serialize(d.Desc());
        EXPECT_EQ(s.hr, E_INVALIDARG);
        EXPECT_NE(s.error.find(c.message), std::string::npos) << s.error;
    }
    // A valid description asked for as version 1.1 is refused, and the message must name 1.0.
    Description d = Present();
    const Serialized v11 = Serialize(d.Desc(), D3D_ROOT_SIGNATURE_VERSION_1_1);
    EXPECT_EQ(v11.hr, E_INVALIDARG);
    EXPECT_NE(v11.error.find("1.0"), std::string::npos);

    // A non-zero parameter count with a null array must be refused, not read.
    D3D12_ROOT_SIGNATURE_DESC nullParameters{2, nullptr, 0, nullptr, D3D12_ROOT_SIGNATURE_FLAG_NONE};
    EXPECT_EQ(Serialize(nullParameters).hr, E_INVALIDARG);
    // With a null description the blob output must stay null, even when no error output is given.
    ID3DBlob* blob = nullptr;
    EXPECT_EQ(D3D12SerializeRootSignature(nullptr, D3D_ROOT_SIGNATURE_VERSION_1, &blob, nullptr), E_INVALIDARG);
    EXPECT_EQ(blob, nullptr);
}

// Every shorter prefix, down to zero bytes, is refused, and so are four extra bytes at the end, so
// the blob size must match exactly.
TEST(RootSignatureBlob, TruncatedBlobsAreRefused) {
    const std::vector<unsigned char> good = PresentBlob();
    ASSERT_TRUE(Parses(good));
    for (size_t size = 0; size < good.size(); ++size) {
        const std::vector<unsigned char> cut(good.begin(), good.begin() + size);
        EXPECT_FALSE(Parses(cut)) << size << " of " << good.size() << " bytes";
    }
    std::vector<unsigned char> longer = good;
    longer.resize(good.size() + 4);
    EXPECT_FALSE(Parses(longer));
    // A null data pointer with a non-zero size is refused with E_INVALIDARG; the temporaries only
    // fill the output parameters.
    EXPECT_EQ(ParseRootSignatureBlob(nullptr, 64, *std::make_unique<RootSignatureDescription>(),
                                     *std::make_unique<std::string>()),
              E_INVALIDARG);
}

TEST(RootSignatureBlob, CorruptBlobsAreRefused) {
    // Header: magic, version, size, flags, parameters, ranges, samplers, reserved.
    constexpr size_t kParameters = 4, kRanges = 5, kSamplers = 6, kFirstParameter = 8, kParameterWords = 6;
    const std::vector<unsigned char> good = PresentBlob();
    struct Case {
        const char* name;
        size_t word;
        uint32_t value;
    } const cases[] = {
        {"magic", 0, 0x12345678},
        {"format version", 1, 2},
        {"size field", 2, 4096},
        {"unknown flags", 3, 0x80000000u},
        {"parameter count that wraps 32-bit sizes", kParameters, 0x2AAAAAABu},
        {"one parameter more", kParameters, 5},
        {"range count past the data", kRanges, 0x33333334u},
        {"sampler count past the data", kSamplers, 3},
        {"reserved word", 7, 1},
        {"table starts at the wrong range", kFirstParameter + 2, 1},
        {"table with more ranges than stored", kFirstParameter + 3, 9},
        {"parameter type", kFirstParameter, 11},
        {"root constants' padding", kFirstParameter + kParameterWords + 5, 1},
        {"root constants' register", kFirstParameter + kParameterWords + 2, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bad = good;
        SetWord(bad, c.word, c.value);
        EXPECT_FALSE(Parses(bad));
    }
    // Any single damaged word is either refused or yields a description that passes validation.
    for (size_t word = 0; word < good.size() / 4; ++word) {
        for (uint32_t value : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            std::vector<unsigned char> bad = good;
            SetWord(bad, word, value);
            RootSignatureDescription parsed;
            std::string error;
            if (SUCCEEDED(ParseRootSignatureBlob(bad.data(), bad.size(), parsed, error))) {
                EXPECT_EQ(ValidateRootSignatureDesc(parsed.Desc(), error), S_OK) << word;
            }
        }
    }
}

TEST(RootSignatureBlob, BlobIsAComObject) {
    ID3DBlob* blob = nullptr;
    const char text[] = "abc";
    // sizeof text counts the terminator, so the blob holds four bytes.
    ASSERT_EQ(MemoryBlob::Create(text, sizeof text, &blob), S_OK);
    EXPECT_EQ(blob->GetBufferSize(), sizeof text);
    EXPECT_EQ(0, std::memcmp(blob->GetBufferPointer(), text, sizeof text));
    void* same = nullptr;
    // A query for the blob interface returns the same object and takes a reference, so two
    // releases follow below: the first leaves one reference, the second none.
    ASSERT_EQ(blob->QueryInterface(IID_ID3D10Blob, &same), S_OK);
    EXPECT_EQ(same, blob);
    // Set to non-null first, so the check below shows that a refused query clears the output.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(blob->QueryInterface(IID_ID3D12Device, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(blob->Release(), 1u);
    EXPECT_EQ(blob->Release(), 0u);
}
