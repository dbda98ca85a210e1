/*
 * Tests how ShaderRootSignature turns slot descriptions and static samplers into root signatures
 * on the test device. Each test calls Reset to size the parameter and static-sampler arrays, then
 * fills slots through operator[] or AddStaticSampler, then calls Finalize. It then reads back the
 * table bitmaps, the table sizes and the description the device was handed. Equal descriptions
 * must resolve to one device object, so several tests count m_RootSignatures to check sharing.
 * Finalize returns false when creation fails or a slot is left unset, and a failed object can be
 * finalized again once the device accepts.
 */
#include <gtest/gtest.h>

#include "PipelineTestFixture.h"
#include "engine/graphics/RootSignature.h"

namespace {

// Builds a linear sampler description from the given address modes and border colour. The filter,
// anisotropy of 16, LESS_EQUAL comparison and MaxLOD of 1000 stay fixed, so cases differ only in
// address modes and colour, and the test can check that MaxLOD reaches the static sampler
// unchanged.
D3D12_SAMPLER_DESC MakeSamplerDesc(D3D12_TEXTURE_ADDRESS_MODE u, D3D12_TEXTURE_ADDRESS_MODE v,
                                   D3D12_TEXTURE_ADDRESS_MODE w, float r, float g, float b, float a)
{
    // Zero-initialising leaves MinLOD, MipLODBias and every field not set below at zero.
    D3D12_SAMPLER_DESC desc = {};
    desc.Filter = D3D12_FILTER_MIN_MAG_MIP_LINEAR;
    desc.AddressU = u;
    desc.AddressV = v;
    desc.AddressW = w;
    desc.MaxAnisotropy = 16;
    desc.ComparisonFunc = D3D12_COMPARISON_FUNC_LESS_EQUAL;
    desc.BorderColor[0] = r;
    desc.BorderColor[1] = g;
    desc.BorderColor[2] = b;
    desc.BorderColor[3] = a;
    desc.MaxLOD = 1000.0f;
    return desc;
}

// A root signature of one constant buffer and one SRV table, as most effects build.
void DescribeSimple(ShaderRootSignature& rs, D3D12_SHADER_VISIBILITY tableVisibility = D3D12_SHADER_VISIBILITY_ALL)
{
    // The second argument of Reset is the number of static samplers reserved; none here, so the
    // signature holds only the two parameters.
    rs.Reset(2, 0);
    rs[0].MakeConstantBuffer(0);
    rs[1].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 0, 4, tableVisibility);
}

} // namespace

using RootSignatureTest = PipelineTest;

