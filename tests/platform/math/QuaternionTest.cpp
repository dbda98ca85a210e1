// Quaternions: axis-angle construction, products and their order, vector
// rotation, conversion to and from matrices, inverse and slerp.
#include "MathReference.h"

#include <DirectXMath.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace DirectX;
using mathref::Mat4;
using mathref::Vec4;

namespace {

Vec4 AxisAngleQuaternion(Vec4 axis, double angle) {
    // The result is (k·sin(θ/2), cos(θ/2)) with k of unit length. For example, axis (0, 0, 2) with
    // θ = π gives (0, 0, 1, cos(π/2)), which is about (0, 0, 1, 0).
    const Vec4 k = mathref::Normalized3(axis);
    const double s = std::sin(angle / 2);
    return {k[0] * s, k[1] * s, k[2] * s, std::cos(angle / 2)};
}

// Hamilton product a * b.
Vec4 Hamilton(const Vec4& a, const Vec4& b) {
    // w is stored in index 3. The vector part is a.w·b.v + b.w·a.v + a.v × b.v, and the scalar is
    // a.w·b.w - a.v·b.v. Swapping a and b flips the sign of the cross term.
    return {a[3] * b[0] + b[3] * a[0] + a[1] * b[2] - a[2] * b[1],
            a[3] * b[1] + b[3] * a[1] + a[2] * b[0] - a[0] * b[2],
            a[3] * b[2] + b[3] * a[2] + a[0] * b[1] - a[1] * b[0],
            a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

// q and -q are the same rotation.
void ExpectSameRotation(const Vec4& expected, FXMVECTOR actual, double tol, const char* what) {
    // A negative 4-D dot product means actual lies on the opposite hemisphere, so expected is
    // negated before comparing. For example, expected (0, 0, 0, 1) against actual (0, 0, 0, -1)
    // gives d = -1, and the comparison uses (0, 0, 0, -1).
    const double d = expected[0] * XMVectorGetX(actual) + expected[1] * XMVectorGetY(actual) +
                     expected[2] * XMVectorGetZ(actual) + expected[3] * XMVectorGetW(actual);
    const double sign = d < 0 ? -1 : 1;
    mathref::ExpectNear({sign * expected[0], sign * expected[1], sign * expected[2], sign * expected[3]}, actual, tol, what);
}

class QuaternionTest : public ::testing::Test {
protected:
    std::mt19937 rng{2024};
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    // This axis is not normalized. AxisAngleQuaternion normalizes it itself.
    Vec4 RandomAxis() { return {Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1) + 0.01f, 0}; }
};

}  // namespace

TEST_F(QuaternionTest, AxisAngleConstruction) {
    struct Case { Vec4 axis; float angle; };
    // The cases include non-unit axes, a zero angle, and angles well past 2π (40 and -1000), which
    // test angle reduction.
    const Case cases[] = {{{1, 0, 0, 0}, 0.5f},     {{0, 1, 0, 0}, -XM_PIDIV2}, {{0, 0, 2, 0}, XM_PI},
                          {{1, 1, 1, 0}, 2.0f},     {{-3, 0.5, 2, 0}, -5.0f},   {{0, 1, 0, 0}, 0.0f},
                          {{0.2, -1, 0.1, 0}, 40.0f}, {{1, 2, 3, 0}, -1000.0f}};
    for (const Case& c : cases) {
        const Vec4 ref = AxisAngleQuaternion(c.axis, c.angle);
        mathref::ExpectNear(ref, XMQuaternionRotationAxis(mathref::ToXM(c.axis), c.angle), 3e-7, "rotation axis");
        mathref::ExpectNear(ref, XMQuaternionRotationNormal(mathref::ToXM(mathref::Normalized3(c.axis)), c.angle), 3e-7,
                            "rotation normal");
    }
    // A zero axis leaves a zero vector part; an infinite one gives NaN.
    const XMVECTOR zero = XMQuaternionRotationAxis(XMVectorZero(), 1.0f);
    // With a zero axis only w survives: cos(1/2) for angle 1.
    mathref::ExpectNear({0, 0, 0, std::cos(0.5)}, zero, 1e-7, "zero axis");
    EXPECT_TRUE(XMVector3IsNaN(XMQuaternionRotationAxis(XMVectorSet(std::numeric_limits<float>::infinity(), 0, 0, 0), 1.0f)));

    mathref::ExpectNear({0, 0, 0, 1}, XMQuaternionIdentity(), 0, "identity");
    EXPECT_TRUE(XMQuaternionIsIdentity(XMQuaternionIdentity()));
    EXPECT_FALSE(XMQuaternionIsIdentity(XMQuaternionRotationAxis(XMVectorSet(0, 1, 0, 0), 0.01f)));

    XMVECTOR axis;
    float angle = 0;
    // The axis output here is the quaternion's vector part, not a unit axis, so its z is sin(0.6)
    // rather than 1.
    XMQuaternionToAxisAngle(&axis, &angle, XMQuaternionRotationAxis(XMVectorSet(0, 0, 1, 0), 1.2f));
    EXPECT_NEAR(angle, 1.2, 1e-6);
    EXPECT_NEAR(XMVectorGetZ(axis), std::sin(0.6), 1e-6);
}

TEST_F(QuaternionTest, MultiplyAppliesTheFirstRotationFirst) {
    for (int n = 0; n < 50; ++n) {
        const Vec4 a = AxisAngleQuaternion(RandomAxis(), Uniform(-3, 3));
        const Vec4 b = AxisAngleQuaternion(RandomAxis(), Uniform(-3, 3));
        const XMVECTOR qa = mathref::ToXM(a), qb = mathref::ToXM(b);
        const XMVECTOR ab = XMQuaternionMultiply(qa, qb);
        // XMQuaternionMultiply(qa, qb) is the Hamilton product qb·qa. So it applies qa first,
        // matching the matrix product Ra·Rb under row vectors.
        mathref::ExpectNear(Hamilton(b, a), ab, 1e-6, "product is b * a");
        const XMVECTOR v = XMVectorSet(Uniform(-5, 5), Uniform(-5, 5), Uniform(-5, 5), 0);
        const XMVECTOR stepwise = XMVector3Rotate(XMVector3Rotate(v, qa), qb);
        mathref::ExpectNear(mathref::FromXM(stepwise), XMVector3Rotate(v, ab), 1e-5, "rotate by product", 3);
        mathref::ExpectNear(mathref::FromXM(XMMatrixRotationQuaternion(qa) * XMMatrixRotationQuaternion(qb)),
                            XMMatrixRotationQuaternion(ab), 1e-6, "matrix of product");
    }
}

TEST_F(QuaternionTest, RotateMatchesRodriguesAndInverseRotateUndoesIt) {
    for (int n = 0; n < 50; ++n) {
        const Vec4 axis = RandomAxis();
        // Angles reach ±6 radians, past a half turn, so both signs of w are exercised.
        const double angle = Uniform(-6, 6);
        const XMVECTOR q = mathref::ToXM(AxisAngleQuaternion(axis, angle));
        const Vec4 v{Uniform(-5, 5), Uniform(-5, 5), Uniform(-5, 5), 0};
        const Mat4 r = mathref::AxisAngle(axis, angle);
        const Vec4 ref = mathref::Mul(v, r);
        mathref::ExpectNear(ref, XMVector3Rotate(mathref::ToXM(v), q), 1e-5, "rotate", 3);
        mathref::ExpectNear(r, XMMatrixRotationQuaternion(q), 1e-6, "rotation matrix");
        // Inverse rotation must undo the rotation, giving back v.
        mathref::ExpectNear(v, XMVector3InverseRotate(XMVector3Rotate(mathref::ToXM(v), q), q), 1e-5, "inverse rotate", 3);
    }
    // A quarter turn about y takes +z to +x.
    mathref::ExpectNear({1, 0, 0, 0}, XMVector3Rotate(XMVectorSet(0, 0, 1, 0), XMQuaternionRotationAxis(g_XMIdentityR1, XM_PIDIV2)),
                        1e-6, "quarter turn", 3);
}

TEST_F(QuaternionTest, MatrixToQuaternionOnEveryBranch) {
    // Rotations whose largest component is x, y, z and w in turn.
    struct Case { const char* name; Vec4 axis; double angle; };
    // Angles near ±π make w ≈ cos(1.5), which is small, so the axis component that dominates is
    // the largest. Angle 0.4 gives w = cos(0.2) ≈ 0.98, which is largest. Half turns make w zero.
    // This steers the conversion through each branch.
    const Case cases[] = {
        {"x largest", {1, 0.1, -0.2, 0}, 3.0},  {"y largest", {0.2, 1, 0.1, 0}, -3.0},
        {"z largest", {-0.1, 0.2, 1, 0}, 2.9},  {"w largest", {1, 2, 3, 0}, 0.4},
        {"half turn x", {1, 0, 0, 0}, M_PI},    {"half turn y", {0, 1, 0, 0}, M_PI},
        {"half turn z", {0, 0, 1, 0}, M_PI},    {"identity", {0, 1, 0, 0}, 0.0},
    };
    for (const Case& c : cases) {
        const XMMATRIX m = mathref::ToXM(mathref::AxisAngle(c.axis, c.angle));
        // A rotation matrix fixes a quaternion only up to sign, so the comparison allows either
        // sign.
        ExpectSameRotation(AxisAngleQuaternion(c.axis, c.angle), XMQuaternionRotationMatrix(m), 2e-6, c.name);
    }
    for (int n = 0; n < 100; ++n) {
        const Vec4 axis = RandomAxis();
        const double angle = Uniform(-6.2f, 6.2f);
        const XMMATRIX m = mathref::ToXM(mathref::AxisAngle(axis, angle));
        const XMVECTOR q = XMQuaternionRotationMatrix(m);
        ExpectSameRotation(AxisAngleQuaternion(axis, angle), q, 3e-6, "random");
        // Converting back to a matrix must give the original, and this check does not depend on
        // the quaternion's sign.
        mathref::ExpectNear(mathref::FromXM(m), XMMatrixRotationQuaternion(q), 3e-6, "round trip");
    }
    // A camera basis looking along (1, 0, -1): rows right, up and backward.
    const XMMATRIX basis(XMVectorSet(0.70710678f, 0, 0.70710678f, 0), XMVectorSet(0, 1, 0, 0),
                         XMVectorSet(-0.70710678f, 0, 0.70710678f, 0), g_XMIdentityR3);
    // Here the expected sign is fixed, so the comparison does not fold the sign. Only y and w are
    // nonzero, so the expected result is a turn about y alone.
    mathref::ExpectNear({0, -0.38268343, 0, 0.92387953}, XMQuaternionNormalize(XMQuaternionRotationMatrix(basis)), 1e-6, "camera basis");
}

TEST_F(QuaternionTest, RollPitchYawMatchesTheMatrixOrder) {
    for (int n = 0; n < 30; ++n) {
        const float pitch = Uniform(-3, 3), yaw = Uniform(-3, 3), roll = Uniform(-3, 3);
        // Same roll, then pitch, then yaw order as the matrix builder, checked through the
        // quaternion's matrix.
        const Mat4 ref = mathref::Mul(mathref::Mul(mathref::AxisAngle({0, 0, 1, 0}, roll), mathref::AxisAngle({1, 0, 0, 0}, pitch)),
                                      mathref::AxisAngle({0, 1, 0, 0}, yaw));
        mathref::ExpectNear(ref, XMMatrixRotationQuaternion(XMQuaternionRotationRollPitchYaw(pitch, yaw, roll)), 2e-6, "quaternion");
        mathref::ExpectNear(ref, XMMatrixRotationQuaternion(XMQuaternionRotationRollPitchYawFromVector(XMVectorSet(pitch, yaw, roll, 0))),
                            2e-6, "from vector");
    }
}

TEST_F(QuaternionTest, ConjugateInverseNormalize) {
    const XMVECTOR q = XMVectorSet(1, -2, 3, 4);
    mathref::ExpectNear({-1, 2, -3, 4}, XMQuaternionConjugate(q), 0, "conjugate");
    // |q|² = 1 + 4 + 9 + 16 = 30, so the inverse is the conjugate divided by 30.
    mathref::ExpectNear({-1 / 30.0, 2 / 30.0, -3 / 30.0, 4 / 30.0}, XMQuaternionInverse(q), 1e-7, "inverse");
    mathref::ExpectNear({0, 0, 0, 1}, XMQuaternionMultiply(q, XMQuaternionInverse(q)), 1e-6, "q x inverse");
    // Squared length is 4e-10 here, and the test requires an all-zero inverse instead of one with
    // huge components.
    mathref::ExpectNear({0, 0, 0, 0}, XMQuaternionInverse(XMVectorReplicate(1e-5f)), 0, "inverse of a tiny quaternion");
    const double l = std::sqrt(30.0);
    mathref::ExpectNear({1 / l, -2 / l, 3 / l, 4 / l}, XMQuaternionNormalize(q), 1e-7, "normalize");
    EXPECT_NEAR(XMVectorGetX(XMQuaternionLength(q)), l, 1e-6);
    EXPECT_NEAR(XMVectorGetX(XMQuaternionLengthSq(q)), 30.0, 1e-6);
    // The dot product is 1 - 2 + 3 + 4 = 6.
    EXPECT_NEAR(XMVectorGetX(XMQuaternionDot(q, XMVectorSet(1, 1, 1, 1))), 6.0, 1e-6);
}

TEST_F(QuaternionTest, SlerpFollowsTheShorterGreatArc) {
    for (int n = 0; n < 50; ++n) {
        const Vec4 a = AxisAngleQuaternion(RandomAxis(), Uniform(-3, 3));
        const Vec4 b = AxisAngleQuaternion(RandomAxis(), Uniform(-3, 3));
        double d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
        Vec4 bb = b;
        // A negative dot product means b is on the far hemisphere. Negating it makes the reference
        // take the shorter arc.
        if (d < 0) {
            d = -d;
            for (double& x : bb) x = -x;
        }
        // The min with 1 keeps rounding from pushing acos out of its domain.
        const double omega = std::acos(std::min(d, 1.0));
        const XMVECTOR qa = mathref::ToXM(a), qb = mathref::ToXM(b);
        for (float t : {0.0f, 0.1f, 0.5f, 0.75f, 1.0f}) {
            Vec4 ref;
            for (int i = 0; i < 4; ++i)
                ref[i] = (std::sin((1 - t) * omega) * a[i] + std::sin(t * omega) * bb[i]) / std::sin(omega);
            mathref::ExpectNear(ref, XMQuaternionSlerp(qa, qb, t), 2e-6, "slerp");
            // Negating the target must not change the result, since the shorter arc is picked
            // either way.
            mathref::ExpectNear(ref, XMQuaternionSlerp(qa, XMVectorNegate(qb), t), 2e-6, "slerp to the negated end");
            mathref::ExpectNear(ref, XMQuaternionSlerpV(qa, qb, XMVectorReplicate(t)), 2e-6, "slerp by vector");
        }
    }
    // From identity, slerp turns by the fraction t of the angle.
    const XMVECTOR q = XMQuaternionRotationAxis(XMVectorSet(0, 1, 0, 0), 2.0f);
    // 2 radians about y at t = 0.3 gives a turn of 0.6 radians.
    mathref::ExpectNear(AxisAngleQuaternion({0, 1, 0, 0}, 0.6), XMQuaternionSlerp(XMQuaternionIdentity(), q, 0.3f), 1e-6, "fraction");
    // Nearly equal ends are blended linearly instead of dividing by ~0.
    const XMVECTOR near = XMQuaternionRotationAxis(XMVectorSet(0, 1, 0, 0), 1e-4f);
    const XMVECTOR mid = XMQuaternionSlerp(XMQuaternionIdentity(), near, 0.5f);
    EXPECT_FALSE(XMVector4IsNaN(mid));
    // The two ends are 1e-4 radians apart, so the result must be the linear blend: y =
    // 0.5·sin(0.5e-4) ≈ 2.5e-5.
    EXPECT_NEAR(XMVectorGetY(mid), 0.5 * std::sin(0.5e-4), 1e-8);
}
