// The sun's shadow camera: snapping to the texel grid against a
// double-precision reference, its projection and its shadow-map matrix.
#include <gtest/gtest.h>

#include <cmath>

#include "Reference.h"
#include "demo/ShadowCamera.h"

namespace {

using namespace DirectX;
using ref::Vec3;

// The map is 2048 texels on each side with 16-bit depth. UpdateCamera passes both to the camera.
constexpr uint32_t kMapSize = 2048;
constexpr uint32_t kDepthBits = 16;
// Width, height and depth of the light-space box, in world units.
const Vec3 kExtents = {5000, 3000, 3000};

// The default sun: inclination 0.75 and orientation -0.5 of the settings.
Vec3 DefaultLightDirection()
{
    // towardsSun is built from the two angles, then negated on return so the direction points from
    // the sun into the scene.
    const double inclination = 0.75 * 3.14159 * 0.5;
    const double orientation = -0.5;
    const Vec3 towardsSun = {std::cos(orientation) * std::cos(inclination), std::sin(inclination),
                             std::sin(orientation) * std::cos(inclination)};
    return -1.0 * ref::Normalize(towardsSun);
}

// Keeps each intermediate value of the reference snap so tests can check them one by one.
struct SnapReference {
    Vec3 right, up, backward;
    Vec3 lightSpaceCentre;
    Vec3 snapped;
    Vec3 position;
};

// Builds the light's basis from the direction, with world z as the up hint. It then expresses the
// centre in that basis, floors each coordinate to the texel grid and maps the result back to world
// space. Flooring never raises a coordinate, so a centre 0.3 texels into a texel lands on that
// texel's lower edge.
SnapReference Snap(Vec3 direction, Vec3 centre)
{
    SnapReference r;
    const Vec3 forward = ref::Normalize(direction);
    r.right = ref::Normalize(ref::Cross(forward, {0, 0, 1}));
    r.up = ref::Cross(r.right, forward);
    r.backward = -1.0 * forward;
    r.lightSpaceCentre = {ref::Dot(centre, r.right), ref::Dot(centre, r.up), ref::Dot(centre, r.backward)};
    // x has 2048/5000 = 0.4096 texels per unit and y has 2048/3000 ≈ 0.683. z has 65535/3000 ≈
    // 21.8 depth steps per unit.
    const Vec3 texelsPerUnit = {kMapSize / kExtents.x, kMapSize / kExtents.y, 65535.0 / kExtents.z};
    r.snapped = {std::floor(r.lightSpaceCentre.x * texelsPerUnit.x) / texelsPerUnit.x,
                 std::floor(r.lightSpaceCentre.y * texelsPerUnit.y) / texelsPerUnit.y,
                 std::floor(r.lightSpaceCentre.z * texelsPerUnit.z) / texelsPerUnit.z};
    r.position = r.snapped.x * r.right + r.snapped.y * r.up + r.snapped.z * r.backward;
    return r;
}

void UpdateCamera(ShadowViewCamera& camera, Vec3 direction, Vec3 centre)
{
    // The centre goes in as a point with w = 1; the direction and extents go in as vectors with w
    // = 0.
    camera.Update(ref::ToXm(direction), ref::ToXm(centre, 1.0f), ref::ToXm(kExtents), kMapSize, kMapSize, kDepthBits);
}

TEST(ShadowCamera, TheDefaultSunSnapsTheCentreToTheTexelGrid)
{
    const Vec3 direction = DefaultLightDirection();
    const Vec3 centre = {123.4, -500, 77.7};
    ShadowViewCamera camera;
    UpdateCamera(camera, direction, centre);

    const SnapReference expected = Snap(direction, centre);
    EXPECT_TRUE(ref::Near(ref::FromXm(camera.GetRightVec()), expected.right, 1e-6));
    EXPECT_TRUE(ref::Near(ref::FromXm(camera.GetUpVec()), expected.up, 1e-6));
    EXPECT_TRUE(ref::Near(ref::FromXm(camera.GetBackwardVec()), expected.backward, 1e-6));
    // The 2e-3 tolerance covers float rounding for a position about 500 units from the origin.
    EXPECT_TRUE(ref::Near(ref::FromXm(camera.GetPosition()), expected.position, 2e-3));

    // Figures worked out by hand for this pose: the snapped centre exactly on the
    // grid, the light-space centre and the position to about two hundredths.
    EXPECT_TRUE(ref::Near(expected.snapped, {-288.0859, -2.9297, -434.7906}, 1e-4));
    EXPECT_TRUE(ref::Near(expected.lightSpaceCentre, {-286.775, -2.114, -434.765}, 0.05));
    EXPECT_TRUE(ref::Near(ref::FromXm(camera.GetPosition()), {124.572, -500.612, 76.903}, 0.05));

    const Vec3 position = ref::FromXm(camera.GetPosition());
    // Projecting the camera's position onto the reference basis must give back the snapped
    // coordinates, which shows the camera sits on the grid.
    const Vec3 snapped = {ref::Dot(position, expected.right), ref::Dot(position, expected.up),
                          ref::Dot(position, expected.backward)};
    EXPECT_TRUE(ref::Near(snapped, expected.snapped, 2e-3));

    XMFLOAT4X4 projection;
    XMStoreFloat4x4(&projection, camera.GetProjMatrix());
    // An orthographic scale: 2/5000 = 0.0004 in x and 2/3000 in y. z uses 1/3000, so depths from 0
    // to 3000 map onto 0 to 1. Row 3 is (0, 0, 0, 1).
    const XMFLOAT4X4 rows(0.0004f, 0, 0, 0, 0, 2.0f / 3000.0f, 0, 0, 0, 0, 1.0f / 3000.0f, 0, 0, 0, 0, 1);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(projection.m[r][c], rows.m[r][c]) << r << ", " << c;
}

TEST(ShadowCamera, MovesWithTheCentreOnlyByWholeTexels)
{
    const Vec3 direction = DefaultLightDirection();
    const Vec3 centre = {123.4, -500, 77.7};
    const SnapReference base = Snap(direction, centre);
    const double texel = kExtents.x / kMapSize; // 2.44 world units
    // How far the centre sits into its texel along the light-space x axis.
    const double into = base.lightSpaceCentre.x - base.snapped.x;
    // Keeps the centre clear of both texel edges. The 0.4 moves below then stay inside the texel,
    // and the 0.2-texel overshoots cross exactly one edge.
    ASSERT_GT(into, 0.1 * texel);
    ASSERT_LT(into, 0.9 * texel);

    ShadowViewCamera camera;
    UpdateCamera(camera, direction, centre);
    const XMVECTOR start = camera.GetPosition();

    // Within the texel, either way: the position holds.
    for (double move : {0.4 * (texel - into), -0.4 * into}) {
        UpdateCamera(camera, direction, centre + move * base.right);
        EXPECT_TRUE(XMVector3Equal(camera.GetPosition(), start)) << "move " << move;
    }

    // Across the boundary: one texel along the light's right axis.
    UpdateCamera(camera, direction, centre + (texel - into + 0.2 * texel) * base.right);
    EXPECT_TRUE(ref::Near(ref::FromXm(camera.GetPosition()), ref::FromXm(start) + texel * base.right, 2e-3));
    // Going the other way, 0.2 texel past the lower edge drops the floor by one texel.
    UpdateCamera(camera, direction, centre - (into + 0.2 * texel) * base.right);
    EXPECT_TRUE(ref::Near(ref::FromXm(camera.GetPosition()), ref::FromXm(start) - texel * base.right, 2e-3));
}

TEST(ShadowCamera, TheShadowMatrixMapsTheBoxOntoTheMap)
{
    const Vec3 direction = DefaultLightDirection();
    ShadowViewCamera camera;
    UpdateCamera(camera, direction, {-40, -500, 910});

    const Vec3 position = ref::FromXm(camera.GetPosition());
    const Vec3 right = ref::FromXm(camera.GetRightVec());
    const Vec3 up = ref::FromXm(camera.GetUpVec());
    const Vec3 backward = ref::FromXm(camera.GetBackwardVec());
    struct Case {
        Vec3 point;
        Vec3 expected; // u, v, depth
    };
    // Half the 5000 width (2500) to either side reaches u 0 or 1. Half the 3000 height reaches v 0
    // or 1, with v growing downwards. 3000 along backward reaches depth 1. The last case goes a
    // quarter of the width and height and half the depth: u 0.75, v 0.75, depth 0.5.
    const Case cases[] = {
        {position, {0.5, 0.5, 0}},
        {position + 2500.0 * right, {1, 0.5, 0}},
        {position - 2500.0 * right, {0, 0.5, 0}},
        {position + 1500.0 * up, {0.5, 0, 0}}, // up is the top of the map
        {position - 1500.0 * up, {0.5, 1, 0}},
        {position + 3000.0 * backward, {0.5, 0.5, 1}}, // towards the light
        {position + 1250.0 * right - 750.0 * up + 1500.0 * backward, {0.75, 0.75, 0.5}},
    };
    for (const Case& c : cases) {
        double mapped[4];
        ref::TransformPoint(camera.GetShadowMatrix(), c.point, mapped);
        // w must stay 1, so the matrix maps points affinely and mapped needs no division.
        EXPECT_NEAR(mapped[3], 1.0, 1e-6);
        EXPECT_TRUE(ref::Near({mapped[0], mapped[1], mapped[2]}, c.expected, 1e-5))
            << "expected " << c.expected.x << ", " << c.expected.y << ", " << c.expected.z;
    }
}

TEST(ShadowCamera, ALightAlongTheUpVectorStillGetsABasis)
{
    // Two of these directions lie along world z, the reference snap's up hint, where a cross
    // product with the hint is zero. The length-2 one also tests normalisation, and the third is a
    // light pointing straight down.
    for (Vec3 direction : {Vec3{0, 0, -1}, Vec3{0, 0, 2}, Vec3{0, -1, 0}}) {
        SCOPED_TRACE(testing::Message() << "direction " << direction.x << ", " << direction.y << ", " << direction.z);
        ShadowViewCamera camera;
        UpdateCamera(camera, direction, {10, 20, 30});
        const Vec3 right = ref::FromXm(camera.GetRightVec());
        const Vec3 up = ref::FromXm(camera.GetUpVec());
        const Vec3 backward = ref::FromXm(camera.GetBackwardVec());
        EXPECT_TRUE(ref::Near(backward, -1.0 * ref::Normalize(direction), 1e-6));
        // With unit lengths, right × up = backward makes the basis orthogonal and right-handed.
        EXPECT_TRUE(ref::Near(ref::Cross(right, up), backward, 1e-6));
        EXPECT_NEAR(ref::Length(right), 1.0, 1e-6);
        EXPECT_NEAR(ref::Length(up), 1.0, 1e-6);

        const XMMATRIX m = camera.GetShadowMatrix();
        // A zero cross product, once normalised, would leave NaN or infinite entries here.
        EXPECT_FALSE(XMMatrixIsNaN(m));
        EXPECT_FALSE(XMMatrixIsInfinite(m));
    }
}

} // namespace
