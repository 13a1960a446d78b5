#pragma once
// OrvoAnimator: animates one character by motion matching.
//
// It owns the character's databases (shared assets), builds and plays a mixing graph
// (script node -> layer mixer -> main mixer with one input per playback slot), runs a
// four-state machine and splits each update into two phases: phase 1 in the frame update (or the
// physics step, when the engine animator animates there) computes the current pose and the
// desired trajectory and schedules the search jobs; phase 2, run by the script node inside the
// same animation pass, completes them, picks the next pose and eases the slot weights. After the
// pass it reports foot steps and runs its post extensions.
//
// Thread: main thread. The search jobs read the shared native database and write this
// animator's cost buffers between phase 1 and phase 2; nothing here touches those buffers
// before completing the jobs.
//
// Where each part lives (one class, several sources; add a line when a part gets its own file):
//   core/OrvoAnimator.cpp            fields, initialisation, the lifecycle hooks, the frame loop
//                                    and its two phases, the graph build, pausing, stopping jobs
//   core/OrvoAnimatorStates.h        the four states (matching, idle, event, loop blend); their
//                                    bodies are in OrvoAnimator.cpp
//   core/OrvoAnimatorMatching.cpp    the matching cycle: current pose, desired trajectory,
//                                    scheduling and finalising the search, calibration, swaps
//   core/OrvoAnimatorSearch.cpp      the search job delegates over the search module's jobs
//   core/OrvoAnimatorSlots.cpp       playback slots, jumps and blends, weights, playback speed
//   core/OrvoAnimatorTags.cpp        required, favour and user tags, native copies, foot steps
//   core/OrvoAnimatorIdle.cpp        idle detection and the idle-set cycle
//   core/OrvoAnimatorBlendSpaces.cpp blend-space weights and smoothing, the loop blend
//   core/OrvoAnimatorLayers.cpp      user layers, the animator-controller layer, fades
//   core/OrvoAnimatorEvents.cpp      starting events, the event clock and callbacks, queries
//   core/OrvoAnimatorEventWarping.cpp  contact warping of the root while an event plays
//   rootmotion/OrvoAnimatorRootMotion.cpp  root-motion delivery and trajectory-error warping

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "animation/core/EAngularErrorWarp.h"
#include "animation/core/EAngularErrorWarpMethod.h"
#include "animation/core/EBlendSpaceSmoothing.h"
#include "animation/core/EEventState.h"
#include "animation/core/EEventWarpType.h"
#include "animation/core/EIdleState.h"
#include "animation/core/ELongitudinalErrorWarp.h"
#include "animation/core/EOrvoEventType.h"
#include "animation/core/EOrvoRootMotion.h"
#include "animation/core/EOrvoStates.h"
#include "animation/core/EPastTrajectoryMode.h"
#include "animation/core/EPostEventTrajectoryMode.h"
#include "animation/core/ETransitionMethod.h"
#include "animation/core/FSM.h"
#include "animation/core/OrvoPlayableState.h"
#include "animation/events/EventContact.h"
#include "animation/events/EventData.h"
#include "animation/events/EventFrameData.h"
#include "animation/records/CalibrationData.h"
#include "animation/records/EFavourTagMethod.h"
#include "animation/records/EPoseMatchMethod.h"
#include "animation/records/ETags.h"
#include "animation/records/EUserTags.h"
#include "animation/records/FootStepData.h"
#include "animation/records/IdleSetData.h"
#include "animation/records/OrvoAnimData.h"
#include "animation/records/PoseData.h"
#include "animation/records/TrajectoryPoint.h"
#include "animation/rootmotion/OrvoRootMotionPass.h"
#include "animation/search/EPoseSearchPath.h"
#include "animation/trajectory/IOrvoFedAnimator.h"
#include "engine/animation/AnimGraph.h"
#include "engine/animation/AnimNode.h"
#include "engine/animation/IRootMotionHandler.h"
#include "engine/core/CallbackList.h"
#include "engine/core/Quat.h"
#include "engine/core/Vec2.h"
#include "engine/core/Vec3.h"
#include "engine/jobs/JobHandle.h"
#include "engine/jobs/NativeBuffer.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Sequence.h"

namespace engine
{
class AnimationComponent;
class BodyMask;
class Clip;
class IAnimatorController;
class Node;
}  // namespace engine

namespace Orvo
{

class ILongitudinalWarper;
class PoseSearchRunner;
struct MinimaSettings;
class IOrvoExtension;
class IOrvoRootMotion;
class IOrvoRiggingIntegration;
class IOrvoTrajectory;
class OrvoLayer;
class InertialBlendModule;
class OrvoNativeAnimData;
class OrvoEventDefinition;

class OrvoAnimator : public engine::Component, public engine::IRootMotionHandler, public IOrvoFedAnimator
{
public:
    using Callbacks = engine::CallbackList<>;
    using EventStateCallbacks = engine::CallbackList<EEventState>;
    using IntCallbacks = engine::CallbackList<int>;
    using FootStepCallbacks = engine::CallbackList<FootStepData>;
    // Builds the search job for n used poses of the current native copy and returns its handle.
    using SearchJobDelegate = std::function<engine::JobHandle(int a_numPoses)>;
    // Applies the current-pose favour and schedules the minima job (current pose id, enforce
    // clip change, n).
    using MinimaJobDelegate =
        std::function<engine::JobHandle(int a_currentPoseId, bool a_enforceClipChange, int a_numPoses)>;

    static constexpr float k_staySameMotionTime = 0.2f;  // seconds: a nearer candidate continues the motion
    static constexpr int k_minimaBatchSize = 64;

    OrvoAnimator();
    ~OrvoAnimator() override;

    // IOrvoFedAnimator
    engine::Node& FedAnimatorNode() final { return GetNode(); }

    static void DescribeFields(engine::FieldList& a_fields);

    // ---- lifecycle and frame loop --------------------------------------------------------------
    // Builds everything; runs by itself before the first frame unless p_DIYPlayableGraph is set.
    void Initialize();
    // The game-built-graph entry: adopts a_playableGraph and returns the script node to connect.
    engine::AnimNode CreateMotionMatchingPlayable(engine::AnimGraph& a_playableGraph);
    void OrvoUpdate_Phase1();
    void OrvoUpdate_Phase2();
    void Pause();
    void UnPause();
    void TogglePause();
    void ResetMotion();
    // Completes the pose, trajectory and minima jobs, in that order.
    void StopJobs();
    bool IsInitialized() const { return m_initialized; }
    // Whether the engine animator animates in the physics step (phase 1 then runs there).
    bool AnimatesInPhysicsStep() const;