// A static sampler takes one of a few fixed border colours, so AddStaticSampler must pick one.
// When any axis uses BORDER, (0,0,0,0), (1,1,1,1) and (0,0,0,1) map to transparent black, opaque
// white and opaque black. A colour with no fixed match, such as (1,0,0,0.5), falls back to
// transparent black, and a border on W alone counts. With no BORDER axis, opaque white is expected
// whatever the colour, even (0,0,0,1).
TEST_F(RootSignatureTest, StaticSamplerBorderColour)
{
    constexpr auto kBorder = D3D12_TEXTURE_ADDRESS_MODE_BORDER;
    constexpr auto kWrap = D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    constexpr auto kClamp = D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
    struct Case {
        D3D12_SAMPLER_DESC desc;
        D3D12_STATIC_BORDER_COLOR expected;
    };
    const Case cases[] = {
        {MakeSamplerDesc(kBorder, kBorder, kBorder, 0, 0, 0, 0), D3D12_STATIC_BORDER_COLOR_TRANSPARENT_BLACK},
        {MakeSamplerDesc(kBorder, kBorder, kBorder, 1, 1, 1, 1), D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE},
        {MakeSamplerDesc(kBorder, kBorder, kBorder, 0, 0, 0, 1), D3D12_STATIC_BORDER_COLOR_OPAQUE_BLACK},
        {MakeSamplerDesc(kBorder, kBorder, kBorder, 1, 0, 0, 0.5f), D3D12_STATIC_BORDER_COLOR_TRANSPARENT_BLACK},
        {MakeSamplerDesc(kClamp, kClamp, kBorder, 0, 0, 0, 0), D3D12_STATIC_BORDER_COLOR_TRANSPARENT_BLACK},
        {MakeSamplerDesc(kWrap, kWrap, kWrap, 0, 0, 0, 0), D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE},
        {MakeSamplerDesc(kClamp, kClamp, kClamp, 0, 0, 0, 1), D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        ShaderRootSignature rs;
        // Zero parameters and one static-sampler slot; the sampler is read back through
        // GetStaticSamplers without calling Finalize.
        rs.Reset(0, 1);
        rs.AddStaticSampler(3, cases[i].desc, D3D12_SHADER_VISIBILITY_PIXEL);
        const D3D12_STATIC_SAMPLER_DESC& sampler = rs.GetStaticSamplers()[0];
        EXPECT_EQ(sampler.BorderColor, cases[i].expected) << "case " << i;
        // Register 3 and PIXEL visibility come from the AddStaticSampler call, and the register
        // space is 0.
        EXPECT_EQ(sampler.ShaderRegister, 3u);
        EXPECT_EQ(sampler.RegisterSpace, 0u);
        EXPECT_EQ(sampler.ShaderVisibility, D3D12_SHADER_VISIBILITY_PIXEL);
        EXPECT_EQ(sampler.AddressW, cases[i].desc.AddressW);
        EXPECT_EQ(sampler.MaxLOD, 1000.0f);
    }
}

TEST_F(RootSignatureTest, TableBitmapsAndDescriptorCounts)
{
    ShaderRootSignature rs;
    rs.Reset(6, 0);
    rs[0].MakeConstantBuffer(0);
    rs[1].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 0, 4);
    rs[2].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 0, 2);
    rs[3].MakeConstants(1, 4);
    rs[4].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 0, 3);
    rs[5].MakeBufferSrv(8);
    ASSERT_TRUE(rs.Finalize(L"Tables"));

    // Bits mark the CBV/SRV/UAV table slots: bit 1 for the SRV table and bit 4 for the UAV table
    // give 0b010010. The sampler table at slot 2 goes into its own bitmap, 0b000100, and the CBV,
    // the root constants and the root SRV set no bit.
    EXPECT_EQ(rs.GetDescriptorTableBitmap(), 0b010010u);
    EXPECT_EQ(rs.GetSamplerTableBitmap(), 0b000100u);
    // Table sizes are the descriptor counts given to MakeRangeTable, and 0 for slots that are not
    // tables.
    const uint32_t expectedCounts[6] = {0, 4, 2, 0, 3, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rs.GetDescriptorTableSizes()[i], expectedCounts[i]) << "parameter " << i;

    // What the device was given, read back from the serialised form.
    ASSERT_EQ(m_Device->m_RootSignatures.size(), 1u);
    // The device keeps the description it was handed, so the test can see how each slot was
    // translated.
    const platform::RootSignatureDescription& described = m_Device->m_RootSignatureDescs[0];
    ASSERT_EQ(described.parameters.size(), 6u);
    EXPECT_EQ(described.parameters[3].ParameterType, D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS);
    EXPECT_EQ(described.parameters[3].Constants.Num32BitValues, 4u);
    EXPECT_EQ(described.parameters[5].ParameterType, D3D12_ROOT_PARAMETER_TYPE_SRV);
    const D3D12_DESCRIPTOR_RANGE& range = described.parameters[4].DescriptorTable.pDescriptorRanges[0];
    EXPECT_EQ(range.RangeType, D3D12_DESCRIPTOR_RANGE_TYPE_UAV);
    EXPECT_EQ(range.NumDescriptors, 3u);
    // The range is appended, so it starts where any previous range of the table ends.
    EXPECT_EQ(range.OffsetInDescriptorsFromTableStart, D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND);
    EXPECT_EQ(m_Device->m_RootSignatures[0]->m_Name, L"Tables");
    // The held signature is the very pointer the device created.
    EXPECT_EQ(rs.GetSignature(), m_Device->m_RootSignatures[0]);
}

