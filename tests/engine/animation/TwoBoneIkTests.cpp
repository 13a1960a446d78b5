// Two-bone IK: targets in reach are met with the bone lengths kept; a target beyond the limit is
// met as closely as the limit allows, with the middle joint bent by exactly the limit.

#include <gtest/gtest.h>

#include "engine/animation/TwoBoneIk.h"

namespace engine
{
namespace
{

TEST(TwoBoneIk, ReachesInReachTargetsAndStopsAtTheBendLimitBeyond)
{
    const Vec3 hip{0.0f, 1.0f, 0.0f};
    constexpr float thigh = 0.45f;
    constexpr float shin = 0.42f;
    struct Case
    {
        const char* what;
        Vec3 target;
        float minBend;  // degrees
        bool reached;
    };
    const Case cases[] = {
        {"in reach", {0.1f, 0.25f, 0.2f}, 5.0f, true},
        {"straight down, just beyond the 5 degree limit", {0.0f, 1.0f - 0.8695f, 0.0f}, 5.0f, false},
        {"far out of reach", {0.3f, -1.0f, 0.8f}, 5.0f, false},
        {"far out of reach, 20 degree limit", {0.0f, -1.0f, 0.0f}, 20.0f, false},
        {"too close to the hip", {0.0f, 0.98f, 0.01f}, 5.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const float maxReach = TwoBoneIk::MaxReach(thigh, shin, c.minBend);
        const TwoBoneIkResult r = TwoBoneIk::Solve(hip, c.target, Vec3::Forward(), thigh, shin, maxReach);
        EXPECT_EQ(r.reached, c.reached);
        EXPECT_NEAR(Distance(r.middle, hip), thigh, 1e-4f);
        EXPECT_NEAR(Distance(r.end, r.middle), shin, 1e-4f);
        const float bend = Angle(r.middle - hip, r.end - r.middle);
        EXPECT_GE(bend, c.minBend - 0.01f);
        EXPECT_GT(Dot(r.middle - hip, Vec3::Forward()), 0.0f);  // bent towards the hint
        if (c.reached)
        {
            EXPECT_LT(Distance(r.end, c.target), 1e-4f);
        }
        else
        {
            // On the hip-to-target line, as near the target as the chain may get.
            EXPECT_LT(Angle(r.end - hip, c.target - hip), 0.01f);
        }
        if (!c.reached && Distance(c.target, hip) > maxReach)
        {
            EXPECT_NEAR(bend, c.minBend, 0.05f);
        }
    }
}

}  // namespace
}  // namespace engine
