/*
 * Loads a model's CPU data, either straight from the program's own mesh file or through the Assimp
 * importer, and then builds its GPU buffers. ImportScene has Assimp clean and triangulate the
 * scene, then copies every material into a MaterialRecord. It lays each mesh out as a 56-byte full
 * vertex stream and a 12-byte position-only depth stream, with two identical 16-bit index lists.
 * It then checks the result with the base class's rules and computes bounding boxes. LoadCpuData
 * picks the path by extension and runs the mesh optimiser after an import, and Load adds the GPU
 * buffers. SetupPlacement fills random placement values from rand.
 */
#include "demo/AssimpModel.h"

#include <windows.h>

#include <assimp/material.h>
#include <assimp/mesh.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

namespace {

// This must stay lower case, because the check lowers only the file name's letters.
constexpr const char* kMeshFileExtension = "qmx";
// Every texture path starts with this prefix. It must contain no '.', or the extension cut would
// stop inside it.
constexpr const char* kTextureFolder = "models/";

// Vertex colours, lights and cameras are dropped.
constexpr int kRemovedComponents = aiComponent_COLORS | aiComponent_LIGHTS | aiComponent_CAMERAS;
// With the triangle limit at its maximum, only the vertex limit splits meshes.
constexpr int kNoTriangleLimit = 0x7fffffff;
constexpr int kVertexLimit = 0xfffe;
// After these are removed only triangles remain, which matches the three indices that WriteFaces
// writes per face.
constexpr int kRemovedPrimitives = aiPrimitiveType_POINT | aiPrimitiveType_LINE;

// No handedness, UV or winding conversion, and no cache step: the model's own
// optimiser orders the triangles.
constexpr unsigned kImportFlags =
    aiProcess_CalcTangentSpace | aiProcess_JoinIdenticalVertices | aiProcess_Triangulate | aiProcess_RemoveComponent |
    aiProcess_GenSmoothNormals | aiProcess_SplitLargeMeshes | aiProcess_ValidateDataStructure |
    aiProcess_RemoveRedundantMaterials | aiProcess_SortByPType | aiProcess_FindInvalidData | aiProcess_GenUVCoords |
    aiProcess_TransformUVCoords | aiProcess_OptimizeMeshes | aiProcess_OptimizeGraph;
// Pins the combined flag value, so any change to the list must be made knowingly.
static_assert(kImportFlags == 0x6e94db);

constexpr uint32_t kTexcoordOffset = 12;
constexpr uint32_t kNormalOffset = 20;
constexpr uint32_t kTangentOffset = 32;
// The layout is position at bytes 0..11, texcoord 12..19, normal 20..31, tangent 32..43 and
// bitangent 44..55, which makes the 56-byte stride.
constexpr uint32_t kBitangentOffset = 44;
constexpr float kDefaultTangent[3] = {1.0f, 0.0f, 0.0f};
constexpr float kDefaultBitangent[3] = {0.0f, 1.0f, 0.0f};

constexpr int kPlacementTypeFirst = 1;
constexpr int kPlacementTypeLast = 5;
// An out-of-range type still takes this many draws, so later users of rand see the same sequence
// whichever type is asked for.
constexpr int kUnusedPlacementDraws = 4;

// Seeded once at start-up; nothing draws from it.
uint32_t RandomDeviceSeed()
{
    constexpr uint32_t kModulus = 2147483647u;
    std::random_device device;
    const uint32_t seed = device() % kModulus;
    // A seed that reduces to 0 becomes 1, because this generator adds no constant and a zero state
    // would stay zero.
    return seed == 0 ? 1 : seed;
}
std::minstd_rand s_ModelRandom(RandomDeviceSeed());

Model::AttributeDesc FloatAttribute(uint32_t offset, uint16_t components)
{
    // The offset is narrowed to 16 bits. The offsets used here go no higher than 44.
    return {static_cast<uint16_t>(offset), 0, components, Model::kFormatFloat};
}

void WriteLayout(Model::MeshRecord& mesh)
{
    mesh.attributeMask = AssimpModel::kAttributeMask;
    mesh.attributeMaskDepth = AssimpModel::kAttributeMaskDepth;
    mesh.vertexStride = AssimpModel::kVertexStride;
    mesh.vertexStrideDepth = AssimpModel::kVertexStrideDepth;
    mesh.attributes[Model::kAttribPosition] = FloatAttribute(0, 3);
    mesh.attributes[Model::kAttribTexcoord0] = FloatAttribute(kTexcoordOffset, 2);
    mesh.attributes[Model::kAttribNormal] = FloatAttribute(kNormalOffset, 3);
    mesh.attributes[Model::kAttribTangent] = FloatAttribute(kTangentOffset, 3);
    mesh.attributes[Model::kAttribBitangent] = FloatAttribute(kBitangentOffset, 3);
    mesh.attributesDepth[Model::kAttribPosition] = FloatAttribute(0, 3);
}

DirectX::XMFLOAT4 ReadColor(const aiMaterial* material, const char* key)
{
    aiColor4D color(0.0f, 0.0f, 0.0f, 0.0f);
    aiGetMaterialColor(material, key, 0, 0, &color);
    // The fourth float carries no meaning; it repeats blue.
    return {color.r, color.g, color.b, color.b};
}

float ReadFloat(const aiMaterial* material, const char* key, float preset)
{
    float value = preset;
    unsigned int count = 1;
    // The preset is the starting value that the read may overwrite. A count of 1 asks for a single
    // float.
    aiGetMaterialFloatArray(material, key, 0, 0, &value, &count);
    return value;
}

// "models/" + the name, without everything from the last '.' on. A name
// that would not fit is left out, so the material falls back as for a
// missing texture instead of naming a cut-off one.
void ReadTexturePath(const aiMaterial* material, aiTextureType type, char (&path)[Model::kPathLength])
{
    aiString name;
    if (aiGetMaterialString(material, AI_MATKEY_TEXTURE(type, 0), &name) != aiReturn_SUCCESS)
        name.Clear();
    std::string text = std::string(kTextureFolder) + std::string(name.C_Str(), name.length);
    // kPathLength counts the terminating zero, so the text must be shorter than it. The check
    // comes before the extension is cut.
    if (text.size() >= Model::kPathLength)
        text = kTextureFolder;
    const size_t dot = text.rfind('.');
    // For example, "stone.dds" becomes "models/stone", and a name with no dot keeps its whole
    // text.
    if (dot != std::string::npos)
        text.resize(dot);
    // Copies the terminator too. The earlier check guarantees the copy fits.
    std::memcpy(path, text.c_str(), text.size() + 1);
}

void ReadName(const aiMaterial* material, char (&field)[Model::kPathLength])
{
    aiString name;
    if (aiGetMaterialString(material, AI_MATKEY_NAME, &name) != aiReturn_SUCCESS)
        return;
    // Longer names are cut, with room kept for the terminator. If the read fails, the field keeps
    // its zeroed start.
    const size_t length = std::min<size_t>(name.length, Model::kPathLength - 1);
    std::memcpy(field, name.C_Str(), length);
    field[length] = '\0';
}

Model::MaterialRecord ReadMaterial(const aiMaterial* material)
{
    // Zeroed, so any field that no read fills stays zero.
    Model::MaterialRecord record = {};
    record.diffuseColor = ReadColor(material, "$clr.diffuse");
    record.specularColor = ReadColor(material, "$clr.specular");
    record.ambientColor = ReadColor(material, "$clr.ambient");
    record.emissiveColor = ReadColor(material, "$clr.emissive");
    record.transparentColor = ReadColor(material, "$clr.transparent");
    record.opacity = ReadFloat(material, "$mat.opacity", 1.0f);
    record.shininess = ReadFloat(material, "$mat.shininess", 0.0f);
    // A missing shininess reads as 0; missing opacity and specular strength read as 1.
    record.specularStrength = ReadFloat(material, "$mat.shinpercent", 1.0f);
    ReadTexturePath(material, aiTextureType_DIFFUSE, record.texDiffusePath);
    ReadTexturePath(material, aiTextureType_SPECULAR, record.texSpecularPath);
    ReadTexturePath(material, aiTextureType_EMISSIVE, record.texEmissivePath);
    ReadTexturePath(material, aiTextureType_NORMALS, record.texNormalPath);
    ReadTexturePath(material, aiTextureType_LIGHTMAP, record.texLightmapPath);
    ReadTexturePath(material, aiTextureType_REFLECTION, record.texReflectionPath);
    ReadName(material, record.name);
    return record;
}

void WriteFloats(uint8_t* destination, const float* values, size_t count)
{
    std::memcpy(destination, values, count * sizeof(float));
}

void WriteVertices(const aiMesh& mesh, uint8_t* full, uint8_t* depth)
{
    // Vertex v starts at v * 56 in the full stream and v * 12 in the depth stream. Streams the
    // mesh lacks keep the zero bytes of the buffer, except tangents and bitangents, which get
    // fixed unit axes.
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
        uint8_t* vertex = full + static_cast<size_t>(v) * AssimpModel::kVertexStride;
        if (mesh.mVertices) {
            WriteFloats(vertex, &mesh.mVertices[v].x, 3);
            WriteFloats(depth + static_cast<size_t>(v) * AssimpModel::kVertexStrideDepth, &mesh.mVertices[v].x, 3);
        }
        if (mesh.mTextureCoords[0])
            WriteFloats(vertex + kTexcoordOffset, &mesh.mTextureCoords[0][v].x, 2);
        if (mesh.mNormals)
            WriteFloats(vertex + kNormalOffset, &mesh.mNormals[v].x, 3);
        WriteFloats(vertex + kTangentOffset, mesh.mTangents ? &mesh.mTangents[v].x : kDefaultTangent, 3);
        WriteFloats(vertex + kBitangentOffset, mesh.mBitangents ? &mesh.mBitangents[v].x : kDefaultBitangent, 3);
    }
}

