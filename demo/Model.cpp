/*
 * Implements the Model file reader, its validation, the GPU upload and the material and bounds
 * set-up. ReadBinaryFile checks the header against the file length, reads the tables and the four
 * CPU blocks, and keeps them only if ValidateCpuData accepts them. CreateGpuBuffers uploads those
 * blocks, empties them and then fills the six texture views and the cut-out flag of each material.
 * Move operations hand over every member and leave the source equal to a fresh model, while
 * CopyCpuDataFrom gives a second model only the CPU-step state.
 */
#include "demo/Model.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <fstream>
#include <limits>
#include <utility>

#include "engine/resources/TextureManager.h"

namespace {

// A material is cut-out when its diffuse path contains any of these substrings anywhere, so
// "foliage/plant_01" matches "plant".
constexpr const char* kCutoutMarkers[] = {"thorn", "plant", "chain"};
constexpr const char* kDiffuseFallback = "white";
constexpr const char* kSpecularSuffix = "_specular";
constexpr const char* kSpecularFallback = "default_specular";
constexpr const char* kNormalSuffix = "_normal";
constexpr const char* kNormalFallback = "default_normal";

constexpr uint64_t kHeaderBytes = sizeof(Model::FileHeader);
constexpr uint64_t kMeshRecordBytes = sizeof(Model::MeshRecord);
constexpr uint64_t kMaterialRecordBytes = sizeof(Model::MaterialRecord);
constexpr uint32_t kIndexBytes = sizeof(uint16_t);

// An inverted box, min at +infinity and max at -infinity, so taking min or max with any real point
// yields that point: min(inf, 3) is 3.
Model::FileHeader EmptyHeader()
{
    Model::FileHeader header = {};
    const float inf = std::numeric_limits<float>::infinity();
    header.boundsMin = {inf, inf, inf, 0.0f};
    header.boundsMax = {-inf, -inf, -inf, 0.0f};
    return header;
}

// Texture names are 8-bit text, widened byte by byte for the manager.
Model::TextureView LoadManagedTexture(const std::string& name, bool sRGB)
{
    std::wstring wideName;
    for (char c : name)
        wideName.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    const ManagedTexture* texture = TextureManager::LoadTexture(wideName, sRGB);
    return {texture->IsValid(), texture->GetSRV()};
}

bool IsTerminated(const char (&field)[Model::kPathLength])
{
    // Later code builds std::string from these fields and runs strstr on them, so a NUL must occur
    // within the 128 bytes for those reads to stay inside the field.
    return std::memchr(field, '\0', Model::kPathLength) != nullptr;
}

bool MaterialTextIsTerminated(const Model::MaterialRecord& material)
{
    return IsTerminated(material.texDiffusePath) && IsTerminated(material.texSpecularPath) &&
           IsTerminated(material.texEmissivePath) && IsTerminated(material.texNormalPath) &&
           IsTerminated(material.texLightmapPath) && IsTerminated(material.texReflectionPath) &&
           IsTerminated(material.name);
}

// A vertex range must start on a vertex boundary and end inside its block.
bool VertexRangeFits(uint32_t offset, uint32_t count, uint32_t stride, uint64_t blockBytes)
{
    // Callers reject a zero stride first; this modulo would otherwise divide by zero.
    if (offset % stride != 0)
        return false;
    // The arithmetic is 64-bit so a large offset cannot wrap. With offset 0xFFFFFFF0, count 2 and
    // stride 32, the end is about 4 GiB and is rejected rather than wrapping to a small value.
    return static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) * stride <= blockBytes;
}

bool IndicesBelow(const std::vector<uint16_t>& indices, uint32_t first, uint32_t count, uint32_t vertexCount)
{
    // The range check in MeshIsValid must already have passed, since this reads count elements
    // from first with no bounds check.
    const uint16_t* begin = indices.data() + first;
    return std::all_of(begin, begin + count, [vertexCount](uint16_t index) { return index < vertexCount; });
}

