/*
 * Moves a ViewCamera along the demo's scripted shots. Each Update first refreshes the
 * manual-flight state from pad, keyboard and mouse. It then asks the timeline for the current part
 * and shot and, if FlyScriptedShot knows that pair, sets the pose through LookAt or FaceNorth and
 * calls the camera's Update. Each scripted shot advances a progress member by a rate times deltaT,
 * and some shots share a member and so carry progress across. The world up, north and east axes
 * made in the constructor are the frame FaceNorth works in.
 */
#include "demo/FlightCamera.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "demo/DemoTimeline.h"
#include "engine/framework/Input.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/Camera.h"

using namespace DirectX;

namespace {

// The dive of part 3 shot 0 starts here and moves by a fixed step per update,
// whatever the frame time.
constexpr XMFLOAT3 kDiveStart = {7800.0f, 1500.0f, 10500.0f};
constexpr XMFLOAT3 kDiveStep = {-10.0f, 10.0f, -50.0f};

// Part 2 shot 3: the sweep moves by fixed steps per update down to the first
// step below kSweepFloor, then back up to 0.
constexpr float kSweepFloor = -7300.0f;
constexpr float kSweepHeightStep = 6.0f;
constexpr float kSweepTargetStep = 6.5f;

// Folds part and shot into one switch key. Shots of 100 or more would collide with the next part,
// so FlyScriptedShot refuses them.
constexpr int kShotsPerPartKey = 100;

// 20 degrees.
constexpr float kPart1Shot6PitchAmplitude = 0.3490659f;

// Manual flight.
constexpr float kMoveSpeed = 1000.0f;
constexpr float kStrafeSpeed = 1000.0f;
// Radians per second at full stick, before the fine and zoom scales are applied.
constexpr float kTurnSpeed = XM_PIDIV4;
constexpr float kFineMoveScale = 0.1f;
constexpr float kFineTurnScale = 0.5f;
// Fraction of the gap closed per call while an input shrinks.
constexpr float kMomentumStrength = 0.1f;

XMVECTOR Point(float x, float y, float z)
{
    return XMVectorSet(x, y, z, 1.0f);
}

XMVECTOR Direction(float x, float y, float z)
{
    return XMVectorSet(x, y, z, 0.0f);
}

// Eases a value that falls towards zero, so a released stick glides to rest.
float ApplyMomentum(float& last, float value, float deltaT)
{
    // An input that keeps or grows its size is taken at once, even when it flips sign. One that
    // shrinks closes a tenth of the gap per call: last 1 and value 0 give 0.9, then 0.81. The
    // blended rate is kept and returned scaled by deltaT.
    const float blended = std::fabs(value) < std::fabs(last) ? last + (value - last) * kMomentumStrength : value;
    last = blended;
    return blended * deltaT;
}

float KeyAxis(Input::DigitalInput positive, Input::DigitalInput negative)
{
    // Both keys held cancel to 0.
    return (Input::IsHeld(positive) ? 1.0f : 0.0f) - (Input::IsHeld(negative) ? 1.0f : 0.0f);
}

} // namespace

FlightCamera::FlightCamera(ViewCamera& camera, FXMVECTOR worldUp)
    : m_TargetCamera(&camera), m_DivePoint(kDiveStart)
{
    // worldUp must not be parallel to the X axis, or the cross product is zero and north has no
    // direction. With up (0,1,0), north comes out as (0,0,-1) and east as (1,0,0).
    const XMVECTOR up = XMVector3Normalize(worldUp);
    const XMVECTOR north = XMVector3Normalize(XMVector3Cross(up, g_XMIdentityR0));
    const XMVECTOR east = XMVector3Cross(north, up);
    XMStoreFloat4(&m_WorldUp, up);
    XMStoreFloat4(&m_WorldNorth, north);
    XMStoreFloat4(&m_WorldEast, east);
}

void FlightCamera::ApplyShot(ViewCamera& camera, const CameraShot& shot)
{
    // The shot's z axis points back out of the view, so the camera looks along -z with y as its
    // up.
    camera.LookAlong(XMVectorNegate(XMLoadFloat4(&shot.z)), XMLoadFloat4(&shot.y));
    camera.SetPosition(XMLoadFloat4(&shot.position));
}

int FlightCamera::GetCurrentPart() const
{
    return DemoTimeline::GetCurrentPart();
}

void FlightCamera::Update(float deltaT)
{
    UpdateManualFlight(deltaT);

    const int part = DemoTimeline::GetCurrentPart();
    const int shot = DemoTimeline::GetCurrentShot();
    if (FlyScriptedShot(part, shot, deltaT))
        m_TargetCamera->Update();
}

