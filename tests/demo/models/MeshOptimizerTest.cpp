// The mesh optimiser: score tables, the greedy triangle order against a
// literal step-by-step reference, and the three model passes on both streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "ScanningTriangleOrder.h"
#include "demo/MeshOptimizer.h"

namespace {

using MeshOptimizer::cacheScore;
using MeshOptimizer::valenceScore;

// Bytes per vertex in the two streams these tests build: fourteen floats in the full stream, and
// the first three floats, the position, in the depth stream.
constexpr uint32_t kFullStride = 56;
constexpr uint32_t kDepthStride = 12;

// The greedy order exactly as its steps read: per-vertex lists with
// swap-with-last removal, linear searches of the cache, input-order fallback.
std::vector<uint16_t> ReferenceReorder(const std::vector<uint16_t>& input, uint32_t cacheSize)
{
    // Only whole triangles are walked, so indices past the last multiple of three are neither
    // scored nor written to the output.
    const size_t triangles = input.size() / 3;
    std::map<uint16_t, std::vector<uint32_t>> lists;
    // Each corner adds its triangle to that vertex's list. A degenerate triangle such as (0 0 1)
    // therefore appears twice in vertex 0's list and counts twice toward its valence.
    for (size_t i = 0; i < triangles * 3; ++i)
        lists[input[i]].push_back(static_cast<uint32_t>(i / 3));
    // Starting scores have no cache part, since nothing is cached before the first triangle.
    std::map<uint16_t, float> score;
    for (auto& [vertex, list] : lists)
        score[vertex] = MeshOptimizer::ValenceScore(static_cast<uint32_t>(list.size()));
    // Recomputes a vertex's score from its place in the new cache and the triangles it still has.
    // For example, position 1 with two triangles left at C = 64 gives 0.75 + 1.41421. A vertex
    // with none left scores -1, so it cannot pull a triangle forward. Positions at or past C get
    // no cache part.
    auto rescore = [&](uint16_t vertex, size_t position) {
        const auto& list = lists[vertex];
        const float cachePart = position < cacheSize ? cacheScore[cacheSize][position] : 0.0f;
        score[vertex] = list.empty() ? -1.0f : cachePart + MeshOptimizer::ValenceScore(static_cast<uint32_t>(list.size()));
    };

    std::vector<uint16_t> output;
    std::vector<uint16_t> cache;
    std::vector<bool> emitted(triangles, false);
    // A negative best score means no candidate was found. It starts negative, so the first pass
    // takes triangle 0 through the input-order fallback.
    float bestScore = -1.0f;
    uint32_t best = 0;
    for (size_t n = 0; n < triangles; ++n) {
        uint32_t triangle = best;
        // Fallback: the first triangle not yet emitted, in input order. This is why disjoint
        // triangles keep their order in the "fallback" case.
        if (bestScore < 0.0f)
            triangle = static_cast<uint32_t>(std::find(emitted.begin(), emitted.end(), false) - emitted.begin());
        emitted[triangle] = true;
        std::vector<uint16_t> next;
        for (int k = 0; k < 3; ++k) {
            const uint16_t vertex = input[3 * triangle + k];
            output.push_back(vertex);
            // A vertex repeated within the triangle enters the new cache once, so (0 0 1) fills
            // positions 0 and 1 only.
            if (std::find(next.begin(), next.end(), vertex) == next.end())
                next.push_back(vertex);
            // Each corner removes one entry, so both corners of a repeated vertex remove both
            // entries. Swapping with the last entry before popping reorders the list, which
            // changes which of two equal-score candidates is met first below.
            auto& list = lists[vertex];
            auto found = std::find(list.begin(), list.end(), triangle);
            std::iter_swap(found, list.end() - 1);
            list.pop_back();
            // The position is looked up after the push, so it is the vertex's place among this
            // triangle's distinct corners, 0 to 2.
            rescore(vertex, std::find(next.begin(), next.end(), vertex) - next.begin());
        }
        // Older cache entries move behind the new corners and are rescored at their new place.
        // Entries that land at or past C lose their cache part, but they are still searched below
        // before the cache is cut.
        for (uint16_t vertex : cache) {
            if (std::find(next.begin(), next.end(), vertex) != next.end())
                continue;
            next.push_back(vertex);
            rescore(vertex, next.size() - 1);
        }
        bestScore = -1.0f;
        // Candidates are the remaining triangles of every vertex in the widened list, in cache
        // order and then list order. The strict comparison keeps the first of equal scores, which
        // decides the "tie" case.
        for (uint16_t vertex : next) {
            for (uint32_t candidate : lists[vertex]) {
                // A degenerate candidate counts its repeated vertex's score twice.
                const float s = score[input[3 * candidate]] + score[input[3 * candidate + 1]] +
                                score[input[3 * candidate + 2]];
                if (s > bestScore) {
                    bestScore = s;
                    best = candidate;
                }
            }
        }
        // Cut back to at most C entries. With C = 0 the cache stays empty, and each pass looks
        // only at the triangles of the three corners just emitted.
        cache.assign(next.begin(), next.begin() + std::min<size_t>(cacheSize, next.size()));
    }
    return output;
}

std::vector<uint16_t> Reorder(const std::vector<uint16_t>& input, uint32_t cacheSize = 64)
{
    // Prefilled with a marker value, so any slot the orderer leaves unwritten shows as a mismatch
    // rather than as a plausible index.
    std::vector<uint16_t> output(input.size(), 0xDEAD);
    ReorderTrianglesForCache(input.data(), static_cast<uint32_t>(input.size()), output.data(), cacheSize);
    return output;
}

std::vector<uint16_t> RandomIndices(std::mt19937& rng, uint32_t vertexCount, uint32_t triangles, bool degenerate)
{
    // Indices are drawn from 0 to vertexCount - 1, so vertexCount must be at least 1 and at most
    // 65536 to fit the 16-bit indices.
    std::uniform_int_distribution<uint32_t> pick(0, vertexCount - 1);
    std::vector<uint16_t> indices;
    for (uint32_t t = 0; t < triangles; ++t) {
        const uint16_t a = static_cast<uint16_t>(pick(rng));
        uint16_t b = static_cast<uint16_t>(pick(rng));
        uint16_t c = static_cast<uint16_t>(pick(rng));
        // With degenerate set, t = 3 gives (a a c) and t = 5 gives (a a a). t = 38 meets both
        // rules and also ends as (a a a).
        if (degenerate && t % 7 == 3)
            b = a;
        if (degenerate && t % 11 == 5)
            c = b = a;
        indices.insert(indices.end(), {a, b, c});
    }
    return indices;
}

// A triangle as the bytes of its three vertices in corner order.
std::vector<std::string> TrianglesAsBytes(const std::vector<uint8_t>& vertices, const std::vector<uint16_t>& indices,
                                          uint32_t firstByte, uint32_t stride, uint32_t firstIndex,
                                          uint32_t indexCount)
{
    std::vector<std::string> triangles;
    for (uint32_t i = 0; i < indexCount; i += 3) {
        std::string bytes;
        for (uint32_t k = 0; k < 3; ++k) {
            // Indices are local to the mesh: with stride 56, index 2 reads the 56 bytes starting
            // 112 past firstByte.
            const uint8_t* vertex = vertices.data() + firstByte + stride * indices[firstIndex + i + k];
            bytes.append(reinterpret_cast<const char*>(vertex), stride);
        }
        triangles.push_back(bytes);
    }
    // Sorting makes the result independent of triangle order and of vertex numbering. Each string
    // still keeps its corners in order, so a rotated triangle compares different.
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

// Sorted triangle bytes per mesh, one entry per mesh for each stream.
struct StreamTriangles {
    std::vector<std::vector<std::string>> full;
    std::vector<std::vector<std::string>> depth;
};

StreamTriangles CollectTriangles(const Model& model)
{
    StreamTriangles result;
    for (const Model::MeshRecord& mesh : model.GetMeshes()) {
        // The record stores a byte offset, and halving it gives the element index into the 16-bit
        // array; for example, 12 bytes is element 6. The depth stream is read with the same offset
        // and count, because AddMesh appends identical indices to both index arrays.
        const uint32_t first = mesh.indexDataByteOffset / 2;
        result.full.push_back(TrianglesAsBytes(model.GetVertexData(), model.GetIndexData(), mesh.vertexDataByteOffset,
                                               mesh.vertexStride, first, mesh.indexCount));
        result.depth.push_back(TrianglesAsBytes(model.GetVertexDataDepth(), model.GetIndexDataDepth(),
                                                mesh.vertexDataByteOffsetDepth, mesh.vertexStrideDepth, first,
                                                mesh.indexCount));
    }
    return result;
}

struct MeshSource {
    std::vector<uint8_t> full;  // kFullStride bytes per vertex
    std::vector<uint8_t> depth; // kDepthStride bytes per vertex
    std::vector<uint16_t> indices;
};

void AddMesh(TestModel& model, const MeshSource& source)
{
    Model::MeshRecord mesh = {};
    mesh.vertexStride = kFullStride;
    mesh.vertexStrideDepth = kDepthStride;
    // Offsets are the array sizes before this mesh is appended, so meshes lie back to back in the
    // order they are added. The index offset is in bytes, two per index: 18 after nine indices.
    mesh.vertexDataByteOffset = static_cast<uint32_t>(model.m_VertexData.size());
    mesh.vertexCount = static_cast<uint32_t>(source.full.size() / kFullStride);
    mesh.vertexDataByteOffsetDepth = static_cast<uint32_t>(model.m_VertexDataDepth.size());
    mesh.vertexCountDepth = static_cast<uint32_t>(source.depth.size() / kDepthStride);
    mesh.indexDataByteOffset = static_cast<uint32_t>(model.m_IndexData.size() * 2);
    mesh.indexCount = static_cast<uint32_t>(source.indices.size());
    model.m_Meshes.push_back(mesh);
    model.m_VertexData.insert(model.m_VertexData.end(), source.full.begin(), source.full.end());
    model.m_VertexDataDepth.insert(model.m_VertexDataDepth.end(), source.depth.begin(), source.depth.end());
    model.m_IndexData.insert(model.m_IndexData.end(), source.indices.begin(), source.indices.end());
    model.m_IndexDataDepth.insert(model.m_IndexDataDepth.end(), source.indices.begin(), source.indices.end());
    // Header counts and sizes are refreshed after every add, so they describe all meshes added so
    // far.
    model.m_Header.meshCount = static_cast<uint32_t>(model.m_Meshes.size());
    model.m_Header.vertexDataByteSize = static_cast<uint32_t>(model.m_VertexData.size());
    model.m_Header.vertexDataByteSizeDepth = static_cast<uint32_t>(model.m_VertexDataDepth.size());
    model.m_Header.indexDataByteSize = static_cast<uint32_t>(model.m_IndexData.size() * 2);
}

// Vertices drawn from a small pool so that many repeat byte for byte; some
// positions differ only in the sign of a zero, and some full vertices share
// a position but not their other attributes.
MeshSource RandomMesh(std::mt19937& rng, uint32_t vertexCount, uint32_t triangles)
{
    // Zero and negative zero compare equal as floats but differ in their sign byte, so a byte-wise
    // merge keeps them apart.
    const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f};
    std::uniform_int_distribution<int> pickValue(0, 4);
    std::uniform_int_distribution<int> pickPool(0, 11);
    // Twelve pool vertices of fourteen floats each, so each fills exactly one 56-byte full vertex.
    std::vector<std::vector<float>> pool(12);
    for (auto& vertex : pool) {
        for (int c = 0; c < 14; ++c)
            vertex.push_back(values[pickValue(rng)]);
    }
    MeshSource mesh;
    for (uint32_t v = 0; v < vertexCount; ++v) {
        std::vector<float> vertex = pool[pickPool(rng)];
        if (v % 5 == 0)
            vertex[13] = static_cast<float>(v); // unique in the full stream only
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(vertex.data());
        // The depth vertex is the first twelve bytes of the same floats, the position. Two
        // vertices that are equal in the full stream are therefore also equal in the depth stream.
        mesh.full.insert(mesh.full.end(), bytes, bytes + kFullStride);
        mesh.depth.insert(mesh.depth.end(), bytes, bytes + kDepthStride);
    }
    mesh.indices = RandomIndices(rng, vertexCount, triangles, true);
    return mesh;
}

MeshSource MeshFromPositions(const std::vector<std::vector<float>>& positions, std::vector<uint16_t> indices)
{
    MeshSource mesh;
    for (const auto& p : positions) {
        // Every attribute past the position is 0.25, so vertices with equal positions are equal
        // byte for byte in both streams unless a test alters them.
        std::vector<float> full(14, 0.25f);
        std::copy(p.begin(), p.end(), full.begin());
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(full.data());
        mesh.full.insert(mesh.full.end(), bytes, bytes + kFullStride);
        mesh.depth.insert(mesh.depth.end(), bytes, bytes + kDepthStride);
    }
    mesh.indices = std::move(indices);
    return mesh;
}

// Takes the difference of the bit patterns read as integers. For two finite floats of the same
// sign, this counts the representable steps between them, so adjacent floats give 1. The valence
// scores compared with it are all positive.
uint32_t UlpDistance(float a, float b)
{
    int32_t ia;
    int32_t ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    return static_cast<uint32_t>(std::abs(ia - ib));
}

TEST(VertexCacheScores, CachePositionTable)
{
    // Rows run from cache size 0 to 64. For sizes up to 3, every filled position is below 3, so
    // the pow branch and its division by s - 3 are reached only for sizes above 3.
    for (uint32_t s = 0; s <= 64; ++s) {
        for (uint32_t p = 0; p < 64; ++p) {
            double expected = 0.0;
            if (p < s && p < 3)
                expected = 0.75;
            else if (p < s)
                expected = std::pow(1.0 - double(p - 3) / double(s - 3), 1.5);
            EXPECT_NEAR(cacheScore[s][p], expected, 1e-6) << "s=" << s << " p=" << p;
        }
    }
    // At C = 64, position 3 is the first past the hot three and scores exactly (1 - 0/61)^1.5 = 1.
    EXPECT_FLOAT_EQ(cacheScore[64][3], 1.0f);
}

TEST(VertexCacheScores, ValenceTableAndBeyond)
{
    for (uint32_t n = 1; n < 64; ++n) {
        // Table entries may differ from the double result rounded to float by at most 4 steps, but
        // ValenceScore must return the table entry itself.
        const float expected = static_cast<float>(2.0 / std::sqrt(double(n)));
        EXPECT_LE(UlpDistance(valenceScore[n], expected), 4u) << "n=" << n;
        EXPECT_EQ(MeshOptimizer::ValenceScore(n), valenceScore[n]);
    }
    // Past the table, the score is computed in float and must equal 2 / sqrt(n) bit for bit.
    for (uint32_t n : {64u, 65u, 1000u, 65535u})
        EXPECT_EQ(MeshOptimizer::ValenceScore(n), 2.0f / std::sqrt(static_cast<float>(n)));
}

struct GreedyCase {
    const char* name;
    std::vector<uint16_t> input;
    std::vector<uint16_t> expected;
};

// Worked by hand with C = 64 (valence 1: 2, valence 2: 1.41421, hot
// positions 0.75, position 3: 1.0):
// - "tie": after (0 1 2) both (1 5 6) and (0 3 4) score 2.75 + 2 + 2; vertex 0
//   comes first in the cache, so its triangle wins although it is later in
//   the input. Then vertex 1 sits at position 3: 1 + 2 + 2 beats nothing else.
// - "greedy": after (0 1 2), (1 2 7) scores 2.75 + 2.16421 + 2 = 6.91 and beats
//   (0 3 4) at 6.75; then (0 3 4) with vertex 0 at position 3 (3 + 2 + 2 = 7)
//   beats (2 5 6) at 5.58; (2 5 6), then (5 6 8) close the list.
// - "fallback": disjoint triangles keep input order, as no cached vertex has
//   triangles left.
// - "degenerate": (0 0 1) takes both of vertex 0's entries for it, so vertex 0
//   lists only (2 1 0), which comes next; (0 0 1) is not offered again.
TEST(ReorderTrianglesForCache, HandWorkedOrders)
{
    const std::vector<GreedyCase> cases = {
        {"tie", {0, 1, 2, 1, 5, 6, 0, 3, 4}, {0, 1, 2, 0, 3, 4, 1, 5, 6}},
        {"greedy", {0, 1, 2, 0, 3, 4, 2, 5, 6, 1, 2, 7, 5, 6, 8}, {0, 1, 2, 1, 2, 7, 0, 3, 4, 2, 5, 6, 5, 6, 8}},
        {"fallback", {9, 8, 7, 3, 4, 5, 0, 1, 2}, {9, 8, 7, 3, 4, 5, 0, 1, 2}},
        {"degenerate", {0, 0, 1, 3, 4, 5, 2, 1, 0}, {0, 0, 1, 2, 1, 0, 3, 4, 5}},
        {"one triangle", {5, 3, 9}, {5, 3, 9}},
    };
    for (const GreedyCase& c : cases) {
        EXPECT_EQ(Reorder(c.input), c.expected) << c.name;
        // The reference is checked against the same hand-worked orders, so later tests can use it
        // as the expected result on lists too large to work by hand.
        EXPECT_EQ(ReferenceReorder(c.input, 64), c.expected) << c.name;
    }
}

TEST(ReorderTrianglesForCache, MatchesLiteralStepsOnRandomLists)
{
    std::mt19937 rng(1234);
    // Cache sizes down to 1 make the cut at C, and the zero cache part past it, matter on nearly
    // every step.
    for (uint32_t cacheSize : {64u, 32u, 3u, 1u}) {
        for (uint32_t vertices : {3u, 10u, 80u, 400u}) {
            const std::vector<uint16_t> input = RandomIndices(rng, vertices, vertices * 2 + 1, true);
            EXPECT_EQ(Reorder(input, cacheSize), ReferenceReorder(input, cacheSize))
                << "C=" << cacheSize << " vertices=" << vertices;
        }
    }
    // Sparse, large index values with a high-valence vertex past the table.
    std::vector<uint16_t> fan;
    for (uint16_t t = 0; t < 100; ++t)
        fan.insert(fan.end(), {60000, static_cast<uint16_t>(1000 + t), static_cast<uint16_t>(1001 + t)});
    EXPECT_EQ(Reorder(fan), ReferenceReorder(fan, 64));
}

TEST(ReorderTrianglesForCache, MatchesLiteralStepsOnSceneMeshes)
{
    for (const char* file : {"minion1.obj", "torus1-1.obj", "cubofin2.obj"}) {
        AssimpModel model;
        ASSERT_TRUE(model.ImportScene(SceneModelPath(file).c_str()));
        // Merging first makes triangles share vertex numbers, so cache positions and valences take
        // part in the choice.
        model.MergeDuplicateVertices(Model::Stream::Full);
        for (const auto& mesh : model.GetMeshes()) {
            const uint16_t* first = model.GetIndexData().data() + mesh.indexDataByteOffset / 2;
            const std::vector<uint16_t> input(first, first + mesh.indexCount);
            EXPECT_EQ(Reorder(input), ReferenceReorder(input, 64)) << file;
        }
    }
}

// The loader's order is bit for bit that of the orderer it replaced, on every
// list the benchmark times and on random lists of every shape.
TEST(ReorderTrianglesForCache, SameOrderAsTheScanningOrderer)
{
    // ASSERT_EQ inside the lambda ends only that call, so one failing list does not stop the
    // remaining cases.
    auto expectSame = [](const std::vector<uint16_t>& input, uint32_t cacheSize, const std::string& what) {
        std::vector<uint16_t> expected(input.size(), 0xDEAD);
        scanning::Reorder(input.data(), static_cast<uint32_t>(input.size()), expected.data(), cacheSize);
        ASSERT_EQ(Reorder(input, cacheSize), expected) << what << " C=" << cacheSize;
    };
    for (const std::string& file : SceneModelFiles()) {
        AssimpModel model;
        ASSERT_TRUE(model.ImportScene(SceneModelPath(file).c_str())) << file;
        model.MergeDuplicateVertices(Model::Stream::Full);
        model.MergeDuplicateVertices(Model::Stream::Depth);
        // Both index arrays are walked with the same mesh records' offsets and counts, which the
        // two arrays share.
        for (const auto* indices : {&model.GetIndexData(), &model.GetIndexDataDepth()}) {
            for (const auto& mesh : model.GetMeshes()) {
                const uint16_t* first = indices->data() + mesh.indexDataByteOffset / 2;
                expectSame(std::vector<uint16_t>(first, first + mesh.indexCount), 64, file);
            }
        }
    }
    expectSame(ShuffledGridIndices(), 64, "shuffled grid");

    std::mt19937 rng(4321);
    // Sizes include 0 to 3, where only hot positions or no cache part exist, and 63, one below the
    // default 64.
    for (uint32_t cacheSize : {64u, 63u, 16u, 4u, 3u, 2u, 1u, 0u}) {
        for (uint32_t vertices : {3u, 31u, 200u, 2000u, 65535u}) {
            for (bool degenerate : {false, true}) {
                const std::vector<uint16_t> input = RandomIndices(rng, vertices, vertices + 7, degenerate);
                expectSame(input, cacheSize, "random " + std::to_string(vertices));
            }
        }
    }
    // Fans whose hub is past the valence table, cut at random.
    for (uint32_t spokes : {70u, 500u}) {
        std::vector<uint16_t> fan;
        for (uint32_t t = 0; t < spokes; ++t)
            fan.insert(fan.end(), {7, static_cast<uint16_t>(100 + t), static_cast<uint16_t>(101 + t % (spokes / 2))});
        // Shuffling whole triangles as three-index arrays changes their order but keeps each
        // triangle's corners together and in order.
        std::vector<std::array<uint16_t, 3>> triangles(fan.size() / 3);
        std::memcpy(triangles.data(), fan.data(), fan.size() * sizeof(uint16_t));
        std::shuffle(triangles.begin(), triangles.end(), rng);
        std::memcpy(fan.data(), triangles.data(), fan.size() * sizeof(uint16_t));
        expectSame(fan, 64, "fan " + std::to_string(spokes));
    }
}

TEST(ReorderTrianglesForCache, KeepsEveryTriangleAndItsCornerOrder)
{
    std::mt19937 rng(99);
    const std::vector<uint16_t> input = RandomIndices(rng, 300, 900, true);
    const std::vector<uint16_t> output = Reorder(input);
    // Sorted corner triples compare as multisets: each input triangle must appear exactly as often
    // in the output, with the same corner order.
    auto triangles = [](const std::vector<uint16_t>& list) {
        std::vector<std::vector<uint16_t>> result;
        for (size_t i = 0; i < list.size(); i += 3)
            result.push_back({list[i], list[i + 1], list[i + 2]});
        std::sort(result.begin(), result.end());
        return result;
    };
    EXPECT_EQ(triangles(output), triangles(input));
}

TEST(ReorderTrianglesForCache, ShortTailIsCopied)
{
    // Five indices hold one triangle and two leftover indices. The lone triangle stays as it is,
    // and the leftover 7 and 8 are copied unchanged.
    EXPECT_EQ(Reorder({4, 5, 6, 7, 8}), (std::vector<uint16_t>{4, 5, 6, 7, 8}));
    EXPECT_EQ(Reorder({}), std::vector<uint16_t>{});
}

TEST(OptimizeMeshes, TriangleBytesUnchangedOnRandomMeshes)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 6; ++round) {
        TestModel model;
        AddMesh(model, RandomMesh(rng, 40 + round * 30, 60 + round * 50));
        AddMesh(model, RandomMesh(rng, 7, 12));
        // An empty mesh, with no vertices or indices, is added last; its triangle lists must stay
        // empty.
        AddMesh(model, MeshSource{});
        // Comparing sorted triangle bytes per mesh allows vertices and triangles to be renumbered
        // and reordered. No corner may change its bytes or its place in the triangle.
        const StreamTriangles before = CollectTriangles(model);
        model.OptimizeMeshes();
        const StreamTriangles after = CollectTriangles(model);
        EXPECT_EQ(after.full, before.full) << "round " << round;
        EXPECT_EQ(after.depth, before.depth) << "round " << round;
        // Header sizes must follow the vertex arrays as merging shrinks them.
        EXPECT_EQ(model.m_Header.vertexDataByteSize, model.m_VertexData.size());
        EXPECT_EQ(model.m_Header.vertexDataByteSizeDepth, model.m_VertexDataDepth.size());
        // The position-only stream merges at least as much as the full one.
        for (const auto& mesh : model.GetMeshes())
            EXPECT_LE(mesh.vertexCountDepth, mesh.vertexCount);
    }
}