// A face short of three corners repeats its last one, a degenerate triangle
// that draws nothing, rather than reading past its index list.
void WriteFaces(const aiMesh& mesh, uint16_t* full, uint16_t* depth)
{
    // Face f fills indices 3f to 3f + 2 in both lists.
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        for (unsigned k = 0; k < 3; ++k) {
            // For a face with no indices this wraps around, but the next line then writes 0
            // without reading. A two-corner face (a, b) becomes (a, b, b).
            const unsigned corner = std::min(k, face.mNumIndices - 1);
            // The cast keeps the low 16 bits. ImportScene refuses meshes over kMaxMeshVertices
            // before this runs.
            const uint16_t index = face.mNumIndices == 0 ? 0 : static_cast<uint16_t>(face.mIndices[corner]);
            full[3 * f + k] = index;
            depth[3 * f + k] = index;
        }
    }
}

float DrawRandom()
{
    // Both ends are included, so the value runs from 0 to 1.
    return static_cast<float>(rand()) / static_cast<float>(RAND_MAX);
}

} // namespace

bool AssimpModel::HasMeshFileExtension(const char* fileName)
{
    // The last dot is used, so "a.b.qmx" is checked as "qmx". A name without a dot fails.
    const char* dot = std::strrchr(fileName, '.');
    if (!dot)
        return false;
    const char* extension = dot + 1;
    // Comparing lengths first keeps the loop from reading past the end of the extension constant.
    if (std::strlen(extension) != std::strlen(kMeshFileExtension))
        return false;
    for (size_t i = 0; extension[i]; ++i) {
        // The cast keeps tolower's argument non-negative for bytes above 127.
        if (std::tolower(static_cast<unsigned char>(extension[i])) != kMeshFileExtension[i])
            return false;
    }
    return true;
}

