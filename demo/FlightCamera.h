// Flies the scene camera along the scripted move of the timeline's current
// part and shot. The manual-flight inputs are read every frame but never
// reach the camera: every shot sets the pose itself.
#pragma once

#include <DirectXMath.h>

class ViewCamera;

// A pose: the camera's x, y and z axes and its position.
struct CameraShot {
    DirectX::XMFLOAT4 x;
    DirectX::XMFLOAT4 y;
    DirectX::XMFLOAT4 z;
    DirectX::XMFLOAT4 position;
};

class FlightCamera {
public:
    FlightCamera(ViewCamera& camera, DirectX::FXMVECTOR worldUp);

    void Update(float deltaT);
    static void ApplyShot(ViewCamera& camera, const CameraShot& shot);
    int GetCurrentPart() const;

private:
    // The implementation adds the progress values and the manual-flight state.
    ViewCamera* m_TargetCamera;
    DirectX::XMFLOAT4 m_WorldUp;
    DirectX::XMFLOAT4 m_WorldNorth;
    DirectX::XMFLOAT4 m_WorldEast;
};
