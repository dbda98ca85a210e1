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
    // Keys, sticks and mouse as a free flight would steer them.
    struct ManualFlight {
        bool FineMovement = false;
        bool FineRotation = false;
        float LastYaw = 0.0f;
        float LastPitch = 0.0f;
        float LastForward = 0.0f;
        float LastStrafe = 0.0f;
        float LastAscent = 0.0f;
        float Heading = 0.0f;
        float Pitch = 0.0f;
    };

    void UpdateManualFlight(float deltaT);
    // Returns false for a part and shot that have no scripted move.
    bool FlyScriptedShot(int part, int shot, float deltaT);
    void LookAt(DirectX::FXMVECTOR position, DirectX::FXMVECTOR target, DirectX::FXMVECTOR up);
    void FaceNorth(DirectX::FXMVECTOR position, float roll);
    void FaceNorth(DirectX::FXMVECTOR position, float pitch, float roll);

    ViewCamera* m_TargetCamera;
    DirectX::XMFLOAT4 m_WorldUp;
    DirectX::XMFLOAT4 m_WorldNorth;
    DirectX::XMFLOAT4 m_WorldEast;

    // Progress of the scripted moves. None is ever reset, so a shot the
    // timeline returns to carries on where it stopped; a few are shared.
    float m_SweepProgress = 0.0f;        // part 2 shot 3
    float m_SweepTargetOffset = 0.0f;    // part 2 shot 3
    float m_SweepHeightOffset = 0.0f;    // part 2 shot 3
    float m_Part3Shot1 = 0.0f;
    float m_RiseProgress = 0.0f;         // part 1 shot 0; also rolls shots 2 and 3
    float m_Part3Shot4 = 0.0f;
    float m_Part3Shot3Height = 0.0f;
    float m_Part3Shot0 = 0.0f;
    float m_Part3Shot5 = 0.0f;
    float m_Part3Shot6 = 0.0f;
    float m_SpiralRadius = 0.0f;         // part 3 shot 7
    float m_Part3Shot7 = 0.0f;
    float m_Part1Shot4 = 0.0f;
    float m_Part1Shot1 = 0.0f;
    float m_RiseDelay = 0.0f;            // part 1 shot 0
    bool m_SweepRising = false;          // part 2 shot 3
    float m_Part1Shots2And3 = 0.0f;
    float m_Part1Shot5 = 0.0f;
    float m_Part1Shot6 = 0.0f;
    float m_Part2Shot0 = 0.0f;
    float m_Part2Shot1 = 0.0f;
    float m_OrbitProgress = 0.0f;        // part 2 shot 2 and part 3 shot 2
    DirectX::XMFLOAT3 m_DivePoint;       // part 3 shot 0
    float m_Part5Shot0 = 0.0f;

    ManualFlight m_Manual;
};
