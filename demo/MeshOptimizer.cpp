#include "demo/MeshOptimizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "demo/Model.h"

namespace MeshOptimizer {

float cacheScore[kCacheScoreRows][kMaxCacheSize];
float valenceScore[kValenceScoreSize];

namespace {

constexpr uint32_t kHotPositions = 3;
constexpr float kHotScore = 0.75f;
constexpr float kValenceScale = 2.0f;

float RefinedReciprocalSqrt(float n)
{
    // One Newton-Raphson step on the estimate, as a hardware estimate would need.
    const float estimate = 1.0f / std::sqrt(n);
    return estimate * (1.5f - 0.5f * n * estimate * estimate);
}

struct ScoreTablesInitializer {
    ScoreTablesInitializer() { InitVertexCacheScores(); }
} s_ScoreTablesInitializer;

} // namespace

void InitVertexCacheScores()
{
    for (uint32_t s = 0; s < kCacheScoreRows; ++s) {
        for (uint32_t p = 0; p < kMaxCacheSize; ++p) {
            float score = 0.0f;
            if (p < s && p < kHotPositions) {
                score = kHotScore;
            } else if (p < s) {
                const float x = 1.0f - static_cast<float>(p - kHotPositions) / static_cast<float>(s - kHotPositions);
                score = x * std::sqrt(x);
            }
            cacheScore[s][p] = score;
        }
    }
    valenceScore[0] = 0.0f;
    for (uint32_t n = 1; n < kValenceScoreSize; ++n)
        valenceScore[n] = kValenceScale * RefinedReciprocalSqrt(static_cast<float>(n));
}

float ValenceScore(uint32_t remaining)
{
    if (remaining < kValenceScoreSize)
        return valenceScore[remaining];
    return kValenceScale / std::sqrt(static_cast<float>(remaining));
}

} // namespace MeshOptimizer

// ---------------------------------------------------------------------------
// Greedy triangle order

namespace {

constexpr uint16_t kNotCached = 0xFFFF;
constexpr uint32_t kNoTriangle = 0xFFFFFFFFu;
constexpr float kDeadScore = -1.0f;

struct VertexState {
    float score;
    uint32_t listStart;
    uint32_t activeCount;
    uint16_t cachePosition;
};

class TriangleOrderer {
public:
    TriangleOrderer(const uint16_t* input, uint32_t triangleCount, uint32_t cacheSize)
        : m_Input(input), m_TriangleCount(triangleCount), m_CacheSize(cacheSize)
    {
        NumberVertices();
        BuildTriangleLists();
    }

    void Emit(uint16_t* output)
    {
        std::vector<uint8_t> emitted(m_TriangleCount, 0);
        uint32_t scanPosition = 0;
        for (uint32_t n = 0; n < m_TriangleCount; ++n) {
            uint32_t triangle = m_BestTriangle;
            if (m_BestScore < 0.0f) {
                while (emitted[scanPosition])
                    ++scanPosition;
                triangle = scanPosition;
            }
            std::memcpy(output + 3 * n, m_Input + 3 * triangle, 3 * sizeof(uint16_t));
            emitted[triangle] = 1;
            UpdateCache(triangle);
            ChooseBestCandidate();
            KeepCacheHead();
        }
    }

private:
    // Dense numbers in ascending order of index value.
    void NumberVertices()
    {
        const uint32_t cornerCount = 3 * m_TriangleCount;
        const uint16_t maxValue = *std::max_element(m_Input, m_Input + cornerCount);
        std::vector<uint32_t> denseOf(static_cast<size_t>(maxValue) + 1, 0);
        for (uint32_t i = 0; i < cornerCount; ++i)
            denseOf[m_Input[i]] = 1;
        uint32_t next = 0;
        for (uint32_t& dense : denseOf)
            dense = dense ? next++ : 0;
        m_Corners.resize(cornerCount);
        for (uint32_t i = 0; i < cornerCount; ++i)
            m_Corners[i] = denseOf[m_Input[i]];
        m_Vertices.assign(next, VertexState{0.0f, 0, 0, kNotCached});
    }

    // One shared array, each vertex's list at the prefix sum of the counts.
    void BuildTriangleLists()
    {
        for (uint32_t vertex : m_Corners)
            ++m_Vertices[vertex].activeCount;
        uint32_t start = 0;
        for (VertexState& vertex : m_Vertices) {
            vertex.listStart = start;
            start += vertex.activeCount;
        }
        std::vector<uint32_t> fill(m_Vertices.size(), 0);
        m_TriangleLists.resize(m_Corners.size());
        for (uint32_t corner = 0; corner < m_Corners.size(); ++corner) {
            const uint32_t vertex = m_Corners[corner];
            m_TriangleLists[m_Vertices[vertex].listStart + fill[vertex]++] = corner / 3;
        }
        for (VertexState& vertex : m_Vertices)
            vertex.score = vertex.activeCount == 0 ? kDeadScore : MeshOptimizer::ValenceScore(vertex.activeCount);
    }

    float CachePart(uint32_t position) const
    {
        return position < m_CacheSize ? MeshOptimizer::cacheScore[m_CacheSize][position] : 0.0f;
    }

