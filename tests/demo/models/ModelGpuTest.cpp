// The GPU step of a model on the recording device: four buffers with the
// sizes of the header and the bytes of the CPU blocks, the blocks dropped
// afterwards, and nothing created for a refused file.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "MeshFileBuilder.h"
#include "UploadRecordingDevice.h"
#include "demo/ModelCache.h"
#include "engine/resources/TextureManager.h"

namespace {

using namespace meshfile;

// Starts the recording device before each test and points the texture manager at the asset
// textures; TearDown stops the device.
class ModelGpuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Device = restest::StartDevice<restest::UploadRecordingDevice>();
        const std::string root = AssetDir() + "/Textures/";
        // The texture manager takes a wide-string root, so the path is widened one char at a time.
        TextureManager::Initialize(std::wstring(root.begin(), root.end()));
    }
    void TearDown() override { restest::StopDevice(); }

    // Returns the bytes the recording device saw uploaded into this buffer's resource.
    std::vector<uint8_t> Uploaded(const GpuBuffer& buffer) const { return m_Device->Uploaded(buffer.GetResource()); }

    restest::UploadRecordingDevice* m_Device = nullptr;
};

// Views an array, such as 16-bit indices, as bytes so it can be compared with recorded uploads.
template <typename T>
std::vector<uint8_t> AsBytes(const std::vector<T>& values)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(values.data());
    return std::vector<uint8_t>(bytes, bytes + values.size() * sizeof(T));
}

TEST_F(ModelGpuTest, MeshFileBecomesFourBuffersAndDropsItsBlocks)
{
    TempDir dir;
    const MeshFile file = SmallFile();
    WriteBytes(dir / "small.qmx", file.Bytes());
    AssimpModel model;
    ASSERT_TRUE(model.Load((dir / "small.qmx").c_str()));

    struct Expected {
        const GpuBuffer& buffer;
        uint32_t elements;
        uint32_t elementSize;
        std::vector<uint8_t> bytes;
    };
    // SmallFile holds 7 vertices and 9 indices in each stream, and indices are 2 bytes each.
    const std::vector<Expected> buffers = {
        {model.GetVertexBuffer(), 7, kStride, file.vertices},
        {model.GetIndexBuffer(), 9, 2, AsBytes(file.indices)},
        {model.GetVertexBufferDepth(), 7, kStrideDepth, file.verticesDepth},
        {model.GetIndexBufferDepth(), 9, 2, AsBytes(file.indicesDepth)},
    };
    for (const Expected& e : buffers) {
        ASSERT_NE(e.buffer.GetResource(), nullptr);
        EXPECT_EQ(e.buffer.GetElementCount(), e.elements);
        EXPECT_EQ(e.buffer.GetElementSize(), e.elementSize);
        EXPECT_EQ(Uploaded(e.buffer), e.bytes);
    }
    EXPECT_EQ(model.GetVertexStride(), kStride);
    EXPECT_EQ(model.GetVertexStrideDepth(), kStrideDepth);
    // After the upload, the CPU copies of all four streams are released.
    EXPECT_TRUE(model.GetVertexData().empty() && model.GetIndexData().empty());
    EXPECT_TRUE(model.GetVertexDataDepth().empty() && model.GetIndexDataDepth().empty());
    // The tables stay for the draws.
    EXPECT_EQ(model.GetMeshes().size(), 2u);
    // The mesh and material tables remain, and the small file's materials produce twelve
    // descriptors.
    EXPECT_EQ(model.GetMaterialDescriptorCount(), 12u);
    // Through the texture manager: models/stone (a TGA) and its normal map
    // exist; its specular map falls back to the default.
    auto srvOf = [](const wchar_t* name, bool sRGB) { return TextureManager::LoadTexture(name, sRGB)->GetSRV().ptr; };
    ASSERT_TRUE(TextureManager::LoadTexture(L"models/stone", true)->IsValid());
    const D3D12_CPU_DESCRIPTOR_HANDLE* stone = model.GetMaterialDescriptors(0);
    EXPECT_EQ(stone[0].ptr, srvOf(L"models/stone", true));
    EXPECT_EQ(stone[1].ptr, srvOf(L"default_specular", true));
    EXPECT_EQ(stone[3].ptr, srvOf(L"models/stone_normal", false));
    // These checks show the fallback is not the same view as the model's own textures.
    EXPECT_NE(stone[0].ptr, stone[1].ptr);
    EXPECT_NE(stone[0].ptr, stone[3].ptr);
    EXPECT_EQ(model.GetMaterialDescriptors(1)[3].ptr, srvOf(L"default_normal", false));
    // Only material 1 of the small file is marked as a cutout.
    EXPECT_FALSE(model.IsMaterialCutout(0));
    EXPECT_TRUE(model.IsMaterialCutout(1));

    // A move hands the buffers over and leaves the source without them.
    ID3D12Resource* vertexResource = model.GetVertexBuffer().GetResource();
    // Moving hands the same resource to the new model and leaves the source with none, the depth
    // index buffer included.
    AssimpModel moved(std::move(model));
    EXPECT_EQ(moved.GetVertexBuffer().GetResource(), vertexResource);
    EXPECT_EQ(model.GetVertexBuffer().GetResource(), nullptr);
    EXPECT_EQ(model.GetIndexBufferDepth().GetResource(), nullptr);
}

