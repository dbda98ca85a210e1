// Lane-wise vector functions: trigonometry, powers, rounding, comparisons,
// selection, swizzles and the 2-D/3-D/4-D geometric operations.
#include "FloatBits.h"
#include "MathReference.h"

#include <DirectXMath.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <vector>

using namespace DirectX;

namespace {

// Comparisons with kNaN are false under IEEE rules, and several expectations below rely on that.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Returns 801 evenly spaced angles i * 0.0157 for i from -400 to 400, followed by multiples of pi,
// tiny magnitudes, zero and large angles up to 3.5e6 that need argument wrapping.
std::vector<float> AnglesAcrossRanges() {
    std::vector<float> a;
    for (int i = -400; i <= 400; ++i) a.push_back(i * 0.0157f);  // about -2pi..2pi
    for (float x : {XM_PI, -XM_PI, XM_PIDIV2, -XM_PIDIV2, XM_2PI, 1e-6f, -1e-6f, 0.0f, 100.0f, -100.0f, 1000.25f,
                    -12345.6f, 98765.4f, 1.0e6f, -3.5e6f})
        a.push_back(x);
    return a;
}

}  // namespace

TEST(VectorTrig, SineAndCosineMatchDoublePrecisionEverywhere) {
    // The argument is wrapped exactly, so the error stays at float rounding
    // even for large angles.
    for (float x : AnglesAcrossRanges()) {
        // The reference is computed in double from the float argument itself, so only the
        // function's own error is measured; 2e-7 is about three float ulps near magnitude 1.
        const double s = std::sin(double(x)), c = std::cos(double(x));
        EXPECT_NEAR(XMScalarSin(x), s, 2e-7) << x;
        EXPECT_NEAR(XMScalarCos(x), c, 2e-7) << x;
        float ss, cc;
        XMScalarSinCos(&ss, &cc, x);
        EXPECT_NEAR(ss, s, 2e-7) << x;
        EXPECT_NEAR(cc, c, 2e-7) << x;
        XMVECTOR vs, vc;
        // The lanes x, -x, x/2 and 2 show that each lane is computed independently; lane y relies
        // on sine being odd.
        XMVectorSinCos(&vs, &vc, XMVectorSet(x, -x, 0.5f * x, 2.0f));
        EXPECT_NEAR(XMVectorGetX(vs), s, 2e-7) << x;
        EXPECT_NEAR(XMVectorGetY(vs), -s, 2e-7) << x;
        EXPECT_NEAR(XMVectorGetZ(vc), std::cos(0.5 * double(x)), 2e-7) << x;
        EXPECT_NEAR(XMVectorGetX(XMVectorSin(XMVectorReplicate(x))), s, 2e-7) << x;
        EXPECT_NEAR(XMVectorGetW(XMVectorCos(XMVectorReplicate(x))), c, 2e-7) << x;
    }
}

TEST(VectorTrig, TangentAndInverseFunctions) {
    // The tangent tolerance grows with |tan x| because tan is steep near pi/2: at 1.5, tan is
    // about 14.1, so the bound is about 3e-6.
    for (float x : {-1.5f, -1.0f, -0.3f, 0.0f, 0.2f, 0.7853982f, 1.2f, 1.5f, 4.0f})
        EXPECT_NEAR(XMVectorGetX(XMVectorTan(XMVectorReplicate(x))), std::tan(double(x)), 2e-7 * (1 + std::fabs(std::tan(x))))
            << x;
    for (float x : {-1.0f, -0.99f, -0.5f, 0.0f, 0.25f, 0.75f, 1.0f}) {
        EXPECT_NEAR(XMVectorGetX(XMVectorASin(XMVectorReplicate(x))), std::asin(double(x)), 3e-7) << x;
        EXPECT_NEAR(XMVectorGetX(XMVectorACos(XMVectorReplicate(x))), std::acos(double(x)), 3e-7) << x;
        EXPECT_NEAR(XMScalarASin(x), std::asin(double(x)), 3e-7) << x;
        EXPECT_NEAR(XMScalarACos(x), std::acos(double(x)), 3e-7) << x;
    }
    // 1.5 lies outside the acos domain [-1, 1] and must give NaN.
    EXPECT_TRUE(std::isnan(XMVectorGetX(XMVectorACos(XMVectorReplicate(1.5f)))));

    struct Case { float y, x; };
    // {0, -1} and {-0.0, -1} straddle the branch cut, where std::atan2 gives +pi and -pi, so
    // passing both requires the sign of zero to be honoured; {3, -4} lands in the second quadrant.
    const Case cases[] = {{0, 1}, {1, 0}, {0, -1}, {-0.0f, -1}, {-1, 0}, {1, 1}, {-1, -1}, {3, -4}, {1e-3f, 1e3f}};
    for (const Case& c : cases) {
        const float got = XMVectorGetX(XMVectorATan2(XMVectorReplicate(c.y), XMVectorReplicate(c.x)));
        EXPECT_NEAR(got, std::atan2(double(c.y), double(c.x)), 3e-7) << c.y << ", " << c.x;
    }
}

