// The particle module on the Direct3D 12 layer over lavapipe with validation
// on, with ParticleRng seeded by the test and 1/60 s frames unless a case
// says otherwise. Every frame of a system is checked against a CPU reference
// of spawn and update run on the GPU's own input for that frame; the
// counters and argument buffers against their rules; the sprite array
// against the DDS files' own blocks.
#include <gtest/gtest.h>

#include <d3d12.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "DdsWriter.h"
#include "GpuTestDevice.h"
#include "d3d12/Validation.h"
#include "demo/Corvadel.h"
#include "effects/ParticleEffects.h"
#include "effects/ParticleSystem.h"
#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/GpuBuffer.h"
#include "engine/resources/TextureManager.h"

namespace fs = std::filesystem;

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr uint32_t kSeed = 20260314;
constexpr uint32_t kSpawnGroup = 64;
constexpr uint32_t kBc3BlockBytes = 16;
const wchar_t* const kDemoSprites[] = {L"vorlen.dds", L"sun1.dds", L"tralbo1.dds", L"mostre2.dds"};

// ---------------------------------------------------------------------------
// Read-back

uint32_t ReadCounter(StructuredBuffer& buffer)
{
    const std::vector<uint8_t> bytes = gputest::ReadBack(buffer.GetCounterBuffer());
    uint32_t value = 0;
    if (bytes.size() >= sizeof(value))
        std::memcpy(&value, bytes.data(), sizeof(value));
    return value;
}

template <class T>
std::vector<T> ReadRecords(GpuBuffer& buffer)
{
    const std::vector<uint8_t> bytes = gputest::ReadBack(buffer);
    std::vector<T> records(bytes.size() / sizeof(T));
    std::memcpy(records.data(), bytes.data(), records.size() * sizeof(T));
    return records;
}

std::vector<uint32_t> ReadWords(GpuBuffer& buffer) { return ReadRecords<uint32_t>(buffer); }

std::vector<uint8_t> ReadSlice(uint32_t slice, uint32_t mip)
{
    const uint32_t subresource = slice * ParticleEffects::kSpriteMipCount + mip;
    return gputest::ReadBackSubresource(ParticleEffects::GetTextureArray(), subresource);
}

