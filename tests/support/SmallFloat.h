// The small unsigned floats of GPU formats, written from their definition:
// a 5-bit exponent of bias 15 and `mantissaBits` explicit bits (6, 6 and 5
// for the channels of R11G11B10_FLOAT; 10 for the magnitude of a half).
#pragma once

#include <cmath>
#include <cstdint>

inline double DecodeSmallFloat(uint32_t bits, int mantissaBits)
{
    const uint32_t exponent = bits >> mantissaBits;
    const uint32_t mantissa = bits & ((1u << mantissaBits) - 1);
    const double fraction = std::ldexp(double(mantissa), -mantissaBits);
    if (exponent == 31)
        return mantissa == 0 ? INFINITY : NAN;
    if (exponent == 0)
        return std::ldexp(fraction, -14);
    return std::ldexp(1.0 + fraction, int(exponent) - 15);
}

// Rounds to nearest; below the smallest code gives 0 (as do NaN and negative
// values), above the largest finite one gives the largest.
inline uint32_t EncodeSmallFloat(double value, int mantissaBits)
{
    if (!(value > 0.0))
        return 0;
    const uint32_t mantissaScale = 1u << mantissaBits;
    const uint32_t largest = (30u << mantissaBits) | (mantissaScale - 1);
    int exponent = 0;
    std::frexp(value, &exponent); // value = f * 2^exponent, f in [0.5, 1)
    int biased = exponent - 1 + 15;
    if (biased <= 0) {
        const auto mantissa = static_cast<uint32_t>(std::nearbyint(value / std::ldexp(1.0, -14) * mantissaScale));
        return mantissa; // a carry into the exponent field is the right encoding
    }
    auto mantissa = static_cast<uint32_t>(std::nearbyint((value / std::ldexp(1.0, exponent - 1) - 1.0) * mantissaScale));
    if (mantissa == mantissaScale) {
        mantissa = 0;
        ++biased;
    }
    if (biased >= 31)
        return largest;
    return (static_cast<uint32_t>(biased) << mantissaBits) | mantissa;
}
