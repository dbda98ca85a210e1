/*
 * Builds meshes for simple solids and flat cards into `Shape` objects, all centred on or standing
 * on the origin. Solids with hard edges give each face its own vertices so normals stay flat,
 * while curved surfaces share vertices in a grid that repeats its seam column so texture
 * coordinates need not wrap. Texture coordinates are mostly world units divided by `uvUnit`, so
 * textures keep the same scale across shapes of different size. Two-sided cards add a second,
 * back-facing copy of their vertices with reversed winding.
 */
#include "Shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace assetgen {

namespace {

struct FaceFrame {
    // Each box face is built from this frame: the corner is n ± u ± v, then scaled per axis by the
    // half-size.
    Vec3 n, u, v; // Cross(u, v) == n
};

constexpr FaceFrame kBoxFaces[6] = {
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
};

// Splits the quad along the a–c diagonal and keeps the winding order of the corners.
void AddQuad(Shape& s, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    s.AddTriangle(a, b, c);
    s.AddTriangle(a, c, d);
}

} // namespace

Shape MakeBox(Vec3 size, float uvUnit) {
    Shape s;
    Vec3 half = size * 0.5f;
    const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
    for (const FaceFrame& f : kBoxFaces) {
        uint32_t first = uint32_t(s.vertices.size());
        for (int k = 0; k < 4; ++k) {
            Vec3 p = Mul(f.n + f.u * su[k] + f.v * sv[k], half);
            // V is negated so the texture's rows run down the face's v axis. For example, a 2-unit
            // box with `uvUnit` 1 spans -1..1 in both u and v on each face.
            float u = Dot(p, f.u) / uvUnit, v = -Dot(p, f.v) / uvUnit;
            s.AddVertex(p, {u, v}, f.n);
        }
        AddQuad(s, first, first + 1, first + 2, first + 3);
    }
    return s;
}

Shape MakePyramid(float base, float height, float uvUnit) {
    Shape side;
    float b = base * 0.5f;
    Vec3 a{-b, 0, b}, c{b, 0, b}, apex{0, height, 0};
    // Only the +Z side is built here, with the slant height as its texture span; the four copies
    // below rotate it in quarter turns about Y.
    Vec3 n = Normalize(Cross(c - a, apex - a));
    float slant = std::sqrt(height * height + b * b);
    side.AddVertex(a, {0, slant / uvUnit}, n);
    side.AddVertex(c, {base / uvUnit, slant / uvUnit}, n);
    side.AddVertex(apex, {b / uvUnit, 0}, n);
    side.AddTriangle(0, 1, 2);

    Shape s;
    for (int k = 0; k < 4; ++k) s.Append(side, Transform::RotateY(k * kPi * 0.5f));
    uint32_t first = uint32_t(s.vertices.size());
    const Vec3 down{0, -1, 0};
    s.AddVertex({-b, 0, -b}, {0, 0}, down);
    s.AddVertex({b, 0, -b}, {base / uvUnit, 0}, down);
    s.AddVertex({b, 0, b}, {base / uvUnit, base / uvUnit}, down);
    s.AddVertex({-b, 0, b}, {0, base / uvUnit}, down);
    AddQuad(s, first, first + 1, first + 2, first + 3);
    return s;
}

Shape MakeCylinder(float radius, float height, int segments, float uvUnit) {
    Shape s;
    float circumference = 2 * kPi * radius;
    // The loop runs to `segments` inclusive, so the seam has two columns of vertices, at u 0 and
    // at the full circumference.
    for (int i = 0; i <= segments; ++i) {
        float t = 2 * kPi * i / segments;
        Vec3 d{std::sin(t), 0, std::cos(t)};
        float u = circumference * i / segments / uvUnit;
        // Vertices come in pairs, bottom then top: 2i is bottom and 2i+1 is top.
        s.AddVertex(d * radius, {u, height / uvUnit}, d);
        s.AddVertex(d * radius + Vec3{0, height, 0}, {u, 0}, d);
    }
    for (int i = 0; i < segments; ++i) {
        uint32_t b0 = 2 * i, t0 = b0 + 1, b1 = b0 + 2, t1 = b0 + 3;
        AddQuad(s, b0, b1, t1, t0);
    }
    for (int cap = 0; cap < 2; ++cap) {
        float y = cap ? height : 0;
        Vec3 n{0, cap ? 1.0f : -1.0f, 0};
        uint32_t centre = s.AddVertex({0, y, 0}, {0, 0}, n);
        // Each cap has its own ring of vertices, so it gets a flat normal and planar x/z texture
        // coordinates.
        for (int i = 0; i <= segments; ++i) {
            float t = 2 * kPi * i / segments;
            Vec3 p{std::sin(t) * radius, y, std::cos(t) * radius};
            s.AddVertex(p, {p.x / uvUnit, p.z / uvUnit}, n);
        }
        for (int i = 0; i < segments; ++i) {
            uint32_t p0 = centre + 1 + i, p1 = p0 + 1;
            // The bottom cap reverses the winding so that it faces down.
            if (cap) s.AddTriangle(centre, p0, p1);
            else s.AddTriangle(centre, p1, p0);
        }
    }
    return s;
}