bool MeshIsValid(const Model::MeshRecord& mesh, const Model::FileHeader& header, const std::vector<uint16_t>& indices,
                 const std::vector<uint16_t>& indicesDepth)
{
    if (mesh.materialIndex >= header.materialCount)
        return false;
    // Indices are 16-bit, so 65536 vertices is the most a mesh can address.
    if (mesh.vertexCount > Model::kMaxMeshVertices || mesh.vertexCountDepth > Model::kMaxMeshVertices)
        return false;
    if (!VertexRangeFits(mesh.vertexDataByteOffset, mesh.vertexCount, mesh.vertexStride, header.vertexDataByteSize))
        return false;
    if (!VertexRangeFits(mesh.vertexDataByteOffsetDepth, mesh.vertexCountDepth, mesh.vertexStrideDepth,
                         header.vertexDataByteSizeDepth))
        return false;
    // A count that is a multiple of 3 means whole triangles; an even byte offset means the range
    // starts on a 16-bit index.
    if (mesh.indexCount % 3 != 0 || mesh.indexDataByteOffset % kIndexBytes != 0)
        return false;
    if (static_cast<uint64_t>(mesh.indexDataByteOffset) + static_cast<uint64_t>(mesh.indexCount) * kIndexBytes >
        header.indexDataByteSize)
        return false;
    // Both streams share one index range. Each copy is checked against its own stream's vertex
    // count, so a depth index must also be below vertexCountDepth.
    const uint32_t first = mesh.indexDataByteOffset / kIndexBytes;
    return IndicesBelow(indices, first, mesh.indexCount, mesh.vertexCount) &&
           IndicesBelow(indicesDepth, first, mesh.indexCount, mesh.vertexCountDepth);
}

template <typename T>
bool ReadBlock(std::ifstream& file, std::vector<T>& block, uint64_t bytes)
{
    // Sizes to whole elements only; callers pass an index size already checked to be even, so no
    // byte is left over.
    block.assign(static_cast<size_t>(bytes / sizeof(T)), T{});
    // An empty block skips the read, so data() of an empty vector is never written through.
    if (bytes == 0)
        return true;
    file.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(bytes));
    // A short read means the file ended early; gcount gives the bytes actually delivered.
    return static_cast<uint64_t>(file.gcount()) == bytes;
}

} // namespace

Model::Model() : m_Header(EmptyHeader()) {}

Model::~Model() = default;

Model::Model(Model&& other) noexcept : m_Header(EmptyHeader())
{
    MoveFrom(other);
}

Model& Model::operator=(Model&& other) noexcept
{
    if (this != &other) {
        // The self-move check keeps Clear from wiping a model that is both source and target.
        Clear();
        MoveFrom(other);
    }
    return *this;
}

void Model::MoveFrom(Model& other) noexcept
{
    m_Header = std::exchange(other.m_Header, EmptyHeader());
    m_Meshes = std::move(other.m_Meshes);
    m_PlacementOffset = std::exchange(other.m_PlacementOffset, DirectX::XMFLOAT3(0.0f, 0.0f, 0.0f));
    m_PlacementRecord = std::move(other.m_PlacementRecord);
    m_Placement = std::move(other.m_Placement);
    m_Materials = std::move(other.m_Materials);
    m_VertexData = std::move(other.m_VertexData);
    m_IndexData = std::move(other.m_IndexData);
    m_VertexDataDepth = std::move(other.m_VertexDataDepth);
    m_IndexDataDepth = std::move(other.m_IndexDataDepth);
    // Buffers move by sharing the resource; the source then drops its share.
    m_VertexBuffer = std::exchange(other.m_VertexBuffer, StructuredBuffer());
    m_IndexBuffer = std::exchange(other.m_IndexBuffer, ByteAddressBuffer());
    m_VertexBufferDepth = std::exchange(other.m_VertexBufferDepth, StructuredBuffer());
    m_IndexBufferDepth = std::exchange(other.m_IndexBufferDepth, ByteAddressBuffer());
    m_VertexStride = std::exchange(other.m_VertexStride, 0u);
    m_VertexStrideDepth = std::exchange(other.m_VertexStrideDepth, 0u);
    m_MaterialDescriptors = std::move(other.m_MaterialDescriptors);
    m_MaterialIsCutout = std::move(other.m_MaterialIsCutout);
    // The moved-from vectors are left valid but unspecified by std::move; clearing them makes the
    // source match a fresh model.
    other.m_Meshes.clear();
    other.m_Materials.clear();
    other.m_VertexData.clear();
    other.m_IndexData.clear();
    other.m_VertexDataDepth.clear();
    other.m_IndexDataDepth.clear();
    other.m_MaterialDescriptors.clear();
    other.m_MaterialIsCutout.clear();
}

