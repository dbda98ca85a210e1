// Cameras and view volumes against hand values and double-precision
// references: look direction and its quaternion, projections, the view and
// reprojection matrices, and frustums that are exactly the projected volume.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>

#include "Reference.h"
#include "engine/resources/Camera.h"

namespace {

using namespace DirectX;
using ref::Vec3;

// The w of zero marks a direction, so the same helper serves both as a LookAlong argument and as
// the expected value in XMVector3Equal checks.
XMVECTOR Vec(float x, float y, float z) { return XMVectorSet(x, y, z, 0.0f); }

// Both matrices are stored row-major and compared element by element, each failure naming its row
// and column; a tolerance of 0 demands bit-for-bit equal floats.
void ExpectMatrixNear(const XMMATRIX& actual, const XMMATRIX& expected, float tolerance)
{
    XMFLOAT4X4 a;
    XMFLOAT4X4 e;
    XMStoreFloat4x4(&a, actual);
    XMStoreFloat4x4(&e, expected);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], e.m[r][c], tolerance) << "row " << r << " column " << c;
}

// Row 0 and rows 1 to 3 are scanned in two loops that together cover all sixteen elements; a NaN
// also returns false, because NaN != 0 holds.
bool IsAllZero(const XMMATRIX& m)
{
    XMFLOAT4X4 f;
    XMStoreFloat4x4(&f, m);
    for (float v : f.m[0])
        if (v != 0.0f)
            return false;
    for (int r = 1; r < 4; ++r)
        for (float v : f.m[r])
            if (v != 0.0f)
                return false;
    return true;
}

// The basis must be orthonormal and right-handed, backward opposite to the
// look direction, and the rotation must carry the camera axes onto it.
void ExpectValidBasis(const ViewCamera& camera, Vec3 forward)
{
    // The three vectors are converted to double so that the orthonormality checks below run in
    // double precision.
    const Vec3 right = ref::FromXm(camera.GetRightVec());
    const Vec3 up = ref::FromXm(camera.GetUpVec());
    const Vec3 backward = ref::FromXm(camera.GetBackwardVec());
    // Unit lengths plus three zero dot products within 1e-6 make the basis orthonormal.
    EXPECT_NEAR(ref::Length(right), 1.0, 1e-6);
    EXPECT_NEAR(ref::Length(up), 1.0, 1e-6);
    EXPECT_NEAR(ref::Dot(right, up), 0.0, 1e-6);
    EXPECT_NEAR(ref::Dot(right, backward), 0.0, 1e-6);
    EXPECT_NEAR(ref::Dot(up, backward), 0.0, 1e-6);
    // For the identity basis, (1,0,0) x (0,1,0) = (0,0,1), which is backward; a left-handed basis
    // would give its negation.
    EXPECT_TRUE(ref::Near(ref::Cross(right, up), backward, 1e-6)) << "right-handed";
    // The forward vector need not be unit: (0,0,-5) normalises to (0,0,-1), so backward must be
    // (0,0,1).
    EXPECT_TRUE(ref::Near(backward, -1.0 * ref::Normalize(forward), 1e-6));

    // The rotation must be a unit quaternion, and rotating each unit axis by it must reproduce the
    // stored right, up and backward vectors.
    const ref::Quat q = ref::QuatFromXm(camera.GetRotation());
    EXPECT_NEAR(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w), 1.0, 1e-6);
    EXPECT_TRUE(ref::Near(ref::Rotate(q, {1, 0, 0}), right, 1e-5));
    EXPECT_TRUE(ref::Near(ref::Rotate(q, {0, 1, 0}), up, 1e-5));
    EXPECT_TRUE(ref::Near(ref::Rotate(q, {0, 0, 1}), backward, 1e-5));
}

