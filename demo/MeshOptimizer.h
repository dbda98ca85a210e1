// Load-time mesh optimisation: the greedy triangle order for a post-transform
// vertex cache and its score tables. The per-model passes (vertex merge,
// cache order, fetch order) are members of Model, defined beside these.
#pragma once

#include <cstdint>

namespace MeshOptimizer {

constexpr uint32_t kMaxCacheSize = 64;
constexpr uint32_t kCacheScoreRows = kMaxCacheSize + 1;
constexpr uint32_t kValenceScoreSize = 64;
// The cache size every model pass uses.
constexpr uint32_t kModelCacheSize = 64;

// cacheScore[s][p]: score of cache position p in a cache of s entries.
extern float cacheScore[kCacheScoreRows][kMaxCacheSize];
// valenceScore[n]: score of a vertex with n triangles still to emit.
extern float valenceScore[kValenceScoreSize];

// Fills both tables; also run once during static initialisation.
void InitVertexCacheScores();

// Score of n remaining triangles: the table below 64, else 2/sqrt(n).
float ValenceScore(uint32_t remaining);

} // namespace MeshOptimizer

// Reorders the triangles of a 16-bit index list for a cache of cacheSize
// (at most 64) entries. Input and output must not overlap; corner order is
// kept, and trailing indices short of a triangle are copied as they are.
void ReorderTrianglesForCache(const uint16_t* input, uint32_t indexCount, uint16_t* output, uint32_t cacheSize);