Shape MakeSphere(float radius, int segments, int rings) {
    Shape s;
    // This is a (rings+1) × (segments+1) grid. Each pole row is repeated segments+1 times, so each
    // column keeps its own u.
    for (int j = 0; j <= rings; ++j) {
        float phi = kPi * j / rings;
        for (int i = 0; i <= segments; ++i) {
            float t = 2 * kPi * i / segments;
            Vec3 d{std::sin(phi) * std::sin(t), std::cos(phi), std::sin(phi) * std::cos(t)};
            s.AddVertex(d * radius, {float(i) / segments, float(j) / rings}, d);
        }
    }
    const uint32_t row = segments + 1;
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < segments; ++i) {
            uint32_t up0 = j * row + i, up1 = up0 + 1, lo0 = up0 + row, lo1 = lo0 + 1;
            // At the poles one triangle of each quad has zero area, so it is left out. With a
            // single ring, no triangles are made.
            if (j != 0) s.AddTriangle(lo0, up1, up0);         // skip the collapsed top row
            if (j != rings - 1) s.AddTriangle(lo0, lo1, up1); // and the collapsed bottom one
        }
    return s;
}

Shape MakeTorus(float majorRadius, float minorRadius, int majorSegments, int minorSegments, float uvRepeat) {
    Shape s;
    for (int i = 0; i <= majorSegments; ++i) {
        float t = 2 * kPi * i / majorSegments;
        Vec3 d{std::sin(t), 0, std::cos(t)};
        for (int j = 0; j <= minorSegments; ++j) {
            float p = 2 * kPi * j / minorSegments;
            // d cos p plus Y sin p is unit length, so it serves both as the normal and as the
            // offset from the tube's centre line.
            Vec3 n = d * std::cos(p) + Vec3{0, std::sin(p), 0};
            s.AddVertex(d * majorRadius + n * minorRadius,
                        {uvRepeat * i / majorSegments, 1.0f - float(j) / minorSegments}, n);
        }
    }
    const uint32_t col = minorSegments + 1;
    for (int i = 0; i < majorSegments; ++i)
        for (int j = 0; j < minorSegments; ++j) {
            uint32_t a = i * col + j, b = a + col;
            AddQuad(s, a, b, b + 1, a + 1);
        }
    return s;
}

Shape MakeGridOnLines(const std::vector<float>& xs, const std::vector<float>& zs, float uvUnit,
                      const std::function<float(float, float)>& heightAt,
                      const std::function<bool(float, float, float, float)>& keepCell) {
    Shape s;
    // With no height function the grid is flat at y 0, and every normal points straight up.
    auto h = [&](float x, float z) { return heightAt ? heightAt(x, z) : 0.0f; };
    // Only the corners of kept cells become vertices.
    const size_t row = xs.size();
    // `UINT32_MAX` marks grid points not yet made. A corner shared by kept cells is created once
    // and then reused.
    std::vector<uint32_t> index(row * zs.size(), UINT32_MAX);
    auto vertex = [&](size_t i, size_t k) {
        uint32_t& slot = index[k * row + i];
        if (slot != UINT32_MAX) return slot;
        const float x = xs[i], z = zs[k];
        // The slope over a span that suits the cells round the vertex.
        const float e = 0.5f + 0.01f * std::max(std::fabs(x), std::fabs(z));
        // The normal is built from central differences of the height. On flat ground both slope
        // terms are 0, and the result is (0, 1, 0).
        Vec3 n = Normalize({h(x - e, z) - h(x + e, z), 2 * e, h(x, z - e) - h(x, z + e)});
        return slot = s.AddVertex({x, h(x, z), z}, {x / uvUnit, z / uvUnit}, n);
    };
    for (size_t k = 0; k + 1 < zs.size(); ++k)
        for (size_t i = 0; i + 1 < row; ++i) {
            // With no cell filter, every cell is kept.
            if (keepCell && !keepCell(xs[i], zs[k], xs[i + 1], zs[k + 1])) continue;
            uint32_t p00 = vertex(i, k), p10 = vertex(i + 1, k), p01 = vertex(i, k + 1), p11 = vertex(i + 1, k + 1);
            AddQuad(s, p00, p01, p11, p10);
        }
    return s;
}