TEST(VectorTrig, ModAngleWrapsIntoMinusPiToPi) {
    for (float x : AnglesAcrossRanges()) {
        const float w = XMScalarModAngle(x);
        // The 1e-6 slack lets w land on either float rounding of ±pi.
        EXPECT_GE(w, -XM_PI - 1e-6f) << x;
        EXPECT_LE(w, XM_PI + 1e-6f) << x;
        // Same angle: sine and cosine agree with the unwrapped value.
        EXPECT_NEAR(std::sin(double(w)), std::sin(double(x)), 1e-6) << x;
        EXPECT_NEAR(std::cos(double(w)), std::cos(double(x)), 1e-6) << x;
        // The vector form must match the scalar result exactly up to 1e-7.
        EXPECT_NEAR(XMVectorGetX(XMVectorModAngles(XMVectorReplicate(x))), w, 1e-7) << x;
    }
    // 3 + 1 = 4 exceeds pi, so the sum wraps by 2pi to 4 - 6.2832 = -2.2832.
    EXPECT_NEAR(XMVectorGetX(XMVectorAddAngles(XMVectorReplicate(3.0f), XMVectorReplicate(1.0f))), 4.0 - 2 * M_PI, 1e-6);
    EXPECT_NEAR(XMConvertToRadians(180.0f), M_PI, 1e-6);
    // A difference within epsilon counts as near: 0.0009 passes, 0.0011 fails, and a NaN operand
    // is rejected.
    EXPECT_TRUE(XMScalarNearEqual(1.0f, 1.0009f, 0.001f));
    EXPECT_FALSE(XMScalarNearEqual(1.0f, 1.0011f, 0.001f));
    EXPECT_FALSE(XMScalarNearEqual(1.0f, kNaN, 0.001f));
    EXPECT_NEAR(XMConvertToDegrees(XM_PIDIV2), 90.0, 1e-4);
}

TEST(VectorPower, Exp2Log2PowMatchDoublePrecision) {
    // Exp2 is checked with the relative tolerance 2e-7 * 2^x because the results span 2^-20 to
    // 2^24; at x = 24 the bound is about 3.4.
    for (float x : {-20.0f, -3.5f, -1.0f, -0.25f, 0.0f, 0.5f, 1.0f, 2.0f, 7.3f, 24.0f})
        EXPECT_NEAR(XMVectorGetX(XMVectorExp2(XMVectorReplicate(x))), std::exp2(double(x)), 2e-7 * std::exp2(double(x))) << x;
    // The Log2 bound 4e-7 * (1 + |log2 x|) is absolute near x = 1, where the result is 0, and
    // relative for large results, about 1.4e-5 at 1e10.
    for (float x : {1e-6f, 0.125f, 0.5f, 1.0f, 3.0f, 1024.0f, 1e10f})
        EXPECT_NEAR(XMVectorGetX(XMVectorLog2(XMVectorReplicate(x))), std::log2(double(x)), 4e-7 * (1 + std::fabs(std::log2(x)))) << x;
    // log2(0) is -infinity, and log2 of a negative number is NaN.
    EXPECT_EQ(XMVectorGetX(XMVectorLog2(XMVectorZero())), -kInf);
    EXPECT_TRUE(std::isnan(XMVectorGetX(XMVectorLog2(XMVectorReplicate(-1.0f)))));

    struct Case { float b, e; };
    // The cases include a zero exponent (3^0 = 1), a zero base (0^2 = 0) and negative exponents;
    // the bound 3e-7 * (1 + ref) is about 3.1e-4 for 2^10 = 1024.
    const Case cases[] = {{2, 10}, {2, -3}, {10, 0.5f}, {0.5f, 2.2f}, {3, 0}, {0, 2}, {1.5f, 7.25f}, {100, -1.5f}};
    for (const Case& c : cases) {
        const double ref = std::pow(double(c.b), double(c.e));
        EXPECT_NEAR(XMVectorGetY(XMVectorPow(XMVectorReplicate(c.b), XMVectorReplicate(c.e))), ref, 3e-7 * (1 + ref))
            << c.b << "^" << c.e;
    }
}

TEST(VectorRounding, TableOfHalvesNegativesAndSpecials) {
    struct Case { float in, round, trunc, floor, ceil; };
    // Round sends halves to the even integer (0.5 to 0, 2.5 to 2, 3.5 to 4). 2.4999998 is the
    // float just below 2.5 and must not round up. 8388609 = 2^23 + 1 has no fraction bits, so all
    // four functions return it, 1e10 and -infinity unchanged.
    const Case cases[] = {
        {0.5f, 0.0f, 0.0f, 0.0f, 1.0f},      {1.5f, 2.0f, 1.0f, 1.0f, 2.0f},
        {2.5f, 2.0f, 2.0f, 2.0f, 3.0f},      {3.5f, 4.0f, 3.0f, 3.0f, 4.0f},
        {-0.5f, -0.0f, -0.0f, -1.0f, -0.0f}, {-1.5f, -2.0f, -1.0f, -2.0f, -1.0f},
        {-2.5f, -2.0f, -2.0f, -3.0f, -2.0f}, {2.4999998f, 2.0f, 2.0f, 2.0f, 3.0f},
        {-3.7f, -4.0f, -3.0f, -4.0f, -3.0f}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {8388609.0f, 8388609.0f, 8388609.0f, 8388609.0f, 8388609.0f},
        {1e10f, 1e10f, 1e10f, 1e10f, 1e10f}, {-kInf, -kInf, -kInf, -kInf, -kInf},
    };
    for (const Case& c : cases) {
        const XMVECTOR v = XMVectorReplicate(c.in);
        EXPECT_EQ(XMVectorGetX(XMVectorRound(v)), c.round) << c.in;
        EXPECT_EQ(XMVectorGetX(XMVectorTruncate(v)), c.trunc) << c.in;
        EXPECT_EQ(XMVectorGetX(XMVectorFloor(v)), c.floor) << c.in;
        EXPECT_EQ(XMVectorGetX(XMVectorCeiling(v)), c.ceil) << c.in;
    }
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign of rounding -0.5 is checked through
    // BitsOf against the sign bit alone.
    EXPECT_EQ(BitsOf(XMVectorGetX(XMVectorRound(XMVectorReplicate(-0.5f)))), 0x80000000u);
    // All four functions share one signature, so they fit in one initializer list, and each must
    // pass NaN through.
    for (auto f : {XMVectorRound, XMVectorTruncate, XMVectorFloor, XMVectorCeiling})
        EXPECT_TRUE(std::isnan(XMVectorGetX(f(XMVectorReplicate(kNaN)))));

    // Mod has the sign of the dividend.
    const XMVECTOR m = XMVectorMod(XMVectorSet(5.5f, -5.5f, 7.0f, 1.0f), XMVectorSet(2.0f, 2.0f, -3.0f, 0.25f));
    // For 7 mod -3, 7 / -3 truncates to -2 and 7 - (-3)(-2) = 1; 1 mod 0.25 divides evenly and
    // gives 0.
    mathref::ExpectNear({1.5, -1.5, 1.0, 0.0}, m, 1e-6, "mod");
}

