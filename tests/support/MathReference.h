// Double-precision reference formulas, written out independently of the
// math header: for its own tests, and for the CPU references of the shader
// tests (row vectors, p' = p x M, as the engine's matrices).
#pragma once

#include <DirectXMath.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

namespace mathref {

using Vec4 = std::array<double, 4>;

// Row-major 4 x 4 doubles that start at all zeros, so only Identity gives a usable default
// transform.
struct Mat4 {
    double m[4][4] = {};
    static Mat4 Identity() {
        Mat4 r;
        for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0;
        return r;
    }
};

inline Mat4 FromXM(DirectX::FXMMATRIX M) {
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = M.r[i].vector4_f32[j];
    return r;
}

inline Mat4 FromFloat4x4(const DirectX::XMFLOAT4X4& f) {
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = f.m[i][j];
    return r;
}

inline DirectX::XMFLOAT4X4 ToFloat4x4(const Mat4& a) {
    DirectX::XMFLOAT4X4 f;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) f.m[i][j] = static_cast<float>(a.m[i][j]);
    return f;
}

inline DirectX::XMMATRIX ToXM(const Mat4& a) {
    const DirectX::XMFLOAT4X4 f = ToFloat4x4(a);
    return DirectX::XMLoadFloat4x4(&f);
}

inline Vec4 FromXM(DirectX::FXMVECTOR v) {
    return {v.vector4_f32[0], v.vector4_f32[1], v.vector4_f32[2], v.vector4_f32[3]};
}

inline DirectX::XMVECTOR ToXM(const Vec4& v) {
    return DirectX::XMVectorSet(float(v[0]), float(v[1]), float(v[2]), float(v[3]));
}

// With row vectors, Mul(a, b) applies a first and then b: p x (a x b) equals (p x a) x b.
inline Mat4 Mul(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

// Row vector times matrix.
inline Vec4 Mul(const Vec4& v, const Mat4& a) {
    Vec4 r{};
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k) r[j] += v[k] * a.m[k][j];
    return r;
}

// Gauss-Jordan elimination with partial pivoting; returns false if singular.
inline bool Inverse(const Mat4& a, Mat4* out, double* det) {
    // Each row holds a row of the matrix followed by the matching identity row; once the left half
    // has been reduced to the identity, the right half is the inverse.
    double w[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j) w[i][j] = j < 4 ? a.m[i][j] : (j - 4 == i ? 1.0 : 0.0);
    double d = 1.0;
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(w[r][c]) > std::fabs(w[p][c])) p = r;
        // Only an exact zero pivot counts as singular; a nearly singular matrix still inverts,
        // with a very small det.
        if (w[p][c] == 0.0) {
            *det = 0.0;
            return false;
        }
        if (p != c) {
            for (int j = 0; j < 8; ++j) std::swap(w[p][j], w[c][j]);
            // Each row swap flips the determinant's sign; the product of the pivots supplies its
            // magnitude. For diag(2,1,1,1), d becomes 2 and the inverse's [0][0] becomes 0.5.
            d = -d;
        }
        d *= w[c][c];
        const double inv = 1.0 / w[c][c];
        for (int j = 0; j < 8; ++j) w[c][j] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = w[r][c];
            for (int j = 0; j < 8; ++j) w[r][j] -= f * w[c][j];
        }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out->m[i][j] = w[i][j + 4];
    *det = d;
    return true;
}

// The inverse of a matrix that must have one; a singular one fails the test.
inline Mat4 Inverse(const Mat4& a) {
    Mat4 inv;
    double det = 0.0;
    // On a singular matrix the test records a failure and the returned matrix is all zeros.
    EXPECT_TRUE(Inverse(a, &inv, &det)) << "singular matrix";
    return inv;
}

// Rotation by angle about the unit axis k, for row vectors: the transpose of
// Rodrigues' column-vector matrix.
inline Mat4 AxisAngle(Vec4 k, double angle) {
    const double len = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
    // The axis is normalized here, so its length does not matter, and its fourth lane is ignored.
    for (int i = 0; i < 3; ++i) k[i] /= len;
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const double x = k[0], y = k[1], z = k[2];
    const double col[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                              {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                              {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
    Mat4 r = Mat4::Identity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = col[j][i];
    return r;
}

inline double Dot3(const Vec4& a, const Vec4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline Vec4 Cross3(const Vec4& a, const Vec4& b) {
    // The fourth lane is set to 0, so the result is a direction.
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0};
}

inline Vec4 Normalized3(Vec4 a) {
    const double l = std::sqrt(Dot3(a, a));
    return {a[0] / l, a[1] / l, a[2] / l, 0};
}

inline void ExpectNear(const Mat4& expected, DirectX::FXMMATRIX actual, double tol, const char* what) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(actual.r[i].vector4_f32[j], expected.m[i][j], tol) << what << " element [" << i << "][" << j << "]";
}

// Setting lanes to 3 leaves the w lane unchecked, for results whose w has no meaning.
inline void ExpectNear(const Vec4& expected, DirectX::FXMVECTOR actual, double tol, const char* what, int lanes = 4) {
    for (int i = 0; i < lanes; ++i) EXPECT_NEAR(actual.vector4_f32[i], expected[i], tol) << what << " lane " << i;
}

}  // namespace mathref
