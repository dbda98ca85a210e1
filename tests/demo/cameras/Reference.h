// Double-precision vectors and quaternions for reference values, and the
// comparisons the camera tests share.
#pragma once

#include <gtest/gtest.h>

#include <DirectXMath.h>

#include <cmath>

namespace ref {

// A double-precision vector, so reference values carry no float rounding.
struct Vec3 {
    double x, y, z;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
// Multiplies by the reciprocal of the length, so any nonzero input comes out with length 1.
inline Vec3 Normalize(Vec3 a) { return (1.0 / Length(a)) * a; }

struct Quat {
    double x, y, z, w;
};

// q v q*, for a unit quaternion.
inline Vec3 Rotate(Quat q, Vec3 v)
{
    const Vec3 u = {q.x, q.y, q.z};
    // With t = 2 (u × v), q v q* equals v + w t + u × t, so the full quaternion product is never
    // formed. For the identity (0, 0, 0, 1), t is zero and v comes back unchanged.
    const Vec3 t = 2.0 * Cross(u, v);
    return v + q.w * t + Cross(u, t);
}

inline Vec3 FromXm(DirectX::FXMVECTOR v)
{
    return {DirectX::XMVectorGetX(v), DirectX::XMVectorGetY(v), DirectX::XMVectorGetZ(v)};
}

inline Quat QuatFromXm(DirectX::FXMVECTOR v)
{
    return {DirectX::XMVectorGetX(v), DirectX::XMVectorGetY(v), DirectX::XMVectorGetZ(v), DirectX::XMVectorGetW(v)};
}

inline DirectX::XMVECTOR ToXm(Vec3 v, float w = 0.0f)
{
    // Narrows each component to float. w defaults to 0 for directions, and callers pass 1 for
    // points.
    return DirectX::XMVectorSet(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), w);
}

// (p, 1) x M in double.
inline void TransformPoint(const DirectX::XMMATRIX& m, Vec3 p, double out[4])
{
    DirectX::XMFLOAT4X4 f;
    DirectX::XMStoreFloat4x4(&f, m);
    // Uses the row-vector convention of DirectXMath: column c of the result sums x, y and z
    // against rows 0 to 2, plus row 3 as the translation. out[3] is w and is not divided out.
    for (int c = 0; c < 4; ++c)
        out[c] = p.x * f.m[0][c] + p.y * f.m[1][c] + p.z * f.m[2][c] + f.m[3][c];
}

inline ::testing::AssertionResult Near(Vec3 actual, Vec3 expected, double tolerance)
{
    // The Euclidean distance, compared inclusively, so a tolerance of 0 demands exact equality.
    const double error = Length(actual - expected);
    if (error <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs ("
                                         << expected.x << ", " << expected.y << ", " << expected.z
                                         << "), off by " << error;
}

} // namespace ref
