/*
 * Checks a loaded animation database for internal consistency, so that code using it can index its
 * arrays by the stored ids without testing them again. One Checker is threaded through the whole
 * walk and latches the first failure; loops stop on it, and the text of that failure is what the
 * caller receives. Order matters: array sizes are settled first, then clips and foot-step tracks,
 * then poses, then the records, idle sets, calibration sets and events that refer to them. Later
 * steps index or dereference on the strength of earlier ones, so a check moved ahead of its
 * precondition can read out of bounds.
 */
#include "animation/records/DatabaseValidator.h"

#include <cmath>
#include <type_traits>

#include "animation/events/EventData.h"
#include "engine/animation/Clip.h"
#include "engine/core/Log.h"

namespace Orvo
{
namespace
{
using engine::Str;

// Rejects NaN and both infinities. The range tests below need this beside them, because positive
// infinity passes a plain "> 0" comparison.
bool Finite(float a_v)
{
    return std::isfinite(a_v);
}
bool Finite(const engine::Vec2& a_v)
{
    return std::isfinite(a_v.x) && std::isfinite(a_v.y);
}
bool Finite(const engine::Vec3& a_v)
{
    return std::isfinite(a_v.x) && std::isfinite(a_v.y) && std::isfinite(a_v.z);
}

// A problem's text, or a callable that makes it: the per-pose checks make their text only when
// they fail, not for every pose.
template <class TText>
std::string Text(const TText& a_text)
{
    // A string literal arrives here as a char array and a Str result as a std::string; neither is
    // callable, so both take the copying branch. Only lambdas are invoked.
    if constexpr (std::is_invocable_v<const TText&>)
    {
        return a_text();
    }
    else
    {
        return std::string(a_text);
    }
}

// Collects the first problem; later checks are skipped once one is found.
class Checker
{
public:
    // Keeps a reference to the caller's string, which must outlive the checker and is left
    // untouched while all checks pass.
    explicit Checker(std::string& a_why) : m_why(a_why) {}
    bool Ok() const { return m_ok; }
    // Returns false once any earlier check has failed, even if this condition holds. Skipping
    // covers only the recording of the problem: the arguments are evaluated by the caller every
    // time, so a condition or message that indexes or dereferences needs its own Ok() guard.
    template <class TProblem>
    bool Check(bool a_condition, const TProblem& a_problem)
    {
        if (m_ok && !a_condition)
        {
            m_ok = false;
            m_why = Text(a_problem);
        }
        return m_ok && a_condition;
    }
    // Accepts 0 to a_count - 1. The value is widened to signed 64 bits and tested for negative
    // before the unsigned cast, since -1 would otherwise turn into a huge number. With a count of
    // 5, id 4 passes and id 5 gives "outside [0, 5)". A count of 0 rejects every id.
    template <class TWhat>
    bool Index(const TWhat& a_what, std::int64_t a_value, std::size_t a_count)
    {
        return Check(a_value >= 0 && static_cast<std::uint64_t>(a_value) < a_count,
                     [&] { return Str(Text(a_what), " ", a_value, " outside [0, ", a_count, ")"); });
    }

private:
    std::string& m_why;
    // Goes from true to false once and is never set back.
    bool m_ok = true;
};
}  // namespace

// Returns true when every check passed. On false, a_why holds the first problem without a file
// name.
bool DatabaseValidator::Validate(const AnimDatabase& a_db, std::string& a_why)
{
    Checker c(a_why);
    // Leaves at once instead of relying on the latch, because the next statement dereferences the
    // pointer.
    if (!c.Check(a_db.data != nullptr, "no database"))
    {
        return false;
    }
    const Orvo::OrvoAnimData& d = *a_db.data;
    const std::size_t poseCount = d.Poses.size();
    const std::size_t clipCount = d.Clips.size();
    // These two counts are the sizes that each pose's joint and trajectory lists, and each
    // calibration set's weight lists, are compared with further down.
    const std::size_t joints = d.MatchBones.size();
    const std::size_t traj = d.PosePredictionTimes.size();

    c.Check(Finite(d.PoseInterval) && d.PoseInterval > 0.0f,
            Str("PoseInterval ", d.PoseInterval, " is not positive"));
    c.Check(joints >= 1 && joints <= 8, Str("MatchBones has ", joints, " entries (1 to 8 supported)"));
    c.Check(traj >= 1 && traj <= 12, Str("PosePredictionTimes has ", traj, " entries (1 to 12 supported)"));
    for (std::size_t i = 0; c.Ok() && i < traj; ++i)
    {
        c.Check(Finite(d.PosePredictionTimes[i]), Str("prediction time ", i, " is not finite"));
        // The first entry has no predecessor. Equal neighbours are rejected too, so the times are
        // strictly ascending; negative times are allowed.
        if (i > 0)
        {
            c.Check(d.PosePredictionTimes[i] > d.PosePredictionTimes[i - 1],
                    Str("prediction times not ascending at entry ", i));
        }
    }
    // back() on an empty vector is undefined. An empty list has already failed the 1 to 12 check,
    // so !c.Ok() short-circuits before the call. As the list ascends, testing the last entry is
    // enough to know that at least one time is positive: -1.0, -0.5 fails here, -0.5, 0.5 passes.
    c.Check(!c.Ok() || d.PosePredictionTimes.back() > 0.0f, "the last prediction time is not in the future");
    c.Check(poseCount >= 1, "no poses");
    c.Check(clipCount >= 1, "no clips");
    // The stored references and the runtime clips are parallel arrays, matched by index.
    c.Check(a_db.clips.size() == clipCount,
            Str(a_db.clips.size(), " clip references for ", clipCount, " clips"));
    c.Index("StartPoseId", d.StartPoseId, poseCount);
    c.Check(d.TagNames.size() <= 30, Str(d.TagNames.size(), " required tag names (at most 30)"));
    c.Check(d.FavourTagNames.size() <= 30, Str(d.FavourTagNames.size(), " favour tag names (at most 30)"));
    c.Check(d.UserTagNames.size() <= 32, Str(d.UserTagNames.size(), " user tag names (at most 32)"));
    c.Check(d.PoseUtilisationLevel >= 0,
            Str("PoseUtilisationLevel ", d.PoseUtilisationLevel, " is negative"));

    for (std::size_t i = 0; c.Ok() && i < clipCount; ++i)
    {
        const auto& clip = d.Clips[i];
        c.Check(clip != nullptr, Str("clip ", i, " is missing"));
        // Both Ok() tests guard against a null clip: one for the condition, one for the message,
        // which is built even when the check is skipped.
        c.Check(!c.Ok() || (Finite(clip->Length()) && clip->Length() > 0.0f),
                Str("clip ", i, " has length ", c.Ok() ? clip->Length() : 0.0f));
    }

    // Left and right must have equal counts, so the single bound used for a pose's TracksId holds
    // for both lists. Zero tracks on both sides is accepted.
    const std::size_t tracks = d.LeftFootSteps.size();
    c.Check(d.RightFootSteps.size() == tracks,
            Str(tracks, " left and ", d.RightFootSteps.size(), " right foot-step tracks"));
    for (int side = 0; side < 2 && c.Ok(); ++side)
    {
        const auto& list = side == 0 ? d.LeftFootSteps : d.RightFootSteps;
        for (std::size_t t = 0; c.Ok() && t < list.size(); ++t)
        {
            const auto& track = list[t];
            const auto what = [&] { return Str(side == 0 ? "left" : "right", " foot-step track ", t); };
            c.Check(track.FootSteps.size() == track.Tags.size(),
                    [&] {
                        return Str(what(), ": ", track.Tags.size(), " ranges and ", track.FootSteps.size(),
                                   " steps");
                    });
            // Indexing FootSteps by a position in Tags relies on the equal-size check just above;
            // the Ok() in the loop condition stops the loop when that check failed.
            for (std::size_t k = 0; c.Ok() && k < track.Tags.size(); ++k)
            {
                c.Check(Finite(track.Tags[k]), [&] { return Str(what(), ": range ", k, " is not finite"); });
                // Enums are stored as plain 4-byte values, so a file can hold numbers that match
                // no enumerator. They are compared as int to catch negatives as well.
                const auto pace = static_cast<int>(track.FootSteps[k].Pace);
                const auto type = static_cast<int>(track.FootSteps[k].Type);
                c.Check(pace >= 0 && pace <= 6, [&] { return Str(what(), ": step ", k, " pace ", pace); });
                c.Check(type >= 0 && type <= 4, [&] { return Str(what(), ": step ", k, " type ", type); });
            }
        }
    }

    for (std::size_t i = 0; c.Ok() && i < poseCount; ++i)
    {
        const Orvo::PoseData& p = d.Poses[i];
        const auto what = [&] { return Str("pose ", i); };
        // Returns a callable, so the text is joined only on failure. It refers to this iteration's
        // what and must not be kept beyond it. For pose 7 of 800 with a bad link the result is
        // "pose 7: NextPoseId 900 outside [0, 800)".
        const auto label = [&](const char* a_field) { return [&what, a_field] { return what() + a_field; }; };
        // A pose's id must equal its position, which is what lets pose ids elsewhere be used
        // directly as indices into Poses.
        c.Check(p.PoseId == static_cast<std::int32_t>(i),
                [&] { return Str(what(), ": PoseId is ", p.PoseId); });
        c.Index(label(": NextPoseId"), p.NextPoseId, poseCount);
        c.Index(label(": LastPoseId"), p.LastPoseId, poseCount);
        c.Index(label(": PrimaryClipId"), p.PrimaryClipId, clipCount);
        c.Check(p.JointsData.size() == joints, [&]
                { return Str(what(), ": ", p.JointsData.size(), " joints for ", joints, " match bones"); });
        c.Check(p.Trajectory.size() == traj,
                [&] {
                    return Str(what(), ": ", p.Trajectory.size(), " trajectory points for ", traj,
                               " prediction times");
                });
        // Any negative TracksId is accepted and means the pose refers to no foot-step track.
        c.Check(p.TracksId < 0 || static_cast<std::size_t>(p.TracksId) < tracks,
                [&] { return Str(what(), ": TracksId ", p.TracksId, " outside [0, ", tracks, ")"); });
        c.Check(Finite(p.Time) && Finite(p.Favour) && Finite(p.LocalVelocity), label(": value not finite"));
        // This loop and the next need no Ok() guard: they read only their own elements, and a
        // later failure cannot replace the first text.
        for (const auto& j : p.JointsData)
        {
            c.Check(Finite(j.Position) && Finite(j.Velocity), label(": joint value not finite"));
        }
        for (const auto& t : p.Trajectory)
        {
            c.Check(Finite(t.Position) && Finite(t.FacingAngle), label(": trajectory value not finite"));
        }
        using Orvo::EOrvoAnimtype;
        // AnimType decides which record array AnimId indexes, so the same AnimId can be valid for
        // one type and out of range for another.
        switch (p.AnimType)
        {
            case EOrvoAnimtype::Composite:
                c.Index(label(": composite AnimId"), p.AnimId, d.Composites.size());
                break;
            case EOrvoAnimtype::BlendSpace:
                c.Index(label(": blend space AnimId"), p.AnimId, d.BlendSpaces.size());
                break;
            case EOrvoAnimtype::Clip:
                c.Index(label(": clip record AnimId"), p.AnimId, d.ClipsData.size());
                break;
            case EOrvoAnimtype::BlendClip:
                c.Index(label(": blended clip AnimId"), p.AnimId, d.BlendClips.size());
                break;
            case EOrvoAnimtype::IdleSet:
                break;  // played through PrimaryClipId
            default:
                c.Check(
                    false, [&]
                    { return Str(what(), ": AnimType ", static_cast<int>(p.AnimType), " has no records"); });
                break;
        }
    }

    // The end pose is inclusive: start 10 with end 10 is a valid range of one pose. Callers build
    // their label for each record, unlike the lazy text used for poses.
    auto range = [&](const std::string& a_what, std::int32_t a_start, std::int32_t a_end)
    {
        c.Index(a_what + ": StartPoseId", a_start, poseCount);
        c.Index(a_what + ": EndPoseId", a_end, poseCount);
        c.Check(a_start <= a_end, Str(a_what, ": StartPoseId ", a_start, " after EndPoseId ", a_end));
    };
    for (std::size_t i = 0; c.Ok() && i < d.ClipsData.size(); ++i)
    {
        const auto& r = d.ClipsData[i];
        range(Str("clip record ", i), r.StartPoseId, r.EndPoseId);
        c.Index(Str("clip record ", i, ": ClipId"), r.ClipId, clipCount);
    }
    for (std::size_t i = 0; c.Ok() && i < d.Composites.size(); ++i)
    {
        const auto& r = d.Composites[i];
        const std::string what = Str("composite ", i);
        range(what, r.StartPoseId, r.EndPoseId);
        c.Index(what + ": ClipIdA", r.ClipIdA, clipCount);
        c.Index(what + ": ClipIdB", r.ClipIdB, clipCount);
        // The sum is compared exactly, without a tolerance, so Length has to be the same float
        // addition of the two stored lengths. A NaN Length fails as well, since it equals nothing.
        c.Check(Finite(r.ClipALength) && Finite(r.ClipBLength) && r.ClipALength > 0.0f &&
                    r.ClipBLength > 0.0f && r.Length == r.ClipALength + r.ClipBLength,
                Str(what, ": lengths ", r.ClipALength, " + ", r.ClipBLength, " != ", r.Length));
    }
    for (std::size_t i = 0; c.Ok() && i < d.BlendSpaces.size(); ++i)
    {
        const auto& r = d.BlendSpaces[i];
        const std::string what = Str("blend space ", i);
        range(what, r.StartPoseId, r.EndPoseId);
        c.Check(!r.ClipIds.empty() && r.ClipIds.size() == r.Positions.size(),
                Str(what, ": ", r.ClipIds.size(), " clips and ", r.Positions.size(), " positions"));
        // Positions is read with an index bounded by ClipIds, which holds only because the sizes
        // were found equal above.
        for (std::size_t k = 0; c.Ok() && k < r.ClipIds.size(); ++k)
        {
            c.Index(Str(what, ": clip ", k), r.ClipIds[k], clipCount);
            c.Check(Finite(r.Positions[k]), Str(what, ": position ", k, " not finite"));
        }
        c.Check(Finite(r.Magnitude) && Finite(r.Smoothing), Str(what, ": value not finite"));
    }
    for (std::size_t i = 0; c.Ok() && i < d.BlendClips.size(); ++i)
    {
        const auto& r = d.BlendClips[i];
        const std::string what = Str("blended clip ", i);
        range(what, r.StartPoseId, r.EndPoseId);
        // The same pairing as in blend spaces: one weighting per clip, at least one clip, and the
        // loop below depends on it.
        c.Check(!r.ClipIds.empty() && r.ClipIds.size() == r.Weightings.size(),
                Str(what, ": ", r.ClipIds.size(), " clips and ", r.Weightings.size(), " weightings"));
        for (std::size_t k = 0; c.Ok() && k < r.ClipIds.size(); ++k)
        {
            c.Index(Str(what, ": clip ", k), r.ClipIds[k], clipCount);
            c.Check(Finite(r.Weightings[k]), Str(what, ": weighting ", k, " not finite"));
        }
    }
    for (std::size_t i = 0; c.Ok() && i < d.IdleSets.size(); ++i)
    {
        const auto& r = d.IdleSets[i];
        const std::string what = Str("idle set ", i);
        c.Index(what + ": PrimaryClipId", r.PrimaryClipId, clipCount);
        // Only the primary list is required. Transitions and secondaries may be empty, but each
        // clip list must be as long as its pose list.
        c.Check(!r.PrimaryPoseIds.empty(), what + ": no primary poses");
        c.Check(r.TransitionClipIds.size() == r.TransitionPoseIds.size(),
                Str(what, ": ", r.TransitionClipIds.size(), " transition clips and ",
                    r.TransitionPoseIds.size(), " transition poses"));
        c.Check(r.SecondaryClipIds.size() == r.SecondaryPoseIds.size(),
                Str(what, ": ", r.SecondaryClipIds.size(), " secondary clips and ", r.SecondaryPoseIds.size(),
                    " secondary poses"));
        // Equal limits are allowed, as is zero; a negative MaxLoops fails through the two
        // comparisons together.
        c.Check(r.MinLoops >= 0 && r.MinLoops <= r.MaxLoops,
                Str(what, ": loops ", r.MinLoops, " to ", r.MaxLoops));
        for (auto id : r.PrimaryPoseIds)
        {
            c.Index(what + ": primary pose", id, poseCount);
        }
        for (auto id : r.TransitionPoseIds)
        {
            c.Index(what + ": transition pose", id, poseCount);
        }
        for (auto id : r.SecondaryPoseIds)
        {
            c.Index(what + ": secondary pose", id, poseCount);
        }
        for (auto id : r.TransitionClipIds)
        {
            c.Index(what + ": transition clip", id, clipCount);
        }
        for (auto id : r.SecondaryClipIds)
        {
            c.Index(what + ": secondary clip", id, clipCount);
        }
    }

    c.Check(!d.CalibrationSets.empty(), "no calibration sets");
    for (std::size_t i = 0; c.Ok() && i < d.CalibrationSets.size(); ++i)
    {
        const auto& s = d.CalibrationSets[i];
        const std::string what = Str("calibration set ", i);
        c.Check(s.JointPositionWeights.size() == joints && s.JointVelocityWeights.size() == joints,
                Str(what, ": ", s.JointPositionWeights.size(), " position and ",
                    s.JointVelocityWeights.size(), " velocity weights for ", joints, " match bones"));
        // Results are gathered in one flag, so the message names the set but not which weight was
        // bad.
        bool finite = Finite(s.PoseTrajectoryRatio) && Finite(s.PoseVelocityWeight) &&
                      Finite(s.PoseAspectMultiplier) && Finite(s.PoseResultantVelocityMultiplier) &&
                      Finite(s.TrajPosMultiplier) && Finite(s.TrajFAngleMultiplier);
        for (float w : s.JointPositionWeights)
        {
            finite = finite && Finite(w);
        }
        for (float w : s.JointVelocityWeights)
        {
            finite = finite && Finite(w);
        }
        c.Check(finite, what + ": weight not finite");
    }

    for (std::size_t i = 0; c.Ok() && i < d.Events.size(); ++i)
    {
        const std::string what = Str("event ", i);
        c.Check(d.Events[i] != nullptr, what + " is missing");
        // The loop condition is tested only before the next iteration, so a null event needs this
        // break ahead of the dereference below.
        if (!c.Ok())
        {
            break;
        }
        const Orvo::EventData& e = *d.Events[i];
        c.Index(what + ": EventId", e.EventId, d.EventNames.size());
        c.Index(what + ": StartPoseId", e.StartPoseId, poseCount);
        c.Check(!e.Actions.empty(), what + ": no actions (contacts)");
        c.Check(!e.WindupPoseContactOffsets.empty(), what + ": no entry poses");
        // The end is computed in 64 bits and is exclusive: with 100 poses, start 95 and 5 entry
        // poses gives 100 and passes, while 6 gives 101 and fails. The sign is tested again
        // because this condition is evaluated even if the Index check on StartPoseId failed, and a
        // negative value would wrap in the cast.
        c.Check(
            e.StartPoseId >= 0 &&
                static_cast<std::uint64_t>(e.StartPoseId) + e.WindupPoseContactOffsets.size() <= poseCount,
            Str(what, ": ", e.WindupPoseContactOffsets.size(), " entry poses from pose ", e.StartPoseId,
                " run past the last pose"));
        c.Check(
            e.RootContactOffset.size() == e.Actions.size(),
            Str(what, ": ", e.RootContactOffset.size(), " root offsets for ", e.Actions.size(), " contacts"));
        // There is one sub-event offset fewer than there are actions: 3 actions need 3 root
        // offsets and 2 sub-event offsets. Adding 1 on the left avoids subtracting from an
        // unsigned size that may be 0.
        c.Check(e.SubEventContactOffsets.size() + 1 == e.Actions.size(),
                Str(what, ": ", e.SubEventContactOffsets.size(), " sub-event offsets for ", e.Actions.size(),
                    " contacts"));
        bool finite = Finite(e.Windup) && Finite(e.FollowThrough) && Finite(e.Recovery) && Finite(e.Length) &&
                      Finite(e.TimeToHit) && Finite(e.TotalActionDuration);
        float total = 0.0f;
        for (float a : e.Actions)
        {
            finite = finite && Finite(a);
            total += a;
        }
        // The three offset lists have the same type, so one loop over their addresses covers them
        // without copying.
        for (const auto* list :
             {&e.WindupPoseContactOffsets, &e.SubEventContactOffsets, &e.RootContactOffset})
        {
            for (const auto& o : *list)
            {
                finite = finite && Finite(o.Position) && Finite(o.RotationY);
            }
        }
        for (const auto& f : e.WarpingLookupTable)
        {
            finite = finite && Finite(f.relativeContactRoot) && Finite(f.relativeContactRootRotY) &&
                     Finite(f.RemainingWarpTime) && Finite(f.RemainingRotWarpTime) && Finite(f.Time);
        }
        c.Check(finite, what + ": value not finite");
        // Allows a difference below 0.001 for float rounding. With Windup 0.4, Actions 0.3 and
        // 0.2, FollowThrough 0.3 and Recovery 0.5, TotalActionDuration must be 0.5, Length 1.7 and
        // TimeToHit 0.7, which is the windup plus the first action only. The Ok() and empty tests
        // come first so that front() is not called on an empty list.
        c.Check(
            !c.Ok() || (std::fabs(total - e.TotalActionDuration) < 1e-3f &&
                        std::fabs(e.Windup + total + e.FollowThrough + e.Recovery - e.Length) < 1e-3f &&
                        !e.Actions.empty() && std::fabs(e.Windup + e.Actions.front() - e.TimeToHit) < 1e-3f),
            what + ": phase durations do not add up");
    }

    // The mask is optional: an empty one is accepted. One that is present needs a non-negative
    // entry for every pose.
    if (c.Ok() && !a_db.poseUtilisation.empty())
    {
        c.Check(a_db.poseUtilisation.size() == poseCount,
                Str("pose mask has ", a_db.poseUtilisation.size(), " entries for ", poseCount, " poses"));
        for (std::size_t i = 0; c.Ok() && i < a_db.poseUtilisation.size(); ++i)
        {
            c.Check(a_db.poseUtilisation[i] >= 0, [&] { return Str("pose mask entry ", i, " is negative"); });
        }
    }
    return c.Ok();
}

}  // namespace Orvo
