/*
 * Loads OBJ triangles, places them in world space and answers ray, distance and overlap queries
 * over them through a bounding-volume hierarchy. World::Add appends placed triangles to one flat
 * list, and World::Build then reorders that list and builds nodes whose leaves cover contiguous
 * ranges of it, so all Adds must come before the Build that the queries rely on. Each query runs
 * World::Visit with two callbacks: one prunes nodes by a box test, and the other tests a leaf's
 * triangles and can end the walk early. The free helpers supply the ray-triangle, ray-box,
 * closest-point and segment-crossing tests.
 */
#include "SceneGeometry.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace shots {

double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(V3 a) { return std::sqrt(Dot(a, a)); }
V3 Normalize(V3 a) { return a * (1.0 / Length(a)); }

namespace {

V3 Min(V3 a, V3 b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
V3 Max(V3 a, V3 b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }
// Any k other than 0 or 1 selects z.
double Axis(V3 v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); }
V3 Centroid(const Triangle& t) { return (t.a + t.b + t.c) * (1.0 / 3); }

// Moller-Trumbore; det > 0 when the triangle is counter-clockwise as seen
// from the origin, i.e. faces it.
bool RayTriangle(V3 o, V3 d, const Triangle& tri, double& t, bool& front) {
    // u and v are the barycentric weights of b and c, and t is measured in multiples of d, so with
    // d = b - a of a segment it is the fraction along that segment.
    V3 e1 = tri.b - tri.a, e2 = tri.c - tri.a;
    V3 p = Cross(d, e2);
    double det = Dot(e1, p);
    // The parallel test is relative to the edge and direction lengths, so near-parallel rays are
    // rejected the same way whatever the triangle's size or the ray's length.
    double scale = Length(e1) * Length(e2) * Length(d);
    if (std::fabs(det) <= 1e-12 * scale) return false;
    double inv = 1 / det;
    V3 s = o - tri.a;
    double u = Dot(s, p) * inv;
    // Points on an edge (u or v equal to 0, or u + v equal to 1) count as hits.
    if (u < 0 || u > 1) return false;
    V3 q = Cross(s, e1);
    double v = Dot(d, q) * inv;
    if (v < 0 || u + v > 1) return false;
    t = Dot(e2, q) * inv;
    front = det > 0;
    return true;
}

// Slab test: each axis narrows [tMin, tMax] to where the ray lies between that axis's two planes,
// and the box is hit while the interval stays non-empty; touching, with tMin equal to tMax,
// counts.
bool RayBox(V3 o, V3 invD, V3 lo, V3 hi, double tMin, double tMax) {
    for (int k = 0; k < 3; ++k) {
        double t0 = (Axis(lo, k) - Axis(o, k)) * Axis(invD, k), t1 = (Axis(hi, k) - Axis(o, k)) * Axis(invD, k);
        // A negative direction component reaches the far plane first.
        if (t0 > t1) std::swap(t0, t1);
        tMin = std::max(tMin, t0);
        tMax = std::min(tMax, t1);
        if (tMin > tMax) return false;
    }
    return true;
}

V3 Inverse(V3 d) {
    // A zero component maps to a huge finite value instead of dividing by zero, so RayBox's slab
    // on that axis spans almost all t when the origin is between its planes and lies far away
    // otherwise.
    auto inv = [](double v) { return v == 0 ? 1e300 : 1 / v; };
    return {inv(d.x), inv(d.y), inv(d.z)};
}

// Ericson's closest point on a triangle.
V3 ClosestOnTriangle(V3 p, const Triangle& t) {
    // Tests the regions in turn (vertex a, vertex b, edge ab, vertex c, edge ac, edge bc, then the
    // face) and returns at the first one that holds p's projection.
    V3 ab = t.b - t.a, ac = t.c - t.a, ap = p - t.a;
    double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return t.a;
    V3 bp = p - t.b;
    double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return t.b;
    double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return t.a + ab * (d1 / (d1 - d3));
    V3 cp = p - t.c;
    double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return t.c;
    double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return t.a + ac * (d2 / (d2 - d6));
    double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return t.b + (t.c - t.b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // Face interior: va, vb and vc are proportional to the barycentric weights and are normalised
    // by their sum.
    double denom = 1 / (va + vb + vc);
    return t.a + ab * (vb * denom) + ac * (vc * denom);
}

double BoxDistance(V3 p, V3 lo, V3 hi) {
    // Clamping p into the box gives the nearest box point, so the distance is 0 when p is inside.
    V3 q = Max(lo, Min(p, hi));
    return Length(p - q);
}

// Two triangles that cross have an edge of one passing through the other.
bool EdgeCrosses(const Triangle& edges, const Triangle& face) {
    // Each edge is cast as a ray with direction b - a, so t in (0, 1) puts the crossing strictly
    // between the edge's endpoints; the 1e-9 margins keep a shared vertex, or an edge ending on
    // the face, from counting.
    const V3 corners[3] = {edges.a, edges.b, edges.c};
    for (int i = 0; i < 3; ++i) {
        V3 a = corners[i], b = corners[(i + 1) % 3];
        double t;
        bool front;
        if (RayTriangle(a, b - a, face, t, front) && t > 1e-9 && t < 1 - 1e-9) return true;
    }
    return false;
}

} // namespace

double Distance(V3 p, const Triangle& t) { return Length(ClosestOnTriangle(p, t) - p); }

double ObjModel::MaxRadius() const {
    // An empty model gives 0.
    double r = 0;
    for (const Triangle& t : triangles) r = std::max({r, Length(t.a), Length(t.b), Length(t.c)});
    return r;
}

ObjModel LoadObj(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    ObjModel model;
    model.file = path.filename().string();
    std::vector<V3> positions;
    std::string line;
    while (std::getline(in, line)) {
        // Only lines starting with "v " or "f " are read; "vn", "vt", comments and short lines are
        // skipped.
        if (line.size() < 2) continue;
        if (line[0] == 'v' && line[1] == ' ') {
            V3 p;
            std::istringstream(line.substr(2)) >> p.x >> p.y >> p.z;
            positions.push_back(p);
        } else if (line[0] == 'f' && line[1] == ' ') {
            // std::stoul stops at the first '/', so "v/vt/vn" corners use only the vertex index.
            // Indices are 1-based: an index of 0 or one past the vertices read so far makes
            // positions.at throw std::out_of_range, and a non-numeric corner makes stoul throw.
            std::istringstream s(line.substr(2));
            std::string corner;
            std::vector<V3> face;
            while (s >> corner) face.push_back(positions.at(std::stoul(corner) - 1));
            // Fan triangulation from the first corner: a quad 0 1 2 3 gives (0, 1, 2) and (0, 2,
            // 3), and a face with fewer than three corners adds nothing.
            for (size_t i = 2; i < face.size(); ++i) model.triangles.push_back({face[0], face[i - 1], face[i]});
        }
    }
    return model;
}

std::vector<Triangle> Placed(const ObjModel& model, const Placement& where) {
    std::vector<Triangle> out;
    out.reserve(model.triangles.size());
    for (const Triangle& t : model.triangles) out.push_back({where.Apply(t.a), where.Apply(t.b), where.Apply(t.c)});
    return out;
}

// Triangles only accumulate here; the tree includes them only after the next Build.
void World::Add(const ObjModel& model, const Placement& where) {
    std::vector<Triangle> placed = Placed(model, where);
    m_Triangles.insert(m_Triangles.end(), placed.begin(), placed.end());
}

void World::Build() {
    m_Nodes.clear();
    m_Nodes.reserve(2 * m_Triangles.size() / 4 + 1);
    // With no triangles the node list stays empty, and every Visit returns at once, so every query
    // finds nothing.
    if (!m_Triangles.empty()) BuildNode(0, int(m_Triangles.size()));
}

// Returns the index of the node for triangles [first, first + count). The node is appended before
// its children, so the root is node 0 and each parent precedes its subtree.
int World::BuildNode(int first, int count) {
    Node node;
    node.lo = {1e300, 1e300, 1e300};
    node.hi = {-1e300, -1e300, -1e300};
    // Centroid bounds, kept apart from the triangle bounds, choose the split axis.
    V3 clo = node.lo, chi = node.hi;
    for (int i = first; i < first + count; ++i) {
        const Triangle& t = m_Triangles[i];
        node.lo = Min(node.lo, Min(t.a, Min(t.b, t.c)));
        node.hi = Max(node.hi, Max(t.a, Max(t.b, t.c)));
        clo = Min(clo, Centroid(t));
        chi = Max(chi, Centroid(t));
    }
    int index = int(m_Nodes.size());
    m_Nodes.push_back(node);
    // Ranges of at most four triangles become leaves, and count > 0 is what Visit reads as a leaf.
    if (count <= 4) {
        m_Nodes[index].first = first;
        m_Nodes[index].count = count;
        return index;
    }
    V3 extent = chi - clo;
    // Picks the axis of largest centroid spread, and ties go to the later axis.
    int axis = extent.x > extent.y ? (extent.x > extent.z ? 0 : 2) : (extent.y > extent.z ? 1 : 2);
    int half = count / 2;
    // nth_element puts the median by centroid at first + half with no larger centroid before it,
    // so the halves split at the median without a full sort; for example, count 10 gives halves of
    // 5, each of which splits again into 2 and 3.
    std::nth_element(m_Triangles.begin() + first, m_Triangles.begin() + first + half, m_Triangles.begin() + first + count,
                     [axis](const Triangle& a, const Triangle& b) { return Axis(Centroid(a), axis) < Axis(Centroid(b), axis); });
    int left = BuildNode(first, half);
    int right = BuildNode(first + half, count - half);
    // The node is written through its index because the recursive push_back calls can reallocate
    // m_Nodes, which would invalidate a reference.
    m_Nodes[index].left = left;
    m_Nodes[index].right = right;
    return index;
}

// A depth-first walk with an explicit stack: enter decides whether a node is opened, leaf is
// called for each triangle of an opened leaf, and a false return from leaf ends the whole walk.
void World::Visit(const std::function<bool(const Node&)>& enter, const std::function<bool(const Triangle&)>& leaf) const {
    if (m_Nodes.empty()) return;
    int stack[128];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& n = m_Nodes[stack[--top]];
        if (!enter(n)) continue;
        if (n.count > 0) {
            for (int i = n.first; i < n.first + n.count; ++i)
                if (!leaf(m_Triangles[i])) return;
        } else {
            // The right child is pushed last, so it is visited first.
            stack[top++] = n.left;
            stack[top++] = n.right;
        }
    }
}

