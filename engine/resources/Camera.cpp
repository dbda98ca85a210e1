/*
 * Builds camera matrices and view volumes with DirectXMath. A perspective camera turns field of
 * view, aspect and clip range into a projection. Update then derives the view from rotation and
 * position and multiplies it by the projection. It also keeps the previous product for
 * reprojection, reads a view-space frustum back out of the projection's terms, and moves that
 * frustum into world space with the camera's rotation and position. LookAlong sets only the basis
 * and rotation, so Update must follow any change of rotation, position or projection.
 */
#include "engine/resources/Camera.h"

#include <algorithm>
#include <cmath>

using namespace DirectX;

namespace {

// Below this squared length a direction counts as zero.
constexpr float kDegenerateLengthSq = 0.000001f;

// Copied into every matrix of a new camera.
const XMFLOAT4X4 kZeroMatrix = {};

XMVECTOR PlaneOf(float x, float y, float z, float d)
{
    return XMVectorSet(x, y, z, d);
}

// Normal normalised, distance 0: the side planes of a perspective volume
// pass through the eye.
XMVECTOR SidePlane(float x, float y, float z)
{
    return XMVectorSetW(XMVector3Normalize(XMVectorSet(x, y, z, 0.0f)), 0.0f);
}

} // namespace

XMVECTOR QuaternionFromAxisAngle(FXMVECTOR axis, float angle)
{
    float sine;
    float cosine;
    // Uses the half angle, wrapped into [-pi, pi], with the axis normalised: a half turn (pi)
    // about y gives (0, 1, 0, 0).
    XMScalarSinCos(&sine, &cosine, XMScalarModAngle(angle * 0.5f));
    return XMVectorSetW(XMVectorScale(XMVector3Normalize(axis), sine), cosine);
}

void Frustum::FromProjection(const XMMATRIX& projection)
{
    XMFLOAT4X4 m;
    XMStoreFloat4x4(&m, projection);

    // A last column of (0, 0, 0, 1) means no perspective divide, so the matrix is read as
    // orthographic; the perspective matrices built below have -1 in _34.
    const bool affine = m._14 == 0.0f && m._24 == 0.0f && m._34 == 0.0f && m._44 == 1.0f;
    if (affine) {
        // With ndc = x * _11 + _41, the view-space x that reaches ndc -1 and +1 are the left and
        // right edges; y works the same way with _22 and _42.
        const float left = (-1.0f - m._41) / m._11;
        const float right = (1.0f - m._41) / m._11;
        const float top = (1.0f - m._42) / m._22;
        const float bottom = (-1.0f - m._42) / m._22;
        // The view-space z of depth 0 and of depth 1. The volume is built from
        // distances along the look direction (-z), so they change sign.
        const float z0 = -m._43 / m._33;
        const float z1 = (1.0f - m._43) / m._33;
        // min and max put the two distances in order, so reversed depth, where depth 0 is the far
        // side, gives the same volume.
        BuildOrthographic(left, right, top, bottom, std::min(-z0, -z1), std::max(-z0, -z1));
        return;
    }

    // The reciprocals of the scale terms are the tangents of the half angles, so a side at
    // distance d reaches h * d.
    const float horizontalTangent = 1.0f / m._11;
    const float verticalTangent = 1.0f / m._22;
    const float q1 = m._33;
    const float q2 = m._43;
    // Depth at distance d is q2 / d - q1, so d = q2 / (depth + q1), and reversed depth puts depth
    // 1 at the near plane. With near 1 and far 1000, q1 = 1/999 and q2 = 1000/999, giving near q2
    // / (q1 + 1) = 1 and far q2 / q1 = 1000. The reciprocal test counts a q1 of +0 as reversed.
    if (1.0f / q1 > 0.0f) // reversed depth
        BuildPerspective(horizontalTangent, verticalTangent, q2 / (q1 + 1.0f), q2 / q1);
    else
        BuildPerspective(horizontalTangent, verticalTangent, q2 / q1, q2 / (q1 + 1.0f));
}