    // ---- matching cycle ------------------------------------------------------------------------
    void UpdateMatching_Phase1();
    void UpdateMatching_Phase2();
    void ComputeCurrentPose();
    void GenerateGoalTrajectory(std::span<const TrajectoryPoint> a_goalSource);
    void SchedulePoseSearch();
    void FinalizePoseSearch();
    bool CloseEnoughTest(const PoseData& a_nextPose) const;
    // Applies the current-pose favour to the finished costs and schedules the minima job over
    // a_numPoses used poses (the default minima delegate).
    engine::JobHandle GenerateMinimaJob(int a_currentPoseId, bool a_enforceClipChange, int a_numPoses);
    // Index of the cheapest minima batch (the first on ties), or -1 when there is none.
    int CheapestBatch() const;
    // Whether a search candidate continues the current or the chosen motion (within 0.2 s of it,
    // or anywhere in a looping clip).
    bool ContinuesSameMotion(const PoseData& a_candidate) const;
    // The last step of a search: the candidate is taken unless it continues the same motion and
    // the clip change is not enforced.
    void AcceptSearchCandidate(const PoseData& a_candidate);
    void TransitionToPose(const PoseData& a_pose, float a_speedMod);
    float ComputePoseCost(const PoseData& a_candidate) const;
    float ComputeTrajectoryCost(const PoseData& _candidate) const;
    bool DetectMovement(float a_minMotion) const;
    bool DetectAngularMovement(float a_minAngle) const;
    bool DetectMotion(float a_minMotion, float a_minAngle) const;
    void SetCalibrationData(int a_calibDataId);
    void SetCalibrationData(std::string_view a_calibDataName);
    void SwapAnimData(int a_animDataId, int a_startPoseId);
    void QueueAnimDataSwap(int a_animDataId, int a_startPoseId);
    void CancelAnimDataSwapQueue() { m_queueAnimDataSwapId = -1; }
    void SetFavourCurrentPose(bool a_favour, float a_favourMultiplier);

    // ---- playback slots ------------------------------------------------------------------------
    void JumpToPose(const PoseData& a_pose, float a_speedMod);
    void BlendToPose(const PoseData& a_pose, float a_speedMod);
    // Transition method Inertialize: every slot is released, a_pose is set up in slot 0 at full
    // weight and an inertial blend of m_matchBlendTime seconds starts from the pose last shown.
    // Without an inertialization node (a game-built graph) it is a plain switch.
    void InertializeToPose(const PoseData& a_pose, float a_speedMod);
    void SetupPoseInSlot(const PoseData& a_pose, int a_slotId, float a_speedMod);
    void SetupClipInSlot(const PoseData& a_pose, int a_slotId, float a_speedMod);
    void SetupCompositeInSlot(const PoseData& a_pose, int a_slotId, float a_speedMod);
    void SetupBlendSpaceInSlot(const PoseData& a_pose, int a_slotId, float a_speedMod);
    void SetupBlendClipInSlot(const PoseData& a_pose, int a_slotId, float a_speedMod);
    void ClearPlayablesInSlot(int a_slotId);
    void UpdateBlending();
    void UpdateComplexAnims();
    void UpdatePlaybackSpeed();
    // Scales the speed of every playing slot but a_skipSlot by the change from a_previous.
    void RescalePlayingSpeeds(float a_previous, int a_skipSlot = -1);
    void SetPlaybackSpeed(float a_speed, bool a_smooth);
    void ResetPose();
    void ResetPlayableGraph();

    // ---- tags ----------------------------------------------------------------------------------
    void SetRequiredTags(ETags a_tags) { m_desireRequiredTags = a_tags; }
    void SetRequiredTag(int a_tagId);
    void SetRequiredTag(std::string_view a_tagName);
    void AddRequiredTags(ETags a_tags) { m_desireRequiredTags |= a_tags; }
    void AddRequiredTag(int a_tagId);
    void AddRequiredTag(std::string_view a_tagName);
    void RemoveRequiredTags(ETags a_tags) { m_desireRequiredTags &= ~a_tags; }
    void RemoveRequiredTag(int a_tagId);
    void RemoveRequiredTag(std::string_view a_tagName);
    void AddAndRemoveRequiredTags(ETags a_tagsToAdd, ETags a_tagsToRemove);
    void AddAndRemoveRequiredTag(int a_tagIdToAdd, int a_tagIdToRemove);
    void AddAndRemoveRequiredTags(std::string_view a_tagNameToAdd, std::string_view a_tagNameToRemove);
    void ClearRequiredTags() { m_desireRequiredTags = ETags::None; }
    void SetFavourTags(ETags a_tag, float a_favour);
    void SetFavourTag(int a_tagId, float a_favour);
    void SetFavourTag(std::string_view a_tagName, float a_favour);
    void AddFavourTags(ETags a_tags) { m_favourTags |= a_tags; }
    void RemoveFavourTags(ETags a_tags) { m_favourTags &= ~a_tags; }
    void AddFavourTag(int a_tagId);
    void AddFavourTag(std::string_view a_tagName);
    void RemoveFavourTag(int a_tagId);
    void RemoveFavourTag(std::string_view a_tagName);
    void SetFavourMultiplier(float a_favour);
    void ClearFavourTags();
    void ClearAllTags();
    EUserTags UserTags() const { return m_curInterpolatedPose.UserTags; }
    EUserTags QueryUserTags() const { return m_curInterpolatedPose.UserTags; }
    bool QueryUserTags(EUserTags a_queryTags) const;
    bool QueryUserTag(int a_queryTagId) const;
    bool QueryUserTag(std::string_view a_queryTagName) const;
    // Applies a pending required-tag change (start of every phase 1).
    void UpdateRequireTags();
    // Selects the native copy built for exactly m_requiredTags; logs and keeps the previous one
    // when the database has none.
    void FetchNativeAnimData();
    // Reports the foot steps the dominant slot played this frame.
    void UpdateFootSteps();
    // Whether each foot is planted by the dominant slot's foot-step tracks at the time that slot
    // has played to (a clip that does not loop, at most its end, whose last frame it holds); known
    // is false when its pose has no foot-step tracks.
    struct PlantedFeet
    {
        bool known = false;
        bool left = false;
        bool right = false;
    };
    PlantedFeet FeetPlanted() const;