bool AllZero(const std::vector<uint8_t>& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

// The blocks of mip `mip` of a BC3 DDS file with the legacy or the DX10
// header, read straight from the file.
std::vector<uint8_t> DdsMipBlocks(const std::vector<uint8_t>& file, uint32_t mip)
{
    uint32_t fourCc = 0, height = 0, width = 0;
    std::memcpy(&height, file.data() + 12, 4);
    std::memcpy(&width, file.data() + 16, 4);
    std::memcpy(&fourCc, file.data() + 84, 4);
    size_t offset = fourCc == assetgen::dds::FourCc('D', 'X', '1', '0') ? assetgen::dds::kDx10DataOffset
                                                                       : assetgen::dds::kLegacyDataOffset;
    for (uint32_t level = 0;; ++level) {
        const size_t blocks = size_t(std::max(1u, (width >> level) / 4)) * std::max(1u, (height >> level) / 4);
        const size_t bytes = blocks * kBc3BlockBytes;
        if (level == mip)
            return std::vector<uint8_t>(file.begin() + offset, file.begin() + offset + bytes);
        offset += bytes;
    }
}

std::vector<uint8_t> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A DDS of one colour: every block non-zero, so a copy of it would show.
std::vector<uint8_t> FlatDds(assetgen::DdsFormat format, int size, int mips)
{
    assetgen::Image base(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            base.Set(x, y, {0.9f, 0.3f, 0.6f}, 0.8f);
    assetgen::DdsTexture texture;
    texture.format = format;
    texture.faces = {assetgen::BuildMipChain(base, assetgen::ColorSpace::Srgb, mips)};
    return assetgen::EncodeDds(texture);
}

// ---------------------------------------------------------------------------
// The CPU reference

using DirectX::XMFLOAT3;
using DirectX::XMFLOAT4;

XMFLOAT3 Add(XMFLOAT3 a, XMFLOAT3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
XMFLOAT3 Scale(XMFLOAT3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }

struct Reference {
    std::vector<ParticleMotion> survivors;
    std::vector<ParticleVertex> vertices;
    uint32_t bounces = 0;
    uint32_t deaths = 0;
};

// One update of the live particles: age, gravity over the part of the step
// before the floor y = 0, and the mirrored, damped rest of it after.
Reference Update(const std::vector<ParticleMotion>& live, const std::vector<ParticleSpawnData>& spawn,
                 const EmissionProperties& e, float dt)
{
    Reference out;
    for (const ParticleMotion& p : live) {
        const ParticleSpawnData& r = spawn[p.ResetDataIndex];
        const float age = p.Age + dt * r.AgeRate;
        if (age >= 1.0f) {
            ++out.deaths;
            continue;
        }
        float tau = dt;
        if (p.Position.y > 0.0f && p.Velocity.y < 0.0f)
            tau = std::min(p.Position.y / -p.Velocity.y, dt);
        const XMFLOAT3 a = Scale(e.Gravity, p.Mass);
        XMFLOAT3 position = Add(p.Position, Scale(p.Velocity, tau));
        XMFLOAT3 velocity = Add(p.Velocity, Scale(a, tau));
        const float rho = dt - tau;
        if (rho > 0.0f) {
            ++out.bounces;
            const XMFLOAT3 bounced = Scale({velocity.x, -velocity.y, velocity.z}, e.Restitution);
            position = Add(position, Scale(bounced, rho));
            velocity = Add(bounced, Scale(a, rho));
        }
        out.survivors.push_back({position, p.Mass, velocity, age, p.Rotation, p.ResetDataIndex});

        const float fade = 6.7f * age * (1.0f - age) * (1.0f - age);
        auto mix = [&](float s, float t) { return (s + age * (t - s)) * fade; };
        const XMFLOAT4 colour = {mix(r.StartColor.x, r.EndColor.x), mix(r.StartColor.y, r.EndColor.y),
                                 mix(r.StartColor.z, r.EndColor.z), mix(r.StartColor.w, r.EndColor.w)};
        out.vertices.push_back({position, colour, r.StartSize + age * (r.EndSize - r.StartSize), e.TextureID});
    }
    return out;
}

// A particle born this frame from its spawn record, at the emitter.
ParticleMotion Spawned(const ParticleSpawnData& r, uint32_t index, const EmissionProperties& e)
{
    const XMFLOAT3 velocity = Add(Add(Add(Scale(e.EmitRightW, r.Velocity.x), Scale(e.EmitUpW, r.Velocity.y)),
                                      Scale(e.EmitDirW, r.Velocity.z)),
                                  Scale(e.EmitDirW, e.EmitSpeed));
    return {Add(e.EmitPosW, r.SpreadOffset), r.Mass, velocity, 0.0f, 0.0f, index};
}

bool Near(float a, float b) { return std::fabs(a - b) <= 2e-4f + 2e-5f * std::fabs(b); }
bool Near(XMFLOAT3 a, XMFLOAT3 b) { return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z); }
bool Near(XMFLOAT4 a, XMFLOAT4 b) { return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z) && Near(a.w, b.w); }

bool Same(const ParticleMotion& a, const ParticleMotion& b)
{
    return a.ResetDataIndex == b.ResetDataIndex && Near(a.Position, b.Position) && Near(a.Mass, b.Mass) &&
           Near(a.Velocity, b.Velocity) && Near(a.Age, b.Age) && a.Rotation == b.Rotation;
}

bool Same(const ParticleVertex& a, const ParticleVertex& b)
{
    return a.TextureID == b.TextureID && Near(a.Position, b.Position) && Near(a.Color, b.Color) &&
           Near(a.Size, b.Size);
}

// The append order of the GPU is free: the two lists must match as sets.
template <class T>
size_t Unmatched(const std::vector<T>& expected, const std::vector<T>& actual)
{
    std::vector<bool> used(actual.size(), false);
    size_t unmatched = 0;
    for (const T& e : expected) {
        size_t i = 0;
        while (i < actual.size() && (used[i] || !Same(e, actual[i])))
            ++i;
        if (i == actual.size())
            ++unmatched;
        else
            used[i] = true;
    }
    return unmatched;
}

uint32_t Groups(uint32_t count) { return (count + kSpawnGroup - 1) / kSpawnGroup; }

// What a run of frames went through, so a case can show it met its fault.
struct Coverage {
    uint32_t bounces = 0;
    uint32_t deaths = 0;
    uint32_t dropped = 0;    // appends past MaxParticles
    uint32_t stale = 0;      // entries an update group covered past the live count
    uint32_t idle = 0;       // frames that spawned nothing
    uint32_t longFrames = 0; // frames that asked for more than one spawn group
};

// ---------------------------------------------------------------------------

class GpuEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        gputest::StartDevice();
        CommonStates::Initialize();

        // The demo's sprites beside the malformed ones of the sprite cases.
        char pattern[] = "/tmp/corvadel-particles.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        s_Textures = pattern;
        for (const wchar_t* sprite : kDemoSprites) {
            const fs::path name(sprite);
            fs::copy_file(fs::path(CORVADEL_ASSET_DIR) / "Textures" / name, s_Textures / name);
        }
        using assetgen::DdsFormat;
        const struct {
            const char* name;
            DdsFormat format;
            int size, mips;
        } malformed[] = {{"small.dds", DdsFormat::Bc3, 32, 6},
                         {"rgba.dds", DdsFormat::Rgba8, 64, 7},
                         {"shallow.dds", DdsFormat::Bc3, 64, 2},
                         {"bc1.dds", DdsFormat::Bc1, 64, 7}};
        for (const auto& file : malformed) {
            const std::vector<uint8_t> bytes = FlatDds(file.format, file.size, file.mips);
            std::ofstream(s_Textures / file.name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        TextureManager::Initialize(s_Textures.wstring() + L"/");
    }
    void TearDown() override
    {
        gputest::StopDevice();
        std::error_code ignored;
        fs::remove_all(s_Textures, ignored);
    }

    static inline fs::path s_Textures;
};
[[maybe_unused]] ::testing::Environment* const g_Environment =
    ::testing::AddGlobalTestEnvironment(new GpuEnvironment);

class ParticleGpuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ParticleRng.seed(kSeed);
        ParticleEffects::Enable = true;
        ParticleEffects::PauseSimulation = false;
    }
    void TearDown() override
    {
        Graphics::QueueManager.WaitForAllQueues();
        ParticleEffects::Shutdown();
        ParticleEffects::Enable = true;
        ParticleEffects::PauseSimulation = false;
        EXPECT_EQ(platform::VulkanValidationMessageCount(), 0u) << "validation messages";
    }

    static void Start() { ParticleEffects::Initialize(3840, 2160); }

    static void Frame(float deltaT = kFrame)
    {
        ComputeRecorder& recorder = ComputeRecorder::Begin(L"Particle Test");
        ParticleEffects::Update(recorder, deltaT);
        recorder.Finish(true);
    }

    // A still effect of long-lived particles, high above the floor.
    static ParticleEffectDesc Effect(uint32_t maxParticles, const wchar_t* sprite = L"vorlen.dds")
    {
        ParticleEffectDesc desc;
        desc.Emission.MaxParticles = maxParticles;
        desc.Emission.EmitPosW = desc.Emission.LastEmitPosW = {0.0f, 100.0f, 0.0f};
        desc.LifetimeRange = {1000.0f, 1000.0f};
        desc.EffectDuration = FLT_MAX;
        desc.SpriteTexturePath = sprite;
        return desc;
    }

    // One frame of the only active system, checked against the reference
    // run on the particles the GPU held before it.
    static void StepAndCheck(float deltaT, Coverage& coverage)
    {
        ASSERT_EQ(ParticleEffects::GetActiveSystemCount(), 1u);
        ParticleSystem& system = ParticleEffects::GetActiveSystem(0);
        const EmissionProperties& e = system.GetDesc().Emission;
        const std::vector<ParticleSpawnData> spawn = ReadRecords<ParticleSpawnData>(system.GetSpawnDataBuffer());

        StructuredBuffer& in = system.GetLiveBuffer();
        const uint32_t inCount = ReadCounter(in);
        const uint32_t inLive = std::min(inCount, e.MaxParticles);
        std::vector<ParticleMotion> input = ReadRecords<ParticleMotion>(in);
        const uint32_t covered = std::min(Groups(inCount) * kSpawnGroup, e.MaxParticles);
        for (uint32_t i = inLive; i < covered; ++i)
            coverage.stale += input[i].Age != 0.0f || input[i].Mass != 0.0f;
        input.resize(inLive);

        Frame(deltaT);

        const Reference expected = Update(input, spawn, e, deltaT);
        const uint32_t survivors = uint32_t(expected.survivors.size());
        const float requested = deltaT * system.GetDesc().SpawnRate;
        const uint32_t spawned = requested >= 1.0f ? kSpawnGroup : 0;
        coverage.bounces += expected.bounces;
        coverage.deaths += expected.deaths;
        coverage.idle += spawned == 0;
        coverage.longFrames += requested >= float(kSpawnGroup + 1);

        StructuredBuffer& out = system.GetLiveBuffer();
        const uint32_t outCount = ReadCounter(out);
        ASSERT_EQ(outCount, survivors + spawned) << "appends: survivors, then one group of births at most";
        const uint32_t outLive = std::min(outCount, e.MaxParticles);
        coverage.dropped += outCount - outLive;
        const std::vector<ParticleMotion> output = ReadRecords<ParticleMotion>(out);
        const std::vector<ParticleMotion> moved(output.begin(), output.begin() + survivors);
        EXPECT_EQ(Unmatched(expected.survivors, moved), 0u) << "survivors unlike the reference";
        for (uint32_t i = survivors; i < outLive; ++i) {
            const uint32_t s = output[i].ResetDataIndex;
            ASSERT_LT(s, e.MaxParticles);
            EXPECT_TRUE(Same(output[i], Spawned(spawn[s], s, e))) << "birth " << i << " unlike its record " << s;
        }

        StructuredBuffer& vertexBuffer = ParticleEffects::GetSpriteVertexBuffer();
        ASSERT_EQ(ReadCounter(vertexBuffer), survivors);
        std::vector<ParticleVertex> vertices = ReadRecords<ParticleVertex>(vertexBuffer);
        vertices.resize(survivors);
        EXPECT_EQ(Unmatched(expected.vertices, vertices), 0u) << "sprites unlike the reference";

        EXPECT_EQ(ReadWords(system.GetDispatchIndirectArgs()), (std::vector<uint32_t>{Groups(outCount), 1, 1}));
        EXPECT_EQ(ReadWords(ParticleEffects::GetDrawIndirectArgs()), (std::vector<uint32_t>{4, survivors, 0, 0}));
        EXPECT_EQ(ReadWords(ParticleEffects::GetFinalDispatchIndirectArgs()),
                  (std::vector<uint32_t>{Groups(survivors), 1, 1}));
    }
};

