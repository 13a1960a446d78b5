// The baker: what it samples into poses (trajectories, velocities, neighbours, tags, foot steps),
// the records it builds, foot skate in the baked default database, and manifest errors.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "animation/events/EventData.h"
#include "animation/records/DatabaseFile.h"
#include "engine/animation/Clip.h"
#include "engine/animation/ClipMirror.h"
#include "engine/core/Log.h"
#include "tests/support/SharedData.h"
#include "tests/tools/baker/BakeFixture.h"
#include "tools/baker/bake/BakeOutput.h"
#include "tools/baker/bake/FootContactDetector.h"
#include "tools/baker/bake/ManifestLoader.h"
#include "tools/baker/procedural/ProceduralExport.h"

namespace
{
using engine::Vec3;
using Orvo::EOrvoAnimtype;
using Orvo::PoseData;
using Orvo::AnimDatabase;

// The poses of the clip record (or idle clip) whose primary clip has this name.
std::vector<const PoseData*> PosesOf(const AnimDatabase& a_db, const std::string& a_clip,
                                     EOrvoAnimtype a_type = EOrvoAnimtype::Clip)
{
    const int clip = bakertest::ClipId(a_db, a_clip);
    std::vector<const PoseData*> poses;
    for (const auto& p : a_db.data->Poses)
    {
        if (p.PrimaryClipId == clip && p.AnimType == a_type)
        {
            poses.push_back(&p);
        }
    }
    return poses;
}

TEST(DatabaseBaker, DefaultDatabaseHasTheExpectedShape)
{
    const AnimDatabase& db = bakertest::DefaultDatabase();
    const Orvo::OrvoAnimData& d = *db.data;
    EXPECT_EQ(d.PosePredictionTimes, (std::vector<float>{-0.3f, -0.15f, 0.15f, 0.3f, 0.6f, 1.0f}));
    EXPECT_EQ(d.MatchBones.size(), 3u);
    EXPECT_EQ(d.TagNames, std::vector<std::string>{"Crouch"});
    EXPECT_EQ(d.TagFromName("Crouch"), Orvo::ETags::Tag1);
    EXPECT_EQ(d.FavourTagFromName("Run"), Orvo::ETags::Tag2);
    EXPECT_EQ(d.FavourTagFromName("Sprint"), Orvo::ETags::Tag3);
    // The demo input's sets: "General" first (the one strafing falls back to by index).
    ASSERT_EQ(d.CalibrationSets.size(), 3u);
    EXPECT_EQ(d.CalibrationSets[0].CalibrationName, "General");
    EXPECT_EQ(d.CalibrationSets[1].CalibrationName, "Sprint");
    EXPECT_EQ(d.CalibrationSets[2].CalibrationName, "Strafe");
    ASSERT_EQ(d.IdleSets.size(), 2u);
    EXPECT_EQ(d.IdleSets[1].Tags, Orvo::ETags::Tag1);
    EXPECT_EQ(d.IdleSets[0].SecondaryClipIds.size(), 3u);
    ASSERT_EQ(d.IdleSets[0].TransitionClipIds.size(), 2u);
    EXPECT_EQ(d.IdleSets[0].TransitionClipIds[0], bakertest::ClipId(db, "idle_settle_left"));
    EXPECT_EQ(d.Poses[static_cast<std::size_t>(d.IdleSets[0].TransitionPoseIds[1])].PrimaryClipId,
              bakertest::ClipId(db, "idle_settle_right"));
    // Secondary pose i is the first pose of secondary clip i.
    for (std::size_t i = 0; i < d.IdleSets[0].SecondaryClipIds.size(); ++i)
    {
        const PoseData& entry = d.Poses[static_cast<std::size_t>(d.IdleSets[0].SecondaryPoseIds[i])];
        EXPECT_EQ(entry.PrimaryClipId, d.IdleSets[0].SecondaryClipIds[i]);
        EXPECT_EQ(entry.Time, 0.0f);
        EXPECT_EQ(entry.AnimType, EOrvoAnimtype::IdleSet);
    }
    // The animator starts standing: pose 0 of the idle, with no required tags.
    EXPECT_EQ(d.Poses[static_cast<std::size_t>(d.StartPoseId)].PrimaryClipId, bakertest::ClipId(db, "idle"));
    EXPECT_EQ(d.Poses[static_cast<std::size_t>(d.StartPoseId)].Tags, Orvo::ETags::None);
    // Crouch clips carry the crouch tag, walks the walk favour tag, event clips are never searched.
    for (const PoseData* p : PosesOf(db, "crouch_walk"))
    {
        EXPECT_EQ(p->Tags, Orvo::ETags::Tag1);
    }
    for (const PoseData* p : PosesOf(db, "walk"))
    {
        EXPECT_EQ(p->FavourTags, Orvo::ETags::Tag1);
        EXPECT_EQ(p->Tags, Orvo::ETags::None);
    }
    for (const PoseData* p : PosesOf(db, "vault"))
    {
        EXPECT_TRUE(Orvo::Any(p->Tags & Orvo::ETags::DoNotUse));
        EXPECT_TRUE(Orvo::Any(p->GenericTags & Orvo::EGenericTags::DisableMatching));
    }
    for (const PoseData* p : PosesOf(db, "sprint"))
    {
        EXPECT_EQ(p->FavourTags, Orvo::ETags::Tag3);
    }
    // The jump and the slide: never searched, whatever is favoured; no search during the action,
    // matching again from the follow-through, so the run can take over before the clip ends.
    for (const char* name : {"jump", "slide"})
    {
        const std::vector<const PoseData*> poses = PosesOf(db, name);
        ASSERT_FALSE(poses.empty()) << name;
        const auto& event = *d.Events[static_cast<std::size_t>(d.EventIdFromName(name))];
        const float followThrough = event.TimeToHit + event.FollowThrough;
        for (const PoseData* p : poses)
        {
            EXPECT_TRUE(Orvo::Any(p->Tags & Orvo::ETags::DoNotUse)) << name;
            EXPECT_EQ(p->FavourTags, Orvo::ETags::None) << name;
            EXPECT_EQ(Orvo::Any(p->GenericTags & Orvo::EGenericTags::DisableMatching),
                      p->Time <= followThrough + 1e-4f)
                << name << " at " << p->Time;
        }
    }
    ASSERT_EQ(d.Composites.size(), 1u);
    EXPECT_NEAR(d.Composites[0].Length,
                d.Clips[static_cast<std::size_t>(bakertest::ClipId(db, "walk_start"))]->Length() +
                    d.Clips[static_cast<std::size_t>(bakertest::ClipId(db, "walk"))]->Length(),
                1e-5f);
    // A composite is entered in clip A only: the animator leaves it soon after clip A ends, so a
    // pose later in clip B would be left on the next frame. A start clip is not entered once it
    // has settled into its gait (the loop is).
    const Orvo::CompositeData& composite = d.Composites[0];
    int enterable = 0;
    for (int p = composite.StartPoseId; p <= composite.EndPoseId; ++p)
    {
        const PoseData& pose = d.Poses[static_cast<std::size_t>(p)];
        const bool entered = !Orvo::Any(pose.Tags & Orvo::ETags::DoNotUse);
        EXPECT_EQ(entered, pose.Time <= composite.ClipALength + 1e-4f) << pose.Time;
        enterable += entered ? 1 : 0;
    }
    EXPECT_GT(enterable, 0);
    for (const PoseData* p : PosesOf(db, "walk_start"))
    {
        EXPECT_EQ(Orvo::Any(p->Tags & Orvo::ETags::DoNotUse), p->Time > 1.9f - 1e-4f) << p->Time;
    }
    // Each blend space leads with the clip nearest the origin; the speed blend's clips are
    // equally long (their steps stay in phase), and neither blend space is searched on its own.
    ASSERT_EQ(d.BlendSpaces.size(), 2u);
    EXPECT_EQ(d.BlendSpaces[0].ClipIds.front(), bakertest::ClipId(db, "blend_walk"));
    EXPECT_EQ(d.BlendSpaces[1].ClipIds.front(), bakertest::ClipId(db, "walk"));
    for (const std::int32_t clip : d.BlendSpaces[0].ClipIds)
    {
        EXPECT_FLOAT_EQ(d.Clips[static_cast<std::size_t>(clip)]->Length(),
                        d.Clips[static_cast<std::size_t>(d.BlendSpaces[0].ClipIds[0])]->Length());
    }
    for (const auto& space : d.BlendSpaces)
    {
        for (int p = space.StartPoseId; p <= space.EndPoseId; ++p)
        {
            EXPECT_TRUE(Orvo::Any(d.Poses[static_cast<std::size_t>(p)].Tags & Orvo::ETags::DoNotUse));
        }
    }
    for (const char* name : {"blend_walk", "blend_run", "wave"})
    {
        for (const PoseData* p : PosesOf(db, name))
        {
            EXPECT_TRUE(Orvo::Any(p->Tags & Orvo::ETags::DoNotUse)) << name;
        }
    }
}

TEST(DatabaseBaker, NeighboursWrapInLoopsAndStopAtTheEndsOfOneShots)
{
    const AnimDatabase& db = bakertest::DefaultDatabase();
    const auto walk = PosesOf(db, "walk");
    ASSERT_GT(walk.size(), 3u);
    EXPECT_EQ(walk.back()->NextPoseId, walk.front()->PoseId);
    EXPECT_EQ(walk.front()->LastPoseId, walk.back()->PoseId);
    EXPECT_EQ(walk[1]->NextPoseId, walk[2]->PoseId);
    EXPECT_EQ(walk[2]->LastPoseId, walk[1]->PoseId);
    // A loop holds no pose at its length (that is its first pose again).
    EXPECT_LT(walk.back()->Time,
              db.data->Clips[static_cast<std::size_t>(walk.back()->PrimaryClipId)]->Length());
    const auto stop = PosesOf(db, "walk_stop");
    EXPECT_EQ(stop.back()->NextPoseId, stop.back()->PoseId);
    EXPECT_EQ(stop.front()->LastPoseId, stop.front()->PoseId);
    EXPECT_NEAR(stop.back()->Time, 2.6f, 1e-4f);
}

// Trajectories and velocities describe the motion in the pose's own root frame.
TEST(DatabaseBaker, TrajectoriesFollowTheRootInThePosesFrame)
{
    const AnimDatabase& db = bakertest::DefaultDatabase();
    const auto& times = db.data->PosePredictionTimes;
    struct Case
    {
        const char* clip;
        Vec3 velocity;   // local root velocity
        float turnRate;  // degrees per second
    };
    const Case cases[] = {{"walk", {0.0f, 0.0f, 1.4f}, 0.0f},
                          {"run", {0.0f, 0.0f, 3.5f}, 0.0f},
                          {"walk_back", {0.0f, 0.0f, -1.1f}, 0.0f},
                          {"strafe_right", {1.1f, 0.0f, 0.0f}, 0.0f},
                          {"walk_turn_right", {0.0f, 0.0f, 1.3f}, 60.0f},
                          {"walk_turn_left", {0.0f, 0.0f, 1.3f}, -60.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.clip);
        const auto poses = PosesOf(db, c.clip);
        ASSERT_FALSE(poses.empty());
        for (const PoseData* p : poses)
        {
            EXPECT_NEAR(engine::Distance(p->LocalVelocity, c.velocity), 0.0f, 0.02f) << "t=" << p->Time;
            for (std::size_t i = 0; i < times.size(); ++i)
            {
                const float tau = times[i];
                EXPECT_NEAR(p->Trajectory[i].FacingAngle, c.turnRate * tau, 0.3f);
                if (c.turnRate == 0.0f)
                {
                    // Straight: the sample lies along the velocity, past samples behind.
                    EXPECT_NEAR(engine::Distance(p->Trajectory[i].Position, c.velocity * tau), 0.0f, 0.01f);
                }
                else
                {
                    // On the arc: the chord is as long as it should be for the radius.
                    const float radius = c.velocity.z / (std::fabs(c.turnRate) * engine::k_deg2Rad);
                    const float chord =
                        2.0f * radius * std::sin(std::fabs(c.turnRate * tau) * engine::k_deg2Rad * 0.5f);
                    EXPECT_NEAR(p->Trajectory[i].Position.Length(), chord, 0.01f);
                    EXPECT_GT(p->Trajectory[i].Position.x * c.turnRate,
                              0.0f);  // the centre of the arc is on the turning side
                }
            }
        }
    }
}

// A one-shot clip's root is extrapolated from its ends: a stop stays stopped, a start stood still.
TEST(DatabaseBaker, OneShotClipsExtrapolateTheirEndMotion)
{
    const AnimDatabase& db = bakertest::DefaultDatabase();
    const auto stop = PosesOf(db, "walk_stop");
    for (const auto& t : stop.back()->Trajectory)
    {
        EXPECT_LT(t.Position.Length(), 0.01f);
    }
    const auto start = PosesOf(db, "walk_start");
    EXPECT_LT(start.front()->Trajectory[0].Position.Length(), 1e-3f);
    EXPECT_GT(start.front()->Trajectory.back().Position.z, 0.1f);  // it does set off within a second
    // The run ends at full speed: its last pose's future keeps going at that speed.
    const auto runStart = PosesOf(db, "run_start");
    EXPECT_NEAR(runStart.back()->Trajectory.back().Position.z, 3.5f * 1.0f, 0.05f);
}

// Feet planted by the plan are found by contact detection and do not slide in the baked data.
TEST(DatabaseBaker, FootSkateWhilePlantedIsUnderTwoCentimetresPerSecond)
{
    const AnimDatabase& db = bakertest::DefaultDatabase();
    const Orvo::OrvoAnimData& d = *db.data;
    double speedSum = 0.0;
    int contactPoses = 0;
    int poses = 0;
    for (const PoseData& p : d.Poses)
    {
        if (p.TracksId < 0 || p.AnimType == EOrvoAnimtype::Composite ||
            p.AnimType == EOrvoAnimtype::BlendClip)
        {
            continue;
        }
        ++poses;
        for (int side = 0; side < 2; ++side)
        {
            const auto& track =
                (side == 0 ? d.LeftFootSteps : d.RightFootSteps)[static_cast<std::size_t>(p.TracksId)];
            for (const auto& range : track.Tags)
            {
                if (p.Time >= range.x && p.Time <= range.y)
                {
                    // Match bones 0 and 1 are the feet; their velocity is world velocity in the root frame.
                    speedSum += p.JointsData[static_cast<std::size_t>(side)].Velocity.Horizontal().Length();
                    ++contactPoses;
                    break;
                }
            }
        }
    }
    ASSERT_GT(contactPoses, poses / 2);  // both feet spend a good part of the time planted
    const double meanSpeed = speedSum / contactPoses;
    std::printf("foot skate: %.4f m/s mean over %d planted foot samples (%d poses)\n", meanSpeed,
                contactPoses, poses);
    EXPECT_LT(meanSpeed, 0.02);
}

// The event records predict where the clip's own root motion takes the character: from an entry
// pose, contact 0 plus the root offset at contact 0 is where the runtime clip's root ends up.
TEST(DatabaseBaker, EventOffsetsAgreeWithTheClipsRootMotion)
{
    const AnimDatabase& db = bakertest::DefaultDatabase();
    const Orvo::OrvoAnimData& d = *db.data;
    ASSERT_EQ(d.EventNames,
              (std::vector<std::string>{"vault", "step_up", "vault_deep", "step_off", "jump", "slide"}));
    ASSERT_EQ(d.Events.size(), 6u);
    for (const auto& e : d.Events)
    {
        SCOPED_TRACE(d.EventNames[static_cast<std::size_t>(e->EventId)]);
        const PoseData& first = d.Poses[static_cast<std::size_t>(e->StartPoseId)];
        // The runtime clip: generated joint and root tracks, independent of the bake's sampling.
        engine::Clip clip =
            *bakertest::ProceduralPlan().clips[static_cast<std::size_t>(first.PrimaryClipId)].runtimeClip;
        ASSERT_GE(e->WindupPoseContactOffsets.size(), 3u);
        for (std::size_t j = 0; j < e->WindupPoseContactOffsets.size(); ++j)
        {
            const PoseData& entry = d.Poses[static_cast<std::size_t>(e->StartPoseId) + j];
            EXPECT_EQ(entry.PrimaryClipId, first.PrimaryClipId);
            const auto& c = e->WindupPoseContactOffsets[j];
            const auto& o = e->RootContactOffset[0];
            const Vec3 predicted = c.Position + engine::Quat::FromYaw(c.RotationY) * o.Position;
            const auto motion = clip.RootMotion(entry.Time, first.Time + e->TimeToHit);
            EXPECT_NEAR(engine::Distance(predicted, motion.deltaPosition), 0.0f, 0.01f) << "entry " << j;
            EXPECT_NEAR(engine::DeltaAngle(motion.deltaRotation.Yaw(), c.RotationY + o.RotationY), 0.0f,
                        0.1f);
        }
        // The warping table: 60 samples a second over the record, counting down to each contact,
        // warping from the end of the wind-up until the last contact.
        const auto& table = e->WarpingLookupTable;
        ASSERT_EQ(table.size(), static_cast<std::size_t>(std::floor(e->Length * 60.0f + 1e-3f)) + 1);
        const auto hit = static_cast<std::size_t>(std::lround(e->TimeToHit * 60.0f));
        EXPECT_FALSE(table.front().WarpPosThisFrame);
        EXPECT_TRUE(table[hit - 2].WarpPosThisFrame);
        EXPECT_TRUE(table[hit - 2].WarpRotThisFrame);
        EXPECT_NEAR(table[hit - 2].RemainingWarpTime, 2.0f / 60.0f, 0.02f);
        // Just before the contact the root is nearly where the contact wants it (3 m/s at most).
        EXPECT_LT(table[hit - 1].relativeContactRoot.Length(), 0.08f);
        EXPECT_FALSE(table.back().WarpPosThisFrame);
        for (std::size_t i = 1; i < table.size(); ++i)
        {
            EXPECT_NEAR(table[i].Time - table[i - 1].Time, 1.0f / 60.0f, 1e-5f);
        }
    }
    // The vault's second contact is the landing: ahead of the character at the hand contact, on
    // the ground it stands on; the hand contact is on the 0.9 m wall top.
    const auto& vault = *d.Events[0];
    ASSERT_EQ(vault.Actions.size(), 2u);
    EXPECT_GT(vault.SubEventContactOffsets[0].Position.z, 0.5f);
    EXPECT_NEAR(vault.SubEventContactOffsets[0].Position.y, 0.0f, 1e-4f);
    EXPECT_NEAR(vault.WindupPoseContactOffsets[0].Position.y, 0.9f, 1e-4f);
}

TEST(EventFrameData, InterpolatesYawTheShortWayAndTakesFlagsFromTheNearerSample)
{
    Orvo::EventFrameData a;
    a.relativeContactRootRotY = 170.0f;
    a.Time = 1.0f;
    a.WarpPosThisFrame = true;
    Orvo::EventFrameData b;
    b.relativeContactRootRotY = -170.0f;
    b.Time = 2.0f;
    const Orvo::EventFrameData mid(a, b, 0.5f);
    EXPECT_NEAR(std::fabs(engine::WrapAngle180(mid.relativeContactRootRotY)), 180.0f, 1e-4f);
    EXPECT_FLOAT_EQ(mid.Time, 1.5f);
    EXPECT_FALSE(mid.WarpPosThisFrame);  // 0.5 takes the end sample's flags
    EXPECT_TRUE(Orvo::EventFrameData(a, b, 0.49f).WarpPosThisFrame);
    EXPECT_FLOAT_EQ(Orvo::EventFrameData(a, b, 3.0f).Time, 2.0f);  // clamped
    const Orvo::EventData e(0, 0.2f, {0.3f, 0.25f}, 0.4f, 0.5f, 0, {}, {}, {}, {});
    EXPECT_FLOAT_EQ(e.TimeToHit, 0.5f);
    EXPECT_FLOAT_EQ(e.TotalActionDuration, 0.55f);
    EXPECT_FLOAT_EQ(e.Length, 1.65f);
}

// Contact detection: low and slow is planted; blips shorter than the minimum neither start nor
// break a contact.
TEST(FootContactDetector, FindsLowSlowFramesAndFiltersBlips)
{
    // One foot over 20 frames at 10 Hz: 'p' planted (low, still), 'l' lifted, 'm' low but moving.
    auto clipOf = [](const std::string& a_pattern)
    {
        OrvoBake::BakeClip c;
        c.sampleRate = 10.0f;
        c.frameCount = static_cast<int>(a_pattern.size());
        c.jointNames = {"LeftFoot"};
        float z = 0.0f;
        for (char ch : a_pattern)
        {
            z += ch == 'm' ? 0.1f : 0.0f;  // 1 m/s while moving
            c.positions.push_back({0.0f, ch == 'l' ? 0.3f : 0.08f, z});
            c.roots.push_back({});
        }
        return c;
    };
    OrvoBake::FootContactSettings settings;
    settings.minFrames = 3;
    struct Case
    {
        const char* pattern;
        const char* expected;  // '1' planted
    };
    const Case cases[] = {
        {"pppppllllllpppppllll", "11111000000111110000"},
        {"pppppplppppppp", "11111111111111"},  // a one-frame lift does not break the plant
        {"lllllpplllllll", "00000000000000"},  // a two-frame touch is no plant
        {"ppppmmmmpppp", "111000001111"},      // sliding is not planted (nor the frame it starts from)
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pattern);
        const auto flags = OrvoBake::FootContactDetector::Detect(clipOf(c.pattern), 0, settings);
        std::string got;
        for (bool f : flags)
        {
            got += f ? '1' : '0';
        }
        EXPECT_EQ(got, c.expected);
    }
    const auto ranges = OrvoBake::FootContactDetector::Ranges({true, true, false, true}, 10.0f);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], engine::Vec2(0.0f, 0.1f));
    EXPECT_EQ(ranges[1], engine::Vec2(0.3f, 0.3f));
}