void Frustum::BuildPerspective(float h, float v, float nearClip, float farClip)
{
    const float nearX = h * nearClip;
    const float nearY = v * nearClip;
    const float farX = h * farClip;
    const float farY = v * farClip;

    // The corners lie on the near and far planes at z = -distance, spread out by the tangents.
    m_Corners[kNearLowerLeft] = XMFLOAT3(-nearX, -nearY, -nearClip);
    m_Corners[kNearUpperLeft] = XMFLOAT3(-nearX, nearY, -nearClip);
    m_Corners[kNearLowerRight] = XMFLOAT3(nearX, -nearY, -nearClip);
    m_Corners[kNearUpperRight] = XMFLOAT3(nearX, nearY, -nearClip);
    m_Corners[kFarLowerLeft] = XMFLOAT3(-farX, -farY, -farClip);
    m_Corners[kFarUpperLeft] = XMFLOAT3(-farX, farY, -farClip);
    m_Corners[kFarLowerRight] = XMFLOAT3(farX, -farY, -farClip);
    m_Corners[kFarUpperRight] = XMFLOAT3(farX, farY, -farClip);

    // Near (0, 0, -1, -near) is non-negative for points at or beyond near, and far (0, 0, 1, far)
    // for points up to far.
    XMStoreFloat4(&m_Planes[kNearPlane], PlaneOf(0.0f, 0.0f, -1.0f, -nearClip));
    XMStoreFloat4(&m_Planes[kFarPlane], PlaneOf(0.0f, 0.0f, 1.0f, farClip));
    // The left normal (1, 0, -h) gives zero at the left corner (-h d, 0, -d) and a positive value
    // on the centre line; the other sides mirror it.
    XMStoreFloat4(&m_Planes[kLeftPlane], SidePlane(1.0f, 0.0f, -h));
    XMStoreFloat4(&m_Planes[kRightPlane], SidePlane(-1.0f, 0.0f, -h));
    XMStoreFloat4(&m_Planes[kTopPlane], SidePlane(0.0f, -1.0f, -v));
    XMStoreFloat4(&m_Planes[kBottomPlane], SidePlane(0.0f, 1.0f, -v));
}

void Frustum::BuildOrthographic(float left, float right, float top, float bottom, float front, float back)
{
    m_Corners[kNearLowerLeft] = XMFLOAT3(left, bottom, -front);
    m_Corners[kNearUpperLeft] = XMFLOAT3(left, top, -front);
    m_Corners[kNearLowerRight] = XMFLOAT3(right, bottom, -front);
    m_Corners[kNearUpperRight] = XMFLOAT3(right, top, -front);
    m_Corners[kFarLowerLeft] = XMFLOAT3(left, bottom, -back);
    m_Corners[kFarUpperLeft] = XMFLOAT3(left, top, -back);
    m_Corners[kFarLowerRight] = XMFLOAT3(right, bottom, -back);
    m_Corners[kFarUpperRight] = XMFLOAT3(right, top, -back);

    XMStoreFloat4(&m_Planes[kNearPlane], PlaneOf(0.0f, 0.0f, -1.0f, -front));
    XMStoreFloat4(&m_Planes[kFarPlane], PlaneOf(0.0f, 0.0f, 1.0f, back));
    // Each side plane keeps points between its two bounds: x - left >= 0, right - x >= 0, top - y
    // >= 0, y - bottom >= 0.
    XMStoreFloat4(&m_Planes[kLeftPlane], PlaneOf(1.0f, 0.0f, 0.0f, -left));
    XMStoreFloat4(&m_Planes[kRightPlane], PlaneOf(-1.0f, 0.0f, 0.0f, right));
    XMStoreFloat4(&m_Planes[kTopPlane], PlaneOf(0.0f, -1.0f, 0.0f, top));
    XMStoreFloat4(&m_Planes[kBottomPlane], PlaneOf(0.0f, 1.0f, 0.0f, -bottom));
}

Frustum TransformFrustum(const Frustum& frustum, FXMVECTOR rotation, FXMVECTOR translation)
{
    Frustum result;
    for (int i = 0; i < Frustum::kCornerCount; ++i) {
        const XMVECTOR corner = XMVector3Rotate(XMLoadFloat3(&frustum.m_Corners[i]), rotation);
        XMStoreFloat3(&result.m_Corners[i], XMVectorAdd(corner, translation));
    }
    for (int i = 0; i < Frustum::kPlaneCount; ++i) {
        const XMVECTOR plane = XMLoadFloat4(&frustum.m_Planes[i]);
        // XMVector3Rotate uses only xyz, so the distance is handled on its own: with p' = Rp + t,
        // n'.p' + d' keeps the value of n.p + d when d' = d - n'.t.
        const XMVECTOR normal = XMVector3Rotate(plane, rotation);
        const float distance = XMVectorGetW(plane) - XMVectorGetX(XMVector3Dot(normal, translation));
        XMStoreFloat4(&result.m_Planes[i], XMVectorSetW(normal, distance));
    }
    return result;
}

ViewCamera::ViewCamera()
    : m_Rotation(0.0f, 0.0f, 0.0f, 1.0f),
      m_Position(0.0f, 0.0f, 0.0f, 0.0f),
      m_Right(1.0f, 0.0f, 0.0f, 0.0f),
      m_Up(0.0f, 1.0f, 0.0f, 0.0f),
      m_Backward(0.0f, 0.0f, 1.0f, 0.0f),
      // The first Update reads the view-projection as the previous one, and a
      // camera without a projection of its own multiplies by this one.
      m_ViewMatrix(kZeroMatrix),
      m_ProjMatrix(kZeroMatrix),
      m_ViewProjMatrix(kZeroMatrix),
      m_PreviousViewProjMatrix(kZeroMatrix),
      m_ReprojectMatrix(kZeroMatrix)
{
}