    void Rescore(VertexState& vertex) const
    {
        vertex.score = vertex.activeCount == 0
                           ? kDeadScore
                           : CachePart(vertex.cachePosition) + MeshOptimizer::ValenceScore(vertex.activeCount);
    }

    // Swaps the first occurrence with the last active entry so lists never shift.
    void RemoveFromList(VertexState& vertex, uint32_t triangle)
    {
        uint32_t* list = m_TriangleLists.data() + vertex.listStart;
        uint32_t* end = list + vertex.activeCount;
        uint32_t* found = std::find(list, end, triangle);
        if (found == end)
            return;
        std::swap(*found, end[-1]);
        --vertex.activeCount;
    }

    void Enter(uint32_t vertex)
    {
        m_Vertices[vertex].cachePosition = static_cast<uint16_t>(m_NewCache.size());
        m_NewCache.push_back(vertex);
    }

    void UpdateCache(uint32_t triangle)
    {
        m_NewCache.clear();
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t vertex = m_Corners[3 * triangle + k];
            if (m_Vertices[vertex].cachePosition == kNotCached)
                Enter(vertex);
            RemoveFromList(m_Vertices[vertex], triangle);
            Rescore(m_Vertices[vertex]);
        }
        for (uint32_t vertex : m_Cache) {
            if (m_Vertices[vertex].cachePosition != kNotCached)
                continue;
            Enter(vertex);
            Rescore(m_Vertices[vertex]);
        }
    }

    float TriangleScore(uint32_t triangle) const
    {
        const uint32_t* corners = m_Corners.data() + 3 * triangle;
        return m_Vertices[corners[0]].score + m_Vertices[corners[1]].score + m_Vertices[corners[2]].score;
    }

    // The first of equal scores wins.
    void ChooseBestCandidate()
    {
        m_BestScore = kDeadScore;
        m_BestTriangle = kNoTriangle;
        for (uint32_t vertex : m_NewCache) {
            const VertexState& state = m_Vertices[vertex];
            for (uint32_t i = 0; i < state.activeCount; ++i) {
                const uint32_t triangle = m_TriangleLists[state.listStart + i];
                const float score = TriangleScore(triangle);
                if (score > m_BestScore) {
                    m_BestScore = score;
                    m_BestTriangle = triangle;
                }
            }
        }
    }

    void KeepCacheHead()
    {
        for (uint32_t vertex : m_NewCache)
            m_Vertices[vertex].cachePosition = kNotCached;
        const size_t kept = std::min<size_t>(m_CacheSize, m_NewCache.size());
        m_Cache.assign(m_NewCache.begin(), m_NewCache.begin() + static_cast<std::ptrdiff_t>(kept));
    }

    const uint16_t* m_Input;
    uint32_t m_TriangleCount;
    uint32_t m_CacheSize;
    std::vector<uint32_t> m_Corners;
    std::vector<VertexState> m_Vertices;
    std::vector<uint32_t> m_TriangleLists;
    std::vector<uint32_t> m_Cache;
    std::vector<uint32_t> m_NewCache;
    float m_BestScore = kDeadScore;
    uint32_t m_BestTriangle = kNoTriangle;
};

} // namespace

void ReorderTrianglesForCache(const uint16_t* input, uint32_t indexCount, uint16_t* output, uint32_t cacheSize)
{
    const uint32_t triangleCount = indexCount / 3;
    std::copy(input + 3 * triangleCount, input + indexCount, output + 3 * triangleCount);
    if (triangleCount == 0)
        return;
    TriangleOrderer orderer(input, triangleCount, std::min(cacheSize, MeshOptimizer::kMaxCacheSize));
    orderer.Emit(output);
}

// ---------------------------------------------------------------------------
// Model passes

struct Model::StreamRefs {
    std::vector<uint8_t>& vertices;
    std::vector<uint16_t>& indices;
    uint32_t MeshRecord::*stride;
    uint32_t MeshRecord::*firstByte;
    uint32_t MeshRecord::*vertexCount;
    uint32_t FileHeader::*streamBytes;
};

Model::StreamRefs Model::GetStreamRefs(Stream stream)
{
    if (stream == Stream::Full)
        return {m_VertexData, m_IndexData, &MeshRecord::vertexStride, &MeshRecord::vertexDataByteOffset,
                &MeshRecord::vertexCount, &FileHeader::vertexDataByteSize};
    return {m_VertexDataDepth,
            m_IndexDataDepth,
            &MeshRecord::vertexStrideDepth,
            &MeshRecord::vertexDataByteOffsetDepth,
            &MeshRecord::vertexCountDepth,
            &FileHeader::vertexDataByteSizeDepth};
}

namespace {

uint64_t HashBytes(const uint8_t* bytes, uint32_t count)
{
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    uint64_t hash = count;
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof(word));
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    }
    for (; i < count; ++i)
        hash = (hash ^ bytes[i]) * kMultiplier;
    return hash ^ (hash >> 32);
}