// ---------------------------------------------------------------------------

TEST_F(ParticleGpuTest, AddEffectNumbersTheEffectsAndCopiesEachNewSpriteIntoTheNextSlice)
{
    ParticleEffectDesc early = Effect(100);
    early.Emission.TextureID = 7;
    EXPECT_EQ(ParticleEffects::AddEffect(early), ParticleEffects::kInvalidEffect);
    EXPECT_EQ(early.Emission.TextureID, 7u);
    EXPECT_EQ(ParticleEffects::GetSystemCount(), 0u);

    Start();
    for (uint32_t i = 0; i < 4; ++i) {
        ParticleEffectDesc desc = Effect(100, kDemoSprites[i]);
        EXPECT_EQ(ParticleEffects::AddEffect(desc), i);
        EXPECT_EQ(desc.Emission.TextureID, i);
        EXPECT_EQ(ParticleEffects::GetActiveSystem(i).GetDesc().Emission.TextureID, i);
    }
    // A sprite named again shares its slice and loads nothing.
    ParticleEffectDesc again = Effect(100, L"sun1.dds");
    EXPECT_EQ(ParticleEffects::AddEffect(again), 4u);
    EXPECT_EQ(again.Emission.TextureID, 1u);
    EXPECT_EQ(ParticleEffects::GetSpriteNames().size(), 4u);

    for (uint32_t slice = 0; slice < 4; ++slice) {
        const std::vector<uint8_t> file = ReadFile(GpuEnvironment::s_Textures / fs::path(kDemoSprites[slice]));
        for (uint32_t mip = 0; mip < ParticleEffects::kSpriteMipCount; ++mip)
            EXPECT_EQ(ReadSlice(slice, mip), DdsMipBlocks(file, mip)) << "slice " << slice << " mip " << mip;
    }
    EXPECT_TRUE(AllZero(ReadSlice(4, 0)));
}

