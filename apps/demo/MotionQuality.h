#pragma once
// Motion-quality figures of one character, measured on the animation it actually played (world
// joint positions each frame), not on the database.
//
//   foot skate      mean horizontal world speed of a foot while it is planted, cm/s; planted by
//                   the played pose's foot-step track, and separately by a height test (the
//                   foot within k_contactHeight of the ground level, the 5th percentile of
//                   both feet's heights over the run)
//   tracking error  mean horizontal distance between where the trajectory generator wanted the
//                   character k_lookAhead seconds ahead and where it was then, metres
//   pose pops       frames in which any body joint moved faster than the pop speed in world space
//                   (the demo sets twice the fastest any joint moves in a clip of the database,
//                   so that fast but ordinary motion, running toes, is not counted)
//   pose switches   new poses chosen by the matcher, per simulated second
//   root offset     horizontal distance of the root-motion joint (hips) from the character's
//                   root, max and 99th percentile over all frames, metres
// Single-threaded; one instance per character.

#include <cstdint>
#include <deque>
#include <span>
#include <utility>
#include <vector>

#include "engine/core/Vec3.h"

namespace orvodemo
{

struct QualityFigures
{
    double footSkateTrackCmPerS = 0.0;   // NaN when no frame was planted by a track
    double footSkateHeightCmPerS = 0.0;  // NaN when no frame was planted by height
    double trackingErrorM = 0.0;         // NaN before the first look-ahead sample is due
    int posePops = 0;
    int poseSwitches = 0;
    double seconds = 0.0;
    int plantedTrackFrames = 0;
    int trackingSamples = 0;
    double rootOffsetMaxM = 0.0;  // NaN without samples
    double rootOffsetP99M = 0.0;
    int rootOffsetSamples = 0;
};

class MotionQuality
{
public:
    explicit MotionQuality(float a_popSpeed = k_defaultPopSpeed) : m_popSpeed(a_popSpeed) {}

    static constexpr float k_lookAhead = 0.5f;       // seconds
    static constexpr float k_defaultPopSpeed = 10.0f;  // metres per second
    static constexpr float k_contactHeight = 0.03f;  // metres above the lowest foot height

    // One simulated frame of a_dt seconds. a_joints are this frame's world joint positions (the
    // same joints every frame), of which only those with a_body set count for pops; a_feet the
    // indices of the left and right foot (-1: unknown); a_plantedByTrack whether each foot's
    // track says it is planted.
    void AddFrame(float a_dt, std::span<const engine::Vec3> a_joints, std::span<const std::uint8_t> a_body,
                  std::pair<int, int> a_feet, std::pair<bool, bool> a_plantedByTrack, bool a_poseSwitched);
    // The character's position this frame and where it is wanted k_lookAhead seconds from now
    // (a_frame counts frames; a_lookAheadFrames is k_lookAhead in frames).
    void AddTracking(int a_frame, int a_lookAheadFrames, const engine::Vec3& a_position,
                     const engine::Vec3& a_wantedAhead);

    // The horizontal distance of the hips from the character's root this frame, metres.
    void AddRootOffset(float a_metres) { m_rootOffsets.push_back(a_metres); }

    float PopSpeed() const { return m_popSpeed; }
    QualityFigures Figures() const;

private:
    struct FootSample
    {
        float height = 0.0f;
        float speed = 0.0f;  // horizontal, m/s
    };

    float m_popSpeed = k_defaultPopSpeed;
    std::vector<engine::Vec3> m_lastJoints;
    std::vector<FootSample> m_feet[2];  // per foot, one sample per frame after the first
    double m_trackSkateSum = 0.0;
    int m_trackPlanted = 0;
    std::deque<std::pair<int, engine::Vec3>> m_wanted;  // (frame due, wanted position)
    double m_trackingSum = 0.0;
    int m_trackingCount = 0;
    int m_pops = 0;
    int m_switches = 0;
    double m_seconds = 0.0;
    std::vector<float> m_rootOffsets;
};

}  // namespace orvodemo