TEST(Camera, ConstructionSetsTheIdentityPlacementAndZeroMatrices)
{
    // Storage full of garbage, as a camera inside a larger object may find it.
    alignas(ViewCamera) unsigned char storage[sizeof(ViewCamera)];
    // With every byte non-zero, any field the constructor leaves unset fails the identity or
    // all-zero checks below.
    std::memset(storage, 0xCD, sizeof(storage));
    // Placement new builds the camera in the filled stack storage, so the destructor is called by
    // hand at the end and no delete is done.
    ViewCamera* camera = new (storage) ViewCamera();

    // The identity quaternion is (0,0,0,1) in x, y, z, w order.
    EXPECT_TRUE(XMVector4Equal(camera->GetRotation(), XMVectorSet(0, 0, 0, 1)));
    EXPECT_TRUE(XMVector3Equal(camera->GetPosition(), XMVectorZero()));
    EXPECT_TRUE(XMVector3Equal(camera->GetRightVec(), Vec(1, 0, 0)));
    EXPECT_TRUE(XMVector3Equal(camera->GetUpVec(), Vec(0, 1, 0)));
    EXPECT_TRUE(XMVector3Equal(camera->GetBackwardVec(), Vec(0, 0, 1)));
    EXPECT_TRUE(IsAllZero(camera->GetViewMatrix()));
    EXPECT_TRUE(IsAllZero(camera->GetProjMatrix()));
    EXPECT_TRUE(IsAllZero(camera->GetViewProjMatrix()));
    EXPECT_TRUE(IsAllZero(camera->GetPrevViewProjMatrix()));
    EXPECT_TRUE(IsAllZero(camera->GetReprojectionMatrix()));

    // The first update takes the zero view-projection as the previous one.
    camera->SetProjMatrix(XMMatrixIdentity());
    camera->Update();
    // After the first update the previous view-projection is still all zero, so the reprojection
    // derived from it is zero too.
    EXPECT_TRUE(IsAllZero(camera->GetPrevViewProjMatrix()));
    EXPECT_TRUE(IsAllZero(camera->GetReprojectionMatrix()));
    camera->~ViewCamera();
}

TEST(Camera, LookAlongBuildsTheBasisAndItsQuaternion)
{
    struct Case {
        Vec3 forward;
        Vec3 up;
    };
    // The cases cover non-unit forwards, a tilted up vector (0.1,1,0.2), looks behind along +z,
    // and a forward almost along its own up vector.
    const Case cases[] = {
        {{0, 0, -1}, {0, 1, 0}},    {{1, 0, -1}, {0, 1, 0}},       {{0.3, -0.8, 0.5}, {0, 1, 0}},
        {{2, 1, -3}, {0.1, 1, 0.2}}, {{-4, 0.5, 2}, {0, 1, 0}},     {{0, 0.2, 1}, {0, 1, 0}},
        {{-1, -1, 0.01}, {0, 1, 0}}, {{0.001, 1, 0.002}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "forward " << c.forward.x << ", " << c.forward.y << ", " << c.forward.z);
        ViewCamera camera;
        camera.SetPosition(XMVectorSet(5, 6, 7, 1));
        camera.LookAlong(ref::ToXm(c.forward), ref::ToXm(c.up));

        // The reference basis is right = normalise(f x up) and up = right x f, so the camera's up
        // is rebuilt perpendicular to f even when the given up is tilted.
        const Vec3 f = ref::Normalize(c.forward);
        const Vec3 right = ref::Normalize(ref::Cross(f, c.up));
        EXPECT_TRUE(ref::Near(ref::FromXm(camera.GetRightVec()), right, 1e-6));
        EXPECT_TRUE(ref::Near(ref::FromXm(camera.GetUpVec()), ref::Cross(right, f), 1e-6));
        ExpectValidBasis(camera, c.forward);
        // A tolerance of zero: LookAlong must not change the position at all.
        EXPECT_TRUE(ref::Near(ref::FromXm(camera.GetPosition()), {5, 6, 7}, 0.0)) << "position is left alone";
    }

    ViewCamera straight;
    // Looking down -z with Y up is the camera's rest orientation, so the rotation is the identity
    // quaternion.
    straight.LookAlong(Vec(0, 0, -1), Vec(0, 1, 0));
    EXPECT_TRUE(XMVector4NearEqual(straight.GetRotation(), XMVectorSet(0, 0, 0, 1), XMVectorReplicate(1e-7f)));

    ViewCamera diagonal;
    // Forward (1,0,-1) normalises to (0.7071,0,-0.7071); f x (0,1,0) = (0.7071,0,0.7071), and
    // backward = -f = (-0.7071,0,0.7071).
    diagonal.LookAlong(Vec(1, 0, -1), Vec(0, 1, 0));
    EXPECT_TRUE(ref::Near(ref::FromXm(diagonal.GetRightVec()), {0.70710678, 0, 0.70710678}, 1e-6));
    EXPECT_TRUE(ref::Near(ref::FromXm(diagonal.GetBackwardVec()), {-0.70710678, 0, 0.70710678}, 1e-6));
    // Carrying +x onto right (cos t, 0, -sin t) needs t = -45 degrees about Y, so q = (0,
    // sin(-22.5 deg), 0, cos(22.5 deg)) = (0, -0.3827, 0, 0.9239).
    const ref::Quat q = ref::QuatFromXm(diagonal.GetRotation());
    EXPECT_NEAR(q.x, 0.0, 1e-6);
    EXPECT_NEAR(q.y, -0.3826834, 1e-6);
    EXPECT_NEAR(q.z, 0.0, 1e-6);
    EXPECT_NEAR(q.w, 0.9238795, 1e-6);
}

