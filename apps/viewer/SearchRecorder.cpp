/*
 * Records pose searches and frames of one animator by wrapping its minima delegate. Each call of
 * the wrapped delegate lets the search finish and has OnSearch copy the costs, winner and
 * trajectories into a SearchRecord. EndFrame then stamps the searches made since the last call
 * with the frame's number and time, decides whether they were taken, adds a FrameRecord and drops
 * old entries. Both deques stay in time order as long as EndFrame is called with rising frames and
 * times, and SearchAt relies on that order.
 */
#include "apps/viewer/SearchRecorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "animation/core/OrvoAnimator.h"
#include "animation/records/ETags.h"
#include "animation/records/OrvoAnimData.h"
#include "animation/search/OrvoNativeAccess.h"
#include "animation/search/OrvoNativeAnimData.h"
#include "engine/scene/Node.h"

namespace orvoviewer
{

namespace
{
// The database's record of the pose: the animator's interpolated current pose carries the id of
// its nearest database pose but not that pose's clip time.
PoseRef RefOf(const Orvo::PoseData& a_pose, const Orvo::OrvoAnimData* a_data)
{
    // Poses is indexed by pose id. With no database, or an id such as -1 outside it, the pose's
    // own clip and time are used instead.
    if (a_data != nullptr && a_pose.PoseId >= 0 && static_cast<std::size_t>(a_pose.PoseId) < a_data->Poses.size())
    {
        const Orvo::PoseData& p = a_data->Poses[static_cast<std::size_t>(a_pose.PoseId)];
        return {p.PoseId, p.PrimaryClipId, p.Time};
    }
    return {a_pose.PoseId, a_pose.PrimaryClipId, a_pose.Time};
}

// The database's own tag names where it has them.
std::string TagText(Orvo::ETags a_tags, const Orvo::OrvoAnimData& a_data)
{
    const auto bits = static_cast<std::uint32_t>(a_tags);
    if (bits == 0u)
    {
        return "None";
    }
    std::string text;
    for (int bit = 0; bit < 32; ++bit)
    {
        if ((bits & (std::uint32_t{1} << bit)) == 0u)
        {
            continue;
        }
        if (!text.empty())
        {
            text += '|';
        }
        const auto index = static_cast<std::size_t>(bit);
        // Fallback names count from 1: with the names "Walk", "" and "Run", bits 0 and 2 give
        // "Walk|Run", and bit 1 alone gives "Tag2".
        text += index < a_data.TagNames.size() && !a_data.TagNames[index].empty() ? a_data.TagNames[index]
                                                                                  : "Tag" + std::to_string(bit + 1);
    }
    return text;
}

// The points are relative to the character, so they are converted with the node's transform of
// this moment and stay put when the character moves on.
std::vector<engine::Vec3> ToWorld(const engine::Node& a_node, std::span<const Orvo::TrajectoryPoint> a_points)
{
    std::vector<engine::Vec3> world;
    world.reserve(a_points.size());
    for (const Orvo::TrajectoryPoint& p : a_points)
    {
        world.push_back(a_node.TransformPoint(p.Position));
    }
    return world;
}
}  // namespace

// Keeps a sorted list of the best k while going through the poses once. With totals 3, 1, 2, 1 and
// k = 2 the list goes from 3 to 1, 3, then 1, 2, and the last 1 pushes out the 2, so the result is
// the indices 1 and 3.
std::vector<int> CheapestCandidates(std::span<const float> a_poseCosts, std::span<const float> a_trajCosts,
                                    std::span<const float> a_favour, int a_k, std::span<const std::int32_t> a_clipIds,
                                    int a_excludedClip)
{
    const std::size_t n = std::min(a_poseCosts.size(), a_trajCosts.size());
    const auto total = [&](std::size_t i)
    { return (a_poseCosts[i] + a_trajCosts[i]) * (i < a_favour.size() ? a_favour[i] : 1.0f); };
    // (total, index) pairs compare lexicographically, which keeps index order on ties.
    std::vector<std::pair<float, int>> best;
    // A negative k counts as zero, and the loop then does not run; otherwise best.back() below
    // would be read from an empty list.
    const auto k = static_cast<std::size_t>(std::max(0, a_k));
    best.reserve(k + 1);
    for (std::size_t i = 0; i < n && k > 0; ++i)
    {
        if (a_excludedClip >= 0 && i < a_clipIds.size() && a_clipIds[i] == a_excludedClip)
        {
            continue;
        }
        const float t = total(i);
        // NaN compares false with everything and would upset the sorted order that upper_bound
        // needs, so it is skipped before it gets in.
        if (std::isnan(t) || (best.size() == k && !(std::pair{t, static_cast<int>(i)} < best.back())))
        {
            continue;
        }
        const std::pair entry{t, static_cast<int>(i)};
        best.insert(std::upper_bound(best.begin(), best.end(), entry), entry);
        if (best.size() > k)
        {
            best.pop_back();
        }
    }
    std::vector<int> indices;
    indices.reserve(best.size());
    for (const auto& [cost, index] : best)
    {
        indices.push_back(index);
    }
    return indices;
}

bool SearchRecorder::Attach(Orvo::OrvoAnimator& a_animator)
{
    // Without a delegate there is nothing to wrap, and the recorder is left as it was.
    if (!a_animator.m_minimaJobDelegate)
    {
        return false;
    }
    m_animator = &a_animator;
    // The old delegate is captured by copy; through a reference the wrapper would end up calling
    // itself. Attaching twice to one animator would wrap the wrapper and record each search twice.
    a_animator.m_minimaJobDelegate = [this, inner = a_animator.m_minimaJobDelegate](
                                         int a_currentPoseId, bool a_enforce, int a_numPoses)
    {
        engine::JobHandle handle = inner(a_currentPoseId, a_enforce, a_numPoses);
        // Phase 2 completes it right after this returns; completing it first changes nothing.
        handle.Complete();
        OnSearch(a_enforce);
        return handle;
    };
    return true;
}

void SearchRecorder::OnSearch(bool a_enforceClipChange)
{
    Orvo::OrvoAnimator& animator = *m_animator;
    const Orvo::OrvoNativeAnimData* native = animator.CurrentNativeAnimData().get();
    const Orvo::OrvoAnimData* data = animator.CurrentAnimData();
    const int batch = animator.CheapestBatch();
    const int used = Orvo::NativeUsedPoseCount(native);
    // A search without a database, a batch or used poses leaves no record and is not counted in
    // m_total.
    if (native == nullptr || data == nullptr || batch < 0 || used <= 0)
    {
        return;
    }
    // The buffer may be longer than the number of used poses, so the tail is cut off: 1200 used
    // poses in a buffer of 2048 give a span of 1200.
    const auto poseCosts = std::span<const float>(animator.m_poseCosts.View().Span()).first(
        std::min<std::size_t>(static_cast<std::size_t>(used), static_cast<std::size_t>(animator.m_poseCosts.Length())));
    const auto trajCosts = std::span<const float>(animator.m_trajCosts.View().Span()).first(
        std::min<std::size_t>(static_cast<std::size_t>(used), static_cast<std::size_t>(animator.m_trajCosts.Length())));
    const std::span<const float> favour = native->FavourPacked.View().Span();
    // Takes an index into the packed arrays of used poses, which the costs and favours share, and
    // maps it to a pose id for the database. The two numberings must not be mixed.
    const auto candidate = [&](int a_usedIndex)
    {
        Candidate c;
        const int poseId = Orvo::NativeUsedPoseId(*native, a_usedIndex);
        c.pose = RefOf(data->Poses[static_cast<std::size_t>(poseId)], data);
        const auto i = static_cast<std::size_t>(a_usedIndex);
        c.poseCost = i < poseCosts.size() ? poseCosts[i] : 0.0f;
        c.trajectoryCost = i < trajCosts.size() ? trajCosts[i] : 0.0f;
        c.total = (c.poseCost + c.trajectoryCost) * (i < favour.size() ? favour[i] : 1.0f);
        return c;
    };

    SearchRecord record;
    // Provisional values: EndFrame overwrites both when the frame is over.
    record.frame = m_frame;
    record.time = m_time;
    record.current = RefOf(animator.m_curInterpolatedPose, data);
    // Despite its name, m_chosenPoseIds is read here as an index among the used poses, hence the
    // clamp to that range.
    record.winner = candidate(std::clamp(animator.m_chosenPoseIds[batch], 0, used - 1));
    // The minima step's own total (favour tags included) is what decided; keep it for the winner.
    record.winner.total = animator.m_chosenPoseCosts[batch];
    // -1 switches the clip filter off, so the running clip competes too unless a clip change is
    // enforced.
    const int excluded = a_enforceClipChange ? animator.m_chosenPose.PrimaryClipId : -1;
    for (const int index :
         CheapestCandidates(poseCosts, trajCosts, favour, SearchRecord::k_top, native->ClipIdsPacked.View().Span(), excluded))
    {
        record.top.push_back(candidate(index));
    }
    const engine::Node& node = animator.GetNode();
    record.desired = ToWorld(node, animator.m_desiredGoal);
    record.winnerTrajectory = ToWorld(node, data->Poses[static_cast<std::size_t>(record.winner.pose.poseId)].Trajectory);
    record.requiredTags = TagText(animator.RequiredTags(), *data);
    char multiplier[32];
    // A multiplier of 0.8 is appended to the tag names as " (x0.80)".
    std::snprintf(multiplier, sizeof(multiplier), " (x%.2f)", animator.FavourMultiplier());
    record.favourTags = Orvo::ToString(animator.FavourTags()) + multiplier;
    record.calibration = animator.m_curCalibData.CalibrationName;
    m_searches.push_back(std::move(record));
    ++m_unsettled;
    ++m_total;
}

void SearchRecorder::EndFrame(int a_frame, double a_time, std::span<const engine::Vec3> a_worldJoints)
{
    if (m_animator == nullptr)
    {
        return;
    }
    const Orvo::OrvoAnimator& animator = *m_animator;
    // A pose chosen in this frame's phase 2 has had no time yet.
    const bool switched = animator.m_timeSinceMotionChosen == 0.0f;
    // The unsettled searches are the last ones in the deque: with 12 records and 2 unsettled,
    // those at 10 and 11. The count is reset before old records are dropped below, so this
    // subtraction cannot go below zero.
    for (std::size_t i = m_searches.size() - m_unsettled; i < m_searches.size(); ++i)
    {
        SearchRecord& s = m_searches[i];
        s.frame = a_frame;
        s.time = a_time;
        // Matching ids alone would not do: a winner that was already playing has the same id but
        // no fresh switch.
        s.taken = switched && animator.m_chosenPose.PoseId == s.winner.pose.poseId;
    }
    m_unsettled = 0;

    FrameRecord f;
    f.frame = a_frame;
    f.time = a_time;
    f.position = animator.GetNode().Position();
    f.rotation = animator.GetNode().Rotation();
    f.joints.assign(a_worldJoints.begin(), a_worldJoints.end());
    for (const Orvo::OrvoPlayableState& slot : animator.AnimationStates())
    {
        f.slotWeights.push_back(slot.Weight);
    }
    f.current = RefOf(animator.m_curInterpolatedPose, animator.CurrentAnimData());
    f.chosen = RefOf(animator.m_chosenPose, animator.CurrentAnimData());
    f.idle = animator.IsIdle();
    const Orvo::OrvoAnimator::PlantedFeet feet = animator.FeetPlanted();
    // When the feet are not known, both are recorded as not planted.
    f.leftPlanted = feet.known && feet.left;
    f.rightPlanted = feet.known && feet.right;
    f.searches = m_total;
    m_frames.push_back(std::move(f));

    // Keeping 10 s at time 25 drops what is older than 15; a record at exactly 15 stays.
    while (!m_frames.empty() && m_frames.front().time < a_time - m_keepSeconds)
    {
        m_frames.pop_front();
    }
    while (!m_searches.empty() && m_searches.front().time < a_time - m_keepSeconds)
    {
        m_searches.pop_front();
    }
    m_frame = a_frame + 1;
    m_time = a_time;
}

const SearchRecord* SearchRecorder::SearchAt(int a_frame) const
{
    // Finds the first search after a_frame and steps back one: with searches at 10, 20 and 30,
    // frame 25 gives the one at 20 and frame 5 gives null. The pointer holds until that record is
    // dropped, since appending to a deque does not move its elements.
    const auto after = std::upper_bound(m_searches.begin(), m_searches.end(), a_frame,
                                        [](int a_f, const SearchRecord& a_s) { return a_f < a_s.frame; });
    return after == m_searches.begin() ? nullptr : &*std::prev(after);
}

}  // namespace orvoviewer