bool World::Nearest(V3 o, V3 d, double tMin, double tMax, Hit& hit) const {
    const V3 invD = Inverse(d);
    // nearest shrinks as hits are found, which tightens the box test for later nodes; nearestFront
    // tracks the closest front-facing hit separately.
    double nearest = tMax, nearestFront = tMax;
    bool any = false;
    const Triangle *nearestAny = nullptr, *nearestFrontFacing = nullptr;
    // The box limit is padded by a relative and an absolute 1e-6, so a front face that coincides
    // with the current nearest hit is not pruned.
    Visit([&](const Node& n) { return RayBox(o, invD, n.lo, n.hi, tMin, nearest * (1 + 1e-6) + 1e-6); },
          [&](const Triangle& tri) {
              double t;
              bool front;
              if (RayTriangle(o, d, tri, t, front) && t > tMin && t < tMax) {
                  any = true;
                  if (t < nearest) {
                      nearest = t;
                      nearestAny = &tri;
                  }
                  if (front && t < nearestFront) {
                      nearestFront = t;
                      nearestFrontFacing = &tri;
                  }
              }
              return true;
          });
    if (!any) return false;
    hit.t = nearest;
    // A front face within the same tolerance of the nearest hit wins; for example, a nearest hit
    // at 100 accepts a front hit up to 100.000101.
    hit.front = nearestFront <= nearest * (1 + 1e-6) + 1e-6;
    const Triangle& seen = hit.front ? *nearestFrontFacing : *nearestAny;
    // Taken from the edge order of the chosen triangle, as ab cross ac.
    hit.normal = Normalize(Cross(seen.b - seen.a, seen.c - seen.a));
    return true;
}