    // ---- root motion (OrvoAnimatorRootMotion.cpp) ---------------------------------------------
    // a_type Off changes only the type; otherwise the method is stored and the rate and the two
    // thresholds (speed, then angle) are clamped to [0, largest float].
    void SetAngularErrorWarping(EAngularErrorWarp a_type, EAngularErrorWarpMethod a_method,
                                float a_compensationRate, float a_distThreshold, float a_angleThreshold);
    void SetLongitudinalErrorWarping(ELongitudinalErrorWarp a_type, engine::Vec2 a_speedWarpLimits);
    // Whether the last pass allows a heading correction: the current pose is not tagged
    // DisableWarp_TrajLat and the root moved at least m_angularErrorWarpThreshold m/s.
    bool CanPerformTrajectoryErrorAngularWarping() const;
    // The heading correction for a pass that turned by a_deltaRot: a yaw about world up of at
    // most m_angularErrorWarpRate x a_deltaTime x playback speed degrees towards the goal, or
    // identity outside the open range between the two angle thresholds. Sets LatErrorWarpAngle.
    engine::Quat ApplyTrajectoryErrorAngularWarping(const engine::Quat& a_deltaRot, float a_deltaTime);
    // Speed: DesiredPlaybackSpeed = LongErrorWarpScale within m_speedWarpLimits; Stride: the
    // scale goes to the longitudinal warper.
    void ApplyTrajectoryErrorLongWarping();
    // Moves the character by one pass of root motion as m_rootMotionMode says (OnRootMotion
    // calls it with the engine animation component's outputs).
    void DeliverRootMotion(const OrvoRootMotionPass& a_pass);
    const OrvoRootMotionPass& LastRootMotionPass() const { return m_rootMotionPass; }
    IOrvoRootMotion* RootMotionApplicator() const;
    ILongitudinalWarper* LongitudinalWarper() const;

    // ---- idle sets (OrvoAnimatorIdle.cpp) -------------------------------------------------------
    // Idle: no movement input, a body velocity below sqrt(0.05) m/s and a desired final facing
    // within the turn-in-place threshold (half of it while not yet idle).
    bool DetectIdle() const;
    // Enters the cheapest transition or primary pose of the idle sets for the required tags and
    // goes to the idle state; false in the event state, without idle sets, or when no set suits
    // the required tags.
    bool BeginIdle();
    // Restarts the idle with a set for the new required tags when the current one no longer fits.
    void CheckIdleSuitability();
    const IdleSetData& CurrentIdleSet() const { return m_curIdleSet; }
    EIdleState IdleState() const { return m_idleState; }
    std::int32_t ChosenIdleLoopCount() const { return m_chosenIdleLoopCount; }
    std::int32_t LastSecondaryIdleIndex() const { return m_lastSecondaryIdleClipId; }
    float TimeSinceLastIdleStarted() const { return m_timeSinceLastIdleStarted; }

    // ---- blend spaces and loop blend (OrvoAnimatorBlendSpaces.cpp) -----------------------------
    // Weights of a blend space's clips at the played position, one per position, summing to 1:
    // each clip's weight falls linearly from 1 at its own position to 0 along the line to every
    // other clip, limited by the nearest competitor.
    void CalculateBlendSpaceWeightings(std::span<const engine::Vec2> a_positions);
    // Smooths the played position towards the requested one and weights the dominant slot's
    // blend space.
    void UpdateBlendSpaces();
    // Positions are clamped to [-1, 1]; only a chosen blend-space pose takes them.
    void SetBlendSpacePosition(float a_x, float a_y);
    void SetBlendSpacePositionX(float a_x);
    void SetBlendSpacePositionY(float a_y);
    void ResetBlendSpacePositions();
    // Enters blend space a_blendSpaceId at its cheapest pose and holds it (no search) until
    // EndLoopBlend; the position (a_x, a_y) is taken as given. False for an id out of range.
    bool BeginLoopBlend(int a_blendSpaceId, float a_x, float a_y);
    void EndLoopBlend();
    engine::Vec2 BlendSpacePosition() const { return m_blendSpacePosition; }
    engine::Vec2 DesiredBlendSpacePosition() const { return m_desiredBlendSpacePosition; }
    std::span<const float> BlendSpaceWeightings() const { return m_blendSpaceWeightings; }

    // ---- animation layers (OrvoAnimatorLayers.cpp) ---------------------------------------------
    // Layer ids are layer-mixer input indices: 0 motion matching, 1 the engine's animator
    // controller, 2 and up the user layers. Layers are owned by the animator; the pointers stay
    // valid until RemoveLayer or the animator's end.
    int AddLayer(std::shared_ptr<const engine::Clip> a_clip, float a_weight, bool a_additive,
                 std::shared_ptr<const engine::BodyMask> a_mask);
    int AddLayer(engine::AnimNode a_playable, float a_weight, bool a_additive,
                 std::shared_ptr<const engine::BodyMask> a_mask);
    OrvoLayer* GetLayer(int a_layerId) const;
    int SetLayer(int a_layerId, std::shared_ptr<const engine::Clip> a_clip, float a_weight, bool a_additive,
                 std::shared_ptr<const engine::BodyMask> a_mask);
    int SetLayer(int a_layerId, engine::AnimNode a_playable, float a_weight, bool a_additive,
                 std::shared_ptr<const engine::BodyMask> a_mask);
    bool RemoveLayer(int a_layerId, bool a_destroyPlayable);
    void RemoveAllLayers(bool a_destroyPlayable);
    void SetLayerClip(int a_layerId, std::shared_ptr<const engine::Clip> a_clip);
    void SetLayerClip(int a_layerId, std::shared_ptr<const engine::Clip> a_clip,
                      std::shared_ptr<const engine::BodyMask> a_mask, float a_time, float a_weight);
    void SetLayerMask(int a_layerId, std::shared_ptr<const engine::BodyMask> a_mask);
    void TransitionLayerClip(int a_layerId, std::shared_ptr<const engine::Clip> a_clip, float a_fadeRate,
                             float a_time);
    void TransitionLayerPlayable(int a_layerId, engine::AnimNode a_playable, float a_fadeRate, float a_time);
    void SetLayerWeight(int a_layerId, float a_weight);
    void SetLayerAdditive(int a_layerId, bool a_additive);
    // Timed fades of a layer's weight (weight per second, scaled by the playback speed), one
    // step per frame; a new fade on a layer stops the one running.
    void BlendInLayer(int a_layerId, float a_fadeRate, float a_targetWeight);
    void BlendOutLayer(int a_layerId, float a_fadeRate, float a_targetWeight);
    void BlendInController(float a_fadeRate);
    void BlendOutController(float a_fadeRate);
    void SetControllerLayerWeight(float a_weight);
    void SetControllerMask(std::shared_ptr<const engine::BodyMask> a_mask);
    void ResetLayerWeights();
    // Advances the layers whose slots are cross-fading (phase 2); finished ones leave the list.
    void UpdateLayers();
    std::span<OrvoLayer* const> TransitioningLayers() const { return m_transitioningLayers; }

