#include "demo/MeshOptimizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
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

constexpr uint32_t kNoTriangle = 0xFFFFFFFFu;
constexpr uint32_t kNoVertex = 0xFFFFFFFFu;
constexpr float kDeadScore = -1.0f;
// A step's new cache: the emitted corners ahead of the whole old cache.
constexpr uint32_t kMaxStepEntries = MeshOptimizer::kMaxCacheSize + 3;

// Working arrays of one call, carved from one block. Vertices are numbered
// densely; per vertex its score, its list start and its active count live in
// separate arrays, so that the scoring loops read nothing else.
//
// Only the cache's vertices change score in a step. A vertex whose count
// reached 0 keeps the dead score and holds its cache position without being
// rescored or visited: it adds nothing to any triangle and lists none.
class TriangleOrderer {
public:
    TriangleOrderer(const uint16_t* input, uint32_t triangleCount, uint32_t cacheSize)
        : m_Input(input), m_TriangleCount(triangleCount), m_CacheSize(cacheSize)
    {
        for (uint32_t p = 0; p < kMaxStepEntries; ++p)
            m_CachePart[p] = p < cacheSize ? MeshOptimizer::cacheScore[cacheSize][p] : 0.0f;
        const uint32_t cornerCount = 3 * triangleCount;
        const uint32_t valueCount = static_cast<uint32_t>(*std::max_element(input, input + cornerCount)) + 1;
        const uint32_t maxVertices = std::min(valueCount, cornerCount);
        // Corners, lists, value map, then starts, counts and scores; the
        // emitted flags after them.
        const size_t words = 2 * size_t(cornerCount) + valueCount + 3 * size_t(maxVertices);
        m_Block.reset(new uint32_t[words + (triangleCount + 3) / 4]);
        m_Corners = m_Block.get();
        m_TriangleLists = m_Corners + cornerCount;
        uint32_t* denseOf = m_TriangleLists + cornerCount;
        m_ListStart = denseOf + valueCount;
        m_ActiveCount = m_ListStart + maxVertices;
        m_Score = reinterpret_cast<float*>(m_ActiveCount + maxVertices);
        m_Emitted = reinterpret_cast<uint8_t*>(m_Score + maxVertices);
        std::memset(m_Emitted, 0, triangleCount);

        NumberVertices(denseOf, valueCount);
        BuildTriangleLists();
    }

    void Emit(uint16_t* output)
    {
        uint32_t scanPosition = 0;
        for (uint32_t n = 0; n < m_TriangleCount; ++n) {
            uint32_t triangle = m_BestTriangle;
            if (m_BestScore < 0.0f) {
                while (m_Emitted[scanPosition])
                    ++scanPosition;
                triangle = scanPosition;
            }
            std::memcpy(output + 3 * n, m_Input + 3 * triangle, 3 * sizeof(uint16_t));
            m_Emitted[triangle] = 1;
            UpdateCache(triangle);
            ChooseBestCandidate();
        }
    }

private:
    // Dense numbers in ascending order of index value.
    void NumberVertices(uint32_t* denseOf, uint32_t valueCount)
    {
        const uint32_t cornerCount = 3 * m_TriangleCount;
        std::memset(denseOf, 0, sizeof(uint32_t) * valueCount);
        for (uint32_t i = 0; i < cornerCount; ++i)
            denseOf[m_Input[i]] = 1;
        uint32_t next = 0;
        for (uint32_t value = 0; value < valueCount; ++value)
            denseOf[value] = denseOf[value] ? next++ : 0;
        for (uint32_t i = 0; i < cornerCount; ++i)
            m_Corners[i] = denseOf[m_Input[i]];
        m_VertexCount = next;
    }

    // One shared array, each vertex's list at the prefix sum of the counts,
    // filled backwards from the list ends so that each list keeps input order.
    void BuildTriangleLists()
    {
        const uint32_t cornerCount = 3 * m_TriangleCount;
        std::memset(m_ActiveCount, 0, sizeof(uint32_t) * m_VertexCount);
        for (uint32_t i = 0; i < cornerCount; ++i)
            ++m_ActiveCount[m_Corners[i]];
        uint32_t end = 0;
        for (uint32_t v = 0; v < m_VertexCount; ++v) {
            end += m_ActiveCount[v];
            m_ListStart[v] = end;
            m_Score[v] = MeshOptimizer::ValenceScore(m_ActiveCount[v]);
        }
        for (uint32_t corner = cornerCount; corner-- > 0;)
            m_TriangleLists[--m_ListStart[m_Corners[corner]]] = corner / 3;
    }