// Two separately built but equal descriptions must resolve to one device object, and the object
// keeps the name from the first Finalize.
TEST_F(RootSignatureTest, EqualDescriptionsShareOneSignature)
{
    ShaderRootSignature first, second;
    DescribeSimple(first);
    DescribeSimple(second);
    ASSERT_TRUE(first.Finalize(L"First"));
    ASSERT_TRUE(second.Finalize(L"Second"));

    EXPECT_EQ(m_Device->m_RootSignatures.size(), 1u);
    EXPECT_EQ(first.GetSignature(), second.GetSignature());
    EXPECT_EQ(m_Device->m_RootSignatures[0]->m_Name, L"First");
}

TEST_F(RootSignatureTest, SecondFinalizeChangesNothing)
{
    ShaderRootSignature rs;
    DescribeSimple(rs);
    ASSERT_TRUE(rs.Finalize(L"Once"));
    ID3D12RootSignature* signature = rs.GetSignature();

    // Changing slot 1 into a sampler table of 7 after a successful Finalize must have no effect.
    // Finalize still returns true, and the bitmaps and sizes still describe the SRV table of 4.
    rs[1].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 0, 7);
    EXPECT_TRUE(rs.Finalize(L"Twice"));
    EXPECT_EQ(rs.GetSignature(), signature);
    EXPECT_EQ(rs.GetDescriptorTableBitmap(), 0b10u);
    EXPECT_EQ(rs.GetSamplerTableBitmap(), 0u);
    EXPECT_EQ(rs.GetDescriptorTableSizes()[1], 4u);
    EXPECT_EQ(m_Device->m_RootSignatures.size(), 1u);
}

// Descriptions that differ only where the plain byte hash looked away, or
// where a slot's record kept bytes of an earlier use.
TEST_F(RootSignatureTest, HashCoversWhatTellsDescriptionsApart)
{
    ShaderRootSignature allStages, pixelOnly;
    DescribeSimple(allStages, D3D12_SHADER_VISIBILITY_ALL);
    DescribeSimple(pixelOnly, D3D12_SHADER_VISIBILITY_PIXEL);
    ASSERT_TRUE(allStages.Finalize(L"All"));
    ASSERT_TRUE(pixelOnly.Finalize(L"Pixel"));
    EXPECT_NE(allStages.GetSignature(), pixelOnly.GetSignature()) << "table visibility must count";

    // A slot first made as a table and then as a constant buffer must compare like a slot only
    // ever made as that constant buffer.
    ShaderRootSignature reused, fresh;
    reused.Reset(1, 0);
    reused[0].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 0, 1);
    reused[0].MakeConstantBuffer(2);
    fresh.Reset(1, 0);
    fresh[0].MakeConstantBuffer(2);
    ASSERT_TRUE(reused.Finalize(L"Reused"));
    ASSERT_TRUE(fresh.Finalize(L"Fresh"));
    EXPECT_EQ(reused.GetSignature(), fresh.GetSignature()) << "left-over bytes of a slot entered the hash";
    // Three creations in all: one each for the ALL and PIXEL tables, and one shared by the reused
    // and fresh descriptions.
    EXPECT_EQ(m_Device->m_RootSignatures.size(), 3u);
}

TEST_F(RootSignatureTest, OnlyAddedStaticSamplersAreDescribed)
{
    const D3D12_SAMPLER_DESC linear = MakeSamplerDesc(D3D12_TEXTURE_ADDRESS_MODE_CLAMP, D3D12_TEXTURE_ADDRESS_MODE_CLAMP,
                                                      D3D12_TEXTURE_ADDRESS_MODE_CLAMP, 1, 1, 1, 1);
    // Reserving four static samplers but adding one must describe exactly like reserving one and
    // adding one. Unused reservations are not passed to the device, and both objects resolve to
    // one signature.
    ShaderRootSignature reservedFour, reservedOne;
    reservedFour.Reset(1, 4);
    reservedFour[0].MakeConstantBuffer(0);
    reservedFour.AddStaticSampler(0, linear);
    reservedOne.Reset(1, 1);
    reservedOne[0].MakeConstantBuffer(0);
    reservedOne.AddStaticSampler(0, linear);

    ASSERT_TRUE(reservedFour.Finalize(L"Four"));
    ASSERT_TRUE(reservedOne.Finalize(L"One"));
    ASSERT_EQ(m_Device->m_RootSignatures.size(), 1u);
    EXPECT_EQ(m_Device->m_RootSignatureDescs[0].staticSamplers.size(), 1u);
    EXPECT_EQ(reservedFour.GetSignature(), reservedOne.GetSignature());
}