TEST(VectorArithmetic, LaneWiseOperationsAndOperators) {
    const XMVECTOR a = XMVectorSet(1.0f, -2.0f, 3.5f, 8.0f);
    const XMVECTOR b = XMVectorSet(4.0f, 0.5f, -1.0f, 2.0f);
    const XMVECTOR c = XMVectorSet(0.25f, 1.0f, 2.0f, -3.0f);
    // The inputs make every expected lane exact in float, so most checks here use tolerance 0.
    mathref::ExpectNear({5, -1.5, 2.5, 10}, XMVectorAdd(a, b), 0, "add");
    mathref::ExpectNear({-3, -2.5, 4.5, 6}, XMVectorSubtract(a, b), 0, "subtract");
    mathref::ExpectNear({4, -1, -3.5, 16}, XMVectorMultiply(a, b), 0, "multiply");
    mathref::ExpectNear({0.25, -4, -3.5, 4}, XMVectorDivide(a, b), 0, "divide");
    // Multiply-add is a*b + c (x: 1 * 4 + 0.25 = 4.25), and the negative form is c - a*b (x: 0.25
    // - 4 = -3.75).
    mathref::ExpectNear({4.25, 0, -1.5, 13}, XMVectorMultiplyAdd(a, b, c), 0, "multiply-add");
    mathref::ExpectNear({-3.75, 2, 5.5, -19}, XMVectorNegativeMultiplySubtract(a, b, c), 0, "negative multiply-subtract");
    mathref::ExpectNear({3, -6, 10.5, 24}, XMVectorScale(a, 3.0f), 0, "scale");
    mathref::ExpectNear({-1, 2, -3.5, -8}, XMVectorNegate(a), 0, "negate");
    mathref::ExpectNear({1, 2, 3.5, 8}, XMVectorAbs(a), 0, "abs");
    mathref::ExpectNear({1, -2, -1, 2}, XMVectorMin(a, b), 0, "min");
    mathref::ExpectNear({4, 0.5, 3.5, 8}, XMVectorMax(a, b), 0, "max");
    // Saturate clamps each lane to [0, 1]: -2 becomes 0, and 3.5 and 8 become 1.
    mathref::ExpectNear({1, 0, 1, 1}, XMVectorSaturate(a), 0, "saturate");
    mathref::ExpectNear({1, -1, 2, 2}, XMVectorClamp(a, XMVectorReplicate(-1), XMVectorReplicate(2)), 0, "clamp");
    mathref::ExpectNear({1, -0.5, 1 / 3.5, 0.125}, XMVectorReciprocal(a), 1e-7, "reciprocal");
    // The Est variants are approximations, so they get 1e-3 instead of 1e-7 or 1e-6.
    mathref::ExpectNear({1, -0.5, 1 / 3.5, 0.125}, XMVectorReciprocalEst(a), 1e-3, "reciprocal estimate");
    mathref::ExpectNear({2, std::sqrt(0.5), 0, std::sqrt(2)}, XMVectorSqrt(XMVectorSet(4, 0.5f, 0, 2)), 1e-7, "sqrt");
    mathref::ExpectNear({0.5, 1 / std::sqrt(0.5), 1, 1 / std::sqrt(2)}, XMVectorReciprocalSqrt(XMVectorSet(4, 0.5f, 1, 2)), 1e-6,
                        "reciprocal sqrt");
    mathref::ExpectNear({0.5, 1 / std::sqrt(0.5), 1, 1 / std::sqrt(2)}, XMVectorReciprocalSqrtEst(XMVectorSet(4, 0.5f, 1, 2)),
                        1e-3, "reciprocal sqrt estimate");
    mathref::ExpectNear({1.75, -1.375, 2.375, 6.5}, XMVectorLerp(a, b, 0.25f), 1e-6, "lerp");
    // t is per lane: t = 1 on y yields b.y = 0.5, and t = 0 on w yields a.w = 8.
    mathref::ExpectNear({1.75, 0.5, 2.375, 8}, XMVectorLerpV(a, b, XMVectorSet(0.25f, 1, 0.25f, 0)), 1e-6, "lerp by vector");
    // Sum adds all four lanes: 1 - 2 + 3.5 + 8 = 10.5.
    EXPECT_EQ(XMVectorGetX(XMVectorSum(a)), 10.5f);

    XMVECTOR v = a;
    v += b;
    v *= 2.0f;
    v -= a;
    v /= XMVectorReplicate(2.0f);
    // v ends as ((a + b) * 2 - a) / 2; for x that is (5 * 2 - 1) / 2 = 4.5.
    mathref::ExpectNear({4.5, -0.5, 0.75, 6}, v, 1e-6, "compound operators");
    // For x: 5 * 2 + 0.125 - 0.5 + 4 = 13.625. This covers a scalar on either side of *, binary
    // minus and unary minus.
    mathref::ExpectNear({13.625, -1, 3.25, 16.5}, (a + b) * 2.0f + 0.5f * c - a / 2.0f - (-b), 1e-6, "binary operators");
    mathref::ExpectNear({0.25, -4, -3.5, 4}, a / b, 0, "vector divide operator");
    // Unary plus returns a unchanged.
    mathref::ExpectNear({4, -1, -3.5, 16}, +a * b, 0, "vector multiply operator");

    // Max/min return the second operand of an unordered lane, so saturate
    // sends NaN to 0.
    EXPECT_EQ(XMVectorGetX(XMVectorSaturate(XMVectorReplicate(kNaN))), 0.0f);
    EXPECT_EQ(XMVectorGetX(XMVectorMax(XMVectorReplicate(kNaN), XMVectorReplicate(3.0f))), 3.0f);
}