TEST(Camera, LookAlongFallsBackWhenTheDirectionGivesNoBasis)
{
    // No direction at all: straight ahead.
    ViewCamera zero;
    // A zero direction yields the rest orientation: backward +z, right +x, identity rotation.
    zero.LookAlong(XMVectorZero(), Vec(0, 1, 0));
    EXPECT_TRUE(XMVector3NearEqual(zero.GetBackwardVec(), Vec(0, 0, 1), XMVectorReplicate(1e-7f)));
    EXPECT_TRUE(XMVector3NearEqual(zero.GetRightVec(), Vec(1, 0, 0), XMVectorReplicate(1e-7f)));
    EXPECT_TRUE(XMVector4NearEqual(zero.GetRotation(), XMVectorSet(0, 0, 0, 1), XMVectorReplicate(1e-7f)));

    // Along the up vector, off the Y axis: the quarter turn about Y finds right.
    ViewCamera alongUp;
    // Forward (0,0,-5) is parallel to up (0,0,1), so f x up is zero; the result must still match
    // the rest basis of right +x, up +y.
    alongUp.LookAlong(Vec(0, 0, -5), Vec(0, 0, 1));
    EXPECT_TRUE(ref::Near(ref::FromXm(alongUp.GetRightVec()), {1, 0, 0}, 1e-6));
    EXPECT_TRUE(ref::Near(ref::FromXm(alongUp.GetUpVec()), {0, 1, 0}, 1e-6));
    ExpectValidBasis(alongUp, {0, 0, -5});

    // Straight down or up with up = Y: a turn about Y cannot help there.
    for (Vec3 forward : {Vec3{0, -1, 0}, Vec3{0, 3, 0}, Vec3{0, -2, 0.0001}}) {
        SCOPED_TRACE(testing::Message() << "forward y " << forward.y);
        ViewCamera vertical;
        // Only the basis properties are checked here, not which right vector is chosen; the third
        // case is only 0.0001 off vertical.
        vertical.LookAlong(ref::ToXm(forward), Vec(0, 1, 0));
        ExpectValidBasis(vertical, forward);
    }
}

TEST(Camera, QuaternionFromAxisAngle)
{
    struct Case {
        Vec3 axis;
        float angle;
        ref::Quat expected;
    };
    // h is sqrt(0.5), the sine and the cosine of a 45 degree half angle.
    const double h = std::sqrt(0.5);
    const double third = 1.0 / std::sqrt(3.0);
    // The axis (0,2,0) must be normalised, giving (0,h,0,h). For (1,1,1) at 120 degrees the half
    // angle is 60 degrees, so each component is sin 60 / sqrt 3 and w = cos 60 = 0.5. For -3 pi
    // the half angle is -1.5 pi, whose sine is 1 and cosine 0. A zero axis leaves xyz at zero and
    // w = cos 0.5.
    const Case cases[] = {
        {{0, 2, 0}, XM_PIDIV2, {0, h, 0, h}},
        {{1, 1, 1}, 2.0f * XM_PI / 3.0f, {third * 0.8660254, third * 0.8660254, third * 0.8660254, 0.5}},
        {{0, 1, 0}, -XM_PIDIV2, {0, -h, 0, h}},
        // Half angles beyond pi wrap: -3 pi turns as pi does.
        {{0, 0, 3}, -3.0f * XM_PI, {0, 0, 1, 0}},
        {{0, 0, 0}, 1.0f, {0, 0, 0, std::cos(0.5)}},
    };
    for (const Case& c : cases) {
        const ref::Quat q = ref::QuatFromXm(QuaternionFromAxisAngle(ref::ToXm(c.axis), c.angle));
        EXPECT_NEAR(q.x, c.expected.x, 1e-6) << c.angle;
        EXPECT_NEAR(q.y, c.expected.y, 1e-6) << c.angle;
        EXPECT_NEAR(q.z, c.expected.z, 1e-6) << c.angle;
        EXPECT_NEAR(q.w, c.expected.w, 1e-6) << c.angle;
    }
    // An infinite axis component must come out NaN in x.
    const XMVECTOR infinite = QuaternionFromAxisAngle(Vec(INFINITY, 0, 0), 1.0f);
    EXPECT_TRUE(std::isnan(XMVectorGetX(infinite)));
}