// Every shot sets the pose itself, so none of this reaches the camera.
void FlightCamera::UpdateManualFlight(float deltaT)
{
    using namespace Input;

    if (WasJustPressed(PadLeftThumb))
        m_Manual.FineMovement = !m_Manual.FineMovement;
    if (WasJustPressed(PadRightThumb))
        m_Manual.FineRotation = !m_Manual.FineRotation;

    // A magnified view turns as much slower as it is zoomed.
    const float zoom = static_cast<float>(1 << static_cast<int32_t>(MagnifyPixels));
    const float moveScale = (m_Manual.FineMovement ? kFineMoveScale : 1.0f) / zoom;
    const float turnScale = (m_Manual.FineRotation ? kFineTurnScale : 1.0f) / zoom;

    const float yaw = GetAnalog(PadRightStickX) * kTurnSpeed * turnScale;
    const float pitch = GetAnalog(PadRightStickY) * kTurnSpeed * turnScale;
    const float forward = (GetAnalog(PadLeftStickY) + KeyAxis(KeyW, KeyS)) * kMoveSpeed * moveScale;
    const float strafe = (GetAnalog(PadLeftStickX) + KeyAxis(KeyD, KeyA)) * kStrafeSpeed * moveScale;
    const float ascent = (GetAnalog(PadRightTrigger) - GetAnalog(PadLeftTrigger) + KeyAxis(KeyE, KeyQ)) *
                         kStrafeSpeed * moveScale;

    // Mouse deltas are added as they are, without deltaT or momentum, and pitch is then held
    // between straight down and straight up.
    m_Manual.Heading += ApplyMomentum(m_Manual.LastYaw, yaw, deltaT) + GetAnalog(MouseX) * turnScale;
    m_Manual.Pitch += ApplyMomentum(m_Manual.LastPitch, pitch, deltaT) + GetAnalog(MouseY) * turnScale;
    m_Manual.Pitch = std::clamp(m_Manual.Pitch, -XM_PIDIV2, XM_PIDIV2);
    ApplyMomentum(m_Manual.LastForward, forward, deltaT);
    ApplyMomentum(m_Manual.LastStrafe, strafe, deltaT);
    ApplyMomentum(m_Manual.LastAscent, ascent, deltaT);
}

void FlightCamera::LookAt(FXMVECTOR position, FXMVECTOR target, FXMVECTOR up)
{
    m_TargetCamera->LookAlong(XMVectorSubtract(target, position), up);
    m_TargetCamera->SetPosition(position);
}

void FlightCamera::FaceNorth(FXMVECTOR position, float roll)
{
    const XMVECTOR up = XMLoadFloat4(&m_WorldUp);
    const XMVECTOR north = XMLoadFloat4(&m_WorldNorth);
    const XMVECTOR east = XMLoadFloat4(&m_WorldEast);
    const float c = std::cos(roll);
    const float s = std::sin(roll);

    CameraShot pose;
    // The roll turns east and up about the view axis: roll 0 gives x east and y up, and roll pi/2
    // gives x up and y -east.
    XMStoreFloat4(&pose.x, c * east + s * up);
    XMStoreFloat4(&pose.y, c * up - s * east);
    XMStoreFloat4(&pose.z, XMVectorNegate(north));
    XMStoreFloat4(&pose.position, position);
    ApplyShot(*m_TargetCamera, pose);
}

void FlightCamera::FaceNorth(FXMVECTOR position, float pitch, float roll)
{
    const XMVECTOR up = XMLoadFloat4(&m_WorldUp);
    const XMVECTOR south = XMVectorNegate(XMLoadFloat4(&m_WorldNorth));
    const XMVECTOR east = XMLoadFloat4(&m_WorldEast);
    // The view direction -z is cos(pitch) north plus sin(pitch) up, so a positive pitch tilts the
    // view upwards. z and m stay orthogonal, and pitch 0 gives the same pose as the roll-only
    // overload.
    const float ca = std::cos(pitch);
    const float sa = std::sin(pitch);
    const float cb = std::cos(roll);
    const float sb = std::sin(roll);

    // m is the up vector of the pitched camera before the roll.
    const XMVECTOR z = ca * south - sa * up;
    const XMVECTOR m = ca * up + sa * south;

    CameraShot pose;
    XMStoreFloat4(&pose.x, cb * east + sb * m);
    XMStoreFloat4(&pose.y, cb * m - sb * east);
    XMStoreFloat4(&pose.z, z);
    XMStoreFloat4(&pose.position, position);
    ApplyShot(*m_TargetCamera, pose);
}

