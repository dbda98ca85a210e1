// DirectXMath: four-lane single-precision vectors and 4x4 matrices, the part
// of the library that the system's code uses, with its documented behaviour.
//
// Conventions kept from the library: points are row vectors and map as p x M
// (translation in r[3]); A x B applies A first; LH/RH matrices follow the
// documented formulas; comparisons return per-lane masks of all ones or all
// zeros. Lanes are plain floats (no SIMD), so any C++20 compiler builds it.
// Where the library's result is an approximation (sine, cosine, estimates)
// this one is at least as accurate; bit-identical results are not promised.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#ifndef XM_CALLCONV
#define XM_CALLCONV
#endif
// These map the library's alignment and constant macros onto plain C++ keywords, so code written
// against the macros builds unchanged. XMGLOBALCONST makes each g_XM constant an inline constexpr,
// so every translation unit shares one definition.
#define XM_ALIGNED_DATA(x) alignas(x)
#define XM_ALIGNED_STRUCT(x) struct alignas(x)
#define XMGLOBALCONST inline constexpr
#define XM_CONST const
#define XM_CONSTEXPR constexpr
#define DIRECTX_MATH_VERSION 318

namespace DirectX {

// ---------------------------------------------------------------------------
// Constants

constexpr float XM_PI = 3.141592654f;
// These are float forms of multiples and reciprocals of pi. Angle reduction and sine/cosine below
// work from the double kPi and kTwoPi, not from these.
constexpr float XM_2PI = 6.283185307f;
constexpr float XM_1DIVPI = 0.318309886f;
constexpr float XM_1DIV2PI = 0.159154943f;
constexpr float XM_PIDIV2 = 1.570796327f;
constexpr float XM_PIDIV4 = 0.785398163f;

// These are lane values for select controls. XMVectorSelect takes a lane's bits from its second
// vector where the control lane is XM_SELECT_1 and from the first where it is XM_SELECT_0, as the
// g_XMSelect constants below spell out.
constexpr uint32_t XM_SELECT_0 = 0x00000000;
constexpr uint32_t XM_SELECT_1 = 0xFFFFFFFF;

// Permute indices 0-3 name lanes of the first vector and 4-7 lanes of the second. XMVectorPermute
// masks each index with 7, so XM_PERMUTE_1Y (5) picks V2.y.
constexpr uint32_t XM_PERMUTE_0X = 0;
constexpr uint32_t XM_PERMUTE_0Y = 1;
constexpr uint32_t XM_PERMUTE_0Z = 2;
constexpr uint32_t XM_PERMUTE_0W = 3;
constexpr uint32_t XM_PERMUTE_1X = 4;
constexpr uint32_t XM_PERMUTE_1Y = 5;
constexpr uint32_t XM_PERMUTE_1Z = 6;
constexpr uint32_t XM_PERMUTE_1W = 7;

// Swizzle indices name lanes of a single vector. The runtime XMVectorSwizzle masks them with 3, so
// an index of 5 would read lane 1.
constexpr uint32_t XM_SWIZZLE_X = 0;
constexpr uint32_t XM_SWIZZLE_Y = 1;
constexpr uint32_t XM_SWIZZLE_Z = 2;
constexpr uint32_t XM_SWIZZLE_W = 3;

// Internal::Record fills these comparison-record bits. CR6TRUE means every tested lane passed,
// CR6FALSE means none did, and 0 means a mix. The XMComparison helpers below read only these bits.
constexpr uint32_t XM_CRMASK_CR6 = 0x000000F0;
constexpr uint32_t XM_CRMASK_CR6TRUE = 0x00000080;
constexpr uint32_t XM_CRMASK_CR6FALSE = 0x00000020;
// The bounds record reuses the CR6FALSE bit. XMVectorInBoundsR sets it only when all four lanes
// are in bounds and writes 0 otherwise.
constexpr uint32_t XM_CRMASK_CR6BOUNDS = XM_CRMASK_CR6FALSE;

// Code that sizes or aligns buffers by cache line can read this; nothing in this header uses it.
constexpr size_t XM_CACHE_LINE_SIZE = 64;

// These are plain float scalings by pi/180 and its inverse. For example, 180 degrees gives XM_PI
// and 90 gives XM_PIDIV2, up to rounding.
constexpr float XMConvertToRadians(float fDegrees) noexcept { return fDegrees * (XM_PI / 180.0f); }
constexpr float XMConvertToDegrees(float fRadians) noexcept { return fRadians * (180.0f / XM_PI); }

// For a mixed record (0), AnyTrue and AnyFalse both return true, AllTrue and AllFalse both return
// false, and only XMComparisonMixed tests that neither CR6 bit is set.
constexpr bool XMComparisonAllTrue(uint32_t CR) noexcept { return (CR & XM_CRMASK_CR6TRUE) == XM_CRMASK_CR6TRUE; }
constexpr bool XMComparisonAnyTrue(uint32_t CR) noexcept { return (CR & XM_CRMASK_CR6FALSE) != XM_CRMASK_CR6FALSE; }
constexpr bool XMComparisonAllFalse(uint32_t CR) noexcept { return (CR & XM_CRMASK_CR6FALSE) == XM_CRMASK_CR6FALSE; }
constexpr bool XMComparisonAnyFalse(uint32_t CR) noexcept { return (CR & XM_CRMASK_CR6TRUE) != XM_CRMASK_CR6TRUE; }
constexpr bool XMComparisonMixed(uint32_t CR) noexcept { return (CR & XM_CRMASK_CR6) == 0; }
// InBoundsR writes either CR6BOUNDS or 0, so AllInBounds and AnyOutOfBounds always give opposite
// answers for its records.
constexpr bool XMComparisonAllInBounds(uint32_t CR) noexcept { return (CR & XM_CRMASK_CR6BOUNDS) == XM_CRMASK_CR6BOUNDS; }
constexpr bool XMComparisonAnyOutOfBounds(uint32_t CR) noexcept { return (CR & XM_CRMASK_CR6BOUNDS) != XM_CRMASK_CR6BOUNDS; }

// Each returns the second argument whenever its comparison fails, so equal arguments, or a NaN in
// either one, yield b. T needs only operator< or operator>.
template <class T> inline T XMMin(T a, T b) noexcept { return (a < b) ? a : b; }
template <class T> inline T XMMax(T a, T b) noexcept { return (a > b) ? a : b; }

// ---------------------------------------------------------------------------
// Vector and matrix types

// Four lanes; the unions give the integer view that masks and the Int
// functions need (all supported compilers define this kind of punning).
struct alignas(16) XMVECTOR {
    // The three arrays overlay the same 16 bytes. Comparisons write all-ones or zero through
    // vector4_u32, and float code reads the same lane through vector4_f32.
    union {
        float vector4_f32[4];
        uint32_t vector4_u32[4];
        int32_t vector4_i32[4];
    };
};

using FXMVECTOR = const XMVECTOR;
using GXMVECTOR = const XMVECTOR;
using HXMVECTOR = const XMVECTOR;
using CXMVECTOR = const XMVECTOR&;

// Constants are initialised with triple braces to reach f through the anonymous union. The
// conversion copies f out with memcpy, so the result depends only on the member the initialiser
// set.
struct alignas(16) XMVECTORF32 {
    union {
        float f[4];
        XMVECTOR v;
    };
    operator XMVECTOR() const noexcept {
        XMVECTOR r;
        std::memcpy(r.vector4_f32, f, sizeof(f));
        return r;
    }
    // This lets a constant stand where a const float* is wanted. For example, XMVectorReplicatePtr
    // then reads its lane 0.
    operator const float*() const noexcept { return f; }
};

struct alignas(16) XMVECTORI32 {
    union {
        int32_t i[4];
        XMVECTOR v;
    };
    operator XMVECTOR() const noexcept {
        XMVECTOR r;
        std::memcpy(r.vector4_i32, i, sizeof(i));
        return r;
    }
};

struct alignas(16) XMVECTORU32 {
    union {
        uint32_t u[4];
        XMVECTOR v;
    };
    operator XMVECTOR() const noexcept {
        XMVECTOR r;
        std::memcpy(r.vector4_u32, u, sizeof(u));
        return r;
    }
};

// The 16 bytes are copied into the four 32-bit lanes in memory order. Which byte becomes the low
// byte of a lane therefore follows the platform's byte order.
struct alignas(16) XMVECTORU8 {
    union {
        uint8_t u[16];
        XMVECTOR v;
    };
    operator XMVECTOR() const noexcept {
        XMVECTOR r;
        std::memcpy(r.vector4_u32, u, sizeof(u));
        return r;
    }
};

// XMMATRIX is declared ahead so that FXMMATRIX and CXMMATRIX can name it inside the struct's own
// member declarations.
struct XMMATRIX;
using FXMMATRIX = const XMMATRIX&;
using CXMMATRIX = const XMMATRIX&;

// Rows r[0]..r[3]; only r[] is public, as in the library's SIMD builds.
struct alignas(16) XMMATRIX {
    // Row i is the image of basis vector i. The transforms below form x*r[0] + y*r[1] + z*r[2] +
    // w*r[3], with the translation in r[3] when w is 1.
    XMVECTOR r[4];

    // The defaulted constructor leaves all sixteen lanes indeterminate. Functions below that
    // declare a local XMMATRIX write every lane before returning it.
    XMMATRIX() = default;
    XMMATRIX(const XMMATRIX&) = default;
    XMMATRIX& operator=(const XMMATRIX&) = default;
    // This takes four rows, so XMMATRIX(g_XMIdentityR0, ..., g_XMIdentityR3) is the identity.
    constexpr XMMATRIX(FXMVECTOR R0, FXMVECTOR R1, FXMVECTOR R2, CXMVECTOR R3) noexcept : r{R0, R1, R2, R3} {}
    // The arguments are row-major: m00..m03 fill r[0], m30..m33 fill r[3].
    XMMATRIX(float m00, float m01, float m02, float m03,
             float m10, float m11, float m12, float m13,
             float m20, float m21, float m22, float m23,
             float m30, float m31, float m32, float m33) noexcept;
    // This reads 16 contiguous floats row by row; pArray must hold all of them.
    explicit XMMATRIX(const float* pArray) noexcept;

    XMMATRIX operator+() const noexcept { return *this; }
    XMMATRIX operator-() const noexcept;
    XMMATRIX& XM_CALLCONV operator+=(FXMMATRIX M) noexcept;
    XMMATRIX& XM_CALLCONV operator-=(FXMMATRIX M) noexcept;
    // Matrix * and *= are products with the left operand applied first. The scalar forms act on
    // every lane, and / divides each lane by S rather than multiplying by 1/S.
    XMMATRIX& XM_CALLCONV operator*=(FXMMATRIX M) noexcept;
    XMMATRIX& operator*=(float S) noexcept;
    XMMATRIX& operator/=(float S) noexcept;
    XMMATRIX XM_CALLCONV operator+(FXMMATRIX M) const noexcept;
    XMMATRIX XM_CALLCONV operator-(FXMMATRIX M) const noexcept;
    XMMATRIX XM_CALLCONV operator*(FXMMATRIX M) const noexcept;
    XMMATRIX operator*(float S) const noexcept;
    XMMATRIX operator/(float S) const noexcept;
    friend XMMATRIX XM_CALLCONV operator*(float S, FXMMATRIX M) noexcept;
};

// ---------------------------------------------------------------------------
// Storage types

struct XMFLOAT2 {
    // This is plain storage. XMLoadFloat2 puts x and y in lanes 0 and 1 and zeroes z and w;
    // XMStoreFloat2 writes back only those two lanes.
    float x, y;
    XMFLOAT2() = default;
    constexpr XMFLOAT2(float _x, float _y) noexcept : x(_x), y(_y) {}
    // This reads exactly two floats from pArray.
    explicit XMFLOAT2(const float* pArray) noexcept : x(pArray[0]), y(pArray[1]) {}
};
// The A types add 16-byte alignment only. Their load and store functions here do the same work as
// the unaligned ones, so no alignment is ever required by the code.
struct alignas(16) XMFLOAT2A : public XMFLOAT2 {
    using XMFLOAT2::XMFLOAT2;
    XMFLOAT2A() = default;
};

// XMLoadSInt2 converts each integer to a float value, so magnitudes above 2^24 round. XMStoreSInt2
// saturates and truncates: 3e9f stores as INT32_MAX and -2.9f as -2.
struct XMINT2 {
    int32_t x, y;
    XMINT2() = default;
    constexpr XMINT2(int32_t _x, int32_t _y) noexcept : x(_x), y(_y) {}
    explicit XMINT2(const int32_t* pArray) noexcept : x(pArray[0]), y(pArray[1]) {}
};
struct XMUINT2 {
    uint32_t x, y;
    XMUINT2() = default;
    constexpr XMUINT2(uint32_t _x, uint32_t _y) noexcept : x(_x), y(_y) {}
    explicit XMUINT2(const uint32_t* pArray) noexcept : x(pArray[0]), y(pArray[1]) {}
};

// XMLoadFloat3 gives (x, y, z, 0). XMVector3Transform still adds the translation because it never
// reads lane w.
struct XMFLOAT3 {
    float x, y, z;
    XMFLOAT3() = default;
    constexpr XMFLOAT3(float _x, float _y, float _z) noexcept : x(_x), y(_y), z(_z) {}
    explicit XMFLOAT3(const float* pArray) noexcept : x(pArray[0]), y(pArray[1]), z(pArray[2]) {}
};
struct alignas(16) XMFLOAT3A : public XMFLOAT3 {
    using XMFLOAT3::XMFLOAT3;
    XMFLOAT3A() = default;
};

struct XMINT3 {
    int32_t x, y, z;
    XMINT3() = default;
    constexpr XMINT3(int32_t _x, int32_t _y, int32_t _z) noexcept : x(_x), y(_y), z(_z) {}
    explicit XMINT3(const int32_t* pArray) noexcept : x(pArray[0]), y(pArray[1]), z(pArray[2]) {}
};
struct XMUINT3 {
    uint32_t x, y, z;
    XMUINT3() = default;
    constexpr XMUINT3(uint32_t _x, uint32_t _y, uint32_t _z) noexcept : x(_x), y(_y), z(_z) {}
    explicit XMUINT3(const uint32_t* pArray) noexcept : x(pArray[0]), y(pArray[1]), z(pArray[2]) {}
};

// XMFLOAT4 is the only plain storage type that fills and keeps all four lanes.
struct XMFLOAT4 {
    float x, y, z, w;
    XMFLOAT4() = default;
    constexpr XMFLOAT4(float _x, float _y, float _z, float _w) noexcept : x(_x), y(_y), z(_z), w(_w) {}
    explicit XMFLOAT4(const float* pArray) noexcept : x(pArray[0]), y(pArray[1]), z(pArray[2]), w(pArray[3]) {}
};
struct alignas(16) XMFLOAT4A : public XMFLOAT4 {
    using XMFLOAT4::XMFLOAT4;
    XMFLOAT4A() = default;
};

struct XMINT4 {
    int32_t x, y, z, w;
    XMINT4() = default;
    constexpr XMINT4(int32_t _x, int32_t _y, int32_t _z, int32_t _w) noexcept : x(_x), y(_y), z(_z), w(_w) {}
    explicit XMINT4(const int32_t* pArray) noexcept : x(pArray[0]), y(pArray[1]), z(pArray[2]), w(pArray[3]) {}
};
struct XMUINT4 {
    uint32_t x, y, z, w;
    XMUINT4() = default;
    constexpr XMUINT4(uint32_t _x, uint32_t _y, uint32_t _z, uint32_t _w) noexcept : x(_x), y(_y), z(_z), w(_w) {}
    explicit XMUINT4(const uint32_t* pArray) noexcept : x(pArray[0]), y(pArray[1]), z(pArray[2]), w(pArray[3]) {}
};

// The named fields and m alias the same nine floats row by row, so _12 is m[0][1]. XMLoadFloat3x3
// widens it with a zero w column and the identity last row.
struct XMFLOAT3X3 {
    union {
        struct {
            float _11, _12, _13;
            float _21, _22, _23;
            float _31, _32, _33;
        };
        float m[3][3];
    };
    XMFLOAT3X3() = default;
    constexpr XMFLOAT3X3(float m00, float m01, float m02,
                         float m10, float m11, float m12,
                         float m20, float m21, float m22) noexcept
        : _11(m00), _12(m01), _13(m02), _21(m10), _22(m11), _23(m12), _31(m20), _32(m21), _33(m22) {}
    // This copies nine floats in row order from pArray.
    explicit XMFLOAT3X3(const float* pArray) noexcept { std::memcpy(m, pArray, sizeof(m)); }
    // The operator does no bounds check: Row and Column must each be 0-2.
    float operator()(size_t Row, size_t Column) const noexcept { return m[Row][Column]; }
    float& operator()(size_t Row, size_t Column) noexcept { return m[Row][Column]; }
};

// Rows 0-2 hold the linear part and row 3 the translation. Loading adds the w column (0, 0, 0, 1),
// and storing drops the matrix's w column.
struct XMFLOAT4X3 {
    union {
        struct {
            float _11, _12, _13;
            float _21, _22, _23;
            float _31, _32, _33;
            float _41, _42, _43;
        };
        float m[4][3];
        // f is a flat view of the same twelve floats, with m[i][j] at f[i * 3 + j].
        float f[12];
    };
    XMFLOAT4X3() = default;
    constexpr XMFLOAT4X3(float m00, float m01, float m02,
                         float m10, float m11, float m12,
                         float m20, float m21, float m22,
                         float m30, float m31, float m32) noexcept
        : _11(m00), _12(m01), _13(m02), _21(m10), _22(m11), _23(m12),
          _31(m20), _32(m21), _33(m22), _41(m30), _42(m31), _43(m32) {}
    explicit XMFLOAT4X3(const float* pArray) noexcept { std::memcpy(m, pArray, sizeof(m)); }
    float operator()(size_t Row, size_t Column) const noexcept { return m[Row][Column]; }
    float& operator()(size_t Row, size_t Column) noexcept { return m[Row][Column]; }
};
// This is the aligned variant; XMLoadFloat4x3A and XMStoreFloat4x3A forward to the unaligned
// forms.
struct alignas(16) XMFLOAT4X3A : public XMFLOAT4X3 {
    using XMFLOAT4X3::XMFLOAT4X3;
    XMFLOAT4X3A() = default;
};

// Three rows of four: the transpose of a 4x3 affine matrix.
struct XMFLOAT3X4 {
    union {
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
        };
        // m[i][j] is row i, column j of the stored 3x4. XMLoadFloat3x4 reads it down the columns,
        // so stored column 3 lands in the translation row r[3].
        float m[3][4];
        float f[12];
    };
    XMFLOAT3X4() = default;
    constexpr XMFLOAT3X4(float m00, float m01, float m02, float m03,
                         float m10, float m11, float m12, float m13,
                         float m20, float m21, float m22, float m23) noexcept
        : _11(m00), _12(m01), _13(m02), _14(m03), _21(m10), _22(m11), _23(m12), _24(m13),
          _31(m20), _32(m21), _33(m22), _34(m23) {}
    explicit XMFLOAT3X4(const float* pArray) noexcept { std::memcpy(m, pArray, sizeof(m)); }
    float operator()(size_t Row, size_t Column) const noexcept { return m[Row][Column]; }
    float& operator()(size_t Row, size_t Column) noexcept { return m[Row][Column]; }
};
struct alignas(16) XMFLOAT3X4A : public XMFLOAT3X4 {
    using XMFLOAT3X4::XMFLOAT3X4;
    XMFLOAT3X4A() = default;
};

