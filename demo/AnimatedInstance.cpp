/*
 * Builds and steps the motion records of the demo's four animated sets. CreateDemoInstances takes
 * placements from rand and fills each set through Init or InitRandomSpin. Both of those start with
 * SetCommon, which resets the whole record. Each frame AdvanceDemoInstances calls Advance on the
 * set that the current part shows, and Advance bumps the record's clock and hands over to Animate,
 * which branches on the kind. Kind 6 runs AnimateRoll, a four-phase cycle that calls StartRoll at
 * the start of every roll and StartSlide at the start of every slide. Every random value comes
 * from the C runtime's rand, so the order of calls decides which draw feeds which member.
 */
#include "demo/AnimatedInstance.h"

#include <windows.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace {

// Init sets the first two steps (kinds 6 and 7). InitRandomSpin sets the three spin steps (kinds 8
// and 9).
constexpr float kInitClockStep = 0.01f;
constexpr float kInitRollStep = 0.05f;
constexpr float kSpinClockStep = 0.1f;
constexpr float kSpinRollStep = 0.1f;
constexpr float kSpinStep = 0.01f;

// Kind 6: the roll rates per unit of step, a quarter turn, the pauses and the
// slide length, all in the record's own time.
constexpr float kRollRate = 0.7854f;
// The fast rate is 1.5 times the normal rate. With Init's roll step of 0.05, a normal roll turns
// about 0.0393 per advance and reaches the quarter turn in about 40 advances; a fast roll takes
// about 27.
constexpr float kFastRollRate = 1.1781f;
constexpr float kQuarterTurn = 1.5708f;
constexpr float kRollPause = 1.0f;
constexpr float kSlidePause = 0.5f;
constexpr float kSlideLength = 10.1f;
constexpr float kWobble = 0.1f;
// Every second finished slide sets the force flag, and the next StartRoll uses it up.
constexpr int32_t kSlidesPerForcedRoll = 2;
// Component maps axis 1 to y.
constexpr int32_t kForcedRollAxis = 1;

// Kind 7.
constexpr float kRiseStart = 8.5f;
constexpr float kDrift = 0.001f;
// Init's rise speed is this unit times 1 to 10, so 0.001 to 0.010.
constexpr float kRiseSpeedUnit = 0.001f;

// Placement draws of the demo's sets: a radius from 10 to 130 and an angle.
constexpr float kRadiusScale = 120.0f / 32767.0f;
constexpr float kMinRadius = 10.0f;
// The same draw range maps to an angle from 0 to 2π.
constexpr float kAngleScale = 2.0f * DirectX::XM_PI / 32767.0f;
constexpr float kInstanceSpeed = 0.1f;
constexpr float kMinionRadius = 20.0f;
// An iteration takes this many draws even though it reads only a few of them, so every later draw
// falls in the same place in the sequence.
constexpr int kMinionDraws = 21;
constexpr int kOtherDraws = 17;
constexpr float kTorusHeight = 40.0f;
constexpr float kTorusDepth = -128.0f;
constexpr float kTorusRowSpacing = 128.0f;

float RandomRadius(int r) { return static_cast<float>(r) * kRadiusScale + kMinRadius; }
float RandomAngle(int r) { return static_cast<float>(r) * kAngleScale; }

// d[1] .. d[count] of one iteration; d[0] is unused.
template <int count>
struct Draws {
    int d[count + 1] = {};
    Draws()
    {
        // The draws are taken in index order, so d[1] is the earliest draw of the iteration.
        for (int i = 1; i <= count; ++i)
            d[i] = rand();
    }
};

// A torus record of kind 8 or 9 from the draws of one iteration.
AnimatedInstance RandomSpinRecord(int32_t kind, const DirectX::XMFLOAT4& position, int32_t index)
{
    const Draws<kOtherDraws> draws;
    const int* d = draws.d;
    // Each component is a draw mod 360 plus 1, so 1 to 360. x comes from the last draw, z from the
    // third-last.
    const DirectX::XMFLOAT4 rotation = {static_cast<float>(d[17] % 360 + 1), static_cast<float>(d[16] % 360 + 1),
                                        static_cast<float>(d[15] % 360 + 1), 0.0f};
    AnimatedInstance record;
    // d[6] gives the radius, and an odd d[14] makes the direction -1. InitRandomSpin then takes
    // further draws after these 17.
    record.InitRandomSpin(kind, position, kInstanceSpeed, RandomRadius(d[6]), rotation, (d[14] & 1) ? -1 : 1, index);
    return record;
}