void Model::Clear()
{
    m_Header = EmptyHeader();
    m_Meshes = {};
    m_PlacementOffset = {0.0f, 0.0f, 0.0f};
    m_PlacementRecord.reset();
    m_Placement.reset();
    m_Materials = {};
    m_VertexData = {};
    m_IndexData = {};
    m_VertexDataDepth = {};
    m_IndexDataDepth = {};
    // Destroy releases this model's GPU buffers; the CPU vectors are reset by assignment above.
    m_VertexBuffer.Destroy();
    m_IndexBuffer.Destroy();
    m_VertexBufferDepth.Destroy();
    m_IndexBufferDepth.Destroy();
    m_VertexStride = 0;
    m_VertexStrideDepth = 0;
    m_MaterialDescriptors = {};
    m_MaterialIsCutout = {};
}

void Model::CopyCpuDataFrom(const Model& source)
{
    // Clear runs first, so GPU buffers, placement, descriptors and cut-out flags stay reset and
    // are not copied.
    Clear();
    m_Header = source.m_Header;
    m_Meshes = source.m_Meshes;
    m_Materials = source.m_Materials;
    m_VertexData = source.m_VertexData;
    m_IndexData = source.m_IndexData;
    m_VertexDataDepth = source.m_VertexDataDepth;
    m_IndexDataDepth = source.m_IndexDataDepth;
    m_VertexStride = source.m_VertexStride;
    m_VertexStrideDepth = source.m_VertexStrideDepth;
}

bool Model::Load(const char* fileName)
{
    // The base Load reads only the binary layout; being virtual, a derived model can read another
    // format.
    return LoadBinaryFile(fileName);
}

bool Model::LoadBinaryFile(const char* fileName)
{
    if (!ReadBinaryFile(fileName))
        return false;
    CreateGpuBuffers();
    return true;
}

bool Model::ReadBinaryFile(const char* fileName)
{
    Clear();
    // Opening at the end lets tellg report the file length before any data is read.
    std::ifstream file(fileName, std::ios::binary | std::ios::ate);
    if (!file)
        return false;
    const std::streamoff length = file.tellg();
    file.seekg(0);
    if (length < static_cast<std::streamoff>(kHeaderBytes))
        return false;

    FileHeader header;
    file.read(reinterpret_cast<char*>(&header), kHeaderBytes);
    // Both index blocks are read as 16-bit elements, so an odd byte size is rejected here, before
    // ReadBlock sizes anything.
    if (!file || header.meshCount == 0 || header.indexDataByteSize % kIndexBytes != 0)
        return false;

    // Every block the header declares must lie in the file before anything is allocated.
    const uint64_t declared = kHeaderBytes + header.meshCount * kMeshRecordBytes +
                              header.materialCount * kMaterialRecordBytes + header.vertexDataByteSize +
                              2ull * header.indexDataByteSize + header.vertexDataByteSizeDepth;
    if (declared > static_cast<uint64_t>(length))
        return false;

    m_Header = header;
    m_Meshes.resize(header.meshCount);
    m_Materials.assign(header.materialCount, MaterialRecord{});
    file.read(reinterpret_cast<char*>(m_Meshes.data()), static_cast<std::streamsize>(header.meshCount * kMeshRecordBytes));
    if (header.materialCount != 0)
        file.read(reinterpret_cast<char*>(m_Materials.data()),
                  static_cast<std::streamsize>(header.materialCount * kMaterialRecordBytes));
    const bool read = file && ReadBlock(file, m_VertexData, header.vertexDataByteSize) &&
                      ReadBlock(file, m_IndexData, header.indexDataByteSize) &&
                      ReadBlock(file, m_VertexDataDepth, header.vertexDataByteSizeDepth) &&
                      ReadBlock(file, m_IndexDataDepth, header.indexDataByteSize);
    file.close();
    // A failed close also sets the fail state and counts as a fault; any failure clears the model,
    // so no partial tables remain.
    if (!read || file.fail() || !ValidateCpuData()) {
        Clear();
        return false;
    }
    // Validation has shown that every mesh shares mesh 0's strides, so these values hold for the
    // whole buffer.
    m_VertexStride = m_Meshes[0].vertexStride;
    m_VertexStrideDepth = m_Meshes[0].vertexStrideDepth;
    return true;
}