// XMLoadFloat4x4 and XMStoreFloat4x4 copy row for row without transposing, so _41.._43 are the
// translation.
struct XMFLOAT4X4 {
    union {
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };
    XMFLOAT4X4() = default;
    constexpr XMFLOAT4X4(float m00, float m01, float m02, float m03,
                         float m10, float m11, float m12, float m13,
                         float m20, float m21, float m22, float m23,
                         float m30, float m31, float m32, float m33) noexcept
        : _11(m00), _12(m01), _13(m02), _14(m03), _21(m10), _22(m11), _23(m12), _24(m13),
          _31(m20), _32(m21), _33(m22), _34(m23), _41(m30), _42(m31), _43(m32), _44(m33) {}
    explicit XMFLOAT4X4(const float* pArray) noexcept { std::memcpy(m, pArray, sizeof(m)); }
    float operator()(size_t Row, size_t Column) const noexcept { return m[Row][Column]; }
    float& operator()(size_t Row, size_t Column) noexcept { return m[Row][Column]; }
};
struct alignas(16) XMFLOAT4X4A : public XMFLOAT4X4 {
    using XMFLOAT4X4::XMFLOAT4X4;
    XMFLOAT4X4A() = default;
};

// ---------------------------------------------------------------------------
// Lane helpers (not part of the interface)

namespace Internal {

// This sets all four lanes, so vectors built through it never carry indeterminate lanes.
inline XMVECTOR Make(float x, float y, float z, float w) noexcept {
    XMVECTOR r;
    r.vector4_f32[0] = x;
    r.vector4_f32[1] = y;
    r.vector4_f32[2] = z;
    r.vector4_f32[3] = w;
    return r;
}

// This writes through the integer view, so masks and other bit patterns are stored exactly, with
// no float conversion.
inline XMVECTOR MakeU(uint32_t x, uint32_t y, uint32_t z, uint32_t w) noexcept {
    XMVECTOR r;
    r.vector4_u32[0] = x;
    r.vector4_u32[1] = y;
    r.vector4_u32[2] = z;
    r.vector4_u32[3] = w;
    return r;
}

// This applies f to each float lane in order. f takes and returns a float, as Internal::RoundEven
// or Internal::Sin do.
template <class F> inline XMVECTOR Map(FXMVECTOR V, F f) noexcept {
    XMVECTOR r;
    for (int i = 0; i < 4; ++i) r.vector4_f32[i] = f(V.vector4_f32[i]);
    return r;
}

// This pairs lane i of A with lane i of B; nothing crosses lanes.
template <class F> inline XMVECTOR Map2(FXMVECTOR A, FXMVECTOR B, F f) noexcept {
    XMVECTOR r;
    for (int i = 0; i < 4; ++i) r.vector4_f32[i] = f(A.vector4_f32[i], B.vector4_f32[i]);
    return r;
}

// This turns a float predicate into a mask of all-ones or zero per lane. A NaN lane fails every
// ordered comparison and ==, so it gets zero unless the predicate is !=.
template <class F> inline XMVECTOR Mask2(FXMVECTOR A, FXMVECTOR B, F pred) noexcept {
    XMVECTOR r;
    for (int i = 0; i < 4; ++i) r.vector4_u32[i] = pred(A.vector4_f32[i], B.vector4_f32[i]) ? 0xFFFFFFFFu : 0u;
    return r;
}

// This works on the raw 32-bit patterns, so float signs, zeros and NaNs get no special treatment.
template <class F> inline XMVECTOR MapBits2(FXMVECTOR A, FXMVECTOR B, F f) noexcept {
    XMVECTOR r;
    for (int i = 0; i < 4; ++i) r.vector4_u32[i] = f(A.vector4_u32[i], B.vector4_u32[i]);
    return r;
}

// Comparison record of the first n lanes of a mask.
inline uint32_t Record(FXMVECTOR Mask, int n) noexcept {
    // A lane counts as set when any of its bits is nonzero, not only when all are. For example,
    // masks (~0, 0, ~0) with n = 3 clear both all and none, giving the mixed record 0.
    bool all = true, none = true;
    for (int i = 0; i < n; ++i) {
        if (Mask.vector4_u32[i]) none = false;
        else all = false;
    }
    // Lanes n..3 are never read, so the 2- and 3-lane comparisons ignore whatever z or w hold.
    return all ? XM_CRMASK_CR6TRUE : (none ? XM_CRMASK_CR6FALSE : 0u);
}

// This stops at the first zero lane among the first n. AnySet stops at the first nonzero one.
inline bool AllSet(FXMVECTOR Mask, int n) noexcept {
    for (int i = 0; i < n; ++i)
        if (!Mask.vector4_u32[i]) return false;
    return true;
}

inline bool AnySet(FXMVECTOR Mask, int n) noexcept {
    for (int i = 0; i < n; ++i)
        if (Mask.vector4_u32[i]) return true;
    return false;
}

// These are double forms of 2pi and pi. For WrapAngle, x = 4 gives floor(4 / 2pi + 0.5) = 1, so 4
// - 2pi = -2.283; x = pi gives floor(1.0) = 1, so the result is -pi.
constexpr double kTwoPi = 6.283185307179586476925;
constexpr double kPi = 3.141592653589793238463;

// x - 2pi * round(x / 2pi) in double, so large angles keep their precision.
inline double WrapAngle(double x) noexcept { return x - kTwoPi * std::floor(x / kTwoPi + 0.5); }

// Minimax-style polynomials on [-pi/2, pi/2]: sine of degree 11 (odd), cosine
// of degree 10 (even), fitted for this header; worst error about 3e-10.
inline void SinCosReduced(double y, double* s, double* c) noexcept {
    // After WrapAngle, y lies in [-pi, pi). Angles past ±pi/2 fold to pi - y or -pi - y, which
    // keeps the sine and flips the cosine, so the polynomials see only [-pi/2, pi/2]. Example: 2.5
    // folds to 0.6416, whose sine 0.5985 equals sin 2.5 and whose negated cosine -0.8011 equals
    // cos 2.5.
    double sign = 1.0;
    if (y > kPi / 2) {
        y = kPi - y;
        sign = -1.0;
    } else if (y < -kPi / 2) {
        y = -kPi - y;
        sign = -1.0;
    }
    // Both series are Horner forms in u = y^2. The sine is multiplied by y once at the end, which
    // keeps it odd, and the cosine, free of y, stays even.
    const double u = y * y;
    *s = y * (1.0 + u * (-1.6666666616e-01 + u * (8.3333309375e-03 + u * (-1.9840856936e-04 +
                   u * (2.7525071395e-06 + u * -2.3885982959e-08)))));
    *c = sign * (1.0 + u * (-4.9999999353e-01 + u * (4.1666636074e-02 + u * (-1.3888359332e-03 +
                   u * (2.4760066437e-05 + u * -2.6049967663e-07)))));
}

// The float is widened to double before wrapping, and each result is rounded to float only once.
inline void SinCos(float x, float* s, float* c) noexcept {
    double ds, dc;
    SinCosReduced(WrapAngle(x), &ds, &dc);
    *s = static_cast<float>(ds);
    *c = static_cast<float>(dc);
}

// This runs the full sine/cosine pair and drops one result. XMVectorSinCos and the rotation
// builders call Internal::SinCos directly to get both from one reduction.
inline float Sin(float x) noexcept {
    float s, c;
    SinCos(x, &s, &c);
    return s;
}

inline float Cos(float x) noexcept {
    float s, c;
    SinCos(x, &s, &c);
    return c;
}

// Round half to even, independent of the current rounding mode.
inline float RoundEven(float x) noexcept {
    // Every float of magnitude 2^23 or more is an integer. Those values, infinities, and NaN
    // (which fails the < test) come back unchanged.
    if (!(std::fabs(x) < 8388608.0f)) return x;  // already integral, or NaN/inf
    // trunc moves toward zero, so d carries x's sign and |d| < 1.
    const float t = std::trunc(x);
    const float d = x - t;
    // When the fraction is more than half, the result steps one away from zero: 2.7 has t = 2 and
    // gives 3, and -2.7 gives -3.
    if (std::fabs(d) > 0.5f) return t + std::copysign(1.0f, x);
    // Exact halves go to the even neighbour. 3.5 has odd t = 3 and gives 4; 2.5 has even t = 2 and
    // falls through to 2; -2.5 has fmod(-2, 2) = -0, which compares equal to 0, so it stays -2.
    if (std::fabs(d) == 0.5f && std::fmod(t, 2.0f) != 0.0f) return t + std::copysign(1.0f, x);
    // A result of zero keeps x's sign, so -0.4 and -0.5 both give -0.
    if (t == 0.0f) return std::copysign(0.0f, x);
    return t;
}

inline int32_t SaturateToInt(float x) noexcept {
    // x != x holds only for NaN, which maps to 0.
    if (x != x) return 0;
    // 2^31 is the first float above INT32_MAX, and every float between the two bounds converts
    // exactly, so the cast below only sees in-range values. For example, 3e9f gives INT32_MAX and
    // -1.5f truncates to -1.
    if (x >= 2147483648.0f) return INT32_MAX;
    if (x <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(x);
}

inline uint32_t SaturateToUInt(float x) noexcept {
    // The negated test sends NaN, zeros and negatives to 0. The bound is 2^32, so 5e9f gives
    // UINT32_MAX and 7.9f gives 7.
    if (!(x > 0.0f)) return 0;
    if (x >= 4294967296.0f) return UINT32_MAX;
    return static_cast<uint32_t>(x);
}

}  // namespace Internal

// ---------------------------------------------------------------------------
// Global constants

XMGLOBALCONST XMVECTORF32 g_XMIdentityR0 = {{{1.0f, 0.0f, 0.0f, 0.0f}}};
// These are the identity rows used by XMMatrixIdentity. R3 also serves as the identity quaternion
// and as the (0, 0, 0, 1) last row of the affine builders below.
XMGLOBALCONST XMVECTORF32 g_XMIdentityR1 = {{{0.0f, 1.0f, 0.0f, 0.0f}}};
XMGLOBALCONST XMVECTORF32 g_XMIdentityR2 = {{{0.0f, 0.0f, 1.0f, 0.0f}}};
XMGLOBALCONST XMVECTORF32 g_XMIdentityR3 = {{{0.0f, 0.0f, 0.0f, 1.0f}}};
XMGLOBALCONST XMVECTORF32 g_XMNegIdentityR0 = {{{-1.0f, 0.0f, 0.0f, 0.0f}}};
XMGLOBALCONST XMVECTORF32 g_XMNegIdentityR1 = {{{0.0f, -1.0f, 0.0f, 0.0f}}};
XMGLOBALCONST XMVECTORF32 g_XMNegIdentityR2 = {{{0.0f, 0.0f, -1.0f, 0.0f}}};
XMGLOBALCONST XMVECTORF32 g_XMNegIdentityR3 = {{{0.0f, 0.0f, 0.0f, -1.0f}}};
// The integer-typed constants hold raw lane bits and convert to XMVECTOR with those bits
// unchanged, for use with the Int and bitwise functions.
XMGLOBALCONST XMVECTORU32 g_XMNegativeZero = {{{0x80000000, 0x80000000, 0x80000000, 0x80000000}}};
XMGLOBALCONST XMVECTORU32 g_XMNegate3 = {{{0x80000000, 0x80000000, 0x80000000, 0x00000000}}};
// The masks work as select controls or AND masks. XMVectorSelect(V, W, g_XMMask3) takes x, y, z
// from W and w from V, and XMVectorAndInt(V, g_XMMaskXY) zeroes z and w.
XMGLOBALCONST XMVECTORU32 g_XMMaskXY = {{{0xFFFFFFFF, 0xFFFFFFFF, 0x00000000, 0x00000000}}};
XMGLOBALCONST XMVECTORU32 g_XMMask3 = {{{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000}}};
XMGLOBALCONST XMVECTORU32 g_XMMaskX = {{{0xFFFFFFFF, 0x00000000, 0x00000000, 0x00000000}}};
XMGLOBALCONST XMVECTORU32 g_XMMaskY = {{{0x00000000, 0xFFFFFFFF, 0x00000000, 0x00000000}}};
XMGLOBALCONST XMVECTORU32 g_XMMaskZ = {{{0x00000000, 0x00000000, 0xFFFFFFFF, 0x00000000}}};
XMGLOBALCONST XMVECTORU32 g_XMMaskW = {{{0x00000000, 0x00000000, 0x00000000, 0xFFFFFFFF}}};
// g_XMZero and g_XMOne are the bounds XMVectorSaturate clamps to.
XMGLOBALCONST XMVECTORF32 g_XMOne = {{{1.0f, 1.0f, 1.0f, 1.0f}}};
XMGLOBALCONST XMVECTORF32 g_XMOne3 = {{{1.0f, 1.0f, 1.0f, 0.0f}}};
XMGLOBALCONST XMVECTORF32 g_XMZero = {{{0.0f, 0.0f, 0.0f, 0.0f}}};
XMGLOBALCONST XMVECTORF32 g_XMTwo = {{{2.0f, 2.0f, 2.0f, 2.0f}}};
XMGLOBALCONST XMVECTORF32 g_XMFour = {{{4.0f, 4.0f, 4.0f, 4.0f}}};
XMGLOBALCONST XMVECTORF32 g_XMSix = {{{6.0f, 6.0f, 6.0f, 6.0f}}};
XMGLOBALCONST XMVECTORF32 g_XMNegativeOne = {{{-1.0f, -1.0f, -1.0f, -1.0f}}};
XMGLOBALCONST XMVECTORF32 g_XMOneHalf = {{{0.5f, 0.5f, 0.5f, 0.5f}}};
XMGLOBALCONST XMVECTORF32 g_XMNegativeOneHalf = {{{-0.5f, -0.5f, -0.5f, -0.5f}}};
XMGLOBALCONST XMVECTORF32 g_XMNegativeTwoPi = {{{-XM_2PI, -XM_2PI, -XM_2PI, -XM_2PI}}};
XMGLOBALCONST XMVECTORF32 g_XMNegativePi = {{{-XM_PI, -XM_PI, -XM_PI, -XM_PI}}};
XMGLOBALCONST XMVECTORF32 g_XMHalfPi = {{{XM_PIDIV2, XM_PIDIV2, XM_PIDIV2, XM_PIDIV2}}};
XMGLOBALCONST XMVECTORF32 g_XMPi = {{{XM_PI, XM_PI, XM_PI, XM_PI}}};
XMGLOBALCONST XMVECTORF32 g_XMReciprocalPi = {{{XM_1DIVPI, XM_1DIVPI, XM_1DIVPI, XM_1DIVPI}}};
XMGLOBALCONST XMVECTORF32 g_XMTwoPi = {{{XM_2PI, XM_2PI, XM_2PI, XM_2PI}}};
XMGLOBALCONST XMVECTORF32 g_XMReciprocalTwoPi = {{{XM_1DIV2PI, XM_1DIV2PI, XM_1DIV2PI, XM_1DIV2PI}}};
// This is the same literal that XMQuaternionInverse compares a squared length against.
XMGLOBALCONST XMVECTORF32 g_XMEpsilon = {{{1.192092896e-7f, 1.192092896e-7f, 1.192092896e-7f, 1.192092896e-7f}}};
XMGLOBALCONST XMVECTORI32 g_XMInfinity = {{{0x7F800000, 0x7F800000, 0x7F800000, 0x7F800000}}};
XMGLOBALCONST XMVECTORI32 g_XMQNaN = {{{0x7FC00000, 0x7FC00000, 0x7FC00000, 0x7FC00000}}};
XMGLOBALCONST XMVECTORI32 g_XMQNaNTest = {{{0x007FFFFF, 0x007FFFFF, 0x007FFFFF, 0x007FFFFF}}};
XMGLOBALCONST XMVECTORI32 g_XMAbsMask = {{{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}}};
XMGLOBALCONST XMVECTORI32 g_XMFltMin = {{{0x00800000, 0x00800000, 0x00800000, 0x00800000}}};
XMGLOBALCONST XMVECTORI32 g_XMFltMax = {{{0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF}}};
XMGLOBALCONST XMVECTORU32 g_XMNegOneMask = {{{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}}};
// Digit i of each name is lane i of the control: a 1 takes that lane from XMVectorSelect's second
// vector. g_XMSelect1000, for example, takes only x from it.
XMGLOBALCONST XMVECTORU32 g_XMSelect0101 = {{{XM_SELECT_0, XM_SELECT_1, XM_SELECT_0, XM_SELECT_1}}};
XMGLOBALCONST XMVECTORU32 g_XMSelect1010 = {{{XM_SELECT_1, XM_SELECT_0, XM_SELECT_1, XM_SELECT_0}}};
XMGLOBALCONST XMVECTORU32 g_XMSelect1000 = {{{XM_SELECT_1, XM_SELECT_0, XM_SELECT_0, XM_SELECT_0}}};
XMGLOBALCONST XMVECTORU32 g_XMSelect1100 = {{{XM_SELECT_1, XM_SELECT_1, XM_SELECT_0, XM_SELECT_0}}};
XMGLOBALCONST XMVECTORU32 g_XMSelect1110 = {{{XM_SELECT_1, XM_SELECT_1, XM_SELECT_1, XM_SELECT_0}}};
XMGLOBALCONST XMVECTORU32 g_XMSelect1011 = {{{XM_SELECT_1, XM_SELECT_0, XM_SELECT_1, XM_SELECT_1}}};
XMGLOBALCONST XMVECTORU32 g_XMSelect0111 = {{{XM_SELECT_0, XM_SELECT_1, XM_SELECT_1, XM_SELECT_1}}};
// This is the same bound RoundEven tests against: no float at or above it has a fractional part.
XMGLOBALCONST XMVECTORF32 g_XMNoFraction = {{{8388608.0f, 8388608.0f, 8388608.0f, 8388608.0f}}};
// Multiplying by these flips the sign of one lane and leaves the others as they are.
XMGLOBALCONST XMVECTORF32 g_XMNegateX = {{{-1.0f, 1.0f, 1.0f, 1.0f}}};
XMGLOBALCONST XMVECTORF32 g_XMNegateY = {{{1.0f, -1.0f, 1.0f, 1.0f}}};
XMGLOBALCONST XMVECTORF32 g_XMNegateZ = {{{1.0f, 1.0f, -1.0f, 1.0f}}};
XMGLOBALCONST XMVECTORF32 g_XMNegateW = {{{1.0f, 1.0f, 1.0f, -1.0f}}};
XMGLOBALCONST XMVECTORU32 g_XMOneHalfMinusEpsilon = {{{0x3EFFFFFD, 0x3EFFFFFD, 0x3EFFFFFD, 0x3EFFFFFD}}};

// Every lane operation is plain scalar C++, so there is no instruction set to check and the answer
// is always true.
inline bool XMVerifyCPUSupport() noexcept { return true; }

// ---------------------------------------------------------------------------
// Loads

inline XMVECTOR XM_CALLCONV XMLoadInt(const uint32_t* pSource) noexcept { return Internal::MakeU(*pSource, 0, 0, 0); }
// Loads of fewer than four components zero the remaining lanes.
inline XMVECTOR XM_CALLCONV XMLoadFloat(const float* pSource) noexcept { return Internal::Make(*pSource, 0, 0, 0); }
inline XMVECTOR XM_CALLCONV XMLoadInt2(const uint32_t* pSource) noexcept { return Internal::MakeU(pSource[0], pSource[1], 0, 0); }
// The A forms forward to the plain loads, so no alignment is checked or required.
inline XMVECTOR XM_CALLCONV XMLoadInt2A(const uint32_t* pSource) noexcept { return XMLoadInt2(pSource); }
inline XMVECTOR XM_CALLCONV XMLoadFloat2(const XMFLOAT2* p) noexcept { return Internal::Make(p->x, p->y, 0, 0); }
inline XMVECTOR XM_CALLCONV XMLoadFloat2A(const XMFLOAT2A* p) noexcept { return Internal::Make(p->x, p->y, 0, 0); }
// XMLoadInt2 keeps bit patterns for use as masks. The SInt and UInt loads convert values instead,
// so an integer 3 loads as 3.0f.
inline XMVECTOR XM_CALLCONV XMLoadSInt2(const XMINT2* p) noexcept { return Internal::Make(float(p->x), float(p->y), 0, 0); }
inline XMVECTOR XM_CALLCONV XMLoadUInt2(const XMUINT2* p) noexcept { return Internal::Make(float(p->x), float(p->y), 0, 0); }
inline XMVECTOR XM_CALLCONV XMLoadInt3(const uint32_t* pSource) noexcept { return Internal::MakeU(pSource[0], pSource[1], pSource[2], 0); }
inline XMVECTOR XM_CALLCONV XMLoadInt3A(const uint32_t* pSource) noexcept { return XMLoadInt3(pSource); }
inline XMVECTOR XM_CALLCONV XMLoadFloat3(const XMFLOAT3* p) noexcept { return Internal::Make(p->x, p->y, p->z, 0); }
inline XMVECTOR XM_CALLCONV XMLoadFloat3A(const XMFLOAT3A* p) noexcept { return Internal::Make(p->x, p->y, p->z, 0); }
inline XMVECTOR XM_CALLCONV XMLoadSInt3(const XMINT3* p) noexcept { return Internal::Make(float(p->x), float(p->y), float(p->z), 0); }
inline XMVECTOR XM_CALLCONV XMLoadUInt3(const XMUINT3* p) noexcept { return Internal::Make(float(p->x), float(p->y), float(p->z), 0); }
inline XMVECTOR XM_CALLCONV XMLoadInt4(const uint32_t* pSource) noexcept { return Internal::MakeU(pSource[0], pSource[1], pSource[2], pSource[3]); }
inline XMVECTOR XM_CALLCONV XMLoadInt4A(const uint32_t* pSource) noexcept { return XMLoadInt4(pSource); }
inline XMVECTOR XM_CALLCONV XMLoadFloat4(const XMFLOAT4* p) noexcept { return Internal::Make(p->x, p->y, p->z, p->w); }
inline XMVECTOR XM_CALLCONV XMLoadFloat4A(const XMFLOAT4A* p) noexcept { return Internal::Make(p->x, p->y, p->z, p->w); }
inline XMVECTOR XM_CALLCONV XMLoadSInt4(const XMINT4* p) noexcept { return Internal::Make(float(p->x), float(p->y), float(p->z), float(p->w)); }
inline XMVECTOR XM_CALLCONV XMLoadUInt4(const XMUINT4* p) noexcept { return Internal::Make(float(p->x), float(p->y), float(p->z), float(p->w)); }

// This widens the 3x3 to 4x4 with a zero w column and the identity last row, so the result has no
// translation.
inline XMMATRIX XM_CALLCONV XMLoadFloat3x3(const XMFLOAT3X3* p) noexcept {
    return XMMATRIX(Internal::Make(p->m[0][0], p->m[0][1], p->m[0][2], 0),
                    Internal::Make(p->m[1][0], p->m[1][1], p->m[1][2], 0),
                    Internal::Make(p->m[2][0], p->m[2][1], p->m[2][2], 0),
                    Internal::Make(0, 0, 0, 1));
}

// The w column becomes (0, 0, 0, 1), which turns stored row 3 into a translation with w = 1.
inline XMMATRIX XM_CALLCONV XMLoadFloat4x3(const XMFLOAT4X3* p) noexcept {
    return XMMATRIX(Internal::Make(p->m[0][0], p->m[0][1], p->m[0][2], 0),
                    Internal::Make(p->m[1][0], p->m[1][1], p->m[1][2], 0),
                    Internal::Make(p->m[2][0], p->m[2][1], p->m[2][2], 0),
                    Internal::Make(p->m[3][0], p->m[3][1], p->m[3][2], 1));
}
inline XMMATRIX XM_CALLCONV XMLoadFloat4x3A(const XMFLOAT4X3A* p) noexcept { return XMLoadFloat4x3(p); }

// This transposes the stored matrix. Stored row 0, (a, b, c, t), becomes column 0 of r[0..3], with
// t landing in r[3].x as the x translation.
inline XMMATRIX XM_CALLCONV XMLoadFloat3x4(const XMFLOAT3X4* p) noexcept {
    return XMMATRIX(Internal::Make(p->m[0][0], p->m[1][0], p->m[2][0], 0),
                    Internal::Make(p->m[0][1], p->m[1][1], p->m[2][1], 0),
                    Internal::Make(p->m[0][2], p->m[1][2], p->m[2][2], 0),
                    Internal::Make(p->m[0][3], p->m[1][3], p->m[2][3], 1));
}
inline XMMATRIX XM_CALLCONV XMLoadFloat3x4A(const XMFLOAT3X4A* p) noexcept { return XMLoadFloat3x4(p); }

// This is a straight row copy: stored row i becomes r[i].
inline XMMATRIX XM_CALLCONV XMLoadFloat4x4(const XMFLOAT4X4* p) noexcept {
    XMMATRIX M;
    for (int i = 0; i < 4; ++i) M.r[i] = Internal::Make(p->m[i][0], p->m[i][1], p->m[i][2], p->m[i][3]);
    return M;
}
inline XMMATRIX XM_CALLCONV XMLoadFloat4x4A(const XMFLOAT4X4A* p) noexcept { return XMLoadFloat4x4(p); }

// ---------------------------------------------------------------------------
// Stores

inline void XM_CALLCONV XMStoreInt(uint32_t* pDestination, FXMVECTOR V) noexcept { *pDestination = V.vector4_u32[0]; }
// Stores write only the lanes their type has. The rest of the vector or matrix is dropped.
inline void XM_CALLCONV XMStoreFloat(float* pDestination, FXMVECTOR V) noexcept { *pDestination = V.vector4_f32[0]; }
inline void XM_CALLCONV XMStoreInt2(uint32_t* pDestination, FXMVECTOR V) noexcept {
    pDestination[0] = V.vector4_u32[0];
    pDestination[1] = V.vector4_u32[1];
}
inline void XM_CALLCONV XMStoreInt2A(uint32_t* pDestination, FXMVECTOR V) noexcept { XMStoreInt2(pDestination, V); }
inline void XM_CALLCONV XMStoreFloat2(XMFLOAT2* p, FXMVECTOR V) noexcept {
    p->x = V.vector4_f32[0];
    p->y = V.vector4_f32[1];
}
inline void XM_CALLCONV XMStoreFloat2A(XMFLOAT2A* p, FXMVECTOR V) noexcept { XMStoreFloat2(p, V); }
// Each lane is saturated to the int32 range and truncated toward zero, so (2.9, -2.9) stores as
// (2, -2) and NaN as 0.
inline void XM_CALLCONV XMStoreSInt2(XMINT2* p, FXMVECTOR V) noexcept {
    p->x = Internal::SaturateToInt(V.vector4_f32[0]);
    p->y = Internal::SaturateToInt(V.vector4_f32[1]);
}
// Negative and NaN lanes store as 0, so (-1.0, 3.5) stores as (0, 3).
inline void XM_CALLCONV XMStoreUInt2(XMUINT2* p, FXMVECTOR V) noexcept {
    p->x = Internal::SaturateToUInt(V.vector4_f32[0]);
    p->y = Internal::SaturateToUInt(V.vector4_f32[1]);
}
// The Int stores copy bit patterns, so masks round-trip unchanged.
inline void XM_CALLCONV XMStoreInt3(uint32_t* pDestination, FXMVECTOR V) noexcept {
    for (int i = 0; i < 3; ++i) pDestination[i] = V.vector4_u32[i];
}
inline void XM_CALLCONV XMStoreInt3A(uint32_t* pDestination, FXMVECTOR V) noexcept { XMStoreInt3(pDestination, V); }
inline void XM_CALLCONV XMStoreFloat3(XMFLOAT3* p, FXMVECTOR V) noexcept {
    p->x = V.vector4_f32[0];
    p->y = V.vector4_f32[1];
    p->z = V.vector4_f32[2];
}
inline void XM_CALLCONV XMStoreFloat3A(XMFLOAT3A* p, FXMVECTOR V) noexcept { XMStoreFloat3(p, V); }
inline void XM_CALLCONV XMStoreSInt3(XMINT3* p, FXMVECTOR V) noexcept {
    p->x = Internal::SaturateToInt(V.vector4_f32[0]);
    p->y = Internal::SaturateToInt(V.vector4_f32[1]);
    p->z = Internal::SaturateToInt(V.vector4_f32[2]);
}
inline void XM_CALLCONV XMStoreUInt3(XMUINT3* p, FXMVECTOR V) noexcept {
    p->x = Internal::SaturateToUInt(V.vector4_f32[0]);
    p->y = Internal::SaturateToUInt(V.vector4_f32[1]);
    p->z = Internal::SaturateToUInt(V.vector4_f32[2]);
}
inline void XM_CALLCONV XMStoreInt4(uint32_t* pDestination, FXMVECTOR V) noexcept {
    for (int i = 0; i < 4; ++i) pDestination[i] = V.vector4_u32[i];
}
inline void XM_CALLCONV XMStoreInt4A(uint32_t* pDestination, FXMVECTOR V) noexcept { XMStoreInt4(pDestination, V); }
inline void XM_CALLCONV XMStoreFloat4(XMFLOAT4* p, FXMVECTOR V) noexcept {
    p->x = V.vector4_f32[0];
    p->y = V.vector4_f32[1];
    p->z = V.vector4_f32[2];
    p->w = V.vector4_f32[3];
}
inline void XM_CALLCONV XMStoreFloat4A(XMFLOAT4A* p, FXMVECTOR V) noexcept { XMStoreFloat4(p, V); }
inline void XM_CALLCONV XMStoreSInt4(XMINT4* p, FXMVECTOR V) noexcept {
    p->x = Internal::SaturateToInt(V.vector4_f32[0]);
    p->y = Internal::SaturateToInt(V.vector4_f32[1]);
    p->z = Internal::SaturateToInt(V.vector4_f32[2]);
    p->w = Internal::SaturateToInt(V.vector4_f32[3]);
}
inline void XM_CALLCONV XMStoreUInt4(XMUINT4* p, FXMVECTOR V) noexcept {
    p->x = Internal::SaturateToUInt(V.vector4_f32[0]);
    p->y = Internal::SaturateToUInt(V.vector4_f32[1]);
    p->z = Internal::SaturateToUInt(V.vector4_f32[2]);
    p->w = Internal::SaturateToUInt(V.vector4_f32[3]);
}

// This keeps the top-left 3x3 and drops the translation row and the w column.
inline void XM_CALLCONV XMStoreFloat3x3(XMFLOAT3X3* p, FXMMATRIX M) noexcept {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) p->m[i][j] = M.r[i].vector4_f32[j];
}