TEST(VectorCompare, MasksRecordsAndSelect) {
    // Lane z holds NaN in both vectors and lane w pairs -0.0 with 0.0, so the float and bitwise
    // comparisons disagree in those lanes.
    const XMVECTOR a = XMVectorSet(1.0f, 2.0f, kNaN, -0.0f);
    const XMVECTOR b = XMVectorSet(1.0f, 3.0f, kNaN, 0.0f);
    struct Case { const char* name; XMVECTOR mask; uint32_t lanes[4]; };
    const uint32_t T = 0xFFFFFFFFu;
    // NaN lanes fail every float comparison but are equal as integers because both hold the same
    // bits, while -0.0 and 0.0 are equal only as floats. NearEqual with epsilon 1 accepts 2
    // against 3, so its bound is inclusive; InBounds(v, 2) requires -2 <= v <= 2, which -3 fails.
    const Case cases[] = {
        {"equal", XMVectorEqual(a, b), {T, 0, 0, T}},
        {"not equal", XMVectorNotEqual(a, b), {0, T, T, 0}},
        {"less", XMVectorLess(a, b), {0, T, 0, 0}},
        {"less or equal", XMVectorLessOrEqual(a, b), {T, T, 0, T}},
        {"greater", XMVectorGreater(b, a), {0, T, 0, 0}},
        {"greater or equal", XMVectorGreaterOrEqual(a, b), {T, 0, 0, T}},
        {"equal int", XMVectorEqualInt(a, b), {T, 0, T, 0}},
        {"near equal", XMVectorNearEqual(a, b, XMVectorReplicate(1.0f)), {T, T, 0, T}},
        {"in bounds", XMVectorInBounds(XMVectorSet(-1, 2, 0.5f, -3), XMVectorReplicate(2.0f)), {T, T, T, 0}},
        {"is nan", XMVectorIsNaN(a), {0, 0, T, 0}},
        {"is infinite", XMVectorIsInfinite(XMVectorSet(kInf, -kInf, kNaN, 1)), {T, T, 0, 0}},
    };
    for (const Case& c : cases)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(XMVectorGetIntByIndex(c.mask, i), c.lanes[i]) << c.name << " lane " << i;

    uint32_t cr = 0;
    // The R variants write a comparison record that the XMComparison helpers read back as all, any
    // or mixed results.
    XMVectorEqualR(&cr, XMVectorReplicate(1), XMVectorReplicate(1));
    EXPECT_TRUE(XMComparisonAllTrue(cr));
    XMVectorGreaterR(&cr, XMVectorReplicate(1), XMVectorReplicate(2));
    EXPECT_TRUE(XMComparisonAllFalse(cr));
    // {1, 2, 3, 4} >= 2 is false only in x, so the record is mixed.
    XMVectorGreaterOrEqualR(&cr, XMVectorSet(1, 2, 3, 4), XMVectorReplicate(2));
    EXPECT_TRUE(XMComparisonMixed(cr));
    EXPECT_TRUE(XMComparisonAnyTrue(cr));
    EXPECT_TRUE(XMComparisonAnyFalse(cr));
    // The bounds are inclusive, so 4 is inside [-4, 4].
    XMVectorInBoundsR(&cr, XMVectorSet(1, 2, 3, 4), XMVectorReplicate(4));
    EXPECT_TRUE(XMComparisonAllInBounds(cr));

    // Select takes bits of the second vector where the control is set.
    const XMVECTOR sel = XMVectorSelect(XMVectorSet(1, 2, 3, 4), XMVectorSet(5, 6, 7, 8), g_XMSelect1010);
    mathref::ExpectNear({5, 2, 7, 4}, sel, 0, "select");
    // With control 0xFFFF0000, the upper 16 bits come from the second value and the lower 16 from
    // the first, giving 0xABCD5678.
    const XMVECTOR part = XMVectorSelect(XMVectorReplicateInt(0x12345678), XMVectorReplicateInt(0xABCDEF01), XMVectorReplicateInt(0xFFFF0000));
    EXPECT_EQ(XMVectorGetIntX(part), 0xABCD5678u);
    mathref::ExpectNear({1, 6, 7, 4}, XMVectorSelect(XMVectorSet(1, 2, 3, 4), XMVectorSet(5, 6, 7, 8), XMVectorSelectControl(0, 1, 1, 0)),
                        0, "select control");

    EXPECT_EQ(XMVectorGetIntX(XMVectorAndInt(XMVectorReplicateInt(0xF0F0), XMVectorReplicateInt(0xFF00))), 0xF000u);
    // AndC computes a & ~b, so 0xF0F0 & ~0xFF00 = 0x00F0; Nor below is ~(a | b) = ~0xFFF0 =
    // 0xFFFF000F.
    EXPECT_EQ(XMVectorGetIntX(XMVectorAndCInt(XMVectorReplicateInt(0xF0F0), XMVectorReplicateInt(0xFF00))), 0x00F0u);
    EXPECT_EQ(XMVectorGetIntX(XMVectorOrInt(XMVectorReplicateInt(0xF0F0), XMVectorReplicateInt(0xFF00))), 0xFFF0u);
    EXPECT_EQ(XMVectorGetIntX(XMVectorXorInt(XMVectorReplicateInt(0xF0F0), XMVectorReplicateInt(0xFF00))), 0x0FF0u);
    EXPECT_EQ(XMVectorGetIntX(XMVectorNorInt(XMVectorReplicateInt(0xF0F0), XMVectorReplicateInt(0xFF00))), 0xFFFF000Fu);
}