bool FlightCamera::FlyScriptedShot(int part, int shot, float deltaT)
{
    // Out-of-range shots and keys without a case return false, and the camera then gets no Update
    // call this frame.
    if (shot < 0 || shot >= kShotsPerPartKey)
        return false;
    const XMVECTOR worldUp = Direction(0.0f, 1.0f, 0.0f);

    // Keyed by part and shot together: 203 is part 2 shot 3.
    switch (part * kShotsPerPartKey + shot) {
    case 100: {
        // Holds still until the delay has passed, then rises.
        m_RiseDelay += 0.2f * deltaT;
        // About 1.5 s of accumulated time (0.3 / 0.2) passes before the rise starts. Shots 2 and 3
        // read the rise progress as the size of their roll.
        if (m_RiseDelay > 0.3f)
            m_RiseProgress += 0.2f * deltaT;
        const float u = m_RiseProgress;
        FaceNorth(Point(0.0f, u + 0.4f, 1.3f), 0.2f * std::sin(3.0f * u));
        return true;
    }
    case 101: {
        float& s = m_Part1Shot1;
        s += 0.9f * deltaT;
        // x starts at -10 and moves 18 units per second.
        FaceNorth(Point(20.0f * s - 10.0f, 5.4f, 10.3f), 0.0f);
        return true;
    }
    case 102:
    case 103: {
        // One climb at two speeds: switching shots keeps the progress.
        float& s = m_Part1Shots2And3;
        // Changing the climb factor moves the camera at the switch: at s = 1, shot 2 sits at y
        // 25.4 and shot 3 at y 35.4.
        const float climb = shot == 2 ? 20.0f : 30.0f;
        s += (shot == 2 ? 0.2f : 0.9f) * deltaT;
        const float roll = std::sin(0.6f * m_RiseProgress * std::sin(0.1f * s));
        FaceNorth(Point(10.3f, climb * s + 5.4f, 10.0f - climb * s), roll);
        return true;
    }
    case 104: {
        float& s = m_Part1Shot4;
        s += 0.2f * deltaT;
        const XMVECTOR target =
            Point(1.0f, std::max(s, 20.0f) + 1.0f + 0.1f * std::cos(0.5f * s), 25.0f + 0.2f * std::sin(0.5f * s));
        LookAt(Point(20.0f * std::cos(s), 20.0f, 20.0f * std::sin(s)), target, worldUp);
        return true;
    }
    case 105: {
        float& s = m_Part1Shot5;
        s += 0.9f * deltaT;
        LookAt(Point(10.3f, 80.0f * s + 5.4f, 10.0f - 80.0f * s), Point(0.0f, 700.0f, -11000.0f), worldUp);
        return true;
    }
    case 106: {
        float& s = m_Part1Shot6;
        s += 0.9f * deltaT;
        const float swing = std::cos(0.5f * s);
        // swing runs from 1 to -1, moving the camera from y 190.4, z -600 to y 10.4, z 300. Pitch
        // reaches up to 20 degrees, with a small roll.
        FaceNorth(Point(10.3f, 100.4f + 90.0f * swing, -150.0f - 450.0f * swing),
                  kPart1Shot6PitchAmplitude * std::sin(0.5f * s), 0.03f * std::sin(2.0f * s));
        return true;
    }
    case 200: {
        float& s = m_Part2Shot0;
        s += 0.002f * deltaT;
        // An ellipse with half-axes 535 in x and 1070 in z, at height 535, turning 0.084 rad per
        // second.
        LookAt(Point(535.0f * std::cos(42.0f * s), 535.0f, 1070.0f * std::sin(42.0f * s)),
               Point(1.0f, 500.0f, 0.0f), worldUp);
        return true;
    }
    case 201: {
        float& s = m_Part2Shot1;
        s += 0.2f * deltaT;
        FaceNorth(Point(0.0f, 635.4f, 2.0f * s * std::cos(s) + 510.3f), std::sin(0.6f * s * std::sin(0.1f * s)));
        return true;
    }
    case 202: {
        // m_OrbitProgress is shared with part 3 shot 2, which carries on from the value left here.
        float& s = m_OrbitProgress;
        s += 0.002f * deltaT;
        LookAt(Point(150.0f * std::cos(132.0f * s), 520.0f, 50.0f * std::sin(132.0f * s) - 155.0f),
               Point(1.0f, 525.0f, -25.0f), worldUp);
        return true;
    }
    case 203: {
        float& s = m_SweepProgress;
        s += 0.002f * deltaT;
        // Steps per update, not per second; turning round takes an update.
        float& h = m_SweepHeightOffset;
        float& k = m_SweepTargetOffset;
        if (!m_SweepRising) {
            // With h and k starting at 0, 1217 steps of 6 reach -7302, the first value not above
            // the floor. The camera then sits at height 7502 and the target at 8410.5.
            if (h > kSweepFloor) {
                h -= kSweepHeightStep;
                k += kSweepTargetStep;
            } else {
                m_SweepRising = true;
            }
        } else {
            if (h < 0.0f) {
                h += kSweepHeightStep;
                k -= kSweepTargetStep;
            } else {
                m_SweepRising = false;
            }
        }
        LookAt(Point(1500.0f * std::cos(s) + std::sin(s), 200.0f - h, 1500.0f), Point(1.0f, 500.0f + k, 0.0f),
               worldUp);
        return true;
    }
    case 300: {
        float& s = m_Part3Shot0;
        s += 0.001f * deltaT;
        // The dive point moves per update, so its speed follows the frame rate: after 100 updates
        // it is at (6800, 2500, 5500).
        m_DivePoint.x += kDiveStep.x;
        m_DivePoint.y += kDiveStep.y;
        m_DivePoint.z += kDiveStep.z;
        // The up vector's x part is 55.5 sin(2s), which tilts the horizon as s changes.
        const XMVECTOR up = Direction(111.0f * std::sin(s) * std::cos(s), 1.0f, 0.0f);
        LookAt(Point(m_DivePoint.x, m_DivePoint.y, m_DivePoint.z), Point(1.0f, 0.0f, 0.0f), up);
        return true;
    }
    case 301: {
        float& s = m_Part3Shot1;
        s += 0.1f * deltaT;
        // z swings 101 ± 137.5, since 275 sin cos equals 137.5 sin(3s).
        LookAt(Point(-50.0f, 122.0f, 101.0f + 275.0f * std::sin(1.5f * s) * std::cos(1.5f * s)),
               Point(-30.0f, 52.0f, -25.0f), worldUp);
        return true;
    }
    case 302: {
        float& s = m_OrbitProgress;
        s += 0.1f * deltaT;
        // x swings 140 ± 887.5 in the same way.
        LookAt(Point(140.0f + 1775.0f * std::sin(s) * std::cos(s), 122.0f, 25.0f), Point(-30.0f, 52.0f, -25.0f),
               worldUp);
        return true;
    }
    case 303: {
        float& s = m_Part3Shot3Height;
        s += 15.0f * deltaT;
        // Height rises 15 per second and stops at 73 once s reaches 75.
        LookAt(Point(0.0f, std::min(s, 75.0f) - 2.0f, 25.0f), Point(0.0f, 25.0f, -150.0f), worldUp);
        return true;
    }
    case 304: {
        float& s = m_Part3Shot4;
        s += deltaT;
        // Moves side to side along z by ±50, with a period of pi seconds.
        LookAt(Point(30.0f, 52.0f, 50.0f * std::sin(2.0f * s)), Point(-30.0f, 52.0f, -25.0f), worldUp);
        return true;
    }
    case 305: {
        float& s = m_Part3Shot5;
        s += 0.01f * deltaT;
        // A circle of radius 50 around (0, 65, -25) at 1.32 rad per second. Shot 6 is the same
        // orbit at radius 7 and height 52.
        LookAt(Point(50.0f * std::cos(132.0f * s), 65.0f, 50.0f * std::sin(132.0f * s) - 25.0f),
               Point(1.0f, 45.0f, -25.0f), worldUp);
        return true;
    }
    case 306: {
        float& s = m_Part3Shot6;
        s += 0.01f * deltaT;
        LookAt(Point(7.0f * std::cos(132.0f * s), 52.0f, 7.0f * std::sin(132.0f * s) - 25.0f),
               Point(1.0f, 52.0f, -25.0f), worldUp);
        return true;
    }
    case 307: {
        // The angle follows the frame time, not the progress: at a steady
        // frame rate only the radius moves.
        float& s = m_Part3Shot7;
        s += 0.01f * deltaT;
        // The radius grows by 50 s each update while s itself grows, so the spiral widens faster
        // and faster. At 60 updates per second, g stays at 7.2 rad.
        m_SpiralRadius += 50.0f * s;
        const float r = m_SpiralRadius;
        const float g = 432.0f * deltaT;
        LookAt(Point(1.0f + r * std::cos(g), r + 45.0f, 25.0f + r * std::sin(g)), Point(1.0f, 52.0f, -25.0f),
               worldUp);
        return true;
    }
    case 500: {
        float& s = m_Part5Shot0;
        s += 0.01f * deltaT;
        // x wanders by at most s around 55 while z swings ±100 around 5, at 0.1 rad per second.
        LookAt(Point(55.0f + s * std::cos(10.0f * s), 10.0f, 5.0f + 100.0f * std::sin(10.0f * s)),
               Point(1.0f, 0.0f, 0.0f), worldUp);
        return true;
    }
    default:
        return false;
    }
}