TEST(Camera, PerspectiveProjectionWithReversedAndNormalDepth)
{
    struct Case {
        bool reversed;
        float q1;
        float q2;
        float depthAtNear;
        float depthAtFar;
    };
    // With near 1 and far 1000, reversed depth puts n/(f-n) = 1/999 and fn/(f-n) = 1000/999 in the
    // z column; normal depth puts f/(n-f) and nf/(n-f), both -1000/999.
    const Case cases[] = {{true, 0.001001001f, 1.001001f, 1.0f, 0.0f}, {false, -1.001001f, -1.001001f, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reversed ? "reversed" : "normal");
        PerspectiveCamera camera;
        camera.SetFOV(XMConvertToRadians(60.0f));
        camera.SetAspectRatio(0.5625f);
        camera.SetZRange(1.0f, 1000.0f);
        camera.ReverseZ(c.reversed);
        camera.UpdateProjection();

        XMFLOAT4X4 m;
        XMStoreFloat4x4(&m, camera.GetProjMatrix());
        // The y scale is 1/tan 30 deg = 1.7320508, and the x scale is that times the 0.5625 aspect
        // ratio; the -1 in row 2 makes w = -z for row vectors.
        const XMFLOAT4X4 expected(0.9742786f, 0, 0, 0, 0, 1.7320508f, 0, 0, 0, 0, c.q1, -1, 0, 0, c.q2, 0);
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col)
                EXPECT_NEAR(m.m[r][col], expected.m[r][col], 2e-6) << r << ", " << col;

        // A point on the near plane (z = -1) in reversed depth gives z = -1/999 + 1000/999 = 1 and
        // w = 1, so depth 1; the far point at z = -1000 gives 0.
        double clip[4];
        ref::TransformPoint(camera.GetProjMatrix(), {0.3, -0.2, -1}, clip);
        EXPECT_NEAR(clip[2] / clip[3], c.depthAtNear, 1e-6);
        ref::TransformPoint(camera.GetProjMatrix(), {100, 50, -1000}, clip);
        EXPECT_NEAR(clip[2] / clip[3], c.depthAtFar, 1e-6);
    }

    const PerspectiveCamera defaults;
    EXPECT_FLOAT_EQ(defaults.GetFOV(), XM_PIDIV4);
    EXPECT_FLOAT_EQ(defaults.GetAspectRatio(), 0.5625f);
    EXPECT_EQ(defaults.GetNearClip(), 1.0f);
    EXPECT_EQ(defaults.GetFarClip(), 1000.0f);
    EXPECT_TRUE(defaults.IsReverseZ());
    EXPECT_EQ(defaults.SkyTexture, nullptr);
    // The default field of view is pi/4, so the constructed y scale is 1/tan(pi/8), about 2.414.
    EXPECT_NEAR(XMVectorGetY(defaults.GetProjMatrix().r[1]), 1.0 / std::tan(XM_PI / 8.0), 1e-6)
        << "construction builds the projection";
}