TEST(VectorCompare, DimensionedComparisonsIgnoreUnusedLanes) {
    const XMVECTOR a = XMVectorSet(1, 2, 3, 100);
    const XMVECTOR b = XMVectorSet(1, 2, 3, -100);
    // a and b differ only in w, so the 3-D forms see them as equal and the 4-D forms do not.
    EXPECT_TRUE(XMVector3Equal(a, b));
    EXPECT_FALSE(XMVector4Equal(a, b));
    EXPECT_TRUE(XMVector4NotEqual(a, b));
    EXPECT_FALSE(XMVector3NotEqual(a, b));
    EXPECT_TRUE(XMVector2Equal(a, XMVectorSet(1, 2, 0, 0)));
    // x and y match but z differs (3 vs 0), so only the 2-D test passes.
    EXPECT_FALSE(XMVector3Equal(a, XMVectorSet(1, 2, 0, 0)));
    EXPECT_TRUE(XMVector3Less(XMVectorSet(0, 1, 2, 9), a));
    // w = 200 is not less than 100, and only the 4-D test notices.
    EXPECT_FALSE(XMVector4Less(XMVectorSet(0, 1, 2, 200), a));
    EXPECT_TRUE(XMVector3LessOrEqual(a, b));
    EXPECT_TRUE(XMVector3Greater(a, XMVectorSet(0, 1, 2, 1000)));
    EXPECT_TRUE(XMVector3GreaterOrEqual(a, b));
    EXPECT_TRUE(XMVector4GreaterOrEqual(a, b));
    EXPECT_TRUE(XMVector3NearEqual(a, XMVectorSet(1.001f, 1.999f, 3, 0), XMVectorReplicate(0.01f)));
    EXPECT_FALSE(XMVector3NearEqual(a, XMVectorSet(1.1f, 2, 3, 0), XMVectorReplicate(0.01f)));
    // The 3-D NaN and infinity tests look only at x, y and z, so a NaN in w is found only by the
    // 4-D form.
    EXPECT_TRUE(XMVector3IsNaN(XMVectorSet(0, 0, kNaN, 0)));
    EXPECT_FALSE(XMVector3IsNaN(XMVectorSet(0, 0, 0, kNaN)));
    EXPECT_TRUE(XMVector4IsNaN(XMVectorSet(0, 0, 0, kNaN)));
    EXPECT_TRUE(XMVector3IsInfinite(XMVectorSet(0, -kInf, 0, 0)));
    EXPECT_TRUE(XMVector3InBounds(XMVectorSet(1, -1, 0.5f, 7), XMVectorReplicate(1)));
    EXPECT_TRUE(XMComparisonAllTrue(XMVector3EqualR(a, b)));
    EXPECT_TRUE(XMComparisonAllFalse(XMVector3GreaterR(XMVectorZero(), a)));
    EXPECT_TRUE(XMVector3EqualInt(XMVectorSetInt(1, 2, 3, 4), XMVectorSetInt(1, 2, 3, 5)));
}