Shape MakeGrid(float width, float depth, int cellsX, int cellsZ, float uvUnit,
               const std::function<float(float, float)>& heightAt) {
    std::vector<float> xs, zs;
    // The lines are evenly spaced and centred on the origin; for example, width 8 with 4 cells
    // gives -4, -2, 0, 2, 4.
    for (int i = 0; i <= cellsX; ++i) xs.push_back(-width * 0.5f + width * i / cellsX);
    for (int k = 0; k <= cellsZ; ++k) zs.push_back(-depth * 0.5f + depth * k / cellsZ);
    return MakeGridOnLines(xs, zs, uvUnit, heightAt);
}

Shape MakeCard(float width, float height) {
    Shape s;
    float w = width * 0.5f;
    for (int side = 0; side < 2; ++side) {
        Vec3 n{0, 0, side ? -1.0f : 1.0f};
        uint32_t first = uint32_t(s.vertices.size());
        // The card stands on y 0 in the XY plane, and its texture v is 1 at the bottom edge.
        s.AddVertex({-w, 0, 0}, {0, 1}, n);
        s.AddVertex({w, 0, 0}, {1, 1}, n);
        s.AddVertex({w, height, 0}, {1, 0}, n);
        s.AddVertex({-w, height, 0}, {0, 0}, n);
        // The back copy faces -Z and reverses its winding so that it faces out from that side.
        if (side) AddQuad(s, first, first + 3, first + 2, first + 1);
        else AddQuad(s, first, first + 1, first + 2, first + 3);
    }
    return s;
}

namespace {

// Both layers of a flat polygon in the XY plane, given as a fan round
// `outline[0]`, with texture coordinates from the box `lo`..`hi`.
Shape MakeTwoSidedFan(const std::vector<Vec3>& outline, Vec2 lo, Vec2 hi) {
    Shape s;
    for (int side = 0; side < 2; ++side) {
        Vec3 n{0, 0, side ? -1.0f : 1.0f};
        uint32_t first = uint32_t(s.vertices.size());
        for (Vec3 p : outline)
            s.AddVertex(p, {(p.x - lo.x) / (hi.x - lo.x), 1 - (p.y - lo.y) / (hi.y - lo.y)}, n);
        // Each triangle shares `outline[0]`, so an outline of n points gives n − 2 triangles on
        // each side.
        for (uint32_t i = 1; i + 1 < outline.size(); ++i) {
            if (side) s.AddTriangle(first, first + i + 1, first + i);
            else s.AddTriangle(first, first + i, first + i + 1);
        }
    }
    return s;
}

} // namespace

Shape MakeDomeCard(float width, float height, int segments) {
    // The fan's hub is the base midpoint, and the arc runs from (w/2, 0) over the top to (-w/2,
    // 0); this gives `segments` triangles per side.
    std::vector<Vec3> outline{{0, 0, 0}};
    for (int i = 0; i <= segments; ++i) {
        float t = kPi * i / segments;
        outline.push_back({width * 0.5f * std::cos(t), height * std::sin(t), 0});
    }
    return MakeTwoSidedFan(outline, {-width * 0.5f, 0}, {width * 0.5f, height});
}

Shape MakeBlade(float width, float length) {
    const float w = width * 0.5f;
    // The hub is the base point, the blade is widest at 35% of its length, and the tip sits at (0,
    // length). This gives four triangles per side.
    std::vector<Vec3> outline{{0, 0, 0}, {w, length * 0.35f, 0}, {w * 0.6f, length * 0.7f, 0}, {0, length, 0},
                              {-w * 0.6f, length * 0.7f, 0}, {-w, length * 0.35f, 0}};
    return MakeTwoSidedFan(outline, {-w, 0}, {w, length});
}

} // namespace assetgen
