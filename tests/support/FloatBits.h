// A 32-bit float as its bit pattern and back: root constants, buffer words
// and texels carry floats as words.
#pragma once

#include <cstdint>
#include <cstring>

inline uint32_t BitsOf(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

inline float FloatOfBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}