// Pairwise search in first-appearance order, the numbering any faster merge must give.
std::vector<std::string> PairwiseUnique(const std::vector<uint8_t>& vertices, uint32_t stride)
{
    std::vector<std::string> unique;
    // Every vertex of the buffer is kept once, whether or not an index names it, and its first
    // copy fixes its place.
    for (size_t j = 0; j < vertices.size() / stride; ++j) {
        std::string bytes(reinterpret_cast<const char*>(vertices.data() + j * stride), stride);
        if (std::find(unique.begin(), unique.end(), bytes) == unique.end())
            unique.push_back(bytes);
    }
    return unique;
}

TEST(MergeDuplicateVertices, FirstAppearanceOrderAndExactBytes)
{
    std::mt19937 rng(3);
    const MeshSource first = RandomMesh(rng, 200, 100);
    const MeshSource second = RandomMesh(rng, 50, 30);
    TestModel model;
    AddMesh(model, first);
    AddMesh(model, second);
    model.MergeDuplicateVertices(Model::Stream::Full);
    model.MergeDuplicateVertices(Model::Stream::Depth);

    const auto& meshes = model.GetMeshes();
    uint32_t fullBytes = 0;
    uint32_t depthBytes = 0;
    // Meshes are merged separately, so a vertex repeated across meshes stays in both. Each mesh's
    // merged block starts where the previous one ends.
    for (size_t m = 0; m < 2; ++m) {
        const MeshSource& source = m == 0 ? first : second;
        const auto full = PairwiseUnique(source.full, kFullStride);
        const auto depth = PairwiseUnique(source.depth, kDepthStride);
        ASSERT_EQ(meshes[m].vertexCount, full.size());
        ASSERT_EQ(meshes[m].vertexCountDepth, depth.size());
        EXPECT_EQ(meshes[m].vertexDataByteOffset, fullBytes);
        EXPECT_EQ(meshes[m].vertexDataByteOffsetDepth, depthBytes);
        for (size_t u = 0; u < full.size(); ++u)
            EXPECT_EQ(0, std::memcmp(model.m_VertexData.data() + fullBytes + u * kFullStride, full[u].data(), kFullStride));
        for (size_t u = 0; u < depth.size(); ++u)
            EXPECT_EQ(0, std::memcmp(model.m_VertexDataDepth.data() + depthBytes + u * kDepthStride, depth[u].data(),
                                     kDepthStride));
        fullBytes += static_cast<uint32_t>(full.size()) * kFullStride;
        depthBytes += static_cast<uint32_t>(depth.size()) * kDepthStride;
    }
    EXPECT_EQ(model.m_Header.vertexDataByteSize, fullBytes);
    EXPECT_EQ(model.m_Header.vertexDataByteSizeDepth, depthBytes);
}