    // ---- events (OrvoAnimatorEvents.cpp, OrvoAnimatorEventWarping.cpp) --------------------------
    // Starting an event replaces the playing one unless the priority test refuses it; the event
    // state then plays the cheapest entry pose of the event's records and advances windup,
    // action (one step per contact), follow-through and recovery by the event clock
    // (m_timeSinceMotionChosen). Contacts are world space (metres, yaw in degrees). A start
    // completes the search jobs first. Main thread.
    void BeginEvent(const OrvoEventDefinition* a_eventDefinition);
    // An entry into an event: a record of the current database and its entry pose j (pose
    // record->StartPoseId + j); no record when none was found.
    struct EventEntry
    {
        const EventData* record = nullptr;
        int entry = 0;
    };
    // The cheapest entry pose over the records with the id (pose cost, trajectory cost or both
    // against the current pose; the first of equal costs), as the starts choose it.
    EventEntry CheapestEventEntry(int a_eventId, bool a_matchPose, bool a_matchTrajectory);
    void BeginEvent(int a_eventId, int a_priority, bool a_exitWithMotion);
    void BeginEvent(int a_eventId, float a_desiredDelay, float a_delayWeight, int a_priority,
                    EEventWarpType a_warpTime, bool a_exitWithMotion);
    void BeginEvent(int a_eventId, EventContact a_desiredContact, float a_contactWeight, int a_priority,
                    EEventWarpType a_warp, EEventWarpType a_warpAngle, bool a_exitWithMotion);
    void BeginEvent(int a_eventId, float a_desiredDelay, float a_delayWeight, EventContact a_desiredContact,
                    float a_contactWeight, int a_priority, EEventWarpType a_warp, EEventWarpType a_warpAngle,
                    EEventWarpType a_warpTime, bool a_exitWithMotion);
    // The contacts are kept as given (shared with the caller).
    void BeginEvent(int a_eventId, std::shared_ptr<std::vector<EventContact>> a_desiredContacts,
                    float a_contactWeight, int a_priority, EEventWarpType a_warp, EEventWarpType a_rotWarp,
                    bool a_exitWithMotion);
    // By name (OrvoAnimData::EventIdFromName, which gives 0 for an unknown name); nothing without
    // a current database.
    void BeginEvent(std::string_view a_eventName, int a_priority, bool a_exitWithMotion);
    void BeginEvent(std::string_view a_eventName, float a_desiredDelay, float a_delayWeight, int a_priority,
                    EEventWarpType a_warpTime);
    void BeginEvent(std::string_view a_eventName, EventContact a_desiredContact, float a_contactWeight,
                    int a_priority, EEventWarpType a_warp, EEventWarpType a_warpAngle);
    void BeginEvent(std::string_view a_eventName, float a_desiredDelay, float a_delayWeight,
                    EventContact a_desiredContact, float a_contactWeight, int a_priority, EEventWarpType a_warp,
                    EEventWarpType a_warpTime);
    // The type is set before the start is tried, so it stays set when the start is refused.
    void BeginLoopedEvent(std::string_view a_eventName, int a_priority, bool a_exitWithMotion);
    void BeginLoopedEvent(int a_eventId, int a_priority, bool a_exitWithMotion);
    void BeginLoopedSequence(std::string_view a_eventName, int a_priority, bool a_exitWithMotion);
    void BeginLoopedSequence(int a_eventId, int a_priority, bool a_exitWithMotion);
    void LoopCurrentEvent() { m_eventType = EOrvoEventType::Loop; }
    void EndLoopEvent() { m_eventType = EOrvoEventType::Standard; }
    void LoopEventSequence() { m_eventType = EOrvoEventType::Sequence; }
    void EndEventLoopSequence() { m_eventType = EOrvoEventType::Standard; }
    // Back to matching at once and the event data cleared; no callback.
    void ForceExitEvent();
    // Move the contact that is up next while an event plays; nothing otherwise.
    void ModifyDesiredEventContact(EventContact a_desiredContact);
    void ModifyDesiredEventContactPosition(engine::Vec3 a_desiredPosition);
    void ModifyDesiredEventContactRotation(float a_desiredRotationY);
    bool CheckEventPlaying(int a_eventId) const;
    bool CheckEventPlaying(std::string_view a_eventName) const;
    // The first record with the id, else the first record; null when the database has none.
    const EventData* GetEventData(int a_eventId) const;
    const EventData* GetEventData(std::string_view a_eventName) const;
    // Where the record's first contact would be (world) if it started from its first entry pose
    // now; the root's position when the record has no entry offsets or there is no record.
    engine::Vec3 SampleEventContactPoint(int a_eventId) const;
    engine::Vec3 SampleEventContactPoint(std::string_view a_eventName) const;
    // Called by the root-motion delivery after each pass in the event state: the extra world
    // offset and yaw that bring the root onto the next contact.
    void UpdateEventWarping(engine::Vec3& a_warp, engine::Quat& a_warpRot);
    // The record's warping state at the event clock (all zero for an empty table).
    void FetchEventLookupData(EventFrameData& a_lookupData) const;
    void SnapToContact();

    bool IsEventPlaying() const { return m_fsm.CurrentStateId() == static_cast<std::uint32_t>(EOrvoStates::Event); }
    bool IsEventComplete() const { return !IsEventPlaying(); }
    const EventData& CurrentEvent() const { return m_curEvent; }
    EEventState CurrentEventState() const { return m_curEventState; }
    EOrvoEventType EventType() const { return m_eventType; }
    int CurrentEventPriority() const { return m_curEventPriority; }
    int CurrentEventContactIndex() const { return m_curEventContactIndex; }
    float CurrentEventContactTime() const { return m_curEventContactTime; }
    float EventStartTimeOffset() const { return m_eventStartTimeOffset; }
    float EventLength() const { return m_eventLength; }
    bool ExitEventWithMotion() const { return m_exitEventWithMotion; }
    int ContactCountToWarp() const { return m_contactCountToWarp; }
    const EventContact& NextEventContact_Actual_World() const { return m_currentEventRootWorld; }
    const EventContact& NextEventContact_Desired_World() const { return m_desiredEventRootWorld; }
    // None after a reset and for the forms that take no contacts.
    const std::vector<EventContact>* CurEventContacts() const { return m_curEventContacts.get(); }
    float CurrentEventDuration() const;
    float CurrentEventRecovery() const { return IsEventPlaying() ? m_curEvent.Recovery : 0.0f; }
    float TimeToLastContact() const;
    float LinearWarpRotRate() const { return m_linearWarpRotRate; }