TEST(Camera, ViewSpaceFrustumOfTheReversedProjection)
{
    PerspectiveCamera camera;
    camera.SetFOV(XMConvertToRadians(60.0f));
    camera.SetZRange(1.0f, 1000.0f);
    camera.UpdateProjection();
    camera.Update();

    const Frustum& f = camera.GetViewSpaceFrustum();
    // v = tan 30 deg is the half height at distance 1, and h = v / 0.5625 is the half width at the
    // default aspect ratio; the far corners are 1000 times these.
    const float h = 1.0264004f;
    const float v = 0.5773503f;
    const XMFLOAT3 corners[] = {{-h, -v, -1},        {-h, v, -1},        {h, -v, -1},        {h, v, -1},
                                {-h * 1000, -v * 1000, -1000}, {-h * 1000, v * 1000, -1000},
                                {h * 1000, -v * 1000, -1000},  {h * 1000, v * 1000, -1000}};
    for (int i = 0; i < Frustum::kCornerCount; ++i) {
        // Far corners are a thousand times larger, so their tolerance grows with them, and z is
        // allowed ten times more again.
        const double tolerance = i < 4 ? 2e-6 : 2e-3;
        EXPECT_NEAR(f.GetCorner(i).x, corners[i].x, tolerance) << "corner " << i;
        EXPECT_NEAR(f.GetCorner(i).y, corners[i].y, tolerance) << "corner " << i;
        EXPECT_NEAR(f.GetCorner(i).z, corners[i].z, tolerance * 10) << "corner " << i;
    }
    // Near (0,0,-1,-1) keeps z < -1 and far keeps z > -1000. The side normals are (1,0,-h) and
    // (0,1,-v) normalised: 1/sqrt(1+h*h) = 0.6978, and v/sqrt(1+v*v) = 0.5.
    const XMFLOAT4 planes[] = {{0, 0, -1, -1},          {0, 0, 1, 1000},           {0.6978f, 0, -0.7163f, 0},
                               {-0.6978f, 0, -0.7163f, 0}, {0, -0.8660f, -0.5f, 0}, {0, 0.8660f, -0.5f, 0}};
    for (int i = 0; i < Frustum::kPlaneCount; ++i) {
        EXPECT_NEAR(f.GetPlane(i).x, planes[i].x, 1e-4) << "plane " << i;
        EXPECT_NEAR(f.GetPlane(i).y, planes[i].y, 1e-4) << "plane " << i;
        EXPECT_NEAR(f.GetPlane(i).z, planes[i].z, 1e-4) << "plane " << i;
        EXPECT_NEAR(f.GetPlane(i).w, planes[i].w, 2e-3) << "plane " << i;
    }
}

// Every corner must project onto its corner of the clip volume, and each plane
// must pass through its face's corners with the inside on the positive side.
void ExpectFrustumIsTheProjectedVolume(const XMMATRIX& projection)
{
    const Frustum f(projection);

    double nearDepth = 0.0;
    double farDepth = 0.0;
    Vec3 centre = {0, 0, 0};
    for (int i = 0; i < Frustum::kCornerCount; ++i) {
        const Vec3 corner = {f.GetCorner(i).x, f.GetCorner(i).y, f.GetCorner(i).z};
        // Weighting each of the eight corners by 0.125 gives their mean, a point strictly inside,
        // which is used for the plane sign test below.
        centre = centre + 0.125 * corner;
        double clip[4];
        ref::TransformPoint(projection, corner, clip);
        const bool right = i == Frustum::kNearLowerRight || i == Frustum::kNearUpperRight ||
                           i == Frustum::kFarLowerRight || i == Frustum::kFarUpperRight;
        const bool upper = i == Frustum::kNearUpperLeft || i == Frustum::kNearUpperRight ||
                           i == Frustum::kFarUpperLeft || i == Frustum::kFarUpperRight;
        // Right corners must land on x/w = +1 and left ones on -1, with upper and lower likewise
        // on y.
        EXPECT_NEAR(clip[0] / clip[3], right ? 1.0 : -1.0, 1e-4) << "corner " << i;
        EXPECT_NEAR(clip[1] / clip[3], upper ? 1.0 : -1.0, 1e-4) << "corner " << i;
        (i < 4 ? nearDepth : farDepth) = clip[2] / clip[3];
    }
    // A depth gap of 1 with a minimum of 0 accepts both reversed and normal depth.
    EXPECT_NEAR(std::fabs(nearDepth - farDepth), 1.0, 1e-4) << "the depth range is 0 to 1";
    EXPECT_NEAR(std::fmin(nearDepth, farDepth), 0.0, 1e-4);
    // Near means nearer the eye, which looks along -z.
    EXPECT_GT(f.GetCorner(Frustum::kNearLowerLeft).z, f.GetCorner(Frustum::kFarLowerLeft).z);

    // Each row lists the four corners on plane p: near, far, the two x sides, then the upper
    // corners (1,3,5,7) and the lower ones (0,2,4,6).
    const int faces[Frustum::kPlaneCount][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 4, 5},
                                                {2, 3, 6, 7}, {1, 3, 5, 7}, {0, 2, 4, 6}};
    for (int p = 0; p < Frustum::kPlaneCount; ++p) {
        const XMFLOAT4& plane = f.GetPlane(p);
        const Vec3 normal = {plane.x, plane.y, plane.z};
        EXPECT_NEAR(ref::Length(normal), 1.0, 1e-5) << "plane " << p;
        EXPECT_GT(ref::Dot(normal, centre) + plane.w, 0.0) << "plane " << p << " has the inside on its positive side";
        for (int corner : faces[p]) {
            const Vec3 c = {f.GetCorner(corner).x, f.GetCorner(corner).y, f.GetCorner(corner).z};
            // Error grows with distance from the eye, so the tolerance scales with the corner's
            // length but never drops below 1e-5.
            const double scale = std::fmax(1.0, ref::Length(c));
            EXPECT_NEAR(ref::Dot(normal, c) + plane.w, 0.0, 1e-5 * scale) << "plane " << p << " corner " << corner;
        }
    }
}