// Load uploads the same optimised streams that LoadCpuData leaves in the CPU arrays, byte for
// byte.
TEST_F(ModelGpuTest, ImportedModelUploadsItsOptimisedStreams)
{
    AssimpModel cpu;
    ASSERT_TRUE(cpu.LoadCpuData(SceneModelPath("monitor6.obj").c_str()));
    AssimpModel model;
    ASSERT_TRUE(model.Load(SceneModelPath("monitor6.obj").c_str()));
    EXPECT_EQ(Uploaded(model.GetVertexBuffer()), cpu.GetVertexData());
    EXPECT_EQ(Uploaded(model.GetIndexBuffer()), AsBytes(cpu.GetIndexData()));
    EXPECT_EQ(Uploaded(model.GetVertexBufferDepth()), cpu.GetVertexDataDepth());
    EXPECT_EQ(Uploaded(model.GetIndexBufferDepth()), AsBytes(cpu.GetIndexDataDepth()));
    EXPECT_EQ(model.GetVertexBuffer().GetElementSize(), 56u);
    // The vertex count is the vertex block size divided by the 56-byte stride.
    EXPECT_EQ(model.GetVertexBuffer().GetElementCount(), cpu.GetHeader().vertexDataByteSize / 56);
}

// Copies through the cache upload buffers of their own with the sizes and
// bytes a load of its own uploads, and get the same texture views.
TEST_F(ModelGpuTest, CachedCopiesUploadWhatALoadOfItsOwnUploads)
{
    // Each copy must get its own resources, unlike `own` and unlike the other copy, yet hold the
    // same sizes, bytes and texture views.
    ModelCache cache;
    for (const std::string& file : SceneModelFiles()) {
        const std::string path = SceneModelPath(file);
        AssimpModel own;
        ASSERT_TRUE(own.Load(path.c_str())) << file;
        AssimpModel copies[2];
        for (AssimpModel& copy : copies)
            ASSERT_TRUE(cache.Load(copy, path.c_str())) << file;
        for (int c = 0; c < 2; ++c) {
            const AssimpModel& copy = copies[c];
            const std::string what = file + " copy " + std::to_string(c);
            const GpuBuffer* ownBuffers[] = {&own.GetVertexBuffer(), &own.GetIndexBuffer(),
                                             &own.GetVertexBufferDepth(), &own.GetIndexBufferDepth()};
            const GpuBuffer* copyBuffers[] = {&copy.GetVertexBuffer(), &copy.GetIndexBuffer(),
                                              &copy.GetVertexBufferDepth(), &copy.GetIndexBufferDepth()};
            // Index 1 - c selects the other of the two copies.
            const GpuBuffer* otherBuffers[] = {&copies[1 - c].GetVertexBuffer(), &copies[1 - c].GetIndexBuffer(),
                                               &copies[1 - c].GetVertexBufferDepth(),
                                               &copies[1 - c].GetIndexBufferDepth()};
            for (int b = 0; b < 4; ++b) {
                ASSERT_NE(copyBuffers[b]->GetResource(), nullptr) << what << " buffer " << b;
                EXPECT_NE(copyBuffers[b]->GetResource(), ownBuffers[b]->GetResource()) << what << " buffer " << b;
                EXPECT_NE(copyBuffers[b]->GetResource(), otherBuffers[b]->GetResource()) << what << " buffer " << b;
                EXPECT_EQ(copyBuffers[b]->GetElementCount(), ownBuffers[b]->GetElementCount()) << what << " buffer " << b;
                EXPECT_EQ(copyBuffers[b]->GetElementSize(), ownBuffers[b]->GetElementSize()) << what << " buffer " << b;
                EXPECT_EQ(copyBuffers[b]->GetBufferSize(), ownBuffers[b]->GetBufferSize()) << what << " buffer " << b;
                // A non-empty upload keeps the equality below from passing on two empty
                // recordings.
                EXPECT_FALSE(Uploaded(*copyBuffers[b]).empty()) << what << " buffer " << b;
                EXPECT_EQ(Uploaded(*copyBuffers[b]), Uploaded(*ownBuffers[b])) << what << " buffer " << b;
            }
            EXPECT_EQ(copy.GetVertexStride(), own.GetVertexStride()) << what;
            EXPECT_EQ(copy.GetVertexStrideDepth(), own.GetVertexStrideDepth()) << what;
            EXPECT_TRUE(copy.GetVertexData().empty() && copy.GetIndexDataDepth().empty()) << what;
            ASSERT_EQ(copy.GetMaterialDescriptorCount(), own.GetMaterialDescriptorCount()) << what;
            // Descriptors are compared slot by slot for every material, so the copies share the
            // texture views of the load that bypasses the cache.
            for (uint32_t m = 0; m < own.GetHeader().materialCount; ++m) {
                EXPECT_EQ(copy.IsMaterialCutout(m), own.IsMaterialCutout(m)) << what << " material " << m;
                for (uint32_t d = 0; d < Model::kDescriptorsPerMaterial; ++d)
                    EXPECT_EQ(copy.GetMaterialDescriptors(m)[d].ptr, own.GetMaterialDescriptors(m)[d].ptr)
                        << what << " material " << m;
            }
        }
    }
}

// Neither a refused mesh file nor a missing scene file may create any GPU resource.
TEST_F(ModelGpuTest, RefusedFileCreatesNothing)
{
    TempDir dir;
    MeshFile file = SmallFile();
    file.meshes[1].materialIndex = 5;
    WriteBytes(dir / "bad.qmx", file.Bytes());
    AssimpModel model;
    EXPECT_FALSE(model.Load((dir / "bad.qmx").c_str()));
    // A missing .obj path goes through the importer and must fail the same way.
    EXPECT_FALSE(model.Load((dir / "missing.obj").c_str()));
    EXPECT_EQ(model.GetVertexBuffer().GetResource(), nullptr);
    EXPECT_EQ(model.GetIndexBuffer().GetResource(), nullptr);
    EXPECT_EQ(model.GetMaterialDescriptorCount(), 0u);
    // The recording device's m_ClearValues stays empty only when no resource was created.
    EXPECT_TRUE(m_Device->m_ClearValues.empty()) << "no resource may be created";
}

} // namespace