// This drops the w column, so a projective matrix loses its perspective terms.
inline void XM_CALLCONV XMStoreFloat4x3(XMFLOAT4X3* p, FXMMATRIX M) noexcept {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) p->m[i][j] = M.r[i].vector4_f32[j];
}
inline void XM_CALLCONV XMStoreFloat4x3A(XMFLOAT4X3A* p, FXMMATRIX M) noexcept { XMStoreFloat4x3(p, M); }

// This transposes back, so XMLoadFloat3x4 followed by XMStoreFloat3x4 round-trips. The last stored
// element of each row comes from r[3], and the w lanes of r[0]..r[2] are dropped.
inline void XM_CALLCONV XMStoreFloat3x4(XMFLOAT3X4* p, FXMMATRIX M) noexcept {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) p->m[i][j] = M.r[j].vector4_f32[i];
}
inline void XM_CALLCONV XMStoreFloat3x4A(XMFLOAT3X4A* p, FXMMATRIX M) noexcept { XMStoreFloat3x4(p, M); }

// This is a row-for-row copy with no transposition.
inline void XM_CALLCONV XMStoreFloat4x4(XMFLOAT4X4* p, FXMMATRIX M) noexcept {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) p->m[i][j] = M.r[i].vector4_f32[j];
}
inline void XM_CALLCONV XMStoreFloat4x4A(XMFLOAT4X4A* p, FXMMATRIX M) noexcept { XMStoreFloat4x4(p, M); }

// ---------------------------------------------------------------------------
// Construction and lane access

inline XMVECTOR XM_CALLCONV XMVectorZero() noexcept { return Internal::Make(0, 0, 0, 0); }
// The arguments go to lanes x, y, z, w in that order.
inline XMVECTOR XM_CALLCONV XMVectorSet(float x, float y, float z, float w) noexcept { return Internal::Make(x, y, z, w); }
// This sets lane bits directly, so XMVectorSetInt(~0u, 0, 0, 0) equals g_XMMaskX.
inline XMVECTOR XM_CALLCONV XMVectorSetInt(uint32_t x, uint32_t y, uint32_t z, uint32_t w) noexcept { return Internal::MakeU(x, y, z, w); }
inline XMVECTOR XM_CALLCONV XMVectorReplicate(float Value) noexcept { return Internal::Make(Value, Value, Value, Value); }
inline XMVECTOR XM_CALLCONV XMVectorReplicatePtr(const float* pValue) noexcept { return XMVectorReplicate(*pValue); }
inline XMVECTOR XM_CALLCONV XMVectorReplicateInt(uint32_t Value) noexcept { return Internal::MakeU(Value, Value, Value, Value); }
inline XMVECTOR XM_CALLCONV XMVectorReplicateIntPtr(const uint32_t* pValue) noexcept { return XMVectorReplicateInt(*pValue); }
// The result is all-ones in every lane, the true value of the comparison masks, while
// XMVectorFalseInt is all zeros.
inline XMVECTOR XM_CALLCONV XMVectorTrueInt() noexcept { return XMVectorReplicateInt(0xFFFFFFFFu); }
inline XMVECTOR XM_CALLCONV XMVectorFalseInt() noexcept { return XMVectorZero(); }

// These copy one lane into all four lanes.
inline XMVECTOR XM_CALLCONV XMVectorSplatX(FXMVECTOR V) noexcept { return XMVectorReplicate(V.vector4_f32[0]); }
inline XMVECTOR XM_CALLCONV XMVectorSplatY(FXMVECTOR V) noexcept { return XMVectorReplicate(V.vector4_f32[1]); }
inline XMVECTOR XM_CALLCONV XMVectorSplatZ(FXMVECTOR V) noexcept { return XMVectorReplicate(V.vector4_f32[2]); }
inline XMVECTOR XM_CALLCONV XMVectorSplatW(FXMVECTOR V) noexcept { return XMVectorReplicate(V.vector4_f32[3]); }
inline XMVECTOR XM_CALLCONV XMVectorSplatOne() noexcept { return XMVectorReplicate(1.0f); }
// These splats are built from bit patterns through the integer view, so the lanes hold exactly
// those bits.
inline XMVECTOR XM_CALLCONV XMVectorSplatInfinity() noexcept { return XMVectorReplicateInt(0x7F800000u); }
inline XMVECTOR XM_CALLCONV XMVectorSplatQNaN() noexcept { return XMVectorReplicateInt(0x7FC00000u); }
inline XMVECTOR XM_CALLCONV XMVectorSplatEpsilon() noexcept { return XMVectorReplicateInt(0x34000000u); }
inline XMVECTOR XM_CALLCONV XMVectorSplatSignMask() noexcept { return XMVectorReplicateInt(0x80000000u); }

// There is no bounds check: i must be 0-3.
inline float XM_CALLCONV XMVectorGetByIndex(FXMVECTOR V, size_t i) noexcept { return V.vector4_f32[i]; }
inline float XM_CALLCONV XMVectorGetX(FXMVECTOR V) noexcept { return V.vector4_f32[0]; }
inline float XM_CALLCONV XMVectorGetY(FXMVECTOR V) noexcept { return V.vector4_f32[1]; }
inline float XM_CALLCONV XMVectorGetZ(FXMVECTOR V) noexcept { return V.vector4_f32[2]; }
inline float XM_CALLCONV XMVectorGetW(FXMVECTOR V) noexcept { return V.vector4_f32[3]; }
inline void XM_CALLCONV XMVectorGetByIndexPtr(float* f, FXMVECTOR V, size_t i) noexcept { *f = V.vector4_f32[i]; }
inline void XM_CALLCONV XMVectorGetXPtr(float* x, FXMVECTOR V) noexcept { *x = V.vector4_f32[0]; }
inline void XM_CALLCONV XMVectorGetYPtr(float* y, FXMVECTOR V) noexcept { *y = V.vector4_f32[1]; }
inline void XM_CALLCONV XMVectorGetZPtr(float* z, FXMVECTOR V) noexcept { *z = V.vector4_f32[2]; }
inline void XM_CALLCONV XMVectorGetWPtr(float* w, FXMVECTOR V) noexcept { *w = V.vector4_f32[3]; }
// This returns the lane's bit pattern, not a converted integer. Float-to-integer conversion is
// done by XMStoreSInt and XMVectorConvertFloatToInt.
inline uint32_t XM_CALLCONV XMVectorGetIntByIndex(FXMVECTOR V, size_t i) noexcept { return V.vector4_u32[i]; }
inline uint32_t XM_CALLCONV XMVectorGetIntX(FXMVECTOR V) noexcept { return V.vector4_u32[0]; }
inline uint32_t XM_CALLCONV XMVectorGetIntY(FXMVECTOR V) noexcept { return V.vector4_u32[1]; }
inline uint32_t XM_CALLCONV XMVectorGetIntZ(FXMVECTOR V) noexcept { return V.vector4_u32[2]; }
inline uint32_t XM_CALLCONV XMVectorGetIntW(FXMVECTOR V) noexcept { return V.vector4_u32[3]; }

// This returns a changed copy and leaves V untouched; i must be 0-3.
inline XMVECTOR XM_CALLCONV XMVectorSetByIndex(FXMVECTOR V, float f, size_t i) noexcept {
    XMVECTOR r = V;
    r.vector4_f32[i] = f;
    return r;
}
inline XMVECTOR XM_CALLCONV XMVectorSetX(FXMVECTOR V, float x) noexcept { return XMVectorSetByIndex(V, x, 0); }
inline XMVECTOR XM_CALLCONV XMVectorSetY(FXMVECTOR V, float y) noexcept { return XMVectorSetByIndex(V, y, 1); }
inline XMVECTOR XM_CALLCONV XMVectorSetZ(FXMVECTOR V, float z) noexcept { return XMVectorSetByIndex(V, z, 2); }
inline XMVECTOR XM_CALLCONV XMVectorSetW(FXMVECTOR V, float w) noexcept { return XMVectorSetByIndex(V, w, 3); }
// This sets a lane's raw bits, which is useful for building masks one lane at a time.
inline XMVECTOR XM_CALLCONV XMVectorSetIntByIndex(FXMVECTOR V, uint32_t x, size_t i) noexcept {
    XMVECTOR r = V;
    r.vector4_u32[i] = x;
    return r;
}
inline XMVECTOR XM_CALLCONV XMVectorSetIntX(FXMVECTOR V, uint32_t x) noexcept { return XMVectorSetIntByIndex(V, x, 0); }
inline XMVECTOR XM_CALLCONV XMVectorSetIntY(FXMVECTOR V, uint32_t y) noexcept { return XMVectorSetIntByIndex(V, y, 1); }
inline XMVECTOR XM_CALLCONV XMVectorSetIntZ(FXMVECTOR V, uint32_t z) noexcept { return XMVectorSetIntByIndex(V, z, 2); }
inline XMVECTOR XM_CALLCONV XMVectorSetIntW(FXMVECTOR V, uint32_t w) noexcept { return XMVectorSetIntByIndex(V, w, 3); }

// Each index is masked with 3, so out-of-range values wrap rather than fault. XMVectorSwizzle(V,
// 3, 2, 1, 0) reverses the lanes.
inline XMVECTOR XM_CALLCONV XMVectorSwizzle(FXMVECTOR V, uint32_t E0, uint32_t E1, uint32_t E2, uint32_t E3) noexcept {
    return Internal::MakeU(V.vector4_u32[E0 & 3], V.vector4_u32[E1 & 3], V.vector4_u32[E2 & 3], V.vector4_u32[E3 & 3]);
}