TEST(VectorLanes, ConstructionAccessSwizzleAndPermute) {
    const XMVECTOR v = XMVectorSet(1, 2, 3, 4);
    const XMVECTOR w = XMVectorSet(5, 6, 7, 8);
    EXPECT_EQ(XMVectorGetX(v), 1);
    EXPECT_EQ(XMVectorGetY(v), 2);
    EXPECT_EQ(XMVectorGetZ(v), 3);
    EXPECT_EQ(XMVectorGetW(v), 4);
    float f = 0;
    XMVectorGetZPtr(&f, v);
    EXPECT_EQ(f, 3);
    mathref::ExpectNear({9, 2, 3, 4}, XMVectorSetX(v, 9), 0, "set x");
    mathref::ExpectNear({1, 9, 3, 4}, XMVectorSetY(v, 9), 0, "set y");
    mathref::ExpectNear({1, 2, 9, 4}, XMVectorSetZ(v, 9), 0, "set z");
    mathref::ExpectNear({1, 2, 3, 9}, XMVectorSetW(v, 9), 0, "set w");
    mathref::ExpectNear({1, 2, 3, 9}, XMVectorSetByIndex(v, 9, 3), 0, "set by index");
    mathref::ExpectNear({2, 2, 2, 2}, XMVectorSplatY(v), 0, "splat y");
    mathref::ExpectNear({4, 4, 4, 4}, XMVectorSplatW(v), 0, "splat w");
    mathref::ExpectNear({3, 3, 3, 3}, XMVectorSplatZ(v), 0, "splat z");
    mathref::ExpectNear({1, 1, 1, 1}, XMVectorSplatX(v), 0, "splat x");
    mathref::ExpectNear({0.5, 0.5, 0.5, 0.5}, XMVectorReplicate(0.5f), 0, "replicate");
    mathref::ExpectNear({0, 0, 0, 0}, XMVectorZero(), 0, "zero");
    mathref::ExpectNear({1, 1, 1, 1}, XMVectorSplatOne(), 0, "one");
    EXPECT_EQ(XMVectorGetX(XMVectorSplatEpsilon()), FLT_EPSILON);
    EXPECT_EQ(XMVectorGetIntW(XMVectorSetIntW(v, 7)), 7u);
    EXPECT_EQ(XMVectorGetIntY(XMVectorTrueInt()), 0xFFFFFFFFu);
    EXPECT_TRUE(std::isinf(XMVectorGetX(XMVectorSplatInfinity())));
    EXPECT_TRUE(std::isnan(XMVectorGetX(XMVectorSplatQNaN())));

    mathref::ExpectNear({4, 3, 2, 1}, XMVectorSwizzle(v, 3, 2, 1, 0), 0, "swizzle");
    mathref::ExpectNear({2, 2, 4, 1}, XMVectorSwizzle<XM_SWIZZLE_Y, XM_SWIZZLE_Y, XM_SWIZZLE_W, XM_SWIZZLE_X>(v), 0, "swizzle template");
    // Permute indices 0 to 3 pick lanes of v and 4 to 7 lanes of w: 0, 7, 2, 4 gives v.x, w.w,
    // v.z, w.x = {1, 8, 3, 5}.
    mathref::ExpectNear({1, 8, 3, 5}, XMVectorPermute(v, w, 0, 7, 2, 4), 0, "permute");
    mathref::ExpectNear({6, 2, 7, 4}, XMVectorPermute<XM_PERMUTE_1Y, XM_PERMUTE_0Y, XM_PERMUTE_1Z, XM_PERMUTE_0W>(v, w), 0,
                        "permute template");
    mathref::ExpectNear({1, 5, 2, 6}, XMVectorMergeXY(v, w), 0, "merge xy");
    mathref::ExpectNear({3, 7, 4, 8}, XMVectorMergeZW(v, w), 0, "merge zw");
    // ShiftLeft<1> takes four consecutive lanes, starting at lane 1, from v followed by w: {2, 3,
    // 4, 5}.
    mathref::ExpectNear({2, 3, 4, 5}, XMVectorShiftLeft<1>(v, w), 0, "shift left");
    mathref::ExpectNear({3, 4, 1, 2}, XMVectorRotateLeft<2>(v), 0, "rotate left");
    mathref::ExpectNear({4, 1, 2, 3}, XMVectorRotateRight<1>(v), 0, "rotate right");
    // With a rotation of 0, the lanes flagged 1 (y and w) come from w and the rest come from v.
    mathref::ExpectNear({1, 6, 3, 8}, XMVectorInsert<0, 0, 1, 0, 1>(v, w), 0, "insert");

    // The extra braces initialise the array inside the constant type's union; the U32 and I32
    // forms below set raw bit patterns.
    const XMVECTORF32 cf = {{{1.5f, -2.0f, 0.0f, 9.0f}}};
    mathref::ExpectNear({1.5, -2, 0, 9}, cf, 0, "float constant");
    const XMVECTORU32 cu = {{{0x3F800000, 0, 0x80000000, 0xFFFFFFFF}}};
    EXPECT_EQ(XMVectorGetX(cu), 1.0f);
    EXPECT_EQ(XMVectorGetIntZ(cu), 0x80000000u);
    const XMVECTORI32 ci = {{{-1, 2, 3, 4}}};
    EXPECT_EQ(XMVectorGetIntX(ci), 0xFFFFFFFFu);
    // g_XMMask3 is all ones in x, y and z and zero in w.
    mathref::ExpectNear({0, 0, 0, 1}, g_XMIdentityR3, 0, "identity row 3");
    EXPECT_EQ(XMVectorGetIntW(g_XMMask3), 0u);
    EXPECT_EQ(XMVectorGetIntZ(g_XMMask3), 0xFFFFFFFFu);

    // The second argument divides by 2^1, so 1, 3, -4 (as signed bits) and 6 become 0.5, 1.5, -2
    // and 3.
    mathref::ExpectNear({0.5, 1.5, -2, 3}, XMVectorConvertIntToFloat(XMVectorSetInt(1, 3, uint32_t(-4), 6), 1), 0, "int to float");
    // With exponent 0, the conversion truncates toward zero and saturates out-of-range lanes to
    // the int32 limits.
    const XMVECTOR toInt = XMVectorConvertFloatToInt(XMVectorSet(1.75f, -2.5f, 1e20f, -1e20f), 0);
    EXPECT_EQ(int32_t(XMVectorGetIntX(toInt)), 1);
    EXPECT_EQ(int32_t(XMVectorGetIntY(toInt)), -2);
    EXPECT_EQ(int32_t(XMVectorGetIntZ(toInt)), INT32_MAX);
    EXPECT_EQ(int32_t(XMVectorGetIntW(toInt)), INT32_MIN);
}