bool Model::ValidateCpuData() const
{
    const FileHeader& header = m_Header;
    if (header.meshCount == 0 || header.meshCount != m_Meshes.size() || header.materialCount != m_Materials.size())
        return false;
    if (m_VertexData.size() != header.vertexDataByteSize || m_VertexDataDepth.size() != header.vertexDataByteSizeDepth)
        return false;
    // Checks the vectors against the header, not just the header against itself, so a model filled
    // by other means is held to the same sizes.
    const size_t indexElements = header.indexDataByteSize / kIndexBytes;
    if (header.indexDataByteSize % kIndexBytes != 0 || m_IndexData.size() != indexElements ||
        m_IndexDataDepth.size() != indexElements)
        return false;

    // One stride per stream: the buffers take theirs from the first mesh.
    const uint32_t stride = m_Meshes[0].vertexStride;
    const uint32_t strideDepth = m_Meshes[0].vertexStrideDepth;
    // A zero stride would make the modulo in VertexRangeFits and the element count in
    // CreateGpuBuffers divide by zero.
    if (stride == 0 || strideDepth == 0)
        return false;
    for (const MeshRecord& mesh : m_Meshes) {
        if (mesh.vertexStride != stride || mesh.vertexStrideDepth != strideDepth)
            return false;
        if (!MeshIsValid(mesh, header, m_IndexData, m_IndexDataDepth))
            return false;
    }
    // This runs last, so material text is checked only once all meshes have passed.
    return std::all_of(m_Materials.begin(), m_Materials.end(), MaterialTextIsTerminated);
}

void Model::CreateGpuBuffers()
{
    // A model without meshes has no stride and draws nothing.
    if (m_Meshes.empty())
        return;
    m_VertexStride = m_Meshes[0].vertexStride;
    m_VertexStrideDepth = m_Meshes[0].vertexStrideDepth;
    // The element count is bytes divided by stride, so a zero stride skips creating the buffer.
    if (m_VertexStride != 0)
        m_VertexBuffer.Create(L"VertexBuffer", m_Header.vertexDataByteSize / m_VertexStride, m_VertexStride,
                              m_VertexData.data());
    m_IndexBuffer.Create(L"IndexBuffer", m_Header.indexDataByteSize / kIndexBytes, kIndexBytes, m_IndexData.data());
    if (m_VertexStrideDepth != 0)
        m_VertexBufferDepth.Create(L"VertexBufferDepth", m_Header.vertexDataByteSizeDepth / m_VertexStrideDepth,
                                   m_VertexStrideDepth, m_VertexDataDepth.data());
    m_IndexBufferDepth.Create(L"IndexBufferDepth", m_Header.indexDataByteSize / kIndexBytes, kIndexBytes,
                              m_IndexDataDepth.data());
    // Once uploaded, the CPU arrays are emptied. Any pass that reads them, such as optimisation or
    // ComputeBoundingBoxes, must run before this call.
    m_VertexData = {};
    m_IndexData = {};
    m_VertexDataDepth = {};
    m_IndexDataDepth = {};
    LoadMaterialTextures();
}

void Model::LoadMaterialTextures()
{
    LoadMaterialTextures(LoadManagedTexture);
}

