// Storage types: layouts, loads (unused lanes become 0), stores, integer
// conversions, and the half-precision conversions of the packed types.
#include "MathReference.h"

#include <DirectXMath.h>
#include <DirectXPackedVector.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>

using namespace DirectX;
using namespace DirectX::PackedVector;

// These compile-time checks pin the layouts that the loads and stores below rely on: XMVECTOR is
// four float lanes in 16 aligned bytes, and XMMATRIX is four such rows.
static_assert(sizeof(XMVECTOR) == 16 && alignof(XMVECTOR) == 16);
static_assert(sizeof(XMMATRIX) == 64 && alignof(XMMATRIX) == 16);
static_assert(sizeof(XMFLOAT2) == 8 && sizeof(XMFLOAT3) == 12 && sizeof(XMFLOAT4) == 16);
// The A variants differ only in their 16-byte alignment, which the aligned load and store
// functions taking them need.
static_assert(alignof(XMFLOAT2A) == 16 && alignof(XMFLOAT3A) == 16 && alignof(XMFLOAT4A) == 16 && alignof(XMFLOAT4X4A) == 16);
// Each size is the element count times four bytes: 3x3 is 9 floats (36 bytes), 4x3 and 3x4 are 12
// floats (48 bytes) and 4x4 is 16 floats (64 bytes).
static_assert(sizeof(XMFLOAT3X3) == 36 && sizeof(XMFLOAT4X3) == 48 && sizeof(XMFLOAT3X4) == 48 && sizeof(XMFLOAT4X4) == 64);
static_assert(sizeof(XMINT3) == 12 && sizeof(XMUINT4) == 16 && sizeof(XMHALF2) == 4 && sizeof(XMHALF4) == 8);
// Storage is row-major, so _32 (row 3, column 2, one-based) is float index 2 * 4 + 1 = 9, at byte
// offset 36.
static_assert(offsetof(XMFLOAT4X4, _32) == 36);

TEST(Storage, LoadsFillUnusedLanesWithZero) {
    const XMFLOAT2 f2(1, 2);
    const XMFLOAT3 f3(1, 2, 3);
    const XMFLOAT4 f4(1, 2, 3, 4);
    const XMFLOAT2A f2a(1, 2);
    const XMFLOAT3A f3a(1, 2, 3);
    const XMFLOAT4A f4a(1, 2, 3, 4);
    const XMINT2 i2(-1, 2);
    const XMINT3 i3(-1, 2, -3);
    const XMINT4 i4(-1, 2, -3, 4);
    // 4000000000 exceeds INT32_MAX, so the uint2 load must convert it as unsigned; read as signed
    // it would be -294967296. 4e9 = 15625000 * 256 is exactly representable as a float, so the
    // exact check below holds.
    const XMUINT2 u2(1, 4000000000u);
    const XMUINT3 u3(1, 2, 3);
    const XMUINT4 u4(1, 2, 3, 4);
    const float one = 5;
    struct Case { const char* name; XMVECTOR v; mathref::Vec4 expected; };
    const Case cases[] = {
        {"float", XMLoadFloat(&one), {5, 0, 0, 0}},
        {"float2", XMLoadFloat2(&f2), {1, 2, 0, 0}},      {"float2a", XMLoadFloat2A(&f2a), {1, 2, 0, 0}},
        {"float3", XMLoadFloat3(&f3), {1, 2, 3, 0}},      {"float3a", XMLoadFloat3A(&f3a), {1, 2, 3, 0}},
        {"float4", XMLoadFloat4(&f4), {1, 2, 3, 4}},      {"float4a", XMLoadFloat4A(&f4a), {1, 2, 3, 4}},
        {"sint2", XMLoadSInt2(&i2), {-1, 2, 0, 0}},       {"sint3", XMLoadSInt3(&i3), {-1, 2, -3, 0}},
        {"sint4", XMLoadSInt4(&i4), {-1, 2, -3, 4}},      {"uint2", XMLoadUInt2(&u2), {1, 4e9, 0, 0}},
        {"uint3", XMLoadUInt3(&u3), {1, 2, 3, 0}},        {"uint4", XMLoadUInt4(&u4), {1, 2, 3, 4}},
    };
    for (const Case& c : cases) mathref::ExpectNear(c.expected, c.v, 0, c.name);

    // The Int loads and stores move raw bits.
    const uint32_t raw[4] = {0x3F800000, 0xFFFFFFFF, 7, 0x80000000};
    // Lane x reads back as 1.0f and lane y as all ones, which shows the words were moved without
    // numeric conversion.
    const XMVECTOR bits = XMLoadInt4(raw);
    EXPECT_EQ(XMVectorGetX(bits), 1.0f);
    EXPECT_EQ(XMVectorGetIntY(bits), 0xFFFFFFFFu);
    // The shorter Int loads zero the first lane they do not read: w for Int3, z for Int2 and y for
    // Int.
    EXPECT_EQ(XMVectorGetIntW(XMLoadInt3(raw)), 0u);
    EXPECT_EQ(XMVectorGetIntZ(XMLoadInt2(raw)), 0u);
    EXPECT_EQ(XMVectorGetIntY(XMLoadInt(raw)), 0u);
    uint32_t out[4] = {};
    XMStoreInt4(out, bits);
    // Storing the loaded vector gives back each of the four words unchanged.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], raw[i]);
}

