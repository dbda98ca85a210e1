#pragma once
// Closed primitives (and a few open ones) in local space, each wound
// counter-clockwise seen from outside, with outward normals.
#include <functional>
#include <vector>

#include "Mesh.h"

namespace assetgen {

// Centred on the origin; texture repeats every `uvUnit` world units.
Shape MakeBox(Vec3 size, float uvUnit);
// Square base of side `base` on y = 0, apex at (0, height, 0).
Shape MakePyramid(float base, float height, float uvUnit);
// Along +Y from y = 0 to `height`.
Shape MakeCylinder(float radius, float height, int segments, float uvUnit);
Shape MakeSphere(float radius, int segments, int rings);
// Ring around the Y axis in the XZ plane.
Shape MakeTorus(float majorRadius, float minorRadius, int majorSegments, int minorSegments, float uvRepeat);
// Open patch facing +Y, centred on the origin; `heightAt` (may be empty)
// lifts the vertices, and the normals follow the slope.
Shape MakeGrid(float width, float depth, int cellsX, int cellsZ, float uvUnit,
               const std::function<float(float, float)>& heightAt = {});
// The same over the crossings of the given (ascending) x and z lines, so the
// cells can grow with the distance; `keepCell` (x0, z0, x1, z1), when given,
// leaves out the cells it rejects.
Shape MakeGridOnLines(const std::vector<float>& xs, const std::vector<float>& zs, float uvUnit,
                      const std::function<float(float, float)>& heightAt = {},
                      const std::function<bool(float, float, float, float)>& keepCell = {});
// Open card in the XY plane, base on y = 0, drawn from both sides (two
// layers of opposite winding).
Shape MakeCard(float width, float height);
// Two-sided like the card: a half-disc standing on its diameter, `width`
// across and `height` tall, textured as the card would be.
Shape MakeDomeCard(float width, float height, int segments);
// Two-sided leaf blade from its stalk at the origin up to its tip at
// (0, length, 0), widest a third of the way up.
Shape MakeBlade(float width, float length);

} // namespace assetgen
