#pragma once
// One demo character: a capsule-controlled node with the motion-matching animator, the
// input-driven trajectory generator (fed from the stick timeline through its custom input) and
// root motion through the capsule controller wrapper; plus what the demo measures on it.
//
// The search is observed by wrapping the animator's job delegates once it has set itself up:
// the pose-cost delegate marks when a search is scheduled, the minima delegate completes the
// minima job (phase 2 completes it right after anyway, so nothing changes) and marks when the
// result is there. Main thread only.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "apps/demo/MotionQuality.h"
#include "apps/demo/StickTimeline.h"
#include "engine/animation/Skeleton.h"
#include "engine/animation/Transform.h"
#include "engine/core/Vec3.h"

namespace engine
{
class AnimationComponent;
class Node;
class World;
}  // namespace engine

namespace Orvo
{
class OrvoAnimData;
class OrvoAnimator;
class OrvoTrajectoryGenerator;
}  // namespace Orvo

namespace OrvoGameplay
{
class VaultDefinition;
class VaultDetectionConfig;
class VaultDetector;
}  // namespace OrvoGameplay

namespace orvodemo
{

using SteadyClock = std::chrono::steady_clock;

// What the pictures need of a frame (kept for the traced character only).
struct FrameTrace
{
    float time = 0.0f;  // simulated seconds at the end of the frame
    engine::Vec3 position;            // the animated model
    engine::Vec3 controllerPosition;  // the capsule (the model's unless decoupled)
    engine::Vec3 stickPath;  // the desired velocity integrated from the start
    float desiredSpeed = 0.0f;
    float speed = 0.0f;        // horizontal, achieved
    float winnerCost = -1.0f;  // the chosen pose's search cost; negative without a search
    bool switched = false;
    std::vector<float> slotWeights;  // normalised, one per playback slot
    // Idle sets, loop blend and layers (FeatureShowcase).
    bool idle = false;
    bool secondaryIdle = false;  // a secondary idle clip is playing
    bool loopBlend = false;
    float askedSpeed = 0.0f;  // the stick's length times the top speed
    float waveWeight = 0.0f;
    bool waveAsked = false;
    float handAboveHead = 0.0f;  // the right hand's height over the head's, metres
};

struct SkeletonSnapshot
{
    float time = 0.0f;
    std::vector<engine::Vec3> joints;  // world positions
};

class DecoupledSteering;
class FeatureShowcase;

class DemoCharacter
{
public:
    struct Setup
    {
        std::shared_ptr<Orvo::OrvoAnimData> data;
        std::shared_ptr<const engine::Skeleton> skeleton;
        const StickTimeline* stick = nullptr;
        engine::Vec3 start;
        double timeOffset = 0.0;  // seconds added to the clock when sampling the stick
        bool trace = false;       // keep the per-frame trace and skeleton snapshots
        bool layers = true;       // play the stick timeline's upper-body wave
        std::string waveClip = "wave";
        float popSpeed = MotionQuality::k_defaultPopSpeed;  // metres per second
        bool inertialTransitions = false;
        bool footLock = false;
        // The capsule follows the stick's predicted trajectory (ExampleDecoupleMovementControl)
        // and the animated model, a child node, follows its root motion within maxDecouple metres
        // of it (OrvoAnimationDecoupler); otherwise root motion moves the capsule.
        bool decoupled = false;
        float maxDecouple = 0.3f;
        // Decoupled only: the model's goal and playback speed steer it toward the capsule
        // (DecoupledSteering), within these playback speeds; off, only the clamp holds it.
        bool steering = true;
        engine::Vec2 steeringSpeedLimits{0.8f, 1.33f};
        // With definitions, a vault detector on the capsule (the character then stands on its
        // own physics layer, which the probes leave out).
        std::vector<std::shared_ptr<OrvoGameplay::VaultDefinition>> vaults;
        std::shared_ptr<OrvoGameplay::VaultDetectionConfig> vaultConfig;
        // Sprint and strafe through ExampleDemoInput and LocomotionSpeedRamp, from keys the run
        // presses on the world's input (not with decoupled).
        bool demoInput = false;
    };

    static constexpr int k_characterLayer = 8;

    static constexpr double k_snapshotInterval = 0.5;  // seconds between skeleton snapshots
    // Seconds between searches (a clip running out still searches at once). Searching at the
    // default 0.012 s switched poses 7 to 16 times a second, each switch a cross-fade.
    static constexpr float k_updateInterval = 0.1f;

    DemoCharacter(engine::World& a_world, const std::string& a_name, const Setup& a_setup);
    ~DemoCharacter();
    DemoCharacter(const DemoCharacter&) = delete;
    DemoCharacter& operator=(const DemoCharacter&) = delete;

