// Required, favour and user tags, the native copy per required-tag set, and foot steps.

#include <algorithm>
#include <cmath>

#include "animation/core/OrvoAnimator.h"
#include "engine/animation/Clip.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"

namespace Orvo
{
namespace
{

// The bit of a 1-based tag id when the id is 1 to 32, else None.
ETags TagOfId(int a_tagId)
{
    // Id 3 gives bit 2. An id outside the range gives an empty mask, so adding or removing it
    // leaves a tag set unchanged.
    return (a_tagId >= 1 && a_tagId <= 32) ? FlagBit<ETags>(a_tagId - 1) : ETags::None;
}

// Ids taken "modulo 32": the bit number wraps like a shift count would.
template <FlagEnum T>
T WrappedBit(int a_tagId)
{
    // Masking after the cast to unsigned keeps the bit number within 0 to 31 even for id 0: 0 - 1
    // becomes all ones, and & 31 leaves 31. Id 33 gives bit 0. The result is therefore never None,
    // unlike that of TagOfId.
    return FlagBit<T>(static_cast<int>(static_cast<unsigned>(a_tagId - 1) & 31u));
}

// A negative favour becomes 0; there is no practical upper limit.
float ClampFavour(float a_favour)
{
    return engine::Clamp(a_favour, 0.0f, engine::k_floatMax);
}

}  // namespace

// Replaces the whole desired set. The clamp makes this differ from AddRequiredTag: id 40 becomes
// 32 and selects the last tag, while 0 or a negative id becomes 0 and clears the set. The change
// takes effect at the next UpdateRequireTags.
void OrvoAnimator::SetRequiredTag(int a_tagId)
{
    const int id = engine::Clamp(a_tagId, 0, 32);
    m_desireRequiredTags = TagOfId(id);
}

// An unknown name leaves the desired set as it was, whereas the id overload clears it for ids
// below 1.
void OrvoAnimator::SetRequiredTag(std::string_view a_tagName)
{
    if (m_currentAnimData == nullptr)
    {
        return;
    }
    const ETags tag = m_currentAnimData->TagFromName(a_tagName);
    if (tag != ETags::None)
    {
        m_desireRequiredTags = tag;
    }
}

void OrvoAnimator::AddRequiredTag(int a_tagId)
{
    m_desireRequiredTags |= TagOfId(a_tagId);
}

void OrvoAnimator::AddRequiredTag(std::string_view a_tagName)
{
    if (m_currentAnimData != nullptr)
    {
        m_desireRequiredTags |= m_currentAnimData->TagFromName(a_tagName);
    }
}

void OrvoAnimator::RemoveRequiredTag(int a_tagId)
{
    m_desireRequiredTags &= ~TagOfId(a_tagId);
}

void OrvoAnimator::RemoveRequiredTag(std::string_view a_tagName)
{
    if (m_currentAnimData != nullptr)
    {
        m_desireRequiredTags &= ~m_currentAnimData->TagFromName(a_tagName);
    }
}

// Removal comes first, so a tag present in both masks ends set. The overload taking two names
// resolves that clash the other way.
void OrvoAnimator::AddAndRemoveRequiredTags(ETags a_tagsToAdd, ETags a_tagsToRemove)
{
    m_desireRequiredTags &= ~a_tagsToRemove;
    m_desireRequiredTags |= a_tagsToAdd;
}

void OrvoAnimator::AddAndRemoveRequiredTag(int a_tagIdToAdd, int a_tagIdToRemove)
{
    m_desireRequiredTags &= ~TagOfId(a_tagIdToRemove);
    m_desireRequiredTags |= TagOfId(a_tagIdToAdd);
}

void OrvoAnimator::AddAndRemoveRequiredTags(std::string_view a_tagNameToAdd,
                                            std::string_view a_tagNameToRemove)
{
    if (m_currentAnimData == nullptr)
    {
        return;
    }
    // One walk over the names, in order: a name that is both added and removed ends cleared.
    int hits = 0;
    const std::vector<std::string>& names = m_currentAnimData->TagNames;
    // Tag i sits at bit i, so the walk stops at 32 names, the width of the mask. It also ends
    // early once two hits are counted, and a name that is both added and removed counts twice in
    // one pass.
    for (std::size_t i = 0; i < names.size() && i < 32 && hits < 2; ++i)
    {
        const ETags bit = FlagBit<ETags>(static_cast<int>(i));
        if (names[i] == a_tagNameToAdd)
        {
            m_desireRequiredTags |= bit;
            ++hits;
        }
        if (names[i] == a_tagNameToRemove)
        {
            m_desireRequiredTags &= ~bit;
            ++hits;
        }
    }
}

void OrvoAnimator::SetFavourTags(ETags a_tag, float a_favour)
{
    m_favourTags = a_tag;
    m_favourMultiplier = ClampFavour(a_favour);
}

// Ids wrap here but not in AddFavourTag: 33 selects tag 1 in this method and adds nothing there.
void OrvoAnimator::SetFavourTag(int a_tagId, float a_favour)
{
    m_favourTags = WrappedBit<ETags>(a_tagId);
    m_favourMultiplier = ClampFavour(a_favour);
}

// An unknown name, or no animation data, resets both the tags and the multiplier instead of
// keeping the earlier favour. This is the opposite of SetRequiredTag by name, which keeps the old
// set.
void OrvoAnimator::SetFavourTag(std::string_view a_tagName, float a_favour)
{
    const ETags tag =
        m_currentAnimData != nullptr ? m_currentAnimData->FavourTagFromName(a_tagName) : ETags::None;
    if (tag == ETags::None)
    {
        m_favourTags = ETags::None;
        m_favourMultiplier = 1.0f;
        return;
    }
    m_favourTags = tag;
    m_favourMultiplier = ClampFavour(a_favour);
}

// The multiplier is shared by all favour tags and is not touched here, so a tag added after
// ClearFavourTags carries 1 until a new multiplier is set.
void OrvoAnimator::AddFavourTag(int a_tagId)
{
    m_favourTags |= TagOfId(a_tagId);
}

void OrvoAnimator::AddFavourTag(std::string_view a_tagName)
{
    if (m_currentAnimData != nullptr)
    {
        m_favourTags |= m_currentAnimData->FavourTagFromName(a_tagName);
    }
}

void OrvoAnimator::RemoveFavourTag(int a_tagId)
{
    m_favourTags &= ~TagOfId(a_tagId);
}

void OrvoAnimator::RemoveFavourTag(std::string_view a_tagName)
{
    if (m_currentAnimData != nullptr)
    {
        m_favourTags &= ~m_currentAnimData->FavourTagFromName(a_tagName);
    }
}

void OrvoAnimator::SetFavourMultiplier(float a_favour)
{
    m_favourMultiplier = ClampFavour(a_favour);
}

void OrvoAnimator::ClearFavourTags()
{
    m_favourTags = ETags::None;
    m_favourMultiplier = 1.0f;
}

// Favour is cleared at once, but only the desired half of the required tags is. The active set
// follows at the next UpdateRequireTags.
void OrvoAnimator::ClearAllTags()
{
    m_desireRequiredTags = ETags::None;
    ClearFavourTags();
}

// Every queried bit must be present in the current interpolated pose: a query for bits 0 and 2
// fails if only bit 0 is set. A query of None is true for any pose.
bool OrvoAnimator::QueryUserTags(EUserTags a_queryTags) const
{
    return (m_curInterpolatedPose.UserTags & a_queryTags) == a_queryTags;
}

bool OrvoAnimator::QueryUserTag(int a_queryTagId) const
{
    return QueryUserTags(WrappedBit<EUserTags>(a_queryTagId));
}

bool OrvoAnimator::QueryUserTag(std::string_view a_queryTagName) const
{
    if (m_currentAnimData == nullptr)
    {
        return false;
    }
    const EUserTags tag = m_currentAnimData->UserTagFromName(a_queryTagName);
    // The None test is needed because QueryUserTags would answer true for an empty mask, making an
    // unknown name look present.
    return tag != EUserTags::None && QueryUserTags(tag);
}

// Commits the desired tags. The setters only edit m_desireRequiredTags, so several edits between
// two calls cost at most one native data lookup, and edits that cancel out cost none.
void OrvoAnimator::UpdateRequireTags()
{
    if (m_requiredTags == m_desireRequiredTags)
    {
        return;
    }
    // The active set must change before the fetch, which uses it as its lookup key. The idle check
    // comes last so that it runs after the native data has been switched.
    m_requiredTags = m_desireRequiredTags;
    FetchNativeAnimData();
    CheckIdleSuitability();
}

void OrvoAnimator::FetchNativeAnimData()
{
    if (m_currentAnimData == nullptr)
    {
        return;
    }
    // The lookup needs an entry for exactly this combination of tags; entries for the single tags
    // do not stand in for it.
    const auto found = m_currentAnimData->NativeAnimData.find(m_requiredTags);
    if (found == m_currentAnimData->NativeAnimData.end() || found->second == nullptr)
    {
        // The previous native data stays current on a miss. As m_requiredTags already holds the
        // new set, UpdateRequireTags does not retry or log again until the desired tags change.
        engine::Log::Error("OrvoAnimator - cannot find native animator to suite tags: " +
                           ToString(m_requiredTags));
        return;
    }
    if (found->second != m_currentNativeAnimData)
    {
        // The cost buffers index the previous copy's used poses.
        m_costsValid = false;
    }
    m_currentNativeAnimData = found->second;
}

// Returns the track of the dominant pose if both foot lists have an entry for it, else -1. a_time
// is written only on success, so callers test the result before using it.
int OrvoAnimator::DominantFootTrack(float& a_time) const
{
    if (m_currentAnimData == nullptr || m_animationStates.empty())
    {
        return -1;
    }
    const int track = m_dominantPose.TracksId;
    if (track < 0 || static_cast<std::size_t>(track) >= m_currentAnimData->LeftFootSteps.size() ||
        static_cast<std::size_t>(track) >= m_currentAnimData->RightFootSteps.size())
    {
        return -1;
    }
    // The pose's time is where its channel began in the clip, and the age is how long it has
    // played since.
    a_time = m_dominantPose.Time + m_animationStates[static_cast<std::size_t>(m_dominantBlendChannel)].Age;
    const engine::Clip* clip = ClipOf(m_dominantPose.PrimaryClipId);
    if (clip != nullptr && clip->IsLooping() && clip->Length() > 0.0f)
    {
        // A looping clip can play past its end, so the time is wrapped: start 1.5 plus age 0.8 in
        // a clip of length 2.0 gives 0.3.
        a_time = std::fmod(a_time, clip->Length());
    }
    return track;
}

// The first value tells whether foot data was found, so a caller can tell "no data" from "both
// feet lifted".
OrvoAnimator::PlantedFeet OrvoAnimator::FeetPlanted() const
{
    float time = 0.0f;
    const int track = DominantFootTrack(time);
    if (track < 0)
    {
        return {};
    }
    // A clip that does not loop holds its last frame once played past its end (an idle standing
    // on), so its feet are read there too.
    const engine::Clip* clip = ClipOf(m_dominantPose.PrimaryClipId);
    if (clip != nullptr && !clip->IsLooping())
    {
        time = std::clamp(time, 0.0f, clip->Length());
    }
    const auto planted = [time](const FootstepTagTrackData& a_track)
    {
        // Both ends of a range count as planted, so a time clamped to the clip's length still
        // matches a range that ends there.
        return std::any_of(a_track.Tags.begin(), a_track.Tags.end(),
                           [time](const engine::Vec2& a_range) { return time >= a_range.x && time <= a_range.y; });
    };
    return {true, planted(m_currentAnimData->LeftFootSteps[static_cast<std::size_t>(track)]),
            planted(m_currentAnimData->RightFootSteps[static_cast<std::size_t>(track)])};
}

void OrvoAnimator::UpdateFootSteps()
{
    float time = 0.0f;
    const int track = DominantFootTrack(time);
    if (track < 0)
    {
        return;
    }
    // The stretch of clip time covered by this update, scaled by playback speed: at time 0.50 with
    // a delta of 0.02 and speed 1.5 it runs from 0.47 to 0.50.
    const engine::Vec2 range(time - p_currentDeltaTime * m_playbackSpeed, time);

    const FootstepTagTrackData& left = m_currentAnimData->LeftFootSteps[static_cast<std::size_t>(track)];
    const int leftStep = left.GetStepStart(range);
    // A negative index means no step to report. The upper check guards the separate FootSteps
    // list, whose length is not tied to the index here.
    if (leftStep >= 0 && static_cast<std::size_t>(leftStep) < left.FootSteps.size())
    {
        m_onLeftFootStepStart.Invoke(left.FootSteps[static_cast<std::size_t>(leftStep)]);
    }
    const FootstepTagTrackData& right = m_currentAnimData->RightFootSteps[static_cast<std::size_t>(track)];
    const int rightStep = right.GetStepStart(range);
    if (rightStep >= 0 && static_cast<std::size_t>(rightStep) < right.FootSteps.size())
    {
        m_onRightFootStepStart.Invoke(right.FootSteps[static_cast<std::size_t>(rightStep)]);
    }
}

}  // namespace Orvo