    // ---- properties ----------------------------------------------------------------------------
    Callbacks& OnSetupComplete() { return m_onSetupComplete; }
    Callbacks& OnIdleTriggered() { return m_onIdleTriggered; }
    Callbacks& OnEventComplete() { return m_onEventComplete; }
    EventStateCallbacks& OnEventStateChanged() { return m_onEventStateChanged; }
    IntCallbacks& OnEventContactReached() { return m_onEventContactReached; }
    FootStepCallbacks& OnLeftFootStepStart() { return m_onLeftFootStepStart; }
    FootStepCallbacks& OnRightFootStepStart() { return m_onRightFootStepStart; }
    engine::AnimGraph& OrvoPlayableGraph() { return m_playableGraph; }
    void SetOrvoPlayableGraph(engine::AnimGraph a_graph) { m_playableGraph = a_graph; }
    const std::shared_ptr<OrvoNativeAnimData>& CurrentNativeAnimData() const
    {
        return m_currentNativeAnimData;
    }
    void SetCurrentNativeAnimData(std::shared_ptr<OrvoNativeAnimData> a_data)
    {
        m_currentNativeAnimData = std::move(a_data);
    }
    OrvoAnimData* CurrentAnimData() const { return m_currentAnimData.get(); }
    void SetCurrentAnimData(std::shared_ptr<OrvoAnimData> a_data) { m_currentAnimData = std::move(a_data); }
    const std::vector<std::shared_ptr<OrvoAnimData>>& AnimData() const { return m_animData; }
    bool IsPaused() const { return m_isPaused; }
    // Writing does not pause (use Pause).
    void SetIsPaused(bool a_paused) { m_isPaused = a_paused; }
    const engine::AnimNode& MixerPlayable() const { return m_animationMixer; }
    // The script node whose prepare callback runs phase 2.
    const engine::AnimNode& MotionMatchPlayable() const { return m_motionMatchPlayable; }
    const engine::AnimNode& LayerMixerPlayable() const { return m_animationLayerMixer; }
    bool BlendTrajectory() const { return m_applyTrajectoryBlending; }
    void SetBlendTrajectory(bool a_value) { m_applyTrajectoryBlending = a_value; }
    float TrajectoryBlendWeight() const { return m_trajectoryBlendingWeight; }
    void SetTrajectoryBlendWeight(float a_value) { m_trajectoryBlendingWeight = a_value; }
    EBlendSpaceSmoothing DefaultBlendSpaceSmoothType() const { return m_blendSpaceSmoothing; }
    void SetDefaultBlendSpaceSmoothType(EBlendSpaceSmoothing a_value) { m_blendSpaceSmoothing = a_value; }
    engine::Vec2 DefaultBlendSpaceSmoothRate() const { return m_blendSpaceSmoothRate; }
    void SetDefaultBlendSpaceSmoothRate(engine::Vec2 a_value) { m_blendSpaceSmoothRate = a_value; }
    EOrvoRootMotion RootMotion() const { return m_rootMotionMode; }
    void SetRootMotion(EOrvoRootMotion a_value) { m_rootMotionMode = a_value; }
    EPastTrajectoryMode PastTrajectoryMode() const { return m_pastTrajectoryMode; }
    void SetPastTrajectoryMode(EPastTrajectoryMode a_value) { m_pastTrajectoryMode = a_value; }
    EFavourTagMethod FavourTagMode() const { return m_favourTagMethod; }
    void SetFavourTagMode(EFavourTagMethod a_value) { m_favourTagMethod = a_value; }
    EAngularErrorWarp AngularErrorWarpType() const { return m_angularWarpType; }
    void SetAngularErrorWarpType(EAngularErrorWarp a_value) { m_angularWarpType = a_value; }
    EAngularErrorWarpMethod AngularErrorWarpMethod() const { return m_angularWarpMethod; }
    void SetAngularErrorWarpMethod(EAngularErrorWarpMethod a_value) { m_angularWarpMethod = a_value; }
    ELongitudinalErrorWarp LongErrorWarpType() const { return m_longErrorWarpType; }
    void SetLongErrorWarpType(ELongitudinalErrorWarp a_value) { m_longErrorWarpType = a_value; }
    float AngularErrorWarpRate() const { return m_angularErrorWarpRate; }
    void SetAngularErrorWarpRate(float a_value) { m_angularErrorWarpRate = a_value; }
    // The angle threshold (not m_angularErrorWarpThreshold, which is the speed threshold).
    float AngularErrorWarpThreshold() const { return m_angularErrorWarpAngleThreshold; }
    void SetAngularErrorWarpThreshold(float a_value) { m_angularErrorWarpAngleThreshold = a_value; }
    float LongErrorWarpScale() const { return m_longErrorWarpScale; }
    void SetLongErrorWarpScale(float a_value) final { m_longErrorWarpScale = a_value; }
    float LatErrorWarpAngle() const { return m_latErrorWarpAngle; }
    void SetLatErrorWarpAngle(float a_value) { m_latErrorWarpAngle = a_value; }
    // The graph is not updated by writing the mask.
    const std::shared_ptr<const engine::BodyMask>& AnimatorControllerMask() const
    {
        return m_animatorControllerMask;
    }
    void SetAnimatorControllerMask(std::shared_ptr<const engine::BodyMask> a_mask)
    {
        m_animatorControllerMask = std::move(a_mask);
    }
    float DesiredPlaybackSpeed() const { return m_desiredPlaybackSpeed; }
    void SetDesiredPlaybackSpeed(float a_value) { m_desiredPlaybackSpeed = a_value; }
    float PlaybackSpeedSmoothRate() const { return m_playbackSpeedSmoothRate; }
    void SetPlaybackSpeedSmoothRate(float a_value) { m_playbackSpeedSmoothRate = a_value; }
    int MaxMixCount() const { return m_maxMixCount; }
    engine::Node* AnimationRoot() const { return m_animationRoot.Get(); }
    void SetAnimationRoot(engine::Node* a_node) { m_animationRoot = engine::Handle<engine::Node>(a_node); }
    engine::Vec3 BodyVelocity() const { return m_curInterpolatedPose.LocalVelocity; }
    bool FavourCurrentPose() const { return m_favourCurrentPose; }
    void SetFavourCurrentPose(bool a_value) { m_favourCurrentPose = a_value; }
    float UpdateInterval() const { return m_updateInterval; }
    void SetUpdateInterval(float a_value);
    // The interval in frames of 1/60 s (60 times the interval, not a rate per second).
    float UpdateRate() const { return m_updateInterval * 60.0f; }
    void SetUpdateRate(float a_value);
    // The four blend-time properties share m_matchBlendTime.
    float BlendTime() const { return m_matchBlendTime; }
    void SetBlendTime(float a_value);
    float MatchBlendTime() const { return m_matchBlendTime; }
    void SetMatchBlendTime(float a_value) { SetBlendTime(a_value); }
    float IdleBlendTime() const { return m_matchBlendTime; }
    void SetIdleBlendTime(float a_value) { SetBlendTime(a_value); }
    float EventBlendTime() const { return m_matchBlendTime; }
    void SetEventBlendTime(float a_value) { SetBlendTime(a_value); }
    float PlaybackSpeed() const { return m_playbackSpeed; }
    void SetPlaybackSpeedProperty(float a_value);
    EPostEventTrajectoryMode PostEventTrajectoryMode() const { return m_postEventTrajectoryMode; }
    void SetPostEventTrajectoryMode(EPostEventTrajectoryMode a_value) { m_postEventTrajectoryMode = a_value; }
    EEventWarpType WarpType() const { return m_warpType; }
    EEventWarpType RotWarpType() const { return m_rotWarpType; }
    EEventWarpType TimeWarpType() const { return m_timeWarpType; }
    bool IsIdle() const { return m_fsm.CurrentStateId() == static_cast<std::uint32_t>(EOrvoStates::Idle); }
    std::uint32_t CurrentStateId() const { return m_fsm.CurrentStateId(); }
    FSM& StateMachine() { return m_fsm; }
    IOrvoTrajectory* TrajectoryGenerator() const { return p_trajectoryGenerator.Get(); }
    engine::AnimationComponent* EngineAnimator() const { return p_animator.Get(); }
    std::span<const OrvoPlayableState> AnimationStates() const { return m_animationStates; }
    // The inertialization node's driver; null unless the transition method is Inertialize and the
    // animator built its own graph.
    InertialBlendModule* InertialBlend() const { return m_inertialBlendModule.get(); }
    ETags RequiredTags() const { return m_requiredTags; }
    ETags DesiredRequiredTags() const { return m_desireRequiredTags; }
    ETags FavourTags() const { return m_favourTags; }
    float FavourMultiplier() const { return m_favourMultiplier; }
    static int AnimatorCount() { return s_orvoAnimatorCount; }
    static int CurrentAnimatorId() { return s_curOrvoAnimatorId; }