    // Sets the stick for the frame that starts at a_time simulated seconds: the timeline's, or
    // a_live when given (a player's stick).
    void BeforeFrame(double a_time, const StickSample* a_live = nullptr);
    // Measures the frame that ended at a_time; a_frame counts from 1.
    void AfterFrame(double a_time, float a_dt, int a_frame);

    // True once the animator has set itself up with a searchable database.
    bool CanSearch() const;
    // The capsule's node, and the node of the animated model (the same one unless decoupled).
    engine::Node& Node() const { return *m_node; }
    // The vault events started so far, by name.
    const std::vector<std::string>& Vaults() const { return m_vaults; }
    engine::Node& ModelNode() const { return *m_modelNode; }
    Orvo::OrvoAnimator& Animator() const { return *m_animator; }
    float Speed() const { return m_speed; }
    int ChosenClip() const;
    // Search latencies (schedule to result), microseconds, one per search in order.
    const std::vector<float>& SearchMicros() const { return m_searchMicros; }
    int Searches() const { return static_cast<int>(m_searchMicros.size()); }
    // The frame's searches: earliest schedule and latest result; false when none ran.
    bool FrameSearchSpan(SteadyClock::time_point& a_first, SteadyClock::time_point& a_last) const;
    double TrackingErrorSoFar() const;
    // Figures of the animated model; the tracking error of the capsule (the same character unless
    // decoupled) is ControllerTrackingError.
    const MotionQuality& Quality() const { return m_quality; }
    double ControllerTrackingError() const { return m_controllerTracking.Figures().trackingErrorM; }
    // Horizontal distance of the model from the capsule this frame, and its largest so far, metres.
    float ModelOffset() const;
    float MaxModelOffset() const { return m_maxModelOffset; }
    // Frames that ended with the moving (not idle) model at the decoupler's limit, where its clamp
    // slides it.
    int FramesAtLimit() const { return m_framesAtLimit; }
    const std::vector<FrameTrace>& Trace() const { return m_trace; }
    const std::vector<SkeletonSnapshot>& Snapshots() const { return m_snapshots; }
    const std::vector<engine::Vec3>& WorldJoints() const { return m_worldJoints; }
    const engine::Skeleton& Skeleton() const { return *m_skeleton; }
    // Per joint: 1 for the body (the root-motion joint and below it), 0 for the joints above it,
    // which carry the extracted root rather than the character.
    const std::vector<std::uint8_t>& BodyJoints() const { return m_body; }

    // Folds the final state (position, rotation, chosen and current pose, local joint pose)
    // into an FNV-1a hash.
    std::uint64_t HashState(std::uint64_t a_hash) const;

private:
    void WrapSearchDelegates();
    std::vector<std::string> m_vaults;
    OrvoGameplay::VaultDetector* m_vaultDetector = nullptr;
    bool m_wasVaulting = false;
    void ComputeWorldJoints();
    std::pair<bool, bool> PlantedByTrack() const;

    engine::Node* m_node = nullptr;
    engine::Node* m_modelNode = nullptr;
    Orvo::OrvoAnimator* m_animator = nullptr;
    Orvo::OrvoTrajectoryGenerator* m_generator = nullptr;
    engine::AnimationComponent* m_animation = nullptr;
    std::shared_ptr<Orvo::OrvoAnimData> m_data;
    std::shared_ptr<const engine::Skeleton> m_skeleton;
    const StickTimeline* m_stick = nullptr;
    double m_timeOffset = 0.0;
    bool m_traceOn = false;
    bool m_demoInput = false;
    std::pair<int, int> m_feet{-1, -1};
    std::vector<std::uint8_t> m_body;

    // Search probe.
    bool m_searchPending = false;
    SteadyClock::time_point m_scheduledAt;
    bool m_frameSearched = false;
    SteadyClock::time_point m_frameFirstSchedule;
    SteadyClock::time_point m_frameLastResult;
    std::vector<float> m_searchMicros;
    int m_searchesBeforeFrame = 0;

    engine::Vec3 m_lastPosition;
    engine::Vec3 m_stickPath;
    float m_speed = 0.0f;
    double m_nextSnapshot = 0.0;
    std::vector<engine::Transform> m_model;
    std::vector<engine::Vec3> m_worldJoints;
    MotionQuality m_quality;
    MotionQuality m_controllerTracking;  // only its tracking figure is fed
    float m_maxModelOffset = 0.0f;
    float m_maxDecouple = 0.0f;  // 0 unless decoupled
    int m_framesAtLimit = 0;
    std::unique_ptr<FeatureShowcase> m_showcase;
    std::unique_ptr<DecoupledSteering> m_steering;
    float m_lastDt = 0.0f;
    float m_askedSpeed = 0.0f;
    bool m_waveAsked = false;
    std::vector<FrameTrace> m_trace;
    std::vector<SkeletonSnapshot> m_snapshots;
};

}  // namespace orvodemo
