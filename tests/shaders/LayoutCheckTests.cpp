// C++ records shared with shaders are checked against the reflected layouts
// at compile time (the static_asserts below) and can be at run time.
#include "ShaderTestSupport.h"

#include "CompiledShaders/BicubicHorizontalUpsamplePSLayout.h"
#include "CompiledShaders/LayoutRecordsCS.h"
#include "CompiledShaders/LayoutRecordsCSLayout.h"
#include "CompiledShaders/PresentHDRPSLayout.h"

#include <cstddef>
#include <cstdint>

namespace {

// Field order and the explicit Pad must match the shader's constant block member for member.
struct SimulationConstants {
    float ViewProjection[16];
    float Gravity[3];
    float DeltaTime;
    float Bounds[2];
    uint32_t ParticleCount;
    float Pad;
    float Colors[2][4];
};

struct Particle {
    float position[3];
    float age;
    float velocity[3];
    uint32_t flags;
};

struct HdrConstants {
    float RcpDstSize[2];
    float PaperWhite;
    float MaxBrightness;
    uint32_t DebugMode;
};

struct BicubicConstants {
    uint32_t TextureSize[2];
    float A;
};

namespace Records = CompiledShaderLayout::LayoutRecordsCS;
CORVADEL_CHECK_SHADER_MEMBER(Records::SimulationConstants, SimulationConstants, ViewProjection);
CORVADEL_CHECK_SHADER_MEMBER(Records::SimulationConstants, SimulationConstants, Gravity);
CORVADEL_CHECK_SHADER_MEMBER(Records::SimulationConstants, SimulationConstants, DeltaTime);
CORVADEL_CHECK_SHADER_MEMBER(Records::SimulationConstants, SimulationConstants, Bounds);
CORVADEL_CHECK_SHADER_MEMBER(Records::SimulationConstants, SimulationConstants, ParticleCount);
CORVADEL_CHECK_SHADER_MEMBER(Records::SimulationConstants, SimulationConstants, Pad);
CORVADEL_CHECK_SHADER_MEMBER(Records::SimulationConstants, SimulationConstants, Colors);
// The count makes a reflected member without a check above fail the build.
static_assert(ShaderLayout::MemberCount(Records::SimulationConstants) == 7);
// Each Colors element takes one float4, 16 bytes.
static_assert(ShaderLayout::ArrayStride(Records::SimulationConstants, "Colors") == sizeof(float[4]));
// Equal sizes keep a copy of the whole record from running short of the shader's block or past it.
static_assert(Records::SimulationConstants.size == sizeof(SimulationConstants));

// Particle has eight 4-byte fields, 32 bytes, which must equal the shader's element stride.
CORVADEL_CHECK_SHADER_STRIDE(Records::Particles, Particle);
CORVADEL_CHECK_SHADER_MEMBER(Records::Particles, Particle, position);
CORVADEL_CHECK_SHADER_MEMBER(Records::Particles, Particle, age);
CORVADEL_CHECK_SHADER_MEMBER(Records::Particles, Particle, velocity);
CORVADEL_CHECK_SHADER_MEMBER(Records::Particles, Particle, flags);
static_assert(ShaderLayout::MemberCount(Records::Particles) == 4);

namespace Hdr = CompiledShaderLayout::PresentHDRPS;
CORVADEL_CHECK_SHADER_MEMBER(Hdr::CB0, HdrConstants, RcpDstSize);
CORVADEL_CHECK_SHADER_MEMBER(Hdr::CB0, HdrConstants, PaperWhite);
CORVADEL_CHECK_SHADER_MEMBER(Hdr::CB0, HdrConstants, MaxBrightness);
CORVADEL_CHECK_SHADER_MEMBER(Hdr::CB0, HdrConstants, DebugMode);

namespace Bicubic = CompiledShaderLayout::BicubicHorizontalUpsamplePS;
CORVADEL_CHECK_SHADER_MEMBER(Bicubic::Constants, BicubicConstants, TextureSize);
CORVADEL_CHECK_SHADER_MEMBER(Bicubic::Constants, BicubicConstants, A);

// An unknown name gives kMissing instead of a compile error, so lookups can be tested for absence.
static_assert(ShaderLayout::Offset(Records::Particles, "nonexistent") == ShaderLayout::kMissing);

} // namespace

TEST(ShaderLayoutCheck, RuntimeCheckAgreesWithTheRecords) {
    // The same kind of check made at run time, from the reflection of the compiled bytecode; error
    // is filled on a mismatch.
    const SpirvReflection::ShaderReflection r = REFLECT_SHADER(g_pLayoutRecordsCS);
    const SpirvReflection::ExpectedMember particle[] = {
        {"position", offsetof(Particle, position)}, {"age", offsetof(Particle, age)},
        {"velocity", offsetof(Particle, velocity)}, {"flags", offsetof(Particle, flags)}};
    std::string error;
    EXPECT_TRUE(SpirvReflection::CheckLayout(r, "Particles", particle, sizeof(Particle), error)) << error;
}

// Particle puts age at 12 and velocity at 16; Tight puts velocity at 12, so the check names
// velocity.
TEST(ShaderLayoutCheck, TightlyPackedFloat3PairsAreCaught) {
    // A record whose members sit elsewhere than the shader's is caught.
    struct Tight {
        float position[3];
        float velocity[3];
        float age;
        uint32_t flags;
    };
    const SpirvReflection::ShaderReflection r = REFLECT_SHADER(g_pLayoutRecordsCS);
    const SpirvReflection::ExpectedMember tight[] = {{"position", offsetof(Tight, position)},
                                                     {"velocity", offsetof(Tight, velocity)}};
    std::string error;
    EXPECT_FALSE(SpirvReflection::CheckLayout(r, "Particles", tight, sizeof(Tight), error));
    EXPECT_NE(error.find("velocity"), std::string::npos) << error;
    // A block name absent from the reflection is refused.
    EXPECT_FALSE(SpirvReflection::CheckLayout(r, "NoSuchBlock", tight, 0, error));
}