    // ---- authored settings -----------------------------------------------------------------------
    // Set by scene files (DescribeFields) before the first frame; the run-time setters listed in
    // the properties above change some of them later.
    float m_updateInterval = 0.012f;          // seconds between pose searches, [0, 3] (UpdateInterval clamps)
    float m_playbackSpeed = 1.0f;             // speed factor of the motion-matching clips; the animator eases it
                                              // towards DesiredPlaybackSpeed, so it is also run-time state
    float m_playbackSpeedSmoothRate = 1.0f;   // playback-speed change per second while easing, >= 0
    float m_matchBlendTime = 0.3f;            // seconds a newly chosen pose takes to blend in, >= 0
    float m_turnInPlaceThreshold = 45.0f;     // degrees of desired turn that keep the character out of idle
                                              // (half of it to enter idle)
    engine::Handle<engine::Node> m_animationRoot;  // node moved by root motion; this node when unset
    std::shared_ptr<const engine::BodyMask> m_animatorControllerMask;  // mask of the animator-controller
                                                                       // layer; none: all bones
    std::vector<std::shared_ptr<OrvoAnimData>> m_animData;  // the databases; entry 0 is used first; entries
                                                            // may be empty
    bool m_debugGoal = true;              // debug drawing of the desired trajectory (not drawn headless)
    bool m_debugChosenTrajectory = true;  // debug drawing of the chosen pose's trajectory
    bool m_debugCurrentPose = true;       // debug drawing; also keeps the idle state computing the current pose
    bool m_debugPoses = false;            // editor only; not read at run time
    bool m_recordAnalytics = false;       // editor only; not read at run time
    std::int32_t m_debugPoseId = 0;       // editor only; not read at run time
    std::int32_t m_debugAnimDataId = 0;   // editor only; not read at run time
    EPoseMatchMethod m_poseMatchMethod = EPoseMatchMethod::VelocityCosting;  // pose cost of the search jobs;
                                                                             // fixed when the jobs are set up
    EOrvoRootMotion m_rootMotionMode = EOrvoRootMotion::On;  // who applies the root motion, and whether
                                                             // trajectory-error warping runs
    ETransitionMethod m_transitionMethod = ETransitionMethod::Blend;  // how a chosen pose is entered
    EPastTrajectoryMode m_pastTrajectoryMode = EPastTrajectoryMode::ActualHistory;  // where the desired
                                                                                    // trajectory's past comes from
    EFavourTagMethod m_favourTagMethod = EFavourTagMethod::Exclusive;  // favour tags: all of them or any
    bool m_applyTrajectoryBlending = false;  // blend the desired trajectory towards the current pose's
    float m_trajectoryBlendingWeight = 0.5f;  // share of the current pose's trajectory at the present, [0, 1];
                                              // fades to none at the last prediction time
    bool m_favourCurrentPose = false;  // with an enforced clip change, still favour the current pose (pose and
                                       // trajectory costs); without one it is always favoured
    bool m_transformGoal = true;       // make the desired trajectory relative to m_animationRoot
    float m_currentPoseFavour = 0.95f;  // cost multiplier of the current pose; below 1 favours staying, > 0
    bool m_nextPoseToleranceTest = true;  // continue without a search when the next pose is close enough
    float m_nextPoseToleranceDist = 0.5f;  // metres of allowed position error per second of look-ahead, >= 0
    float m_nextPoseToleranceAngle = 5.0f;  // degrees of allowed facing error per second of look-ahead, >= 0
    bool m_blendOutEarly = false;  // a one-shot clip counts as ending sooner by the blend time (times the
                                   // primary slot weight and the speed), so the next pose is sought in time
    EAngularErrorWarp m_angularWarpType = EAngularErrorWarp::On;  // whether trajectory-error warping turns the root
    EAngularErrorWarpMethod m_angularWarpMethod = EAngularErrorWarpMethod::CurrentHeading;  // which error it corrects
    float m_angularErrorWarpRate = 45.0f;  // degrees per second: the fastest correction, >= 0
    float m_angularErrorWarpThreshold = 0.5f;  // metres per second: the root must move at least this fast for
                                               // any correction (a speed, not an angle), >= 0
    float m_angularErrorWarpAngleThreshold = 60.0f;  // degrees: errors of this size or more are left alone,
                                                     // >= 0 (property AngularErrorWarpThreshold)
    float m_angularErrorWarpMinAngleThreshold = 0.5f;  // degrees: errors of this size or less are left alone
    ELongitudinalErrorWarp m_longErrorWarpType = ELongitudinalErrorWarp::None;  // how speed errors are warped
    engine::Vec2 m_speedWarpLimits;  // lowest (x) and highest (y) playback speed that Speed warping may set
    EBlendSpaceSmoothing m_blendSpaceSmoothing = EBlendSpaceSmoothing::None;  // how the played blend-space
                                                                              // position follows the requested one
    engine::Vec2 m_blendSpaceSmoothRate{0.25f, 0.25f};  // share of the remaining distance per 1/60 s per axis,
                                                        // [0, 1], for the Lerp and Lerp2D smoothing
    std::int32_t m_maxMixCount = 8;  // playback slots (inputs of the main mixer), >= 1; fixed at initialisation
    std::int32_t m_primaryBlendChannel = 0;  // slot of the most recently chosen pose, [0, m_maxMixCount);
                                             // run-time state once initialised
    bool p_DIYPlayableGraph = false;  // the game builds the graph itself (CreateMotionMatchingPlayable)
    bool m_autoCreateAnimatorController = false;  // in a game-built graph, add the animator-controller node

