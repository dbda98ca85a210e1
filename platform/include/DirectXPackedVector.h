// DirectXMath packed vector types: the half-precision part (IEEE binary16)
// that the system's code uses for CPU-side encodings.
#pragma once

#include <DirectXMath.h>

namespace DirectX {
namespace PackedVector {

using HALF = uint16_t;

// Round to nearest even; too large values become infinity, NaN stays NaN.
inline HALF XMConvertFloatToHalf(float Value) noexcept {
    // The float's bits are copied out with memcpy rather than read through a cast, so the bit
    // tests below work on the exact IEEE single encoding.
    uint32_t f;
    std::memcpy(&f, &Value, sizeof(f));
    // Moves the sign from bit 31 to bit 15; every path below ORs it back in, so negative zero
    // stays negative zero.
    const uint32_t sign = (f >> 16) & 0x8000u;
    const uint32_t a = f & 0x7FFFFFFFu;
    // Any NaN gets the quiet bit 0x7E00 as well as its top ten mantissa bits, so a NaN whose
    // payload sits only in the low bits still stays a NaN.
    if (a > 0x7F800000u) return static_cast<HALF>(sign | 0x7E00u | ((a >> 13) & 0x3FFu));
    // 0x477FF000 is 65520, the midpoint above the largest half (65504), so it and every larger
    // value, including infinity, become infinity.
    if (a >= 0x477FF000u) return static_cast<HALF>(sign | 0x7C00u);  // 65520 and up round past 65504
    if (a < 0x38800000u) {
        // Subnormal half: the value in units of 2^-24, rounded.
        if (a < 0x33000000u) return static_cast<HALF>(sign);
        const uint32_t m = (a & 0x7FFFFFu) | 0x800000u;
        // The value is m·2^(exp−150), so in units of 2^-24 it is m shifted right by 126−exp; for
        // 2^-15 (exp 112) the shift is 14 and h = 0x800000>>14 = 512.
        const uint32_t shift = 126u - (a >> 23);
        uint32_t h = m >> shift;
        const uint32_t rem = m & ((1u << shift) - 1u);
        const uint32_t half = 1u << (shift - 1u);
        // Round half to even; a carry that makes h reach 0x400 lands in the exponent field and
        // yields the smallest normal half.
        if (rem > half || (rem == half && (h & 1u))) ++h;
        return static_cast<HALF>(sign | h);
    }
    const uint32_t r = a - 0x38000000u;  // rebias the exponent from 127 to 15
    // Adding 0x0FFF plus the lowest kept bit rounds to nearest even before 13 mantissa bits are
    // dropped, and a carry moves into the exponent; 1.0f gives r = 0x07800000 and 0x3C00.
    return static_cast<HALF>(sign | ((r + 0x0FFFu + ((r >> 13) & 1u)) >> 13));
}

inline float XMConvertHalfToFloat(HALF Value) noexcept {
    const uint32_t sign = (uint32_t(Value) & 0x8000u) << 16;
    uint32_t e = (Value >> 10) & 0x1Fu;
    uint32_t m = Value & 0x3FFu;
    uint32_t f;
    // Exponent 31 is infinity or NaN; the mantissa moves up unchanged, so NaN payloads survive the
    // round trip.
    if (e == 0x1F) {
        f = sign | 0x7F800000u | (m << 13);
    } else if (e != 0) {
        // Rebias from 15 to 127 by adding 112.
        f = sign | ((e + 112u) << 23) | (m << 13);
    } else if (m == 0) {
        f = sign;
    } else {
        // Subnormal half: normalise the mantissa.
        e = 113;
        while (!(m & 0x400u)) {
            m <<= 1;
            --e;
        }
        // For m = 1 (2^-24) the loop shifts ten times and e ends at 103, giving 2^-24; the mask
        // drops the leading bit, which becomes the implicit one.
        f = sign | (e << 23) | ((m & 0x3FFu) << 13);
    }
    float r;
    std::memcpy(&r, &f, sizeof(r));
    return r;
}

struct XMHALF2 {
    union {
        struct {
            HALF x;
            HALF y;
        };
        uint32_t v;
    };
    XMHALF2() = default;
    // x and y share storage with v, so on a little-endian target x is the low 16 bits of the
    // packed value.
    explicit constexpr XMHALF2(uint32_t Packed) noexcept : v(Packed) {}
    constexpr XMHALF2(HALF _x, HALF _y) noexcept : x(_x), y(_y) {}
    XMHALF2(float _x, float _y) noexcept : x(XMConvertFloatToHalf(_x)), y(XMConvertFloatToHalf(_y)) {}
};

struct XMHALF4 {
    union {
        struct {
            HALF x;
            HALF y;
            HALF z;
            HALF w;
        };
        uint64_t v;
    };
    XMHALF4() = default;
    explicit constexpr XMHALF4(uint64_t Packed) noexcept : v(Packed) {}
    constexpr XMHALF4(HALF _x, HALF _y, HALF _z, HALF _w) noexcept : x(_x), y(_y), z(_z), w(_w) {}
    XMHALF4(float _x, float _y, float _z, float _w) noexcept
        : x(XMConvertFloatToHalf(_x)), y(XMConvertFloatToHalf(_y)), z(XMConvertFloatToHalf(_z)), w(XMConvertFloatToHalf(_w)) {}
};

inline XMVECTOR XM_CALLCONV XMLoadHalf2(const XMHALF2* pSource) noexcept {
    // Only two halves are stored, so z and w of the loaded vector are zero.
    return XMVectorSet(XMConvertHalfToFloat(pSource->x), XMConvertHalfToFloat(pSource->y), 0.0f, 0.0f);
}
inline XMVECTOR XM_CALLCONV XMLoadHalf4(const XMHALF4* pSource) noexcept {
    return XMVectorSet(XMConvertHalfToFloat(pSource->x), XMConvertHalfToFloat(pSource->y),
                       XMConvertHalfToFloat(pSource->z), XMConvertHalfToFloat(pSource->w));
}
inline void XM_CALLCONV XMStoreHalf2(XMHALF2* pDestination, FXMVECTOR V) noexcept {
    pDestination->x = XMConvertFloatToHalf(XMVectorGetX(V));
    pDestination->y = XMConvertFloatToHalf(XMVectorGetY(V));
}
inline void XM_CALLCONV XMStoreHalf4(XMHALF4* pDestination, FXMVECTOR V) noexcept {
    pDestination->x = XMConvertFloatToHalf(XMVectorGetX(V));
    pDestination->y = XMConvertFloatToHalf(XMVectorGetY(V));
    pDestination->z = XMConvertFloatToHalf(XMVectorGetZ(V));
    pDestination->w = XMConvertFloatToHalf(XMVectorGetW(V));
}

}  // namespace PackedVector
}  // namespace DirectX
