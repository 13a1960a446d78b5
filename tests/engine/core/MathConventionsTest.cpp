// The angle and rotation conventions the game code relies on, as tables of cases.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/core/Mathf.h"
#include "engine/core/Quat.h"
#include "engine/core/Random.h"
#include "engine/core/Vec2.h"
#include "engine/core/Vec3.h"

namespace
{
using engine::Quat;
using engine::Vec3;

// Pins down the angle, rotation and random-number rules as tables of inputs with their expected
// results. Angles are in degrees except in the one radian check, yaw grows from +z towards +x, and
// a heading lies in [0, 360) while a difference of angles lies in (-180, 180]. The tests also tie
// the helpers to each other, so that building a rotation from a yaw, from a look direction or by
// interpolation leads to the same heading.
TEST(MathConventions, YawOfRotationsIsInZeroTo360)
{
    struct Case
    {
        Quat rotation;
        float yaw;
    };
    // Full turns drop out: 450 - 360 = 90 and -90 + 360 = 270. The direction (-1, 0, -1) lies 45
    // degrees past straight back, hence 225.
    const Case cases[] = {
        {Quat::Identity(), 0.0f},
        {Quat::FromYaw(90.0f), 90.0f},
        {Quat::FromYaw(-90.0f), 270.0f},
        {Quat::FromYaw(450.0f), 90.0f},
        {Quat::FromYaw(-180.0f), 180.0f},
        {Quat::Euler(30.0f, 45.0f, 0.0f), 45.0f},  // pitch does not change the heading
        {Quat::LookRotation({-1.0f, 0.0f, -1.0f}), 225.0f},
    };
    for (const Case& c : cases)
    {
        const float yaw = c.rotation.Yaw();
        EXPECT_GE(yaw, 0.0f);
        EXPECT_LT(yaw, 360.0f);
        EXPECT_NEAR(yaw, c.yaw, 1e-3f) << "expected " << c.yaw;
    }
    // Just below a full turn the heading must not come out as 360.
    EXPECT_LT(Quat::FromYaw(-1e-4f).Yaw(), 360.0f);
}

TEST(MathConventions, DeltaAngleWrapsIntoMinus180To180Inclusive)
{
    struct Case
    {
        float from;
        float to;
        float delta;
    };
    // Half a turn comes out as +180 from either side, so 0 to -180 gives 180 and not -180. One
    // degree further flips the sign: 181 - 360 = -179.
    const Case cases[] = {
        {0.0f, 180.0f, 180.0f},  {0.0f, -180.0f, 180.0f}, {180.0f, 0.0f, 180.0f}, {-180.0f, 180.0f, 0.0f},
        {10.0f, 350.0f, -20.0f}, {350.0f, 10.0f, 20.0f},  {0.0f, 540.0f, 180.0f}, {0.0f, -190.0f, 170.0f},
        {0.0f, 179.0f, 179.0f},  {0.0f, 181.0f, -179.0f}, {720.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(engine::DeltaAngle(c.from, c.to), c.delta) << c.from << " -> " << c.to;
    }
}

TEST(MathConventions, SignedAngleIsPositiveForTurnsFromForwardToRight)
{
    struct Case
    {
        Vec3 from;
        Vec3 to;
        float angle;
    };
    // Opposite vectors have no turning direction of their own and must give +180. A zero vector
    // has no angle and must give 0 rather than NaN.
    const Case cases[] = {
        {Vec3::Forward(), Vec3::Right(), 90.0f}, {Vec3::Right(), Vec3::Forward(), -90.0f},
        {Vec3::Forward(), Vec3::Back(), 180.0f}, {Vec3::Forward(), {1.0f, 0.0f, 1.0f}, 45.0f},
        {Vec3::Zero(), Vec3::Right(), 0.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(engine::SignedAngle(c.from, c.to, Vec3::Up()), c.angle, 1e-3f);
    }
    // The sign agrees with FromYaw: +90 about up turns +z into +x.
    const Vec3 turned = Quat::FromYaw(90.0f) * Vec3::Forward();
    EXPECT_NEAR(turned.x, 1.0f, 1e-6f);
    EXPECT_NEAR(turned.z, 0.0f, 1e-6f);
}

TEST(MathConventions, NormalisingAZeroOrTinyVectorGivesZero)
{
    EXPECT_EQ(Vec3::Zero().Normalized(), Vec3::Zero());
    // A length of 1e-6 already counts as zero, which avoids dividing by a tiny number.
    EXPECT_EQ((Vec3{1e-6f, 0.0f, 0.0f}).Normalized(), Vec3::Zero());
    EXPECT_EQ(engine::Vec2::Zero().Normalized(), engine::Vec2::Zero());
    EXPECT_NEAR((Vec3{3.0f, 0.0f, 4.0f}).Normalized().Length(), 1.0f, 1e-6f);
    EXPECT_EQ(Quat::LookRotation(Vec3::Zero()), Quat::Identity());
}

TEST(MathConventions, LookRotationAndFromYawAgree)
{
    for (float yaw : {0.0f, 30.0f, 90.0f, 135.0f, 180.0f, 225.0f, 270.0f, 359.0f})
    {
        const Vec3 direction = engine::DirectionFromYaw(yaw);
        EXPECT_LT(engine::Angle(Quat::LookRotation(direction), Quat::FromYaw(yaw)), 1e-2f) << yaw;
        EXPECT_NEAR(engine::YawOf(direction), yaw, 1e-3f);
        // A look direction with height keeps the heading.
        EXPECT_NEAR(Quat::LookRotation(direction + Vec3{0.0f, 0.5f, 0.0f}).Yaw(), yaw, 1e-3f);
    }
}

TEST(MathConventions, SlerpHitsItsEndpointsAndClampsT)
{
    const Quat a = Quat::FromYaw(10.0f);
    const Quat b = Quat::Euler(20.0f, 100.0f, 5.0f);
    struct Case
    {
        float t;
        Quat expected;
    };
    // A t outside 0 to 1 must land on the nearer endpoint, not extrapolate past it.
    const Case cases[] = {{0.0f, a}, {1.0f, b}, {-1.0f, a}, {2.0f, b}};
    for (const Case& c : cases)
    {
        EXPECT_LT(engine::Angle(engine::Slerp(a, b, c.t), c.expected), 1e-2f) << c.t;
    }
    EXPECT_NEAR(engine::Slerp(Quat::FromYaw(0.0f), Quat::FromYaw(90.0f), 0.5f).Yaw(), 45.0f, 1e-3f);
    // The shorter arc, also when the second rotation is given with the opposite sign.
    const Quat c = Quat::FromYaw(90.0f);
    // q and -q are the same rotation, but the dot product with identity is negative here. Without
    // flipping one sign the blend would take the long way round.
    const Quat negated{-c.x, -c.y, -c.z, -c.w};
    EXPECT_NEAR(engine::Slerp(Quat::Identity(), negated, 0.5f).Yaw(), 45.0f, 1e-3f);
}

TEST(MathConventions, LerpAngleTakesTheShortestArc)
{
    struct Case
    {
        float from;
        float to;
        float t;
        float result;
    };
    // The result is the start plus t times the wrapped difference and is not wrapped again: 350 +
    // 0.5 * 20 = 360, not 0. From 0 to 270 the difference is -90, so halfway is -45.
    const Case cases[] = {
        {350.0f, 10.0f, 0.5f, 360.0f}, {10.0f, 350.0f, 0.5f, 0.0f}, {0.0f, 270.0f, 0.5f, -45.0f},
        {0.0f, 90.0f, 2.0f, 90.0f},    {0.0f, 90.0f, -1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(engine::LerpAngle(c.from, c.to, c.t), c.result) << c.from << " -> " << c.to;
    }
    // From -3 to 3 the short way is 6 - 2 pi, about -0.283; half of it added to -3 gives -pi.
    EXPECT_NEAR(engine::LerpAngleRad(-3.0f, 3.0f, 0.5f), -engine::k_pi, 1e-4f);
}

TEST(MathConventions, RandomIntRangeExcludesTheMaximumAndIsReproducible)
{
    engine::Random random(7);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i)
    {
        const int value = random.Range(-1, 3);
        ASSERT_GE(value, -1);
        ASSERT_LT(value, 3);
        seen.insert(value);
    }
    // With 2000 draws over four values each one turns up, and the fixed seed repeats the same
    // draws on each run.
    EXPECT_EQ(seen, (std::set<int>{-1, 0, 1, 2}));
    // An empty or reversed range returns its first argument.
    EXPECT_EQ(random.Range(5, 5), 5);
    EXPECT_EQ(random.Range(5, 4), 5);

    auto draw = [](std::uint64_t a_seed)
    {
        engine::Random r(a_seed);
        std::vector<int> values;
        for (int i = 0; i < 16; ++i)
        {
            values.push_back(r.Range(0, 1000));
        }
        return values;
    };
    EXPECT_EQ(draw(42), draw(42));
    EXPECT_NE(draw(42), draw(43));
}

}  // namespace