float SignOfDraw() { return (rand() & 1) ? -1.0f : 1.0f; }

// Any axis other than 0 or 1 selects z, so an axis outside 0..2 writes z rather than outside the
// struct.
float& Component(DirectX::XMFLOAT4& v, int axis)
{
    switch (axis) {
    case 0: return v.x;
    case 1: return v.y;
    default: return v.z;
    }
}

} // namespace

// Besides the arguments, this sets the slide speed to 1 and the first forced roll direction to +1.
// All other members return to their declared defaults.
void AnimatedInstance::SetCommon(int32_t kind, const DirectX::XMFLOAT4& position, float speed, float radius)
{
    *this = AnimatedInstance();
    m_Position = position;
    m_Speed = speed;
    m_Radius = radius;
    m_SlideSpeed = 1.0f;
    m_ForcedRollDirection = 1;
    m_Kind = kind;
}

void AnimatedInstance::Init(int32_t kind, const DirectX::XMFLOAT4& position, float speed, float radius)
{
    SetCommon(kind, position, speed, radius);
    m_ClockStep = kInitClockStep;
    m_RollStep = kInitRollStep;
    m_Sign = SignOfDraw();
    // rand() % 10 gives 0 to 9, so the rise speed runs from 0.001 to 0.010. The sign draw comes
    // first.
    m_RiseSpeed = static_cast<float>(rand() % 10) * kRiseSpeedUnit + kRiseSpeedUnit;
}

void AnimatedInstance::InitRandomSpin(int32_t kind, const DirectX::XMFLOAT4& position, float speed, float radius,
                                      const DirectX::XMFLOAT4& rotation, int32_t direction, int32_t index)
{
    SetCommon(kind, position, speed, radius);
    m_ClockStep = kSpinClockStep;
    m_RollStep = kSpinRollStep;
    m_SpinStep = kSpinStep;
    m_Rotation = rotation;
    m_Direction = direction;
    m_Index = index;
    m_Sign = 1.0f;
    m_RiseSpeed = 0.0f;

    // The rise delay is 20 to 300. In the shown code, Animate reads it only for kind 7.
    m_RiseDelay = static_cast<float>(rand() % 281 + 20);
    for (float& angle : m_Angles)
        angle = static_cast<float>(rand() % 360 + 1);
    // This draw is taken for every record. Kind 9 always takes the next three draws; other kinds
    // take them only when the draw is 0, a 1 in 100 chance.
    const int chance = rand() % 100;
    if (kind == kSpinning || chance == 0) {
        m_SlideAxis = rand() % 3;
        m_Sign = SignOfDraw();
        // The speed from 1 to 20 replaces the speed passed in. Kind 9 multiplies its spin time by
        // this speed.
        m_Speed = static_cast<float>(rand() % 20 + 1);
    }
}

void AnimatedInstance::Advance()
{
    // The clock grows by a fixed step per call, whatever the frame time.
    m_Clock += m_ClockStep;
    Animate();
}

void AnimatedInstance::Animate()
{
    switch (m_Kind) {
    case kRolling:
        AnimateRoll();
        break;
    case kRising:
        // With Init's step of 0.01, the rise time passes 8.5 after about 850 advances. Both tests
        // must hold.
        m_RiseTime += m_ClockStep;
        if (m_RiseTime > m_RiseDelay && m_RiseTime >= kRiseStart) {
            // The rise per advance is the step plus the rise speed, for example 0.01 + 0.005 =
            // 0.015.
            m_Position.y += m_ClockStep + m_RiseSpeed;
            for (float& angle : m_Angles)
                angle += m_ClockStep * m_Sign;
            // The step is fixed, so the drift is the same every advance: 0.001 * sin 0.01 + 0.001,
            // about 0.00101.
            m_Position.x += kDrift * std::sin(m_ClockStep) + kDrift;
        }
        break;
    case kTumbling: {
        m_SpinTime += m_SpinStep;
        const float t = m_SpinTime;
        // At t = 0 the three angles are 1, 0 and 0. All three then grow with t plus a bounded
        // wobble.
        m_Angles[0] = t + std::cos(t);
        m_Angles[1] = t - std::sin(t);
        m_Angles[2] = t;
        break;
    }
    case kSpinning:
        m_SpinTime += m_SpinStep;
        // For example, speed 5 and sign -1 give -5 after 100 advances, when t = 1.
        m_Angles[2] = m_SpinTime * m_Sign * m_Speed;
        break;
    default:
        break;
    }
}