// The texture manager's substitute for a missing file is 1 x 1 RGBA, and a
// file of another size, format or mip count cannot fill a 64 x 64 BC3 slice
// with four mips: their slices stay as they were, and the next sprite is
// copied as usual. The array has sixteen slices.
TEST_F(ParticleGpuTest, AMissingOrMismatchedSpriteLeavesItsSliceAsItWas)
{
    Start();
    const wchar_t* const sprites[] = {L"missing.dds", L"small.dds", L"rgba.dds", L"shallow.dds", L"bc1.dds",
                                      L"tralbo1.dds"};
    for (uint32_t i = 0; i < std::size(sprites); ++i) {
        ParticleEffectDesc desc = Effect(64, sprites[i]);
        EXPECT_EQ(ParticleEffects::AddEffect(desc), i);
        EXPECT_EQ(desc.Emission.TextureID, i);
    }
    for (uint32_t slice = 0; slice + 1 < std::size(sprites); ++slice)
        for (uint32_t mip = 0; mip < ParticleEffects::kSpriteMipCount; ++mip)
            EXPECT_TRUE(AllZero(ReadSlice(slice, mip))) << "slice " << slice << " mip " << mip;
    const std::vector<uint8_t> file = ReadFile(GpuEnvironment::s_Textures / "tralbo1.dds");
    EXPECT_EQ(ReadSlice(5, 0), DdsMipBlocks(file, 0));

    // The systems of those sprites still run.
    Frame();
    Frame();
    EXPECT_EQ(ReadCounter(ParticleEffects::GetSpriteVertexBuffer()), 6 * kSpawnGroup);

    // Past the sixteenth slice a new sprite is not loaded: its effect shows
    // the first one.
    for (uint32_t slice = std::size(sprites); slice <= ParticleEffects::kMaxSpriteTextures; ++slice) {
        ParticleEffectDesc desc = Effect(64, (L"absent" + std::to_wstring(slice) + L".dds").c_str());
        ParticleEffects::AddEffect(desc);
        EXPECT_EQ(desc.Emission.TextureID, slice < ParticleEffects::kMaxSpriteTextures ? slice : 0u);
    }
    EXPECT_EQ(ParticleEffects::GetSpriteNames().size(), ParticleEffects::kMaxSpriteTextures);
    EXPECT_EQ(ReadSlice(5, 0), DdsMipBlocks(file, 0));
}

// Long-lived particles: every frame spawns one group of 64 until the slots
// are full. The sprite count is the survivors' of every system, and the
// argument buffers follow the counters. A paused or disabled module leaves
// all of it as it was.
TEST_F(ParticleGpuTest, TheLiveCountAfterNFramesIsTheLesserOf64NAndTheSlots)
{
    Start();
    // At frame 3, 65 + 128 + 128 sprites: one past a whole group, as is the
    // first system's counter of 129.
    const uint32_t slots[] = {65, 320, 1000};
    for (uint32_t maxParticles : slots) {
        ParticleEffectDesc desc = Effect(maxParticles);
        ParticleEffects::AddEffect(desc);
    }

    constexpr uint32_t kFrames = 8;
    float elapsed = 0.0f;
    for (uint32_t n = 1; n <= kFrames; ++n) {
        Frame();
        elapsed += kFrame;
        uint32_t sprites = 0;
        for (size_t i = 0; i < std::size(slots); ++i) {
            ParticleSystem& system = ParticleEffects::GetActiveSystem(i);
            const uint32_t counter = ReadCounter(system.GetLiveBuffer());
            const uint32_t survivors = std::min(kSpawnGroup * (n - 1), slots[i]);
            EXPECT_EQ(std::min(counter, slots[i]), std::min(kSpawnGroup * n, slots[i])) << "frame " << n;
            EXPECT_EQ(counter, survivors + kSpawnGroup) << "frame " << n << ": the dropped births count too";
            EXPECT_EQ(ReadWords(system.GetDispatchIndirectArgs()), (std::vector<uint32_t>{Groups(counter), 1, 1}));
            sprites += survivors;
        }
        EXPECT_EQ(ReadCounter(ParticleEffects::GetSpriteVertexBuffer()), sprites) << "frame " << n;
        EXPECT_EQ(ReadWords(ParticleEffects::GetDrawIndirectArgs()), (std::vector<uint32_t>{4, sprites, 0, 0}));
        EXPECT_EQ(ReadWords(ParticleEffects::GetFinalDispatchIndirectArgs()),
                  (std::vector<uint32_t>{Groups(sprites), 1, 1}));
    }

    const uint32_t sprites = ReadCounter(ParticleEffects::GetSpriteVertexBuffer());
    const std::vector<uint32_t> drawArgs = ReadWords(ParticleEffects::GetDrawIndirectArgs());
    struct Still {
        const char* name;
        BoolVar& setting;
        bool value;
    };
    for (const Still& still : {Still{"paused", ParticleEffects::PauseSimulation, true},
                               Still{"disabled", ParticleEffects::Enable, false}}) {
        SCOPED_TRACE(still.name);
        still.setting = still.value;
        Frame();
        still.setting = !still.value;
        EXPECT_EQ(ReadCounter(ParticleEffects::GetSpriteVertexBuffer()), sprites);
        EXPECT_EQ(ReadWords(ParticleEffects::GetDrawIndirectArgs()), drawArgs);
        for (size_t i = 0; i < std::size(slots); ++i) {
            ParticleSystem& system = ParticleEffects::GetActiveSystem(i);
            EXPECT_EQ(system.GetElapsedTime(), elapsed);
            EXPECT_EQ(system.GetCurrentBuffer(), kFrames % 2);
            const uint32_t counter = std::min(kSpawnGroup * (kFrames - 1), slots[i]) + kSpawnGroup;
            EXPECT_EQ(ReadCounter(system.GetLiveBuffer()), counter);
        }
    }
}