TEST_F(RootSignatureTest, OverrunsAreBounded)
{
    ShaderRootSignature tooMany;
    // Reset clamps the parameter request to kMaxRootParameters and drops the four extra slots, so
    // only indices below the limit are filled.
    tooMany.Reset(kMaxRootParameters + 4, 1);
    ASSERT_EQ(tooMany.GetParameterCount(), kMaxRootParameters);
    for (UINT i = 0; i < kMaxRootParameters; ++i)
        tooMany[i].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, i, 1);

    const D3D12_SAMPLER_DESC wrap = MakeSamplerDesc(D3D12_TEXTURE_ADDRESS_MODE_WRAP, D3D12_TEXTURE_ADDRESS_MODE_WRAP,
                                                    D3D12_TEXTURE_ADDRESS_MODE_WRAP, 1, 1, 1, 1);
    tooMany.AddStaticSampler(0, wrap);
    // Only one sampler slot was reserved, so the second AddStaticSampler is dropped and register 0
    // is the one described.
    tooMany.AddStaticSampler(1, wrap);
    EXPECT_EQ(tooMany.GetStaticSamplersAdded(), 1u);

    ASSERT_TRUE(tooMany.Finalize(L"Sixteen"));
    // Every slot is an SRV table, so one bit is set per parameter; 0xFFFF shows sixteen of them.
    EXPECT_EQ(tooMany.GetDescriptorTableBitmap(), 0xFFFFu);
    EXPECT_EQ(tooMany.GetDescriptorTableSizes()[kMaxRootParameters - 1], 1u);
    ASSERT_EQ(m_Device->m_RootSignatures.size(), 1u);
    const platform::RootSignatureDescription& described = m_Device->m_RootSignatureDescs[0];
    EXPECT_EQ(described.parameters.size(), kMaxRootParameters);
    ASSERT_EQ(described.staticSamplers.size(), 1u);
    EXPECT_EQ(described.staticSamplers[0].ShaderRegister, 0u);
}

TEST_F(RootSignatureTest, FailedCreationIsReportedAndRetried)
{
    m_Device->Refuse(fake::Creation::RootSignature);
    ShaderRootSignature failing;
    DescribeSimple(failing);
    EXPECT_FALSE(failing.Finalize(L"Failing"));
    // A failed Finalize leaves no signature and the object unfinalized, which is what allows the
    // retry below.
    EXPECT_EQ(failing.GetSignature(), nullptr);
    EXPECT_FALSE(failing.IsFinalized());

    // Clearing the forced result lets creation succeed again.
    m_Device->m_CreationResult = nullptr;
    ShaderRootSignature later;
    DescribeSimple(later);
    EXPECT_TRUE(FinishesInTime([&] { return later.Finalize(L"Later"); }));
    // The failed object, retried after the device accepts again, gets the signature that later
    // created, and no second one is made.
    EXPECT_TRUE(FinishesInTime([&] { return failing.Finalize(L"Failing"); }));
    EXPECT_EQ(m_Device->m_RootSignatures.size(), 1u);
    EXPECT_EQ(failing.GetSignature(), later.GetSignature());
}

TEST_F(RootSignatureTest, RejectedDescriptionIsNotCreated)
{
    ShaderRootSignature unset;
    unset.Reset(1, 0); // the slot is never made
    // An unset slot makes the description invalid, so Finalize returns false without the device
    // creating anything, and a second attempt fails the same way.
    EXPECT_FALSE(unset.Finalize(L"Unset"));
    EXPECT_EQ(unset.GetSignature(), nullptr);
    EXPECT_TRUE(m_Device->m_RootSignatures.empty());
    EXPECT_FALSE(FinishesInTime([&] { return unset.Finalize(L"Unset"); }));
}