TEST(MergeDuplicateVertices, OneByteApartMergesOnlyWherePositionsDecide)
{
    // Vertices 0 and 1 share a position and differ in one byte of the normal;
    // vertices 2 and 3 differ only in the sign of a zero coordinate.
    MeshSource mesh = MeshFromPositions({{1, 2, 3}, {1, 2, 3}, {0.0f, 0, 0}, {-0.0f, 0, 0}}, {0, 1, 2, 1, 3, 2});
    // Byte 20 lies in the sixth float, past the twelve position bytes, so only the full stream
    // sees the difference.
    mesh.full[kFullStride + 20] ^= 1;
    TestModel model;
    AddMesh(model, mesh);
    model.MergeDuplicateVertices(Model::Stream::Full);
    model.MergeDuplicateVertices(Model::Stream::Depth);
    EXPECT_EQ(model.GetMeshes()[0].vertexCount, 4u);
    // Depth merges vertices 0 and 1 into 0. Vertices 2 and 3 stay apart by the sign of their zero
    // and become 1 and 2, so (0 1 2 1 3 2) becomes (0 0 1 0 2 1).
    EXPECT_EQ(model.GetMeshes()[0].vertexCountDepth, 3u);
    EXPECT_EQ(model.m_IndexData, (std::vector<uint16_t>{0, 1, 2, 1, 3, 2}));
    EXPECT_EQ(model.m_IndexDataDepth, (std::vector<uint16_t>{0, 0, 1, 0, 2, 1}));
}