bool AssimpModel::Load(const char* fileName)
{
    if (!LoadCpuData(fileName))
        return false;
    // The GPU buffers are built only after the CPU data has loaded.
    CreateGpuBuffers();
    return true;
}

bool AssimpModel::LoadCpuData(const char* fileName)
{
    // The name is kept even when loading fails.
    m_FileName = fileName;
    // The program's own mesh files are read directly; only imported scenes go through
    // OptimizeMeshes here.
    if (HasMeshFileExtension(fileName))
        return ReadBinaryFile(fileName);
    if (!ImportScene(fileName))
        return false;
    OptimizeMeshes();
    return true;
}

void AssimpModel::CopyCpuDataFrom(const AssimpModel& source)
{
    Model::CopyCpuDataFrom(source);
    m_FileName = source.m_FileName;
}

bool AssimpModel::ImportScene(const char* fileName)
{
    // Clearing first means any failure leaves the model empty.
    Clear();
    // The importer owns the returned scene and frees it when destroyed, so everything is copied
    // out before this function returns.
    Assimp::Importer importer;
    // These settings must be in place before ReadFile, which applies them during post-processing.
    importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, kRemovedComponents);
    importer.SetPropertyInteger(AI_CONFIG_PP_SLM_TRIANGLE_LIMIT, kNoTriangleLimit);
    importer.SetPropertyInteger(AI_CONFIG_PP_SLM_VERTEX_LIMIT, kVertexLimit);
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, kRemovedPrimitives);
    const aiScene* scene = importer.ReadFile(fileName, kImportFlags);
    if (!scene)
        return false;

    // Materials keep Assimp's order, so each mesh's material index still names the right record.
    m_Header.materialCount = scene->mNumMaterials;
    m_Materials.resize(scene->mNumMaterials);
    for (unsigned i = 0; i < scene->mNumMaterials; ++i)
        m_Materials[i] = ReadMaterial(scene->mMaterials[i]);

    // Totals in 64 bits: a scene too large for the 32-bit sizes is refused.
    m_Header.meshCount = scene->mNumMeshes;
    // The first pass only sizes and places each mesh; the second pass writes the data once the
    // buffers exist.
    m_Meshes.assign(scene->mNumMeshes, MeshRecord{});
    uint64_t vertexBytes = 0;
    uint64_t indexBytes = 0;
    uint64_t vertexBytesDepth = 0;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh& source = *scene->mMeshes[i];
        // More vertices than 16-bit indices reach would be cut silently.
        if (source.mNumVertices > kMaxMeshVertices) {
            Clear();
            return false;
        }
        MeshRecord& mesh = m_Meshes[i];
        mesh.materialIndex = source.mMaterialIndex;
        WriteLayout(mesh);
        // The offsets are running totals. For example, a first mesh of 100 vertices and 50 faces
        // puts the second mesh at vertex byte 5600, index byte 300 and depth byte 1200.
        mesh.vertexDataByteOffset = static_cast<uint32_t>(vertexBytes);
        mesh.vertexCount = source.mNumVertices;
        mesh.indexDataByteOffset = static_cast<uint32_t>(indexBytes);
        // Three indices per face, matching what WriteFaces always writes.
        mesh.indexCount = 3 * source.mNumFaces;
        mesh.vertexDataByteOffsetDepth = static_cast<uint32_t>(vertexBytesDepth);
        mesh.vertexCountDepth = source.mNumVertices;
        vertexBytes += static_cast<uint64_t>(kVertexStride) * source.mNumVertices;
        indexBytes += 2ull * 3 * source.mNumFaces;
        vertexBytesDepth += static_cast<uint64_t>(kVertexStrideDepth) * source.mNumVertices;
        // The check runs after each mesh, so every 32-bit cast of an offset or total stays exact.
        if (std::max({vertexBytes, indexBytes, vertexBytesDepth}) > std::numeric_limits<uint32_t>::max()) {
            Clear();
            return false;
        }
    }
    m_Header.vertexDataByteSize = static_cast<uint32_t>(vertexBytes);
    m_Header.indexDataByteSize = static_cast<uint32_t>(indexBytes);
    m_Header.vertexDataByteSizeDepth = static_cast<uint32_t>(vertexBytesDepth);

    m_VertexData.assign(vertexBytes, 0);
    // Both index lists hold the same count of 16-bit entries and share one offset per mesh.
    m_IndexData.assign(indexBytes / sizeof(uint16_t), 0);
    m_VertexDataDepth.assign(vertexBytesDepth, 0);
    m_IndexDataDepth.assign(indexBytes / sizeof(uint16_t), 0);
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh& source = *scene->mMeshes[i];
        const MeshRecord& mesh = m_Meshes[i];
        WriteVertices(source, m_VertexData.data() + mesh.vertexDataByteOffset,
                      m_VertexDataDepth.data() + mesh.vertexDataByteOffsetDepth);
        // A byte offset is always even, because each face adds 6 bytes, so halving it gives the
        // first index exactly.
        const size_t firstIndex = mesh.indexDataByteOffset / sizeof(uint16_t);
        WriteFaces(source, m_IndexData.data() + firstIndex, m_IndexDataDepth.data() + firstIndex);
    }

    // The same rules as for mesh files: the optimiser and the draws trust them.
    if (!ValidateCpuData()) {
        Clear();
        return false;
    }
    // The strides are set only once validation has passed.
    m_VertexStride = kVertexStride;
    m_VertexStrideDepth = kVertexStrideDepth;
    ComputeBoundingBoxes();
    return true;
}

void AssimpModel::SetupPlacement(int type)
{
    // An out-of-range type allocates nothing and leaves any earlier placement in place.
    if (type < kPlacementTypeFirst || type > kPlacementTypeLast) {
        for (int i = 0; i < kUnusedPlacementDraws; ++i)
            DrawRandom();
        return;
    }
    // The three draws are taken in the order written. The two arrays then take one draw per value,
    // record first.
    m_PlacementOffset = {DrawRandom(), DrawRandom(), DrawRandom()};
    m_PlacementRecord = std::make_unique<PlacementRecord>();
    for (float& value : m_PlacementRecord->values)
        value = DrawRandom();
    m_Placement = std::make_unique<ModelPlacement>();
    for (float& value : m_Placement->values)
        value = DrawRandom();
}