TEST(VectorGeometry, DotCrossLengthNormalizeAgainstReference) {
    // The fixed seed keeps the 200 random pairs reproducible; with lanes in [-10, 10], dot
    // products stay below 400, where 1e-4 is a few float ulps.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-10.0f, 10.0f);
    for (int n = 0; n < 200; ++n) {
        const mathref::Vec4 a{u(rng), u(rng), u(rng), u(rng)};
        const mathref::Vec4 b{u(rng), u(rng), u(rng), u(rng)};
        const XMVECTOR va = mathref::ToXM(a), vb = mathref::ToXM(b);
        const double d2 = a[0] * b[0] + a[1] * b[1];
        const double d3 = mathref::Dot3(a, b);
        const double d4 = d3 + a[3] * b[3];
        // Dot products are replicated, so every lane must hold the same value.
        for (int lane = 0; lane < 4; ++lane) {
            EXPECT_NEAR(XMVectorGetByIndex(XMVector2Dot(va, vb), lane), d2, 1e-4);
            EXPECT_NEAR(XMVectorGetByIndex(XMVector3Dot(va, vb), lane), d3, 1e-4);
            EXPECT_NEAR(XMVectorGetByIndex(XMVector4Dot(va, vb), lane), d4, 1e-4);
        }
        // The 2-D cross product is the scalar x_a*y_b - y_a*x_b, read from lane x.
        EXPECT_NEAR(XMVectorGetX(XMVector2Cross(va, vb)), a[0] * b[1] - a[1] * b[0], 1e-4);
        const mathref::Vec4 c = mathref::Cross3(a, b);
        mathref::ExpectNear(c, XMVector3Cross(va, vb), 1e-4, "cross", 3);
        // The w lane of the 3-D cross product must be exactly 0.
        EXPECT_EQ(XMVectorGetW(XMVector3Cross(va, vb)), 0.0f);

        const double l3 = std::sqrt(mathref::Dot3(a, a));
        const double l4 = std::sqrt(mathref::Dot3(a, a) + a[3] * a[3]);
        const double l2 = std::sqrt(a[0] * a[0] + a[1] * a[1]);
        EXPECT_NEAR(XMVectorGetX(XMVector3Length(va)), l3, 1e-5 * l3);
        // Length results are replicated, so any lane may be read; the tolerances scale with the
        // length.
        EXPECT_NEAR(XMVectorGetZ(XMVector3LengthSq(va)), l3 * l3, 1e-5 * l3 * l3);
        EXPECT_NEAR(XMVectorGetY(XMVector3ReciprocalLength(va)), 1 / l3, 1e-5 / l3);
        EXPECT_NEAR(XMVectorGetX(XMVector4Length(va)), l4, 1e-5 * l4);
        EXPECT_NEAR(XMVectorGetX(XMVector2Length(va)), l2, 1e-5 * l2);
        // Normalize scales all four lanes by the n-D length.
        mathref::ExpectNear({a[0] / l3, a[1] / l3, a[2] / l3, a[3] / l3}, XMVector3Normalize(va), 1e-6, "normalize 3");
        mathref::ExpectNear({a[0] / l4, a[1] / l4, a[2] / l4, a[3] / l4}, XMVector4Normalize(va), 1e-6, "normalize 4");
        mathref::ExpectNear({a[0] / l2, a[1] / l2, 0, 0}, XMVector2Normalize(XMVectorSet(float(a[0]), float(a[1]), 0, 0)), 1e-6,
                            "normalize 2");
    }
    // Zero stays zero; an infinite length gives NaN.
    mathref::ExpectNear({0, 0, 0, 0}, XMVector3Normalize(XMVectorZero()), 0, "normalize zero");
    mathref::ExpectNear({0, 0, 0, 0}, XMVector4Normalize(XMVectorZero()), 0, "normalize zero 4");
    EXPECT_TRUE(XMVector3IsNaN(XMVector3Normalize(XMVectorSet(kInf, 0, 0, 0))));
    EXPECT_TRUE(XMVector3IsNaN(XMVector3Normalize(XMVectorSet(kNaN, 1, 0, 0))));

    // Reflect computes i - 2(i·n)n: here i·n = -1, so (1, -1) becomes (1, -1) + 2(0, 1) = (1, 1).
    mathref::ExpectNear({1, 1, 0, 0}, XMVector3Reflect(XMVectorSet(1, -1, 0, 0), XMVectorSet(0, 1, 0, 0)), 1e-7, "reflect");
    // The inputs here are not unit length: (2, 0, 0) and (0, 0, -3) are perpendicular, which gives
    // pi/2. The normals test below uses opposite unit vectors, which give pi.
    EXPECT_NEAR(XMVectorGetX(XMVector3AngleBetweenVectors(XMVectorSet(2, 0, 0, 0), XMVectorSet(0, 0, -3, 0))), M_PI / 2, 1e-6);
    EXPECT_NEAR(XMVectorGetX(XMVector3AngleBetweenNormals(XMVectorSet(1, 0, 0, 0), XMVectorSet(-1, 0, 0, 0))), M_PI, 1e-6);
}

