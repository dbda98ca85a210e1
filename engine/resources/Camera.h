// Cameras and view volumes. Matrices use the row-vector convention: a point
// maps as (p, 1) x M, and in A x B, A applies first. View space is
// right-handed: the camera looks along -z with y up.
#pragma once

#include <DirectXMath.h>

class ManagedTexture;

// The view volume as 8 corners and 6 planes. A point p is on the inner side
// of a plane (n, d) when dot(n, p) + d >= 0.
class Frustum {
public:
    enum CornerId {
        kNearLowerLeft, kNearUpperLeft, kNearLowerRight, kNearUpperRight,
        kFarLowerLeft, kFarUpperLeft, kFarLowerRight, kFarUpperRight,
        kCornerCount
    };
    enum PlaneId { kNearPlane, kFarPlane, kLeftPlane, kRightPlane, kTopPlane, kBottomPlane, kPlaneCount };

    Frustum() = default;
    explicit Frustum(const DirectX::XMMATRIX& projection) { FromProjection(projection); }

    void FromProjection(const DirectX::XMMATRIX& projection);
    void BuildPerspective(float horizontalTangent, float verticalTangent, float nearClip, float farClip);
    void BuildOrthographic(float left, float right, float top, float bottom, float front, float back);

    const DirectX::XMFLOAT3& GetCorner(int id) const { return m_Corners[id]; }
    const DirectX::XMFLOAT4& GetPlane(int id) const { return m_Planes[id]; }

    friend Frustum TransformFrustum(const Frustum& frustum, DirectX::FXMVECTOR rotation,
                                    DirectX::FXMVECTOR translation);

private:
    DirectX::XMFLOAT3 m_Corners[kCornerCount] = {};
    DirectX::XMFLOAT4 m_Planes[kPlaneCount] = {};
};

// Moves a frustum by a rotation quaternion, then a translation.
Frustum TransformFrustum(const Frustum& frustum, DirectX::FXMVECTOR rotation, DirectX::FXMVECTOR translation);

// Rotation of `angle` radians about `axis`.
DirectX::XMVECTOR QuaternionFromAxisAngle(DirectX::FXMVECTOR axis, float angle);

class ViewCamera {
public:
    ViewCamera();

    // Sets basis and rotation; position and matrices wait for Update.
    void LookAlong(DirectX::FXMVECTOR forward, DirectX::FXMVECTOR up);
    // Rebuilds the matrices and frustums from rotation, position and projection.
    void Update();

    void SetPosition(DirectX::FXMVECTOR position) { DirectX::XMStoreFloat4(&m_Position, position); }
    void SetRotation(DirectX::FXMVECTOR rotation) { DirectX::XMStoreFloat4(&m_Rotation, rotation); }
    void SetProjMatrix(const DirectX::XMMATRIX& projection) { DirectX::XMStoreFloat4x4(&m_ProjMatrix, projection); }

    DirectX::XMVECTOR GetRotation() const { return DirectX::XMLoadFloat4(&m_Rotation); }
    DirectX::XMVECTOR GetPosition() const { return DirectX::XMLoadFloat4(&m_Position); }
    DirectX::XMVECTOR GetRightVec() const { return DirectX::XMLoadFloat4(&m_Right); }
    DirectX::XMVECTOR GetUpVec() const { return DirectX::XMLoadFloat4(&m_Up); }
    DirectX::XMVECTOR GetBackwardVec() const { return DirectX::XMLoadFloat4(&m_Backward); }
    DirectX::XMVECTOR GetForwardVec() const { return DirectX::XMVectorNegate(GetBackwardVec()); }

    DirectX::XMMATRIX GetViewMatrix() const { return DirectX::XMLoadFloat4x4(&m_ViewMatrix); }
    DirectX::XMMATRIX GetProjMatrix() const { return DirectX::XMLoadFloat4x4(&m_ProjMatrix); }
    DirectX::XMMATRIX GetViewProjMatrix() const { return DirectX::XMLoadFloat4x4(&m_ViewProjMatrix); }
    DirectX::XMMATRIX GetPrevViewProjMatrix() const { return DirectX::XMLoadFloat4x4(&m_PreviousViewProjMatrix); }
    DirectX::XMMATRIX GetReprojectionMatrix() const { return DirectX::XMLoadFloat4x4(&m_ReprojectMatrix); }
    void SetPrevViewProjMatrix(const DirectX::XMMATRIX& m) { DirectX::XMStoreFloat4x4(&m_PreviousViewProjMatrix, m); }

    const Frustum& GetViewSpaceFrustum() const { return m_FrustumVS; }
    const Frustum& GetWorldSpaceFrustum() const { return m_FrustumWS; }

protected:
    DirectX::XMFLOAT4 m_Rotation;   // camera to world, (x, y, z, w)
    DirectX::XMFLOAT4 m_Position;   // camera to world translation
    DirectX::XMFLOAT4 m_Right;
    DirectX::XMFLOAT4 m_Up;
    DirectX::XMFLOAT4 m_Backward;   // minus the look direction

    DirectX::XMFLOAT4X4 m_ViewMatrix;
    DirectX::XMFLOAT4X4 m_ProjMatrix;
    DirectX::XMFLOAT4X4 m_ViewProjMatrix;
    DirectX::XMFLOAT4X4 m_PreviousViewProjMatrix;
    DirectX::XMFLOAT4X4 m_ReprojectMatrix;

    Frustum m_FrustumVS;
    Frustum m_FrustumWS;
};

class PerspectiveCamera : public ViewCamera {
public:
    PerspectiveCamera();
    ~PerspectiveCamera();

    // Rebuilds the projection from the five parameters below.
    void UpdateProjection();

    void SetFOV(float verticalFovRadians) { m_VerticalFOV = verticalFovRadians; }
    void SetAspectRatio(float heightOverWidth) { m_AspectRatio = heightOverWidth; }
    void SetZRange(float nearClip, float farClip) { m_NearClip = nearClip; m_FarClip = farClip; }
    void ReverseZ(bool enable) { m_ReverseZ = enable; }

    float GetFOV() const { return m_VerticalFOV; }
    float GetAspectRatio() const { return m_AspectRatio; }
    float GetNearClip() const { return m_NearClip; }
    float GetFarClip() const { return m_FarClip; }
    bool IsReverseZ() const { return m_ReverseZ; }

    // The sky's cube map; owned by the texture manager.
    const ManagedTexture* SkyTexture = nullptr;

private:
    float m_VerticalFOV = 0.7853982f;
    float m_AspectRatio = 0.5625f;
    float m_NearClip = 1.0f;
    float m_FarClip = 1000.0f;
    bool m_ReverseZ = true;
};