// Lanes are copied as bits, so NaN payloads and -0 pass through unchanged.
inline XMVECTOR XM_CALLCONV XMVectorPermute(FXMVECTOR V1, FXMVECTOR V2, uint32_t P0, uint32_t P1, uint32_t P2, uint32_t P3) noexcept {
    const uint32_t p[4] = {P0 & 7, P1 & 7, P2 & 7, P3 & 7};
    XMVECTOR r;
    for (int i = 0; i < 4; ++i) r.vector4_u32[i] = (p[i] < 4) ? V1.vector4_u32[p[i]] : V2.vector4_u32[p[i] - 4];
    return r;
}

// The template forms reject bad indices at compile time, whereas the runtime forms wrap them with
// a mask.
template <uint32_t E0, uint32_t E1, uint32_t E2, uint32_t E3>
inline XMVECTOR XM_CALLCONV XMVectorSwizzle(FXMVECTOR V) noexcept {
    static_assert(E0 < 4 && E1 < 4 && E2 < 4 && E3 < 4, "swizzle index out of range");
    return XMVectorSwizzle(V, E0, E1, E2, E3);
}

template <uint32_t P0, uint32_t P1, uint32_t P2, uint32_t P3>
inline XMVECTOR XM_CALLCONV XMVectorPermute(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    static_assert(P0 < 8 && P1 < 8 && P2 < 8 && P3 < 8, "permute index out of range");
    return XMVectorPermute(V1, V2, P0, P1, P2, P3);
}

// Any nonzero index makes its lane all-ones, so (1, 0, 1, 0) gives the same control as
// g_XMSelect1010.
inline XMVECTOR XM_CALLCONV XMVectorSelectControl(uint32_t Index0, uint32_t Index1, uint32_t Index2, uint32_t Index3) noexcept {
    return Internal::MakeU(Index0 ? 0xFFFFFFFFu : 0u, Index1 ? 0xFFFFFFFFu : 0u, Index2 ? 0xFFFFFFFFu : 0u, Index3 ? 0xFFFFFFFFu : 0u);
}

// Bits of V2 where Control is set, else bits of V1.
inline XMVECTOR XM_CALLCONV XMVectorSelect(FXMVECTOR V1, FXMVECTOR V2, FXMVECTOR Control) noexcept {
    // The select works bit by bit. With controls of all-ones or zero lanes, each lane comes whole
    // from one input; any other control mixes bits of both.
    XMVECTOR r;
    for (int i = 0; i < 4; ++i)
        r.vector4_u32[i] = (V1.vector4_u32[i] & ~Control.vector4_u32[i]) | (V2.vector4_u32[i] & Control.vector4_u32[i]);
    return r;
}

// MergeXY gives (V1.x, V2.x, V1.y, V2.y), and MergeZW gives (V1.z, V2.z, V1.w, V2.w).
inline XMVECTOR XM_CALLCONV XMVectorMergeXY(FXMVECTOR V1, FXMVECTOR V2) noexcept { return XMVectorPermute(V1, V2, 0, 4, 1, 5); }
inline XMVECTOR XM_CALLCONV XMVectorMergeZW(FXMVECTOR V1, FXMVECTOR V2) noexcept { return XMVectorPermute(V1, V2, 2, 6, 3, 7); }

// This treats V1 followed by V2 as eight lanes and takes four starting at Elements. With 1, the
// result is (V1.y, V1.z, V1.w, V2.x).
inline XMVECTOR XM_CALLCONV XMVectorShiftLeft(FXMVECTOR V1, FXMVECTOR V2, uint32_t Elements) noexcept {
    return XMVectorPermute(V1, V2, Elements, Elements + 1, Elements + 2, Elements + 3);
}
// A rotation by 1 gives (y, z, w, x); Elements is reduced mod 4 by the masks.
inline XMVECTOR XM_CALLCONV XMVectorRotateLeft(FXMVECTOR V, uint32_t Elements) noexcept {
    return XMVectorSwizzle(V, Elements & 3, (Elements + 1) & 3, (Elements + 2) & 3, (Elements + 3) & 3);
}
// (4 - Elements) & 3 wraps the start lane, so a rotation by 1 gives (w, x, y, z).
inline XMVECTOR XM_CALLCONV XMVectorRotateRight(FXMVECTOR V, uint32_t Elements) noexcept {
    return XMVectorSwizzle(V, (4 - Elements) & 3, (5 - Elements) & 3, (6 - Elements) & 3, (7 - Elements) & 3);
}
// This rotates VS left, then takes the lanes whose Select value has its low bit set. Insert(VD,
// VS, 0, 0, 0, 1, 0) gives (VD.x, VD.y, VS.z, VD.w).
inline XMVECTOR XM_CALLCONV XMVectorInsert(FXMVECTOR VD, FXMVECTOR VS, uint32_t VSLeftRotateElements,
                                           uint32_t Select0, uint32_t Select1, uint32_t Select2, uint32_t Select3) noexcept {
    const XMVECTOR control = XMVectorSelectControl(Select0 & 1, Select1 & 1, Select2 & 1, Select3 & 1);
    return XMVectorSelect(VD, XMVectorRotateLeft(VS, VSLeftRotateElements), control);
}

// The template forms bound the count at compile time; the runtime forms accept larger counts and
// wrap them.
template <uint32_t Elements>
inline XMVECTOR XM_CALLCONV XMVectorShiftLeft(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    static_assert(Elements < 4, "shift out of range");
    return XMVectorShiftLeft(V1, V2, Elements);
}
template <uint32_t Elements>
inline XMVECTOR XM_CALLCONV XMVectorRotateLeft(FXMVECTOR V) noexcept {
    static_assert(Elements < 4, "rotate out of range");
    return XMVectorRotateLeft(V, Elements);
}
template <uint32_t Elements>
inline XMVECTOR XM_CALLCONV XMVectorRotateRight(FXMVECTOR V) noexcept {
    static_assert(Elements < 4, "rotate out of range");
    return XMVectorRotateRight(V, Elements);
}
template <uint32_t VSLeftRotateElements, uint32_t Select0, uint32_t Select1, uint32_t Select2, uint32_t Select3>
inline XMVECTOR XM_CALLCONV XMVectorInsert(FXMVECTOR VD, FXMVECTOR VS) noexcept {
    return XMVectorInsert(VD, VS, VSLeftRotateElements, Select0, Select1, Select2, Select3);
}

// ---------------------------------------------------------------------------
// Comparisons and bit operations

inline XMVECTOR XM_CALLCONV XMVectorEqual(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    // This is float ==, so +0 equals -0 and a NaN lane never matches, not even itself.
    return Internal::Mask2(V1, V2, [](float a, float b) { return a == b; });
}
// The record covers all four lanes, so a w that differs makes it mixed even when x, y, z agree.
inline XMVECTOR XM_CALLCONV XMVectorEqualR(uint32_t* pCR, FXMVECTOR V1, FXMVECTOR V2) noexcept {
    const XMVECTOR r = XMVectorEqual(V1, V2);
    *pCR = Internal::Record(r, 4);
    return r;
}
// Unlike XMVectorEqual, this compares bit patterns, so +0 and -0 differ and identical NaN patterns
// match.
inline XMVECTOR XM_CALLCONV XMVectorEqualInt(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    return Internal::MapBits2(V1, V2, [](uint32_t a, uint32_t b) { return a == b ? 0xFFFFFFFFu : 0u; });
}
inline XMVECTOR XM_CALLCONV XMVectorEqualIntR(uint32_t* pCR, FXMVECTOR V1, FXMVECTOR V2) noexcept {
    const XMVECTOR r = XMVectorEqualInt(V1, V2);
    *pCR = Internal::Record(r, 4);
    return r;
}
// A lane passes when |V1 - V2| <= Epsilon, so 1.0 and 1.05 with Epsilon 0.1 pass. A NaN in any
// input fails.
inline XMVECTOR XM_CALLCONV XMVectorNearEqual(FXMVECTOR V1, FXMVECTOR V2, FXMVECTOR Epsilon) noexcept {
    XMVECTOR r;
    for (int i = 0; i < 4; ++i)
        r.vector4_u32[i] = std::fabs(V1.vector4_f32[i] - V2.vector4_f32[i]) <= Epsilon.vector4_f32[i] ? 0xFFFFFFFFu : 0u;
    return r;
}
// A NaN lane always reports not-equal.
inline XMVECTOR XM_CALLCONV XMVectorNotEqual(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    return Internal::Mask2(V1, V2, [](float a, float b) { return a != b; });
}
inline XMVECTOR XM_CALLCONV XMVectorNotEqualInt(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    return Internal::MapBits2(V1, V2, [](uint32_t a, uint32_t b) { return a != b ? 0xFFFFFFFFu : 0u; });
}
inline XMVECTOR XM_CALLCONV XMVectorGreater(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    return Internal::Mask2(V1, V2, [](float a, float b) { return a > b; });
}
inline XMVECTOR XM_CALLCONV XMVectorGreaterR(uint32_t* pCR, FXMVECTOR V1, FXMVECTOR V2) noexcept {
    const XMVECTOR r = XMVectorGreater(V1, V2);
    *pCR = Internal::Record(r, 4);
    return r;
}
inline XMVECTOR XM_CALLCONV XMVectorGreaterOrEqual(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    return Internal::Mask2(V1, V2, [](float a, float b) { return a >= b; });
}
inline XMVECTOR XM_CALLCONV XMVectorGreaterOrEqualR(uint32_t* pCR, FXMVECTOR V1, FXMVECTOR V2) noexcept {
    const XMVECTOR r = XMVectorGreaterOrEqual(V1, V2);
    *pCR = Internal::Record(r, 4);
    return r;
}
inline XMVECTOR XM_CALLCONV XMVectorLess(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    return Internal::Mask2(V1, V2, [](float a, float b) { return a < b; });
}
inline XMVECTOR XM_CALLCONV XMVectorLessOrEqual(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    return Internal::Mask2(V1, V2, [](float a, float b) { return a <= b; });
}
// A lane passes when -Bounds <= V <= Bounds. V = 3 with bound 2 fails, and a negative bound fails
// for every V.
inline XMVECTOR XM_CALLCONV XMVectorInBounds(FXMVECTOR V, FXMVECTOR Bounds) noexcept {
    return Internal::Mask2(V, Bounds, [](float v, float b) { return v <= b && v >= -b; });
}
inline XMVECTOR XM_CALLCONV XMVectorInBoundsR(uint32_t* pCR, FXMVECTOR V, FXMVECTOR Bounds) noexcept {
    const XMVECTOR r = XMVectorInBounds(V, Bounds);
    *pCR = Internal::AllSet(r, 4) ? XM_CRMASK_CR6BOUNDS : 0u;
    return r;
}
// a != a holds only for NaN.
inline XMVECTOR XM_CALLCONV XMVectorIsNaN(FXMVECTOR V) noexcept {
    return Internal::Mask2(V, V, [](float a, float) { return a != a; });
}
// This is true for +inf and -inf and false for NaN.
inline XMVECTOR XM_CALLCONV XMVectorIsInfinite(FXMVECTOR V) noexcept {
    return Internal::Mask2(V, V, [](float a, float) { return std::isinf(a); });
}

inline XMVECTOR XM_CALLCONV XMVectorAndInt(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    return Internal::MapBits2(V1, V2, [](uint32_t a, uint32_t b) { return a & b; });
}
// This clears V1's bits where V2 has them, so XMVectorAndCInt(V, g_XMMaskW) zeroes w.
inline XMVECTOR XM_CALLCONV XMVectorAndCInt(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    return Internal::MapBits2(V1, V2, [](uint32_t a, uint32_t b) { return a & ~b; });
}
inline XMVECTOR XM_CALLCONV XMVectorOrInt(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    return Internal::MapBits2(V1, V2, [](uint32_t a, uint32_t b) { return a | b; });
}
// This is the complement of OR, so NorInt(V, V) gives the bitwise NOT of V.
inline XMVECTOR XM_CALLCONV XMVectorNorInt(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    return Internal::MapBits2(V1, V2, [](uint32_t a, uint32_t b) { return ~(a | b); });
}
inline XMVECTOR XM_CALLCONV XMVectorXorInt(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    return Internal::MapBits2(V1, V2, [](uint32_t a, uint32_t b) { return a ^ b; });
}

// ---------------------------------------------------------------------------
// Arithmetic

// Max and min return the second operand when a lane compares unordered,
// like the SIMD instructions the library is built on.
inline XMVECTOR XM_CALLCONV XMVectorMin(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    return Internal::Map2(V1, V2, [](float a, float b) { return a < b ? a : b; });
}
inline XMVECTOR XM_CALLCONV XMVectorMax(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    return Internal::Map2(V1, V2, [](float a, float b) { return a > b ? a : b; });
}
// For -1.5, Round gives -2, Truncate -1, Floor -2 and Ceiling -1. Only Round goes through
// Internal::RoundEven.
inline XMVECTOR XM_CALLCONV XMVectorRound(FXMVECTOR V) noexcept { return Internal::Map(V, Internal::RoundEven); }
inline XMVECTOR XM_CALLCONV XMVectorTruncate(FXMVECTOR V) noexcept {
    return Internal::Map(V, [](float a) { return std::trunc(a); });
}
inline XMVECTOR XM_CALLCONV XMVectorFloor(FXMVECTOR V) noexcept {
    return Internal::Map(V, [](float a) { return std::floor(a); });
}
inline XMVECTOR XM_CALLCONV XMVectorCeiling(FXMVECTOR V) noexcept {
    return Internal::Map(V, [](float a) { return std::ceil(a); });
}
// Max runs before Min, so a NaN lane becomes Min: Max(NaN, Min) returns its second operand.
// XMVectorSaturate therefore maps NaN to 0 and 1.7 to 1. If Min exceeds Max in a lane, Max wins.
inline XMVECTOR XM_CALLCONV XMVectorClamp(FXMVECTOR V, FXMVECTOR Min, FXMVECTOR Max) noexcept {
    return XMVectorMin(XMVectorMax(V, Min), Max);
}
inline XMVECTOR XM_CALLCONV XMVectorSaturate(FXMVECTOR V) noexcept { return XMVectorClamp(V, g_XMZero, g_XMOne); }

inline XMVECTOR XM_CALLCONV XMVectorNegate(FXMVECTOR V) noexcept {
    return Internal::Map(V, [](float a) { return -a; });
}
inline XMVECTOR XM_CALLCONV XMVectorAdd(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    return Internal::Map2(V1, V2, [](float a, float b) { return a + b; });
}
// The lanes are added left to right as x + y + z + w, and the total is replicated to all four
// lanes.
inline XMVECTOR XM_CALLCONV XMVectorSum(FXMVECTOR V) noexcept {
    return XMVectorReplicate(V.vector4_f32[0] + V.vector4_f32[1] + V.vector4_f32[2] + V.vector4_f32[3]);
}
inline XMVECTOR XM_CALLCONV XMVectorSubtract(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    return Internal::Map2(V1, V2, [](float a, float b) { return a - b; });
}
inline XMVECTOR XM_CALLCONV XMVectorMultiply(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    return Internal::Map2(V1, V2, [](float a, float b) { return a * b; });
}
inline XMVECTOR XM_CALLCONV XMVectorDivide(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    return Internal::Map2(V1, V2, [](float a, float b) { return a / b; });
}
// Each lane computes V1 * V2 + V3.
inline XMVECTOR XM_CALLCONV XMVectorMultiplyAdd(FXMVECTOR V1, FXMVECTOR V2, FXMVECTOR V3) noexcept {
    XMVECTOR r;
    for (int i = 0; i < 4; ++i) {
        const float p = V1.vector4_f32[i] * V2.vector4_f32[i];
        r.vector4_f32[i] = p + V3.vector4_f32[i];
    }
    return r;
}
// Each lane computes V3 - V1 * V2; XMVectorMod uses this as V1 - V2 * q.
inline XMVECTOR XM_CALLCONV XMVectorNegativeMultiplySubtract(FXMVECTOR V1, FXMVECTOR V2, FXMVECTOR V3) noexcept {
    XMVECTOR r;
    for (int i = 0; i < 4; ++i) {
        const float p = V1.vector4_f32[i] * V2.vector4_f32[i];
        r.vector4_f32[i] = V3.vector4_f32[i] - p;
    }
    return r;
}
inline XMVECTOR XM_CALLCONV XMVectorScale(FXMVECTOR V, float ScaleFactor) noexcept {
    return Internal::Map(V, [ScaleFactor](float a) { return a * ScaleFactor; });
}
// Division by a zero lane gives an infinity with the zero's sign.
inline XMVECTOR XM_CALLCONV XMVectorReciprocal(FXMVECTOR V) noexcept {
    return Internal::Map(V, [](float a) { return 1.0f / a; });
}
// The Est forms call the full-precision functions, so their results equal the exact ones.
inline XMVECTOR XM_CALLCONV XMVectorReciprocalEst(FXMVECTOR V) noexcept { return XMVectorReciprocal(V); }
inline XMVECTOR XM_CALLCONV XMVectorSqrt(FXMVECTOR V) noexcept {
    return Internal::Map(V, [](float a) { return std::sqrt(a); });
}
inline XMVECTOR XM_CALLCONV XMVectorSqrtEst(FXMVECTOR V) noexcept { return XMVectorSqrt(V); }
// A zero lane gives +inf and a negative one gives NaN.
inline XMVECTOR XM_CALLCONV XMVectorReciprocalSqrt(FXMVECTOR V) noexcept {
    return Internal::Map(V, [](float a) { return 1.0f / std::sqrt(a); });
}
inline XMVECTOR XM_CALLCONV XMVectorReciprocalSqrtEst(FXMVECTOR V) noexcept { return XMVectorReciprocalSqrt(V); }
inline XMVECTOR XM_CALLCONV XMVectorAbs(FXMVECTOR V) noexcept {
    return Internal::Map(V, [](float a) { return std::fabs(a); });
}

inline XMVECTOR XM_CALLCONV XMVectorExp2(FXMVECTOR V) noexcept {
    return Internal::Map(V, [](float a) { return std::exp2(a); });
}
inline XMVECTOR XM_CALLCONV XMVectorExpE(FXMVECTOR V) noexcept {
    return Internal::Map(V, [](float a) { return std::exp(a); });
}
// XMVectorExp and XMVectorLog here are base 2, like Exp2 and Log2; ExpE and LogE are base e.
inline XMVECTOR XM_CALLCONV XMVectorExp(FXMVECTOR V) noexcept { return XMVectorExp2(V); }
inline XMVECTOR XM_CALLCONV XMVectorLog2(FXMVECTOR V) noexcept {
    return Internal::Map(V, [](float a) { return std::log2(a); });
}
inline XMVECTOR XM_CALLCONV XMVectorLogE(FXMVECTOR V) noexcept {
    return Internal::Map(V, [](float a) { return std::log(a); });
}
inline XMVECTOR XM_CALLCONV XMVectorLog(FXMVECTOR V) noexcept { return XMVectorLog2(V); }
inline XMVECTOR XM_CALLCONV XMVectorPow(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    return Internal::Map2(V1, V2, [](float a, float b) { return std::pow(a, b); });
}

// V1 - V2 * truncate(V1 / V2)
inline XMVECTOR XM_CALLCONV XMVectorMod(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    // The quotient is truncated, so the remainder takes V1's sign. For 7 mod 3, q = 2 and the
    // result is 1; for -7 mod 3, q = -2 and the result is -1.
    const XMVECTOR q = XMVectorTruncate(XMVectorDivide(V1, V2));
    return XMVectorNegativeMultiplySubtract(V2, q, V1);
}

