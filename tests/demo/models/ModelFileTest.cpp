// The reader of the program's own ".qmx" mesh files: round trips, the table
// of refused files, allocation before validation, and extension dispatch.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "MeshFileBuilder.h"
#include "ModelTestSupport.h"

// Records the largest single allocation while a test asks for it, to show
// that absurd sizes in a file never reach the allocator.
namespace {
// Turned on only around the call under test, so allocations made by the test framework are not
// counted.
std::atomic<bool> g_TrackAllocations{false};
// Holds the largest size passed to operator new while tracking is on.
std::atomic<size_t> g_LargestAllocation{0};
} // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Replaces the global operator new so the test can see every size it is asked for.
void* operator new(size_t size)
{
    if (g_TrackAllocations.load(std::memory_order_relaxed)) {
        size_t seen = g_LargestAllocation.load();
        // compare_exchange_weak reloads `seen` when it fails, so the loop ends once the stored
        // maximum is at least `size` or the store succeeds.
        while (size > seen && !g_LargestAllocation.compare_exchange_weak(seen, size)) {
        }
    }
    // malloc(0) may return null, so a zero-size request asks for one byte; a null result then only
    // means memory ran out.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Memory comes from malloc in the replaced operator new, so both delete forms must release it with
// free.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using namespace meshfile;

// Compares a loaded model with the builder's MeshFile field by field. The model's strides are
// checked against mesh 0 because the reader refuses files whose meshes have different strides.
void ExpectSameData(const Model& model, const MeshFile& file)
{
    EXPECT_EQ(0, std::memcmp(&model.GetHeader(), &file.header, sizeof(file.header)));
    // Asserting equal sizes first keeps the memcmp below from reading past the shorter array.
    ASSERT_EQ(model.GetMeshes().size(), file.meshes.size());
    EXPECT_EQ(0, std::memcmp(model.GetMeshes().data(), file.meshes.data(), file.meshes.size() * sizeof(file.meshes[0])));
    ASSERT_EQ(model.GetMaterials().size(), file.materials.size());
    EXPECT_EQ(0, std::memcmp(model.GetMaterials().data(), file.materials.data(),
                             file.materials.size() * sizeof(file.materials[0])));
    EXPECT_EQ(model.GetVertexData(), file.vertices);
    EXPECT_EQ(model.GetIndexData(), file.indices);
    EXPECT_EQ(model.GetVertexDataDepth(), file.verticesDepth);
    EXPECT_EQ(model.GetIndexDataDepth(), file.indicesDepth);
    EXPECT_EQ(model.GetVertexStride(), file.meshes[0].vertexStride);
    EXPECT_EQ(model.GetVertexStrideDepth(), file.meshes[0].vertexStrideDepth);
}

// Describes the state a model is left in after a refused read: zero counts, empty arrays, a zero
// stride, and a header whose minimum bound is +infinity.
void ExpectEmpty(const Model& model, const std::string& what)
{
    EXPECT_EQ(model.GetHeader().meshCount, 0u) << what;
    EXPECT_EQ(model.GetHeader().materialCount, 0u) << what;
    EXPECT_EQ(model.GetHeader().vertexDataByteSize, 0u) << what;
    EXPECT_EQ(model.GetHeader().boundsMin.x, std::numeric_limits<float>::infinity()) << what;
    EXPECT_TRUE(model.GetMeshes().empty()) << what;
    EXPECT_TRUE(model.GetMaterials().empty()) << what;
    EXPECT_TRUE(model.GetVertexData().empty() && model.GetIndexData().empty()) << what;
    EXPECT_TRUE(model.GetVertexDataDepth().empty() && model.GetIndexDataDepth().empty()) << what;
    EXPECT_EQ(model.GetVertexStride(), 0u) << what;
}

// A valid text scene of three vertices and one face, with OBJ's 1-based face indices.
const char* kObjTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

TEST(MeshFileReader, ReadsBackWhatWasWritten)
{
    TempDir dir;
    const MeshFile file = SmallFile();
    WriteBytes(dir / "small.qmx", file.Bytes());
    Model model;
    ASSERT_TRUE(model.ReadBinaryFile((dir / "small.qmx").c_str()));
    ExpectSameData(model, file);
}

// Converts an imported scene to a mesh file, writes it, and loads it back through LoadCpuData,
// which sends the .qmx file to the mesh-file reader. More than one mesh is required so that
// per-mesh offsets are exercised.
TEST(MeshFileReader, RoundTripOfAnImportedSceneFile)
{
    AssimpModel imported;
    ASSERT_TRUE(imported.LoadCpuData(SceneModelPath("scene3-6.obj").c_str()));
    const MeshFile file = FromModel(imported);
    ASSERT_GT(file.meshes.size(), 1u);

    TempDir dir;
    WriteBytes(dir / "scene.qmx", file.Bytes());
    AssimpModel model;
    ASSERT_TRUE(model.LoadCpuData((dir / "scene.qmx").c_str()));
    ExpectSameData(model, file);
}

// Pairs a case name with one change applied to a fresh SmallFile.
struct BadFile {
    const char* name;
    std::function<void(MeshFile&)> spoil;
};

TEST(MeshFileReader, RefusesBadFilesAndStaysEmpty)
{
    // One vertex above the limit the reader accepts for a mesh.
    constexpr uint32_t kTooMany = Model::kMaxMeshVertices + 1;
    // Cases that add or remove records or bytes call SetSizes so the header still agrees with the
    // blocks. That leaves the named fault as the only one in the file.
    const std::vector<BadFile> cases = {
        {"zero meshes", [](MeshFile& f) { f.meshes.clear(); f.SetSizes(); }},
        {"zero stride", [](MeshFile& f) { f.meshes[0].vertexStride = 0; }},
        {"zero depth stride", [](MeshFile& f) { f.meshes[0].vertexStrideDepth = 0; }},
        {"mixed strides", [](MeshFile& f) { f.meshes[1].vertexStride = 28; }},
        {"mixed depth strides", [](MeshFile& f) { f.meshes[1].vertexStrideDepth = 4; }},
        {"material index out of range", [](MeshFile& f) { f.meshes[1].materialIndex = 2; }},
        {"no material for a mesh", [](MeshFile& f) { f.materials.clear(); f.SetSizes(); }},
        {"vertex range past its block", [](MeshFile& f) { f.meshes[1].vertexCount = 4; }},
        {"depth vertex range past its block", [](MeshFile& f) { f.meshes[1].vertexDataByteOffsetDepth += 12; }},
        {"misaligned vertex offset", [](MeshFile& f) { f.meshes[1].vertexDataByteOffset -= 4; }},
        {"misaligned depth vertex offset", [](MeshFile& f) { f.meshes[1].vertexDataByteOffsetDepth -= 4; }},
        {"misaligned index offset", [](MeshFile& f) { f.meshes[1].indexDataByteOffset -= 1; }},
        {"index range past its block", [](MeshFile& f) { f.meshes[1].indexCount = 6; }},
        {"index count not a multiple of 3", [](MeshFile& f) { f.meshes[0].indexCount = 4; }},
        {"index past the vertex count", [](MeshFile& f) { f.indices[4] = 4; }},
        {"depth index past the vertex count", [](MeshFile& f) { f.indicesDepth[7] = 3; }},
        {"odd index block", [](MeshFile& f) { f.header.indexDataByteSize = 17; }},
        {"more vertices than 16-bit indices reach",
         [](MeshFile& f) {
             // The depth block gets room for kTooMany vertices plus three more. Mesh 0's depth
             // range grows to kTooMany, and mesh 1 is moved to start right after it, so the ranges
             // stay inside the block and only the vertex count breaks the rule.
             f.verticesDepth.resize((kTooMany + 3) * kStrideDepth, 0);
             f.meshes[0].vertexCountDepth = kTooMany;
             f.meshes[1].vertexDataByteOffsetDepth = kTooMany * kStrideDepth;
             f.SetSizes();
         }},
        {"unterminated name", [](MeshFile& f) { std::memset(f.materials[1].name, 'x', Model::kPathLength); }},
        {"unterminated path",
         [](MeshFile& f) { std::memset(f.materials[0].texNormalPath, 'a', Model::kPathLength); }},
        {"header longer than the file", [](MeshFile& f) { f.header.vertexDataByteSizeDepth += 12; }},
    };
    TempDir dir;
    for (const BadFile& bad : cases) {
        MeshFile file = SmallFile();
        bad.spoil(file);
        // Each case overwrites the same file, so every read sees only that case's change.
        WriteBytes(dir / "bad.qmx", file.Bytes());
        // A model that held a good file before drops it.
        Model model;
        WriteBytes(dir / "good.qmx", SmallFile().Bytes());
        // The model first holds a good file, so a refusal must also drop data that was already
        // loaded.
        ASSERT_TRUE(model.ReadBinaryFile((dir / "good.qmx").c_str()));
        EXPECT_FALSE(model.ReadBinaryFile((dir / "bad.qmx").c_str())) << bad.name;
        ExpectEmpty(model, bad.name);
        // LoadBinaryFile is checked on the same bad file and must leave the model empty as well.
        EXPECT_FALSE(model.LoadBinaryFile((dir / "bad.qmx").c_str())) << bad.name;
        ExpectEmpty(model, bad.name);
    }
}

// Cuts the file inside and at the edges of each block; no cut may load or leave data behind.
TEST(MeshFileReader, RefusesTruncationAtEveryBlockBoundary)
{
    TempDir dir;
    const MeshFile file = SmallFile();
    const std::string bytes = file.Bytes();
    const std::vector<size_t> boundaries = file.Boundaries();
    // Boundaries are the start offsets of the blocks, and the last entry equals the file size.
    ASSERT_EQ(boundaries.back(), bytes.size());
    for (size_t b = 0; b + 1 < boundaries.size(); ++b) {
        // Each block is cut at its start, one byte into it, and one byte before the next block.
        // For a block spanning offsets 100 to 160 the cuts are 100, 101 and 159.
        for (size_t cut : {boundaries[b], boundaries[b] + 1, boundaries[b + 1] - 1}) {
            WriteBytes(dir / "cut.qmx", bytes.substr(0, cut));
            Model model;
            EXPECT_FALSE(model.ReadBinaryFile((dir / "cut.qmx").c_str())) << "cut at " << cut;
            ExpectEmpty(model, "cut at " + std::to_string(cut));
        }
    }
    Model missing;
    EXPECT_FALSE(missing.ReadBinaryFile((dir / "missing.qmx").c_str()));
}

TEST(MeshFileReader, HugeCountsAllocateNothingLarge)
{
    // The largest uint32_t, in every size field the header has.
    constexpr uint32_t kHuge = 0xFFFFFFFFu;
    const std::vector<BadFile> cases = {
        {"mesh count", [](MeshFile& f) { f.header.meshCount = kHuge; }},
        {"material count", [](MeshFile& f) { f.header.materialCount = kHuge; }},
        {"vertex block", [](MeshFile& f) { f.header.vertexDataByteSize = kHuge; }},
        {"index block", [](MeshFile& f) { f.header.indexDataByteSize = kHuge - 1; }},
        {"depth vertex block", [](MeshFile& f) { f.header.vertexDataByteSizeDepth = kHuge; }},
        {"every count", [](MeshFile& f) {
             f.header.meshCount = f.header.materialCount = f.header.vertexDataByteSize = kHuge;
             f.header.indexDataByteSize = kHuge - 1;
             f.header.vertexDataByteSizeDepth = kHuge;
         }},
    };
    TempDir dir;
    for (const BadFile& bad : cases) {
        MeshFile file = SmallFile();
        bad.spoil(file);
        WriteBytes(dir / "huge.qmx", file.Bytes());
        Model model;
        // The maximum is reset and tracking is turned on only around the read, so nothing else the
        // test does is counted.
        g_LargestAllocation = 0;
        g_TrackAllocations = true;
        const bool read = model.ReadBinaryFile((dir / "huge.qmx").c_str());
        g_TrackAllocations = false;
        EXPECT_FALSE(read) << bad.name;
        // A reader that sized its arrays from the header before checking it against the file
        // length would ask for about 4 GiB here, far above the 64 KiB limit.
        EXPECT_LT(g_LargestAllocation.load(), 64u * 1024u) << bad.name;
        ExpectEmpty(model, bad.name);
    }
}

TEST(AssimpModelLoad, ExtensionChoosesTheReader)
{
    struct Name {
        const char* name;
        bool meshFile;
    };
    // Only the final extension of the last path component counts, with any letter case. A dot in a
    // directory name ("dir.qmx/file") does not make a mesh file, and "a.qmx.obj" goes to the
    // importer.
    for (const Name& n : std::vector<Name>{{"a.qmx", true},
                                           {"a.QMX", true},
                                           {"dir.x/a.Qmx", true},
                                           {"a.qmx.obj", false},
                                           {"a.qmxx", false},
                                           {"a.", false},
                                           {"noextension", false},
                                           {"dir.qmx/file", false}})
        EXPECT_EQ(AssimpModel::HasMeshFileExtension(n.name), n.meshFile) << n.name;

    TempDir dir;
    const MeshFile file = SmallFile();
    WriteBytes(dir / "upper.QMX", file.Bytes());
    // The same text under two names: the final ".obj" sends it to the importer, while ".Qmx" sends
    // it to the mesh-file reader.
    WriteBytes(dir / "text.qmx.obj", kObjTriangle);
    WriteBytes(dir / "text.Qmx", kObjTriangle);

    // Taken as stored: no optimiser pass renumbers the indices.
    AssimpModel own;
    ASSERT_TRUE(own.LoadCpuData((dir / "upper.QMX").c_str()));
    ExpectSameData(own, file);
    // The stored file name is the path exactly as it was passed in.
    EXPECT_EQ(own.GetFileName(), dir / "upper.QMX");

    AssimpModel imported;
    ASSERT_TRUE(imported.LoadCpuData((dir / "text.qmx.obj").c_str()));
    ASSERT_EQ(imported.GetMeshes().size(), 1u);
    // The importer writes its own kVertexStride into both the model and the mesh record.
    EXPECT_EQ(imported.GetVertexStride(), AssimpModel::kVertexStride);
    EXPECT_EQ(imported.GetMeshes()[0].vertexStride, AssimpModel::kVertexStride);

    // Text behind a mesh-file extension goes to the own reader, which refuses it.
    AssimpModel wrong;
    EXPECT_FALSE(wrong.LoadCpuData((dir / "text.Qmx").c_str()));
    ExpectEmpty(wrong, "text.Qmx");
    // The file name is kept even when the read is refused.
    EXPECT_EQ(wrong.GetFileName(), dir / "text.Qmx");
}

TEST(AssimpModelLoad, MoveLeavesTheSourceEmpty)
{
    TempDir dir;
    const MeshFile file = SmallFile();
    WriteBytes(dir / "m.qmx", file.Bytes());
    AssimpModel source;
    ASSERT_TRUE(source.LoadCpuData((dir / "m.qmx").c_str()));
    // Gives the source state beyond its loaded data before it is moved.
    source.SetupPlacement(1);
    std::vector<AssimpModel> list;
    list.push_back(std::move(source));
    list.emplace_back();
    list.emplace_back(); // grows the list and moves the first model again
    ExpectSameData(list[0], file);
    EXPECT_EQ(list[0].GetFileName(), dir / "m.qmx");
    // A moved-from model is emptied completely, its file name included.
    ExpectEmpty(source, "moved-from");
    EXPECT_TRUE(source.GetFileName().empty());
}

TEST(ComputeBoundingBoxes, MeshAndModelBoxes)
{
    // Mesh 0: positions at offset 0 of a 56-byte stride; mesh 1 has no vertices.
    TestModel model;
    // Mesh 1 has no vertices, so its box has to be handled without positions.
    model.m_Meshes = {MeshAt(0, 0, 3, 0, 0), MeshAt(0, 3, 0, 0, 0)};
    model.m_Header.meshCount = 2;
    const float positions[3][3] = {{1, 2, 3}, {-4, 5, 0.5f}, {2, -1, 7}};
    model.m_VertexData.assign(3 * kStride, 0);
    for (int v = 0; v < 3; ++v)
        std::memcpy(model.m_VertexData.data() + v * kStride, positions[v], 12);
    model.ComputeBoundingBoxes();
    const auto& meshes = model.GetMeshes();
    // The mesh box is the per-axis extreme of the three positions: min x = min(1, -4, 2) = -4, min
    // y = -1, min z = min(3, 0.5, 7) = 0.5, max y = 5.
    EXPECT_EQ(meshes[0].boundsMin.x, -4.0f);
    EXPECT_EQ(meshes[0].boundsMin.y, -1.0f);
    EXPECT_EQ(meshes[0].boundsMin.z, 0.5f);
    EXPECT_EQ(meshes[0].boundsMax.x, 2.0f);
    EXPECT_EQ(meshes[0].boundsMax.y, 5.0f);
    EXPECT_EQ(meshes[0].boundsMax.z, 7.0f);
    // A mesh with no vertices gets a zero box and not an infinite one.
    for (float c : {meshes[1].boundsMin.x, meshes[1].boundsMin.y, meshes[1].boundsMax.z})
        EXPECT_EQ(c, 0.0f);
    // The empty mesh pulls the model box to the origin: min z 0, not 0.5.
    EXPECT_EQ(model.GetHeader().boundsMin.z, 0.0f);
    EXPECT_EQ(model.GetHeader().boundsMin.x, -4.0f);
    EXPECT_EQ(model.GetHeader().boundsMax.z, 7.0f);

    // A model with no meshes also ends with a zero box. The +infinity minimum checked in
    // ExpectEmpty belongs to a refused read, not to ComputeBoundingBoxes.
    TestModel none;
    none.ComputeBoundingBoxes();
    EXPECT_EQ(none.GetHeader().boundsMin.x, 0.0f);
    EXPECT_EQ(none.GetHeader().boundsMax.x, 0.0f);
}

} // namespace
