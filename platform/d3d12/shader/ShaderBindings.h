// The one register-to-binding convention shared by the shader build and the
// root-signature translation. The shader build reads the *BindingBase values
// below with a regular expression (cmake/CorvadelShaders.cmake) to make its
// glslang flags, so this header stays the single source of truth: keep each
// `inline constexpr uint32_t k...BindingBase = N;` on one line.
//
//   register space N          -> descriptor set N
//   bK  (constant buffers)    -> binding kCbvBindingBase     + K
//   sK  (samplers)            -> binding kSamplerBindingBase + K
//   tK  (shader resources)    -> binding kSrvBindingBase     + K
//   uK  (unordered access)    -> binding kUavBindingBase     + K
//   counter of uK             -> binding kCounterBindingBase + K, in uK's set
//
// An HLSL array `Texture2D T[4] : register(t8)` is one binding (t8's) with
// four array elements, so register t9 is element 1 of binding t8, not the
// binding of t9: translate a table range register by register through the
// reflected bindings (see SpirvReflection.h).
// The scene shaders use t64-t68, hence 128 SRV registers.
//
// What the modules hold after the build (tools/shaderc):
// - structured-buffer elements laid out as D3D12 packs them (every member on
//   4 bytes, strides of the element's size), not std430: the device reads
//   them with scalarBlockLayout;
// - a counter is a 4-byte storage buffer at kCounterBindingBase + K in uK's
//   set, paired with its UAV by an OpDecorateId CounterBuffer (reflected);
// - a storage image that is only written has format Unknown, so the device
//   must enable shaderStorageImageWriteWithoutFormat; a read one keeps the
//   format its author declared ([[spv::format_*]]) and must be bound with a
//   view of that format;
// - the modules pass CheckConvention (SpirvReflection.h): no overlapping
//   registers, every binding inside its class.
#pragma once

#include <cstdint>

namespace ShaderBindings {

enum class RegisterClass : uint32_t { Cbv, Sampler, Srv, Uav, Counter };

inline constexpr uint32_t kCbvBindingBase = 0;
inline constexpr uint32_t kSamplerBindingBase = 16;
inline constexpr uint32_t kSrvBindingBase = 32;
inline constexpr uint32_t kUavBindingBase = 160;
inline constexpr uint32_t kCounterBindingBase = 224;
inline constexpr uint32_t kBindingLimit = 288;

inline constexpr uint32_t kCbvRegisterCount = kSamplerBindingBase - kCbvBindingBase;
inline constexpr uint32_t kSamplerRegisterCount = kSrvBindingBase - kSamplerBindingBase;
inline constexpr uint32_t kSrvRegisterCount = kUavBindingBase - kSrvBindingBase;
inline constexpr uint32_t kUavRegisterCount = kCounterBindingBase - kUavBindingBase;
inline constexpr uint32_t kCounterRegisterCount = kBindingLimit - kCounterBindingBase;

// Vulkan devices guarantee at least 4 sets; lavapipe has 8.
inline constexpr uint32_t kRegisterSpaceCount = 8;

static_assert(kCbvBindingBase < kSamplerBindingBase && kSamplerBindingBase < kSrvBindingBase &&
              kSrvBindingBase < kUavBindingBase && kUavBindingBase < kCounterBindingBase &&
              kCounterBindingBase < kBindingLimit, "register classes must not overlap");
static_assert(kSrvRegisterCount >= 69, "the scene shaders use t64-t68");
static_assert(kCounterRegisterCount == kUavRegisterCount, "every UAV register may carry a counter");

constexpr uint32_t BindingBase(RegisterClass c) {
    switch (c) {
    case RegisterClass::Cbv: return kCbvBindingBase;
    case RegisterClass::Sampler: return kSamplerBindingBase;
    case RegisterClass::Srv: return kSrvBindingBase;
    case RegisterClass::Uav: return kUavBindingBase;
    case RegisterClass::Counter: return kCounterBindingBase;
    }
    return kBindingLimit;
}

constexpr uint32_t RegisterCount(RegisterClass c) {
    switch (c) {
    case RegisterClass::Cbv: return kCbvRegisterCount;
    case RegisterClass::Sampler: return kSamplerRegisterCount;
    case RegisterClass::Srv: return kSrvRegisterCount;
    case RegisterClass::Uav: return kUavRegisterCount;
    case RegisterClass::Counter: return kCounterRegisterCount;
    }
    return 0;
}

constexpr uint32_t DescriptorSetForSpace(uint32_t registerSpace) { return registerSpace; }

// The caller checks IsMappable first; out-of-range registers would alias another class.
constexpr uint32_t BindingForRegister(RegisterClass c, uint32_t shaderRegister) {
    return BindingBase(c) + shaderRegister;
}

constexpr bool IsMappable(RegisterClass c, uint32_t shaderRegister, uint32_t registerSpace,
                          uint32_t count = 1) {
    return registerSpace < kRegisterSpaceCount && count <= RegisterCount(c) &&
           shaderRegister <= RegisterCount(c) - count;
}

// The class a binding number belongs to, and its register; false for numbers past the limit.
constexpr bool RegisterForBinding(uint32_t binding, RegisterClass& c, uint32_t& shaderRegister) {
    constexpr RegisterClass order[] = {RegisterClass::Counter, RegisterClass::Uav, RegisterClass::Srv,
                                       RegisterClass::Sampler, RegisterClass::Cbv};
    if (binding >= kBindingLimit) return false;
    for (RegisterClass candidate : order) {
        if (binding >= BindingBase(candidate)) {
            c = candidate;
            shaderRegister = binding - BindingBase(candidate);
            return true;
        }
    }
    return false;
}

constexpr uint32_t CounterBindingForUavBinding(uint32_t uavBinding) {
    return uavBinding - kUavBindingBase + kCounterBindingBase;
}

} // namespace ShaderBindings