// Numbers the vertices of one mesh by first appearance of their exact bytes,
// as a pairwise search would, with an open-addressed table of first
// occurrences. Returns the unique count.
uint32_t NumberUniqueVertices(const uint8_t* vertices, uint32_t count, uint32_t stride, std::vector<uint32_t>& numberOf,
                              std::vector<uint32_t>& firstOfUnique)
{
    constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    uint32_t slots = 16;
    while (slots < 2 * count)
        slots *= 2;
    std::vector<uint32_t> table(slots, kEmpty);
    numberOf.assign(count, 0);
    firstOfUnique.clear();
    for (uint32_t j = 0; j < count; ++j) {
        const uint8_t* bytes = vertices + static_cast<size_t>(j) * stride;
        uint32_t slot = static_cast<uint32_t>(HashBytes(bytes, stride)) & (slots - 1);
        for (;;) {
            const uint32_t unique = table[slot];
            if (unique == kEmpty) {
                table[slot] = static_cast<uint32_t>(firstOfUnique.size());
                numberOf[j] = table[slot];
                firstOfUnique.push_back(j);
                break;
            }
            const uint8_t* candidate = vertices + static_cast<size_t>(firstOfUnique[unique]) * stride;
            if (std::memcmp(candidate, bytes, stride) == 0) {
                numberOf[j] = unique;
                break;
            }
            slot = (slot + 1) & (slots - 1);
        }
    }
    return static_cast<uint32_t>(firstOfUnique.size());
}

} // namespace

void Model::OptimizeMeshes()
{
    MergeDuplicateVertices(Stream::Full);
    MergeDuplicateVertices(Stream::Depth);
    OptimizeVertexCache(Stream::Full);
    OptimizeVertexCache(Stream::Depth);
    ReorderVerticesForFetch(Stream::Full);
    ReorderVerticesForFetch(Stream::Depth);
}

void Model::MergeDuplicateVertices(Stream stream)
{
    StreamRefs refs = GetStreamRefs(stream);
    std::vector<uint8_t> merged(refs.vertices.size(), 0);
    std::vector<uint32_t> numberOf;
    std::vector<uint32_t> firstOfUnique;
    uint32_t total = 0;
    for (MeshRecord& mesh : m_Meshes) {
        const uint32_t stride = mesh.*refs.stride;
        const uint32_t count = mesh.*refs.vertexCount;
        const uint8_t* source = refs.vertices.data() + mesh.*refs.firstByte;
        const uint32_t unique = NumberUniqueVertices(source, count, stride, numberOf, firstOfUnique);
        for (uint32_t u = 0; u < unique; ++u)
            std::memcpy(merged.data() + total + static_cast<size_t>(stride) * u,
                        source + static_cast<size_t>(firstOfUnique[u]) * stride, stride);

        uint16_t* indices = refs.indices.data() + mesh.indexDataByteOffset / sizeof(uint16_t);
        for (uint32_t i = 0; i < mesh.indexCount; ++i) {
            if (indices[i] < count)
                indices[i] = static_cast<uint16_t>(numberOf[indices[i]]);
        }
        mesh.*refs.vertexCount = unique;
        mesh.*refs.firstByte = total;
        total += stride * unique;
    }
    merged.resize(total);
    refs.vertices = std::move(merged);
    m_Header.*refs.streamBytes = total;
}

void Model::OptimizeVertexCache(Stream stream)
{
    StreamRefs refs = GetStreamRefs(stream);
    std::vector<uint16_t> copy;
    for (const MeshRecord& mesh : m_Meshes) {
        uint16_t* indices = refs.indices.data() + mesh.indexDataByteOffset / sizeof(uint16_t);
        copy.assign(indices, indices + mesh.indexCount);
        ReorderTrianglesForCache(copy.data(), mesh.indexCount, indices, MeshOptimizer::kModelCacheSize);
    }
}

void Model::ReorderVerticesForFetch(Stream stream)
{
    constexpr uint32_t kUnassigned = 0xFFFFFFFFu;
    StreamRefs refs = GetStreamRefs(stream);
    std::vector<uint8_t> reordered(refs.vertices.size(), 0);
    std::vector<uint32_t> numberOf;
    for (const MeshRecord& mesh : m_Meshes) {
        const uint32_t stride = mesh.*refs.stride;
        const uint32_t count = mesh.*refs.vertexCount;
        const size_t first = mesh.*refs.firstByte;
        numberOf.assign(count, kUnassigned);
        uint32_t next = 0;
        uint16_t* indices = refs.indices.data() + mesh.indexDataByteOffset / sizeof(uint16_t);
        for (uint32_t i = 0; i < mesh.indexCount; ++i) {
            const uint16_t vertex = indices[i];
            if (vertex >= count)
                continue;
            if (numberOf[vertex] == kUnassigned) {
                std::memcpy(reordered.data() + first + static_cast<size_t>(stride) * next,
                            refs.vertices.data() + first + static_cast<size_t>(stride) * vertex, stride);
                numberOf[vertex] = next++;
            }
            indices[i] = static_cast<uint16_t>(numberOf[vertex]);
        }
    }
    refs.vertices = std::move(reordered);
}
