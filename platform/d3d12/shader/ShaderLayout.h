// Reflected byte layouts of a shader's constant, structured and push-constant
// blocks, emitted by the shader build as constexpr tables
// (CompiledShaders/<Name><Stage>Layout.h) so that C++ records shared with a shader
// are checked at compile time:
//
//   #include "CompiledShaders/BicubicHorizontalUpsamplePSLayout.h"
//   namespace L = CompiledShaderLayout::BicubicHorizontalUpsamplePS;
//   CORVADEL_CHECK_SHADER_MEMBER(L::Constants, BicubicConstants, TextureSize);
//   static_assert(ShaderLayout::MemberCount(L::Constants) == 2);
// A guard, not #pragma once: every shader library carries a copy beside its headers.
#ifndef CORVADEL_SHADER_LAYOUT_H
#define CORVADEL_SHADER_LAYOUT_H

#include <cstddef>
#include <cstdint>

namespace ShaderLayout {

inline constexpr uint32_t kMissing = 0xFFFFFFFFu;

struct Member {
    const char* name; // nested members as "outer.inner"
    uint32_t offset;
    uint32_t arrayStride;
};

struct Block {
    const char* name;
    uint32_t elementStride; // structured buffers: bytes per element; 0 otherwise
    uint32_t size;          // constant and push blocks: bytes up to the end of the last member
    const Member* members;
    uint32_t memberCount;
};

constexpr bool SameName(const char* a, const char* b) {
    for (; *a && *a == *b; ++a, ++b) {}
    return *a == *b;
}

constexpr const Member* FindMember(const Block& block, const char* name) {
    for (uint32_t i = 0; i < block.memberCount; ++i)
        if (SameName(block.members[i].name, name)) return &block.members[i];
    return nullptr;
}

constexpr uint32_t Offset(const Block& block, const char* name) {
    const Member* m = FindMember(block, name);
    return m ? m->offset : kMissing;
}

constexpr uint32_t ArrayStride(const Block& block, const char* name) {
    const Member* m = FindMember(block, name);
    return m ? m->arrayStride : kMissing;
}

constexpr uint32_t MemberCount(const Block& block) { return block.memberCount; }

} // namespace ShaderLayout

#define CORVADEL_CHECK_SHADER_MEMBER(block, Record, member)                                            \
    static_assert(::ShaderLayout::Offset(block, #member) == offsetof(Record, member),                 \
                  #Record "::" #member " is not where the shader reads it")
#define CORVADEL_CHECK_SHADER_STRIDE(block, Record)                                                    \
    static_assert((block).elementStride == sizeof(Record), "sizeof(" #Record ") != the shader's stride")

#endif // CORVADEL_SHADER_LAYOUT_H
