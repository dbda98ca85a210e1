#pragma once
// Small value types for the generator; the engine's DirectXMath is not used
// here so the tool builds without the platform headers.
#include <cmath>
#include <cstdint>

namespace assetgen {

constexpr float kPi = 3.14159265358979f;

struct Vec2 {
    float x = 0, y = 0;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
};

inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
inline Vec3 Normalize(Vec3 a) {
    float len = Length(a);
    return len > 0 ? a * (1.0f / len) : Vec3{0, 1, 0};
}
inline Vec3 Mul(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
inline float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float SmoothStep(float e0, float e1, float x) {
    float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// Affine transform: p' = m * p + t, with the columns of m as the images of the axes.
struct Transform {
    Vec3 ax{1, 0, 0}, ay{0, 1, 0}, az{0, 0, 1}, t{0, 0, 0};

    Vec3 Point(Vec3 p) const { return ax * p.x + ay * p.y + az * p.z + t; }
    Vec3 Vector(Vec3 v) const { return ax * v.x + ay * v.y + az * v.z; }
    // Normals go through the cofactor matrix (inverse transpose times det),
    // which keeps them perpendicular under non-uniform scale.
    Vec3 Normal(Vec3 n) const {
        Vec3 cx = Cross(ay, az), cy = Cross(az, ax), cz = Cross(ax, ay);
        return Normalize(cx * n.x + cy * n.y + cz * n.z);
    }
    float Determinant() const { return Dot(ax, Cross(ay, az)); }

    static Transform Translate(Vec3 t) { Transform r; r.t = t; return r; }
    static Transform Scale(Vec3 s) { Transform r; r.ax = {s.x, 0, 0}; r.ay = {0, s.y, 0}; r.az = {0, 0, s.z}; return r; }
    static Transform RotateX(float a) { Transform r; r.ay = {0, std::cos(a), std::sin(a)}; r.az = {0, -std::sin(a), std::cos(a)}; return r; }
    static Transform RotateY(float a) { Transform r; r.ax = {std::cos(a), 0, -std::sin(a)}; r.az = {std::sin(a), 0, std::cos(a)}; return r; }
    static Transform RotateZ(float a) { Transform r; r.ax = {std::cos(a), std::sin(a), 0}; r.ay = {-std::sin(a), std::cos(a), 0}; return r; }
};

// a * b applies b first.
inline Transform operator*(const Transform& a, const Transform& b) {
    Transform r;
    r.ax = a.Vector(b.ax);
    r.ay = a.Vector(b.ay);
    r.az = a.Vector(b.az);
    r.t = a.Point(b.t);
    return r;
}

// Deterministic pseudo-random numbers, identical on every platform.
class Random {
public:
    explicit Random(uint32_t seed) : m_State(seed * 747796405u + 2891336453u) {}
    uint32_t Next() {
        m_State = m_State * 1664525u + 1013904223u;
        uint32_t x = m_State;
        x ^= x >> 16; x *= 0x7feb352du; x ^= x >> 15; x *= 0x846ca68bu; x ^= x >> 16;
        return x;
    }
    float Uniform() { return (Next() >> 8) * (1.0f / 16777216.0f); }
    float Range(float lo, float hi) { return lo + (hi - lo) * Uniform(); }

private:
    uint32_t m_State;
};

} // namespace assetgen