void AnimatedInstance::StartRoll()
{
    // A forced roll always turns about y at the fast rate. Its direction alternates, starting at
    // +1.
    if (m_ForceRoll) {
        m_RollAxis = kForcedRollAxis;
        m_Direction = m_ForcedRollDirection;
        m_ForcedRollDirection = -m_ForcedRollDirection;
        m_ForceRoll = false;
        m_FastRoll = true;
    } else {
        // A free roll takes two draws: an axis from 0 to 2, then a direction of ±1.
        m_RollAxis = rand() % 3;
        m_Direction = (rand() & 1) ? -1 : 1;
        m_FastRoll = false;
    }
    // The quarter-turn test counts only this roll's magnitude.
    m_RollAngle = 0.0f;
}

void AnimatedInstance::StartSlide()
{
    m_SlideAxis = rand() % 3;
    // The sign follows the position's side on the slide axis, so the slide moves away from the
    // origin; a component of exactly 0 slides positive.
    m_Sign = Component(m_Position, m_SlideAxis) < 0.0f ? -1.0f : 1.0f;
}

void AnimatedInstance::AnimateRoll()
{
    const float step = m_RollStep;
    // The phases run roll, pause, slide, pause, then back to roll. Each switch resets the phase
    // time.
    switch (m_Phase) {
    case kPhaseRoll: {
        // A phase time of zero marks the first step of a roll, so StartRoll runs once per roll.
        if (m_PhaseTime == 0.0f)
            StartRoll();
        m_PhaseTime += step;
        const float delta = static_cast<float>(m_Direction) * (step * (m_FastRoll ? kFastRollRate : kRollRate));
        // The magnitude is summed whatever the direction, so the quarter-turn test works for
        // either sign.
        m_RollAngle = std::fabs(delta) + m_RollAngle;
        Component(m_Rotation, m_RollAxis) += delta;
        m_Angles[m_RollAxis] += delta;
        if (m_RollAngle >= kQuarterTurn) {
            // Only the roll that a force started runs fast.
            m_FastRoll = false;
            m_Phase = kPhaseRollPause;
            m_PhaseTime = 0.0f;
        }
        break;
    }
    case kPhaseRollPause:
        m_PhaseTime += step;
        // At a step of 0.05, the pause lasts 20 advances.
        if (m_PhaseTime >= kRollPause) {
            m_Phase = kPhaseSlide;
            m_SlideParam = 0.0f;
            m_PhaseTime = 0.0f;
        }
        break;
    case kPhaseSlide: {
        // The slide parameter is zero only on a slide's first step, because each step adds a
        // positive amount.
        if (m_SlideParam == 0.0f)
            StartSlide();
        const float s0 = m_SlideParam;
        const float ds = step * m_SlideSpeed;
        m_PhaseTime += step;
        const float s1 = s0 + ds;
        m_SlideParam = s1;
        // The wobble goes to the two other axes in x, y, z order.
        const float a = kWobble * (std::sin(s1) - std::sin(s0));
        // These are differences of a circle's coordinates, so over the slide the wobble adds up to
        // 0.1 * (sin s - sin 0) and 0.1 * (cos s - 1). For example, axis 1 puts a on x and b on z.
        const float b = kWobble * (std::cos(s1) - std::cos(s0));
        const int axis = m_SlideAxis;
        // At a step of 0.05, the slide covers 10.1 units in about 202 advances.
        Component(m_Position, axis) += ds * m_Sign;
        Component(m_Position, axis == 0 ? 1 : 0) += a;
        Component(m_Position, axis == 2 ? 1 : 2) += b;
        if (s1 >= kSlideLength) {
            ++m_SlideCount;
            m_PhaseTime = 0.0f;
            m_Phase = kPhaseSlidePause;
            if (m_SlideCount >= kSlidesPerForcedRoll) {
                m_ForceRoll = true;
                m_SlideCount = 0;
            }
        }
        break;
    }
    case kPhaseSlidePause:
        m_PhaseTime += step;
        // At a step of 0.05, this pause lasts 10 advances.
        if (m_PhaseTime >= kSlidePause) {
            m_Phase = kPhaseRoll;
            m_PhaseTime = 0.0f;
        }
        break;
    default:
        break;
    }
}