void Model::LoadMaterialTextures(const TextureLoader& loadTexture)
{
    const uint32_t count = m_Header.materialCount;
    // Each material owns six consecutive handles. Every slot starts unset, then the loop fills
    // every slot of every material.
    m_MaterialDescriptors.assign(static_cast<size_t>(count) * kDescriptorsPerMaterial, UnsetCpuHandle());
    for (uint32_t i = 0; i < count; ++i) {
        const MaterialRecord& material = m_Materials[i];
        // Termination was checked by ValidateCpuData for file-read models; this copy then serves
        // the derived-name fallbacks.
        const std::string diffusePath = material.texDiffusePath;

        TextureView diffuse = loadTexture(diffusePath, true);
        if (!diffuse.valid)
            diffuse = loadTexture(kDiffuseFallback, true);

        TextureView specular = loadTexture(material.texSpecularPath, true);
        if (!specular.valid)
            specular = loadTexture(diffusePath + kSpecularSuffix, true);
        if (!specular.valid)
            specular = loadTexture(kSpecularFallback, true);

        // Normal maps are requested with sRGB false, since they hold vectors rather than colours;
        // diffuse and specular ask for sRGB.
        TextureView normal = loadTexture(material.texNormalPath, false);
        if (!normal.valid)
            normal = loadTexture(diffusePath + kNormalSuffix, false);
        if (!normal.valid)
            normal = loadTexture(kNormalFallback, false);

        D3D12_CPU_DESCRIPTOR_HANDLE* views = m_MaterialDescriptors.data() + i * kDescriptorsPerMaterial;
        views[0] = diffuse.srv;
        views[1] = specular.srv;
        views[2] = diffuse.srv;
        views[3] = normal.srv;
        views[4] = diffuse.srv;
        views[5] = diffuse.srv;
    }

    m_MaterialIsCutout.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const char* path = m_Materials[i].texDiffusePath;
        // strstr returns a pointer, and the lambda's bool result turns any match into true.
        m_MaterialIsCutout[i] = std::any_of(std::begin(kCutoutMarkers), std::end(kCutoutMarkers),
                                            [path](const char* marker) { return std::strstr(path, marker); });
    }
}

void Model::ComputeBoundingBoxes()
{
    for (MeshRecord& mesh : m_Meshes) {
        if (mesh.vertexCount == 0) {
            // An empty mesh gets a zero box. The w components are kept throughout, since only x, y
            // and z are bounds.
            mesh.boundsMin = {0.0f, 0.0f, 0.0f, mesh.boundsMin.w};
            mesh.boundsMax = {0.0f, 0.0f, 0.0f, mesh.boundsMax.w};
            continue;
        }
        float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
        float hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        const uint8_t* vertex =
            m_VertexData.data() + mesh.vertexDataByteOffset + mesh.attributes[kAttribPosition].offset;
        for (uint32_t v = 0; v < mesh.vertexCount; ++v, vertex += mesh.vertexStride) {
            float position[3];
            // memcpy reads the three floats without assuming the vertex bytes are aligned for
            // float.
            std::memcpy(position, vertex, sizeof(position));
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], position[c]);
                hi[c] = std::max(hi[c], position[c]);
            }
        }
        mesh.boundsMin = {lo[0], lo[1], lo[2], mesh.boundsMin.w};
        mesh.boundsMax = {hi[0], hi[1], hi[2], mesh.boundsMax.w};
    }

    // With no meshes, the model box becomes zero instead of keeping the inverted infinite box from
    // EmptyHeader.
    if (m_Meshes.empty()) {
        m_Header.boundsMin = {0.0f, 0.0f, 0.0f, m_Header.boundsMin.w};
        m_Header.boundsMax = {0.0f, 0.0f, 0.0f, m_Header.boundsMax.w};
        return;
    }
    DirectX::XMFLOAT4 lo = m_Meshes[0].boundsMin;
    DirectX::XMFLOAT4 hi = m_Meshes[0].boundsMax;
    // The model box is the union of the mesh boxes. An empty mesh's zero box takes part too, so it
    // pulls the model box out to include the origin.
    for (const MeshRecord& mesh : m_Meshes) {
        lo = {std::min(lo.x, mesh.boundsMin.x), std::min(lo.y, mesh.boundsMin.y), std::min(lo.z, mesh.boundsMin.z),
              lo.w};
        hi = {std::max(hi.x, mesh.boundsMax.x), std::max(hi.y, mesh.boundsMax.y), std::max(hi.z, mesh.boundsMax.z),
              hi.w};
    }
    m_Header.boundsMin = {lo.x, lo.y, lo.z, m_Header.boundsMin.w};
    m_Header.boundsMax = {hi.x, hi.y, hi.z, m_Header.boundsMax.w};
}
