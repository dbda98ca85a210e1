// Reference figures for the model loader (docs/performance.md). The
// triangle order is compared with the library optimiser on the same index
// lists (miss ratio of a 32-entry FIFO cache, time per mesh); the scene
// load of the 1,895 loads, file by file and through the model cache, and the
// whole scene build on lavapipe are compared with the library import of the
// same files alone.
//
//   demo_models_benchmark [--benchmark_filter=...]
//
// Run from anywhere: the asset folder is compiled in.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <unistd.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "demo/BuildConfig.h"
#include "demo/MeshOptimizer.h"
#include "demo/ModelCache.h"
#include "demo/Scene.h"
#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/TextureManager.h"

namespace {

struct IndexedMesh {
    std::vector<uint16_t> indices;
    std::vector<unsigned int> indices32;
    uint32_t vertexCount = 0;
};

struct MeshSet {
    std::string name;
    std::vector<IndexedMesh> meshes;
};

// Cache misses per triangle of a FIFO post-transform cache.
double FifoAcmr(const std::vector<uint16_t>& indices, size_t cacheSize)
{
    std::deque<uint16_t> fifo;
    size_t misses = 0;
    for (uint16_t index : indices) {
        if (std::find(fifo.begin(), fifo.end(), index) != fifo.end())
            continue;
        ++misses;
        fifo.push_back(index);
        if (fifo.size() > cacheSize)
            fifo.pop_front();
    }
    return indices.empty() ? 0.0 : double(misses) / double(indices.size() / 3);
}

void AddIndices(MeshSet& set, std::vector<uint16_t> indices, uint32_t vertexCount)
{
    IndexedMesh mesh;
    mesh.indices32.assign(indices.begin(), indices.end());
    mesh.indices = std::move(indices);
    mesh.vertexCount = vertexCount;
    set.meshes.push_back(std::move(mesh));
}

// The index lists the cache pass sees at load: after the import and the merge.
MeshSet SceneFileMeshes(const std::string& file)
{
    MeshSet set{file, {}};
    AssimpModel model;
    if (!model.ImportScene(SceneModelPath(file).c_str()))
        return set;
    model.MergeDuplicateVertices(Model::Stream::Full);
    for (const auto& mesh : model.GetMeshes()) {
        const uint16_t* first = model.GetIndexData().data() + mesh.indexDataByteOffset / 2;
        AddIndices(set, std::vector<uint16_t>(first, first + mesh.indexCount), mesh.vertexCount);
    }
    return set;
}

MeshSet GridMesh()
{
    MeshSet set{"grid-65534-shuffled", {}};
    AddIndices(set, ShuffledGridIndices(), kGridColumns * kGridRows);
    return set;
}

const std::vector<MeshSet>& AllMeshSets()
{
    static const std::vector<MeshSet> sets = [] {
        std::vector<MeshSet> result;
        for (const std::string& file : SceneModelFiles())
            result.push_back(SceneFileMeshes(file));
        result.push_back(GridMesh());
        return result;
    }();
    return sets;
}

size_t TriangleCount(const MeshSet& set)
{
    size_t triangles = 0;
    for (const auto& mesh : set.meshes)
        triangles += mesh.indices.size() / 3;
    return triangles;
}

// Miss ratio of a whole file: misses summed over its meshes, per triangle.
double SetAcmr(const MeshSet& set, const std::vector<std::vector<uint16_t>>& lists)
{
    double misses = 0.0;
    for (const auto& list : lists)
        misses += FifoAcmr(list, 32) * double(list.size() / 3);
    return misses / double(std::max<size_t>(1, TriangleCount(set)));
}

std::vector<std::vector<uint16_t>> OurOrder(const MeshSet& set)
{
    std::vector<std::vector<uint16_t>> lists;
    for (const auto& mesh : set.meshes) {
        std::vector<uint16_t> out(mesh.indices.size());
        ReorderTrianglesForCache(mesh.indices.data(), static_cast<uint32_t>(mesh.indices.size()), out.data(),
                                 MeshOptimizer::kModelCacheSize);
        lists.push_back(std::move(out));
    }
    return lists;
}

std::vector<std::vector<uint16_t>> LibraryOrder(const MeshSet& set)
{
    std::vector<std::vector<uint16_t>> lists;
    for (const auto& mesh : set.meshes) {
        std::vector<unsigned int> out(mesh.indices32.size());
        meshopt_optimizeVertexCache(out.data(), mesh.indices32.data(), out.size(), mesh.vertexCount);
        lists.emplace_back(out.begin(), out.end());
    }
    return lists;
}

std::vector<std::vector<uint16_t>> InputOrder(const MeshSet& set)
{
    std::vector<std::vector<uint16_t>> lists;
    for (const auto& mesh : set.meshes)
        lists.push_back(mesh.indices);
    return lists;
}

void SetCounters(benchmark::State& state, const MeshSet& set, double acmr)
{
    state.counters["ACMR32"] = acmr;
    state.counters["ACMR32_input"] = SetAcmr(set, InputOrder(set));
    state.counters["triangles"] = double(TriangleCount(set));
    state.counters["meshes"] = double(set.meshes.size());
    state.counters["time_per_mesh"] = benchmark::Counter(double(set.meshes.size()),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

void BM_OurCacheOrder(benchmark::State& state)
{
    const MeshSet& set = AllMeshSets()[state.range(0)];
    state.SetLabel(set.name);
    std::vector<uint16_t> out;
    for (auto _ : state) {
        for (const auto& mesh : set.meshes) {
            out.resize(mesh.indices.size());
            ReorderTrianglesForCache(mesh.indices.data(), static_cast<uint32_t>(mesh.indices.size()), out.data(),
                                     MeshOptimizer::kModelCacheSize);
            benchmark::DoNotOptimize(out.data());
        }
    }
    SetCounters(state, set, SetAcmr(set, OurOrder(set)));
}

void BM_LibraryCacheOrder(benchmark::State& state)
{
    const MeshSet& set = AllMeshSets()[state.range(0)];
    state.SetLabel(set.name);
    std::vector<unsigned int> out;
    for (auto _ : state) {
        for (const auto& mesh : set.meshes) {
            out.resize(mesh.indices32.size());
            meshopt_optimizeVertexCache(out.data(), mesh.indices32.data(), out.size(), mesh.vertexCount);
            benchmark::DoNotOptimize(out.data());
        }
    }
    SetCounters(state, set, SetAcmr(set, LibraryOrder(set)));
}

void MeshSetArguments(benchmark::internal::Benchmark* benchmark)
{
    for (int i = 0; i <= static_cast<int>(SceneModelFiles().size()); ++i)
        benchmark->Arg(i);
}

BENCHMARK(BM_OurCacheOrder)->Apply(MeshSetArguments)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibraryCacheOrder)->Apply(MeshSetArguments)->Unit(benchmark::kMicrosecond);

// A model of one 65,534-vertex mesh through all three passes on both streams:
// the merge must stay linear in the vertex count.
class GridModel : public AssimpModel {
public:
    void Fill(const IndexedMesh& mesh)
    {
        Clear();
        MeshRecord record = {};
        record.vertexStride = kVertexStride;
        record.vertexStrideDepth = kVertexStrideDepth;
        record.vertexCount = record.vertexCountDepth = mesh.vertexCount;
        record.indexCount = static_cast<uint32_t>(mesh.indices.size());
        m_Meshes = {record};
        m_Header.meshCount = 1;
        m_VertexData.assign(size_t(kVertexStride) * mesh.vertexCount, 0);
        m_VertexDataDepth.assign(size_t(kVertexStrideDepth) * mesh.vertexCount, 0);
        for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
            const float position[3] = {float(v % kGridColumns), float(v / kGridColumns), 0.0f};
            std::memcpy(m_VertexData.data() + size_t(kVertexStride) * v, position, sizeof(position));
            std::memcpy(m_VertexDataDepth.data() + size_t(kVertexStrideDepth) * v, position, sizeof(position));
        }
        m_IndexData = m_IndexDataDepth = mesh.indices;
        m_Header.vertexDataByteSize = static_cast<uint32_t>(m_VertexData.size());
        m_Header.vertexDataByteSizeDepth = static_cast<uint32_t>(m_VertexDataDepth.size());
        m_Header.indexDataByteSize = static_cast<uint32_t>(2 * m_IndexData.size());
    }
};

void BM_OptimizeMeshesGrid(benchmark::State& state)
{
    const IndexedMesh& mesh = AllMeshSets().back().meshes[0];
    GridModel model;
    for (auto _ : state) {
        state.PauseTiming();
        model.Fill(mesh);
        state.ResumeTiming();
        model.OptimizeMeshes();
    }
}
BENCHMARK(BM_OptimizeMeshesGrid)->Unit(benchmark::kMillisecond);

// The files and copy counts of the scene of the full programs.
std::vector<std::string> SceneLoadList()
{
    const std::vector<std::pair<std::string, int>> lists = {
        {"scene1-37.obj", 1}, {"piramids2-4.obj", 1}, {"scene3-6.obj", 1},    {"monitor6.obj", 820},
        {"minion1.obj", 819}, {"torus1-1.obj", 1},    {"torus2-1.obj", 1},    {"torus4-4-mp.obj", 250},
        {"cubofin2.obj", 1}};
    std::vector<std::string> loads;
    for (const auto& [file, copies] : lists)
        loads.insert(loads.end(), copies, SceneModelPath(file));
    return loads;
}

// A scene model whose CPU blocks go as the GPU upload would drop them.
class SceneModel : public AssimpModel {
public:
    void DropCpuBlocks()
    {
        m_VertexData = {};
        m_IndexData = {};
        m_VertexDataDepth = {};
        m_IndexDataDepth = {};
    }
};

// Every copy read, imported, merged, ordered and bounded, as the scene loads
// them, the GPU upload left out. Argument 1 keeps the CPU blocks (more heap
// in use for the library's allocations), 0 drops them as the upload does.
void BM_SceneLoad(benchmark::State& state)
{
    const std::vector<std::string> loads = SceneLoadList();
    const bool keepBlocks = state.range(0) != 0;
    for (auto _ : state) {
        std::vector<SceneModel> models;
        for (const std::string& path : loads) {
            SceneModel model;
            model.LoadCpuData(path.c_str());
            model.SetupPlacement(1);
            if (!keepBlocks)
                model.DropCpuBlocks();
            models.push_back(std::move(model));
        }
        benchmark::DoNotOptimize(models.data());
    }
    state.counters["loads"] = double(loads.size());
}
BENCHMARK(BM_SceneLoad)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The same loads through one model cache, as the scene builds them now: each
// file read, imported and optimised once, every copy a copy of its CPU data.
void BM_SceneLoadCached(benchmark::State& state)
{
    const std::vector<std::string> loads = SceneLoadList();
    const bool keepBlocks = state.range(0) != 0;
    for (auto _ : state) {
        ModelCache cache;
        std::vector<SceneModel> models;
        for (const std::string& path : loads) {
            SceneModel model;
            cache.LoadCpuData(model, path.c_str());
            model.SetupPlacement(1);
            if (!keepBlocks)
                model.DropCpuBlocks();
            models.push_back(std::move(model));
        }
        benchmark::DoNotOptimize(models.data());
    }
    state.counters["loads"] = double(loads.size());
}
BENCHMARK(BM_SceneLoadCached)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

// The library import alone, with the same properties and steps.
void BM_LibraryImportOnly(benchmark::State& state)
{
    const std::vector<std::string> loads = SceneLoadList();
    for (auto _ : state) {
        for (const std::string& path : loads) {
            Assimp::Importer importer;
            importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, 0x308);
            importer.SetPropertyInteger(AI_CONFIG_PP_SLM_TRIANGLE_LIMIT, 0x7fffffff);
            importer.SetPropertyInteger(AI_CONFIG_PP_SLM_VERTEX_LIMIT, 0xfffe);
            importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, 3);
            benchmark::DoNotOptimize(importer.ReadFile(path, 0x6e94db));
        }
    }
    state.counters["loads"] = double(loads.size());
}
BENCHMARK(BM_LibraryImportOnly)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The whole build of the full programs' scene on the Direct3D 12 layer over
// lavapipe: every load with its GPU upload, the bounds, the lights, the
// camera and the sky. The first build also reads the textures; the ones
// after it find them in the texture manager.
void BM_SceneBuild(benchmark::State& state)
{
    static bool s_DeviceStarted = [] {
        if (FAILED(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&Graphics::Device))))
            return false;
        Graphics::QueueManager.Create(Graphics::Device);
        return true;
    }();
    if (!s_DeviceStarted || chdir(CORVADEL_TEST_ASSET_DIR) != 0) {
        state.SkipWithError("no device or no asset folder");
        return;
    }
    TextureManager::Initialize(L"Textures/");
    for (auto _ : state) {
        Scene scene;
        scene.Build(0);
        benchmark::DoNotOptimize(scene.GetList(Scene::kPyramidList).data());
        state.PauseTiming();
        Graphics::QueueManager.WaitForAllQueues();
        state.ResumeTiming();
    }
    state.counters["loads"] = double(3 + InstanceCount + (InstanceCount - 1) + 2 + TorusRowCount + 1);
}
BENCHMARK(BM_SceneBuild)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
