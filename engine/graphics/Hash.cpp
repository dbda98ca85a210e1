/*
 * Computes CRC-32C in one of two ways. The bytewise path uses a 256-entry table built at compile
 * time; on x64 processors with SSE4.2 the crc32 instruction is used instead. Crc32c takes the
 * instruction path whenever the processor has it, and both paths give the same value.
 */
#include "engine/graphics/Hash.h"

#include <array>

#if defined(__x86_64__) || defined(_M_X64)
#include <nmmintrin.h>
#define CORVADEL_CRC32C_X64 1
#if defined(__GNUC__) || defined(__clang__)
#define CORVADEL_TARGET_SSE42 __attribute__((target("sse4.2")))
#else
#define CORVADEL_TARGET_SSE42
#endif
#endif

namespace {

// The Castagnoli polynomial, bit-reflected as the crc32 instruction uses it.
constexpr uint32_t kCastagnoliReflected = 0x82F63B78;

// Entry i is byte i run through eight reflected shift-and-xor steps, which lets the table loop
// consume a whole byte per step.
constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1) ? kCastagnoliReflected : 0);
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

uint32_t Crc32cTable(const uint8_t* bytes, size_t size, uint32_t crc)
{
    for (size_t i = 0; i < size; ++i)
        crc = kTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

#ifdef CORVADEL_CRC32C_X64
CORVADEL_TARGET_SSE42 uint32_t Crc32cInstruction(const uint8_t* bytes, size_t size, uint32_t crc)
{
    // Example: 13 bytes starting at an address whose low bits are 5 take 3 single-byte steps to
    // reach 8-byte alignment, then one 8-byte step, then 2 single-byte steps. memcpy reads each
    // word without an aliasing cast.
    while (size > 0 && (reinterpret_cast<uintptr_t>(bytes) & 7) != 0) {
        crc = _mm_crc32_u8(crc, *bytes++);
        --size;
    }
    uint64_t wide = crc;
    for (; size >= 8; size -= 8, bytes += 8) {
        uint64_t word;
        std::memcpy(&word, bytes, sizeof(word));
        wide = _mm_crc32_u64(wide, word);
    }
    // The 64-bit instruction leaves the upper half zero, so truncating loses nothing.
    crc = static_cast<uint32_t>(wide);
    if (size >= 4) {
        uint32_t word;
        std::memcpy(&word, bytes, sizeof(word));
        crc = _mm_crc32_u32(crc, word);
        bytes += 4;
        size -= 4;
    }
    while (size-- > 0)
        crc = _mm_crc32_u8(crc, *bytes++);
    return crc;
}

bool HasCrc32cInstruction()
{
#if defined(__GNUC__) || defined(__clang__)
    // The static holds the CPU query's answer after the first call.
    static const bool supported = __builtin_cpu_supports("sse4.2");
    return supported;
#else
    return true; // every x64 processor that runs Direct3D 12 has SSE4.2
#endif
}
#endif

} // namespace

uint32_t Crc32c(const void* data, size_t size, uint32_t crc)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
#ifdef CORVADEL_CRC32C_X64
    if (HasCrc32cInstruction())
        return Crc32cInstruction(bytes, size, crc);
#endif
    return Crc32cTable(bytes, size, crc);
}