TEST(DatabaseBaker, FootStepTracksHoldOneStepPerPlant)
{
    const AnimDatabase& db = bakertest::DefaultDatabase();
    const auto walk = PosesOf(db, "walk");
    const auto& left = db.data->LeftFootSteps[static_cast<std::size_t>(walk.front()->TracksId)];
    const auto& right = db.data->RightFootSteps[static_cast<std::size_t>(walk.front()->TracksId)];
    // Two gait cycles: two plants per foot (a plant across the loop seam shows as two pieces).
    EXPECT_GE(left.Tags.size(), 2u);
    EXPECT_LE(left.Tags.size(), 3u);
    EXPECT_GE(right.Tags.size(), 2u);
    EXPECT_LE(right.Tags.size(), 3u);
    EXPECT_EQ(left.FootSteps.front().Pace, Orvo::EFootstepPace::Walk);
    const auto idle = PosesOf(db, "idle", EOrvoAnimtype::IdleSet);
    const auto& idleLeft = db.data->LeftFootSteps[static_cast<std::size_t>(idle.front()->TracksId)];
    ASSERT_EQ(idleLeft.Tags.size(), 1u);  // planted throughout
    EXPECT_EQ(idleLeft.FootSteps.front().Pace, Orvo::EFootstepPace::Step);
}