// Together the systems may hold more particles than the sprite-vertex buffer
// takes: the sprites past it are dropped, and the draw covers the buffer.
TEST_F(ParticleGpuTest, TheSpritesOfAllSystemsStayWithinTheVertexBuffer)
{
    Start();
    constexpr uint32_t kSystems = 64, kSlots = 4200;
    for (uint32_t i = 0; i < kSystems; ++i) {
        ParticleEffectDesc desc = Effect(kSlots);
        ParticleEffects::AddEffect(desc);
    }
    // 64 x 64 x 65 = 266,240 survivors after frame 66.
    constexpr uint32_t kFrames = 66;
    for (uint32_t n = 0; n < kFrames; ++n)
        Frame();
    const uint32_t survivors = kSystems * std::min(kSpawnGroup * (kFrames - 1), kSlots);
    ASSERT_GT(survivors, ParticleEffects::kMaxSpriteVertices);
    EXPECT_EQ(ReadCounter(ParticleEffects::GetSpriteVertexBuffer()), survivors);
    EXPECT_EQ(ReadWords(ParticleEffects::GetDrawIndirectArgs()),
              (std::vector<uint32_t>{4, ParticleEffects::kMaxSpriteVertices, 0, 0}));
    EXPECT_EQ(ReadWords(ParticleEffects::GetFinalDispatchIndirectArgs()),
              (std::vector<uint32_t>{ParticleEffects::kMaxSpriteVertices / kSpawnGroup, 1, 1}));
}

// Frame after frame, each system's particles follow the reference from
// what the GPU held before the frame. Each case must meet what it is there
// for: particles bouncing off the floor, dying, births dropped at the slot
// limit, update threads past the live count (which must not bring back
// particles of earlier frames), and frames that ask for no births or for
// more than one group's worth (one group is spawned).
struct ReferenceCase {
    const char* name;
    ParticleEffectDesc desc;
    std::vector<float> frames;
    Coverage needs; // each non-zero field must be met
};

void PrintTo(const ReferenceCase& c, std::ostream* out) { *out << c.name; }

class ParticleReferenceTest : public ParticleGpuTest, public ::testing::WithParamInterface<ReferenceCase> {};

TEST_P(ParticleReferenceTest, EveryFrameFollowsTheCpuReference)
{
    Start();
    ReferenceCase c = GetParam();
    ParticleEffects::AddEffect(c.desc);
    Coverage met;
    for (size_t i = 0; i < c.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        StepAndCheck(c.frames[i], met);
        if (HasFatalFailure())
            return;
    }
    EXPECT_GE(met.bounces, std::min(c.needs.bounces, 1u)) << "no particle reached the floor";
    EXPECT_GE(met.deaths, std::min(c.needs.deaths, 1u)) << "no particle died";
    EXPECT_GE(met.dropped, std::min(c.needs.dropped, 1u)) << "no birth was dropped";
    EXPECT_GE(met.stale, std::min(c.needs.stale, 1u)) << "no update thread ran past the live count";
    EXPECT_GE(met.idle, std::min(c.needs.idle, 1u)) << "every frame spawned";
    EXPECT_GE(met.longFrames, std::min(c.needs.longFrames, 1u)) << "no frame asked for a second group";
}

ParticleEffectDesc FallingOntoTheFloor()
{
    ParticleEffectDesc desc;
    desc.Emission.EmitPosW = desc.Emission.LastEmitPosW = {0.0f, 0.5f, 0.0f};
    desc.Emission.MaxParticles = 300;
    desc.SpawnSpread = {3.0f, 0.45f, 3.0f};
    desc.VelocityRange = {0.5f, 3.0f, -20.0f, 2.0f};
    desc.MassRange = {0.5f, 2.0f};
    desc.LifetimeRange = {0.1f, 0.4f};
    desc.EffectDuration = FLT_MAX;
    desc.SpriteTexturePath = L"mostre2.dds";
    return desc;
}

ParticleEffectDesc HighAndShortLived(float minLife, float maxLife, float spawnRate)
{
    ParticleEffectDesc desc;
    desc.Emission.EmitPosW = desc.Emission.LastEmitPosW = {5.0f, 60.0f, -3.0f};
    desc.Emission.MaxParticles = 1000;
    desc.Emission.EmitDirW = {0.0f, 0.6f, 0.8f};
    desc.Emission.EmitSpeed = 2.0f;
    desc.LifetimeRange = {minLife, maxLife};
    desc.SpawnRate = spawnRate;
    desc.EffectDuration = FLT_MAX;
    desc.SpriteTexturePath = L"sun1.dds";
    return desc;
}

