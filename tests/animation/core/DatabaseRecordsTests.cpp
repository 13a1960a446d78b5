// Records of the animation database: constructors, the operations of OrvoAnimData and the pose
// utilities.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "animation/core/OrvoUtility.h"
#include "animation/records/BlendClipData.h"
#include "animation/records/BlendSpaceData.h"
#include "animation/records/CalibrationData.h"
#include "animation/records/CompositeData.h"
#include "animation/records/OrvoAnimData.h"
#include "animation/records/PoseData.h"
#include "animation/records/TrajectoryPoint.h"
#include "engine/core/Log.h"

namespace Orvo
{
namespace
{

using engine::Vec2;
using engine::Vec3;

TEST(BlendSpaceData, NearestClipToOriginComesFirstFirstOnTie)
{
    // Distances from the origin are 1, 0.5 and 0.5, so clips 11 and 12 tie for nearest and the
    // earlier one, 11, takes the front.
    const BlendSpaceData space(0, 9, true, Vec2(1, 1), Vec2(2, 2), {10, 11, 12},
                               {Vec2(1, 0), Vec2(0, 0.5f), Vec2(0, 0.5f)});
    EXPECT_EQ(space.ClipIds, (std::vector<std::int32_t>{11, 10, 12}));
    ASSERT_EQ(space.Positions.size(), 3u);
    // Positions has to be reordered together with ClipIds: index 0 now pairs clip 11 with (0, 0.5)
    // and index 1 pairs clip 10 with (1, 0). Moving one array without the other would blend clips
    // at the wrong points.
    EXPECT_EQ(space.Positions[0], Vec2(0, 0.5f));
    EXPECT_EQ(space.Positions[1], Vec2(1, 0));
    EXPECT_EQ(space.Positions[2], Vec2(0, 0.5f));
    EXPECT_EQ(space.ComplexAnimType(), EComplexAnimType::BlendSpace2D);
}

TEST(BlendClipData, DropsClipsWithoutWeight)
{
    // Clip 5 has weight 0 and is dropped from both arrays, so index i still names a clip and its
    // own weight.
    const BlendClipData blend(0, 3, false, {4, 5, 6}, {0.5f, 0.0f, 0.5f});
    EXPECT_EQ(blend.ClipIds, (std::vector<std::int32_t>{4, 6}));
    EXPECT_EQ(blend.Weightings, (std::vector<float>{0.5f, 0.5f}));
    // The smallest positive float itself is not "greater than" the threshold.
    const BlendClipData tiny(0, 3, false, {1, 2}, {std::numeric_limits<float>::denorm_min(), 1e-30f});
    // Clip 1 has exactly the smallest positive float and goes, while 1e-30 is larger and stays, so
    // the comparison is strict and very small weights still count.
    EXPECT_EQ(tiny.ClipIds, (std::vector<std::int32_t>{2}));
}

TEST(CompositeData, LengthIsTheSumOfBothClips)
{
    const CompositeData composite(3, 20, 1, 2, 1.2f, 0.8f);
    EXPECT_FLOAT_EQ(composite.Length, 2.0f);
    EXPECT_EQ(composite.ClipIdA, 1);
    EXPECT_EQ(composite.ClipIdB, 2);
}

TEST(PoseData, ConstructorAndDeepCopy)
{
    // The second argument, 3, fills AnimId and also PrimaryClipId. The 2 and 3 after the velocity
    // vector size the joint and trajectory arrays.
    PoseData pose(7, 3, 2, 0.4f, Vec3(0, 0, 1), 2, 3, 0.9f, ETags::Tag1, ETags::Tag2,
                  EGenericTags::DisableMatching, EUserTags::UserTag3, EOrvoAnimtype::Composite);
    EXPECT_EQ(pose.AnimId, 3);
    EXPECT_EQ(pose.PrimaryClipId, 3);
    // Both neighbour links start at -1, which is no valid pose index, until something sets them.
    EXPECT_EQ(pose.NextPoseId, -1);
    EXPECT_EQ(pose.LastPoseId, -1);
    EXPECT_EQ(pose.JointsData.size(), 2u);
    EXPECT_EQ(pose.Trajectory.size(), 3u);

    // Writes to the copy must not reach the source. If the two shared joint or trajectory storage,
    // the zero checks below would see (1, 2, 3) and 45.
    PoseData copy(pose);
    copy.JointsData[0].Position = Vec3(1, 2, 3);
    copy.Trajectory[2].FacingAngle = 45.0f;
    EXPECT_EQ(pose.JointsData[0].Position, Vec3::Zero());
    EXPECT_EQ(pose.Trajectory[2].FacingAngle, 0.0f);
}

TEST(OrvoUtility, CopyPoseLeavesTrackClipFavourAndUserTags)
{
    PoseData from(5, 1, 4, 0.3f, Vec3(1, 0, 0), 1, 2, 0.5f, ETags::Tag2, ETags::Tag3,
                  EGenericTags::PoseFavour, EUserTags::UserTag1, EOrvoAnimtype::BlendSpace);
    from.NextPoseId = 6;
    from.LastPoseId = 4;
    from.JointsData[0] = JointData(Vec3(1, 1, 1), Vec3(2, 2, 2));
    from.Trajectory[1] = TrajectoryPoint(Vec3(0, 0, 3), 30.0f);

    PoseData to;
    // These four fields get values before the copy so that an overwrite by CopyPose would show in
    // the checks at the end.
    to.TracksId = 9;
    to.PrimaryClipId = 8;
    to.FavourTags = ETags::Tag7;
    to.UserTags = EUserTags::UserTag9;
    OrvoUtility::CopyPose(from, to);

    EXPECT_EQ(to.PoseId, 5);
    EXPECT_EQ(to.AnimId, 1);
    EXPECT_EQ(to.NextPoseId, 6);
    EXPECT_EQ(to.LastPoseId, 4);
    EXPECT_EQ(to.Tags, ETags::Tag2);
    EXPECT_EQ(to.GenericTags, EGenericTags::PoseFavour);
    EXPECT_EQ(to.AnimType, EOrvoAnimtype::BlendSpace);
    // The target was default constructed, so CopyPose has to give it arrays of the source's size
    // before the elements can compare equal.
    EXPECT_EQ(to.JointsData, from.JointsData);
    EXPECT_EQ(to.Trajectory, from.Trajectory);
    EXPECT_EQ(to.TracksId, 9);
    EXPECT_EQ(to.PrimaryClipId, 8);
    EXPECT_EQ(to.FavourTags, ETags::Tag7);
    EXPECT_EQ(to.UserTags, EUserTags::UserTag9);

    // A target that already has arrays keeps them (no reallocation, same storage).
    const JointData* storage = to.JointsData.data();
    from.JointsData[0].Position = Vec3(5, 5, 5);
    OrvoUtility::CopyPose(from, to);
    // The same address together with the new value shows that the elements were written in place,
    // so a pointer taken into the target's array survives a repeated copy of the same size.
    EXPECT_EQ(to.JointsData.data(), storage);
    EXPECT_EQ(to.JointsData[0].Position, Vec3(5, 5, 5));
}

TEST(OrvoUtility, WrapAnimationTime)
{
    struct Case
    {
        float time;
        float length;
        float expected;
    };
    // Times outside the clip move by whole lengths: 2.5 - 2 = 0.5 and -2.3 + 3 = 0.7. A time equal
    // to the length stays there instead of becoming 0, which keeps the last frame of a clip
    // reachable.
    const Case cases[] = {
        {-0.3f, 1.0f, 0.7f}, {2.5f, 1.0f, 0.5f},  {1.0f, 1.0f, 1.0f},
        {0.0f, 1.0f, 0.0f},  {-1.0f, 1.0f, 1.0f},  // a whole negative cycle lands on the length, not on 0
        {-2.3f, 1.0f, 0.7f}, {0.4f, 0.0f, 0.4f},   // a zero-length clip leaves the time alone
    };
    for (const Case& c : cases)
    {
        // Wrapping subtracts and adds floats, so the result is compared with a tolerance and not
        // exactly.
        EXPECT_NEAR(OrvoUtility::WrapAnimationTime(c.time, c.length), c.expected, 1e-5f)
            << "time " << c.time << " length " << c.length;
    }
}

TEST(OrvoUtility, CountFlagsCountsBit31)
{
    EXPECT_EQ(OrvoUtility::CountFlags(ETags::None), 0u);
    // Reserved occupies bit 31, the sign bit of a 32-bit value, and counts like the other two
    // flags.
    EXPECT_EQ(OrvoUtility::CountFlags(ETags::Tag1 | ETags::Tag5 | ETags::Reserved), 3u);
    // The value -1 has all 32 bits set. A loop that shifted the signed value right until it
    // reached 0 would not end here, because the sign bit keeps being copied in.
    EXPECT_EQ(OrvoUtility::CountFlags(static_cast<ETags>(-1)), 32u);
}

TEST(TrajectoryPoint, LerpTakesTheShorterArcAndClampsTheStep)
{
    // From 170 to -170 the plain difference is -340 degrees, while the shorter way is +20. Half of
    // that gives 180; a plain blend would give 0 and face the opposite way.
    const TrajectoryPoint from(Vec3(0, 0, 0), 170.0f);
    const TrajectoryPoint to(Vec3(2, 0, 4), -170.0f);
    TrajectoryPoint result;
    TrajectoryPoint::Lerp(from, to, 0.5f, result);
    EXPECT_EQ(result.Position, Vec3(1, 0, 2));
    EXPECT_FLOAT_EQ(result.FacingAngle, 180.0f);
    // A step of 2 acts as 1 and a step of -1, further down, acts as 0, so a caller cannot
    // overshoot either end.
    TrajectoryPoint::Lerp(from, to, 2.0f, result);
    EXPECT_EQ(result.Position, Vec3(2, 0, 4));
    // The result is 170 + 20 = 190 and is not wrapped back to -170. Code that compares facing
    // angles must allow for values beyond 180.
    EXPECT_FLOAT_EQ(result.FacingAngle, 190.0f);
    TrajectoryPoint::Lerp(from, to, -1.0f, result);
    EXPECT_FLOAT_EQ(result.FacingAngle, 170.0f);
}

// The asset is neither copied nor moved, so fixtures fill one in place.
void FillNames(OrvoAnimData& data)
{
    // The position of a name in its list sets its value: entry i of a tag list stands for bit i,
    // and entry i of EventNames is event id i. Reordering a list changes the meaning of stored
    // tags and ids.
    data.TagNames = {"Stand", "Crouch", "Armed"};
    data.FavourTagNames = {"Left", "Right"};
    data.UserTagNames = {"Loud", "Quiet"};
    data.EventNames = {"Vault", "Climb"};
    // Three match bones mean three joints, which is the length the calibration tests expect for
    // the weight arrays.
    data.MatchBones = {1, 2, 3};
}

TEST(OrvoAnimData, NameLookups)
{
    OrvoAnimData data;
    FillNames(data);
    EXPECT_EQ(data.TagFromName("Armed"), ETags::Tag3);
    // "Armed" is at index 2, so its flag is 1 << 2 = 4.
    EXPECT_EQ(static_cast<int>(data.TagFromName("Armed")), 4);
    EXPECT_EQ(data.TagFromName("armed"), ETags::None);  // ordinal comparison
    EXPECT_EQ(data.TagFromName("Prone"), ETags::None);
    EXPECT_EQ(data.FavourTagFromName("Right"), ETags::Tag2);
    EXPECT_EQ(data.UserTagFromName("Quiet"), EUserTags::UserTag2);
    EXPECT_EQ(data.UserTagFromName("Silent"), EUserTags::None);
    EXPECT_EQ(data.EventIdFromName("Climb"), 1);
    // 0 is also the id of "Vault", so the return value alone does not tell an unknown name from
    // the first event.
    EXPECT_EQ(data.EventIdFromName("Swim"), 0);  // unknown names give 0, not -1
}

TEST(OrvoAnimData, TagNamesBeyondBit31GiveNone)
{
    OrvoAnimData data;
    // The 34 names use indices 0 to 33, which goes two past the last bit of a 32-bit flag value.
    for (int i = 0; i < 34; ++i)
    {
        data.UserTagNames.push_back("u" + std::to_string(i));
    }
    EXPECT_EQ(data.UserTagFromName("u31"), EUserTags::UserTag32);
    // Index 32 has no bit, and shifting a 32-bit value by 32 is undefined in C++, so the lookup
    // has to give None before it shifts.
    EXPECT_EQ(data.UserTagFromName("u32"), EUserTags::None);
}

TEST(OrvoAnimData, GetComplexAnimByKindAndRange)
{
    OrvoAnimData data;
    data.ClipsData = {ClipData(0, 4, 0, true)};
    data.Composites = {CompositeData(5, 9, 1, 2, 0.5f, 0.5f)};
    PoseData pose;
    pose.AnimType = EOrvoAnimtype::Clip;
    // AnimType picks the array and AnimId is a position in it. The composite is later found at
    // index 0 although it was built with 5 and 9 as its first arguments.
    pose.AnimId = 0;
    const IComplexAnimData* record = data.GetComplexAnim(pose);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->ComplexAnimType(), EComplexAnimType::Clip);
    pose.AnimType = EOrvoAnimtype::Composite;
    ASSERT_NE(data.GetComplexAnim(pose), nullptr);
    EXPECT_EQ(data.GetComplexAnim(pose)->ComplexAnimType(), EComplexAnimType::Composite);
    pose.AnimId = 1;  // past the array
    EXPECT_EQ(data.GetComplexAnim(pose), nullptr);
    // Index 0 would be valid in the clip and composite arrays, but an idle set has no record to
    // return, so the kind alone decides and the result is null.
    pose.AnimType = EOrvoAnimtype::IdleSet;
    pose.AnimId = 0;
    EXPECT_EQ(data.GetComplexAnim(pose), nullptr);
    pose.AnimType = EOrvoAnimtype::BlendSpace;  // no blend spaces in this database
    EXPECT_EQ(data.GetComplexAnim(pose), nullptr);
}

TEST(OrvoAnimData, ResetAllDataDropsReferencedArrays)
{
    OrvoAnimData data;
    FillNames(data);
    data.PosePredictionTimes = {-0.2f, 0.5f};
    data.LeftFootSteps.emplace_back(0, 1);
    data.RightFootSteps.emplace_back(0, 1);
    data.Poses.resize(2);
    data.ResetAllData();
    EXPECT_TRUE(data.PosePredictionTimes.empty());
    EXPECT_TRUE(data.MatchBones.empty());
    EXPECT_TRUE(data.LeftFootSteps.empty());
    EXPECT_TRUE(data.RightFootSteps.empty());
    // Poses are kept in spite of the method's name, so code that needs an empty pose list has to
    // clear it separately.
    EXPECT_EQ(data.Poses.size(), 2u);
}

TEST(CalibrationData, DefaultsAndInitialize)
{
    const CalibrationData defaults;
    EXPECT_FLOAT_EQ(defaults.PoseTrajectoryRatio, 0.6f);
    EXPECT_FLOAT_EQ(defaults.PoseVelocityWeight, 3.0f);
    EXPECT_FLOAT_EQ(defaults.PoseAspectMultiplier, 1.0f);
    EXPECT_FLOAT_EQ(defaults.PoseResultantVelocityMultiplier, 0.2f);
    EXPECT_FLOAT_EQ(defaults.TrajPosMultiplier, 5.0f);
    EXPECT_FLOAT_EQ(defaults.TrajFAngleMultiplier, 0.04f);
    // The joint weights stay empty until Initialize or Validate learns the joint count from a
    // database.
    EXPECT_TRUE(defaults.JointPositionWeights.empty());

    OrvoAnimData data;
    FillNames(data);
    CalibrationData set;
    set.Initialize("Fast", &data);
    EXPECT_EQ(set.CalibrationName, "Fast");
    // Each of the three match bones gets the default pair: position weight 3 and velocity weight
    // 1.
    EXPECT_EQ(set.JointPositionWeights, (std::vector<float>{3, 3, 3}));
    EXPECT_EQ(set.JointVelocityWeights, (std::vector<float>{1, 1, 1}));
}

TEST(CalibrationData, NullDatabaseLogsAndKeepsWeights)
{
    const char* const k_text = "Error: Trying to construct calibration data with null OrvoAnimData";
    CalibrationData set;
    // 7 and 8 differ from the defaults 3 and 1, so a reset of the weights would be noticed.
    set.JointPositionWeights = {7};
    set.JointVelocityWeights = {8};
    engine::LogCapture log;
    set.Initialize("Named", nullptr);
    set.Validate(nullptr);
    EXPECT_EQ(log.Texts(engine::LogLevel::Error), (std::vector<std::string>{k_text, k_text}));
    // The count covers every level, so the two errors, one from each call, are all that was
    // logged.
    EXPECT_EQ(log.Count(), 2u);
    // Initialize stores the name even when the database is null; only the weights are left alone.
    EXPECT_EQ(set.CalibrationName, "Named");
    EXPECT_EQ(set.JointPositionWeights, (std::vector<float>{7}));
    EXPECT_EQ(set.JointVelocityWeights, (std::vector<float>{8}));
}

TEST(CalibrationData, ValidateResizesToTheJointCount)
{
    OrvoAnimData data;  // three match bones
    FillNames(data);
    struct Case
    {
        std::vector<float> positions;
        std::vector<float> velocities;
        std::vector<float> expectedPositions;
        std::vector<float> expectedVelocities;
    };
    const Case cases[] = {
        {{5, 6}, {0.5f, 0.6f}, {5, 6, 3}, {0.5f, 0.6f, 1}},  // grows: old pairs kept, (3, 1) added
        {{5, 6, 7, 8}, {1, 2, 3, 4}, {5, 6, 7}, {1, 2, 3}},  // shrinks
        {{5, 6, 7}, {9, 9, 9}, {5, 6, 7}, {9, 9, 9}},        // right length: unchanged
        // Positions fit but velocities do not: the velocities are rebuilt without reading past
        // their end.
        {{5, 6, 7}, {2}, {5, 6, 7}, {2, 1, 1}},
    };
    for (const Case& c : cases)
    {
        CalibrationData set;
        set.JointPositionWeights = c.positions;
        set.JointVelocityWeights = c.velocities;
        // Validate changes the set in place and takes the target length, 3, from the database's
        // match bones.
        set.Validate(&data);
        EXPECT_EQ(set.JointPositionWeights, c.expectedPositions);
        EXPECT_EQ(set.JointVelocityWeights, c.expectedVelocities);
    }
}

TEST(OrvoAnimData, InitializeCalibration)
{
    OrvoAnimData data;
    FillNames(data);
    // An empty source list still produces one default set, so CalibrationSets[0] exists after this
    // call.
    data.InitializeCalibration({});
    ASSERT_EQ(data.CalibrationSets.size(), 1u);
    EXPECT_EQ(data.CalibrationSets[0].CalibrationName, "Calibration 0");
    EXPECT_EQ(data.CalibrationSets[0].JointPositionWeights, (std::vector<float>{3, 3, 3}));
    EXPECT_EQ(data.CalibrationSets[0].JointVelocityWeights, (std::vector<float>{1, 1, 1}));

    std::vector<CalibrationData> sources(2);
    sources[0].CalibrationName = "A";
    sources[0].TrajPosMultiplier = 9.0f;
    sources[0].JointPositionWeights = {4};
    sources[0].JointVelocityWeights = {2};
    sources[1].CalibrationName = "B";
    // The call replaces the earlier "Calibration 0" set, which is why the size is 2 and not 3.
    data.InitializeCalibration(sources);
    ASSERT_EQ(data.CalibrationSets.size(), 2u);
    EXPECT_EQ(data.CalibrationSets[0].CalibrationName, "A");
    EXPECT_FLOAT_EQ(data.CalibrationSets[0].TrajPosMultiplier, 9.0f);
    // Each copied set is fitted to the joint count: {4} keeps its value and is padded with 3. The
    // second source has no joint weights at all and receives the full defaults.
    EXPECT_EQ(data.CalibrationSets[0].JointPositionWeights, (std::vector<float>{4, 3, 3}));
    EXPECT_EQ(data.CalibrationSets[1].JointVelocityWeights, (std::vector<float>{1, 1, 1}));
    // The sources are copies, not aliases.
    EXPECT_EQ(sources[0].JointPositionWeights, (std::vector<float>{4}));
}

}  // namespace
}  // namespace Orvo