TEST(DatabaseBaker, MirroringDoublesAClipAsItsMirrorImage)
{
    OrvoBake::BakePlan plan = bakertest::ProceduralPlan();
    std::erase_if(plan.clips, [](const OrvoBake::ClipPlan& a_c) { return a_c.name != "walk_turn_left"; });
    plan.clips[0].mirror = true;
    plan.idleSets.clear();
    plan.composites.clear();
    plan.blendSpaces.clear();
    plan.blendClips.clear();
    plan.events.clear();
    plan.startClip.clear();
    std::string why;
    auto db = OrvoBake::DatabaseBaker::Bake(plan, why);
    ASSERT_TRUE(db.has_value()) << why;
    ASSERT_EQ(db->clips.size(), 2u);
    EXPECT_EQ(db->clips[1].name, "walk_turn_left_mirror");
    // The built-in rig is symmetric, so the mirror image has a clip asset of its own ...
    EXPECT_FALSE(db->clips[1].mirrored);
    EXPECT_EQ(db->clips[1].path, "clips/walk_turn_left_mirror.orvoclip");
    // ... whose playback through the runtime's forward kinematics is the mirrored motion.
    const auto mirroredMotion = OrvoBake::BakeClip::FromEngine(*plan.skeleton, *db->data->Clips[1]);
    const auto expected = plan.clips[0].clip.Mirrored("expected");
    ASSERT_EQ(mirroredMotion.positions.size(), expected.positions.size());
    float worst = 0.0f;
    for (std::size_t i = 0; i < expected.positions.size(); ++i)
    {
        worst = std::max(worst, engine::Distance(mirroredMotion.positions[i], expected.positions[i]));
    }
    EXPECT_LT(worst, 1e-4f);
    // Without a runtime clip to mirror, the reference asks for the source played mirrored.
    plan.clips[0].runtimeClip = nullptr;
    auto timed = OrvoBake::DatabaseBaker::Bake(plan, why);
    ASSERT_TRUE(timed.has_value()) << why;
    EXPECT_TRUE(timed->clips[1].mirrored);
    EXPECT_EQ(timed->clips[1].path, timed->clips[0].path);
    const auto a = PosesOf(*db, "walk_turn_left");
    const auto b = PosesOf(*db, "walk_turn_left_mirror");
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_NEAR(b[i]->Trajectory.back().FacingAngle, -a[i]->Trajectory.back().FacingAngle, 1e-3f);
        // Left foot of the mirror is the right foot of the original, reflected.
        const Vec3 l = b[i]->JointsData[0].Position;
        const Vec3 r = a[i]->JointsData[1].Position;
        EXPECT_NEAR(engine::Distance(l, {-r.x, r.y, r.z}), 0.0f, 1e-4f);
    }
}

