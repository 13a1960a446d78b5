// The database file: a bake survives the trip through the file unchanged, and every broken
// invariant, truncation and header fault is rejected with one line naming the file and the fault.

#include <gtest/gtest.h>
#include <unistd.h>

#include "animation/records/PoseMask.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>

#include <nlohmann/json.hpp>

#include "animation/events/EventData.h"
#include "animation/records/DatabaseFile.h"
#include "engine/animation/Clip.h"
#include "engine/core/Log.h"
#include "tests/tools/baker/BakeFixture.h"
#include "tools/baker/bake/BakeOutput.h"
#include "tools/baker/bake/DefaultDatabase.h"
#include "tools/baker/database/DatabaseDump.h"
#include "tools/baker/database/DatabaseWriter.h"

namespace
{
using Orvo::AnimDatabase;
using Orvo::DatabaseFile;
using OrvoBake::DatabaseWriter;

// Encodes in memory, so tests can break or patch the bytes before parsing. It must also accept
// unsound databases: the invariant test passes its broken copies through here and expects the
// refusal to come from Parse.
std::vector<std::uint8_t> Bytes(const AnimDatabase& a_db)
{
    return DatabaseWriter::Serialize(a_db);
}

// A deep copy through the file format (timed clips).
AnimDatabase Copy(const AnimDatabase& a_db)
{
    std::string why;
    // TimedClip makes the clips from the stored references alone, so the copy needs no clip assets
    // on disk. Such clips have a length and a loop flag to compare, while joint data has to come
    // from the asset files.
    auto copy = DatabaseFile::Parse(Bytes(a_db), "copy", why, DatabaseFile::TimedClip);
    EXPECT_TRUE(copy.has_value()) << why;
    return std::move(*copy);
}

// Compares field by field, so a failure points at the record that changed. Every size is asserted
// before its loop, because the loop indexes both sides with the count of the first. A fatal
// assertion leaves only this helper; the calling test carries on after it.
void ExpectSame(const AnimDatabase& a_a, const AnimDatabase& a_b)
{
    const Orvo::OrvoAnimData& a = *a_a.data;
    const Orvo::OrvoAnimData& b = *a_b.data;
    EXPECT_EQ(a.StartPoseId, b.StartPoseId);
    EXPECT_EQ(a.PoseInterval, b.PoseInterval);
    EXPECT_EQ(a.PosePredictionTimes, b.PosePredictionTimes);
    EXPECT_EQ(a.MatchBones, b.MatchBones);
    EXPECT_EQ(a.MatchBonesGeneric, b.MatchBonesGeneric);
    EXPECT_EQ(a.GetBonesByName, b.GetBonesByName);
    EXPECT_EQ(a.PoseUtilisationLevel, b.PoseUtilisationLevel);
    ASSERT_EQ(a.Poses.size(), b.Poses.size());
    for (std::size_t i = 0; i < a.Poses.size(); ++i)
    {
        // Fatal on purpose: a shift in the pose layout would otherwise print a failure for every
        // later pose.
        ASSERT_EQ(a.Poses[i], b.Poses[i]) << "pose " << i;
    }
    EXPECT_EQ(a_a.clips, a_b.clips);
    ASSERT_EQ(a.Clips.size(), b.Clips.size());
    for (std::size_t i = 0; i < a.Clips.size(); ++i)
    {
        // Clips are rebuilt by a resolver rather than read back as stored values, so their length
        // gets a small tolerance. The floats stored in the records themselves are compared
        // exactly.
        EXPECT_NEAR(a.Clips[i]->Length(), b.Clips[i]->Length(), 1e-6f);
        EXPECT_EQ(a.Clips[i]->IsLooping(), b.Clips[i]->IsLooping());
    }
    ASSERT_EQ(a.ClipsData.size(), b.ClipsData.size());
    for (std::size_t i = 0; i < a.ClipsData.size(); ++i)
    {
        EXPECT_EQ(a.ClipsData[i].StartPoseId, b.ClipsData[i].StartPoseId);
        EXPECT_EQ(a.ClipsData[i].EndPoseId, b.ClipsData[i].EndPoseId);
        EXPECT_EQ(a.ClipsData[i].ClipId, b.ClipsData[i].ClipId);
        EXPECT_EQ(a.ClipsData[i].IsLooping, b.ClipsData[i].IsLooping);
    }
    ASSERT_EQ(a.Composites.size(), b.Composites.size());
    for (std::size_t i = 0; i < a.Composites.size(); ++i)
    {
        const auto& x = a.Composites[i];
        const auto& y = b.Composites[i];
        // The tied tuples hold references, so nothing is copied, and a difference in any listed
        // field fails the record. A field newly added to the record must be added to both sides
        // here, or its loss in the file goes unnoticed.
        EXPECT_EQ(std::tie(x.StartPoseId, x.EndPoseId, x.ClipIdA, x.ClipIdB, x.ClipALength, x.ClipBLength,
                           x.Length),
                  std::tie(y.StartPoseId, y.EndPoseId, y.ClipIdA, y.ClipIdB, y.ClipALength, y.ClipBLength,
                           y.Length));
    }
    ASSERT_EQ(a.BlendSpaces.size(), b.BlendSpaces.size());
    for (std::size_t i = 0; i < a.BlendSpaces.size(); ++i)
    {
        const auto& x = a.BlendSpaces[i];
        const auto& y = b.BlendSpaces[i];
        EXPECT_EQ(std::tie(x.StartPoseId, x.EndPoseId, x.NormalizeTime, x.ClipIds),
                  std::tie(y.StartPoseId, y.EndPoseId, y.NormalizeTime, y.ClipIds));
        EXPECT_EQ(x.Positions, y.Positions);
        EXPECT_EQ(x.Magnitude, y.Magnitude);
        EXPECT_EQ(x.Smoothing, y.Smoothing);
    }
    ASSERT_EQ(a.BlendClips.size(), b.BlendClips.size());
    for (std::size_t i = 0; i < a.BlendClips.size(); ++i)
    {
        const auto& x = a.BlendClips[i];
        const auto& y = b.BlendClips[i];
        EXPECT_EQ(std::tie(x.StartPoseId, x.EndPoseId, x.NormalizeTime, x.ClipIds, x.Weightings),
                  std::tie(y.StartPoseId, y.EndPoseId, y.NormalizeTime, y.ClipIds, y.Weightings));
    }
    ASSERT_EQ(a.IdleSets.size(), b.IdleSets.size());
    for (std::size_t i = 0; i < a.IdleSets.size(); ++i)
    {
        const auto& x = a.IdleSets[i];
        const auto& y = b.IdleSets[i];
        EXPECT_EQ(std::tie(x.Tags, x.PrimaryClipId, x.TransitionClipIds, x.SecondaryClipIds, x.PrimaryPoseIds,
                           x.TransitionPoseIds, x.SecondaryPoseIds, x.MinLoops, x.MaxLoops),
                  std::tie(y.Tags, y.PrimaryClipId, y.TransitionClipIds, y.SecondaryClipIds, y.PrimaryPoseIds,
                           y.TransitionPoseIds, y.SecondaryPoseIds, y.MinLoops, y.MaxLoops));
    }
    ASSERT_EQ(a.CalibrationSets.size(), b.CalibrationSets.size());
    for (std::size_t i = 0; i < a.CalibrationSets.size(); ++i)
    {
        const auto& x = a.CalibrationSets[i];
        const auto& y = b.CalibrationSets[i];
        EXPECT_EQ(std::tie(x.CalibrationName, x.PoseTrajectoryRatio, x.PoseVelocityWeight,
                           x.PoseAspectMultiplier, x.PoseResultantVelocityMultiplier, x.TrajPosMultiplier,
                           x.TrajFAngleMultiplier, x.JointPositionWeights, x.JointVelocityWeights),
                  std::tie(y.CalibrationName, y.PoseTrajectoryRatio, y.PoseVelocityWeight,
                           y.PoseAspectMultiplier, y.PoseResultantVelocityMultiplier, y.TrajPosMultiplier,
                           y.TrajFAngleMultiplier, y.JointPositionWeights, y.JointVelocityWeights));
    }
    EXPECT_EQ(a.EventNames, b.EventNames);
    EXPECT_EQ(a.TagNames, b.TagNames);
    EXPECT_EQ(a.FavourTagNames, b.FavourTagNames);
    EXPECT_EQ(a.UserTagNames, b.UserTagNames);
    // Pass 0 compares the left foot's tracks and pass 1 the right foot's, with the same checks for
    // both.
    for (int side = 0; side < 2; ++side)
    {
        const auto& x = side == 0 ? a.LeftFootSteps : a.RightFootSteps;
        const auto& y = side == 0 ? b.LeftFootSteps : b.RightFootSteps;
        ASSERT_EQ(x.size(), y.size());
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            EXPECT_EQ(x[i].TrackId, y[i].TrackId);
            EXPECT_EQ(x[i].Tags, y[i].Tags);
            EXPECT_EQ(x[i].FootSteps, y[i].FootSteps);
        }
    }
    ASSERT_EQ(a.Events.size(), b.Events.size());
    for (std::size_t i = 0; i < a.Events.size(); ++i)
    {
        // Dereferenced because each database holds its own event objects after a parse; comparing
        // the pointers would fail even for equal events.
        EXPECT_EQ(*a.Events[i], *b.Events[i]) << "event " << i;
    }
    EXPECT_EQ(a_a.poseUtilisation, a_b.poseUtilisation);
}

