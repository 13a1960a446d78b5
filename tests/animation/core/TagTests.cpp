// Tag sets, their operators and the tag tracks.

#include <gtest/gtest.h>

#include "animation/records/FootstepTagTrackData.h"
#include "animation/records/GenericTagTrackData.h"
#include "animation/records/Tags.h"

namespace Orvo
{
namespace
{

using engine::Vec2;

TEST(ETags, ValuesAndSignedBit31)
{
    EXPECT_EQ(static_cast<std::int32_t>(ETags::Tag1), 1);
    EXPECT_EQ(static_cast<std::int32_t>(ETags::Tag3), 4);
    EXPECT_EQ(static_cast<std::int32_t>(ETags::Tag30), 536870912);
    EXPECT_EQ(static_cast<std::int32_t>(ETags::DoNotUse), 1073741824);
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the lowest value
    // cannot be written as one negated int literal.
    EXPECT_EQ(static_cast<std::int32_t>(ETags::Reserved), -2147483647 - 1);
    EXPECT_EQ(static_cast<std::int32_t>(EUserTags::UserTag32), -2147483647 - 1);
    EXPECT_EQ(static_cast<std::int32_t>(EGenericTags::DisableMatching), 16);
    EXPECT_EQ(static_cast<std::int32_t>(EGenericTags::DisableWarp_TrajLong), 128);
    EXPECT_EQ(static_cast<std::int32_t>(EGenericTags::GenericTag9), 256);
    EXPECT_EQ(FlagBit<ETags>(31), ETags::Reserved);
    // Bit 32 lies outside the 32-bit value, and an index past the end gives the empty set.
    EXPECT_EQ(FlagBit<ETags>(32), ETags::None);
    EXPECT_EQ(~ETags::None, static_cast<ETags>(-1));
}

TEST(Tags, SetOperations)
{
    const ETags source = ETags::Tag1 | ETags::Reserved;
    EXPECT_EQ(Tags::SetTag(source, ETags::Tag2), ETags::Tag1 | ETags::Tag2 | ETags::Reserved);
    EXPECT_EQ(Tags::UnsetTag(source, ETags::Reserved), ETags::Tag1);
    // Each bit flips on its own: Tag1 was set and goes, Tag4 was missing and comes, and Reserved
    // is not in the argument and stays.
    EXPECT_EQ(Tags::ToggleTag(source, ETags::Tag1 | ETags::Tag4), ETags::Tag4 | ETags::Reserved);
    EXPECT_TRUE(Tags::HasTags(source, ETags::Tag1 | ETags::Reserved));
    // Every requested tag must be present; Tag1 alone is not enough.
    EXPECT_FALSE(Tags::HasTags(source, ETags::Tag1 | ETags::Tag2));
    for (const ETags any : {ETags::None, ETags::Tag7, source})
    {
        EXPECT_TRUE(Tags::HasTags(any, ETags::None));
    }
    // Bit 31 makes the value negative, so a test for a result above zero would miss this tag.
    EXPECT_TRUE(Tags::HasTags(EUserTags::UserTag32 | EUserTags::UserTag1, EUserTags::UserTag32));
}

TEST(Tags, TextForm)
{
    EXPECT_EQ(ToString(ETags::None), "None");
    EXPECT_EQ(ToString(ETags::Tag1 | ETags::Tag3), "Tag1|Tag3");
    // Names follow bit order, so Reserved comes last although its signed value is the lowest.
    EXPECT_EQ(ToString(ETags::DoNotUse | ETags::Reserved), "DoNotUse|Reserved");
    EXPECT_EQ(ToString(EGenericTags::DisableMatching | EGenericTags::GenericTag9),
              "DisableMatching|GenericTag9");
    EXPECT_EQ(ToString(EUserTags::UserTag32), "UserTag32");
}

TEST(GenericTagTrackData, RangeTriggersAreOpenBelowClosedAbove)
{
    GenericTagTrackData track(3, 2);
    EXPECT_EQ(track.TrackId, 3);
    track.SetTag(0, Vec2(0.2f, 0.4f));
    track.SetTag(1, Vec2(0.6f, 0.9f));
    // An index outside the two ranges made by the constructor must neither grow the list nor
    // overwrite an entry.
    track.SetTag(2, Vec2(5, 6));  // out of range: ignored
    track.SetTag(-1, Vec2(5, 6));
    ASSERT_EQ(track.Tags.size(), 2u);
    EXPECT_EQ(track.Tags[1], Vec2(0.6f, 0.9f));

    // With the interval (last, this], consecutive frames report a start at 0.2 once: (0.1, 0.2]
    // holds it and (0.2, 0.3] does not.
    EXPECT_EQ(track.DoesRangeTriggerStart(0.1f, 0.2f), 0);   // start == this time counts
    EXPECT_EQ(track.DoesRangeTriggerStart(0.2f, 0.3f), -1);  // start == last time does not
    EXPECT_EQ(track.DoesRangeTriggerStart(0.0f, 1.0f), 0);   // the first in order
    // The result is the index of the range: the first ends at 0.4, before the interval, and the
    // second ends exactly at 0.9.
    EXPECT_EQ(track.DoesRangeTriggerEnd(0.5f, 0.9f), 1);
    EXPECT_EQ(track.DoesRangeTriggerEnd(0.9f, 1.0f), -1);
}

// Steps use [start, end), the opposite of the generic triggers, so the two boundary rules cannot
// be swapped for one another.
TEST(FootstepTagTrackData, StepStartIsClosedBelowOpenAbove)
{
    FootstepTagTrackData track(0, 2);
    ASSERT_EQ(track.FootSteps.size(), 2u);
    track.SetFootStep(0, Vec2(0.5f, 0.7f), EFootstepPace::Jog, EFootstepType::Scuff);
    track.SetFootStep(1, Vec2(1.0f, 1.2f), EFootstepPace::Run, EFootstepType::Stomp);
    track.SetFootStep(2, Vec2(9, 9), EFootstepPace::Run, EFootstepType::Stomp);  // ignored
    EXPECT_EQ(track.FootSteps[0], FootStepData(EFootstepPace::Jog, EFootstepType::Scuff));
    EXPECT_EQ(track.Tags[1], Vec2(1.0f, 1.2f));

    EXPECT_EQ(track.GetStepStart(Vec2(0.5f, 0.6f)), 0);   // range start included
    EXPECT_EQ(track.GetStepStart(Vec2(0.4f, 0.5f)), -1);  // range end excluded
    EXPECT_EQ(track.GetStepStart(Vec2(0.9f, 1.1f)), 1);
    // The second step is still under way at 1.1, but it began at 1.0, before the interval, and
    // only beginnings count.
    EXPECT_EQ(track.GetStepStart(Vec2(1.1f, 2.0f)), -1);
}

}  // namespace
}  // namespace Orvo