// A manifest bake with clips from a stand-in importer (procedural clips by file name).
class ManifestTest : public ::testing::Test
{
protected:
    // Two stand-ins for files a user gets wrong: "walk_in_metres" is the walk written in metres
    // where centimetres are read (a hundredth of its size); "walk_lopsided" comes with a rig
    // whose right hand has another name, so nothing partners the left hand.
    static bool Import(const std::filesystem::path& a_file, bool,
                       OrvoBake::ManifestLoader::ImportedClip& a_out, std::string& a_why)
    {
        const std::string stem = a_file.stem().string();
        const bool tiny = stem == "walk_in_metres";
        const bool lopsided = stem == "walk_lopsided";
        const OrvoBake::ProceduralClipSet& set = bakertest::ProceduralSet();
        const auto* clip = set.Find(tiny || lopsided ? "walk" : stem);
        if (clip == nullptr)
        {
            a_why = "no such file";
            return false;
        }
        a_out.clip = OrvoBake::BakeClip::FromProcedural(set.skeleton, *clip);
        if (tiny)
        {
            for (Vec3& p : a_out.clip.positions)
            {
                p = p * 0.01f;
            }
        }
        if (lopsided)
        {
            const auto source = OrvoBake::ProceduralExport::ToSkeleton(set.skeleton);
            auto rig = std::make_shared<engine::Skeleton>();
            for (const engine::SkeletonJoint& j : source->Joints())
            {
                rig->AddJoint(j.name == "RightHand" ? "Hand" : j.name, j.parent, j.bindLocal);
            }
            rig->AutoMapHumanoid();
            a_out.skeleton = rig;
            a_out.runtime = OrvoBake::ProceduralExport::ToClip(set.skeleton, *clip);
        }
        return true;
    }
    std::optional<OrvoBake::BakePlan> Parse(const std::string& a_text, std::string& a_why)
    {
        return OrvoBake::ManifestLoader::Parse(a_text, "m.json", "root", a_why, Import);
    }
};