TEST(ReorderVerticesForFetch, FirstUseOrderAndDroppedVertex)
{
    // Vertex 1 is never named; vertex 4 is named twice by a degenerate triangle.
    const MeshSource mesh = MeshFromPositions({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}},
                                              {3, 4, 4, 2, 0, 3});
    TestModel model;
    AddMesh(model, mesh);
    model.ReorderVerticesForFetch(Model::Stream::Full);
    // First use order is 3, 4, 2, 0, and these become 0 to 3. The count stays 5 even though only
    // four vertices are named.
    EXPECT_EQ(model.m_IndexData, (std::vector<uint16_t>{0, 1, 1, 2, 3, 0}));
    EXPECT_EQ(model.GetMeshes()[0].vertexCount, 5u);
    EXPECT_EQ(model.m_VertexData.size(), 5u * kFullStride);
    // New vertex v holds the old vertex listed here, whose x equals its old number.
    const float expectedX[] = {3, 4, 2, 0};
    for (int v = 0; v < 4; ++v) {
        float x;
        std::memcpy(&x, model.m_VertexData.data() + v * kFullStride, 4);
        EXPECT_EQ(x, expectedX[v]) << v;
    }
    // The slot left at the end of the range stays zero.
    EXPECT_TRUE(std::all_of(model.m_VertexData.end() - kFullStride, model.m_VertexData.end(),
                            [](uint8_t b) { return b == 0; }));
    // The other stream is untouched.
    EXPECT_EQ(model.m_IndexDataDepth, mesh.indices);
}