// Wraps into [-pi, pi).
inline XMVECTOR XM_CALLCONV XMVectorModAngles(FXMVECTOR Angles) noexcept {
    // Each lane is widened to double, wrapped and rounded back, so 4 becomes -2.283 and pi becomes
    // -pi.
    return Internal::Map(Angles, [](float a) { return static_cast<float>(Internal::WrapAngle(a)); });
}
// The sum or difference is formed in float before wrapping, so the wrap sees the rounded value.
inline XMVECTOR XM_CALLCONV XMVectorAddAngles(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    return XMVectorModAngles(XMVectorAdd(V1, V2));
}
inline XMVECTOR XM_CALLCONV XMVectorSubtractAngles(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    return XMVectorModAngles(XMVectorSubtract(V1, V2));
}

// Each lane goes through its own double-precision reduction and polynomial.
inline XMVECTOR XM_CALLCONV XMVectorSin(FXMVECTOR V) noexcept { return Internal::Map(V, Internal::Sin); }
inline XMVECTOR XM_CALLCONV XMVectorCos(FXMVECTOR V) noexcept { return Internal::Map(V, Internal::Cos); }
// One reduction per lane yields both the sine and the cosine.
inline void XM_CALLCONV XMVectorSinCos(XMVECTOR* pSin, XMVECTOR* pCos, FXMVECTOR V) noexcept {
    XMVECTOR s, c;
    for (int i = 0; i < 4; ++i) Internal::SinCos(V.vector4_f32[i], &s.vector4_f32[i], &c.vector4_f32[i]);
    *pSin = s;
    *pCos = c;
}
// The tangent is computed in double, so lanes near odd multiples of pi/2 give very large values
// rather than overflowing early.
inline XMVECTOR XM_CALLCONV XMVectorTan(FXMVECTOR V) noexcept {
    return Internal::Map(V, [](float a) { return static_cast<float>(std::tan(static_cast<double>(a))); });
}
inline XMVECTOR XM_CALLCONV XMVectorSinH(FXMVECTOR V) noexcept {
    return Internal::Map(V, [](float a) { return std::sinh(a); });
}
inline XMVECTOR XM_CALLCONV XMVectorCosH(FXMVECTOR V) noexcept {
    return Internal::Map(V, [](float a) { return std::cosh(a); });
}
inline XMVECTOR XM_CALLCONV XMVectorTanH(FXMVECTOR V) noexcept {
    return Internal::Map(V, [](float a) { return std::tanh(a); });
}
// As with std::asin and std::acos, lanes outside [-1, 1] give NaN.
inline XMVECTOR XM_CALLCONV XMVectorASin(FXMVECTOR V) noexcept {
    return Internal::Map(V, [](float a) { return std::asin(a); });
}
inline XMVECTOR XM_CALLCONV XMVectorACos(FXMVECTOR V) noexcept {
    return Internal::Map(V, [](float a) { return std::acos(a); });
}
inline XMVECTOR XM_CALLCONV XMVectorATan(FXMVECTOR V) noexcept {
    return Internal::Map(V, [](float a) { return std::atan(a); });
}
// Y comes first, as in std::atan2, and the signs of both arguments pick the quadrant, so (1, -1)
// gives 3pi/4.
inline XMVECTOR XM_CALLCONV XMVectorATan2(FXMVECTOR Y, FXMVECTOR X) noexcept {
    return Internal::Map2(Y, X, [](float y, float x) { return std::atan2(y, x); });
}
// The Est forms forward to the full versions.
inline XMVECTOR XM_CALLCONV XMVectorSinEst(FXMVECTOR V) noexcept { return XMVectorSin(V); }
inline XMVECTOR XM_CALLCONV XMVectorCosEst(FXMVECTOR V) noexcept { return XMVectorCos(V); }
inline void XM_CALLCONV XMVectorSinCosEst(XMVECTOR* pSin, XMVECTOR* pCos, FXMVECTOR V) noexcept { XMVectorSinCos(pSin, pCos, V); }
inline XMVECTOR XM_CALLCONV XMVectorTanEst(FXMVECTOR V) noexcept { return XMVectorTan(V); }
inline XMVECTOR XM_CALLCONV XMVectorASinEst(FXMVECTOR V) noexcept { return XMVectorASin(V); }
inline XMVECTOR XM_CALLCONV XMVectorACosEst(FXMVECTOR V) noexcept { return XMVectorACos(V); }
inline XMVECTOR XM_CALLCONV XMVectorATanEst(FXMVECTOR V) noexcept { return XMVectorATan(V); }
inline XMVECTOR XM_CALLCONV XMVectorATan2Est(FXMVECTOR Y, FXMVECTOR X) noexcept { return XMVectorATan2(Y, X); }

// This computes V0 + t * (V1 - V0). With V0 = 2, V1 = 10 and t = 0.25 it gives 4; a t outside [0,
// 1] extrapolates.
inline XMVECTOR XM_CALLCONV XMVectorLerp(FXMVECTOR V0, FXMVECTOR V1, float t) noexcept {
    return XMVectorMultiplyAdd(XMVectorSubtract(V1, V0), XMVectorReplicate(t), V0);
}
// This is the same blend with a separate t per lane.
inline XMVECTOR XM_CALLCONV XMVectorLerpV(FXMVECTOR V0, FXMVECTOR V1, FXMVECTOR T) noexcept {
    return XMVectorMultiplyAdd(XMVectorSubtract(V1, V0), T, V0);
}

// Lanes are read as signed int32 and scaled by 2^-DivExponent, so 512 with DivExponent 8 gives
// 2.0.
inline XMVECTOR XM_CALLCONV XMVectorConvertIntToFloat(FXMVECTOR VInt, uint32_t DivExponent) noexcept {
    const float scale = 1.0f / static_cast<float>(1ull << DivExponent);
    XMVECTOR r;
    for (int i = 0; i < 4; ++i) r.vector4_f32[i] = static_cast<float>(VInt.vector4_i32[i]) * scale;
    return r;
}
// Lanes are multiplied by 2^MulExponent, then saturated and truncated. 1.3 with MulExponent 4 is
// 20.8 and gives 20.
inline XMVECTOR XM_CALLCONV XMVectorConvertFloatToInt(FXMVECTOR VFloat, uint32_t MulExponent) noexcept {
    const float scale = static_cast<float>(1ull << MulExponent);
    XMVECTOR r;
    for (int i = 0; i < 4; ++i) r.vector4_i32[i] = Internal::SaturateToInt(VFloat.vector4_f32[i] * scale);
    return r;
}
// Lanes are read as unsigned, so an all-ones mask converts to about 4.29e9 rather than -1.
inline XMVECTOR XM_CALLCONV XMVectorConvertUIntToFloat(FXMVECTOR VUInt, uint32_t DivExponent) noexcept {
    const float scale = 1.0f / static_cast<float>(1ull << DivExponent);
    XMVECTOR r;
    for (int i = 0; i < 4; ++i) r.vector4_f32[i] = static_cast<float>(VUInt.vector4_u32[i]) * scale;
    return r;
}
// After scaling, negatives and NaN give 0 and values of 2^32 or more give UINT32_MAX.
inline XMVECTOR XM_CALLCONV XMVectorConvertFloatToUInt(FXMVECTOR VFloat, uint32_t MulExponent) noexcept {
    const float scale = static_cast<float>(1ull << MulExponent);
    XMVECTOR r;
    for (int i = 0; i < 4; ++i) r.vector4_u32[i] = Internal::SaturateToUInt(VFloat.vector4_f32[i] * scale);
    return r;
}

// ---------------------------------------------------------------------------
// Vector operators

inline XMVECTOR XM_CALLCONV operator+(FXMVECTOR V) noexcept { return V; }
// The vector operators forward to the named functions. V / S divides every lane by S rather than
// scaling by 1/S, and S * V equals V * S.
inline XMVECTOR XM_CALLCONV operator-(FXMVECTOR V) noexcept { return XMVectorNegate(V); }
inline XMVECTOR& XM_CALLCONV operator+=(XMVECTOR& V1, FXMVECTOR V2) noexcept { return V1 = XMVectorAdd(V1, V2); }
inline XMVECTOR& XM_CALLCONV operator-=(XMVECTOR& V1, FXMVECTOR V2) noexcept { return V1 = XMVectorSubtract(V1, V2); }
inline XMVECTOR& XM_CALLCONV operator*=(XMVECTOR& V1, FXMVECTOR V2) noexcept { return V1 = XMVectorMultiply(V1, V2); }
inline XMVECTOR& XM_CALLCONV operator/=(XMVECTOR& V1, FXMVECTOR V2) noexcept { return V1 = XMVectorDivide(V1, V2); }
inline XMVECTOR& operator*=(XMVECTOR& V, float S) noexcept { return V = XMVectorScale(V, S); }
inline XMVECTOR& operator/=(XMVECTOR& V, float S) noexcept { return V = XMVectorDivide(V, XMVectorReplicate(S)); }
inline XMVECTOR XM_CALLCONV operator+(FXMVECTOR V1, FXMVECTOR V2) noexcept { return XMVectorAdd(V1, V2); }
inline XMVECTOR XM_CALLCONV operator-(FXMVECTOR V1, FXMVECTOR V2) noexcept { return XMVectorSubtract(V1, V2); }
inline XMVECTOR XM_CALLCONV operator*(FXMVECTOR V1, FXMVECTOR V2) noexcept { return XMVectorMultiply(V1, V2); }
inline XMVECTOR XM_CALLCONV operator/(FXMVECTOR V1, FXMVECTOR V2) noexcept { return XMVectorDivide(V1, V2); }
inline XMVECTOR XM_CALLCONV operator*(FXMVECTOR V, float S) noexcept { return XMVectorScale(V, S); }
inline XMVECTOR XM_CALLCONV operator*(float S, FXMVECTOR V) noexcept { return XMVectorScale(V, S); }
inline XMVECTOR XM_CALLCONV operator/(FXMVECTOR V, float S) noexcept { return XMVectorDivide(V, XMVectorReplicate(S)); }

// ---------------------------------------------------------------------------
// Scalar functions

inline bool XMScalarNearEqual(float S1, float S2, float Epsilon) noexcept { return std::fabs(S1 - S2) <= Epsilon; }
// The angle is wrapped in double, so pi maps to -pi and 3pi/2 to -pi/2.
inline float XMScalarModAngle(float Value) noexcept { return static_cast<float>(Internal::WrapAngle(Value)); }
inline float XMScalarSin(float Value) noexcept { return Internal::Sin(Value); }
inline float XMScalarSinEst(float Value) noexcept { return Internal::Sin(Value); }
inline float XMScalarCos(float Value) noexcept { return Internal::Cos(Value); }
inline float XMScalarCosEst(float Value) noexcept { return Internal::Cos(Value); }
inline void XMScalarSinCos(float* pSin, float* pCos, float Value) noexcept { Internal::SinCos(Value, pSin, pCos); }
inline void XMScalarSinCosEst(float* pSin, float* pCos, float Value) noexcept { Internal::SinCos(Value, pSin, pCos); }
// The Est forms use the same std calls as the full ones.
inline float XMScalarASin(float Value) noexcept { return std::asin(Value); }
inline float XMScalarASinEst(float Value) noexcept { return std::asin(Value); }
inline float XMScalarACos(float Value) noexcept { return std::acos(Value); }
inline float XMScalarACosEst(float Value) noexcept { return std::acos(Value); }

// ---------------------------------------------------------------------------
// 2-D vectors

namespace Internal {
// Only the first n lanes are tested, and the loop stops at the first failure.
template <class F> inline bool All(FXMVECTOR V1, FXMVECTOR V2, int n, F pred) noexcept {
    for (int i = 0; i < n; ++i)
        if (!pred(V1.vector4_f32[i], V2.vector4_f32[i])) return false;
    return true;
}
// This builds the mask over all four lanes but records only the first n.
template <class F> inline uint32_t RecordOf(FXMVECTOR V1, FXMVECTOR V2, int n, F pred) noexcept {
    return Record(Mask2(V1, V2, pred), n);
}
// This asks whether each of the first n lanes has equal bits, or unequal bits when equal is false.
inline bool AllBits(FXMVECTOR V1, FXMVECTOR V2, int n, bool equal) noexcept {
    for (int i = 0; i < n; ++i)
        if ((V1.vector4_u32[i] == V2.vector4_u32[i]) != equal) return false;
    return true;
}
// The sum starts from lane 0 and runs left to right, so n = 3 ignores w.
inline float Dot(FXMVECTOR a, FXMVECTOR b, int n) noexcept {
    float s = a.vector4_f32[0] * b.vector4_f32[0];
    for (int i = 1; i < n; ++i) s += a.vector4_f32[i] * b.vector4_f32[i];
    return s;
}
// Divides every lane by the length of the first n: zero stays zero and an
// infinite length gives NaN, as documented for the Normalize functions.
inline XMVECTOR Normalize(FXMVECTOR V, int n) noexcept {
    // Every lane is divided, including those past n. (3, 4, 0, 7) with n = 2 has length 5 and
    // gives (0.6, 0.8, 0, 1.4).
    const float len = std::sqrt(Dot(V, V, n));
    // An infinite length replaces all four lanes with NaN.
    if (std::isinf(len)) return XMVectorSplatQNaN();
    // A zero length scales by 0, so a zero vector such as (0, 0, 0, 5) with n = 3 becomes all
    // zeros. A NaN length gives NaN lanes.
    if (!(len > 0.0f)) return XMVectorScale(V, len);
    return XMVectorDivide(V, XMVectorReplicate(len));
}
}  // namespace Internal

// This expands the 2-, 3- and 4-lane whole-vector tests. The bool forms ask whether every one of
// the first N lanes passes, the R forms return a record over those N lanes, and IsNaN/IsInfinite
// ask whether any of them is NaN or infinite. NotEqual negates Equal, so it holds when at least
// one of the N lanes differs or is NaN.
#define CORVADEL_XM_COMPARISONS(N)                                                                                     \
    inline bool XM_CALLCONV XMVector##N##Equal(FXMVECTOR V1, FXMVECTOR V2) noexcept {                                 \
        return Internal::All(V1, V2, N, [](float a, float b) { return a == b; });                                     \
    }                                                                                                                  \
    inline uint32_t XM_CALLCONV XMVector##N##EqualR(FXMVECTOR V1, FXMVECTOR V2) noexcept {                            \
        return Internal::RecordOf(V1, V2, N, [](float a, float b) { return a == b; });                                \
    }                                                                                                                  \
    inline bool XM_CALLCONV XMVector##N##EqualInt(FXMVECTOR V1, FXMVECTOR V2) noexcept {                              \
        return Internal::AllBits(V1, V2, N, true);                                                                     \
    }                                                                                                                  \
    inline uint32_t XM_CALLCONV XMVector##N##EqualIntR(FXMVECTOR V1, FXMVECTOR V2) noexcept {                         \
        return Internal::Record(XMVectorEqualInt(V1, V2), N);                                                          \
    }                                                                                                                  \
    inline bool XM_CALLCONV XMVector##N##NearEqual(FXMVECTOR V1, FXMVECTOR V2, FXMVECTOR Epsilon) noexcept {          \
        return Internal::AllSet(XMVectorNearEqual(V1, V2, Epsilon), N);                                                \
    }                                                                                                                  \
    inline bool XM_CALLCONV XMVector##N##NotEqual(FXMVECTOR V1, FXMVECTOR V2) noexcept {                              \
        return !XMVector##N##Equal(V1, V2);                                                                            \
    }                                                                                                                  \
    inline bool XM_CALLCONV XMVector##N##NotEqualInt(FXMVECTOR V1, FXMVECTOR V2) noexcept {                           \
        return !Internal::AllBits(V1, V2, N, true);                                                                    \
    }                                                                                                                  \
    inline bool XM_CALLCONV XMVector##N##Greater(FXMVECTOR V1, FXMVECTOR V2) noexcept {                               \
        return Internal::All(V1, V2, N, [](float a, float b) { return a > b; });                                      \
    }                                                                                                                  \
    inline uint32_t XM_CALLCONV XMVector##N##GreaterR(FXMVECTOR V1, FXMVECTOR V2) noexcept {                          \
        return Internal::RecordOf(V1, V2, N, [](float a, float b) { return a > b; });                                 \
    }                                                                                                                  \
    inline bool XM_CALLCONV XMVector##N##GreaterOrEqual(FXMVECTOR V1, FXMVECTOR V2) noexcept {                        \
        return Internal::All(V1, V2, N, [](float a, float b) { return a >= b; });                                     \
    }                                                                                                                  \
    inline uint32_t XM_CALLCONV XMVector##N##GreaterOrEqualR(FXMVECTOR V1, FXMVECTOR V2) noexcept {                   \
        return Internal::RecordOf(V1, V2, N, [](float a, float b) { return a >= b; });                                \
    }                                                                                                                  \
    inline bool XM_CALLCONV XMVector##N##Less(FXMVECTOR V1, FXMVECTOR V2) noexcept {                                  \
        return Internal::All(V1, V2, N, [](float a, float b) { return a < b; });                                      \
    }                                                                                                                  \
    inline bool XM_CALLCONV XMVector##N##LessOrEqual(FXMVECTOR V1, FXMVECTOR V2) noexcept {                           \
        return Internal::All(V1, V2, N, [](float a, float b) { return a <= b; });                                     \
    }                                                                                                                  \
    inline bool XM_CALLCONV XMVector##N##InBounds(FXMVECTOR V, FXMVECTOR Bounds) noexcept {                           \
        return Internal::AllSet(XMVectorInBounds(V, Bounds), N);                                                       \
    }                                                                                                                  \
    inline bool XM_CALLCONV XMVector##N##IsNaN(FXMVECTOR V) noexcept { return Internal::AnySet(XMVectorIsNaN(V), N); } \
    inline bool XM_CALLCONV XMVector##N##IsInfinite(FXMVECTOR V) noexcept {                                           \
        return Internal::AnySet(XMVectorIsInfinite(V), N);                                                             \
    }

// Lanes past N never affect the answer, so XMVector3Equal of (1, 2, 3, 0) and (1, 2, 3, 9) is
// true.
CORVADEL_XM_COMPARISONS(2)
CORVADEL_XM_COMPARISONS(3)
CORVADEL_XM_COMPARISONS(4)
#undef CORVADEL_XM_COMPARISONS

inline XMVECTOR XM_CALLCONV XMVector2Dot(FXMVECTOR V1, FXMVECTOR V2) noexcept { return XMVectorReplicate(Internal::Dot(V1, V2, 2)); }
// This is the z component of the 3-D cross product, replicated to all lanes: (1, 0) × (0, 1) gives
// 1.
inline XMVECTOR XM_CALLCONV XMVector2Cross(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    return XMVectorReplicate(V1.vector4_f32[0] * V2.vector4_f32[1] - V1.vector4_f32[1] * V2.vector4_f32[0]);
}
// This is the 2-lane dot product of V with itself, replicated to all lanes.
inline XMVECTOR XM_CALLCONV XMVector2LengthSq(FXMVECTOR V) noexcept { return XMVector2Dot(V, V); }
inline XMVECTOR XM_CALLCONV XMVector2Length(FXMVECTOR V) noexcept { return XMVectorSqrt(XMVector2LengthSq(V)); }
inline XMVECTOR XM_CALLCONV XMVector2LengthEst(FXMVECTOR V) noexcept { return XMVector2Length(V); }
// A zero vector gives +inf in every lane.
inline XMVECTOR XM_CALLCONV XMVector2ReciprocalLength(FXMVECTOR V) noexcept { return XMVectorReciprocalSqrt(XMVector2LengthSq(V)); }
inline XMVECTOR XM_CALLCONV XMVector2ReciprocalLengthEst(FXMVECTOR V) noexcept { return XMVector2ReciprocalLength(V); }
inline XMVECTOR XM_CALLCONV XMVector2Normalize(FXMVECTOR V) noexcept { return Internal::Normalize(V, 2); }
inline XMVECTOR XM_CALLCONV XMVector2NormalizeEst(FXMVECTOR V) noexcept { return Internal::Normalize(V, 2); }
// This turns V a quarter turn counterclockwise, so (1, 0) gives (0, 1), and it zeroes z and w.
inline XMVECTOR XM_CALLCONV XMVector2Orthogonal(FXMVECTOR V) noexcept {
    return Internal::Make(-V.vector4_f32[1], V.vector4_f32[0], 0, 0);
}