TEST_F(ManifestTest, ReadsClipsTagsRangesAndRecords)
{
    const std::string text = R"({
      "poseInterval": 0.2,
      "matchBones": ["LeftFoot", {"joint": "RightFoot", "humanoid": "RightFoot"}],
      "tags": ["Crouch"], "favourTags": ["Walk"], "userTags": ["A", "B"],
      "calibration": [{"name": "Heavy", "poseTrajectoryRatio": 0.8, "jointPositionWeights": [1, 2]}],
      "clips": [
        {"file": "idle.bvh", "looping": true},
        {"file": "walk.bvh", "name": "w", "looping": true, "favourTags": ["Walk"], "userTags": ["B"],
         "ranges": [{"start": 0.4, "end": 0.8, "doNotUse": true, "genericTags": ["DisableWarp_TrajLat"]},
                    {"start": 1.0, "favour": 0.5, "tags": ["Crouch"]}]}
      ],
      "idleSets": [{"primary": "idle", "minLoops": 1, "maxLoops": 2}],
      "blendClips": [{"name": "b", "clips": ["idle", "w"], "weights": [0.0, 1.0]}]
    })";
    std::string why;
    auto plan = Parse(text, why);
    ASSERT_TRUE(plan.has_value()) << why;
    EXPECT_EQ(plan->matchBoneIds[1], static_cast<int>(engine::EHumanBone::RightFoot));
    auto db = OrvoBake::DatabaseBaker::Bake(*plan, why);
    ASSERT_TRUE(db.has_value()) << why;
    EXPECT_EQ(db->data->CalibrationSets[0].CalibrationName, "Heavy");
    EXPECT_EQ(db->data->CalibrationSets[0].JointPositionWeights, (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(db->data->CalibrationSets[0].JointVelocityWeights, (std::vector<float>{1.0f, 1.0f}));
    ASSERT_EQ(db->data->BlendClips.size(), 1u);
    EXPECT_EQ(db->data->BlendClips[0].ClipIds, std::vector<std::int32_t>{1});  // the zero weight is dropped
    for (const PoseData* p : PosesOf(*db, "w"))
    {
        const bool excluded = p->Time >= 0.4f - 1e-4f && p->Time <= 0.8f + 1e-4f;
        EXPECT_EQ(Orvo::Any(p->Tags & Orvo::ETags::DoNotUse), excluded) << p->Time;
        EXPECT_EQ(Orvo::Any(p->GenericTags & Orvo::EGenericTags::DisableWarp_TrajLat), excluded) << p->Time;
        EXPECT_EQ(p->Favour, p->Time >= 1.0f - 1e-4f ? 0.5f : 1.0f) << p->Time;
        EXPECT_EQ(Orvo::Any(p->Tags & Orvo::ETags::Tag1), p->Time >= 1.0f - 1e-4f) << p->Time;
        EXPECT_EQ(p->UserTags, Orvo::EUserTags::UserTag2);
    }
}

TEST_F(ManifestTest, ErrorsNameTheFileTheFieldAndTheProblem)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"{", "m.json: not valid JSON at line 1, column 2"},
        // Values that used to bake silently into a wrong database (or fail later with exit 4).
        {R"({"poseInterval": -1, "matchBones": ["LeftFoot"], "clips": []})",
         "m.json: poseInterval: -1 is outside [0.00416667, 10]"},
        {R"({"poseInterval": 1e30, "matchBones": ["LeftFoot"], "clips": []})",
         "m.json: poseInterval: 1e+30 is outside [0.00416667, 10]"},
        {R"({"matchBones": ["LeftFoot"], "footContacts": {"minFrames": -3}, "clips": []})",
         "m.json: footContacts.minFrames: -3 is outside [1, 1000]"},
        {R"({"matchBones": ["LeftFoot"], "calibration": [{"jointVelocityWeights": [1, 1]}], "clips": []})",
         "m.json: calibration[0].jointVelocityWeights: 2 weights for 1 match bones"},
        {R"({"matchBones": ["LeftFoot"], "clips": [], "blendClips": [{"name": "b", "weights": [0.5, -1]}]})",
         "m.json: blendClips[0].weights: -1 is outside [0, 1e+06]"},
        // Clip names become file names in the output folder: "../../x" was written outside it.
        {R"({"matchBones": ["LeftFoot"], "clips": [{"file": "walk.bvh", "name": "../../x"}]})",
         "m.json: clips[0].name: \"../../x\" is not a plain file name (no folders, not empty)"},
        {R"({"matchBones": ["LeftFoot"], "clips": [{"file": "walk.bvh", "name": ""}]})",
         "m.json: clips[0].name: \"\" is not a plain file name (no folders, not empty)"},
        {"{\n  \"poseInterval\": 0.1,\n  \"clips\" [] }", "m.json: not valid JSON at line 3, column 11"},
        {R"({"matchBones": ["Tail"], "clips": [{"file": "walk.bvh"}]})",
         "m.json: matchBones[0]: \"Tail\" is not a joint of the clips"},
        {R"({"matchBones": [{"joint": "Tail"}], "clips": [{"file": "walk.bvh"}]})",
         "m.json: matchBones[0].joint: \"Tail\" is not a joint of the clips"},
        {R"({"matchBones": ["LeftFoot"], "clips": [{"file": "walk_lopsided.bvh", "mirror": true}]})",
         "m.json: clips[0].mirror: the rig cannot be mirrored: joint 'LeftHand' has no partner 'RightHand' on the other side"},
        {R"({"matchBones": ["LeftFoot"], "startClip": "walk.bvh", "clips": [{"file": "walk.bvh"}]})",
         "m.json: startClip: \"walk.bvh\": clips are named by their file stems (\"walk\")"},
        {R"({"clips": []})", "m.json: matchBones: is required"},
        {R"({"matchBones": ["LeftFoot"]})", "m.json: clips: is required"},
        {R"({"matchBones": ["LeftFoot"], "clips": [{"looping": true}]})",
         "m.json: clips[0].file: is required"},
        {R"({"matchBones": ["LeftFoot"], "clips": [{"file": "nope.bvh"}]})",
         "m.json: clips[0].file: root/nope.bvh: no such file"},
        {R"({"matchBones": ["LeftFoot"], "clips": [{"file": "walk.bvh", "tags": ["Sneak"]}]})",
         "m.json: clips[0].tags: unknown tag \"Sneak\""},
        {R"({"matchBones": ["LeftFoot"], "clips": [{"file": "walk.bvh", "looping": "yes"}]})",
         "m.json: clips[0].looping: expected true or false"},
        {R"({"matchBones": ["LeftFoot"], "clips": [{"file": "walk.bvh", "ranges": [{"start": 1, "end": 0.5}]}]})",
         "m.json: clips[0].ranges[0]: end before start"},
        {R"({"matchBones": ["LeftFoot"], "clips": [{"file": "walk.bvh", "genericTags": ["Fly"]}]})",
         "m.json: clips[0].genericTags: unknown generic tag \"Fly\""},
        {R"({"matchBones": [{"joint": "LeftFoot", "humanoid": "Tail"}], "clips": []})",
         "m.json: matchBones[0].humanoid: unknown humanoid bone \"Tail\""},
        {R"({"poseInterval": 1e39, "matchBones": ["LeftFoot"], "clips": []})",
         "m.json: poseInterval: expected a number"},
        {R"({"matchBones": ["LeftFoot"], "clips": [], "idleSets": [{"primary": "a", "minLoops": 1e12}]})",
         "m.json: idleSets[0].minLoops: expected an integer"},
        {R"({"matchBones": ["LeftFoot"], "clips": [{"file": "walk.bvh", "genericTags": ["GenericTag99999999999"]}]})",
         "m.json: clips[0].genericTags: unknown generic tag \"GenericTag99999999999\""},
        {R"({"matchBones": ["LeftFoot"], "clips": [{"file": "walk.bvh"}], "blendSpaces": [{"name": "b", "clips": ["walk"]}]})",
         "m.json: blendSpaces[0].positions: is required"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::string why;
        EXPECT_FALSE(Parse(c.text, why).has_value());
        EXPECT_EQ(why, c.expected);
    }
    // Problems that only show when baking name the record.
    struct BakeCase
    {
        const char* text;
        const char* expected;
    };
    const BakeCase bakeCases[] = {
        {R"({"matchBones": ["LeftFoot"], "clips": [{"file": "walk.bvh"}], "idleSets": [{"primary": "idle"}]})",
         "idle set 0: unknown clip \"idle\""},
        {R"({"matchBones": ["LeftFoot"], "predictionTimes": [0.5, 0.2], "clips": [{"file": "walk.bvh"}]})",
         "predictionTimes are not ascending at entry 1"},
        {R"({"matchBones": ["LeftFoot"], "clips": [{"file": "walk.bvh"}, {"file": "walk.bvh"}]})",
         "clips: duplicate name \"walk\""},
        {R"({"matchBones": ["LeftFoot"], "predictionTimes": [0.5, 1e9], "clips": [{"file": "walk.bvh"}]})",
         "predictionTimes must lie within +-10 s"},
    };
    for (const BakeCase& c : bakeCases)
    {
        SCOPED_TRACE(c.text);
        std::string why;
        auto plan = Parse(c.text, why);
        ASSERT_TRUE(plan.has_value()) << why;
        EXPECT_FALSE(OrvoBake::DatabaseBaker::Bake(*plan, why).has_value());
        EXPECT_NE(why.find(c.expected), std::string::npos) << why;
    }
    // A manifest's pose interval is checked as it is read; plans built in code meet the baker's check.
    std::string why;
    auto plan = Parse(R"({"matchBones": ["LeftFoot"], "clips": [{"file": "walk.bvh"}]})", why);
    ASSERT_TRUE(plan.has_value()) << why;
    plan->poseInterval = 1e-6f;
    EXPECT_FALSE(OrvoBake::DatabaseBaker::Bake(*plan, why).has_value());
    EXPECT_NE(why.find("poseInterval 1e-06 is below"), std::string::npos) << why;
}

