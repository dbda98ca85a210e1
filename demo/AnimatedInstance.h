// The motion record of one repeated model: a position and three angles that
// the scene drawing turns into the model's world transform, moved by a fixed
// step per advance whatever the frame time. Each kind moves its own way:
//   6  rolls by quarter turns about a random axis, pauses, slides about ten
//      units away from the origin with a small circular wobble, pauses, ...;
//      after every second slide the next roll is about Y at the fast rate
//   7  rests until its own time reaches 8.5, then rises, drifts in x and
//      tumbles about all three axes
//   8  tumbles: the angles follow t + cos t, t - sin t and t of a spin clock
//   9  spins about Z at a random speed in a random direction
#pragma once

#include <DirectXMath.h>

#include <cstdint>
#include <vector>

class AnimatedInstance {
public:
    static constexpr int32_t kRolling = 6;
    static constexpr int32_t kRising = 7;
    static constexpr int32_t kTumbling = 8;
    static constexpr int32_t kSpinning = 9;

    // The kind-6 phases.
    static constexpr int32_t kPhaseRoll = 0;
    static constexpr int32_t kPhaseRollPause = 1;
    static constexpr int32_t kPhaseSlide = 2;
    static constexpr int32_t kPhaseSlidePause = 3;

    // Both initialisers start from a record with every member zero, so no
    // member is left to chance; each then draws from the C runtime's rand.
    void Init(int32_t kind, const DirectX::XMFLOAT4& position, float speed, float radius);
    void InitRandomSpin(int32_t kind, const DirectX::XMFLOAT4& position, float speed, float radius,
                        const DirectX::XMFLOAT4& rotation, int32_t direction, int32_t index);

    DirectX::XMFLOAT4 GetPosition() const { return m_Position; }
    DirectX::XMFLOAT4 GetRotation() const { return m_Rotation; }

    // One fixed step; not scaled by the frame time.
    void Advance();
    void Animate();

    float GetAngle(int axis) const { return m_Angles[axis]; }
    float GetClock() const { return m_Clock; }
    int32_t GetKind() const { return m_Kind; }
    int32_t GetPhase() const { return m_Phase; }
    int32_t GetRollAxis() const { return m_RollAxis; }
    int32_t GetDirection() const { return m_Direction; }
    bool IsFastRoll() const { return m_FastRoll; }
    int32_t GetSlideAxis() const { return m_SlideAxis; }
    float GetSign() const { return m_Sign; }
    float GetSpeed() const { return m_Speed; }
    float GetRollAngle() const { return m_RollAngle; }
    float GetRiseDelay() const { return m_RiseDelay; }
    float GetRiseSpeed() const { return m_RiseSpeed; }

private:
    void SetCommon(int32_t kind, const DirectX::XMFLOAT4& position, float speed, float radius);
    void AnimateRoll();
    void StartRoll();
    void StartSlide();

    float m_Clock = 0.0f;
    float m_ClockStep = 0.0f;
    float m_RollStep = 0.0f;
    float m_SpinStep = 0.0f;
    DirectX::XMFLOAT4 m_Position = {0.0f, 0.0f, 0.0f, 0.0f};
    // Accumulates the roll steps; nothing draws with it.
    DirectX::XMFLOAT4 m_Rotation = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_Speed = 0.0f;
    int32_t m_Index = 0;
    float m_Radius = 0.0f;
    float m_Angles[3] = {0.0f, 0.0f, 0.0f};
    int32_t m_Direction = 0;
    float m_PhaseTime = 0.0f;
    float m_RiseTime = 0.0f;
    float m_RiseDelay = 0.0f;
    float m_SpinTime = 0.0f;
    int32_t m_Phase = kPhaseRoll;
    float m_SlideSpeed = 0.0f;
    float m_RollAngle = 0.0f;
    float m_SlideParam = 0.0f;
    int32_t m_RollAxis = 0;
    int32_t m_SlideAxis = 0;
    float m_Sign = 0.0f;
    float m_RiseSpeed = 0.0f;
    int32_t m_SlideCount = 0;
    int32_t m_ForcedRollDirection = 0;
    bool m_ForceRoll = false;
    bool m_FastRoll = false;
    int32_t m_Kind = 0;
};

// The demo's four sets of animated copies, one per kind, drawn from rand
// (the caller seeds it). With N copies per kind, the minion, monitor and
// torus sets hold N - 1 records (element k is the record of iteration k + 1)
// and the torus row N (elements 0 and 1 share the record of iteration 1).
void CreateDemoInstances(uint32_t instanceCount, std::vector<AnimatedInstance>& minions,
                         std::vector<AnimatedInstance>& monitors, std::vector<AnimatedInstance>& tori,
                         std::vector<AnimatedInstance>& torusRows);

// One frame of motion for the set the part shows: part 1 the monitors and the
// tori (record 0 of each stays still), part 2 the minions, part 3 the torus
// row, other parts none.
void AdvanceDemoInstances(int part, std::vector<AnimatedInstance>& minions, std::vector<AnimatedInstance>& monitors,
                          std::vector<AnimatedInstance>& tori, std::vector<AnimatedInstance>& torusRows);
