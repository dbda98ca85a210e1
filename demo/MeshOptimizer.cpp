#include "demo/MeshOptimizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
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

constexpr float kDeadScore = -1.0f;
// A step's new cache: the emitted corners ahead of the whole old cache.
constexpr uint32_t kMaxStepEntries = MeshOptimizer::kMaxCacheSize + 3;

// Working arrays of one call, carved from one block. Vertices are numbered
// densely (16 bits suffice: at most 65,536 distinct values). A list entry
// carries its triangle's corners, dense and as input values, so that scoring
// and emitting it read nothing else.
//
// Only the cache's vertices change score in a step, and a vertex's count
// changes only when it is a corner of the emitted triangle, which enters it
// at the front. A vertex whose count reached 0 keeps the dead score: it adds
// nothing to any triangle and lists none, and only holds its cache position.
// So the cache keeps its live vertices alone, each with its position, list
// and valence score; a step moves each by the corners entered ahead of it,
// less the hits that left from ahead of it, and rescores it.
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
        // Lists, value map, starts, counts, scores, then the dense corners,
        // the emitted flags and the in-cache flags.
        constexpr size_t kEntryWords = sizeof(ListEntry) / sizeof(uint32_t);
        const size_t words = kEntryWords * cornerCount + valueCount + 3 * size_t(maxVertices);
        m_Block.reset(new uint32_t[words + (cornerCount + 1) / 2 + (triangleCount + 3) / 4 + (maxVertices + 3) / 4]);
        m_TriangleLists = reinterpret_cast<ListEntry*>(m_Block.get());
        uint32_t* denseOf = m_Block.get() + kEntryWords * cornerCount;
        m_ListStart = denseOf + valueCount;
        m_ActiveCount = m_ListStart + maxVertices;
        m_Score = reinterpret_cast<float*>(m_ActiveCount + maxVertices);
        m_Corners = reinterpret_cast<uint16_t*>(m_Score + maxVertices);
        m_Emitted = reinterpret_cast<uint8_t*>(m_Corners + cornerCount + (cornerCount & 1));
        m_InCache = m_Emitted + triangleCount;
        std::memset(m_Emitted, 0, triangleCount + maxVertices);

        NumberVertices(denseOf, valueCount);
        BuildTriangleLists();
    }

    void Emit(uint16_t* output)
    {
        uint32_t scanPosition = 0;
        for (uint32_t n = 0; n < m_TriangleCount; ++n) {
            ListEntry chosen;
            if (m_Best) {
                chosen = *m_Best;
            } else {
                while (m_Emitted[scanPosition])
                    ++scanPosition;
                chosen.triangle = scanPosition;
                for (uint32_t k = 0; k < 3; ++k) {
                    chosen.corners[k] = m_Corners[3 * scanPosition + k];
                    chosen.values[k] = m_Input[3 * scanPosition + k];
                }
            }
            std::memcpy(output + 3 * n, chosen.values, sizeof(chosen.values));
            m_Emitted[chosen.triangle] = 1;
            UpdateCache(chosen);
            ChooseBestCandidate();
            DropEvicted();
        }
    }