// What a user gets wrong but a bake survives: one warning line each, naming the manifest, the
// field and the problem.
TEST_F(ManifestTest, MistakesABakeSurvivesAreOneWarningEach)
{
    const std::string feet = R"("footContacts": {"left": "LeftFoot", "right": "RightFoot"})";
    struct Case
    {
        std::string text;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"matchBones": ["LeftFoot"], "poseIntervall": 0.05, )" + feet + R"(, "clips": [{"file": "walk.bvh"}]})",
         "m.json: poseIntervall: unknown field (ignored)"},
        {R"({"matchBones": ["LeftFoot"], )" + feet + R"(, "clips": [{"file": "walk.bvh", "loping": true}]})",
         "m.json: clips[0].loping: unknown field (ignored)"},
        {R"({"matchBones": ["LeftFoot"], "clips": [{"file": "walk.bvh"}]})",
         "m.json: footContacts: not given: foot steps are looked for on \"LeftFoot\" and \"RightFoot\""},
        {R"({"matchBones": ["LeftFoot"], "footContacts": {"left": "Foot_L", "right": "RightFoot"},
            "clips": [{"file": "walk.bvh"}]})",
         "m.json: footContacts.left: \"Foot_L\" is not a joint of the clips: no foot steps"},
        {R"({"matchBones": ["LeftFoot"], )" + feet + R"(, "clips": [{"file": "walk_start.bvh", "looping": true}]})",
         "m.json: clips[0].looping: the clip's first and last frames are"},
        {R"({"matchBones": ["LeftFoot"], )" + feet + R"(, "clips": [{"file": "walk.bvh", "ranges": [{"start": 0.5, "end": 9}]}]})",
         "m.json: clips[0].ranges[0].end: 9 s is past the clip's end"},
        {R"({"matchBones": ["LeftFoot"], )" + feet + R"(, "clips": [{"file": "walk_in_metres.bvh"}]})",
         "m.json: clips[0].file: the character is 0.0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        engine::LogCapture log;
        std::string why;
        ASSERT_TRUE(Parse(c.text, why).has_value()) << why;
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Lines()[0].level, engine::LogLevel::Warning);
        EXPECT_EQ(log.Lines()[0].text.rfind(c.expected, 0), 0u) << log.Lines()[0].text;
    }
    // A bake without a standing pose, or without a single foot step, says so.
    const auto bakeWarnings = [&](const std::string& a_text)
    {
        std::string why;
        auto plan = Parse(a_text, why);
        EXPECT_TRUE(plan.has_value()) << why;
        engine::LogCapture log;
        EXPECT_TRUE(plan && OrvoBake::DatabaseBaker::Bake(*plan, why).has_value()) << why;
        return log.Texts(engine::LogLevel::Warning);
    };
    const auto running = bakeWarnings(R"({"matchBones": ["LeftFoot"], )" + feet + R"(, "clips": [{"file": "run.bvh", "looping": true}]})");
    ASSERT_EQ(running.size(), 1u);
    EXPECT_NE(running[0].find("no searchable pose stands still"), std::string::npos) << running[0];
    const auto stepless = bakeWarnings(R"({"matchBones": ["LeftFoot"], "footContacts": {"heightAboveLowest": 0.0, "maxSpeed": 0.0},
        "clips": [{"file": "idle.bvh", "looping": true}]})");
    ASSERT_EQ(stepless.size(), 1u);
    EXPECT_NE(stepless[0].find("no foot step was found in any clip"), std::string::npos) << stepless[0];
}