TEST(Storage, StoresWriteOnlyTheirComponents) {
    const XMVECTOR v = XMVectorSet(1.5f, -2.5f, 3.75f, 9);
    XMFLOAT2 f2(0, 0);
    XMFLOAT3 f3(0, 0, 0);
    XMFLOAT4 f4(0, 0, 0, 0);
    XMFLOAT4A f4a;
    float f = 0;
    // Each narrower store takes the leading lanes of v: x for float, x and y for float2, and so
    // on.
    XMStoreFloat(&f, v);
    XMStoreFloat2(&f2, v);
    XMStoreFloat3(&f3, v);
    XMStoreFloat4(&f4, v);
    XMStoreFloat4A(&f4a, v);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(f2.x, 1.5f);
    EXPECT_EQ(f2.y, -2.5f);
    EXPECT_EQ(f3.z, 3.75f);
    EXPECT_EQ(f4.w, 9.0f);
    EXPECT_EQ(f4a.w, 9.0f);

    // Float to integer stores truncate and saturate.
    XMINT4 i4;
    // -2.7 and 2.7 truncate toward zero to -2 and 2, while ±1e20 lie outside int32 and clamp to
    // its limits.
    XMStoreSInt4(&i4, XMVectorSet(-2.7f, 2.7f, 1e20f, -1e20f));
    EXPECT_EQ(i4.x, -2);
    EXPECT_EQ(i4.y, 2);
    EXPECT_EQ(i4.z, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(i4.w, std::numeric_limits<int32_t>::min());
    XMUINT3 u3;
    // The unsigned store clamps -5 to 0, truncates 3.9 to 3 and clamps 5e9, which is above
    // 4294967295, to the uint32 maximum.
    XMStoreUInt3(&u3, XMVectorSet(-5, 3.9f, 5e9f, 0));
    EXPECT_EQ(u3.x, 0u);
    EXPECT_EQ(u3.y, 3u);
    EXPECT_EQ(u3.z, 4294967295u);
    XMINT2 i2;
    // -0.5 becomes 0, not -1, so the conversion truncates rather than floors.
    XMStoreSInt2(&i2, XMVectorSet(7.9f, -0.5f, 0, 0));
    EXPECT_EQ(i2.x, 7);
    EXPECT_EQ(i2.y, 0);
}

TEST(Storage, MatrixLoadsAndStoresKeepRowsAndTransposeThe3x4) {
    // Value-initialised storage and matrices are all zeros.
    const XMFLOAT4X4 zero{};
    const XMMATRIX zeroM = {};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(zero.m[i / 4][i % 4], 0.0f);
        EXPECT_EQ(zeroM.r[i / 4].vector4_f32[i % 4], 0.0f);
    }
    XMFLOAT4X4 m44;
    // Element (r, c) is set to 4r + c + 1, so each value encodes its row-major position: m44(2, 1)
    // = 10 and _43 (row 4, column 3) = 15.
    for (int i = 0; i < 16; ++i) m44.m[i / 4][i % 4] = float(i + 1);
    const XMMATRIX M = XMLoadFloat4x4(&m44);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(M.r[i / 4].vector4_f32[i % 4], float(i + 1));
    EXPECT_EQ(m44(2, 1), 10.0f);
    EXPECT_EQ(m44._43, 15.0f);
    XMFLOAT4X4A back;
    XMStoreFloat4x4A(&back, M);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(back.m[i / 4][i % 4], float(i + 1));
    // back is passed both as the aligned and as the unaligned type, so the value round-trips
    // through the other load/store pair.
    XMStoreFloat4x4(&back, XMLoadFloat4x4A(&back));
    EXPECT_EQ(back._44, 16.0f);

    const XMFLOAT3X3 m33(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // The 3x3 load pads to identity, with a zero fourth column and a fourth row of 0, 0, 0, 1.
    mathref::ExpectNear(mathref::Mat4{{{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {0, 0, 0, 1}}}, XMLoadFloat3x3(&m33), 0, "3x3");
    XMFLOAT3X3 s33;
    // Storing to 3x3 keeps the upper-left block of M: _32 is m(2, 1) = 10 and (2, 2) is 11.
    XMStoreFloat3x3(&s33, M);
    EXPECT_EQ(s33._32, 10.0f);
    EXPECT_EQ(s33(2, 2), 11.0f);

    const XMFLOAT4X3 m43(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    // The 4x3's fourth row becomes the bottom row with w set to 1, and the fourth column is 0, 0,
    // 0, 1.
    mathref::ExpectNear(mathref::Mat4{{{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {10, 11, 12, 1}}}, XMLoadFloat4x3(&m43), 0, "4x3");
    XMFLOAT4X3A s43;
    // The 4x3 store keeps the first three columns of all four rows, so _43 = 4 * 3 + 2 + 1 = 15
    // and _12 = 2.
    XMStoreFloat4x3A(&s43, M);
    EXPECT_EQ(s43._43, 15.0f);
    EXPECT_EQ(s43._12, 2.0f);

    // The 3x4 holds the transpose: its columns are the matrix rows.
    const XMFLOAT3X4 m34(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    mathref::ExpectNear(mathref::Mat4{{{1, 5, 9, 0}, {2, 6, 10, 0}, {3, 7, 11, 0}, {4, 8, 12, 1}}}, XMLoadFloat3x4(&m34), 0, "3x4");
    XMFLOAT3X4 s34;
    // A load followed by a store returns all 12 floats, so the transpose is undone on the way
    // back.
    XMStoreFloat3x4(&s34, XMLoadFloat3x4(&m34));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(s34.f[i], m34.f[i]);
}

namespace {

// IEEE binary16 decoded from its fields.
double HalfValue(uint16_t h) {
    // A zero exponent field means a subnormal, m * 2^-24; any other exponent adds the implicit 1,
    // giving (1 + m/1024) * 2^(e-15). For 0x3C00, e = 15 and m = 0, which gives 1.0. Exponent 31
    // is decoded as a finite number too, so callers keep those codes out.
    const int e = (h >> 10) & 0x1F, m = h & 0x3FF;
    const double mag = e == 0 ? std::ldexp(m, -24) : std::ldexp(1.0 + m / 1024.0, e - 15);
    return (h & 0x8000) ? -mag : mag;
}

// The nearest half by search, ties to the even code; past the largest
// finite value the rounding goes to infinity.
uint16_t NearestHalf(float f) {
    const double a = std::fabs(double(f));
    const uint16_t sign = std::signbit(f) ? 0x8000 : 0;
    // 0x7BFF decodes to 65504, the largest finite value, and the next step would be 65536, so
    // 65520 is the midpoint. A tie goes to the even code 0x7C00, which is why >= sends it to
    // infinity while 65519 stays 0x7BFF.
    if (a >= 65520.0) return sign | 0x7C00;
    uint16_t best = 0;
    double bestErr = 1e300;
    // Codes 0 to 0x7BFF are the finite non-negative halves in increasing order of value, so a
    // linear scan finds the nearest one.
    for (uint16_t h = 0; h < 0x7C00; ++h) {
        const double err = std::fabs(HalfValue(h) - a);
        // A later code replaces the best one only if it is strictly closer, or equally close and
        // even, so the even code wins whichever of two tied neighbours comes first.
        if (err < bestErr || (err == bestErr && !(h & 1))) {
            best = h;
            bestErr = err;
        }
        // The first code above a has already been compared, and every later code is farther away,
        // so the scan can stop.
        if (HalfValue(h) > a) break;
    }
    return sign | best;
}

}  // namespace

TEST(PackedHalf, ConversionsRoundToNearestEven) {
    struct Case { float in; uint16_t half; };
    const float inf = std::numeric_limits<float>::infinity();
    // 2.9802322e-8 is half of the smallest subnormal 2^-24 and ties to the even code 0x0000.
    // 8.9406967e-8 is 1.5 steps and ties to 0x0002. 6.1028e-5 lies less than half a step below
    // 2^-14 (6.1035156e-5) and rounds up to 0x0400.
    const Case cases[] = {
        {0.0f, 0x0000},       {-0.0f, 0x8000},     {1.0f, 0x3C00},        {-2.0f, 0xC000},      {0.5f, 0x3800},
        {65504.0f, 0x7BFF},   {65519.0f, 0x7BFF},  {65520.0f, 0x7C00},    {1e6f, 0x7C00},       {inf, 0x7C00},
        {-inf, 0xFC00},       {0.1f, 0x2E66},      {1.0f / 3, 0x3555},    {5.9604645e-8f, 0x0001},
        {2.9802322e-8f, 0x0000}, {8.9406967e-8f, 0x0002}, {6.1035156e-5f, 0x0400}, {6.1028e-5f, 0x0400}, {1e-9f, 0x0000},
    };
    for (const Case& c : cases) {
        // Each expected code is checked against both the library and the search, so the table also
        // validates NearestHalf.
        EXPECT_EQ(XMConvertFloatToHalf(c.in), c.half) << c.in;
        EXPECT_EQ(NearestHalf(c.in), c.half) << "reference for " << c.in;
    }
    // A NaN input must give an all-ones exponent with a nonzero mantissa, which is a half NaN
    // rather than infinity.
    EXPECT_EQ(XMConvertFloatToHalf(std::numeric_limits<float>::quiet_NaN()) & 0x7C00, 0x7C00);
    EXPECT_NE(XMConvertFloatToHalf(std::numeric_limits<float>::quiet_NaN()) & 0x03FF, 0);

    std::mt19937 rng(99);
    for (int n = 0; n < 3000; ++n) {
        // Mantissas in (-1, 1) scaled by 2^-26 to 2^17 reach from below the subnormal range to
        // past 65504, covering underflow, subnormals, normals and overflow. The fixed seed keeps
        // all 3000 inputs reproducible.
        const float f = std::ldexp(std::uniform_real_distribution<float>(-1, 1)(rng), std::uniform_int_distribution<int>(-26, 17)(rng));
        EXPECT_EQ(XMConvertFloatToHalf(f), NearestHalf(f)) << f;
    }
    // Every half decodes exactly and encodes back to itself.
    for (uint32_t h = 0; h < 0x10000; ++h) {
        const uint16_t code = uint16_t(h);
        const float f = XMConvertHalfToFloat(code);
        // Exponent 31 means infinity when the mantissa is 0 and NaN otherwise, so these codes have
        // no finite value to compare.
        if (((code >> 10) & 0x1F) == 0x1F) {
            EXPECT_EQ(std::isnan(f), (code & 0x3FF) != 0) << h;
            continue;
        }
        // A float holds every finite half exactly, so the decoded value must equal HalfValue with
        // no tolerance, and encoding it must return the same code, including 0x8000. ASSERT stops
        // the loop at the first mismatch.
        ASSERT_EQ(double(f), HalfValue(code)) << h;
        ASSERT_EQ(XMConvertFloatToHalf(f), code) << h;
    }

    XMHALF4 h4;
    // 65504 is the largest finite half, so all four lanes round-trip exactly.
    XMStoreHalf4(&h4, XMVectorSet(1, -2, 0.5f, 65504));
    mathref::ExpectNear({1, -2, 0.5, 65504}, XMLoadHalf4(&h4), 0, "half4");
    const XMHALF2 h2(0.25f, -8.0f);
    mathref::ExpectNear({0.25, -8, 0, 0}, XMLoadHalf2(&h2), 0, "half2");
}