std::vector<float> Frames(std::initializer_list<std::pair<size_t, float>> runs)
{
    std::vector<float> frames;
    for (auto [count, deltaT] : runs)
        frames.insert(frames.end(), count, deltaT);
    return frames;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParticleReferenceTest,
    ::testing::Values(
        ReferenceCase{"FallingOntoTheFloor", FallingOntoTheFloor(), Frames({{16, kFrame}}),
                      {.bounces = 1, .deaths = 1, .dropped = 1}},
        // The long frame kills about half: the next update groups reach
        // past the live count into particles two frames old.
        ReferenceCase{"DeathsShrinkTheLiveCount", HighAndShortLived(0.5f, 2.0f, 200.0f),
                      Frames({{6, kFrame}, {1, 1.2f}, {6, kFrame}}), {.deaths = 1, .stale = 1}},
        // 564 per second: 112, 0, 65 and 9 births asked for.
        ReferenceCase{"LongAndShortFramesSpawnOneGroupOrNone", HighAndShortLived(100.0f, 100.0f, 564.0f),
                      {0.2f, 1.0f / 600.0f, 65.0f / 564.0f, kFrame}, {.idle = 1, .longFrames = 1}},
        // Half a second in exact eighths: every batch's age lands on 1.
        ReferenceCase{"AgesLandingExactlyOnTheEnd", HighAndShortLived(0.5f, 0.5f, 200.0f),
                      Frames({{7, 0.125f}}), {.deaths = 1}}),
    [](const ::testing::TestParamInfo<ReferenceCase>& info) { return std::string(info.param.name); });

// A lifetime of 0.5 s in frames of 0.125 s: each batch ages 0.25, 0.5, 0.75
// and then exactly 1, which is dead. After frame n the live particles are
// the 64 births of that frame at age 0 and the survivors of the three frames
// before, one batch at each quarter; only the survivors draw a sprite.
TEST_F(ParticleGpuTest, AParticleWhoseAgeReachesExactlyOneIsGoneThatFrame)
{
    Start();
    ParticleEffectDesc desc = Effect(1000);
    desc.LifetimeRange = {0.5f, 0.5f};
    ParticleEffects::AddEffect(desc);
    ParticleSystem& system = ParticleEffects::GetActiveSystem(0);
    for (uint32_t n = 1; n <= 7; ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        Frame(0.125f);
        const uint32_t batches = std::min(n - 1, 3u);
        const uint32_t live = kSpawnGroup * (batches + 1);
        ASSERT_EQ(ReadCounter(system.GetLiveBuffer()), live);
        std::vector<ParticleMotion> particles = ReadRecords<ParticleMotion>(system.GetLiveBuffer());
        particles.resize(live);
        for (uint32_t quarter = 0; quarter < 5; ++quarter) {
            const float age = 0.25f * float(quarter);
            const size_t count = size_t(std::count_if(particles.begin(), particles.end(),
                                                      [age](const ParticleMotion& p) { return p.Age == age; }));
            EXPECT_EQ(count, quarter <= batches ? kSpawnGroup : 0u) << "age " << age;
        }
        EXPECT_EQ(ReadCounter(ParticleEffects::GetSpriteVertexBuffer()), kSpawnGroup * batches);
    }
}

// One particle state after a frame, worked out by hand: gravity (0, -5, 0)
// at mass 1, restitution 0.6, no horizontal motion.
TEST_F(ParticleGpuTest, AParticleFallingThroughTheFloorBouncesForTheRestOfTheFrame)
{
    struct Case {
        const char* name;
        float height, speed;      // at birth
        float expectY, expectVy;  // after one 1/60 s update
    } const cases[] = {
        // Reaches y = 0 after 1/120 s at -6.041667, leaves at 3.625 and
        // slows for the other 1/120 s.
        {"falls through", 0.05f, -6.0f, 0.0302083f, 3.5833333f},
        {"falls short", 1.0f, -6.0f, 0.9f, -6.0833333f},
        {"starts on the floor", 0.0f, -6.0f, -0.1f, -6.0833333f},
        {"starts below it", -1.0f, -6.0f, -1.1f, -6.0833333f},
        {"rises", 0.05f, 6.0f, 0.15f, 5.9166667f},
    };
    Start();
    for (const Case& c : cases) {
        ParticleEffectDesc desc;
        desc.Emission.EmitPosW = desc.Emission.LastEmitPosW = {0.0f, c.height, 0.0f};
        desc.Emission.EmitSpeed = 0.0f;
        desc.Emission.MaxParticles = 64;
        desc.SpawnSpread = {0.0f, 0.0f, 0.0f};
        desc.VelocityRange = {0.0f, 0.0f, c.speed, c.speed};
        desc.MassRange = {1.0f, 1.0f};
        desc.LifetimeRange = {100.0f, 100.0f};
        desc.EffectDuration = FLT_MAX;
        ParticleEffects::AddEffect(desc);
    }
    Frame();
    Frame();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        ParticleSystem& system = ParticleEffects::GetActiveSystem(i);
        const std::vector<ParticleMotion> live = ReadRecords<ParticleMotion>(system.GetLiveBuffer());
        ASSERT_EQ(live.size(), 64u);
        for (const ParticleMotion& p : live) {
            EXPECT_NEAR(p.Position.y, cases[i].expectY, 1e-5);
            EXPECT_NEAR(p.Velocity.y, cases[i].expectVy, 1e-5);
            EXPECT_EQ(p.Position.x, 0.0f);
            EXPECT_EQ(p.Velocity.z, 0.0f);
        }
    }
}