// The real motion capture through the runtime's importer (skipped without the shared data).
TEST(DatabaseBaker, BakesTheSharedMocapManifest)
{
    ORVO_REQUIRE_SHARED_DATA(mocap, "mocap/bandai-namco-research-motion");
    const auto manifest =
        std::filesystem::path(ORVO_SOURCE_DIR) / "data/manifests/bandai-namco-research-motion.json";
    const auto start = std::chrono::steady_clock::now();
    std::string why;
    auto plan = OrvoBake::ManifestLoader::Load(manifest, mocap, why);
    ASSERT_TRUE(plan.has_value()) << why;
    OrvoBake::BakeStats stats;
    auto db = OrvoBake::DatabaseBaker::Bake(*plan, why, &stats);
    ASSERT_TRUE(db.has_value()) << why;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto dir = std::filesystem::temp_directory_path() / ("orvo_baker_mocap_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(OrvoBake::BakeOutput::Write(*plan, *db, dir / "mocap.orvodb"));
    const auto bytes = std::filesystem::file_size(dir / "mocap.orvodb");
    std::printf("mocap bake: %zu poses, %zu tag sets, %zu clips, %.2f s, %.2f MB\n", stats.poses,
                stats.tagSets, db->clips.size(), seconds, static_cast<double>(bytes) / (1024.0 * 1024.0));
    EXPECT_EQ(plan->clips.size(), 51u);
    EXPECT_GT(stats.poses, 3000u);
    EXPECT_EQ(stats.tagSets, 2u);  // none and Combat; the dance is DoNotUse
    auto loaded = Orvo::DatabaseFile::Load(dir / "mocap.orvodb");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->data->Poses.size(), stats.poses);
    // The mocap runs forward: the straight brisk walk moves about 1.4 m/s along its facing.
    const auto walk = PosesOf(*loaded, "dataset-2_walk_active_003");
    ASSERT_FALSE(walk.empty());
    const PoseData* mid = walk[walk.size() / 2];
    EXPECT_NEAR(mid->LocalVelocity.z, 1.39f, 0.3f);
    EXPECT_LT(std::fabs(mid->LocalVelocity.x), 0.3f);
    // The jab event: entered from the poses of its wind-up, the left hand's contact ahead-left.
    ASSERT_EQ(loaded->data->EventNames, std::vector<std::string>{"jab"});
    ASSERT_EQ(loaded->data->Events.size(), 1u);
    const Orvo::EventData& jab = *loaded->data->Events[0];
    EXPECT_NEAR(jab.TimeToHit, 0.5f, 1e-4f);
    // One entry per pose of the 0.2 s wind-up (0.5 to 0.7 s), both ends included.
    EXPECT_EQ(jab.WindupPoseContactOffsets.size(),
              static_cast<std::size_t>(std::lround(0.2f / loaded->data->PoseInterval)) + 1u);
    EXPECT_NEAR(loaded->data->Poses[static_cast<std::size_t>(jab.StartPoseId)].Time, 0.5f, 1e-4f);
    EXPECT_GT(jab.WindupPoseContactOffsets[0].Position.Horizontal().Length(), 0.3f);
    // Foot contacts were found in walking clips.
    EXPECT_GT(loaded->data->LeftFootSteps[static_cast<std::size_t>(mid->TracksId)].Tags.size(), 3u);
    std::filesystem::remove_all(dir);
}