// ---------------------------------------------------------------------------
// 3-D vectors

inline XMVECTOR XM_CALLCONV XMVector3Dot(FXMVECTOR V1, FXMVECTOR V2) noexcept { return XMVectorReplicate(Internal::Dot(V1, V2, 3)); }
// w is set to 0. For a = (1, 0, 0) and b = (0, 1, 0) the lanes are (0, 0, 1), so X × Y is Z.
inline XMVECTOR XM_CALLCONV XMVector3Cross(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    const float* a = V1.vector4_f32;
    const float* b = V2.vector4_f32;
    return Internal::Make(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0.0f);
}
inline XMVECTOR XM_CALLCONV XMVector3LengthSq(FXMVECTOR V) noexcept { return XMVector3Dot(V, V); }
inline XMVECTOR XM_CALLCONV XMVector3Length(FXMVECTOR V) noexcept { return XMVectorSqrt(XMVector3LengthSq(V)); }
inline XMVECTOR XM_CALLCONV XMVector3LengthEst(FXMVECTOR V) noexcept { return XMVector3Length(V); }
inline XMVECTOR XM_CALLCONV XMVector3ReciprocalLength(FXMVECTOR V) noexcept { return XMVectorReciprocalSqrt(XMVector3LengthSq(V)); }
inline XMVECTOR XM_CALLCONV XMVector3ReciprocalLengthEst(FXMVECTOR V) noexcept { return XMVector3ReciprocalLength(V); }
inline XMVECTOR XM_CALLCONV XMVector3Normalize(FXMVECTOR V) noexcept { return Internal::Normalize(V, 3); }
inline XMVECTOR XM_CALLCONV XMVector3NormalizeEst(FXMVECTOR V) noexcept { return Internal::Normalize(V, 3); }
// This computes I - 2(I·N)N with d + d as the factor; N should be unit. For I = (1, -1, 0) and N =
// (0, 1, 0), d = -1 and the result is (1, 1, 0).
inline XMVECTOR XM_CALLCONV XMVector3Reflect(FXMVECTOR Incident, FXMVECTOR Normal) noexcept {
    const XMVECTOR d = XMVector3Dot(Incident, Normal);
    return XMVectorSubtract(Incident, XMVectorMultiply(XMVectorAdd(d, d), Normal));
}
// The dot product is clamped to [-1, 1] before acos, so rounding that pushes two equal unit
// normals to 1.0000001 still gives 0 rather than NaN.
inline XMVECTOR XM_CALLCONV XMVector3AngleBetweenNormals(FXMVECTOR N1, FXMVECTOR N2) noexcept {
    const float d = Internal::Dot(N1, N2, 3);
    return XMVectorReplicate(std::acos(d < -1.0f ? -1.0f : (d > 1.0f ? 1.0f : d)));
}
// The dot product is divided by the product of the two lengths, so the inputs need not be unit.
inline XMVECTOR XM_CALLCONV XMVector3AngleBetweenVectors(FXMVECTOR V1, FXMVECTOR V2) noexcept {
    const float l = std::sqrt(Internal::Dot(V1, V1, 3)) * std::sqrt(Internal::Dot(V2, V2, 3));
    const float d = Internal::Dot(V1, V2, 3) / l;
    return XMVectorReplicate(std::acos(d < -1.0f ? -1.0f : (d > 1.0f ? 1.0f : d)));
}

// p x M with w = 1; the result keeps its w.
inline XMVECTOR XM_CALLCONV XMVector3Transform(FXMVECTOR V, FXMMATRIX M) noexcept {
    // V.w is never read and the point is treated as w = 1. (1, 0, 0) through a translation by (5,
    // 0, 0) gives (6, 0, 0, 1).
    const float x = V.vector4_f32[0], y = V.vector4_f32[1], z = V.vector4_f32[2];
    return XMVectorAdd(XMVectorAdd(XMVectorAdd(XMVectorScale(M.r[0], x), XMVectorScale(M.r[1], y)), XMVectorScale(M.r[2], z)), M.r[3]);
}
// All four lanes are divided by the result's w, so w comes out 1 whenever it is finite and
// nonzero.
inline XMVECTOR XM_CALLCONV XMVector3TransformCoord(FXMVECTOR V, FXMMATRIX M) noexcept {
    const XMVECTOR r = XMVector3Transform(V, M);
    return XMVectorDivide(r, XMVectorSplatW(r));
}
// This is the same as XMVector3Transform but without r[3], so directions ignore translation and
// the result's w is r[0..2]'s w lanes weighted by x, y, z.
inline XMVECTOR XM_CALLCONV XMVector3TransformNormal(FXMVECTOR V, FXMMATRIX M) noexcept {
    const float x = V.vector4_f32[0], y = V.vector4_f32[1], z = V.vector4_f32[2];
    return XMVectorAdd(XMVectorAdd(XMVectorScale(M.r[0], x), XMVectorScale(M.r[1], y)), XMVectorScale(M.r[2], z));
}

// ---------------------------------------------------------------------------
// 4-D vectors

inline XMVECTOR XM_CALLCONV XMVector4Dot(FXMVECTOR V1, FXMVECTOR V2) noexcept { return XMVectorReplicate(Internal::Dot(V1, V2, 4)); }
inline XMVECTOR XM_CALLCONV XMVector4LengthSq(FXMVECTOR V) noexcept { return XMVector4Dot(V, V); }
inline XMVECTOR XM_CALLCONV XMVector4Length(FXMVECTOR V) noexcept { return XMVectorSqrt(XMVector4LengthSq(V)); }
inline XMVECTOR XM_CALLCONV XMVector4LengthEst(FXMVECTOR V) noexcept { return XMVector4Length(V); }
inline XMVECTOR XM_CALLCONV XMVector4ReciprocalLength(FXMVECTOR V) noexcept { return XMVectorReciprocalSqrt(XMVector4LengthSq(V)); }
inline XMVECTOR XM_CALLCONV XMVector4ReciprocalLengthEst(FXMVECTOR V) noexcept { return XMVector4ReciprocalLength(V); }
inline XMVECTOR XM_CALLCONV XMVector4Normalize(FXMVECTOR V) noexcept { return Internal::Normalize(V, 4); }
inline XMVECTOR XM_CALLCONV XMVector4NormalizeEst(FXMVECTOR V) noexcept { return Internal::Normalize(V, 4); }
// All four lanes of V weight the rows, so w = 0 drops the translation and w = 1 adds it.
inline XMVECTOR XM_CALLCONV XMVector4Transform(FXMVECTOR V, FXMMATRIX M) noexcept {
    const float* v = V.vector4_f32;
    return XMVectorAdd(XMVectorAdd(XMVectorAdd(XMVectorScale(M.r[0], v[0]), XMVectorScale(M.r[1], v[1])), XMVectorScale(M.r[2], v[2])),
                       XMVectorScale(M.r[3], v[3]));
}

// z is taken as 0 and w as 1, so r[2] never contributes and r[3] is always added.
inline XMVECTOR XM_CALLCONV XMVector2Transform(FXMVECTOR V, FXMMATRIX M) noexcept {
    return XMVectorAdd(XMVectorAdd(XMVectorScale(M.r[0], V.vector4_f32[0]), XMVectorScale(M.r[1], V.vector4_f32[1])), M.r[3]);
}
// Like the 3-D form, this divides all lanes by the transformed w.
inline XMVECTOR XM_CALLCONV XMVector2TransformCoord(FXMVECTOR V, FXMMATRIX M) noexcept {
    const XMVECTOR r = XMVector2Transform(V, M);
    return XMVectorDivide(r, XMVectorSplatW(r));
}
// Only r[0] and r[1] contribute, so there is no translation.
inline XMVECTOR XM_CALLCONV XMVector2TransformNormal(FXMVECTOR V, FXMMATRIX M) noexcept {
    return XMVectorAdd(XMVectorScale(M.r[0], V.vector4_f32[0]), XMVectorScale(M.r[1], V.vector4_f32[1]));
}

// ---------------------------------------------------------------------------
// Quaternions (x, y, z, w) with w the scalar part

inline XMVECTOR XM_CALLCONV XMQuaternionIdentity() noexcept { return g_XMIdentityR3; }
// This is the four-lane dot product, replicated to all lanes.
inline XMVECTOR XM_CALLCONV XMQuaternionDot(FXMVECTOR Q1, FXMVECTOR Q2) noexcept { return XMVector4Dot(Q1, Q2); }

// The rotation Q1 followed by Q2, i.e. the Hamilton product Q2 * Q1.
inline XMVECTOR XM_CALLCONV XMQuaternionMultiply(FXMVECTOR Q1, FXMVECTOR Q2) noexcept {
    // With Q2 the identity (0, 0, 0, 1), the lanes reduce to b, so the product returns Q1.
    const float* a = Q2.vector4_f32;
    const float* b = Q1.vector4_f32;
    return Internal::Make(a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
                          a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
                          a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
                          a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]);
}
inline XMVECTOR XM_CALLCONV XMQuaternionLengthSq(FXMVECTOR Q) noexcept { return XMVector4LengthSq(Q); }
inline XMVECTOR XM_CALLCONV XMQuaternionLength(FXMVECTOR Q) noexcept { return XMVector4Length(Q); }
inline XMVECTOR XM_CALLCONV XMQuaternionReciprocalLength(FXMVECTOR Q) noexcept { return XMVector4ReciprocalLength(Q); }
inline XMVECTOR XM_CALLCONV XMQuaternionNormalize(FXMVECTOR Q) noexcept { return XMVector4Normalize(Q); }
inline XMVECTOR XM_CALLCONV XMQuaternionNormalizeEst(FXMVECTOR Q) noexcept { return XMVector4Normalize(Q); }
// For a unit quaternion this equals the inverse.
inline XMVECTOR XM_CALLCONV XMQuaternionConjugate(FXMVECTOR Q) noexcept {
    return Internal::Make(-Q.vector4_f32[0], -Q.vector4_f32[1], -Q.vector4_f32[2], Q.vector4_f32[3]);
}
// Zero when the length is too small to invert.
inline XMVECTOR XM_CALLCONV XMQuaternionInverse(FXMVECTOR Q) noexcept {
    // This divides the conjugate by the squared length, so (0, 0, 0, 2) gives (0, 0, 0, 0.5).
    const float l2 = Internal::Dot(Q, Q, 4);
    if (l2 <= 1.192092896e-7f) return XMVectorZero();
    return XMVectorDivide(XMQuaternionConjugate(Q), XMVectorReplicate(l2));
}
inline bool XM_CALLCONV XMQuaternionEqual(FXMVECTOR Q1, FXMVECTOR Q2) noexcept { return XMVector4Equal(Q1, Q2); }
inline bool XM_CALLCONV XMQuaternionNotEqual(FXMVECTOR Q1, FXMVECTOR Q2) noexcept { return XMVector4NotEqual(Q1, Q2); }
inline bool XM_CALLCONV XMQuaternionIsNaN(FXMVECTOR Q) noexcept { return XMVector4IsNaN(Q); }
inline bool XM_CALLCONV XMQuaternionIsInfinite(FXMVECTOR Q) noexcept { return XMVector4IsInfinite(Q); }
// The comparison is exact, so (0, 0, 0, -1), the same rotation, is not identity, and neither is an
// identity off by rounding.
inline bool XM_CALLCONV XMQuaternionIsIdentity(FXMVECTOR Q) noexcept { return XMVector4Equal(Q, g_XMIdentityR3); }

// The axis must already be unit. The lanes are axis * sin(Angle/2) and cos(Angle/2), so a turn of
// pi about Z gives (0, 0, 1, about 0).
inline XMVECTOR XM_CALLCONV XMQuaternionRotationNormal(FXMVECTOR NormalAxis, float Angle) noexcept {
    float s, c;
    XMScalarSinCos(&s, &c, 0.5f * Angle);
    return Internal::Make(NormalAxis.vector4_f32[0] * s, NormalAxis.vector4_f32[1] * s, NormalAxis.vector4_f32[2] * s, c);
}
// The axis is normalised first; a zero axis becomes zero, which leaves (0, 0, 0, cos(Angle/2)).
inline XMVECTOR XM_CALLCONV XMQuaternionRotationAxis(FXMVECTOR Axis, float Angle) noexcept {
    return XMQuaternionRotationNormal(XMVector3Normalize(Axis), Angle);
}

// Roll about Z first, then pitch about X, then yaw about Y.
inline XMVECTOR XM_CALLCONV XMQuaternionRotationRollPitchYaw(float Pitch, float Yaw, float Roll) noexcept {
    // These build one quaternion per basis axis; the order of the products below sets the order in
    // which the rotations apply.
    const XMVECTOR qp = XMQuaternionRotationNormal(g_XMIdentityR0, Pitch);
    const XMVECTOR qy = XMQuaternionRotationNormal(g_XMIdentityR1, Yaw);
    const XMVECTOR qr = XMQuaternionRotationNormal(g_XMIdentityR2, Roll);
    return XMQuaternionMultiply(XMQuaternionMultiply(qr, qp), qy);
}
// The lanes are read as x = pitch, y = yaw and z = roll, matching the scalar form's argument
// order.
inline XMVECTOR XM_CALLCONV XMQuaternionRotationRollPitchYawFromVector(FXMVECTOR Angles) noexcept {
    return XMQuaternionRotationRollPitchYaw(Angles.vector4_f32[0], Angles.vector4_f32[1], Angles.vector4_f32[2]);
}

// The largest of x, y, z, w is found from the signs of r22, r11 - r00 and
// r11 + r00, so the square root is always taken of a large value.
inline XMVECTOR XM_CALLCONV XMQuaternionRotationMatrix(FXMMATRIX M) noexcept {
    // For the identity, r22 = 1 > 0 and r11 + r00 = 2 > 0, so t = 4 and q = (0, 0, 0, 4). The
    // scale 0.5 / 2 then gives (0, 0, 0, 1).
    const float r00 = M.r[0].vector4_f32[0], r01 = M.r[0].vector4_f32[1], r02 = M.r[0].vector4_f32[2];
    const float r10 = M.r[1].vector4_f32[0], r11 = M.r[1].vector4_f32[1], r12 = M.r[1].vector4_f32[2];
    const float r20 = M.r[2].vector4_f32[0], r21 = M.r[2].vector4_f32[1], r22 = M.r[2].vector4_f32[2];
    XMVECTOR q;
    float t;
    if (r22 <= 0.0f) {
        if (r11 - r00 <= 0.0f) {
            t = 1.0f + r00 - r11 - r22;
            q = Internal::Make(t, r01 + r10, r02 + r20, r12 - r21);
        } else {
            t = 1.0f - r00 + r11 - r22;
            q = Internal::Make(r01 + r10, t, r12 + r21, r20 - r02);
        }
    } else {
        if (r11 + r00 <= 0.0f) {
            t = 1.0f - r00 - r11 + r22;
            q = Internal::Make(r02 + r20, r12 + r21, t, r01 - r10);
        } else {
            t = 1.0f + r00 + r11 + r22;
            q = Internal::Make(r12 - r21, r20 - r02, r01 - r10, t);
        }
    }
    // t is four times the square of the chosen component, so that lane becomes sqrt(t)/2, and the
    // same factor turns the sums and differences in the other lanes into their components.
    return XMVectorScale(q, 0.5f / std::sqrt(t));
}

// The axis is Q's xyz, not normalised, with length sin(angle/2). w is clamped for acos, so w = 0
// gives pi and w = -1 gives 2pi.
inline void XM_CALLCONV XMQuaternionToAxisAngle(XMVECTOR* pAxis, float* pAngle, FXMVECTOR Q) noexcept {
    *pAxis = XMVectorSetW(Q, 0.0f);
    *pAngle = 2.0f * std::acos(Q.vector4_f32[3] < -1.0f ? -1.0f : (Q.vector4_f32[3] > 1.0f ? 1.0f : Q.vector4_f32[3]));
}

// Takes the shorter arc; nearly equal quaternions are blended linearly.
inline XMVECTOR XM_CALLCONV XMQuaternionSlerp(FXMVECTOR Q0, FXMVECTOR Q1, float t) noexcept {
    // The dot product is computed in float and then carried in double for the weights.
    double cosOmega = Internal::Dot(Q0, Q1, 4);
    double sign = 1.0;
    // q and -q are the same rotation. Flipping the sign of the second weight blends toward
    // whichever is nearer, so Q0 = (0, 0, 0, 1) and Q1 = (0, 0, 0, -1) yield Q0 for every t.
    if (cosOmega < 0.0) {
        cosOmega = -cosOmega;
        sign = -1.0;
    }
    double s0 = 1.0 - t, s1 = t;
    // Near-parallel inputs keep the linear weights 1 - t and t, avoiding division by a sinOmega
    // close to 0.
    if (cosOmega < 1.0 - 0.00001) {
        // For Q0 = (0, 0, 0, 1), Q1 = (0, 0, 1, 0) and t = 0.5, cosOmega = 0, omega = pi/2, and
        // both weights are sin(pi/4), giving (0, 0, 0.7071, 0.7071).
        const double sinOmega = std::sqrt(1.0 - cosOmega * cosOmega);
        const double omega = std::atan2(sinOmega, cosOmega);
        s0 = std::sin((1.0 - t) * omega) / sinOmega;
        s1 = std::sin(t * omega) / sinOmega;
    }
    s1 *= sign;
    XMVECTOR r;
    for (int i = 0; i < 4; ++i)
        r.vector4_f32[i] = static_cast<float>(Q0.vector4_f32[i] * s0 + Q1.vector4_f32[i] * s1);
    return r;
}
// Only lane x of T is used.
inline XMVECTOR XM_CALLCONV XMQuaternionSlerpV(FXMVECTOR Q0, FXMVECTOR Q1, FXMVECTOR T) noexcept {
    return XMQuaternionSlerp(Q0, Q1, T.vector4_f32[0]);
}

// conjugate(Q) * V * Q in the library's multiplication order.
inline XMVECTOR XM_CALLCONV XMVector3Rotate(FXMVECTOR V, FXMVECTOR RotationQuaternion) noexcept {
    // V's w is set to 0 so only its vector part is rotated. For a unit quaternion the result's w
    // is 0 up to rounding.
    const XMVECTOR a = XMVectorSetW(V, 0.0f);
    return XMQuaternionMultiply(XMQuaternionMultiply(XMQuaternionConjugate(RotationQuaternion), a), RotationQuaternion);
}
// The multiplication order is reversed, so this undoes XMVector3Rotate for a unit quaternion.
inline XMVECTOR XM_CALLCONV XMVector3InverseRotate(FXMVECTOR V, FXMVECTOR RotationQuaternion) noexcept {
    const XMVECTOR a = XMVectorSetW(V, 0.0f);
    return XMQuaternionMultiply(XMQuaternionMultiply(RotationQuaternion, a), XMQuaternionConjugate(RotationQuaternion));
}

// ---------------------------------------------------------------------------
// Planes (a, b, c, d): a point p is on the plane when dot(n, p) + d = 0

