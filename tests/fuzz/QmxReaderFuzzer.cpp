// libFuzzer target for the reader of the program's own ".qmx" mesh files:
// any bytes go through Model::LoadBinaryFile, with the GPU step recorded on
// the CPU. An accepted model must draw inside its buffers: every mesh's index
// range lies in the index block and every index, moved by the mesh's base
// vertex, names a vertex of the buffer, in both streams. Every buffer's
// initial data and every texture name is read in full, so a size that lets
// the reader past its arrays shows up under ASan.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzInputFile.h"
#include "demo/Model.h"
#include "engine/resources/TextureManager.h"

namespace {

volatile uint8_t g_Sink;

void Touch(const void* data, size_t bytes)
{
    const auto* p = static_cast<const uint8_t*>(data);
    uint8_t sum = 0;
    for (size_t i = 0; i < bytes; ++i)
        sum += p[i];
    g_Sink = sum;
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// One stream as the draws see it: the buffer's element count comes from the
// header size and the first mesh's stride, the base vertex from each mesh's
// own offset.
void CheckStreamDraws(const Model& model, const std::vector<uint16_t>& indices, uint32_t blockBytes,
                      Model::Stream stream)
{
    const bool full = stream == Model::Stream::Full;
    const uint32_t stride = full ? model.GetVertexStride() : model.GetVertexStrideDepth();
    Check(stride != 0);
    const uint64_t vertexCount = blockBytes / stride;
    for (const Model::MeshRecord& mesh : model.GetMeshes()) {
        const uint64_t first = mesh.indexDataByteOffset / sizeof(uint16_t);
        Check(first + mesh.indexCount <= indices.size());
        const uint64_t base = (full ? mesh.vertexDataByteOffset : mesh.vertexDataByteOffsetDepth) / stride;
        for (uint64_t i = first; i < first + mesh.indexCount; ++i)
            Check(base + indices[i] < vertexCount);
    }
}

} // namespace

// The GPU step, recorded: a buffer reads its initial data in full.
GpuBuffer::~GpuBuffer() = default;
void GpuBuffer::Destroy() {}
bool GpuBuffer::Create(const std::wstring&, uint32_t elementCount, uint32_t elementSize, const void* initialData)
{
    const uint64_t bytes = uint64_t(elementCount) * elementSize;
    Check(bytes == 0 || initialData != nullptr);
    Touch(initialData, static_cast<size_t>(bytes));
    return true;
}
void ByteAddressBuffer::CreateViews() {}
StructuredBuffer::~StructuredBuffer() = default;
void StructuredBuffer::Destroy() {}
void StructuredBuffer::CreateViews() {}

// Every name loads, except the ones the fallbacks ask for first, so that the
// whole chain runs.
ManagedTexture* TextureManager::LoadTexture(const std::wstring& baseName, bool)
{
    static ManagedTexture found(L"found");
    static ManagedTexture missing(L"missing");
    missing.MarkInvalid();
    Touch(baseName.data(), baseName.size() * sizeof(wchar_t));
    return baseName.size() % 2 ? &missing : &found;
}
void Texture::Destroy() {}
void ManagedTexture::MarkInvalid()
{
    m_IsValid = false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzInputFile file("qmx");
    file.Write(data, size);

    Model model;
    if (!model.ReadBinaryFile(file.Path()))
        return 0;
    const Model::FileHeader& header = model.GetHeader();
    Check(model.GetMeshes().size() == header.meshCount && model.GetMaterials().size() == header.materialCount);
    for (const Model::MeshRecord& mesh : model.GetMeshes())
        Check(mesh.materialIndex < header.materialCount);
    CheckStreamDraws(model, model.GetIndexData(), header.vertexDataByteSize, Model::Stream::Full);
    CheckStreamDraws(model, model.GetIndexDataDepth(), header.vertexDataByteSizeDepth, Model::Stream::Depth);

    // The rest of LoadBinaryFile: upload, then the material textures.
    model.CreateGpuBuffers();
    Check(model.GetMaterialDescriptorCount() == size_t(header.materialCount) * Model::kDescriptorsPerMaterial);
    for (uint32_t i = 0; i < header.materialCount; ++i)
        g_Sink = model.IsMaterialCutout(i);
    return 0;
}