// Event records are shared read-only; a test edits a private copy.
Orvo::EventData& Editable(AnimDatabase& a_db, std::size_t a_i)
{
    // Replaces the event in slot a_i with a fresh copy and returns that copy for editing. Other
    // holders of the old record don't see the edit. The reference is taken before the move and
    // stays valid while the slot keeps the object, since moving a shared_ptr doesn't move what it
    // points to.
    auto copy = std::make_shared<Orvo::EventData>(*a_db.data->Events[a_i]);
    Orvo::EventData& ref = *copy;
    a_db.data->Events[a_i] = std::move(copy);
    return ref;
}

// Gives each test an empty folder of its own. GoogleTest builds a new fixture object per test, so
// no path or file carries over from one test to the next.
class DatabaseFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir =
            std::filesystem::temp_directory_path() /
            ("orvo_baker_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
             std::to_string(::getpid()));  // builds of several presets may run their tests at once
        // Clears what an aborted run with the same test name and process id may have left, since
        // TearDown doesn't run after a crash. A folder that doesn't exist is no error for
        // remove_all.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    // Runs even when a fatal assertion ended the test body early, so a failed test leaves no
    // folder behind.
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::filesystem::path m_dir;
};

// Takes the full path a real bake takes: BakeOutput writes the database with its clip assets, and
// Load resolves those assets again. The tests that pass TimedClip skip the second half.
TEST_F(DatabaseFileTest, RoundTripKeepsEveryRecord)
{
    const AnimDatabase& db = bakertest::DefaultDatabase();
    // Guards the value of the comparison: a nearly empty bake would come back equal too, and pose
    // 3 below has to exist.
    ASSERT_GT(db.data->Poses.size(), 100u);
    AnimDatabase withMask = Copy(db);
    // The mask needs one entry per pose, or the file is refused. All entries but one stay zero, so
    // the count of used poses can be checked below.
    withMask.poseUtilisation.assign(withMask.data->Poses.size(), 0);
    withMask.poseUtilisation[3] = 7;
    withMask.data->PoseUtilisationLevel = 2;
    withMask.data->Clips = db.data->Clips;  // the runtime clips, which the writer stores as assets

    // Through the file on disk, with the clip assets resolved from their files.
    const auto path = m_dir / "default.orvodb";
    ASSERT_TRUE(OrvoBake::BakeOutput::Write(bakertest::ProceduralPlan(), withMask, path));
    // Without a resolver argument, Load reads the clip asset files, so this also proves that the
    // stored references lead to them.
    auto loaded = DatabaseFile::Load(path);
    ASSERT_TRUE(loaded.has_value());
    // The clip assets were written into the database's own folder, and the references say so.
    for (Orvo::ClipReference& ref : withMask.clips)
    {
        // rfind with position 0 can only match at the start, so this asks whether the path begins
        // with "clips/".
        EXPECT_EQ(ref.path.rfind("clips/", 0), 0u) << ref.path;
        // Brings the expected side in line with what was written. The six characters of "clips/"
        // give way to the folder named after the database, so "clips/walk.orvoclip" becomes
        // "default.clips/walk.orvoclip". Without this, ExpectSame would report every clip
        // reference as changed.
        ref.path = "default.clips/" + ref.path.substr(6);
    }
    EXPECT_TRUE(std::filesystem::exists(m_dir / "default.clips" / "walk.orvoclip"));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "default.clips" / "humanoid.orvoskel"));
    ExpectSame(withMask, *loaded);
    // The stored counts are the runtime's pose mask, bound to the loaded database.
    ASSERT_NE(loaded->data->poseMask, nullptr);
    // Compares addresses: the mask must point at the data object it was loaded with, not at an
    // equal one elsewhere.
    EXPECT_EQ(loaded->data->poseMask->TargetAnimData, loaded->data.get());
    EXPECT_EQ(loaded->data->poseMask->PoseUtilisation, withMask.poseUtilisation);
    // Counts poses with a non-zero entry, not the sum of the entries: only pose 3 is set, so the
    // result is 1 although its value is 7.
    EXPECT_EQ(loaded->data->poseMask->UsedPoseCount, 1);
    // The runtime clips came from the assets: they carry joint data.
    const int walk = bakertest::ClipId(*loaded, "walk");
    // Fatal, because a negative index would turn into a huge one in the cast below.
    ASSERT_GE(walk, 0);
    EXPECT_EQ(loaded->data->Clips[static_cast<std::size_t>(walk)]->JointCount(),
              bakertest::ProceduralSet().skeleton.JointCount());
    // Nothing but the database and its assets is left behind (no temporary files).
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir))
    {
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

// "-o DIR" and "-o ''" used to fail only after every clip asset had been written.
TEST_F(DatabaseFileTest, AnOutputThatIsNoFileNameWritesNothing)
{
    const OrvoBake::BakePlan& plan = bakertest::ProceduralPlan();
    // The first path is a folder that exists and the second is empty. Neither ends in a name the
    // database could be stored under.
    for (const std::filesystem::path& out : {m_dir, std::filesystem::path()})
    {
        engine::LogCapture log;
        EXPECT_FALSE(OrvoBake::BakeOutput::Write(plan, bakertest::DefaultDatabase(), out));
        ASSERT_EQ(log.Count(engine::LogLevel::Error), 1u);
        EXPECT_NE(log.Lines()[0].text.find("not a file name"), std::string::npos) << log.Lines()[0].text;
        // Shows that the name is checked before the assets are written: no clip folder may appear
        // in the test folder.
        EXPECT_TRUE(std::filesystem::is_empty(m_dir));
    }
}

// A sound file is written first and a broken database is then written to the same path. The
// refusal must leave the first file in place and loadable.
TEST_F(DatabaseFileTest, WriterRefusesAnInvalidDatabaseAndKeepsTheOldFile)
{
    const auto path = m_dir / "db.orvodb";
    ASSERT_TRUE(DatabaseWriter::Write(bakertest::DefaultDatabase(), path));
    const auto before = std::filesystem::file_size(path);
    AnimDatabase bad = Copy(bakertest::DefaultDatabase());
    bad.data->Poses[0].NextPoseId = -5;
    // Starts after the first write, so the single line expected below can only come from the
    // refused one.
    engine::LogCapture log;
    EXPECT_FALSE(DatabaseWriter::Write(bad, path));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_NE(log.Lines()[0].text.find("pose 0: NextPoseId -5 outside"), std::string::npos)
        << log.Lines()[0].text;
    EXPECT_EQ(std::filesystem::file_size(path), before);
    // An equal size alone wouldn't show that the content survived, so the old file is loaded as
    // well. TimedClip is passed so that the result doesn't depend on clip assets.
    EXPECT_TRUE(DatabaseFile::Load(path, DatabaseFile::TimedClip).has_value());
}

// Each case breaks one invariant of an otherwise sound database.
TEST_F(DatabaseFileTest, RejectsEveryBrokenInvariantWithItsProblem)
{
    // Pairs a change with the part of the message it must cause. The numbers in the messages come
    // from the default bake, such as 3 match bones, 6 prediction times and 6 events, so a change
    // to the default data can require new numbers here.
    struct Case
    {
        const char* expected;
        std::function<void(AnimDatabase&)> breakIt;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each change should break just the rule it names. The tests look for one particular problem,
    // so a change that also broke a rule checked earlier would produce another message and fail
    // the case.
    const Case cases[] = {
        {"pose 5: NextPoseId 100000 outside", [](AnimDatabase& d) { d.data->Poses[5].NextPoseId = 100000; }},
        {"pose 6: LastPoseId -1 outside", [](AnimDatabase& d) { d.data->Poses[6].LastPoseId = -1; }},
        {"pose 7: PoseId is 8", [](AnimDatabase& d) { d.data->Poses[7].PoseId = 8; }},
        {"pose 8: 2 joints for 3 match bones",
         [](AnimDatabase& d) { d.data->Poses[8].JointsData.pop_back(); }},
        {"pose 9: 7 trajectory points for 6",
         [](AnimDatabase& d) { d.data->Poses[9].Trajectory.emplace_back(); }},
        {"pose 10: PrimaryClipId 999 outside",
         [](AnimDatabase& d) { d.data->Poses[10].PrimaryClipId = 999; }},
        {"pose 11: clip record AnimId 999 outside",
         [](AnimDatabase& d)
         {
             // The type decides which record table AnimId points into. It is set to Clip first, so
             // that 999 is checked against the clip records whatever pose 11 held before.
             d.data->Poses[11].AnimType = Orvo::EOrvoAnimtype::Clip;
             d.data->Poses[11].AnimId = 999;
         }},
        {"pose 12: TracksId 999 outside", [](AnimDatabase& d) { d.data->Poses[12].TracksId = 999; }},
        {"pose 13: AnimType 5 has no records",
         [](AnimDatabase& d) { d.data->Poses[13].AnimType = Orvo::EOrvoAnimtype::Sequence; }},
        {"pose 14: joint value not finite",
         [nan](AnimDatabase& d) { d.data->Poses[14].JointsData[1].Velocity.y = nan; }},
        {"MatchBones has 0 entries", [](AnimDatabase& d) { d.data->MatchBones.clear(); }},
        {"MatchBones has 9 entries", [](AnimDatabase& d) { d.data->MatchBones.resize(9); }},
        {"PosePredictionTimes has 0 entries", [](AnimDatabase& d) { d.data->PosePredictionTimes.clear(); }},
        {"PosePredictionTimes has 13 entries",
         [](AnimDatabase& d)
         {
             d.data->PosePredictionTimes.clear();
             for (int i = 0; i < 13; ++i)
             {
                 // The 13 times run upward from 0.1 to 1.3, so they are finite and in order and
                 // only their number is wrong.
                 d.data->PosePredictionTimes.push_back(0.1f * static_cast<float>(i + 1));
             }
         }},
        {"prediction times not ascending at entry 2",
         [](AnimDatabase& d) { d.data->PosePredictionTimes[2] = -0.5f; }},
        {"PoseInterval 0 is not positive", [](AnimDatabase& d) { d.data->PoseInterval = 0.0f; }},
        {"StartPoseId -1 outside", [](AnimDatabase& d) { d.data->StartPoseId = -1; }},
        {"pose mask has 3 entries for",
         [](AnimDatabase& d) {
             // Three entries can't match a database with one entry per pose; the pose count is
             // left out of the expected text.
             d.poseUtilisation = {1, 2, 3};
         }},
        {"idle set 0: primary pose 5000 outside",
         [](AnimDatabase& d) { d.data->IdleSets[0].PrimaryPoseIds[0] = 5000; }},
        {"idle set 0: 3 secondary clips and 2 secondary poses",
         [](AnimDatabase& d) { d.data->IdleSets[0].SecondaryPoseIds.pop_back(); }},
        {"idle set 1: loops 3 to 2", [](AnimDatabase& d) { d.data->IdleSets[1].MinLoops = 3; }},
        {"blend space 0: clip 1 77 outside", [](AnimDatabase& d) { d.data->BlendSpaces[0].ClipIds[1] = 77; }},
        {"blended clip 0: 2 clips and 1 weightings",
         [](AnimDatabase& d) { d.data->BlendClips[0].Weightings.pop_back(); }},
        {"composite 0: ClipIdB 90 outside", [](AnimDatabase& d) { d.data->Composites[0].ClipIdB = 90; }},
        {"clip record 2: EndPoseId 100000 outside",
         [](AnimDatabase& d) { d.data->ClipsData[2].EndPoseId = 100000; }},
        {"calibration set 0: 2 position and 3 velocity weights",
         [](AnimDatabase& d) { d.data->CalibrationSets[0].JointPositionWeights.pop_back(); }},
        {"no calibration sets", [](AnimDatabase& d) { d.data->CalibrationSets.clear(); }},
        {"31 required tag names", [](AnimDatabase& d) { d.data->TagNames.resize(31); }},
        {"left foot-step track 1: step 0 pace 9", [](AnimDatabase& d)
         { d.data->LeftFootSteps[1].FootSteps[0].Pace = static_cast<Orvo::EFootstepPace>(9); }},
        {"clip 4 (walk_slow): length 0", [](AnimDatabase& d) { d.clips[4].length = 0.0f; }},
        {"event 1: EventId 6 outside [0, 6)", [](AnimDatabase& d) { Editable(d, 1).EventId = 6; }},
        {"event 0: StartPoseId 100000 outside", [](AnimDatabase& d) { Editable(d, 0).StartPoseId = 100000; }},
        {"event 0: 1 root offsets for 2 contacts",
         [](AnimDatabase& d) { Editable(d, 0).RootContactOffset.pop_back(); }},
        {"event 1: 1 sub-event offsets for 1 contacts",
         [](AnimDatabase& d) { Editable(d, 1).SubEventContactOffsets.emplace_back(); }},
        {"event 0: phase durations do not add up", [](AnimDatabase& d) { Editable(d, 0).Length += 1.0f; }},
        {"entry poses from pose",
         [](AnimDatabase& d)
         {
             Orvo::EventData& e = Editable(d, 1);
             // The start pose itself is in range, so the plain range check passes. With 500 poses
             // it would be 498, which leaves only poses 498 and 499, too few for the event's run
             // of entry poses.
             e.StartPoseId = static_cast<std::int32_t>(d.data->Poses.size()) - 2;
         }},
        {"event 0: value not finite",
         [nan](AnimDatabase& d) { Editable(d, 0).WarpingLookupTable[3].Time = nan; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        // A fresh deep copy per case, so that one broken rule neither reaches the next case nor
        // the shared default database.
        AnimDatabase db = Copy(bakertest::DefaultDatabase());
        c.breakIt(db);
        std::string why;
        // The name is only a label for the message here, since the bytes come from memory and no
        // such file is opened.
        EXPECT_FALSE(DatabaseFile::Parse(Bytes(db), "bad.orvodb", why, DatabaseFile::TimedClip).has_value());
        EXPECT_EQ(why.rfind("bad.orvodb: ", 0), 0u) << why;
        EXPECT_NE(why.find(c.expected), std::string::npos) << why;
    }
}

// Recomputes the checksum after a deliberate edit, so the parser looks past it.
void Reseal(std::vector<std::uint8_t>& a_bytes)
{
    // The checksum covers everything behind the header, including the section table, and is stored
    // in the header at byte 24. Edits to the header's own fields, such as the version at 8 or the
    // section count at 12, therefore need no new checksum, while edits to table entries or section
    // data do.
    const std::uint32_t crc = DatabaseFile::Crc32(std::span(a_bytes).subspan(Orvo::k_databaseHeaderSize));
    std::memcpy(a_bytes.data() + 24, &crc, 4);
}

// Overwrites four bytes in place in the machine's byte order. memcpy allows any alignment, but
// nothing checks the range: a_at + 4 must not exceed the size.
void PutU32(std::vector<std::uint8_t>& a_bytes, std::size_t a_at, std::uint32_t a_v)
{
    std::memcpy(a_bytes.data() + a_at, &a_v, 4);
}
void PutU64(std::vector<std::uint8_t>& a_bytes, std::size_t a_at, std::uint64_t a_v)
{
    std::memcpy(a_bytes.data() + a_at, &a_v, 8);
}
std::uint64_t GetU64(const std::vector<std::uint8_t>& a_bytes, std::size_t a_at)
{
    std::uint64_t v = 0;
    std::memcpy(&v, a_bytes.data() + a_at, 8);
    return v;
}
// Offset of section a_id's table entry (sections are written in id order).
std::size_t Entry(int a_id)
{
    // Ids start at 1 and an entry takes 24 bytes, so Entry(1) is the first byte after the header
    // and Entry(4) lies 72 bytes further on. Within an entry, the id is at 0, the section's file
    // offset at 8 and its size at 16. The cases below use 1 for Meta, 2 for Names, 3 for Clips and
    // 4 for Poses.
    return Orvo::k_databaseHeaderSize + static_cast<std::size_t>(a_id - 1) * 24;
}

TEST_F(DatabaseFileTest, RejectsDamagedFilesWithOneLineNamingTheFile)
{
    const std::vector<std::uint8_t> good = Bytes(bakertest::DefaultDatabase());
    struct Case
    {
        const char* expected;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    // Cases that don't call Reseal either change the header or are meant to be stopped by the size
    // or checksum test. The others reseal so that the parser gets as far as the section checks.
    const Case cases[] = {
        {"shorter than the header", [](auto& b) { b.resize(20); }},
        {"empty: file of 0 bytes", [](auto& b) { b.clear(); }},
        {"bad magic", [](auto& b) { b[0] = 'X'; }},
        {"version 2 is not supported", [](auto& b) { PutU32(b, 8, 2); }},
        {"(truncated?)", [](auto& b) { b.resize(b.size() / 2); }},
        {"(truncated?)", [](auto& b) { b.resize(b.size() - 1); }},
        {"checksum mismatch", [](auto& b) { b[b.size() / 2] ^= 0x40; }},
        {"section table of 1000 entries", [](auto& b) { PutU32(b, 12, 1000); }},
        {"unknown section id 77",
         [](auto& b)
         {
             PutU32(b, Entry(2), 77);
             Reseal(b);
         }},
        {"section Poses lies outside the file",
         [](auto& b)
         {
             // A size equal to the whole file must run past the end, because the section starts
             // behind the header and the table.
             PutU64(b, Entry(4) + 16, b.size());
             Reseal(b);
         }},
        {"missing section Poses",
         [](auto& b)
         {
             // The count sits in the header, outside the checksum, so no Reseal is needed.
             PutU32(b, 12, 3);  // only Meta, Names and Clips remain in the table
         }},
        {"Poses section: trajectory point count 6 exceeds the data left",
         [](auto& b)
         {
             // Cuts ten bytes off the end of the section as the table describes it, while the file
             // keeps its length. The last pose then announces 6 trajectory points with too few
             // bytes left to hold them.
             PutU64(b, Entry(4) + 16, GetU64(b, Entry(4) + 16) - 10);
             Reseal(b);
         }},
        {"Meta section: truncated at offset 4 (4 bytes needed, 0 left)",
         [](auto& b)
         {
             // Four bytes are enough for the first read only; the next one starts at offset 4 and
             // finds nothing left.
             PutU64(b, Entry(1) + 16, 4);
             Reseal(b);
         }},
        {"Poses section: pose count 4294967295 exceeds the data left",
         [](auto& b)
         {
             // The section begins with its pose count. The largest 32-bit value, 4294967295, has
             // to be refused by comparing it with the bytes that remain.
             PutU32(b, static_cast<std::size_t>(GetU64(b, Entry(4) + 8)), 0xFFFFFFFFu);
             Reseal(b);
         }},
        // 1e10 s made the timed clip's frame count overflow an int (undefined behaviour).
        {"clip 0 (idle): length 1e+10 s at 30 frames per second is more than 16777216 frames",
         [](auto& b)
         {
             // Clips section: count, then the first clip's name and path strings, then its length.
             std::size_t at = static_cast<std::size_t>(GetU64(b, Entry(3) + 8)) + 4;
             // Steps over two strings, each stored as a 32-bit size followed by its characters.
             // The name "idle" takes 4 + 4 = 8 bytes. Afterwards the offset stands on the clip's
             // length.
             for (int text = 0; text < 2; ++text)
             {
                 std::uint32_t size = 0;
                 std::memcpy(&size, b.data() + at, 4);
                 at += 4 + size;
             }
             // At 30 frames per second this makes 3e11 frames, far above both the limit of
             // 16777216 and the largest 32-bit int, 2147483647.
             const float length = 1e10f;
             std::memcpy(b.data() + at, &length, 4);
             Reseal(b);
         }},
        {"Meta section: 4 unread bytes at the end",
         [](auto& b)
         {
             // Grow Meta over the first bytes of Names.
             PutU64(b, Entry(1) + 16, GetU64(b, Entry(1) + 16) + 4);
             Reseal(b);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        const auto path = m_dir / "damaged.orvodb";
        {
            // The inner block closes the stream before Load opens the file, so all bytes have been
            // flushed. Truncating matters because the cases share one path and some files are
            // shorter than the one before.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
        // A new capture per case, so the count of one error belongs to this file alone.
        engine::LogCapture log;
        EXPECT_FALSE(DatabaseFile::Load(path, DatabaseFile::TimedClip).has_value());
        ASSERT_EQ(log.Count(engine::LogLevel::Error), 1u);
        const std::string line = log.Texts(engine::LogLevel::Error)[0];
        EXPECT_EQ(line.rfind(path.string() + ": ", 0), 0u) << line;
        // The "empty: " label only makes the case easier to recognise in the trace and isn't part
        // of the logged message. Its seven characters are dropped, which leaves "file of 0 bytes"
        // to search for.
        const std::string expected =
            std::string(c.expected).rfind("empty: ", 0) == 0 ? std::string(c.expected).substr(7) : c.expected;
        EXPECT_NE(line.find(expected), std::string::npos) << line;
    }
}

// Three loads that must fail share one capture, which is cleared before each later load so that
// the count of one line covers that load only.
TEST_F(DatabaseFileTest, MissingFilesAndChangedClipAssetsAreRejected)
{
    engine::LogCapture log;
    EXPECT_FALSE(DatabaseFile::Load(m_dir / "nothing.orvodb").has_value());
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_NE(log.Lines()[0].text.find("nothing.orvodb: cannot read the file"), std::string::npos);

    // A database whose clip asset is gone is rejected by the asset resolver.
    const auto path = m_dir / "db.orvodb";
    ASSERT_TRUE(OrvoBake::BakeOutput::Write(bakertest::ProceduralPlan(), bakertest::DefaultDatabase(), path));
    // The database file itself stays intact, so only resolving the walk clip can fail.
    std::filesystem::remove(m_dir / "db.clips" / "walk.orvoclip");
    log.Clear();
    EXPECT_FALSE(DatabaseFile::Load(path).has_value());
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_NE(log.Lines()[0].text.find("(walk)"), std::string::npos) << log.Lines()[0].text;

    // A mirror image stored as a reference to its source clip asset would play unmirrored.
    AnimDatabase mirrored = bakertest::DefaultDatabase();
    const int walk = bakertest::ClipId(mirrored, "walk");
    const int run = bakertest::ClipId(mirrored, "run");
    // The run slot takes over walk's whole reference, including its asset path, and then gets its
    // own name back. The result is a clip called run that points at walk's asset and is marked as
    // mirrored.
    mirrored.clips[static_cast<std::size_t>(run)] = mirrored.clips[static_cast<std::size_t>(walk)];
    mirrored.clips[static_cast<std::size_t>(run)].name = "run";
    mirrored.clips[static_cast<std::size_t>(run)].mirrored = true;
    mirrored.data->Clips[static_cast<std::size_t>(run)] = mirrored.data->Clips[static_cast<std::size_t>(walk)];
    // Writing succeeds, as the mirrored reference is only refused on loading. It must also bring
    // back the walk asset removed above, or the load would fail for the missing file instead.
    ASSERT_TRUE(OrvoBake::BakeOutput::Write(bakertest::ProceduralPlan(), mirrored, path));
    log.Clear();
    EXPECT_FALSE(DatabaseFile::Load(path).has_value());
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_NE(log.Lines()[0].text.find("(run): "), std::string::npos) << log.Lines()[0].text;
    EXPECT_NE(log.Lines()[0].text.find("cannot be played mirrored"), std::string::npos) << log.Lines()[0].text;
}

}  // namespace

namespace
{
// Covers both branches of LoadOrBake with the same call: the file is absent the first time and
// present the second.
TEST_F(DatabaseFileTest, DefaultDatabaseIsBakedOnFirstUseAndLoadedAfter)
{
    // The "data" folder doesn't exist yet, so the first call has to create it as well.
    const auto path = m_dir / "data" / "default.orvodb";
    auto first = OrvoBake::DefaultDatabase::LoadOrBake(path);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(std::filesystem::exists(m_dir / "data" / "default.clips" / "idle.orvoclip"));
    const auto written = std::filesystem::last_write_time(path);
    auto second = OrvoBake::DefaultDatabase::LoadOrBake(path);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(std::filesystem::last_write_time(path), written);  // loaded, not baked again
    // Clip references are compared too, so a fresh bake must return the same asset paths that a
    // later load reads from the file.
    ExpectSame(*first, *second);
    EXPECT_EQ(OrvoBake::DefaultDatabase::BuildPath().filename(), "default.orvodb");
}
}  // namespace

namespace
{
TEST(DatabaseDump, SummarisesCountsTagSetsClipsAndEvents)
{
    const AnimDatabase& db = bakertest::DefaultDatabase();
    // With exceptions turned off, malformed text gives a discarded value instead of a throw, and
    // the next line turns that into a normal test failure.
    const auto j = nlohmann::json::parse(OrvoBake::DatabaseDump::ToJson(db), nullptr, false);
    ASSERT_FALSE(j.is_discarded());
    EXPECT_EQ(j["poses"], db.data->Poses.size());
    EXPECT_EQ(j["clips"].size(), db.clips.size());
    EXPECT_EQ(j["clips"][0]["name"], "idle");
    // Collected by tag text so that the checks don't depend on the order of the sets. Looking up a
    // missing tag yields 0, which fails the checks below instead of crashing.
    std::map<std::string, std::size_t> sets;
    for (const auto& s : j["tagSets"])
    {
        sets[s["tags"].get<std::string>()] = s["poses"].get<std::size_t>();
    }
    EXPECT_GT(sets["None"], 0u);
    EXPECT_GT(sets["Crouch"], 0u);
    EXPECT_GT(sets["DoNotUse"], 0u);
    ASSERT_EQ(j["events"].size(), 6u);
    EXPECT_EQ(j["events"][0]["name"], "vault");
    EXPECT_EQ(j["events"][0]["actions"].size(), 2u);
    EXPECT_EQ(j["idleSets"][1]["tags"], "Crouch");
}
}  // namespace

namespace
{
// The default data is reproducible: a fresh generation and bake gives the same file, byte for byte.
TEST(DatabaseFile, TheDefaultBakeIsReproducible)
{
    // Builds the clips, the plan and the bake anew instead of using the shared database, since
    // comparing that one with itself would prove nothing.
    const OrvoBake::ProceduralClipSet set = OrvoBake::ProceduralCharacter::Build();
    std::string why;
    auto db = OrvoBake::DatabaseBaker::Bake(OrvoBake::ProceduralDatabase::Plan(set), why);
    ASSERT_TRUE(db.has_value()) << why;
    // Comparing bytes is stricter than ExpectSame: record order, exact float bits and the checksum
    // must agree too, so a result that depended on memory addresses or leftover memory would tend
    // to show up here.
    EXPECT_EQ(DatabaseWriter::Serialize(*db), DatabaseWriter::Serialize(bakertest::DefaultDatabase()));
}
}  // namespace