inline XMVECTOR XM_CALLCONV XMPlaneDot(FXMVECTOR P, FXMVECTOR V) noexcept { return XMVector4Dot(P, V); }
// The point's w is taken as 1. For the plane (0, 0, 1, -3) and the point (0, 0, 5) the result is
// 2, the signed distance when the normal is unit.
inline XMVECTOR XM_CALLCONV XMPlaneDotCoord(FXMVECTOR P, FXMVECTOR V) noexcept {
    return XMVectorReplicate(Internal::Dot(P, V, 3) + P.vector4_f32[3]);
}
// The point's w is taken as 0, so only the normal's direction matters.
inline XMVECTOR XM_CALLCONV XMPlaneDotNormal(FXMVECTOR P, FXMVECTOR V) noexcept { return XMVector3Dot(P, V); }
// All four lanes are divided by the normal's length, so (0, 0, 2, 4) becomes (0, 0, 1, 2) and
// still describes the same plane.
inline XMVECTOR XM_CALLCONV XMPlaneNormalize(FXMVECTOR P) noexcept { return Internal::Normalize(P, 3); }
inline XMVECTOR XM_CALLCONV XMPlaneNormalizeEst(FXMVECTOR P) noexcept { return Internal::Normalize(P, 3); }
// ITM is applied to (a, b, c, d) as a four-lane row vector.
inline XMVECTOR XM_CALLCONV XMPlaneTransform(FXMVECTOR P, FXMMATRIX ITM) noexcept { return XMVector4Transform(P, ITM); }
// For the point (0, 0, 3) and normal (0, 0, 1), d = -3, giving the plane z = 3.
inline XMVECTOR XM_CALLCONV XMPlaneFromPointNormal(FXMVECTOR Point, FXMVECTOR Normal) noexcept {
    return XMVectorSetW(Normal, -Internal::Dot(Point, Normal, 3));
}
// The normal's direction follows the winding: swapping Point2 and Point3 flips it. Collinear
// points give a zero normal, so the result is all zeros.
inline XMVECTOR XM_CALLCONV XMPlaneFromPoints(FXMVECTOR Point1, FXMVECTOR Point2, FXMVECTOR Point3) noexcept {
    const XMVECTOR n = XMVector3Normalize(XMVector3Cross(XMVectorSubtract(Point1, Point2), XMVectorSubtract(Point1, Point3)));
    return XMVectorSetW(n, -Internal::Dot(Point1, n, 3));
}
inline bool XM_CALLCONV XMPlaneEqual(FXMVECTOR P1, FXMVECTOR P2) noexcept { return XMVector4Equal(P1, P2); }
inline bool XM_CALLCONV XMPlaneIsNaN(FXMVECTOR P) noexcept { return XMVector4IsNaN(P); }

// ---------------------------------------------------------------------------
// Matrices

inline XMMATRIX::XMMATRIX(float m00, float m01, float m02, float m03,
                          float m10, float m11, float m12, float m13,
                          float m20, float m21, float m22, float m23,
                          float m30, float m31, float m32, float m33) noexcept
    : r{Internal::Make(m00, m01, m02, m03), Internal::Make(m10, m11, m12, m13),
        Internal::Make(m20, m21, m22, m23), Internal::Make(m30, m31, m32, m33)} {}

// This reads sixteen floats row by row, with p[12..14] landing in the translation row.
inline XMMATRIX::XMMATRIX(const float* p) noexcept
    : r{Internal::Make(p[0], p[1], p[2], p[3]), Internal::Make(p[4], p[5], p[6], p[7]),
        Internal::Make(p[8], p[9], p[10], p[11]), Internal::Make(p[12], p[13], p[14], p[15])} {}

inline XMMATRIX XM_CALLCONV XMMatrixSet(float m00, float m01, float m02, float m03,
                                        float m10, float m11, float m12, float m13,
                                        float m20, float m21, float m22, float m23,
                                        float m30, float m31, float m32, float m33) noexcept {
    return XMMATRIX(m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33);
}

// These are the four identity rows, so every lane is exact.
inline XMMATRIX XM_CALLCONV XMMatrixIdentity() noexcept {
    return XMMATRIX(g_XMIdentityR0, g_XMIdentityR1, g_XMIdentityR2, g_XMIdentityR3);
}

// Row i of the result is row i of M1 transformed by M2. R is a local, so either input may be the
// caller's destination, as in operator*=.
inline XMMATRIX XM_CALLCONV XMMatrixMultiply(FXMMATRIX M1, CXMMATRIX M2) noexcept {
    XMMATRIX R;
    for (int i = 0; i < 4; ++i) R.r[i] = XMVector4Transform(M1.r[i], M2);
    return R;
}

// Row i of the result takes lane i of every row of M.
inline XMMATRIX XM_CALLCONV XMMatrixTranspose(FXMMATRIX M) noexcept {
    XMMATRIX R;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) R.r[i].vector4_f32[j] = M.r[j].vector4_f32[i];
    return R;
}

// This forms the product first and then transposes it.
inline XMMATRIX XM_CALLCONV XMMatrixMultiplyTranspose(FXMMATRIX M1, CXMMATRIX M2) noexcept {
    return XMMatrixTranspose(XMMatrixMultiply(M1, M2));
}

namespace Internal {
// Adjugate (transposed cofactors) and determinant, in double.
inline double Adjugate(FXMMATRIX M, double adj[4][4]) noexcept {
    // The matrix is copied into double so the cofactor sums cancel with less rounding before the
    // caller converts back to float.
    double m[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = M.r[i].vector4_f32[j];
    // 2x2 minors of the lower and upper row pairs.
    const double s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    const double s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
    const double s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
    const double s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
    const double s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
    const double s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
    const double c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
    const double c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
    const double c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
    const double c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
    const double c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
    const double c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
    // Each entry is a 3x3 cofactor expanded with the 2x2 minors above. adj is the transposed
    // cofactor matrix, so M times adj is det times the identity.
    adj[0][0] = m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3;
    adj[0][1] = -m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3;
    adj[0][2] = m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3;
    adj[0][3] = -m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3;
    adj[1][0] = -m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1;
    adj[1][1] = m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1;
    adj[1][2] = -m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1;
    adj[1][3] = m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1;
    adj[2][0] = m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0;
    adj[2][1] = -m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0;
    adj[2][2] = m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0;
    adj[2][3] = -m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0;
    adj[3][0] = -m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0;
    adj[3][1] = m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0;
    adj[3][2] = -m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0;
    adj[3][3] = m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0;
    // This is a Laplace expansion over the two row pairs, summing signed products of complementary
    // minors. For the identity only s0 and c5 are nonzero, so det = 1.
    return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}
}  // namespace Internal

// This computes the whole adjugate and keeps only the determinant.
inline XMVECTOR XM_CALLCONV XMMatrixDeterminant(FXMMATRIX M) noexcept {
    double adj[4][4];
    return XMVectorReplicate(static_cast<float>(Internal::Adjugate(M, adj)));
}

// A singular matrix has no inverse: the result is the adjugate times 1/0,
// i.e. infinities and NaNs, as documented.
inline XMMATRIX XM_CALLCONV XMMatrixInverse(XMVECTOR* pDeterminant, FXMMATRIX M) noexcept {
    // pDeterminant may be null. For diag(2, 4, 1, 1), det = 8 and the inverse is diag(0.5, 0.25,
    // 1, 1).
    double adj[4][4];
    const double det = Internal::Adjugate(M, adj);
    if (pDeterminant) *pDeterminant = XMVectorReplicate(static_cast<float>(det));
    const double inv = 1.0 / det;
    XMMATRIX R;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) R.r[i].vector4_f32[j] = static_cast<float>(adj[i][j] * inv);
    return R;
}

// This is true if any lane of any row is NaN.
inline bool XM_CALLCONV XMMatrixIsNaN(FXMMATRIX M) noexcept {
    for (const XMVECTOR& row : M.r)
        if (XMVector4IsNaN(row)) return true;
    return false;
}
inline bool XM_CALLCONV XMMatrixIsInfinite(FXMMATRIX M) noexcept {
    for (const XMVECTOR& row : M.r)
        if (XMVector4IsInfinite(row)) return true;
    return false;
}
// The comparison is exact and lane by lane, so a product of a matrix and its inverse that is off
// by rounding does not count.
inline bool XM_CALLCONV XMMatrixIsIdentity(FXMMATRIX M) noexcept {
    return XMVector4Equal(M.r[0], g_XMIdentityR0) && XMVector4Equal(M.r[1], g_XMIdentityR1) &&
           XMVector4Equal(M.r[2], g_XMIdentityR2) && XMVector4Equal(M.r[3], g_XMIdentityR3);
}

// The offsets go in r[3], so the origin maps to (OffsetX, OffsetY, OffsetZ).
inline XMMATRIX XM_CALLCONV XMMatrixTranslation(float OffsetX, float OffsetY, float OffsetZ) noexcept {
    return XMMATRIX(g_XMIdentityR0, g_XMIdentityR1, g_XMIdentityR2, Internal::Make(OffsetX, OffsetY, OffsetZ, 1.0f));
}
inline XMMATRIX XM_CALLCONV XMMatrixTranslationFromVector(FXMVECTOR Offset) noexcept {
    return XMMatrixTranslation(Offset.vector4_f32[0], Offset.vector4_f32[1], Offset.vector4_f32[2]);
}
// w keeps 1 through g_XMIdentityR3, so translations placed after the scaling still apply.
inline XMMATRIX XM_CALLCONV XMMatrixScaling(float ScaleX, float ScaleY, float ScaleZ) noexcept {
    return XMMATRIX(Internal::Make(ScaleX, 0, 0, 0), Internal::Make(0, ScaleY, 0, 0), Internal::Make(0, 0, ScaleZ, 0), g_XMIdentityR3);
}
inline XMMATRIX XM_CALLCONV XMMatrixScalingFromVector(FXMVECTOR Scale) noexcept {
    return XMMatrixScaling(Scale.vector4_f32[0], Scale.vector4_f32[1], Scale.vector4_f32[2]);
}

// With row vectors, Angle = pi/2 gives s = 1 and c about 0, so Y (row 1) maps to (0, 0, 1), that
// is Z.
inline XMMATRIX XM_CALLCONV XMMatrixRotationX(float Angle) noexcept {
    float s, c;
    XMScalarSinCos(&s, &c, Angle);
    return XMMATRIX(g_XMIdentityR0, Internal::Make(0, c, s, 0), Internal::Make(0, -s, c, 0), g_XMIdentityR3);
}
// Row 0 is (c, 0, -s), so at pi/2 X maps to (0, 0, -1).
inline XMMATRIX XM_CALLCONV XMMatrixRotationY(float Angle) noexcept {
    float s, c;
    XMScalarSinCos(&s, &c, Angle);
    return XMMATRIX(Internal::Make(c, 0, -s, 0), g_XMIdentityR1, Internal::Make(s, 0, c, 0), g_XMIdentityR3);
}
// Row 0 is (c, s), so at pi/2 X maps to Y.
inline XMMATRIX XM_CALLCONV XMMatrixRotationZ(float Angle) noexcept {
    float s, c;
    XMScalarSinCos(&s, &c, Angle);
    return XMMATRIX(Internal::Make(c, s, 0, 0), Internal::Make(-s, c, 0, 0), g_XMIdentityR2, g_XMIdentityR3);
}

// Rows of the rotation that maps v to Q * v * conjugate(Q) (Hamilton order).
inline XMMATRIX XM_CALLCONV XMMatrixRotationQuaternion(FXMVECTOR Quaternion) noexcept {
    // This assumes a unit quaternion. For (0, 0, 0.7071, 0.7071), zz = wz = 0.5 and row 0 becomes
    // (0, 1, 0, 0), matching XMMatrixRotationZ(pi/2).
    const float x = Quaternion.vector4_f32[0], y = Quaternion.vector4_f32[1];
    const float z = Quaternion.vector4_f32[2], w = Quaternion.vector4_f32[3];
    const float xx = x * x, yy = y * y, zz = z * z;
    const float xy = x * y, xz = x * z, yz = y * z, wx = w * x, wy = w * y, wz = w * z;
    return XMMATRIX(Internal::Make(1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz), 2.0f * (xz - wy), 0.0f),
                    Internal::Make(2.0f * (xy - wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx), 0.0f),
                    Internal::Make(2.0f * (xz + wy), 2.0f * (yz - wx), 1.0f - 2.0f * (xx + yy), 0.0f),
                    g_XMIdentityR3);
}
// The rotation goes through a quaternion, so the axis must already be unit.
inline XMMATRIX XM_CALLCONV XMMatrixRotationNormal(FXMVECTOR NormalAxis, float Angle) noexcept {
    return XMMatrixRotationQuaternion(XMQuaternionRotationNormal(NormalAxis, Angle));
}
// The axis is normalised first, so any nonzero length works.
inline XMMATRIX XM_CALLCONV XMMatrixRotationAxis(FXMVECTOR Axis, float Angle) noexcept {
    return XMMatrixRotationNormal(XMVector3Normalize(Axis), Angle);
}
// Roll about Z first, then pitch about X, then yaw about Y.
inline XMMATRIX XM_CALLCONV XMMatrixRotationRollPitchYaw(float Pitch, float Yaw, float Roll) noexcept {
    // Each factor is a row-vector matrix, so the leftmost (roll) applies first.
    return XMMatrixMultiply(XMMatrixMultiply(XMMatrixRotationZ(Roll), XMMatrixRotationX(Pitch)), XMMatrixRotationY(Yaw));
}
inline XMMATRIX XM_CALLCONV XMMatrixRotationRollPitchYawFromVector(FXMVECTOR Angles) noexcept {
    return XMMatrixRotationRollPitchYaw(Angles.vector4_f32[0], Angles.vector4_f32[1], Angles.vector4_f32[2]);
}

// Scale, then rotate about RotationOrigin, then translate.
inline XMMATRIX XM_CALLCONV XMMatrixAffineTransformation(FXMVECTOR Scaling, FXMVECTOR RotationOrigin,
                                                         FXMVECTOR RotationQuaternion, GXMVECTOR Translation) noexcept {
    // Starting from the scale, r[3] is moved by -origin, rotated, and moved back, so the rotation
    // turns about RotationOrigin; the translation is added last.
    XMMATRIX M = XMMatrixScalingFromVector(Scaling);
    // Both vectors get w = 0, so adding or subtracting them leaves r[3].w at 1.
    const XMVECTOR origin = XMVectorSetW(RotationOrigin, 0.0f);
    M.r[3] = XMVectorSubtract(M.r[3], origin);
    M = XMMatrixMultiply(M, XMMatrixRotationQuaternion(RotationQuaternion));
    M.r[3] = XMVectorAdd(XMVectorAdd(M.r[3], origin), XMVectorSetW(Translation, 0.0f));
    return M;
}

// Splits M into scale x rotation x translation. Axes of (nearly) zero scale
// are replaced by perpendicular ones so a rotation can still be found; a
// mirroring matrix gets a negative scale on its longest axis. Fails when the
// upper 3x3 is not a scaled rotation (shear).
inline bool XM_CALLCONV XMMatrixDecompose(XMVECTOR* outScale, XMVECTOR* outRotQuat, XMVECTOR* outTrans, FXMMATRIX M) noexcept {
    // Any row shorter than this is treated as a collapsed axis.
    constexpr float kDegenerate = 0.0001f;
    *outTrans = M.r[3];
    // Rows get w = 0 so the length and the cross products use only xyz.
    XMVECTOR axis[3] = {XMVectorSetW(M.r[0], 0.0f), XMVectorSetW(M.r[1], 0.0f), XMVectorSetW(M.r[2], 0.0f)};
    float scale[3];
    // Each scale is the length of its row.
    for (int i = 0; i < 3; ++i) scale[i] = std::sqrt(Internal::Dot(axis[i], axis[i], 3));

    // These three swaps sort the axes by decreasing scale. For scales (1, 3, 2), the first swap
    // gives a = 1, b = 0, and the third gives b = 2, c = 0, so the order is Y, Z, X.
    int a = 0, b = 1, c = 2;  // axes by decreasing scale
    if (scale[a] < scale[b]) std::swap(a, b);
    if (scale[a] < scale[c]) std::swap(a, c);
    if (scale[b] < scale[c]) std::swap(b, c);

    const XMVECTOR basis[3] = {g_XMIdentityR0, g_XMIdentityR1, g_XMIdentityR2};
    // If even the longest axis has collapsed, its basis vector stands in.
    if (scale[a] < kDegenerate) axis[a] = basis[a];
    axis[a] = XMVector3Normalize(axis[a]);
    // The basis vector with the smallest component along axis a gives the largest cross product.
    // For axis a = (1, 0, 0), k = 1, so axis b becomes X × Y = Z.
    if (scale[b] < kDegenerate) {
        // Cross with the basis vector least aligned with axis a.
        const float* v = axis[a].vector4_f32;
        const float ax = std::fabs(v[0]), ay = std::fabs(v[1]), az = std::fabs(v[2]);
        const int k = (ax <= ay && ax <= az) ? 0 : (ay <= az ? 1 : 2);
        axis[b] = XMVector3Cross(axis[a], basis[k]);
    }
    axis[b] = XMVector3Normalize(axis[b]);
    if (scale[c] < kDegenerate) {
        // The cross order keeps a right-handed set. With a = 1, b = 2, (a + 1) % 3 = 2 is cyclic
        // and gives Y × Z = X; with a = 0, b = 2 it is not, giving Z × X = Y.
        const bool cyclic = (b == (a + 1) % 3);
        axis[c] = cyclic ? XMVector3Cross(axis[a], axis[b]) : XMVector3Cross(axis[b], axis[a]);
    }
    axis[c] = XMVector3Normalize(axis[c]);

    // The rows are normalised, so the determinant is ±1 exactly when they are orthogonal and
    // smaller in magnitude otherwise.
    const XMMATRIX rot(axis[0], axis[1], axis[2], g_XMIdentityR3);
    float det = XMVectorGetX(XMMatrixDeterminant(rot));
    // A negative determinant means a mirror. Negating the longest axis and its scale turns the
    // rows back into a rotation, with the mirror carried by the negative scale.
    if (det < 0.0f) {
        scale[a] = -scale[a];
        axis[a] = XMVectorNegate(axis[a]);
        det = -det;
    }
    // Rows that are not orthogonal cannot meet this tolerance, so the function fails without
    // writing scale or rotation; only the translation has been written.
    if (std::fabs(det - 1.0f) > 0.001f) return false;

    *outScale = Internal::Make(scale[0], scale[1], scale[2], 0.0f);
    *outRotQuat = XMQuaternionRotationMatrix(XMMATRIX(axis[0], axis[1], axis[2], g_XMIdentityR3));
    return true;
}

// View matrices: camera at Eye, rows of the camera basis in the columns.
inline XMMATRIX XM_CALLCONV XMMatrixLookToLH(FXMVECTOR EyePosition, FXMVECTOR EyeDirection, FXMVECTOR UpDirection) noexcept {
    // Camera at (0, 0, -5) looking along (0, 0, 1) with up (0, 1, 0) gives r0 = X, r1 = Y, r2 = Z,
    // and d2 = 5, so the origin lands at view depth 5.
    const XMVECTOR r2 = XMVector3Normalize(EyeDirection);
    // Only r0 needs normalising: r2 is already unit and perpendicular to r0, so their cross
    // product r1 is unit too.
    const XMVECTOR r0 = XMVector3Normalize(XMVector3Cross(UpDirection, r2));
    const XMVECTOR r1 = XMVector3Cross(r2, r0);
    const XMVECTOR negEye = XMVectorNegate(EyePosition);
    const float d0 = Internal::Dot(r0, negEye, 3), d1 = Internal::Dot(r1, negEye, 3), d2 = Internal::Dot(r2, negEye, 3);
    return XMMATRIX(Internal::Make(r0.vector4_f32[0], r1.vector4_f32[0], r2.vector4_f32[0], 0.0f),
                    Internal::Make(r0.vector4_f32[1], r1.vector4_f32[1], r2.vector4_f32[1], 0.0f),
                    Internal::Make(r0.vector4_f32[2], r1.vector4_f32[2], r2.vector4_f32[2], 0.0f),
                    Internal::Make(d0, d1, d2, 1.0f));
}
// The RH forms call the LH builder with the direction reversed, so the camera looks down -z in
// view space.
inline XMMATRIX XM_CALLCONV XMMatrixLookToRH(FXMVECTOR EyePosition, FXMVECTOR EyeDirection, FXMVECTOR UpDirection) noexcept {
    return XMMatrixLookToLH(EyePosition, XMVectorNegate(EyeDirection), UpDirection);
}
// The look direction is Focus minus Eye, which need not be unit.
inline XMMATRIX XM_CALLCONV XMMatrixLookAtLH(FXMVECTOR EyePosition, FXMVECTOR FocusPosition, FXMVECTOR UpDirection) noexcept {
    return XMMatrixLookToLH(EyePosition, XMVectorSubtract(FocusPosition, EyePosition), UpDirection);
}
// Eye minus Focus is the reversed direction, the same substitution as XMMatrixLookToRH.
inline XMMATRIX XM_CALLCONV XMMatrixLookAtRH(FXMVECTOR EyePosition, FXMVECTOR FocusPosition, FXMVECTOR UpDirection) noexcept {
    return XMMatrixLookToLH(EyePosition, XMVectorSubtract(EyePosition, FocusPosition), UpDirection);
}