    // ---- run-time state read by the search job builders and by the other animator Parts -----
    float p_currentDeltaTime = 0.0f;
    float m_timeSinceMotionUpdate = 0.0f;
    float m_timeSinceMotionChosen = 0.0f;
    float m_poseInterpolationValue = 0.0f;
    PoseData m_curInterpolatedPose;
    PoseData m_chosenPose;
    PoseData m_dominantPose;
    std::int32_t m_curChosenPoseId = 0;
    bool m_enforceClipChange = false;
    std::int32_t m_currentAnimDataId = 0;
    CalibrationData m_curCalibData;
    std::int32_t m_startFutureTrajIndex = 0;
    std::vector<TrajectoryPoint> m_desiredGoal;
    std::vector<TrajectoryPoint> m_desiredGoalBase;
    std::int32_t m_queueAnimDataSwapId = -1;
    std::int32_t m_queueAnimDataStartPoseId = 0;
    std::int32_t m_startPoseOverride = -1;
    std::int32_t m_dominantBlendChannel = 0;
    std::int32_t m_curBlendSpaceChannel = 0;
    engine::Vec2 m_blendSpacePosition;
    std::int32_t m_lastIdleGlobalClipId = 0;
    // Idle sets.
    IdleSetData m_curIdleSet;
    EIdleState m_idleState = EIdleState::Primary;
    std::int32_t m_lastSecondaryIdleClipId = 0;
    float m_timeSinceLastIdleStarted = 0.0f;
    std::int32_t m_chosenIdleLoopCount = 0;
    // Blend spaces.
    engine::Vec2 m_desiredBlendSpacePosition;
    std::vector<float> m_blendSpaceWeightings;
    // The playing event (OrvoAnimatorEvents.cpp).
    EventData m_curEvent;
    EOrvoEventType m_eventType = EOrvoEventType::Standard;
    EEventState m_curEventState = EEventState::Windup;
    float m_eventLength = 0.0f;
    std::int32_t m_curEventPriority = -1;
    bool m_exitEventWithMotion = false;
    std::int32_t m_contactCountToWarp = 1;
    EventContact m_currentEventRootWorld;
    EventContact m_desiredEventRootWorld;
    std::shared_ptr<std::vector<EventContact>> m_curEventContacts;
    float m_eventStartTimeOffset = 0.0f;
    std::int32_t m_curEventContactIndex = 0;
    float m_curEventContactTime = 0.0f;
    bool m_warpTimeScaling = false;
    std::int32_t m_contactCountToTimeScale = 1;
    float m_minWarpTimeScaling = 1.0f;
    float m_maxWarpTimeScaling = 1.0f;
    float m_linearWarpRotRate = 0.0f;

    engine::NativeBuffer<float> m_poseCosts;
    engine::NativeBuffer<float> m_trajCosts;
    engine::NativeBuffer<std::int32_t> m_chosenPoseIds;
    engine::NativeBuffer<float> m_chosenPoseCosts;
    engine::JobHandle m_poseJobHandle;
    engine::JobHandle m_trajJobHandle;
    engine::JobHandle m_minimaJobHandle;
    SearchJobDelegate m_poseJobDelegate;
    SearchJobDelegate m_trajJobDelegate;
    MinimaJobDelegate m_minimaJobDelegate;
    // Opt-in: how the default delegates run the search. Every path chooses the same pose; the
    // single-job paths run the whole search in the pose job's place (no trajectory job) and
    // leave the batch slots as PoseSearch.h describes.
    EPoseSearchPath m_searchPath = EPoseSearchPath::Batches;
    // The single-job searches' runner (null before the first); for tools and tests.
    const PoseSearchRunner* SingleJobSearchRunner() const { return m_searchRunner.get(); }

protected:
    void OnStart() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnPhysicsStep() override;
    void OnUpdate() override;
    void OnDestroy() override;
    void OnAfterAnimation() override;
    void OnRootMotion() override;

private:
    class StateMatching;
    class StateIdle;
    class StateEvent;
    class StateLoopBlend;