// A mirrored clip of the real (asymmetric) mocap rig turns the other way by the same angle,
// steps with the other foot, moves every joint to the reflection of its partner, and its baked
// features are the reflected source's.
TEST(DatabaseBaker, MirroredMocapTurnIsTheReflectedSource)
{
    ORVO_REQUIRE_SHARED_DATA(mocap, "mocap/bandai-namco-research-motion");
    const auto manifest =
        std::filesystem::path(ORVO_SOURCE_DIR) / "data/manifests/bandai-namco-research-motion.json";
    std::string why;
    auto plan = OrvoBake::ManifestLoader::Load(manifest, mocap, why);
    ASSERT_TRUE(plan.has_value()) << why;
    const std::string name = "dataset-2_walk-turn-left_normal_008";
    std::erase_if(plan->clips, [&](const OrvoBake::ClipPlan& a_c) { return a_c.name != name; });
    ASSERT_EQ(plan->clips.size(), 1u);
    plan->clips[0].mirror = true;
    plan->idleSets.clear();
    plan->composites.clear();
    plan->blendSpaces.clear();
    plan->blendClips.clear();
    plan->events.clear();
    plan->startClip.clear();
    auto db = OrvoBake::DatabaseBaker::Bake(*plan, why);
    ASSERT_TRUE(db.has_value()) << why;
    ASSERT_EQ(db->clips.size(), 2u);
    EXPECT_FALSE(db->clips[1].mirrored);  // a clip asset of its own, not the source
    const engine::Clip& source = *db->data->Clips[0];
    const engine::Clip& mirror = *db->data->Clips[1];
    ASSERT_NE(&source, &mirror);

    // Turns the other way by the same angle.
    const float turn = source.RootYaws().back() - source.RootYaws().front();
    const float mirrorTurn = mirror.RootYaws().back() - mirror.RootYaws().front();
    EXPECT_LT(turn, -45.0f);  // a left turn
    EXPECT_NEAR(mirrorTurn, -turn, 1.0f);

    // Every joint plays at the reflection of its partner (x = 0 of the root frame).
    const engine::Skeleton& rig = *plan->skeleton;
    const auto played = OrvoBake::BakeClip::FromEngine(rig, source);
    const auto mirrored = OrvoBake::BakeClip::FromEngine(rig, mirror);
    std::vector<int> partner;
    ASSERT_TRUE(engine::ClipMirror::Partners(rig, partner, why)) << why;
    EXPECT_EQ(rig.JointAt(partner[static_cast<std::size_t>(rig.FindJoint("Foot_L"))]).name, "Foot_R");
    const int n = rig.JointCount();
    float worst = 0.0f;
    for (int f = 0; f < played.frameCount; ++f)
    {
        for (int j = 0; j < n; ++j)
        {
            const Vec3 p = played.positions[static_cast<std::size_t>(f * n + partner[static_cast<std::size_t>(j)])];
            const Vec3 m = mirrored.positions[static_cast<std::size_t>(f * n + j)];
            worst = std::max(worst, engine::Distance(m, {-p.x, p.y, p.z}));
        }
    }
    EXPECT_LT(worst, 1e-4f);

    // Steps with the other foot: the mirror's left steps are the source's right steps.
    const auto& sourceRight = db->data->RightFootSteps[0].Tags;
    const auto& mirrorLeft = db->data->LeftFootSteps[1].Tags;
    ASSERT_GE(sourceRight.size(), 2u);
    ASSERT_EQ(mirrorLeft.size(), sourceRight.size());
    for (std::size_t k = 0; k < sourceRight.size(); ++k)
    {
        EXPECT_NEAR(mirrorLeft[k].x, sourceRight[k].x, 1e-4f);
        EXPECT_NEAR(mirrorLeft[k].y, sourceRight[k].y, 1e-4f);
    }

    // Baked features (match bones Foot_L, Foot_R, Hips) are the reflected source's.
    const auto a = PosesOf(*db, name);
    const auto b = PosesOf(*db, name + "_mirror");
    ASSERT_EQ(a.size(), b.size());
    const auto reflect = [](const Vec3& a_v) { return Vec3{-a_v.x, a_v.y, a_v.z}; };
    float features = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        const int swapped[3] = {1, 0, 2};
        for (int j = 0; j < 3; ++j)
        {
            const Orvo::JointData& from = a[i]->JointsData[static_cast<std::size_t>(swapped[j])];
            const Orvo::JointData& to = b[i]->JointsData[static_cast<std::size_t>(j)];
            features = std::max({features, engine::Distance(to.Position, reflect(from.Position)),
                                 engine::Distance(to.Velocity, reflect(from.Velocity))});
        }
        features = std::max(features, engine::Distance(b[i]->LocalVelocity, reflect(a[i]->LocalVelocity)));
        for (std::size_t t = 0; t < a[i]->Trajectory.size(); ++t)
        {
            features = std::max({features,
                                 engine::Distance(b[i]->Trajectory[t].Position, reflect(a[i]->Trajectory[t].Position)),
                                 std::fabs(b[i]->Trajectory[t].FacingAngle + a[i]->Trajectory[t].FacingAngle)});
        }
    }
    EXPECT_LT(features, 1e-4f);
}

}  // namespace