TEST(Camera, FrustumsEncloseExactlyTheProjectedVolume)
{
    const auto perspective = [](bool reversed) {
        PerspectiveCamera camera;
        camera.SetFOV(1.1f);
        camera.SetAspectRatio(0.75f);
        camera.SetZRange(0.5f, 300.0f);
        camera.ReverseZ(reversed);
        camera.UpdateProjection();
        return camera.GetProjMatrix();
    };
    // Rows follow the row-vector convention: the diagonal scales x, y and z, and the last row
    // holds the translation.
    const auto rows = [](float x, float y, float z, float tx, float ty, float tz) {
        return XMMATRIX(XMVectorSet(x, 0, 0, 0), XMVectorSet(0, y, 0, 0), XMVectorSet(0, 0, z, 0),
                        XMVectorSet(tx, ty, tz, 1));
    };
    struct Case {
        const char* name;
        XMMATRIX projection;
    };
    const Case cases[] = {
        {"perspective, reversed depth", perspective(true)},
        {"perspective, normal depth", perspective(false)},
        // Right-handed orthographic, depth 0 at 10 and 1 at 250 in front of the eye.
        {"orthographic", rows(2.0f / 40.0f, 2.0f / 30.0f, 1.0f / (10.0f - 250.0f), 0, 0, 10.0f / (10.0f - 250.0f))},
        // The shadow camera's kind: depth grows towards +z, behind the eye.
        {"orthographic towards the eye", rows(2.0f / 5000.0f, 2.0f / 3000.0f, 1.0f / 3000.0f, 0, 0, 0)},
        {"orthographic off centre", rows(0.1f, 0.25f, -0.01f, 0.3f, -0.6f, 0.2f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectFrustumIsTheProjectedVolume(c.projection);
    }
}

TEST(Camera, UpdateBuildsTheViewFromThePlacement)
{
    PerspectiveCamera camera;
    camera.LookAlong(Vec(0.4f, -0.3f, -1.0f), Vec(0, 1, 0));
    camera.SetPosition(XMVectorSet(30, -4, 12, 1));
    camera.Update();

    const Vec3 position = {30, -4, 12};
    const Vec3 right = ref::FromXm(camera.GetRightVec());
    const Vec3 up = ref::FromXm(camera.GetUpVec());
    const Vec3 backward = ref::FromXm(camera.GetBackwardVec());
    // Probes include the camera position itself, which must map to the view-space origin.
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{30, -4, 12}, Vec3{-7, 9, 100}, Vec3{55, 1, -40}}) {
        double view[4];
        ref::TransformPoint(camera.GetViewMatrix(), p, view);
        const Vec3 d = p - position;
        // A view-space point is the offset from the camera dotted with right, up and backward in
        // turn.
        EXPECT_TRUE(ref::Near({view[0], view[1], view[2]}, {ref::Dot(right, d), ref::Dot(up, d), ref::Dot(backward, d)},
                              1e-4));
        EXPECT_NEAR(view[3], 1.0, 1e-7);
    }
    // For row vectors the view-projection is the view times the projection, in that order.
    ExpectMatrixNear(camera.GetViewProjMatrix(), XMMatrixMultiply(camera.GetViewMatrix(), camera.GetProjMatrix()),
                     1e-6f);

    // The world-space frustum is the view-space one placed by the camera.
    const ref::Quat q = ref::QuatFromXm(camera.GetRotation());
    const Frustum& vs = camera.GetViewSpaceFrustum();
    const Frustum& ws = camera.GetWorldSpaceFrustum();
    Vec3 centre = {0, 0, 0};
    for (int i = 0; i < Frustum::kCornerCount; ++i) {
        const Vec3 local = {vs.GetCorner(i).x, vs.GetCorner(i).y, vs.GetCorner(i).z};
        const Vec3 world = ref::Rotate(q, local) + position;
        EXPECT_TRUE(ref::Near({ws.GetCorner(i).x, ws.GetCorner(i).y, ws.GetCorner(i).z}, world,
                              1e-5 * std::fmax(1.0, ref::Length(world))))
            << "corner " << i;
        centre = centre + 0.125 * world;
    }
    for (int p = 0; p < Frustum::kPlaneCount; ++p) {
        const XMFLOAT4& localPlane = vs.GetPlane(p);
        const XMFLOAT4& plane = ws.GetPlane(p);
        const Vec3 normal = {plane.x, plane.y, plane.z};
        EXPECT_TRUE(ref::Near(normal, ref::Rotate(q, {localPlane.x, localPlane.y, localPlane.z}), 1e-6));
        // For x = R*local + position, n . x + w equals the local plane's value only when w =
        // w_local - n . position.
        EXPECT_NEAR(plane.w, localPlane.w - ref::Dot(normal, position), 1e-3);
        EXPECT_GT(ref::Dot(normal, centre) + plane.w, 0.0) << "plane " << p;
    }
}

