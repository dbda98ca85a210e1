// The motions of the animated instances, call by call in float32: how many
// advances each kind-6 phase takes, which draws pick the axes, when kind 7
// starts to move, and the first steps of kinds 8 and 9. The expected counts
// come from the step sizes, not from the code.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "WindowsRand.h"
#include "demo/AnimatedInstance.h"

namespace {

using DirectX::XMFLOAT4;

// Used only for the forced roll's expected angle: 27 advances × 0.05 × 1.1781 ≈ 1.590.
constexpr float kRollStep = 0.05f;

// A run of consecutive advances that began in one kind-6 phase.
struct Segment {
    // The phase read before the segment's first advance.
    int phase;
    // Advances until the phase changed, counting the advance that changed it.
    int calls;
    // These four are read just after the segment's first advance.
    int rollAxis;
    int direction;
    bool fast;
    int slideAxis;
    // Read after the advance that left the phase.
    bool fastAtEnd;
    XMFLOAT4 start;   // position before the segment
    XMFLOAT4 end;     // position after it
    float angle;      // angles[rollAxis] change over the segment
};

std::vector<Segment> RunSegments(AnimatedInstance& record, int segmentCount)
{
    // Each segment begins in whatever phase the previous one left. The 10000-call cap keeps a
    // phase that never ends from hanging the run; it shows up as a wrong call count instead.
    std::vector<Segment> segments;
    while (static_cast<int>(segments.size()) < segmentCount) {
        // Value-initialised so that calls starts at 0.
        Segment segment = {};
        segment.phase = record.GetPhase();
        segment.start = record.GetPosition();
        float anglesBefore[3] = {record.GetAngle(0), record.GetAngle(1), record.GetAngle(2)};
        do {
            record.Advance();
            ++segment.calls;
            if (segment.calls == 1) {
                segment.rollAxis = record.GetRollAxis();
                segment.direction = record.GetDirection();
                segment.fast = record.IsFastRoll();
                segment.slideAxis = record.GetSlideAxis();
            }
        } while (record.GetPhase() == segment.phase && segment.calls < 10000);
        segment.end = record.GetPosition();
        segment.fastAtEnd = record.IsFastRoll();
        segment.angle = record.GetAngle(segment.rollAxis) - anglesBefore[segment.rollAxis];
        segments.push_back(segment);
    }
    return segments;
}

// Component by axis number: 0 is x, 1 is y, anything else is z.
float Axis(const XMFLOAT4& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

TEST(AnimatedInstanceRoll, PhasesTakeTheirCallCountsAndEverySecondSlideForcesAFastRollAboutY)
{
    const uint32_t seed = 4321;
    // srand seeds the runtime generator the record draws from. WindowsRand, given the same seed,
    // replays those draws so the expected axes and directions can be computed.
    srand(seed);
    AnimatedInstance record;
    const XMFLOAT4 start = {3.0f, -2.0f, -4.0f, 1.0f};
    record.Init(AnimatedInstance::kRolling, start, 0.1f, 20.0f);

    // Init takes two draws; then each free roll two (axis, direction) and
    // each slide one (axis).
    WindowsRand model(seed);
    model.Skip(2);

    // Eight cycles of roll, roll pause, slide and slide pause make 32 segments.
    const int cycles = 8;
    const std::vector<Segment> segments = RunSegments(record, 4 * cycles);
    int forcedDirection = 1;
    int slides = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        SCOPED_TRACE(testing::Message() << "cycle " << cycle);
        const Segment& roll = segments[4 * cycle];
        const Segment& rollPause = segments[4 * cycle + 1];
        const Segment& slide = segments[4 * cycle + 2];
        const Segment& slidePause = segments[4 * cycle + 3];
        ASSERT_EQ(roll.phase, AnimatedInstance::kPhaseRoll);
        ASSERT_EQ(rollPause.phase, AnimatedInstance::kPhaseRollPause);
        ASSERT_EQ(slide.phase, AnimatedInstance::kPhaseSlide);
        ASSERT_EQ(slidePause.phase, AnimatedInstance::kPhaseSlidePause);

        // Cycles 2, 4, 6 follow two completed slides.
        const bool forced = cycle > 0 && cycle % 2 == 0;
        if (forced) {
            // A forced roll takes no draws, and its direction alternates +1, -1, +1 over cycles 2,
            // 4 and 6.
            EXPECT_EQ(roll.calls, 27);
            EXPECT_EQ(roll.rollAxis, 1);
            EXPECT_EQ(roll.direction, forcedDirection);
            EXPECT_TRUE(roll.fast);
            EXPECT_NEAR(std::fabs(roll.angle), 27 * kRollStep * 1.1781f, 1e-5f);
            forcedDirection = -forcedDirection;
        } else {
            // Draws are taken in the record's order: axis, then direction for a free roll, then
            // the slide axis. Any other order puts later expectations out of step.
            const int axis = model.Next() % 3;
            const int direction = (model.Next() & 1) ? -1 : 1;
            // 40 advances for a quarter turn of 1.5708, about 0.0393 each.
            EXPECT_EQ(roll.calls, 40);
            EXPECT_EQ(roll.rollAxis, axis);
            EXPECT_EQ(roll.direction, direction);
            EXPECT_FALSE(roll.fast);
            EXPECT_NEAR(roll.angle, direction * 1.5708f, 1e-5f);
        }
        EXPECT_EQ(roll.direction > 0, roll.angle > 0);
        // The fast flag is already cleared once the roll phase has ended.
        EXPECT_FALSE(roll.fastAtEnd);
        EXPECT_EQ(rollPause.calls, 20);
        EXPECT_EQ(slidePause.calls, 10);

        // The slide moves 10.1 away from the origin on its axis (a
        // component below 0 grows more negative) and wobbles on the others.
        const int slideAxis = model.Next() % 3;
        ++slides;
        // 202 advances of 0.05 make the 10.1 slid.
        EXPECT_EQ(slide.calls, 202);
        EXPECT_EQ(slide.slideAxis, slideAxis);
        // A start component of exactly 0 counts as positive.
        const float sign = Axis(slide.start, slideAxis) < 0.0f ? -1.0f : 1.0f;
        // The other two axes in ascending order: axis 0 leaves 1 and 2, axis 1 leaves 0 and 2,
        // axis 2 leaves 0 and 1.
        const int first = slideAxis == 0 ? 1 : 0;
        const int second = slideAxis == 2 ? 1 : 2;
        EXPECT_NEAR(Axis(slide.end, slideAxis) - Axis(slide.start, slideAxis), sign * 10.1f, 1e-3f);
        // The off-axis changes trace a circle of radius 0.1 turned through the 10.1 slid.
        EXPECT_NEAR(Axis(slide.end, first) - Axis(slide.start, first), 0.1f * std::sin(10.1f), 1e-4f);
        EXPECT_NEAR(Axis(slide.end, second) - Axis(slide.start, second), 0.1f * (std::cos(10.1f) - 1.0f), 1e-4f);
        // Pauses and rolls do not move the record.
        EXPECT_EQ(roll.start.x, roll.end.x);
        EXPECT_EQ(roll.start.y, roll.end.y);
        EXPECT_EQ(roll.start.z, roll.end.z);
    }
    EXPECT_EQ(slides, cycles);
    EXPECT_EQ(forcedDirection, -1) << "three forced rolls: +1, -1, +1";
}

TEST(AnimatedInstanceRoll, NegativeComponentSlidesTowardsMoreNegative)
{
    // Every component below 0: whatever axis a slide takes, it moves down.
    srand(77);
    AnimatedInstance record;
    record.Init(AnimatedInstance::kRolling, {-1.0f, -0.5f, -3.0f, 0.0f}, 0.1f, 20.0f);
    // Six cycles of four segments each.
    const std::vector<Segment> segments = RunSegments(record, 4 * 6);
    int slidesOnZ = 0;
    for (const Segment& segment : segments) {
        if (segment.phase != AnimatedInstance::kPhaseSlide)
            continue;
        const float zMove = segment.end.z - segment.start.z;
        // A z slide moves 10.1, while the radius-0.1 wobble moves z by at most 0.2, so 1.0 tells
        // the two apart.
        if (std::fabs(zMove) > 1.0f) {
            ++slidesOnZ;
            EXPECT_NEAR(zMove, -10.1f, 1e-3f);
        }
        // The slid component drops by 10.1 and the others change by at most 0.2, so the sum always
        // falls.
        EXPECT_LT(segment.end.x + segment.end.y + segment.end.z, segment.start.x + segment.start.y + segment.start.z);
    }
    EXPECT_GT(slidesOnZ, 0) << "choose a seed whose slides include axis 2";
}

TEST(AnimatedInstanceRise, RestsFor849AdvancesAndMovesFromThe850th)
{
    srand(5);
    WindowsRand model(5);
    const float sign = (model.Next() & 1) ? -1.0f : 1.0f;
    // Init draws the sign first, then the speed: n % 10 × 0.001 + 0.001 lies between 0.001 and
    // 0.010.
    const float riseSpeed = static_cast<float>(model.Next() % 10) * 0.001f + 0.001f;

    AnimatedInstance record;
    const XMFLOAT4 start = {12.0f, 0.0f, -7.0f, 1.0f};
    record.Init(AnimatedInstance::kRising, start, 0.1f, 50.0f);
    EXPECT_EQ(record.GetSign(), sign);
    EXPECT_FLOAT_EQ(record.GetRiseSpeed(), riseSpeed);
    EXPECT_EQ(record.GetRiseDelay(), 0.0f);

    for (int i = 1; i <= 849; ++i) {
        record.Advance();
        ASSERT_EQ(record.GetPosition().y, start.y) << "advance " << i;
        ASSERT_EQ(record.GetAngle(0), 0.0f) << "advance " << i;
    }
    record.Advance();
    // The first moving advance lifts y by 0.01 + riseSpeed; the next doubles it, so the rise per
    // advance is constant.
    EXPECT_FLOAT_EQ(record.GetPosition().y, 0.01f + riseSpeed);
    EXPECT_FLOAT_EQ(record.GetPosition().x, start.x + 0.001f * std::sin(0.01f) + 0.001f);
    EXPECT_EQ(record.GetPosition().z, start.z);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_FLOAT_EQ(record.GetAngle(axis), 0.01f * sign);
    record.Advance();
    EXPECT_FLOAT_EQ(record.GetPosition().y, 2.0f * (0.01f + riseSpeed));
}

// Seeds found with the independent generator so the draws of InitRandomSpin
// give the wanted record.
uint32_t FindSeed(bool (*wanted)(WindowsRand&))
{
    // Tries seeds upward from 1 and returns the first the predicate accepts, each with a fresh
    // generator. A result of 0 means none below a million, which callers catch with ASSERT_NE.
    for (uint32_t seed = 1; seed < 1000000; ++seed) {
        WindowsRand model(seed);
        if (wanted(model))
            return seed;
    }
    return 0;
}

TEST(AnimatedInstanceSpin, KindNineDrawsSignAndSpeedAndSpinsAboutZ)
{
    // Draws: delay, three angles, chance, slide axis, sign, speed.
    const uint32_t seed = FindSeed([](WindowsRand& r) {
        // Skip(6) passes the delay, three angles, chance and slide axis. The sign draw must then
        // be odd and the speed draw n % 20 + 1 must give 18.
        r.Skip(6);
        const bool negative = r.Next() & 1;
        return negative && r.Next() % 20 + 1 == 18;
    });
    ASSERT_NE(seed, 0u);
    WindowsRand model(seed);
    // The delay lies in 20..300 and each angle in 1..360.
    const float delay = static_cast<float>(model.Next() % 281 + 20);
    float angles[3];
    for (float& angle : angles)
        angle = static_cast<float>(model.Next() % 360 + 1);

    srand(seed);
    AnimatedInstance record;
    record.InitRandomSpin(AnimatedInstance::kSpinning, {0.0f, 40.0f, 384.0f, 0.0f}, 0.1f, 30.0f,
                          {5.0f, 6.0f, 7.0f, 0.0f}, -1, 3);
    EXPECT_EQ(record.GetRiseDelay(), delay);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(record.GetAngle(axis), angles[axis]);
    EXPECT_EQ(record.GetSign(), -1.0f);
    EXPECT_EQ(record.GetSpeed(), 18.0f);
    EXPECT_EQ(record.GetRotation().z, 7.0f);

    record.Advance();
    // One advance turns the Z angle by -1 × 18 × 0.01 = -0.18 and moves the clock by 0.1.
    EXPECT_FLOAT_EQ(record.GetAngle(2), -0.18f);
    EXPECT_EQ(record.GetAngle(0), angles[0]);
    EXPECT_EQ(record.GetAngle(1), angles[1]);
    EXPECT_FLOAT_EQ(record.GetClock(), 0.1f);
    for (int i = 0; i < 99; ++i)
        record.Advance();
    // 100 advances reach -18 on Z while the position's z stays at 384.
    EXPECT_NEAR(record.GetAngle(2), -18.0f, 1e-3f);
    EXPECT_EQ(record.GetPosition().z, 384.0f);
}

TEST(AnimatedInstanceSpin, KindEightTakesItsTumbleOnTheFirstAdvanceWhateverWasDrawn)
{
    // Chance draw 0 makes kind 8 draw sign and speed too; any other keeps them.
    const uint32_t rareSeed = FindSeed([](WindowsRand& r) {
        // Skip(4) passes the delay and three angles; a chance draw with n % 100 == 0 is the rare
        // case.
        r.Skip(4);
        return r.Next() % 100 == 0;
    });
    ASSERT_NE(rareSeed, 0u);
    // Seeds 1 and 99 are fixed; rareSeed makes sure the rare branch is covered.
    for (uint32_t seed : {1u, 99u, rareSeed}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        WindowsRand model(seed);
        model.Skip(4);
        const bool rare = model.Next() % 100 == 0;
        model.Skip(1);
        // The && short-circuits, so sign and speed are drawn only in the rare case. Otherwise the
        // expected values are sign 1 and speed 0.1.
        const float sign = rare && (model.Next() & 1) ? -1.0f : 1.0f;
        const float speed = rare ? static_cast<float>(model.Next() % 20 + 1) : 0.1f;

        srand(seed);
        AnimatedInstance record;
        record.InitRandomSpin(AnimatedInstance::kTumbling, {0.0f, 40.0f, -128.0f, 0.0f}, 0.1f, 30.0f,
                              {1.0f, 2.0f, 3.0f, 0.0f}, 1, 0);
        EXPECT_EQ(record.GetSign(), sign);
        EXPECT_EQ(record.GetSpeed(), speed);
        record.Advance();
        // These expectations use only 0.01, never the drawn sign or speed.
        EXPECT_FLOAT_EQ(record.GetAngle(0), 0.01f + std::cos(0.01f));
        EXPECT_FLOAT_EQ(record.GetAngle(1), 0.01f - std::sin(0.01f));
        EXPECT_FLOAT_EQ(record.GetAngle(2), 0.01f);
    }
}

TEST(AnimatedInstanceOtherKinds, AdvanceChangesOnlyTheClock)
{
    for (int kind : {0, 5, 10}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        srand(3);
        AnimatedInstance record;
        record.InitRandomSpin(kind, {1.0f, 2.0f, 3.0f, 4.0f}, 0.1f, 30.0f, {5.0f, 6.0f, 7.0f, 8.0f}, 1, 2);
        const AnimatedInstance before = record;
        for (int i = 0; i < 50; ++i)
            record.Advance();
        // 50 advances of 0.1 reach 5.0; the tolerance absorbs float accumulation.
        EXPECT_NEAR(record.GetClock(), 5.0f, 1e-4f);
        EXPECT_EQ(record.GetPhase(), before.GetPhase());
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(record.GetAngle(axis), before.GetAngle(axis));
        EXPECT_EQ(record.GetPosition().x, 1.0f);
        EXPECT_EQ(record.GetPosition().w, 4.0f);
        EXPECT_EQ(record.GetRotation().w, 8.0f);
    }
}

TEST(AnimatedInstanceInit, LeavesNothingFromAnEarlierRecord)
{
    srand(11);
    AnimatedInstance record;
    record.InitRandomSpin(AnimatedInstance::kSpinning, {1.0f, 2.0f, 3.0f, 4.0f}, 0.1f, 30.0f,
                          {5.0f, 6.0f, 7.0f, 8.0f}, -1, 9);
    for (int i = 0; i < 10; ++i)
        record.Advance();
    // Init on a record already spun and advanced must reset its rotation, direction, clock and
    // angles.
    record.Init(AnimatedInstance::kRising, {0.0f, 0.0f, 0.0f, 0.0f}, 0.1f, 20.0f);
    const XMFLOAT4 rotation = record.GetRotation();
    EXPECT_EQ(rotation.x, 0.0f);
    EXPECT_EQ(rotation.y, 0.0f);
    EXPECT_EQ(rotation.z, 0.0f);
    EXPECT_EQ(rotation.w, 0.0f);
    EXPECT_EQ(record.GetDirection(), 0);
    EXPECT_EQ(record.GetClock(), 0.0f);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(record.GetAngle(axis), 0.0f);
}

struct DemoSets {
    std::vector<AnimatedInstance> minions, monitors, tori, torusRows;
};

DemoSets MakeSets(uint32_t count, uint32_t seed)
{
    // Seeding just before the build makes every placement follow from the seed.
    srand(seed);
    DemoSets sets;
    CreateDemoInstances(count, sets.minions, sets.monitors, sets.tori, sets.torusRows);
    return sets;
}

TEST(DemoInstances, SetsHoldTheirCountsAndPlacements)
{
    for (uint32_t count : {820u, 420u}) {
        SCOPED_TRACE(testing::Message() << count << " copies");
        const uint32_t seed = 1234 + count;
        const DemoSets sets = MakeSets(count, seed);
        // count copies give count - 1 minions, monitors and tori, and count torus row elements.
        ASSERT_EQ(sets.minions.size(), count - 1);
        ASSERT_EQ(sets.monitors.size(), count - 1);
        ASSERT_EQ(sets.tori.size(), count - 1);
        ASSERT_EQ(sets.torusRows.size(), count);

        for (const AnimatedInstance& minion : sets.minions) {
            const XMFLOAT4 p = minion.GetPosition();
            ASSERT_EQ(minion.GetKind(), AnimatedInstance::kRolling);
            ASSERT_TRUE(p.x >= -5.0f && p.x <= 5.0f && p.z >= -5.0f && p.z <= 5.0f) << p.x << ", " << p.z;
            ASSERT_TRUE(p.y >= 30.0f && p.y <= 40.0f) << p.y;
        }
        for (const AnimatedInstance& monitor : sets.monitors) {
            const XMFLOAT4 p = monitor.GetPosition();
            ASSERT_EQ(monitor.GetKind(), AnimatedInstance::kRising);
            ASSERT_EQ(p.y, 0.0f);
            const float distance = std::sqrt(p.x * p.x + p.z * p.z);
            // Monitors lie on a ring 10 to 130 from the vertical axis, with 1e-4 slack.
            ASSERT_TRUE(distance >= 10.0f - 1e-4f && distance <= 130.0f + 1e-4f) << distance;
        }
        for (const AnimatedInstance& torus : sets.tori) {
            ASSERT_EQ(torus.GetKind(), AnimatedInstance::kTumbling);
            ASSERT_EQ(torus.GetPosition().x, 0.0f);
            ASSERT_EQ(torus.GetPosition().y, 40.0f);
            ASSERT_EQ(torus.GetPosition().z, -128.0f);
        }
        for (size_t k = 0; k < sets.torusRows.size(); ++k) {
            // Elements 0 and 1 sit at -128. After them, odd k sits at -128k and even k at 128k: k
            // = 2 gives 256, k = 3 gives -384.
            const float z = k < 2 ? -128.0f : (k & 1) ? -128.0f * k : 128.0f * k;
            ASSERT_EQ(sets.torusRows[k].GetKind(), AnimatedInstance::kSpinning);
            ASSERT_EQ(sets.torusRows[k].GetPosition().y, 40.0f);
            ASSERT_EQ(sets.torusRows[k].GetPosition().z, z) << "element " << k;
        }
        // Elements 0 and 1 of the row are one record.
        EXPECT_EQ(std::memcmp(&sets.torusRows[0], &sets.torusRows[1], sizeof(AnimatedInstance)), 0);

        // Element 0 of the minions is iteration 1: after iteration 0's 21
        // draws and the two of its Init, draws 8 to 10 of the next 21.
        WindowsRand model(seed);
        // Skip 23, then d is indexed 1..21 with d[0] unused. x = d[10] % 11 - 5 and z = d[8] % 11
        // - 5 lie in -5..5; y = d[9] % 11 + 30 lies in 30..40.
        model.Skip(21 + 2);
        int d[22];
        for (int i = 1; i <= 21; ++i)
            d[i] = model.Next();
        const XMFLOAT4 first = sets.minions[0].GetPosition();
        EXPECT_EQ(first.x, static_cast<float>(d[10] % 11 - 5));
        EXPECT_EQ(first.y, static_cast<float>(d[9] % 11 + 30));
        EXPECT_EQ(first.z, static_cast<float>(d[8] % 11 - 5));
    }
}

TEST(DemoInstances, EachPartAdvancesItsOwnSet)
{
    struct Case {
        int part;
        bool minions, monitors, tori, torusRows;
    };
    // Part 1 advances monitors and tori, part 2 minions, part 3 the torus rows; parts 5 and 0
    // advance none.
    for (const Case& c : {Case{1, false, true, true, false}, Case{2, true, false, false, false},
                          Case{3, false, false, false, true}, Case{5, false, false, false, false},
                          Case{0, false, false, false, false}}) {
        SCOPED_TRACE(testing::Message() << "part " << c.part);
        // Fresh sets of 20 for each case: 19 minions, monitors and tori, and 20 torus row
        // elements. So 18 and 19 are the last indices.
        DemoSets sets = MakeSets(20, 9);
        AdvanceDemoInstances(c.part, sets.minions, sets.monitors, sets.tori, sets.torusRows);
        // A record counts as moved once its clock is no longer 0.
        auto moved = [](const std::vector<AnimatedInstance>& set, size_t k) { return set[k].GetClock() != 0.0f; };
        // In part 1 the first monitor and the first torus never move.
        EXPECT_FALSE(moved(sets.monitors, 0));
        EXPECT_FALSE(moved(sets.tori, 0));
        // Index 1 and the last index stand for the rest of the set.
        for (size_t k : {size_t(1), size_t(18)}) {
            EXPECT_EQ(moved(sets.monitors, k), c.monitors);
            EXPECT_EQ(moved(sets.tori, k), c.tori);
        }
        for (size_t k : {size_t(0), size_t(18)})
            EXPECT_EQ(moved(sets.minions, k), c.minions);
        for (size_t k : {size_t(0), size_t(1), size_t(19)})
            EXPECT_EQ(moved(sets.torusRows, k), c.torusRows);
    }
}

} // namespace