private:
    struct ListEntry {
        uint16_t corners[3];
        uint16_t values[3];
        uint32_t triangle;
    };
    struct CacheEntry {
        uint32_t vertex;
        uint32_t position;
        float valence;
        uint32_t listStart;
        uint32_t count;
    };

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
            m_Corners[i] = static_cast<uint16_t>(denseOf[m_Input[i]]);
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
        for (uint32_t corner = cornerCount; corner-- > 0;) {
            const uint32_t first = corner - corner % 3;
            ListEntry& entry = m_TriangleLists[--m_ListStart[m_Corners[corner]]];
            for (uint32_t k = 0; k < 3; ++k) {
                entry.corners[k] = m_Corners[first + k];
                entry.values[k] = m_Input[first + k];
            }
            entry.triangle = corner / 3;
        }
    }

    static float Valence(uint32_t remaining)
    {
        if (remaining < MeshOptimizer::kValenceScoreSize)
            return MeshOptimizer::valenceScore[remaining];
        return MeshOptimizer::ValenceScore(remaining);
    }

    // Swaps the first occurrence with the last active entry so lists never
    // shift. Returns the count left.
    uint32_t RemoveFromList(uint32_t vertex, uint32_t triangle)
    {
        ListEntry* list = m_TriangleLists + m_ListStart[vertex];
        uint32_t count = m_ActiveCount[vertex];
        for (uint32_t i = 0; i < count; ++i) {
            if (list[i].triangle == triangle) {
                std::swap(list[i], list[count - 1]);
                m_ActiveCount[vertex] = --count;
                break;
            }
        }
        return count;
    }

    // The new cache goes to the other of the two cache arrays: the emitted
    // corners first, then the old cache without them, in cache order. The
    // old cache's runs between its hits move by the same amount each.
    void UpdateCache(const ListEntry& chosen)
    {
        CacheEntry* next = m_Cache == m_CacheA ? m_CacheB : m_CacheA;
        uint32_t entered[3];
        uint32_t enteredCount = 0;
        uint32_t hits[3];
        uint32_t hitCount = 0;
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t vertex = chosen.corners[k];
            uint32_t position = 0;
            while (position < enteredCount && entered[position] != vertex)
                ++position;
            if (position == enteredCount) {
                entered[enteredCount++] = vertex;
                if (m_InCache[vertex]) {
                    uint32_t i = 0;
                    while (m_Cache[i].vertex != vertex)
                        ++i;
                    hits[hitCount++] = i;
                }
            }
            const uint32_t remaining = RemoveFromList(vertex, chosen.triangle);
            m_Score[vertex] = remaining == 0 ? kDeadScore : m_CachePart[position] + Valence(remaining);
        }
        for (uint32_t i = 1; i < hitCount; ++i) {
            for (uint32_t j = i; j > 0 && hits[j - 1] > hits[j]; --j)
                std::swap(hits[j - 1], hits[j]);
        }

        uint32_t live = 0;
        for (uint32_t position = 0; position < enteredCount; ++position) {
            const uint32_t vertex = entered[position];
            const uint32_t remaining = m_ActiveCount[vertex];
            next[live] = {vertex, position, Valence(remaining), m_ListStart[vertex], remaining};
            m_InCache[vertex] = remaining != 0;
            live += remaining != 0;
        }
        uint32_t from = 0;
        for (uint32_t run = 0; run <= hitCount; ++run) {
            const uint32_t end = run < hitCount ? hits[run] : m_CacheCount;
            const uint32_t shift = enteredCount - run;
            for (uint32_t i = from; i < end; ++i) {
                CacheEntry entry = m_Cache[i];
                entry.position += shift;
                next[live++] = entry;
                m_Score[entry.vertex] = m_CachePart[entry.position] + entry.valence;
            }
            from = end + 1;
        }
        m_Cache = next;
        m_CacheCount = live;
    }

    // Past the cache size a vertex leaves once the step has scored it.
    void DropEvicted()
    {
        while (m_CacheCount > 0 && m_Cache[m_CacheCount - 1].position >= m_CacheSize)
            m_InCache[m_Cache[--m_CacheCount].vertex] = 0;
    }

    // Every active triangle of the new cache's vertices, in cache order and
    // list order; the first of equal scores wins. A listed triangle's
    // corners all have triangles left, so its score is positive, and
    // positive floats order as their bit patterns do: the comparisons run on
    // integers, whose chain from one to the next is short.
    void ChooseBestCandidate()
    {
        int32_t bestBits = -1;
        const ListEntry* best = nullptr;
        for (uint32_t i = 0; i < m_CacheCount; ++i) {
            const CacheEntry& vertex = m_Cache[i];
            const ListEntry* list = m_TriangleLists + vertex.listStart;
            for (uint32_t j = 0; j < vertex.count; ++j) {
                const ListEntry& entry = list[j];
                const float score = m_Score[entry.corners[0]] + m_Score[entry.corners[1]] + m_Score[entry.corners[2]];
                int32_t bits;
                std::memcpy(&bits, &score, sizeof(bits));
                if (bits > bestBits) {
                    bestBits = bits;
                    best = &entry;
                }
            }
        }
        m_Best = best;
    }

    const uint16_t* m_Input;
    uint32_t m_TriangleCount;
    uint32_t m_CacheSize;
    uint32_t m_VertexCount = 0;
    std::unique_ptr<uint32_t[]> m_Block;
    ListEntry* m_TriangleLists = nullptr;
    uint32_t* m_ListStart = nullptr;
    uint32_t* m_ActiveCount = nullptr;
    float* m_Score = nullptr;
    uint16_t* m_Corners = nullptr;
    uint8_t* m_Emitted = nullptr;
    uint8_t* m_InCache = nullptr;
    // Position scores of a step's entries, 0 from the cache size on.
    float m_CachePart[kMaxStepEntries];
    CacheEntry m_CacheA[kMaxStepEntries];
    CacheEntry m_CacheB[kMaxStepEntries];
    CacheEntry* m_Cache = m_CacheA;
    uint32_t m_CacheCount = 0;
    // The best candidate's list entry; none when no cached vertex lists a
    // triangle, and the scan of the input takes over.
    const ListEntry* m_Best = nullptr;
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