// A system is updated in the frame its elapsed time reaches its duration and
// never again; the system after it still runs in that frame.
TEST_F(ParticleGpuTest, ASystemRetiresAfterTheFrameThatReachesItsDuration)
{
    Start();
    ParticleEffectDesc brief = Effect(500);
    brief.EffectDuration = 2.0f * kFrame;
    ParticleEffectDesc lasting = Effect(500);
    ParticleEffects::AddEffect(brief);
    ParticleEffects::AddEffect(lasting);
    ParticleSystem& first = ParticleEffects::GetActiveSystem(0);
    ParticleSystem& second = ParticleEffects::GetActiveSystem(1);

    Frame();
    EXPECT_EQ(ParticleEffects::GetActiveSystemCount(), 2u);
    Frame();
    EXPECT_EQ(ParticleEffects::GetActiveSystemCount(), 1u);
    EXPECT_EQ(&ParticleEffects::GetActiveSystem(0), &second);
    EXPECT_EQ(ReadCounter(second.GetLiveBuffer()), 2 * kSpawnGroup);
    Frame();
    EXPECT_EQ(first.GetElapsedTime(), 2.0f * kFrame);
    EXPECT_EQ(ReadCounter(first.GetLiveBuffer()), 2 * kSpawnGroup);
    EXPECT_EQ(second.GetElapsedTime(), 3.0f * kFrame);
    EXPECT_EQ(ReadCounter(second.GetLiveBuffer()), 3 * kSpawnGroup);
    EXPECT_EQ(ParticleEffects::GetSystemCount(), 2u);
    EXPECT_EQ(ReadCounter(ParticleEffects::GetSpriteVertexBuffer()), 2 * kSpawnGroup);
}

// The demo's four effects: their order, slots and sprites, and spawn records
// that lie in the ranges they were drawn from, start and end clear white,
// and repeat with the seed.
TEST_F(ParticleGpuTest, TheDemosEffectsDrawTheirSpawnRecordsFromTheirRangesAndTheSeed)
{
    auto records = [] {
        Start();
        Corvadel app;
        app.CreateParticleEffects();
        std::vector<std::vector<ParticleSpawnData>> all;
        for (size_t i = 0; i < ParticleEffects::GetActiveSystemCount(); ++i)
            all.push_back(ReadRecords<ParticleSpawnData>(ParticleEffects::GetActiveSystem(i).GetSpawnDataBuffer()));
        return all;
    };
    auto same = [](const std::vector<std::vector<ParticleSpawnData>>& a,
                   const std::vector<std::vector<ParticleSpawnData>>& b) {
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (a[i].size() != b[i].size() ||
                std::memcmp(a[i].data(), b[i].data(), a[i].size() * sizeof(ParticleSpawnData)) != 0)
                return false;
        return a.size() == b.size();
    };

    const std::vector<std::vector<ParticleSpawnData>> first = records();
    const uint32_t slots[] = {8100, 4100, 3100, 2100};
    ASSERT_EQ(first.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const ParticleEffectDesc& desc = ParticleEffects::GetActiveSystem(i).GetDesc();
        EXPECT_EQ(desc.SpriteTexturePath, kDemoSprites[i]);
        EXPECT_EQ(desc.Emission.TextureID, i);
        EXPECT_EQ(desc.Emission.MaxParticles, slots[i]);
        EXPECT_EQ(desc.EffectDuration, FLT_MAX);
        ASSERT_EQ(first[i].size(), slots[i]);
        const float minSize = i < 2 ? 4.0f : 2.0f, maxSize = 2.0f * minSize;
        size_t outside = 0;
        for (const ParticleSpawnData& r : first[i]) {
            const float speed = std::hypot(r.Velocity.x, r.Velocity.z);
            const bool inside =
                r.AgeRate > 1.0f / 123.0f && r.AgeRate <= 1.0f && Near(speed, 1.0f) && r.Velocity.y >= 1.0f &&
                r.Velocity.y < 180.0f && std::fabs(r.SpreadOffset.x) <= 70.0f &&
                std::fabs(r.SpreadOffset.y) <= 70.0f && std::fabs(r.SpreadOffset.z) <= 70.0f &&
                r.StartSize >= minSize && r.StartSize < maxSize && r.EndSize >= minSize && r.EndSize < maxSize &&
                r.Mass >= 2.5f && r.Mass < 15.0f && r.RotationSpeed >= 0.0f && r.RotationSpeed < 1.0f &&
                r.Random >= 0.0f && r.Random < 1.0f;
            outside += !inside;
            const XMFLOAT4 clearWhite = {1.0f, 1.0f, 1.0f, 0.0f};
            outside += std::memcmp(&r.StartColor, &clearWhite, sizeof(clearWhite)) != 0;
            outside += std::memcmp(&r.EndColor, &clearWhite, sizeof(clearWhite)) != 0;
        }
        EXPECT_EQ(outside, 0u);
    }
    ParticleEffects::Shutdown();

    ParticleRng.seed(kSeed);
    EXPECT_TRUE(same(records(), first)) << "the same seed drew other records";
    ParticleEffects::Shutdown();
    ParticleRng.seed(kSeed + 1);
    EXPECT_FALSE(same(records(), first)) << "another seed drew the same records";
}

