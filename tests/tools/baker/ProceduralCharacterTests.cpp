// The built-in clip set: planted feet stay put in world space, IK reaches its targets, loops
// close, and the root track agrees with where the feet go.

#include <gtest/gtest.h>

#include <cmath>

#include "tools/baker/bake/BakeClip.h"
#include "tools/baker/procedural/LegIk.h"
#include "tools/baker/procedural/ProceduralCharacter.h"
#include "tools/baker/procedural/ProceduralExport.h"

namespace
{
using engine::Vec3;
using OrvoBake::ProceduralCharacter;
using OrvoBake::ProceduralClip;
using OrvoBake::ProceduralClipSet;

const ProceduralClipSet& Set()
{
    static const ProceduralClipSet s_set = ProceduralCharacter::Build();
    return s_set;
}

bool Finite(const Vec3& a_v)
{
    return std::isfinite(a_v.x) && std::isfinite(a_v.y) && std::isfinite(a_v.z);
}

TEST(LegIk, ReachesTargetsInReachAndBendsTowardsThePole)
{
    const Vec3 hip{0.0f, 1.0f, 0.0f};
    const Vec3 target{0.1f, 0.3f, 0.3f};
    const auto r = OrvoBake::LegIk::Solve(hip, target, Vec3::Forward(), 0.42f, 0.42f);
    EXPECT_TRUE(r.reached);
    EXPECT_NEAR(engine::Distance(r.end, target), 0.0f, 1e-5f);
    EXPECT_NEAR(engine::Distance(r.knee, hip), 0.42f, 1e-5f);
    EXPECT_NEAR(engine::Distance(r.knee, target), 0.42f, 1e-4f);
    EXPECT_GT(r.knee.z, 0.15f);  // knee forward of the hip-ankle line
    // The bone rotations reproduce the knee and ankle from the bind direction (-y).
    EXPECT_NEAR(engine::Distance(hip + r.upper * Vec3(0, -0.42f, 0), r.knee), 0.0f, 1e-4f);
    EXPECT_NEAR(engine::Distance(r.knee + r.lower * Vec3(0, -0.42f, 0), r.end), 0.0f, 1e-4f);

    const auto far = OrvoBake::LegIk::Solve(hip, {0.0f, -1.0f, 0.0f}, Vec3::Forward(), 0.42f, 0.42f);
    EXPECT_FALSE(far.reached);
}

TEST(ProceduralCharacter, SkeletonIsAHumanoidWithPlausibleProportions)
{
    const auto& sk = Set().skeleton;
    EXPECT_GE(sk.JointCount(), 22);
    EXPECT_LE(sk.JointCount(), 30);
    EXPECT_EQ(sk.joints[0].name, "Hips");
    for (const char* name :
         {"Head", "LeftHand", "RightHand", "LeftFoot", "RightFoot", "LeftToes", "RightToes"})
    {
        EXPECT_GE(sk.Find(name), 0) << name;
    }
    EXPECT_NEAR(sk.AnkleHeight(), 0.08f, 1e-5f);
    for (int j = 1; j < sk.JointCount(); ++j)
    {
        EXPECT_LT(sk.joints[static_cast<std::size_t>(j)].parent, j);
    }
}

// Every clip: finite, planted ankles do not move in the world (the plan is reached exactly) and
// never sink below the ground, and looping clips end on their first pose.
TEST(ProceduralCharacter, PlantedFeetStayPutAndLoopsClose)
{
    const auto& set = Set();
    const int feet[2] = {set.skeleton.Find("LeftFoot"), set.skeleton.Find("RightFoot")};
    const int toes[2] = {set.skeleton.Find("LeftToes"), set.skeleton.Find("RightToes")};
    ASSERT_GE(set.clips.size(), 20u);
    for (const ProceduralClip& clip : set.clips)
    {
        SCOPED_TRACE(clip.name);
        ASSERT_GT(clip.frameCount, 10);
        std::vector<Vec3> prev;
        float worstSlide = 0.0f;
        float lowest = 1.0f;
        float lowestToe = 1.0f;
        int planted = 0;
        for (int f = 0; f < clip.frameCount; ++f)
        {
            const auto pos = OrvoBake::ComputeWorldPositions(set.skeleton, clip, f);
            for (const Vec3& p : pos)
            {
                ASSERT_TRUE(Finite(p));
            }
            for (int s = 0; s < 2; ++s)
            {
                const auto& contact = s == 0 ? clip.leftContact : clip.rightContact;
                const Vec3 ankle = pos[static_cast<std::size_t>(feet[s])];
                lowest = std::min(lowest, ankle.y);  // the ground is at 0 or above
                lowestToe = std::min(lowestToe, pos[static_cast<std::size_t>(toes[s])].y);
                if (f > 0 && contact[static_cast<std::size_t>(f)] && contact[static_cast<std::size_t>(f - 1)])
                {
                    worstSlide = std::max(worstSlide,
                                          engine::Distance(ankle, prev[static_cast<std::size_t>(feet[s])]));
                    ++planted;
                }
            }
            prev = pos;
        }
        EXPECT_GT(planted, 0);
        // The step-off ends on ground 0.5 m lower.
        const float ground = clip.name == "step_off" ? -0.5f : 0.0f;
        EXPECT_GT(lowestToe, ground - 0.01f);  // toes may brush the ground, never sink into it
        EXPECT_LT(worstSlide, 1e-3f);  // under 1 mm per frame while planted
        EXPECT_GT(lowest, ground + 0.07f);
        if (clip.looping)
        {
            for (int j = 0; j < clip.jointCount; ++j)
            {
                const float angle = engine::Angle(clip.Rotation(0, j), clip.Rotation(clip.frameCount - 1, j));
                EXPECT_LT(angle, 0.5f) << "joint " << j;
            }
            EXPECT_LT(engine::Distance(clip.hipsPositions.front(), clip.hipsPositions.back()), 1e-3f);
        }
    }
}

// Root motion agrees with the feet: over a straight gait the root covers what the feet cover.
TEST(ProceduralCharacter, RootTravelMatchesTheClipsSpeed)
{
    struct Case
    {
        const char* name;
        float speed;
    };
    for (const Case c : {Case{"walk", 1.4f}, Case{"run", 3.5f}, Case{"walk_back", 1.1f}, Case{"strafe_right", 1.1f},
                         Case{"blend_walk", 1.4f}, Case{"blend_run", 3.2f}})
    {
        const ProceduralClip* clip = Set().Find(c.name);
        ASSERT_NE(clip, nullptr) << c.name;
        const float dist = engine::Distance(clip->rootPositions.front(), clip->rootPositions.back());
        EXPECT_NEAR(dist / clip->Length(), c.speed, 0.02f) << c.name;
        const auto first = OrvoBake::ComputeWorldPositions(Set().skeleton, *clip, 0);
        const auto last = OrvoBake::ComputeWorldPositions(Set().skeleton, *clip, clip->frameCount - 1);
        const int foot = Set().skeleton.Find("LeftFoot");
        EXPECT_NEAR(
            engine::Distance(first[static_cast<std::size_t>(foot)], last[static_cast<std::size_t>(foot)]),
            dist, 0.01f)
            << c.name;
    }
}

// The runtime's skeleton and clips, played through the runtime's own sampling and forward
// kinematics, put every joint where the generator did.
TEST(ProceduralCharacter, RuntimeClipsReproduceTheGeneratedMotion)
{
    const auto skeleton = OrvoBake::ProceduralExport::ToSkeleton(Set().skeleton);
    EXPECT_TRUE(skeleton->IsHumanoid());
    EXPECT_EQ(skeleton->HumanJoint(engine::EHumanBone::LeftFoot), Set().skeleton.Find("LeftFoot"));
    for (const char* name : {"walk", "run_turn_left", "vault", "step_up", "idle_stretch"})
    {
        SCOPED_TRACE(name);
        const ProceduralClip* clip = Set().Find(name);
        ASSERT_NE(clip, nullptr);
        const auto runtime = OrvoBake::ProceduralExport::ToClip(Set().skeleton, *clip);
        std::string why;
        ASSERT_TRUE(runtime->Validate(why)) << why;
        EXPECT_NEAR(runtime->Length(), clip->Length(), 1e-6f);
        const auto a = OrvoBake::BakeClip::FromProcedural(Set().skeleton, *clip);
        const auto b = OrvoBake::BakeClip::FromEngine(*skeleton, *runtime);
        ASSERT_EQ(a.positions.size(), b.positions.size());
        float worst = 0.0f;
        for (std::size_t i = 0; i < a.positions.size(); ++i)
        {
            worst = std::max(worst, engine::Distance(a.positions[i], b.positions[i]));
        }
        EXPECT_LT(worst, 1e-4f);
    }
}

// The speed blend's clips share one length and start on the same left touchdown, so a blend
// keeps their steps together.
TEST(ProceduralCharacter, BlendClipsShareTheirGaitCycle)
{
    // Frames at which the left foot lands.
    const auto touchdowns = [](const ProceduralClip& a_clip)
    {
        std::vector<int> frames;
        for (int f = 1; f < a_clip.frameCount; ++f)
        {
            if (a_clip.leftContact[static_cast<std::size_t>(f)] && !a_clip.leftContact[static_cast<std::size_t>(f - 1)])
            {
                frames.push_back(f);
            }
        }
        return frames;
    };
    const ProceduralClip* walk = Set().Find("blend_walk");
    ASSERT_NE(walk, nullptr);
    const std::vector<int> expected = touchdowns(*walk);
    EXPECT_EQ(expected.size(), 2u) << "two cycles";
    for (const char* name : {"blend_jog", "blend_run"})
    {
        const ProceduralClip* clip = Set().Find(name);
        ASSERT_NE(clip, nullptr) << name;
        EXPECT_EQ(clip->frameCount, walk->frameCount) << name;
        const std::vector<int> frames = touchdowns(*clip);
        ASSERT_EQ(frames.size(), expected.size()) << name;
        for (std::size_t i = 0; i < frames.size(); ++i)
        {
            EXPECT_LE(std::abs(frames[i] - expected[i]), 1) << name << " touchdown " << i;
        }
    }
}

// A settle starts with one foot a step ahead and ends in the idle stance, feet side by side.
TEST(ProceduralCharacter, SettlesEndInTheIdleStance)
{
    const int feet[2] = {Set().skeleton.Find("LeftFoot"), Set().skeleton.Find("RightFoot")};
    const auto idle = OrvoBake::ComputeWorldPositions(Set().skeleton, *Set().Find("idle"), 0);
    for (const auto& [name, moving] : {std::pair{"idle_settle_left", 0}, std::pair{"idle_settle_right", 1}})
    {
        const ProceduralClip* clip = Set().Find(name);
        ASSERT_NE(clip, nullptr) << name;
        const auto first = OrvoBake::ComputeWorldPositions(Set().skeleton, *clip, 0);
        const auto last = OrvoBake::ComputeWorldPositions(Set().skeleton, *clip, clip->frameCount - 1);
        const auto foot = static_cast<std::size_t>(feet[moving]);
        EXPECT_NEAR(first[foot].z - idle[foot].z, 0.28f, 1e-3f) << name;
        for (const int f : feet)
        {
            EXPECT_LT(engine::Distance(last[static_cast<std::size_t>(f)], idle[static_cast<std::size_t>(f)]), 1e-3f)
                << name;
        }
    }
}

// The wave lifts the right hand above the head and brings it down again; the left arm stays.
TEST(ProceduralCharacter, WaveRaisesTheRightHandAndLowersIt)
{
    const ProceduralClip* wave = Set().Find("wave");
    ASSERT_NE(wave, nullptr);
    const int hand = Set().skeleton.Find("RightHand");
    const int head = Set().skeleton.Find("Head");
    const int left = Set().skeleton.Find("LeftHand");
    const auto at = [&](int a_frame) { return OrvoBake::ComputeWorldPositions(Set().skeleton, *wave, a_frame); };
    const auto start = at(0);
    const auto middle = at(wave->frameCount / 2);
    const auto end = at(wave->frameCount - 1);
    EXPECT_GT(middle[static_cast<std::size_t>(hand)].y, middle[static_cast<std::size_t>(head)].y);
    EXPECT_LT(end[static_cast<std::size_t>(hand)].y, end[static_cast<std::size_t>(head)].y - 0.4f);
    EXPECT_LT(engine::Distance(start[static_cast<std::size_t>(hand)], end[static_cast<std::size_t>(hand)]), 0.02f);
    EXPECT_LT(engine::Distance(middle[static_cast<std::size_t>(left)], start[static_cast<std::size_t>(left)]), 0.03f);
}

TEST(ProceduralCharacter, ActionsCarryTheirContacts)
{
    const ProceduralClip* vault = Set().Find("vault");
    ASSERT_NE(vault, nullptr);
    ASSERT_EQ(vault->contacts.size(), 2u);
    EXPECT_LT(vault->contacts[0].time, vault->contacts[1].time);
    EXPECT_NEAR(vault->contacts[0].position.y, 0.9f, 1e-5f);
    const ProceduralClip* step = Set().Find("step_up");
    ASSERT_NE(step, nullptr);
    ASSERT_EQ(step->contacts.size(), 1u);
    EXPECT_NEAR(step->rootPositions.back().y, 0.35f, 1e-3f);
}

}  // namespace