void CreateDemoInstances(uint32_t instanceCount, std::vector<AnimatedInstance>& minions,
                         std::vector<AnimatedInstance>& monitors, std::vector<AnimatedInstance>& tori,
                         std::vector<AnimatedInstance>& torusRows)
{
    // The four loops take their draws in this order, so reordering them changes every set.
    const int32_t count = static_cast<int32_t>(instanceCount);
    // Each loop builds the record of iteration i, then sizes its set to i
    // (the torus row to i + 1) with copies of it.
    for (int32_t i = 0; i < count; ++i) {
        const Draws<kMinionDraws> draws;
        const int* d = draws.d;
        // x and z run from -5 to 5 and y from 30 to 40, taken from d[10], d[9] and d[8].
        const DirectX::XMFLOAT4 position = {static_cast<float>(d[10] % 11 - 5), static_cast<float>(d[9] % 11 + 30),
                                            static_cast<float>(d[8] % 11 - 5), 0.0f};
        AnimatedInstance record;
        record.Init(AnimatedInstance::kRolling, position, kInstanceSpeed, kMinionRadius);
        minions.resize(i, record);
    }
    for (int32_t i = 0; i < count; ++i) {
        const Draws<kOtherDraws> draws;
        const int* d = draws.d;
        const float radius = RandomRadius(d[6]);
        const float angle = RandomAngle(d[5]);
        // Each monitor stands on the ground plane on a circle of radius 10 to 130. That radius is
        // also stored in the record.
        const DirectX::XMFLOAT4 position = {std::cos(angle) * radius, 0.0f, std::sin(angle) * radius, 0.0f};
        AnimatedInstance record;
        record.Init(AnimatedInstance::kRising, position, kInstanceSpeed, radius);
        monitors.resize(i, record);
    }
    for (int32_t i = 0; i < count; ++i) {
        // Every torus starts at the same point and differs only in its draws and its index.
        const AnimatedInstance record =
            RandomSpinRecord(AnimatedInstance::kTumbling, {0.0f, kTorusHeight, kTorusDepth, 0.0f}, i);
        tori.resize(i, record);
    }
    for (int32_t i = 1; i < count; ++i) {
        // Odd rows go to negative z and even rows to positive z: i = 1 gives -128, i = 2 gives
        // 256, i = 3 gives -384.
        const float z = (i & 1) ? -kTorusRowSpacing * static_cast<float>(i) : kTorusRowSpacing * static_cast<float>(i);
        const AnimatedInstance record = RandomSpinRecord(AnimatedInstance::kSpinning, {0.0f, kTorusHeight, z, 0.0f}, i);
        torusRows.resize(i + 1, record);
    }
}

void AdvanceDemoInstances(int part, std::vector<AnimatedInstance>& minions, std::vector<AnimatedInstance>& monitors,
                          std::vector<AnimatedInstance>& tori, std::vector<AnimatedInstance>& torusRows)
{
    switch (part) {
    case 1:
        for (size_t i = 1; i < monitors.size(); ++i)
            monitors[i].Advance();
        for (size_t i = 1; i < tori.size(); ++i)
            tori[i].Advance();
        break;
    case 2:
        for (AnimatedInstance& record : minions)
            record.Advance();
        break;
    case 3:
        for (AnimatedInstance& record : torusRows)
            record.Advance();
        break;
    default:
        break;
    }
}