// The minimal-standard engine on its own, apart from the library's:
// x <- 48271 x mod (2^31 - 1), seeded with the seed mod (2^31 - 1), 0 as 1.
// A draw U(low, high) maps the next x from [1, 2^31 - 2] onto [low, high).
class MinimalStandard {
public:
    explicit MinimalStandard(uint64_t seed) : m_X(seed % kModulus == 0 ? 1 : seed % kModulus) {}

    float Uniform(float low, float high)
    {
        m_X = m_X * 48271 % kModulus;
        return float(low + double(m_X - 1) / double(kModulus - 1) * (double(high) - low));
    }

private:
    static constexpr uint64_t kModulus = 2147483647;
    uint64_t m_X;
};

// The spawn record of one slot, drawn in this order: lifetime, angle, speed,
// vertical speed, spread z, y, x, start size, end size, start colour w, z,
// y, x, end colour w, z, y, x, mass, rotation speed, random.
ParticleSpawnData RedrawnRecord(MinimalStandard& rng, const ParticleEffectDesc& d)
{
    ParticleSpawnData r = {};
    r.AgeRate = 1.0f / rng.Uniform(d.LifetimeRange.Min, d.LifetimeRange.Max);
    const float angle = rng.Uniform(0.0f, 6.2831855f);
    const float speed = rng.Uniform(d.VelocityRange.x, d.VelocityRange.y);
    r.Velocity = {std::cos(angle) * speed, rng.Uniform(d.VelocityRange.z, d.VelocityRange.w),
                  std::sin(angle) * speed};
    r.SpreadOffset.z = rng.Uniform(-d.SpawnSpread.z, d.SpawnSpread.z);
    r.SpreadOffset.y = rng.Uniform(-d.SpawnSpread.y, d.SpawnSpread.y);
    r.SpreadOffset.x = rng.Uniform(-d.SpawnSpread.x, d.SpawnSpread.x);
    r.StartSize = rng.Uniform(d.SizeRange.x, d.SizeRange.y);
    r.EndSize = rng.Uniform(d.SizeRange.z, d.SizeRange.w);
    auto colour = [&rng](const ParticleColorRange& range) {
        XMFLOAT4 c;
        c.w = rng.Uniform(range.Lower.w, range.Upper.w);
        c.z = rng.Uniform(range.Lower.z, range.Upper.z);
        c.y = rng.Uniform(range.Lower.y, range.Upper.y);
        c.x = rng.Uniform(range.Lower.x, range.Upper.x);
        return c;
    };
    r.StartColor = colour(d.StartColorRange);
    r.EndColor = colour(d.EndColorRange);
    r.Mass = rng.Uniform(d.MassRange.Min, d.MassRange.Max);
    r.RotationSpeed = rng.Uniform(0.0f, 1.0f);
    r.Random = rng.Uniform(0.0f, 1.0f);
    return r;
}

// Every record of two systems, as the shaders read them, against a re-draw
// from the seed: the second system goes on where the first one's draws
// ended, since both draw from the one engine. Every range is its own, so a
// draw taken out of turn lands in the wrong field.
TEST_F(ParticleGpuTest, SpawnRecordsAreTheSeededDrawsInTheirOrder)
{
    ParticleEffectDesc desc = Effect(300);
    desc.LifetimeRange = {1.5f, 4.0f};
    desc.VelocityRange = {0.5f, 2.5f, -1.0f, 6.0f};
    desc.SpawnSpread = {3.0f, 0.8f, 12.0f};
    desc.SizeRange = {0.1f, 0.4f, 1.0f, 3.0f};
    desc.StartColorRange = {{0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.7f, 0.9f, 1.0f}};
    desc.EndColorRange = {{0.6f, 0.5f, 0.4f, 0.0f}, {1.0f, 0.9f, 0.8f, 0.3f}};
    desc.MassRange = {0.5f, 5.0f};
    ParticleEffectDesc second = desc;
    second.Emission.MaxParticles = 70;

    Start();
    ParticleRng.seed(kSeed);
    ASSERT_EQ(ParticleEffects::AddEffect(desc), 0u);
    ASSERT_EQ(ParticleEffects::AddEffect(second), 1u);

    MinimalStandard rng(kSeed);
    for (uint32_t s = 0; s < 2; ++s) {
        SCOPED_TRACE("system " + std::to_string(s));
        ParticleSystem& system = ParticleEffects::GetActiveSystem(s);
        const std::vector<ParticleSpawnData> records = ReadRecords<ParticleSpawnData>(system.GetSpawnDataBuffer());
        ASSERT_EQ(records.size(), system.GetDesc().Emission.MaxParticles);
        int wrong = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            const ParticleSpawnData want = RedrawnRecord(rng, system.GetDesc());
            const ParticleSpawnData& got = records[i];
            const std::pair<const char*, bool> fields[] = {
                {"AgeRate", Near(got.AgeRate, want.AgeRate)},
                {"Velocity", Near(got.Velocity, want.Velocity)},
                {"SpreadOffset", Near(got.SpreadOffset, want.SpreadOffset)},
                {"StartSize", Near(got.StartSize, want.StartSize)},
                {"EndSize", Near(got.EndSize, want.EndSize)},
                {"StartColor", Near(got.StartColor, want.StartColor)},
                {"EndColor", Near(got.EndColor, want.EndColor)},
                {"Mass", Near(got.Mass, want.Mass)},
                {"RotationSpeed", Near(got.RotationSpeed, want.RotationSpeed)},
                {"Random", Near(got.Random, want.Random)},
            };
            for (const auto& [field, near] : fields)
                if (!near && ++wrong <= 5)
                    ADD_FAILURE() << "record " << i << ": " << field << " is not the re-drawn one";
        }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