TEST(VectorGeometry, PlanesFromPointsAndNormals) {
    // The plane is (n, -p·n), so normal (0, 1, 0) through y = 2 gives d = -2.
    const XMVECTOR p = XMPlaneFromPointNormal(XMVectorSet(0, 2, 0, 0), XMVectorSet(0, 1, 0, 0));
    mathref::ExpectNear({0, 1, 0, -2}, p, 0, "plane from point and normal");
    // DotCoord uses w = 1 whatever the point's w (123 here), giving 7 - 2 = 5; DotNormal uses only
    // x, y and z, giving 7; Dot uses all four lanes, so the point passes w = 1 itself.
    EXPECT_NEAR(XMVectorGetX(XMPlaneDotCoord(p, XMVectorSet(5, 7, -1, 123))), 5.0, 1e-6);
    EXPECT_NEAR(XMVectorGetX(XMPlaneDotNormal(p, XMVectorSet(5, 7, -1, 123))), 7.0, 1e-6);
    EXPECT_NEAR(XMVectorGetX(XMPlaneDot(p, XMVectorSet(5, 7, -1, 1))), 5.0, 1e-6);
    // Normalize divides all four components by the normal's length 5, so (3, 0, 4, 10) becomes
    // (0.6, 0, 0.8, 2).
    mathref::ExpectNear({0.6, 0, 0.8, 2}, XMPlaneNormalize(XMVectorSet(3, 0, 4, 10)), 1e-6, "plane normalize");
    const XMVECTOR tri = XMPlaneFromPoints(XMVectorSet(0, 0, 1, 0), XMVectorSet(1, 0, 1, 0), XMVectorSet(0, 1, 1, 0));
    // The three defining points and (4, -3, 1) all lie on z = 1, so every distance is 0.
    for (const XMVECTOR& q : {XMVectorSet(0, 0, 1, 0), XMVectorSet(1, 0, 1, 0), XMVectorSet(0, 1, 1, 0), XMVectorSet(4, -3, 1, 0)})
        EXPECT_NEAR(XMVectorGetX(XMPlaneDotCoord(tri, q)), 0.0, 1e-6);
    // The sign of the normal depends on the order of the points, so only |z| = 1 is checked.
    EXPECT_NEAR(std::fabs(XMVectorGetZ(tri)), 1.0, 1e-6);
}

TEST(VectorCurves, HermiteCatmullRomBaryCentricAndClampLength) {
    const XMVECTOR p0 = XMVectorSet(0, 0, 0, 1), p1 = XMVectorSet(1, 2, 0, 1), p2 = XMVectorSet(3, 2, 1, 1), p3 = XMVectorSet(4, 0, 1, 1);
    const XMVECTOR t0 = XMVectorSet(1, 0, 0, 0), t1 = XMVectorSet(0, -1, 2, 0);
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
        // These are the cubic Hermite weights for p0, t0, p1 and t1, computed in double from the
        // float t.
        const double h00 = 2 * t * t * t - 3 * t * t + 1, h10 = t * t * t - 2 * t * t + t, h01 = -2 * t * t * t + 3 * t * t,
                     h11 = t * t * t - t * t;
        mathref::Vec4 ref, cr;
        for (int i = 0; i < 4; ++i) {
            const double a = XMVectorGetByIndex(p0, i), b = XMVectorGetByIndex(p1, i), c = XMVectorGetByIndex(p2, i),
                         d = XMVectorGetByIndex(p3, i);
            ref[i] = h00 * a + h10 * XMVectorGetByIndex(t0, i) + h01 * b + h11 * XMVectorGetByIndex(t1, i);
            // Catmull-Rom runs from p1 to p2 with tangents (p2 - p0) / 2 and (p3 - p1) / 2.
            cr[i] = h00 * b + h10 * 0.5 * (c - a) + h01 * c + h11 * 0.5 * (d - b);
        }
        mathref::ExpectNear(ref, XMVectorHermite(p0, t0, p1, t1, t), 1e-6, "hermite");
        mathref::ExpectNear(cr, XMVectorCatmullRom(p0, p1, p2, p3, t), 1e-6, "catmull-rom");
    }
    // BaryCentric is p0 + f(p1 - p0) + g(p2 - p0); with f = 0.5 and g = 0.25, x = 0.5 * 1 + 0.25 *
    // 3 = 1.25 and y = 1 + 0.5 = 1.5.
    mathref::ExpectNear({1.25, 1.5, 0.25, 1}, XMVectorBaryCentric(p0, p1, p2, 0.5f, 0.25f), 1e-6, "barycentric");

    // ClampLength measures x, y and z but scales all four lanes: length 5 exceeds 1, so everything
    // is divided by 5 and w = 7 becomes 1.4.
    mathref::ExpectNear({0.6, 0.8, 0, 1.4}, XMVector3ClampLength(XMVectorSet(3, 4, 0, 7), 0.5f, 1.0f), 1e-6, "clamp to max");
    // Length 0.05 is below 0.5, so all lanes are multiplied by 10 and w = 0.7 becomes 7.
    mathref::ExpectNear({0.3, 0.4, 0, 7}, XMVector3ClampLength(XMVectorSet(0.03f, 0.04f, 0, 0.7f), 0.5f, 1.0f), 1e-6, "clamp to min");
    // Length 0.5 lies inside [0.25, 1], so the vector comes back unchanged.
    mathref::ExpectNear({0.3, 0.4, 0, 1}, XMVector3ClampLength(XMVectorSet(0.3f, 0.4f, 0, 1), 0.25f, 1.0f), 1e-7, "inside");
}
