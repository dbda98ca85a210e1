// The greedy triangle order as the loader first ran it: every step rescans
// the active lists of every cached vertex and sums each triangle's score from
// the vertex records. The loader's order must stay bit for bit the same.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "demo/MeshOptimizer.h"

namespace scanning {

constexpr uint16_t kNotCached = 0xFFFF;
constexpr uint32_t kNoTriangle = 0xFFFFFFFFu;
// Score of a vertex with no triangles left, and the starting best score. ChooseBestCandidate only
// takes a triangle that scores above it, so a best score still below zero sends Emit to its scan.
constexpr float kDeadScore = -1.0f;

// One record per dense vertex. listStart is its offset in the shared triangle array, activeCount
// is how many entries from there are still unemitted, and cachePosition is its place in the cache
// being built in the current step.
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

    // Each step emits the best candidate chosen in the previous step. When there was none, it
    // emits the lowest-numbered unemitted triangle instead; this includes the first step, whose
    // best score starts at -1.
    void Emit(uint16_t* output)
    {
        std::vector<uint8_t> emitted(m_TriangleCount, 0);
        uint32_t scanPosition = 0;
        for (uint32_t n = 0; n < m_TriangleCount; ++n) {
            uint32_t triangle = m_BestTriangle;
            if (m_BestScore < 0.0f) {
                // scanPosition only moves forward, since every triangle below it has already been
                // emitted.
                while (emitted[scanPosition])
                    ++scanPosition;
                triangle = scanPosition;
            }
            std::memcpy(output + 3 * n, m_Input + 3 * triangle, 3 * sizeof(uint16_t));
            emitted[triangle] = 1;
            // The order of these calls matters: ChooseBestCandidate reads the cache positions that
            // KeepCacheHead then clears.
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
        // Reorder only builds an orderer for at least one triangle, so this range is never empty.
        const uint16_t maxValue = *std::max_element(m_Input, m_Input + cornerCount);
        std::vector<uint32_t> denseOf(static_cast<size_t>(maxValue) + 1, 0);
        for (uint32_t i = 0; i < cornerCount; ++i)
            denseOf[m_Input[i]] = 1;
        uint32_t next = 0;
        // Example: indices 7, 2, 7, 9 give 2→0, 7→1, 9→2. Values that never occur keep 0 but are
        // never looked up.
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
        // Corners are counted rather than triangles, so a triangle that repeats a vertex is listed
        // twice under it. UpdateCache then removes it once per corner.
        for (uint32_t vertex : m_Corners)
            ++m_Vertices[vertex].activeCount;
        // Counts 2, 1, 3 give starts 0, 2, 3.
        uint32_t start = 0;
        for (VertexState& vertex : m_Vertices) {
            vertex.listStart = start;
            start += vertex.activeCount;
        }
        std::vector<uint32_t> fill(m_Vertices.size(), 0);
        m_TriangleLists.resize(m_Corners.size());
        // Filling in corner order leaves each list in ascending triangle order, which decides ties
        // until removals reorder it.
        for (uint32_t corner = 0; corner < m_Corners.size(); ++corner) {
            const uint32_t vertex = m_Corners[corner];
            m_TriangleLists[m_Vertices[vertex].listStart + fill[vertex]++] = corner / 3;
        }
        // No vertex is cached yet, so a vertex's starting score is its valence part alone.
        for (VertexState& vertex : m_Vertices)
            vertex.score = vertex.activeCount == 0 ? kDeadScore : MeshOptimizer::ValenceScore(vertex.activeCount);
    }

    float CachePart(uint32_t position) const
    {
        // Positions at or past the cache size add nothing.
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
        // The swap reorders the remaining entries. Because the first of equal scores wins, that
        // order is part of the output that must match.
        std::swap(*found, end[-1]);
        --vertex.activeCount;
    }

    void Enter(uint32_t vertex)
    {
        // Positions follow entry order: the emitted triangle's vertices take 0 to 2, and the old
        // cache follows in its old order.
        m_Vertices[vertex].cachePosition = static_cast<uint16_t>(m_NewCache.size());
        m_NewCache.push_back(vertex);
    }

    void UpdateCache(uint32_t triangle)
    {
        // Example: cache a, b, c and triangle d, b, e give d, b, e, a, c. The check keeps b from
        // being entered twice.
        m_NewCache.clear();
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t vertex = m_Corners[3 * triangle + k];
            if (m_Vertices[vertex].cachePosition == kNotCached)
                Enter(vertex);
            RemoveFromList(m_Vertices[vertex], triangle);
            // Rescored after entering, so the cache part uses the new position.
            Rescore(m_Vertices[vertex]);
        }
        // Old vertices pushed to a position at or past the cache size score their valence only,
        // and KeepCacheHead drops them.
        for (uint32_t vertex : m_Cache) {
            if (m_Vertices[vertex].cachePosition != kNotCached)
                continue;
            Enter(vertex);
            Rescore(m_Vertices[vertex]);
        }
    }

    float TriangleScore(uint32_t triangle) const
    {
        // Summed afresh from the vertex records at every look, not kept per triangle.
        const uint32_t* corners = m_Corners.data() + 3 * triangle;
        return m_Vertices[corners[0]].score + m_Vertices[corners[1]].score + m_Vertices[corners[2]].score;
    }

    // The first of equal scores wins.
    void ChooseBestCandidate()
    {
        m_BestScore = kDeadScore;
        m_BestTriangle = kNoTriangle;
        // Candidates are only the active triangles of vertices in the new cache, visited in cache
        // order and then list order. Emitted triangles are already gone from every list. If all
        // these lists are empty, the best score stays at -1.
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
        // Clearing every position lets the next UpdateCache treat each vertex as not yet entered.
        for (uint32_t vertex : m_NewCache)
            m_Vertices[vertex].cachePosition = kNotCached;
        const size_t kept = std::min<size_t>(m_CacheSize, m_NewCache.size());
        m_Cache.assign(m_NewCache.begin(), m_NewCache.begin() + static_cast<std::ptrdiff_t>(kept));
    }

    // Read through this pointer for the orderer's whole life.
    const uint16_t* m_Input;
    uint32_t m_TriangleCount;
    uint32_t m_CacheSize;
    // Dense vertex number of each corner, three per triangle.
    std::vector<uint32_t> m_Corners;
    std::vector<VertexState> m_Vertices;
    std::vector<uint32_t> m_TriangleLists;
    std::vector<uint32_t> m_Cache;
    std::vector<uint32_t> m_NewCache;
    float m_BestScore = kDeadScore;
    uint32_t m_BestTriangle = kNoTriangle;
};

inline void Reorder(const uint16_t* input, uint32_t indexCount, uint16_t* output, uint32_t cacheSize)
{
    const uint32_t triangleCount = indexCount / 3;
    // Indices past the last whole triangle pass through unchanged: 8 indices give 2 triangles, and
    // indices 6 and 7 are copied as they are.
    std::copy(input + 3 * triangleCount, input + indexCount, output + 3 * triangleCount);
    if (triangleCount == 0)
        return;
    // Clamping bounds the row of cacheScore that CachePart reads.
    TriangleOrderer orderer(input, triangleCount, std::min(cacheSize, MeshOptimizer::kMaxCacheSize));
    orderer.Emit(output);
}

} // namespace scanning