void ViewCamera::LookAlong(FXMVECTOR forwardIn, FXMVECTOR upIn)
{
    XMVECTOR forward = forwardIn;
    if (XMVectorGetX(XMVector3LengthSq(forward)) < kDegenerateLengthSq)
        forward = XMVectorSet(0.0f, 0.0f, -1.0f, 0.0f);
    else
        forward = XMVector3Normalize(forward);

    // The cross product is degenerate when forward is parallel to up.
    XMVECTOR right = XMVector3Cross(forward, upIn);
    if (XMVectorGetX(XMVector3LengthSq(right)) < kDegenerateLengthSq) {
        // A quarter turn about y of a level forward gives a level right: forward (0, 0, -1)
        // becomes right (1, 0, 0).
        const XMVECTOR quarterTurn = QuaternionFromAxisAngle(XMVectorSet(0.0f, 1.0f, 0.0f, 0.0f), -XM_PIDIV2);
        right = XMVector3Rotate(forward, quarterTurn);
        // Looking straight along Y, a turn about Y leaves the direction as it
        // was; take world north as the up vector there instead.
        if (XMVectorGetX(XMVector3LengthSq(XMVector3Cross(right, forward))) < kDegenerateLengthSq)
            right = XMVector3Normalize(XMVector3Cross(forward, XMVectorSet(0.0f, 0.0f, -1.0f, 0.0f)));
    } else {
        right = XMVector3Normalize(right);
    }

    // For forward (0, -1, 0), the fallback gives right (1, 0, 0), and then up = right x forward =
    // (0, 0, -1).
    const XMVECTOR up = XMVector3Cross(right, forward);
    const XMVECTOR backward = XMVectorNegate(forward);

    XMStoreFloat4(&m_Right, XMVectorSetW(right, 0.0f));
    XMStoreFloat4(&m_Up, XMVectorSetW(up, 0.0f));
    XMStoreFloat4(&m_Backward, XMVectorSetW(backward, 0.0f));

    // The rows are the camera's axes in world space, so in the row-vector convention this matrix
    // maps camera space to world space, the rotation that m_Rotation stores.
    const XMMATRIX basis(XMVectorSetW(right, 0.0f), XMVectorSetW(up, 0.0f), XMVectorSetW(backward, 0.0f),
                         g_XMIdentityR3);
    XMStoreFloat4(&m_Rotation, XMQuaternionNormalize(XMQuaternionRotationMatrix(basis)));
}

void ViewCamera::Update()
{
    // Saved before the new product is computed, so it holds the view-projection of the last
    // Update.
    m_PreviousViewProjMatrix = m_ViewProjMatrix;

    // The view undoes camera-to-world: it rotates by the conjugate and translates by the negated
    // position rotated the same way, so the camera's position maps to the origin.
    const XMVECTOR inverseRotation = XMQuaternionConjugate(GetRotation());
    XMMATRIX view = XMMatrixRotationQuaternion(inverseRotation);
    view.r[3] = XMVectorSetW(XMVector3Rotate(XMVectorNegate(GetPosition()), inverseRotation), 1.0f);
    XMStoreFloat4x4(&m_ViewMatrix, view);

    const XMMATRIX viewProj = XMMatrixMultiply(view, GetProjMatrix());
    XMStoreFloat4x4(&m_ViewProjMatrix, viewProj);

    // Maps current clip space back to world space and then into the previous frame's clip space.
    const XMMATRIX reproject = XMMatrixMultiply(XMMatrixInverse(nullptr, viewProj), GetPrevViewProjMatrix());
    XMStoreFloat4x4(&m_ReprojectMatrix, reproject);

    // The world frustum is the view-space one moved by the camera's own rotation and position.
    m_FrustumVS.FromProjection(GetProjMatrix());
    m_FrustumWS = TransformFrustum(m_FrustumVS, GetRotation(), GetPosition());
}

PerspectiveCamera::PerspectiveCamera()
{
    UpdateProjection();
}

PerspectiveCamera::~PerspectiveCamera()
{
    SkyTexture = nullptr;
}

void PerspectiveCamera::UpdateProjection()
{
    // y is the cotangent of the half vertical angle, and x scales it by height over width; with
    // the defaults, pi/4 gives y about 2.414 and x about 1.358.
    const float y = 1.0f / std::tan(m_VerticalFOV * 0.5f);
    const float x = y * m_AspectRatio;

    float q1;
    float q2;
    // The reversed branch maps near and far to depth 1 and 0, the other to 0 and 1, as
    // FromProjection reads them back; the -1 in the third row makes clip w equal to -z.
    if (m_ReverseZ) {
        q1 = m_NearClip / (m_FarClip - m_NearClip);
        q2 = q1 * m_FarClip;
    } else {
        q1 = m_FarClip / (m_NearClip - m_FarClip);
        q2 = q1 * m_NearClip;
    }

    SetProjMatrix(XMMATRIX(XMVectorSet(x, 0.0f, 0.0f, 0.0f), XMVectorSet(0.0f, y, 0.0f, 0.0f),
                           XMVectorSet(0.0f, 0.0f, q1, -1.0f), XMVectorSet(0.0f, 0.0f, q2, 0.0f)));
}
