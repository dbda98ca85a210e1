// Loads through the model cache against loads of their own: the header, every
// mesh and material record, every vertex and index byte of both streams, the
// strides and the name, for every scene file and for files that fail.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MeshFileBuilder.h"
#include "ModelTestSupport.h"
#include "demo/ModelCache.h"

namespace {

// Lengths must match first, and memcmp is only reached for non-empty vectors, so it never gets the
// data() of an empty vector; each array is compared as raw bytes, not element by element.
template <typename T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Checks that a model filled only on the CPU side matches a reference load, with `what` naming the
// case in each failure. The last two checks show that a CPU-only load made no material descriptors
// and no vertex buffer resource.
void ExpectSameCpuData(const AssimpModel& actual, const AssimpModel& expected, const std::string& what)
{
    // The headers are compared as raw bytes, so any padding inside Model::FileHeader must match as
    // well as the fields.
    EXPECT_EQ(std::memcmp(&actual.GetHeader(), &expected.GetHeader(), sizeof(Model::FileHeader)), 0) << what;
    EXPECT_TRUE(SameBytes(actual.GetMeshes(), expected.GetMeshes())) << what << ": mesh records";
    EXPECT_TRUE(SameBytes(actual.GetMaterials(), expected.GetMaterials())) << what << ": material records";
    EXPECT_TRUE(SameBytes(actual.GetVertexData(), expected.GetVertexData())) << what << ": vertices";
    EXPECT_TRUE(SameBytes(actual.GetIndexData(), expected.GetIndexData())) << what << ": indices";
    EXPECT_TRUE(SameBytes(actual.GetVertexDataDepth(), expected.GetVertexDataDepth())) << what << ": depth vertices";
    EXPECT_TRUE(SameBytes(actual.GetIndexDataDepth(), expected.GetIndexDataDepth())) << what << ": depth indices";
    EXPECT_EQ(actual.GetVertexStride(), expected.GetVertexStride()) << what;
    EXPECT_EQ(actual.GetVertexStrideDepth(), expected.GetVertexStrideDepth()) << what;
    EXPECT_EQ(actual.GetFileName(), expected.GetFileName()) << what;
    EXPECT_EQ(actual.GetMaterialDescriptorCount(), 0u) << what;
    EXPECT_EQ(actual.GetVertexBuffer().GetResource(), nullptr) << what;
}

// Each scene file is fetched three times through one cache and compared with a load that bypasses
// the cache.
TEST(ModelCache, EveryCopyOfEverySceneFileEqualsALoadOfItsOwn)
{
    ModelCache cache;
    for (const std::string& file : SceneModelFiles()) {
        const std::string path = SceneModelPath(file);
        AssimpModel own;
        ASSERT_TRUE(own.LoadCpuData(path.c_str())) << file;
        // A model with no vertices would make the comparisons below pass on empty data.
        ASSERT_FALSE(own.GetVertexData().empty()) << file;
        for (int copy = 0; copy < 3; ++copy) {
            // TestModel is used here because the test writes straight into its m_ arrays below.
            TestModel cached;
            ASSERT_TRUE(cache.LoadCpuData(cached, path.c_str())) << file;
            ExpectSameCpuData(cached, own, file + " copy " + std::to_string(copy));
            // Whatever a copy's owner does to its arrays stays with it.
            std::fill(cached.m_VertexData.begin(), cached.m_VertexData.end(), uint8_t(0xAB));
            std::fill(cached.m_IndexDataDepth.begin(), cached.m_IndexDataDepth.end(), uint16_t(1));
            // The next copy must still match `own`, which shows the cache hands out copies and no
            // copy shares arrays with the cache or with an earlier copy. Indexing mesh 0 relies on
            // every scene file having at least one mesh.
            cached.m_Meshes[0].indexCount = 0;
        }
    }
    // Three loads of each path must leave one cache entry per distinct scene file.
    EXPECT_EQ(cache.GetFileCount(), SceneModelFiles().size());
}

// A model that already holds one file is reloaded with another, and nothing of the first load may
// remain.
TEST(ModelCache, AModelThatHeldAnotherFileEndsAsAFreshLoad)
{
    ModelCache cache;
    AssimpModel own;
    ASSERT_TRUE(own.LoadCpuData(SceneModelPath("monitor6.obj").c_str()));
    AssimpModel reused;
    ASSERT_TRUE(cache.LoadCpuData(reused, SceneModelPath("minion1.obj").c_str()));
    // Gives the model state beyond its CPU arrays before the reload.
    reused.SetupPlacement(1);
    ASSERT_TRUE(cache.LoadCpuData(reused, SceneModelPath("monitor6.obj").c_str()));
    ExpectSameCpuData(reused, own, "reused");
}

TEST(ModelCache, FailedFilesFailForEveryCopyAndLeaveEmptyModels)
{
    TempDir dir;
    using namespace meshfile;
    // Only this intact file is expected to load; the others below fail for different reasons.
    WriteBytes(dir / "small.qmx", SmallFile().Bytes());
    MeshFile spoiled = SmallFile();
    // The second mesh points past the material table, so the mesh-file reader refuses the file.
    spoiled.meshes[1].materialIndex = 5;
    WriteBytes(dir / "bad.qmx", spoiled.Bytes());
    // The file has a scene extension but content that is not a scene. The explicit length keeps
    // the embedded non-text bytes in the string.
    WriteBytes(dir / "noise.obj", std::string("\x01\x02 not a scene \xff", 17));

    struct Case {
        std::string path;
        bool loads;
    };
    // Covers a refused mesh file, a missing path with each extension, and unreadable text.
    const std::vector<Case> cases = {
        {dir / "small.qmx", true},
        {dir / "bad.qmx", false},
        {dir / "missing.qmx", false},
        {dir / "missing.obj", false},
        {dir / "noise.obj", false},
    };
    ModelCache cache;
    for (const Case& c : cases) {
        AssimpModel own;
        // Checks each expected outcome against a load that bypasses the cache, so `own` is the
        // reference for both the success and the failure cases.
        ASSERT_EQ(own.LoadCpuData(c.path.c_str()), c.loads) << c.path;
        for (int copy = 0; copy < 2; ++copy) {
            // A model that held a scene file before.
            AssimpModel cached;
            // Fills the model first, so a failed load has to clear what it held.
            ASSERT_TRUE(cache.LoadCpuData(cached, SceneModelPath("monitor6.obj").c_str()));
            // The second pass checks that a failed path stays failed and is not later served as a
            // success.
            EXPECT_EQ(cache.LoadCpuData(cached, c.path.c_str()), c.loads) << c.path;
            // On failure `own` is empty, so this compares the cached model with that empty state.
            ExpectSameCpuData(cached, own, c.path + " copy " + std::to_string(copy));
            if (!c.loads) {
                EXPECT_TRUE(cached.GetMeshes().empty()) << c.path;
            }
        }
    }
}

} // namespace