bool World::AnyFront(V3 o, V3 d, double tMin, double tMax) const {
    const V3 invD = Inverse(d);
    bool found = false;
    Visit([&](const Node& n) { return RayBox(o, invD, n.lo, n.hi, tMin, tMax); },
          [&](const Triangle& tri) {
              double t;
              bool front;
              // Back faces are ignored, and returning !found stops the walk at the first front
              // hit.
              found = RayTriangle(o, d, tri, t, front) && front && t > tMin && t < tMax;
              return !found;
          });
    return found;
}

bool World::AnyWithin(V3 p, double radius) const {
    bool found = false;
    // Nodes whose box is radius or farther away are skipped, and the walk stops at the first
    // triangle closer than radius.
    Visit([&](const Node& n) { return BoxDistance(p, n.lo, n.hi) < radius; },
          [&](const Triangle& tri) {
              found = Distance(p, tri) < radius;
              return !found;
          });
    return found;
}

bool World::Intersects(const std::vector<Triangle>& other) const {
    for (const Triangle& o : other) {
        V3 lo = Min(o.a, Min(o.b, o.c)), hi = Max(o.a, Max(o.b, o.c));
        bool found = false;
        Visit(
            [&](const Node& n) {
                // An inclusive overlap of the other triangle's box with each node box prunes the
                // walk, so touching boxes are still opened.
                return n.lo.x <= hi.x && n.hi.x >= lo.x && n.lo.y <= hi.y && n.hi.y >= lo.y && n.lo.z <= hi.z && n.hi.z >= lo.z;
            },
            [&](const Triangle& mine) {
                // Edges of each triangle are tested against the other, since the edge passing
                // through may belong to either one.
                found = EdgeCrosses(o, mine) || EdgeCrosses(mine, o);
                return !found;
            });
        if (found) return true;
    }
    return false;
}

std::vector<V3> SphereDirections(int count) {
    std::vector<V3> dirs;
    // Golden-angle spiral: heights y step evenly from 1 - 1/count down to -1 + 1/count, and each
    // point turns by the golden angle pi (3 - sqrt 5) about y. For example, count 4 gives y =
    // 0.75, 0.25, -0.25, -0.75, and count 0 gives no directions.
    const double golden = 3.14159265358979 * (3 - std::sqrt(5.0));
    for (int i = 0; i < count; ++i) {
        double y = 1 - (i + 0.5) * 2 / count, r = std::sqrt(1 - y * y), a = golden * i;
        dirs.push_back({r * std::cos(a), y, r * std::sin(a)});
    }
    return dirs;
}

V3 SunDirection() {
    // Inclination is the angle above the horizontal with y up, and orientation is the angle about
    // y; the components already form a unit vector.
    const double inclination = 0.75 * 3.14159 * 0.5, orientation = -0.5;
    return Normalize({std::cos(orientation) * std::cos(inclination), std::sin(inclination),
                      std::sin(orientation) * std::cos(inclination)});
}

} // namespace shots