TEST(Camera, ReprojectionMapsTheCurrentClipSpaceToThePrevious)
{
    PerspectiveCamera camera;
    camera.SetZRange(0.5f, 800.0f);
    camera.UpdateProjection();
    camera.LookAlong(Vec(0.2f, 0.1f, -1.0f), Vec(0, 1, 0));
    camera.SetPosition(XMVectorSet(3, 2, 1, 1));
    // Two updates at one placement make the previous and current view-projections equal, so the
    // reprojection is close to the identity.
    camera.Update();
    camera.Update();
    ExpectMatrixNear(camera.GetReprojectionMatrix(), XMMatrixIdentity(), 2e-5f);

    const XMMATRIX before = camera.GetViewProjMatrix();
    camera.LookAlong(Vec(0.25f, 0.05f, -1.0f), Vec(0, 1, 0));
    camera.SetPosition(XMVectorSet(3.5f, 2.2f, 0.4f, 1));
    camera.Update();
    // A zero tolerance: the previous view-projection must be an exact copy of the one saved before
    // the move.
    ExpectMatrixNear(camera.GetPrevViewProjMatrix(), before, 0.0f);

    for (Vec3 p : {Vec3{0, 0, -20}, Vec3{10, 5, -60}, Vec3{-4, 3, -7}}) {
        double current[4];
        double previous[4];
        ref::TransformPoint(camera.GetViewProjMatrix(), p, current);
        ref::TransformPoint(before, p, previous);
        XMFLOAT4X4 r;
        XMStoreFloat4x4(&r, camera.GetReprojectionMatrix());
        double reprojected[4];
        // The current clip point is multiplied as a row vector, and only the values after dividing
        // by w are compared with the previous clip position.
        for (int c = 0; c < 4; ++c)
            reprojected[c] = current[0] * r.m[0][c] + current[1] * r.m[1][c] + current[2] * r.m[2][c] +
                             current[3] * r.m[3][c];
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(reprojected[c] / reprojected[3], previous[c] / previous[3], 1e-4) << "component " << c;
    }
}

} // namespace