TEST(OptimizeMeshes, FirstTriangleReadsLeadingVerticesInEveryMesh)
{
    std::mt19937 rng(11);
    TestModel model;
    AddMesh(model, RandomMesh(rng, 60, 80));
    AddMesh(model, MeshFromPositions({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {2, 1, 0}));
    model.OptimizeMeshes();
    for (const auto& mesh : model.GetMeshes()) {
        for (const auto* indices : {&model.m_IndexData, &model.m_IndexDataDepth}) {
            // Numbers appear in increasing order of first use.
            uint32_t next = 0;
            // Each index is either a number already used or exactly the next new one, so numbers
            // are handed out in order of first use.
            for (uint32_t i = 0; i < mesh.indexCount; ++i) {
                const uint16_t index = (*indices)[mesh.indexDataByteOffset / 2 + i];
                ASSERT_LE(index, next);
                if (index == next)
                    ++next;
            }
        }
    }
    // One triangle keeps its corners: (2 1 0) becomes (0 1 2) of the same vertices.
    const auto& one = model.GetMeshes()[1];
    const uint16_t* indices = model.m_IndexData.data() + one.indexDataByteOffset / 2;
    // The first corner was old vertex 2 and becomes 0, so the corner order is kept while the
    // numbers change. Its x value confirms it is old vertex 2.
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 3), (std::vector<uint16_t>{0, 1, 2}));
    float x;
    std::memcpy(&x, model.m_VertexData.data() + one.vertexDataByteOffset, 4);
    EXPECT_EQ(x, 2.0f);
}

} // namespace
