#pragma once
// The generated scene files as world-space triangles, with the ray and
// proximity queries the shot checks need. Reads the OBJ files itself, so the
// checks see exactly what the programs load.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace shots {

struct V3 {
    double x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(V3 a, V3 b);
V3 Cross(V3 a, V3 b);
double Length(V3 a);
V3 Normalize(V3 a);

// Counter-clockwise seen from the front, as the culled pipelines draw it.
struct Triangle {
    V3 a, b, c;
};

struct ObjModel {
    std::string file;
    std::vector<Triangle> triangles; // model space
    double MaxRadius() const;        // farthest vertex from the model origin
};
ObjModel LoadObj(const std::filesystem::path& path);

// Row-vector affine transform: p' = p.x * r0 + p.y * r1 + p.z * r2 + t.
struct Placement {
    V3 r0{1, 0, 0}, r1{0, 1, 0}, r2{0, 0, 1}, t{0, 0, 0};
    V3 Apply(V3 p) const { return r0 * p.x + r1 * p.y + r2 * p.z + t; }
};

struct Hit {
    double t = 0;
    bool front = false;
    V3 normal; // unit, of the nearest triangle, on its counter-clockwise side
};

// A triangle soup in world space with a bounding-volume hierarchy.
class World {
public:
    void Add(const ObjModel& model, const Placement& where = {});
    void Build();
    size_t TriangleCount() const { return m_Triangles.size(); }

    // Nearest surface along the ray within (tMin, tMax); `front` tells whether
    // it faces the ray's origin (a coincident front face wins over a back one).
    bool Nearest(V3 origin, V3 dir, double tMin, double tMax, Hit& hit) const;
    // Any front-facing surface within (tMin, tMax): back faces are culled.
    bool AnyFront(V3 origin, V3 dir, double tMin, double tMax) const;
    // Whether some triangle comes closer than `radius` to `p`.
    bool AnyWithin(V3 p, double radius) const;
    // Whether a triangle of `other` (already placed) cuts one of ours.
    bool Intersects(const std::vector<Triangle>& other) const;

private:
    struct Node {
        V3 lo, hi;
        int first = 0, count = 0; // leaf range, count > 0
        int left = -1, right = -1;
    };
    int BuildNode(int first, int count);
    void Visit(const std::function<bool(const Node&)>& enter, const std::function<bool(const Triangle&)>& leaf) const;

    std::vector<Triangle> m_Triangles;
    std::vector<Node> m_Nodes;
};

double Distance(V3 p, const Triangle& t);

// Towards the sun of the default settings: inclination 0.75, orientation -0.5.
V3 SunDirection();

// Places a copy of each triangle.
std::vector<Triangle> Placed(const ObjModel& model, const Placement& where);

// Unit directions spread evenly over the sphere.
std::vector<V3> SphereDirections(int count);

} // namespace shots
