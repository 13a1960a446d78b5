#pragma once
// What the inspector shows of one motion-matched character, kept for the last seconds so that a
// past frame can be looked at again: a record of every pose search (the current pose it started
// from, the winner with its cost split into pose and trajectory terms, the ten cheapest
// candidates, the desired and the winner's trajectories, the tags and the calibration) and a
// record of every frame (the posed skeleton, the slot weights, the poses, the feet).
//
// Costs are those the minima step compares: (pose cost + trajectory cost) x the pose's favour,
// after the current-pose favour, without the running clip while a clip change is enforced; favour
// tags are not applied to the candidates (the winner's total is the minima step's own). Trajectories are world positions
// at the time of the search, on the ground under the character.
//
// Attach once the animator has set up its search (its delegates exist); the recorder wraps the
// minima delegate to read the finished cost buffers, and must outlive the animator's searches
// (detach by destroying the animator first). Main thread only.

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Quat.h"
#include "engine/core/Vec3.h"

namespace Orvo
{
class OrvoAnimator;
class OrvoAnimData;
}  // namespace Orvo

namespace orvoviewer
{

struct PoseRef
{
    int poseId = -1;
    int clipId = -1;
    float time = 0.0f;  // seconds into the clip
};

struct Candidate
{
    PoseRef pose;
    float poseCost = 0.0f;
    float trajectoryCost = 0.0f;
    float total = 0.0f;
};

struct SearchRecord
{
    static constexpr int k_top = 10;

    int frame = 0;
    double time = 0.0;
    PoseRef current;
    Candidate winner;
    bool taken = false;  // the animator switched to the winner (it may keep a pose that continues)
    std::vector<Candidate> top;  // cheapest first, at most k_top
    std::vector<engine::Vec3> desired;
    std::vector<engine::Vec3> winnerTrajectory;
    std::string requiredTags;
    std::string favourTags;  // with the favour multiplier
    std::string calibration;
};

struct FrameRecord
{
    int frame = 0;
    double time = 0.0;
    engine::Vec3 position;
    engine::Quat rotation;
    std::vector<engine::Vec3> joints;  // world
    std::vector<float> slotWeights;    // one per playback slot, as the animator holds them
    PoseRef current;
    PoseRef chosen;
    bool idle = false;
    bool leftPlanted = false;  // by the pose's foot-step tracks
    bool rightPlanted = false;
    int searches = 0;  // searches recorded up to and including this frame
};

// The indices of the k smallest totals (pose + trajectory) x favour, cheapest first; ties keep
// index order and NaN totals are never picked. a_favour may be empty (favour 1). With
// a_excludedClip >= 0, poses whose a_clipIds entry is that clip are left out.
std::vector<int> CheapestCandidates(std::span<const float> a_poseCosts, std::span<const float> a_trajCosts,
                                    std::span<const float> a_favour, int a_k,
                                    std::span<const std::int32_t> a_clipIds = {}, int a_excludedClip = -1);

class SearchRecorder
{
public:
    explicit SearchRecorder(double a_keepSeconds = 10.0) : m_keepSeconds(a_keepSeconds) {}
    SearchRecorder(const SearchRecorder&) = delete;
    SearchRecorder& operator=(const SearchRecorder&) = delete;

    // Wraps a_animator's minima delegate; false when it has none yet.
    bool Attach(Orvo::OrvoAnimator& a_animator);
    // After the frame a_frame (ending at a_time s) ran: marks whether this frame's searches were
    // taken, records the frame, and drops what is older than the kept seconds.
    void EndFrame(int a_frame, double a_time, std::span<const engine::Vec3> a_worldJoints);

    const std::deque<SearchRecord>& Searches() const { return m_searches; }
    const std::deque<FrameRecord>& Frames() const { return m_frames; }
    // The last search at or before a_frame, or null.
    const SearchRecord* SearchAt(int a_frame) const;
    // Searches ever recorded (also those already dropped).
    int TotalSearches() const { return m_total; }

private:
    void OnSearch(bool a_enforceClipChange);

    Orvo::OrvoAnimator* m_animator = nullptr;
    double m_keepSeconds;
    int m_frame = 0;  // the frame being run
    double m_time = 0.0;
    int m_total = 0;
    std::size_t m_unsettled = 0;  // searches of the running frame, at the back of m_searches
    std::deque<SearchRecord> m_searches;
    std::deque<FrameRecord> m_frames;
};

}  // namespace orvoviewer