    // Steps of Initialize and of the graph build.
    void SetupAnimator();
    void BuildMotionMatchingGraph(bool a_ownGraph);
    void SetupExtensions();
    // The search module's cost and minima jobs for the current native copy and settings.
    void SetupJobDelegates();
    // The single-job search paths behind the delegates.
    MinimaSettings CurrentMinimaSettings(bool a_enforceClipChange) const;
    engine::JobHandle ScheduleSingleJobSearch(int a_numPoses);
    engine::JobHandle FinishSingleJobSearch(int a_currentPoseId, bool a_enforceClipChange, int a_numPoses);
    // Made on the first single-job search (shared only for its type-erased deleter).
    std::shared_ptr<PoseSearchRunner> m_searchRunner;
    // The used index a single-job search just finished with (the reduction of its slots, which
    // it already knows), or -1: FinalizePoseSearch then scans the slots.
    int m_finishedUsedIndex = -1;
    void RunFrameUpdate(float a_deltaTime);
    // Work the other states delegate to; the matching cycle runs when they end.
    void UpdateIdle();
    void UpdateEvent();
    // Event steps shared by the start forms and the update.
    template <class TCost>
    EventEntry FindEventEntry(int a_eventId, const TCost& a_extraCost);
    void StartEventEntry(const EventEntry& a_entry);
    void BeginTimedOrContactEvent(int a_eventId, const float* a_desiredDelay, float a_delayWeight,
                                  const EventContact* a_contact, float a_contactWeight, int a_priority,
                                  EEventWarpType a_warp, EEventWarpType a_warpAngle, EEventWarpType a_warpTime,
                                  bool a_exitWithMotion);
    void SetupFirstContactRotationFirst();
    void SetupSingleContactPositionFirst(const EventContact& a_contact);
    void ApplyWarpTimeScaling();
    void EnterEventState(float a_speedFactor);
    void PostEventTrajectoryHandling();
    void ResetEventData();
    // Warping steps for a remaining warp time in seconds of real time; each moves the current
    // prediction (m_currentEventRootWorld) by the step it returns.
    engine::Vec3 ComputeLinearEventWarping(float a_remainingWarpTime);
    engine::Vec3 ComputeSimpleDynamicEventWarping(float a_remainingWarpTime);
    engine::Quat ComputeLinearEventRotationWarping(float a_remainingWarpTime);
    engine::Quat ComputeSimpleDynamicEventRotationWarping(float a_remainingWarpTime);
    // The animation root (this node when unset).
    engine::Node& RootNode() const;
    void UpdateLoopBlend();
    // Idle: enters a pose of the current idle set at once.
    void EnterIdlePose(int a_poseId);
    // Blend spaces: the record of a blend-space pose, or null.
    const BlendSpaceData* BlendSpaceOf(const PoseData& a_pose) const;
    // Weights a_space at the played position onto the inputs of the node at main-mixer input a_slot.
    void ApplyBlendSpaceWeights(const BlendSpaceData& a_space, int a_slot);
    // The X or Y form of setting the position.
    void SetBlendSpaceCoordinate(float engine::Vec2::*a_axis, float a_value);
    // Layers: the layer-mixer input a new user layer takes (grows the mixer when needed).
    int TakeLayerInput();
    engine::Sequence FadeLayerWeight(int a_layerId, float a_fadeRate, float a_targetWeight, bool a_fadeIn);
    void StartLayerFade(int a_layerId, float a_fadeRate, float a_targetWeight, bool a_fadeIn);
    void StartControllerFade(float a_fadeRate, bool a_fadeIn);
    void ApplyLongitudinalErrorWarping();
    // Root-motion collaborators, found at initialisation.
    void FindRootMotionApplicator();
    void FindLongitudinalWarper();

    // Length and looping flag of the animation a pose belongs to (a composite's own length).
    float AnimationLength(const PoseData& a_pose) const;
    bool AnimationLoops(const PoseData& a_pose) const;
    // The dominant pose's foot-step track id and the time its slot has played to (wrapped for a
    // looping clip); -1 when the database has no such track.
    int DominantFootTrack(float& a_time) const;
    const engine::Clip* ClipOf(int a_clipId) const;
    int PoseCount() const;
    const PoseData& PoseAt(int a_poseId) const;
    // The node that plays a_clipId, or an invalid node when the id has no clip.
    engine::AnimNode CreateClipNode(int a_clipId, float a_time, float a_speed);
    engine::AnimNode CreateClipMixer(std::span<const std::int32_t> a_clipIds, std::span<const float> a_weights,
                                     bool a_normalizeTime, float a_time, float a_speed);
    void RecomputeStartFutureTrajIndex();
    // True when a search can run: a native copy with used poses and all three job delegates.
    bool HasSearch() const;
    engine::IAnimatorController* EngineController() const;
    void PlayOnEngineAnimator();
    // Frees every busy slot and disconnects and destroys its node.
    void ReleaseAllSlots();

    // Authored event and root-motion state the states read.
    EPostEventTrajectoryMode m_postEventTrajectoryMode = EPostEventTrajectoryMode::Maintain;
    EEventWarpType m_warpType = EEventWarpType::None;
    EEventWarpType m_rotWarpType = EEventWarpType::None;
    EEventWarpType m_timeWarpType = EEventWarpType::None;
    float m_longErrorWarpScale = 1.0f;
    float m_latErrorWarpAngle = 0.0f;
    float m_desiredPlaybackSpeed = 1.0f;
    engine::Handle<IOrvoRootMotion> m_rootMotion;
    engine::Handle<ILongitudinalWarper> m_longErrorWarper;
    OrvoRootMotionPass m_rootMotionPass;  // the last pass delivered

    ETags m_requiredTags = ETags::None;
    ETags m_desireRequiredTags = ETags::None;
    ETags m_favourTags = ETags::None;
    float m_favourMultiplier = 1.0f;

    std::shared_ptr<OrvoAnimData> m_currentAnimData;
    std::shared_ptr<OrvoNativeAnimData> m_currentNativeAnimData;
    // Databases this animator itself counted as a user of; only these are released.
    std::vector<std::shared_ptr<OrvoAnimData>> m_initializedAnimData;

    engine::AnimGraph m_playableGraph;
    engine::AnimNode m_motionMatchPlayable;
    engine::AnimNode m_animationLayerMixer;
    engine::AnimNode m_animationMixer;
    engine::AnimNode m_animControllerPlayable;
    bool m_animMixerConnected = false;
    std::vector<OrvoPlayableState> m_animationStates;
    // Animation layers by layer-mixer input; the fading ones; the controller input's fade.
    std::map<int, std::unique_ptr<OrvoLayer>> m_layers;
    std::vector<OrvoLayer*> m_transitioningLayers;
    engine::SequenceId m_controllerFadeCoroutine;
    std::unique_ptr<InertialBlendModule> m_inertialBlendModule;

    // Collaborators are weak: a component destroyed on its own reads as none.
    engine::Handle<engine::AnimationComponent> p_animator;  // on this node or a child
    engine::Handle<IOrvoTrajectory> p_trajectoryGenerator;
    engine::Handle<IOrvoRiggingIntegration> p_riggingIntegration;
    std::vector<engine::Handle<IOrvoExtension>> m_phase1Extensions;
    std::vector<engine::Handle<IOrvoExtension>> m_phase2Extensions;
    std::vector<engine::Handle<IOrvoExtension>> m_postExtensions;

    FSM m_fsm;
    bool m_isPaused = false;
    bool m_initialized = false;
    // The cost buffers hold a search of the current database and native copy (a swap or a
    // tag-set change makes them stale until the next search).
    bool m_costsValid = false;

    Callbacks m_onSetupComplete;
    Callbacks m_onIdleTriggered;
    Callbacks m_onEventComplete;
    EventStateCallbacks m_onEventStateChanged;
    IntCallbacks m_onEventContactReached;
    FootStepCallbacks m_onLeftFootStepStart;
    FootStepCallbacks m_onRightFootStepStart;

    static int s_orvoAnimatorCount;
    static int s_curOrvoAnimatorId;
};

}  // namespace Orvo