// Projections map view depth near..far to 0..1; AspectRatio is width/height.
inline XMMATRIX XM_CALLCONV XMMatrixPerspectiveLH(float ViewWidth, float ViewHeight, float NearZ, float FarZ) noexcept {
    // A view of width and height 2 * NearZ at the near plane maps to the unit square.
    const float twoN = NearZ + NearZ;
    // Depth becomes (z * range - range * NearZ) / z. With NearZ 1 and FarZ 101, range is 1.01, so
    // z = 1 gives 0 and z = 101 gives (102.01 - 1.01) / 101 = 1.
    const float range = FarZ / (FarZ - NearZ);
    return XMMATRIX(Internal::Make(twoN / ViewWidth, 0, 0, 0), Internal::Make(0, twoN / ViewHeight, 0, 0),
                    Internal::Make(0, 0, range, 1.0f), Internal::Make(0, 0, -range * NearZ, 0));
}
// Here range is negative and w is -z, so a point at z = -NearZ gives 0 and one at z = -FarZ gives
// 1.
inline XMMATRIX XM_CALLCONV XMMatrixPerspectiveRH(float ViewWidth, float ViewHeight, float NearZ, float FarZ) noexcept {
    const float twoN = NearZ + NearZ;
    const float range = FarZ / (NearZ - FarZ);
    return XMMATRIX(Internal::Make(twoN / ViewWidth, 0, 0, 0), Internal::Make(0, twoN / ViewHeight, 0, 0),
                    Internal::Make(0, 0, range, -1.0f), Internal::Make(0, 0, range * NearZ, 0));
}
// h is cot(FovAngleY / 2) and w is h / AspectRatio. A 90-degree field of view gives h = 1, and an
// aspect of 2 gives w = 0.5.
inline XMMATRIX XM_CALLCONV XMMatrixPerspectiveFovLH(float FovAngleY, float AspectRatio, float NearZ, float FarZ) noexcept {
    float s, c;
    XMScalarSinCos(&s, &c, 0.5f * FovAngleY);
    const float h = c / s;
    const float w = h / AspectRatio;
    const float range = FarZ / (FarZ - NearZ);
    return XMMATRIX(Internal::Make(w, 0, 0, 0), Internal::Make(0, h, 0, 0),
                    Internal::Make(0, 0, range, 1.0f), Internal::Make(0, 0, -range * NearZ, 0));
}
// This is the same field of view with the RH depth terms, mapping z = -NearZ to 0 and z = -FarZ to
// 1.
inline XMMATRIX XM_CALLCONV XMMatrixPerspectiveFovRH(float FovAngleY, float AspectRatio, float NearZ, float FarZ) noexcept {
    float s, c;
    XMScalarSinCos(&s, &c, 0.5f * FovAngleY);
    const float h = c / s;
    const float w = h / AspectRatio;
    const float range = FarZ / (NearZ - FarZ);
    return XMMATRIX(Internal::Make(w, 0, 0, 0), Internal::Make(0, h, 0, 0),
                    Internal::Make(0, 0, range, -1.0f), Internal::Make(0, 0, range * NearZ, 0));
}
// The row-2 terms shift x and y by the window's centre. Symmetric bounds such as -r..r zero them
// and give the same matrix as XMMatrixPerspectiveLH.
inline XMMATRIX XM_CALLCONV XMMatrixPerspectiveOffCenterLH(float ViewLeft, float ViewRight, float ViewBottom, float ViewTop,
                                                           float NearZ, float FarZ) noexcept {
    const float twoN = NearZ + NearZ;
    const float rw = 1.0f / (ViewRight - ViewLeft);
    const float rh = 1.0f / (ViewTop - ViewBottom);
    const float range = FarZ / (FarZ - NearZ);
    // The shift sits in row 2 because it has to be divided by the depth w along with x and y.
    return XMMATRIX(Internal::Make(twoN * rw, 0, 0, 0), Internal::Make(0, twoN * rh, 0, 0),
                    Internal::Make(-(ViewLeft + ViewRight) * rw, -(ViewTop + ViewBottom) * rh, range, 1.0f),
                    Internal::Make(0, 0, -range * NearZ, 0));
}
// The shift terms are positive here because w is -z.
inline XMMATRIX XM_CALLCONV XMMatrixPerspectiveOffCenterRH(float ViewLeft, float ViewRight, float ViewBottom, float ViewTop,
                                                           float NearZ, float FarZ) noexcept {
    const float twoN = NearZ + NearZ;
    const float rw = 1.0f / (ViewRight - ViewLeft);
    const float rh = 1.0f / (ViewTop - ViewBottom);
    const float range = FarZ / (NearZ - FarZ);
    return XMMATRIX(Internal::Make(twoN * rw, 0, 0, 0), Internal::Make(0, twoN * rh, 0, 0),
                    Internal::Make((ViewLeft + ViewRight) * rw, (ViewTop + ViewBottom) * rh, range, -1.0f),
                    Internal::Make(0, 0, range * NearZ, 0));
}
// Depth maps linearly, (z - NearZ) / (FarZ - NearZ), so with NearZ 1 and FarZ 11, z = 6 gives 0.5.
// w stays 1.
inline XMMATRIX XM_CALLCONV XMMatrixOrthographicLH(float ViewWidth, float ViewHeight, float NearZ, float FarZ) noexcept {
    const float range = 1.0f / (FarZ - NearZ);
    return XMMATRIX(Internal::Make(2.0f / ViewWidth, 0, 0, 0), Internal::Make(0, 2.0f / ViewHeight, 0, 0),
                    Internal::Make(0, 0, range, 0), Internal::Make(0, 0, -range * NearZ, 1.0f));
}
// range is negative here, so z = -NearZ gives 0 and z = -FarZ gives 1.
inline XMMATRIX XM_CALLCONV XMMatrixOrthographicRH(float ViewWidth, float ViewHeight, float NearZ, float FarZ) noexcept {
    const float range = 1.0f / (NearZ - FarZ);
    return XMMATRIX(Internal::Make(2.0f / ViewWidth, 0, 0, 0), Internal::Make(0, 2.0f / ViewHeight, 0, 0),
                    Internal::Make(0, 0, range, 0), Internal::Make(0, 0, range * NearZ, 1.0f));
}
// x = ViewLeft maps to 2L/(R - L) - (L + R)/(R - L) = -1, and ViewRight maps to 1; y is mapped the
// same way.
inline XMMATRIX XM_CALLCONV XMMatrixOrthographicOffCenterLH(float ViewLeft, float ViewRight, float ViewBottom, float ViewTop,
                                                            float NearZ, float FarZ) noexcept {
    const float rw = 1.0f / (ViewRight - ViewLeft);
    const float rh = 1.0f / (ViewTop - ViewBottom);
    const float range = 1.0f / (FarZ - NearZ);
    return XMMATRIX(Internal::Make(rw + rw, 0, 0, 0), Internal::Make(0, rh + rh, 0, 0), Internal::Make(0, 0, range, 0),
                    Internal::Make(-(ViewLeft + ViewRight) * rw, -(ViewTop + ViewBottom) * rh, -range * NearZ, 1.0f));
}
// This is the same window mapping with depth running along -z.
inline XMMATRIX XM_CALLCONV XMMatrixOrthographicOffCenterRH(float ViewLeft, float ViewRight, float ViewBottom, float ViewTop,
                                                            float NearZ, float FarZ) noexcept {
    const float rw = 1.0f / (ViewRight - ViewLeft);
    const float rh = 1.0f / (ViewTop - ViewBottom);
    const float range = 1.0f / (NearZ - FarZ);
    return XMMATRIX(Internal::Make(rw + rw, 0, 0, 0), Internal::Make(0, rh + rh, 0, 0), Internal::Make(0, 0, range, 0),
                    Internal::Make(-(ViewLeft + ViewRight) * rw, -(ViewTop + ViewBottom) * rh, range * NearZ, 1.0f));
}

// ---------------------------------------------------------------------------
// Curves, clamping, projection to a viewport and streams

inline XMVECTOR XM_CALLCONV XMVectorHermite(FXMVECTOR Position0, FXMVECTOR Tangent0, FXMVECTOR Position1, GXMVECTOR Tangent1,
                                            float t) noexcept {
    // The basis weights are 1, 0, 0, 0 at t = 0 and 0, 0, 1, 0 at t = 1, so the curve runs from
    // Position0 to Position1 with the given tangents.
    const float t2 = t * t, t3 = t2 * t;
    return XMVectorScale(Position0, 2.0f * t3 - 3.0f * t2 + 1.0f) + XMVectorScale(Tangent0, t3 - 2.0f * t2 + t) +
           XMVectorScale(Position1, -2.0f * t3 + 3.0f * t2) + XMVectorScale(Tangent1, t3 - t2);
}
inline XMVECTOR XM_CALLCONV XMVectorCatmullRom(FXMVECTOR Position0, FXMVECTOR Position1, FXMVECTOR Position2, GXMVECTOR Position3,
                                               float t) noexcept {
    // At t = 0 the weights reduce to 0.5 * 2 on Position1, and at t = 1 to 0.5 * 2 on Position2,
    // so the curve passes through the middle two points.
    const float t2 = t * t, t3 = t2 * t;
    return XMVectorScale(XMVectorScale(Position0, -t3 + 2.0f * t2 - t) + XMVectorScale(Position1, 3.0f * t3 - 5.0f * t2 + 2.0f) +
                             XMVectorScale(Position2, -3.0f * t3 + 4.0f * t2 + t) + XMVectorScale(Position3, t3 - t2),
                         0.5f);
}
// f = g = 1/3 gives the centroid, and f = 1, g = 0 gives Position1.
inline XMVECTOR XM_CALLCONV XMVectorBaryCentric(FXMVECTOR Position0, FXMVECTOR Position1, FXMVECTOR Position2, float f, float g) noexcept {
    return Position0 + XMVectorScale(Position1 - Position0, f) + XMVectorScale(Position2 - Position0, g);
}

// Rescales V so that its 3-D length lies in [LengthMin, LengthMax].
inline XMVECTOR XM_CALLCONV XMVector3ClampLength(FXMVECTOR V, float LengthMin, float LengthMax) noexcept {
    // The length uses x, y, z only, but the scale is applied to all four lanes.
    const float len = std::sqrt(Internal::Dot(V, V, 3));
    // A zero or NaN length returns V unchanged, since there is no direction to rescale along.
    if (!(len > 0.0f)) return V;
    // A length of 10 with LengthMax 5 targets 5, so V is scaled by 0.5.
    const float target = len < LengthMin ? LengthMin : (len > LengthMax ? LengthMax : len);
    return target == len ? V : XMVectorScale(V, target / len);
}

// Object space to viewport pixels (y down) and depth in [MinZ, MaxZ].
inline XMVECTOR XM_CALLCONV XMVector3Project(FXMVECTOR V, float ViewportX, float ViewportY, float ViewportWidth, float ViewportHeight,
                                             float ViewportMinZ, float ViewportMaxZ, FXMMATRIX Projection, CXMMATRIX View,
                                             CXMMATRIX World) noexcept {
    // World is applied first, then View, then Projection, and the result is divided by w. For an
    // 800x600 viewport at (0, 0), NDC (0, 1, 0.5) gives pixel (400, 0) at depth 0.5 of the range.
    const XMVECTOR c = XMVector3TransformCoord(V, XMMatrixMultiply(XMMatrixMultiply(World, View), Projection));
    const float hw = ViewportWidth * 0.5f, hh = ViewportHeight * 0.5f;
    return Internal::Make(c.vector4_f32[0] * hw + (ViewportX + hw), c.vector4_f32[1] * -hh + (ViewportY + hh),
                          c.vector4_f32[2] * (ViewportMaxZ - ViewportMinZ) + ViewportMinZ, 0.0f);
}
inline XMVECTOR XM_CALLCONV XMVector3Unproject(FXMVECTOR V, float ViewportX, float ViewportY, float ViewportWidth, float ViewportHeight,
                                               float ViewportMinZ, float ViewportMaxZ, FXMMATRIX Projection, CXMMATRIX View,
                                               CXMMATRIX World) noexcept {
    // These steps undo the viewport mapping, so pixel (400, 0) in an 800x600 viewport goes back to
    // NDC x = 0, y = 1 before the inverse matrix is applied.
    const float x = (V.vector4_f32[0] - ViewportX) / (ViewportWidth * 0.5f) - 1.0f;
    const float y = 1.0f - (V.vector4_f32[1] - ViewportY) / (ViewportHeight * 0.5f);
    const float z = (V.vector4_f32[2] - ViewportMinZ) / (ViewportMaxZ - ViewportMinZ);
    const XMMATRIX inv = XMMatrixInverse(nullptr, XMMatrixMultiply(XMMatrixMultiply(World, View), Projection));
    return XMVector3TransformCoord(Internal::Make(x, y, z, 0.0f), inv);
}

namespace Internal {
// Strides are in bytes and elements are copied with memcpy, so they may sit unaligned inside
// larger records. Positions in a 32-byte vertex, for example, use InputStride 32. The output
// pointer is returned.
template <class Out, class In, class F>
inline Out* TransformStream(Out* pOutput, size_t OutputStride, const In* pInput, size_t InputStride, size_t VectorCount, F f) noexcept {
    auto* out = reinterpret_cast<uint8_t*>(pOutput);
    auto* in = reinterpret_cast<const uint8_t*>(pInput);
    for (size_t i = 0; i < VectorCount; ++i) {
        In v;
        std::memcpy(&v, in + i * InputStride, sizeof(In));
        const Out r = f(v);
        std::memcpy(out + i * OutputStride, &r, sizeof(Out));
    }
    return pOutput;
}
}  // namespace Internal

inline XMFLOAT4* XM_CALLCONV XMVector3TransformStream(XMFLOAT4* pOutputStream, size_t OutputStride, const XMFLOAT3* pInputStream,
                                                      size_t InputStride, size_t VectorCount, FXMMATRIX M) noexcept {
    // Each element is loaded, transformed and stored on its own, so a stream behaves like a loop
    // of the single-vector call.
    return Internal::TransformStream(pOutputStream, OutputStride, pInputStream, InputStride, VectorCount, [&M](const XMFLOAT3& v) {
        XMFLOAT4 r;
        XMStoreFloat4(&r, XMVector3Transform(XMLoadFloat3(&v), M));
        return r;
    });
}
inline XMFLOAT3* XM_CALLCONV XMVector3TransformCoordStream(XMFLOAT3* pOutputStream, size_t OutputStride, const XMFLOAT3* pInputStream,
                                                           size_t InputStride, size_t VectorCount, FXMMATRIX M) noexcept {
    return Internal::TransformStream(pOutputStream, OutputStride, pInputStream, InputStride, VectorCount, [&M](const XMFLOAT3& v) {
        XMFLOAT3 r;
        XMStoreFloat3(&r, XMVector3TransformCoord(XMLoadFloat3(&v), M));
        return r;
    });
}
inline XMFLOAT3* XM_CALLCONV XMVector3TransformNormalStream(XMFLOAT3* pOutputStream, size_t OutputStride, const XMFLOAT3* pInputStream,
                                                            size_t InputStride, size_t VectorCount, FXMMATRIX M) noexcept {
    return Internal::TransformStream(pOutputStream, OutputStride, pInputStream, InputStride, VectorCount, [&M](const XMFLOAT3& v) {
        XMFLOAT3 r;
        XMStoreFloat3(&r, XMVector3TransformNormal(XMLoadFloat3(&v), M));
        return r;
    });
}
inline XMFLOAT4* XM_CALLCONV XMVector4TransformStream(XMFLOAT4* pOutputStream, size_t OutputStride, const XMFLOAT4* pInputStream,
                                                      size_t InputStride, size_t VectorCount, FXMMATRIX M) noexcept {
    return Internal::TransformStream(pOutputStream, OutputStride, pInputStream, InputStride, VectorCount, [&M](const XMFLOAT4& v) {
        XMFLOAT4 r;
        XMStoreFloat4(&r, XMVector4Transform(XMLoadFloat4(&v), M));
        return r;
    });
}

// ---------------------------------------------------------------------------
// Matrix operators

inline XMMATRIX XMMATRIX::operator-() const noexcept {
    // Negating each row flips the sign of every lane.
    return XMMATRIX(XMVectorNegate(r[0]), XMVectorNegate(r[1]), XMVectorNegate(r[2]), XMVectorNegate(r[3]));
}
inline XMMATRIX& XM_CALLCONV XMMATRIX::operator+=(FXMMATRIX M) noexcept {
    for (int i = 0; i < 4; ++i) r[i] = XMVectorAdd(r[i], M.r[i]);
    return *this;
}
inline XMMATRIX& XM_CALLCONV XMMATRIX::operator-=(FXMMATRIX M) noexcept {
    for (int i = 0; i < 4; ++i) r[i] = XMVectorSubtract(r[i], M.r[i]);
    return *this;
}
// XMMatrixMultiply builds into a local before the assignment, so *this is both the input and the
// destination without being overwritten early.
inline XMMATRIX& XM_CALLCONV XMMATRIX::operator*=(FXMMATRIX M) noexcept { return *this = XMMatrixMultiply(*this, M); }
inline XMMATRIX& XMMATRIX::operator*=(float S) noexcept {
    for (XMVECTOR& row : r) row = XMVectorScale(row, S);
    return *this;
}
// Each lane is divided by S, so S = 0 gives infinities and NaNs.
inline XMMATRIX& XMMATRIX::operator/=(float S) noexcept {
    const XMVECTOR d = XMVectorReplicate(S);
    for (XMVECTOR& row : r) row = XMVectorDivide(row, d);
    return *this;
}
inline XMMATRIX XM_CALLCONV XMMATRIX::operator+(FXMMATRIX M) const noexcept { return XMMATRIX(*this) += M; }
inline XMMATRIX XM_CALLCONV XMMATRIX::operator-(FXMMATRIX M) const noexcept { return XMMATRIX(*this) -= M; }
inline XMMATRIX XM_CALLCONV XMMATRIX::operator*(FXMMATRIX M) const noexcept { return XMMatrixMultiply(*this, M); }
inline XMMATRIX XMMATRIX::operator*(float S) const noexcept { return XMMATRIX(*this) *= S; }
inline XMMATRIX XMMATRIX::operator/(float S) const noexcept { return XMMATRIX(*this) /= S; }
// Scalar times matrix commutes and forwards to M * S.
inline XMMATRIX XM_CALLCONV operator*(float S, FXMMATRIX M) noexcept { return M * S; }

}  // namespace DirectX