    static float Valence(uint32_t remaining)
    {
        if (remaining < MeshOptimizer::kValenceScoreSize)
            return MeshOptimizer::valenceScore[remaining];
        return MeshOptimizer::ValenceScore(remaining);
    }

    // Swaps the first occurrence with the last active entry so lists never shift.
    void RemoveFromList(uint32_t vertex, uint32_t triangle)
    {
        uint32_t* list = m_TriangleLists + m_ListStart[vertex];
        uint32_t* end = list + m_ActiveCount[vertex];
        uint32_t* found = std::find(list, end, triangle);
        if (found == end)
            return;
        std::swap(*found, end[-1]);
        --m_ActiveCount[vertex];
    }

    // The new cache goes to the other of the two cache arrays: the emitted
    // corners first, then the old cache without them. The live entries are
    // noted in cache order for the candidate search.
    void UpdateCache(uint32_t triangle)
    {
        uint32_t* next = m_Cache == m_CacheA ? m_CacheB : m_CacheA;
        uint32_t size = 0;
        const uint32_t* corners = m_Corners + 3 * triangle;
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t vertex = corners[k];
            uint32_t position = 0;
            while (position < size && next[position] != vertex)
                ++position;
            if (position == size)
                next[size++] = vertex;
            RemoveFromList(vertex, triangle);
            const uint32_t remaining = m_ActiveCount[vertex];
            m_Score[vertex] = remaining == 0 ? kDeadScore : m_CachePart[position] + Valence(remaining);
        }
        const uint32_t entered0 = next[0];
        const uint32_t entered1 = size > 1 ? next[1] : kNoVertex;
        const uint32_t entered2 = size > 2 ? next[2] : kNoVertex;
        m_LiveCount = 0;
        for (uint32_t i = 0; i < size; ++i) {
            m_Live[m_LiveCount] = next[i];
            m_LiveCount += m_ActiveCount[next[i]] != 0;
        }
        for (uint32_t i = 0; i < m_CacheCount; ++i) {
            const uint32_t vertex = m_Cache[i];
            if (vertex == entered0 || vertex == entered1 || vertex == entered2)
                continue;
            const uint32_t position = size;
            next[size++] = vertex;
            const uint32_t remaining = m_ActiveCount[vertex];
            if (remaining == 0)
                continue;
            m_Score[vertex] = m_CachePart[position] + Valence(remaining);
            m_Live[m_LiveCount++] = vertex;
        }
        m_Cache = next;
        m_CacheCount = std::min(m_CacheSize, size);
    }

    // Every active triangle of the new cache's vertices, in cache order and
    // list order; the first of equal scores wins.
    void ChooseBestCandidate()
    {
        float bestScore = kDeadScore;
        uint32_t bestTriangle = kNoTriangle;
        for (uint32_t i = 0; i < m_LiveCount; ++i) {
            const uint32_t vertex = m_Live[i];
            const uint32_t* list = m_TriangleLists + m_ListStart[vertex];
            const uint32_t count = m_ActiveCount[vertex];
            for (uint32_t j = 0; j < count; ++j) {
                const uint32_t triangle = list[j];
                const uint32_t* corners = m_Corners + 3 * triangle;
                const float score = m_Score[corners[0]] + m_Score[corners[1]] + m_Score[corners[2]];
                if (score > bestScore) {
                    bestScore = score;
                    bestTriangle = triangle;
                }
            }
        }
        m_BestScore = bestScore;
        m_BestTriangle = bestTriangle;
    }

    const uint16_t* m_Input;
    uint32_t m_TriangleCount;
    uint32_t m_CacheSize;
    uint32_t m_VertexCount = 0;
    std::unique_ptr<uint32_t[]> m_Block;
    uint32_t* m_Corners = nullptr;
    uint32_t* m_TriangleLists = nullptr;
    uint32_t* m_ListStart = nullptr;
    uint32_t* m_ActiveCount = nullptr;
    float* m_Score = nullptr;
    uint8_t* m_Emitted = nullptr;
    // Position scores of a step's entries, 0 from the cache size on.
    float m_CachePart[kMaxStepEntries];
    uint32_t m_CacheA[kMaxStepEntries];
    uint32_t m_CacheB[kMaxStepEntries];
    uint32_t* m_Cache = m_CacheA;
    uint32_t m_CacheCount = 0;
    uint32_t m_Live[kMaxStepEntries];
    uint32_t m_LiveCount = 0;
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
