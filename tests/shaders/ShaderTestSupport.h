// Reflecting an embedded shader in the tests.
#pragma once

#include "shader/SpirvReflection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Copies the bytes into 32-bit words in host byte order. A trailing size % 4 bytes are dropped, so
// 10 bytes give 2 words.
inline std::vector<uint32_t> ShaderWords(const unsigned char* bytes, size_t size) {
    std::vector<uint32_t> words(size / 4);
    std::memcpy(words.data(), bytes, words.size() * 4);
    return words;
}

// A failed Reflect is recorded as a non-fatal test failure carrying the error text. The reflection
// is still returned, so the test goes on with whatever it holds.
inline SpirvReflection::ShaderReflection ReflectWords(const std::vector<uint32_t>& words) {
    SpirvReflection::ShaderReflection reflection;
    std::string error;
    EXPECT_TRUE(SpirvReflection::Reflect(words, reflection, error)) << error;
    return reflection;
}

// The argument must be an array object rather than a pointer, so that sizeof yields its byte
// count.
#define REFLECT_SHADER(array) ReflectWords(ShaderWords(array, sizeof(array)))
