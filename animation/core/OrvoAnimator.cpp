/*
 * Drives motion matching for one node: it validates the data, builds a graph of playback slots and
 * splits the work of a frame into two phases. Phase 1 runs from the frame or physics update,
 * advances the timers and steps the state machine, whose states write directly to the animator's
 * fields. Phase 2 is called while the graph is being prepared and turns the result into slot
 * weights, speeds and layers. Initialize has to succeed first, and the update loop stays shut
 * until the slot mixer is connected. Animators share two static counters that decide when the
 * gathered search jobs start.
 */
#include "animation/core/OrvoAnimator.h"

#include <algorithm>
#include <limits>

#include "animation/core/IOrvoExtension.h"
#include "animation/core/IOrvoRiggingIntegration.h"
#include "animation/core/MotionMatchingPlayable.h"
#include "animation/core/OrvoAnimatorStates.h"
#include "animation/core/OrvoLayer.h"
#include "animation/search/InertialBlendModule.h"
#include "animation/search/OrvoNativeAccess.h"
#include "animation/search/PoseSearchRunner.h"
#include "animation/trajectory/IOrvoTrajectory.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/animation/BodyMask.h"
#include "engine/animation/Clip.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/core/Time.h"
#include "engine/jobs/JobSystem.h"
#include "engine/scene/Node.h"

namespace Orvo
{

// Shared by the animators: UnPause raises it and Pause lowers it, in both cases while the
// component is enabled.
int OrvoAnimator::s_orvoAnimatorCount = 0;
// Number of phase 1 runs since the last reset, compared with the count above to spot the last
// animator of a frame.
int OrvoAnimator::s_curOrvoAnimatorId = 0;

namespace
{
constexpr std::uint32_t Id(EOrvoStates a_state)
{
    return static_cast<std::uint32_t>(a_state);
}
}  // namespace

// ---- states ------------------------------------------------------------------------------------

void OrvoAnimator::StateMatching::DoEnter()
{
    // Puts the timer just past the interval, so the interval already counts as elapsed in the
    // first phase 1 after entering.
    m_animator.m_timeSinceMotionUpdate = m_animator.m_updateInterval + 0.0001f;
}

void OrvoAnimator::StateIdle::DoEnter()
{
    m_animator.m_latErrorWarpAngle = 0.0f;
    m_animator.m_longErrorWarpScale = 1.0f;
    m_animator.m_timeSinceMotionUpdate = m_animator.m_updateInterval;
}

void OrvoAnimator::StateIdle::DoExit()
{
    m_animator.m_timeSinceMotionChosen = m_animator.m_updateInterval + 0.00001f;
}

void OrvoAnimator::StateEvent::DoEnter()
{
    m_animator.m_latErrorWarpAngle = 0.0f;
    m_animator.m_longErrorWarpScale = 1.0f;
    m_animator.m_playbackSpeed = 1.0f;
    if (m_animator.m_postEventTrajectoryMode == EPostEventTrajectoryMode::Pause &&
        m_animator.p_trajectoryGenerator != nullptr)
    {
        m_animator.p_trajectoryGenerator->Pause();
    }
    m_animator.m_timeSinceMotionUpdate = m_animator.m_updateInterval;
}

// Returns the event settings to neutral, so that one event's warping and speed do not carry over
// into the state that follows.
void OrvoAnimator::StateEvent::DoExit()
{
    m_animator.m_eventType = EOrvoEventType::Standard;
    m_animator.m_warpType = EEventWarpType::None;
    m_animator.m_rotWarpType = EEventWarpType::None;
    m_animator.m_timeWarpType = EEventWarpType::None;
    m_animator.m_desiredPlaybackSpeed = 1.0f;
    // An id of 0 or more is a database swap that was queued until the event ended. Setting it back
    // to -1 keeps the next event from repeating the swap.
    if (m_animator.m_queueAnimDataSwapId >= 0)
    {
        m_animator.SwapAnimData(m_animator.m_queueAnimDataSwapId, m_animator.m_queueAnimDataStartPoseId);
        m_animator.m_queueAnimDataSwapId = -1;
    }
}

void OrvoAnimator::StateLoopBlend::DoEnter()
{
    m_animator.m_latErrorWarpAngle = 0.0f;
    m_animator.m_timeSinceMotionUpdate = m_animator.m_updateInterval;
}

// ---- construction ------------------------------------------------------------------------------

OrvoAnimator::OrvoAnimator() = default;

OrvoAnimator::~OrvoAnimator()
{
    // Jobs may still hold views of the buffers that die with this object.
    StopJobs();
}

// The list gets direct member pointers, so a value written through them does not pass the clamps
// in SetUpdateInterval or SetBlendTime.
void OrvoAnimator::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("m_updateInterval", &OrvoAnimator::m_updateInterval);
    a_fields.Add("m_playbackSpeed", &OrvoAnimator::m_playbackSpeed);
    a_fields.Add("m_playbackSpeedSmoothRate", &OrvoAnimator::m_playbackSpeedSmoothRate);
    a_fields.Add("m_matchBlendTime", &OrvoAnimator::m_matchBlendTime);
    a_fields.Add("m_turnInPlaceThreshold", &OrvoAnimator::m_turnInPlaceThreshold);
    a_fields.Add("m_animationRoot", &OrvoAnimator::m_animationRoot);
    a_fields.Add("m_animatorControllerMask", &OrvoAnimator::m_animatorControllerMask);
    a_fields.Add("m_animData", &OrvoAnimator::m_animData);
    a_fields.Add("m_debugGoal", &OrvoAnimator::m_debugGoal);
    a_fields.Add("m_debugChosenTrajectory", &OrvoAnimator::m_debugChosenTrajectory);
    a_fields.Add("m_debugCurrentPose", &OrvoAnimator::m_debugCurrentPose);
    a_fields.Add("m_debugPoses", &OrvoAnimator::m_debugPoses);
    a_fields.Add("m_recordAnalytics", &OrvoAnimator::m_recordAnalytics);
    a_fields.Add("m_debugPoseId", &OrvoAnimator::m_debugPoseId);
    a_fields.Add("m_debugAnimDataId", &OrvoAnimator::m_debugAnimDataId);
    a_fields.Add("m_poseMatchMethod", &OrvoAnimator::m_poseMatchMethod);
    a_fields.Add("m_rootMotionMode", &OrvoAnimator::m_rootMotionMode);
    a_fields.Add("m_transitionMethod", &OrvoAnimator::m_transitionMethod);
    a_fields.Add("m_pastTrajectoryMode", &OrvoAnimator::m_pastTrajectoryMode);
    a_fields.Add("m_favourTagMethod", &OrvoAnimator::m_favourTagMethod);
    a_fields.Add("m_applyTrajectoryBlending", &OrvoAnimator::m_applyTrajectoryBlending);
    a_fields.Add("m_trajectoryBlendingWeight", &OrvoAnimator::m_trajectoryBlendingWeight);
    a_fields.Add("m_favourCurrentPose", &OrvoAnimator::m_favourCurrentPose);
    a_fields.Add("m_transformGoal", &OrvoAnimator::m_transformGoal);
    a_fields.Add("m_currentPoseFavour", &OrvoAnimator::m_currentPoseFavour);
    a_fields.Add("m_nextPoseToleranceTest", &OrvoAnimator::m_nextPoseToleranceTest);
    a_fields.Add("m_nextPoseToleranceDist", &OrvoAnimator::m_nextPoseToleranceDist);
    a_fields.Add("m_nextPoseToleranceAngle", &OrvoAnimator::m_nextPoseToleranceAngle);
    a_fields.Add("m_blendOutEarly", &OrvoAnimator::m_blendOutEarly);
    a_fields.Add("m_angularWarpType", &OrvoAnimator::m_angularWarpType);
    a_fields.Add("m_angularWarpMethod", &OrvoAnimator::m_angularWarpMethod);
    a_fields.Add("m_angularErrorWarpRate", &OrvoAnimator::m_angularErrorWarpRate);
    a_fields.Add("m_angularErrorWarpThreshold", &OrvoAnimator::m_angularErrorWarpThreshold);
    a_fields.Add("m_angularErrorWarpAngleThreshold", &OrvoAnimator::m_angularErrorWarpAngleThreshold);
    a_fields.Add("m_angularErrorWarpMinAngleThreshold", &OrvoAnimator::m_angularErrorWarpMinAngleThreshold);
    a_fields.Add("m_longErrorWarpType", &OrvoAnimator::m_longErrorWarpType);
    a_fields.Add("m_speedWarpLimits", &OrvoAnimator::m_speedWarpLimits);
    a_fields.Add("m_blendSpaceSmoothing", &OrvoAnimator::m_blendSpaceSmoothing);
    a_fields.Add("m_blendSpaceSmoothRate", &OrvoAnimator::m_blendSpaceSmoothRate);
    a_fields.Add("m_maxMixCount", &OrvoAnimator::m_maxMixCount);
    a_fields.Add("m_primaryBlendChannel", &OrvoAnimator::m_primaryBlendChannel);
    a_fields.Add("p_DIYPlayableGraph", &OrvoAnimator::p_DIYPlayableGraph);
    a_fields.Add("m_autoCreateAnimatorController", &OrvoAnimator::m_autoCreateAnimatorController);
}

// ---- initialisation ----------------------------------------------------------------------------

void OrvoAnimator::Initialize()
{
    // Also guards the game-built-graph path, where the graph is adopted only after this runs.
    if (m_playableGraph.IsValid() || m_initialized)
    {
        return;
    }
    // Entry 0 has to hold poses because the starting pose, its fallback and the interpolated pose
    // are taken from it below.
    const std::shared_ptr<OrvoAnimData> first = m_animData.empty() ? nullptr : m_animData[0];
    if (first == nullptr || first->Poses.empty())
    {
        engine::Log::Error(
            engine::Str("OrvoAnimator: Initialize - ", GetNode().Name(),
                        " has no animation data with poses in entry 0; the animator is disabled."));
        SetEnabled(false);
        return;
    }
    m_currentAnimData = first;
    m_currentAnimDataId = 0;

    p_animator = GetNode().GetComponentInChildren<engine::AnimationComponent>(true);
    p_trajectoryGenerator = GetNode().GetComponent<IOrvoTrajectory>();
    // Both are used on every update; without them the animator cannot run at all.
    if (p_animator == nullptr || p_trajectoryGenerator == nullptr)
    {
        engine::Log::Error(engine::Str("OrvoAnimator: Initialize - ", GetNode().Name(), " has no ",
                                       p_animator == nullptr ? "animation component" : "trajectory generator",
                                       "; the animator is disabled."));
        // Undoes the partial setup. PoseCount is 0 again, and since m_initialized is still false a
        // later call can start from the beginning.
        m_currentAnimData = nullptr;
        p_animator = nullptr;
        p_trajectoryGenerator = nullptr;
        SetEnabled(false);
        return;
    }
    FindRootMotionApplicator();
    p_riggingIntegration = GetNode().GetComponentInChildren<IOrvoRiggingIntegration>(true);
    if (!m_animationRoot.IsValid())
    {
        m_animationRoot = engine::Handle<engine::Node>(&GetNode());
    }
    // A mixer without inputs would leave no slot 0, which everything below relies on.
    m_maxMixCount = std::max(1, m_maxMixCount);

    // Needs m_currentAnimData, which was set above.
    RecomputeStartFutureTrajIndex();
    m_desiredPlaybackSpeed = m_playbackSpeed;
    m_blendSpaceWeightings.reserve(5);
    m_transitioningLayers.reserve(3);

    // The machine takes ownership of the states. Matching becomes current without its DoEnter, so
    // the timer values set further down are the ones it starts with.
    m_fsm.AddState(std::make_unique<StateIdle>(*this), Id(EOrvoStates::Idle), false);
    m_fsm.AddState(std::make_unique<StateMatching>(*this), Id(EOrvoStates::Matching), true);
    m_fsm.AddState(std::make_unique<StateEvent>(*this), Id(EOrvoStates::Event), false);
    m_fsm.AddState(std::make_unique<StateLoopBlend>(*this), Id(EOrvoStates::LoopBlend), false);

    OrvoAnimData& data = *m_currentAnimData;
    p_trajectoryGenerator->SetGoalRequirements(&data.PosePredictionTimes);
    // One goal point per prediction time, so an index into either vector matches the same index in
    // PosePredictionTimes.
    m_desiredGoalBase.assign(data.PosePredictionTimes.size(), TrajectoryPoint());
    m_desiredGoal.assign(data.PosePredictionTimes.size(), TrajectoryPoint());

    m_curInterpolatedPose = data.Poses[0];
    // An override of 0 or more wins over the authored start. If it is out of range the authored
    // start is not tried: with 500 poses, an override of 500 gives pose 0.
    const int startId = m_startPoseOverride >= 0 ? m_startPoseOverride : data.StartPoseId;
    // Any id outside the database (a negative authored start included) falls back to pose 0.
    m_chosenPose =
        data.Poses[(startId >= 0 && startId < PoseCount()) ? static_cast<std::size_t>(startId) : 0u];

    // Set before the graph exists, because CreateMotionMatchingPlayable tests this flag to decide
    // whether it may build its nodes.
    m_initialized = true;
    if (!p_DIYPlayableGraph)
    {
        SetupAnimator();
    }
    // Starting from zero, a whole interval has to build up before it counts as elapsed, unlike
    // after Matching's DoEnter.
    m_timeSinceMotionUpdate = 0.0f;
    m_timeSinceMotionChosen = 0.0f;

    FindLongitudinalWarper();

    int largest = 0;
    for (const std::shared_ptr<OrvoAnimData>& entry : m_animData)
    {
        // A database listed twice is counted once, so OnDestroy, which walks the same list, gives
        // back exactly what was taken.
        if (entry != nullptr && std::find(m_initializedAnimData.begin(), m_initializedAnimData.end(),
                                          entry) == m_initializedAnimData.end())
        {
            entry->InitializeNativeData();
            m_initializedAnimData.push_back(entry);
        }
    }
    for (const std::shared_ptr<OrvoAnimData>& entry : m_initializedAnimData)
    {
        // The buffers are sized for the largest database, not the current one, so they still fit
        // after a swap to another entry.
        largest = std::max(largest, entry->MaxPoseUseCount());
    }
    FetchNativeAnimData();

    // Rounds up so that a partly filled last batch has a place too. With a batch size of 64, 200
    // poses need (200 + 63) / 64 = 4 batches.
    const int batches = (largest + k_minimaBatchSize - 1) / k_minimaBatchSize;
    m_poseCosts.Allocate(largest);
    m_trajCosts.Allocate(largest);
    m_chosenPoseIds.Allocate(batches);
    m_chosenPoseCosts.Allocate(batches);
    SetupJobDelegates();
    // The largest float keeps a batch that no job has written yet from looking like the cheapest.
    std::fill(m_chosenPoseCosts.begin(), m_chosenPoseCosts.end(), engine::k_floatMax);

    if (!data.CalibrationSets.empty())
    {
        m_curCalibData = data.CalibrationSets[0];
    }
    else
    {
        m_curCalibData = CalibrationData();
        m_curCalibData.Initialize("Calibration 0", &data);
    }
    // Extensions and the setup event come last, so they find the states, the chosen pose and the
    // search buffers in place. With a game-built graph the nodes do not exist yet at this point.
    SetupExtensions();
    m_onSetupComplete.Invoke();
}

// Finds the first prediction time after zero, where the future part of the trajectory begins.
// Times of -0.5, 0, 0.5 and 1 give index 2, since 0 itself is not future. If no time is positive
// the previous index is kept.
void OrvoAnimator::RecomputeStartFutureTrajIndex()
{
    const std::vector<float>& times = m_currentAnimData->PosePredictionTimes;
    for (std::size_t i = 0; i < times.size(); ++i)
    {
        if (times[i] > 0.0f)
        {
            m_startFutureTrajIndex = static_cast<std::int32_t>(i);
            return;
        }
    }
}

// Builds the animator's own graph. The wiring is finished before the graph is handed to the
// animation component and started, and the rigging integration is told last because it expects a
// running graph.
void OrvoAnimator::SetupAnimator()
{
    m_playableGraph =
        engine::AnimGraph::Create(GetNode().Name() + "_MotionMatching", engine::EGraphTimeMode::GameTime);
    BuildMotionMatchingGraph(true);
    if (m_transitionMethod == ETransitionMethod::Inertialize)
    {
        // The inertialization node goes between the layer mixer and the motion-matching node, so
        // that it blends what the layers produce and phase 2 (in the script node's prepare) has
        // set the blend up before the job runs.
        m_inertialBlendModule = std::make_unique<InertialBlendModule>();
        // BuildMotionMatchingGraph has already wired the layer mixer to this input, so it must be
        // freed before the inertialization node can take its place.
        m_motionMatchPlayable.DisconnectInput(0);
        const engine::AnimNode inertializer =
            m_inertialBlendModule->Initialize(p_animator.Get(), nullptr, m_playableGraph, m_animationLayerMixer);
        // If the module returns no valid node the layer mixer is connected again directly, so the
        // output still has a source.
        m_motionMatchPlayable.ConnectInput(0, inertializer.IsValid() ? inertializer : m_animationLayerMixer, 1.0f);
    }
    PlayOnEngineAnimator();
    m_playableGraph.Play();
    if (p_riggingIntegration != nullptr)
    {
        p_riggingIntegration->Initialize(m_playableGraph, *this);
    }
}

// Wires the nodes from output to source: the script node takes the layer mixer, whose input 0 is
// the slot mixer and whose input 1 may be the engine controller. Input 2 is left unconnected here.
// The script node sits on top so that its prepare step runs phase 2 before the slots below are
// evaluated.
void OrvoAnimator::BuildMotionMatchingGraph(bool a_ownGraph)
{
    engine::AnimGraph& graph = m_playableGraph;
    m_motionMatchPlayable = a_ownGraph
                                ? graph.CreateScriptNode(1, std::make_unique<MotionMatchingPlayable>(this),
                                                         engine::ETraversalMode::PassThrough)
                                : graph.CreateScriptNode(1, std::make_unique<MotionMatchingPlayable>(this));
    m_animationLayerMixer = graph.CreateLayerMixerNode(3);
    m_motionMatchPlayable.ConnectInput(0, m_animationLayerMixer, 1.0f);
    m_animationMixer = graph.CreateMixerNode(m_maxMixCount, true);
    m_animationLayerMixer.ConnectInput(0, m_animationMixer, 1.0f);
    m_animationLayerMixer.SetInputWeight(0, 1.0f);
    m_animationLayerMixer.SetInputWeight(1, 0.0f);
    m_animationLayerMixer.SetInputWeight(2, 0.0f);

    engine::IAnimatorController* controller = EngineController();
    // The animator's own graph takes the engine controller whenever there is one, a game-built
    // graph just when m_autoCreateAnimatorController is set.
    if (controller != nullptr && (a_ownGraph || m_autoCreateAnimatorController))
    {
        m_animControllerPlayable = graph.CreateControllerNode(controller);
        // Connected at weight 0, so the controller adds nothing to the pose until its weight is
        // raised.
        m_animationLayerMixer.ConnectInput(1, m_animControllerPlayable, 0.0f);
        if (m_animatorControllerMask != nullptr)
        {
            m_animationLayerMixer.SetLayerMask(1, m_animatorControllerMask);
        }
    }

    m_animationStates.clear();
    m_animationStates.reserve(static_cast<std::size_t>(m_maxMixCount));
    for (int i = 0; i < m_maxMixCount; ++i)
    {
        // Slot i belongs to mixer input i, so a slot index also serves as an input index.
        m_animationStates.emplace_back(i, m_animationMixer);
    }
    // Slot 0 is filled as though it had long been playing: full weight, dominant, and an age of
    // 1000, far beyond the 5 that SetBlendTime allows. The first pose is therefore shown at once
    // and not blended in.
    OrvoPlayableState& slot = m_animationStates[0];
    slot.Weight = 1.0f;
    slot.HighestWeight = 1.0f;
    slot.AnimType = EOrvoAnimtype::IdleSet;
    slot.StartPoseId = m_chosenPose.PoseId;
    slot.BlendStatus = EBlendStatus::Dominant;
    slot.Age = 1000.0f;
    slot.DecayAge = 0.0f;
    slot.AnimDataId = m_currentAnimDataId;
    slot.TargetPlayable = CreateClipNode(m_chosenPose.PrimaryClipId, m_chosenPose.Time, m_playbackSpeed);
    // A pose without a usable clip leaves the mixer input empty. The slot still counts as
    // dominant, so later code finds a dominant slot and pose.
    if (slot.TargetPlayable.IsValid())
    {
        m_animationMixer.ConnectInput(0, slot.TargetPlayable, 1.0f);
    }
    m_animationMixer.SetInputWeight(0, 1.0f);
    m_primaryBlendChannel = 0;
    m_dominantBlendChannel = 0;
    m_dominantPose = m_chosenPose;
    // Opens the gate in RunFrameUpdate, so it comes after the slots and dominant pose are set.
    m_animMixerConnected = true;
}

// Builds the animator's nodes in a graph owned by the game and returns the script node for the
// game to connect. On failure it returns m_motionMatchPlayable as it stands, so the caller should
// test the node with IsValid.
engine::AnimNode OrvoAnimator::CreateMotionMatchingPlayable(engine::AnimGraph& a_playableGraph)
{
    if (!p_DIYPlayableGraph)
    {
        engine::Log::Error(
            "Attempting to use a DIYPlayableGraph feature without checking DIYPlayableGraph in the "
            "OrvoAnimator. "
            "Aborting Operation");
        return m_motionMatchPlayable;
    }
    const bool graphValid = a_playableGraph.IsValid();
    if (!graphValid)
    {
        engine::Log::Error(
            "Trying to create a MotionMatchingPlayable, but the passed PlayableGraph is invalid. Pass a "
            "valid graph.");
    }
    Initialize();
    if (!m_initialized)
    {
        return m_motionMatchPlayable;
    }
    // Has to follow Initialize, which returns at once if m_playableGraph is already valid.
    m_playableGraph = a_playableGraph;
    // Nodes cannot live in an invalid graph: nothing is built and the animator stays unconnected.
    if (graphValid && !m_animMixerConnected)
    {
        BuildMotionMatchingGraph(false);
    }
    return m_motionMatchPlayable;
}

void OrvoAnimator::SetupExtensions()
{
    m_phase1Extensions.reserve(2);
    m_phase2Extensions.reserve(2);
    m_postExtensions.reserve(2);
    for (IOrvoExtension* extension : GetNode().GetComponents<IOrvoExtension>())
    {
        // Runs before the three questions below, so an extension can settle in Initialize which
        // hooks it wants. The answers are read here once, and an extension may land in several
        // lists.
        extension->Initialize();
        if (extension->DoUpdatePhase1())
        {
            m_phase1Extensions.push_back(extension);
        }
        if (extension->DoUpdatePhase2())
        {
            m_phase2Extensions.push_back(extension);
        }
        if (extension->DoUpdatePost())
        {
            m_postExtensions.push_back(extension);
        }
    }
}

// ---- engine animator ---------------------------------------------------------------------------

bool OrvoAnimator::AnimatesInPhysicsStep() const
{
    // Without an animation component the answer is false, so the frame update is used.
    return p_animator != nullptr && p_animator->UpdateMode() == engine::EAnimatorUpdateMode::PhysicsStep;
}

engine::IAnimatorController* OrvoAnimator::EngineController() const
{
    return p_animator != nullptr ? p_animator->Controller() : nullptr;
}

void OrvoAnimator::PlayOnEngineAnimator()
{
    if (p_animator != nullptr)
    {
        p_animator->Play(m_playableGraph, m_motionMatchPlayable);
    }
}

// ---- frame loop --------------------------------------------------------------------------------

void OrvoAnimator::OnStart()
{
    // With a game-built graph nothing is set up here; that waits until the game calls
    // CreateMotionMatchingPlayable.
    if (!p_DIYPlayableGraph)
    {
        Initialize();
    }
}

// OnUpdate and OnPhysicsStep test the same mode with opposite sense, so just one of them drives
// the animator while the mode is unchanged.
void OrvoAnimator::OnUpdate()
{
    if (!AnimatesInPhysicsStep())
    {
        RunFrameUpdate(GetTime().DeltaTime());
    }
}

void OrvoAnimator::OnPhysicsStep()
{
    if (AnimatesInPhysicsStep())
    {
        RunFrameUpdate(GetTime().DeltaTime());
    }
}

// The delta time is stored before the early return, so it is current even when the animator is
// paused or not yet connected.
void OrvoAnimator::RunFrameUpdate(float a_deltaTime)
{
    p_currentDeltaTime = a_deltaTime;
    if (m_isPaused || !m_animMixerConnected)
    {
        return;
    }
    if (p_riggingIntegration != nullptr)
    {
        p_riggingIntegration->CacheTransforms();
    }
    OrvoUpdate_Phase1();
}

void OrvoAnimator::OrvoUpdate_Phase1()
{
    UpdateRequireTags();
    // Both timers run in animation time, not real time: at a playback speed of 2, an interval of
    // 0.1 is filled after 0.05 seconds.
    m_timeSinceMotionUpdate += p_currentDeltaTime * m_playbackSpeed;
    m_timeSinceMotionChosen += p_currentDeltaTime * m_playbackSpeed;
    m_fsm.Update_Phase1();

    // The last animator of a frame starts every animator's jobs at once. Animators that were
    // never paused do not count, so with none paused the jobs start when phase 2 completes them.
    ++s_curOrvoAnimatorId;
    // With a count of 3, the third phase 1 finds the numbers equal, resets the counter and starts
    // the jobs of all three animators.
    if (s_curOrvoAnimatorId == s_orvoAnimatorCount)
    {
        s_curOrvoAnimatorId = 0;
        // Gathered searches have to be scheduled first, or the start call below would not include
        // them.
        PoseSearchRunner::ScheduleGathered();
        engine::JobSystem::Current().StartScheduled();
    }
    else if (s_curOrvoAnimatorId >= std::numeric_limits<int>::max() / 2)
    {
        s_curOrvoAnimatorId = 0;  // never reaches the count: keep it from overflowing
    }
    for (const engine::Handle<IOrvoExtension>& extension : m_phase1Extensions)
    {
        // The handle yields null once the extension is gone, so a removed extension is skipped.
        if (IOrvoExtension* live = extension.Get())
        {
            live->UpdatePhase1();
        }
    }
}

void OrvoAnimator::OrvoUpdate_Phase2()
{
    // Comes first because a finished search may put a new pose into a slot, which the steps below
    // then need to see. While a deferred transition is waiting this call does nothing, but the
    // remaining steps still run.
    m_fsm.Update_Phase2();
    // With inertialization only the primary slot is busy: the easing just ages it (its mixer
    // weight stays 1) so that its age is the time played.
    if (m_transitionMethod == ETransitionMethod::Blend || m_transitionMethod == ETransitionMethod::Inertialize)
    {
        UpdateBlending();
    }
    // Exists just when SetupAnimator built the graph with the inertialize method.
    if (m_inertialBlendModule != nullptr)
    {
        m_inertialBlendModule->UpdateTransition();
    }
    UpdateComplexAnims();
    UpdatePlaybackSpeed();
    UpdateLayers();
    for (const engine::Handle<IOrvoExtension>& extension : m_phase2Extensions)
    {
        if (IOrvoExtension* live = extension.Get())
        {
            live->UpdatePhase2();
        }
    }
}

void OrvoAnimator::OnAfterAnimation()
{
    // Before initialisation there is no dominant slot or database to report from.
    if (!m_initialized)
    {
        return;
    }
    // No pause check guards this part, so foot steps and post extensions go on while the animator
    // is paused.
    UpdateFootSteps();
    for (const engine::Handle<IOrvoExtension>& extension : m_postExtensions)
    {
        if (IOrvoExtension* live = extension.Get())
        {
            live->UpdatePost();
        }
    }
}

// ---- pause, enable, destroy --------------------------------------------------------------------

void OrvoAnimator::Pause()
{
    // Returning on a repeated call keeps the shared count from being lowered twice for one
    // animator.
    if (m_isPaused)
    {
        return;
    }
    if (m_initialized && p_trajectoryGenerator != nullptr)
    {
        p_trajectoryGenerator->Pause();
    }
    m_isPaused = true;
    m_animationMixer.Pause();
    // The count has to match the animators that will run phase 1. If it were too high, the counter
    // there would not reach it within the frame and the jobs would start later.
    if (IsEnabled())
    {
        --s_orvoAnimatorCount;
    }
}

void OrvoAnimator::UnPause()
{
    if (!m_isPaused)
    {
        return;
    }
    if (m_initialized && p_trajectoryGenerator != nullptr)
    {
        p_trajectoryGenerator->UnPause();
    }
    m_isPaused = false;
    m_animationMixer.Play();
    if (IsEnabled())
    {
        // Mirrors the decrement in Pause; the early return above keeps the pair balanced across
        // repeated calls.
        ++s_orvoAnimatorCount;
    }
}

void OrvoAnimator::TogglePause()
{
    if (m_isPaused)
    {
        UnPause();
    }
    else
    {
        Pause();
    }
}

void OrvoAnimator::ResetMotion()
{
    if (m_initialized && p_trajectoryGenerator != nullptr)
    {
        p_trajectoryGenerator->ResetMotion(0.0f);
    }
}

void OrvoAnimator::StopJobs()
{
    // Complete waits for a job to end, so after this function the buffers can be released. The
    // runner is waited for separately because it keeps its own job.
    m_poseJobHandle.Complete();
    m_trajJobHandle.Complete();
    m_minimaJobHandle.Complete();
    if (m_searchRunner != nullptr)
    {
        m_searchRunner->CompleteJob();
    }
}

void OrvoAnimator::OnEnable()
{
    // The component can be enabled before its graph is built, in which case there is no input
    // weight to restore.
    if (m_motionMatchPlayable.IsValid())
    {
        m_motionMatchPlayable.SetInputWeight(0, 1.0f);
    }
    UnPause();
}

void OrvoAnimator::OnDisable()
{
    // Pausing comes first so that neither phase starts new work while the jobs are being completed
    // below.
    Pause();
    ResetMotion();
    m_poseJobHandle.Complete();
    m_trajJobHandle.Complete();
    if (m_motionMatchPlayable.IsValid())
    {
        // Mutes the animator's output in the graph; OnEnable sets the weight back to 1.
        m_motionMatchPlayable.SetInputWeight(0, 0.0f);
    }
    StopJobs();
}

void OrvoAnimator::OnDestroy()
{
    // A game-built graph outlives this animator: its script node must stop calling it.
    if (auto* behaviour = dynamic_cast<MotionMatchingPlayable*>(m_motionMatchPlayable.Behaviour()))
    {
        behaviour->SetOrvoAnimator(nullptr);
    }
    // A game-built graph belongs to the game and is left alone.
    if (!p_DIYPlayableGraph && m_playableGraph.IsValid())
    {
        m_playableGraph.Destroy();
    }
    // Has to come before the buffers are disposed below, since running jobs may still be reading
    // or writing them.
    StopJobs();
    // Only the databases this animator counted itself: releasing another animator's count
    // would dispose copies that animator still searches.
    for (const std::shared_ptr<OrvoAnimData>& entry : m_initializedAnimData)
    {
        entry->ReleaseNativeData();
    }
    // Emptied so that a second call would release nothing twice.
    m_initializedAnimData.clear();
    m_currentNativeAnimData = nullptr;
    m_poseCosts.Dispose();
    m_trajCosts.Dispose();
    m_chosenPoseIds.Dispose();
    m_chosenPoseCosts.Dispose();
    if (m_inertialBlendModule != nullptr)
    {
        m_inertialBlendModule->DisposeNativeData();
    }
}

// ---- properties --------------------------------------------------------------------------------

void OrvoAnimator::SetUpdateInterval(float a_value)
{
    m_updateInterval = engine::Clamp(a_value, 0.0f, 3.0f);
}
// The argument counts sixtieths of a second, so a larger value means a longer interval: 6 gives
// 0.1, and 180 or more gives the cap of 3.
void OrvoAnimator::SetUpdateRate(float a_value)
{
    m_updateInterval = engine::Clamp(a_value / 60.0f, 0.0f, 3.0f);
}
// The lower bound is above zero, so a division by the blend time stays finite.
void OrvoAnimator::SetBlendTime(float a_value)
{
    m_matchBlendTime = engine::Clamp(a_value, 0.0001f, 5.0f);
}

// ---- helpers -----------------------------------------------------------------------------------

int OrvoAnimator::PoseCount() const
{
    return m_currentAnimData != nullptr ? static_cast<int>(m_currentAnimData->Poses.size()) : 0;
}

// Clamps the id to the database: with 500 poses, 700 gives pose 499 and -1 gives pose 0. The
// database must be set and hold at least one pose, because with none there is no valid index to
// clamp to.
const PoseData& OrvoAnimator::PoseAt(int a_poseId) const
{
    const int last = PoseCount() - 1;
    return m_currentAnimData->Poses[static_cast<std::size_t>(engine::Clamp(a_poseId, 0, last))];
}

// Null stands for a missing database, an id out of range or an empty entry. AnimationLength then
// reports 0 and AnimationLoops false.
const engine::Clip* OrvoAnimator::ClipOf(int a_clipId) const
{
    if (m_currentAnimData == nullptr || a_clipId < 0 ||
        static_cast<std::size_t>(a_clipId) >= m_currentAnimData->Clips.size())
    {
        return nullptr;
    }
    return m_currentAnimData->Clips[static_cast<std::size_t>(a_clipId)].get();
}

float OrvoAnimator::AnimationLength(const PoseData& a_pose) const
{
    // For a composite AnimId indexes the composite list and the length is stored there; for other
    // types the length is that of the primary clip.
    if (a_pose.AnimType == EOrvoAnimtype::Composite)
    {
        const std::vector<CompositeData>& composites = m_currentAnimData->Composites;
        return (a_pose.AnimId >= 0 && static_cast<std::size_t>(a_pose.AnimId) < composites.size())
                   ? composites[static_cast<std::size_t>(a_pose.AnimId)].Length
                   : 0.0f;
    }
    const engine::Clip* clip = ClipOf(a_pose.PrimaryClipId);
    return clip != nullptr ? clip->Length() : 0.0f;
}

bool OrvoAnimator::AnimationLoops(const PoseData& a_pose) const
{
    // A composite counts as not looping, even if its primary clip loops.
    if (a_pose.AnimType == EOrvoAnimtype::Composite)
    {
        return false;
    }
    const engine::Clip* clip = ClipOf(a_pose.PrimaryClipId);
    return clip != nullptr && clip->IsLooping();
}

// Returns an empty node when the clip is missing, so callers test IsValid before connecting it.
// m_playableGraph has to be valid by the time this is called.
engine::AnimNode OrvoAnimator::CreateClipNode(int a_clipId, float a_time, float a_speed)
{
    if (m_currentAnimData == nullptr || a_clipId < 0 ||
        static_cast<std::size_t>(a_clipId) >= m_currentAnimData->Clips.size() ||
        m_currentAnimData->Clips[static_cast<std::size_t>(a_clipId)] == nullptr)
    {
        return {};
    }
    engine::AnimNode node =
        m_playableGraph.CreateClipNode(m_currentAnimData->Clips[static_cast<std::size_t>(a_clipId)]);
    // Twice: a jump in time must carry no root motion.
    node.SetTime(a_time);
    node.SetTime(a_time);
    node.SetSpeed(a_speed);
    return node;
}

// A search needs a searchable native copy, at least one used pose and the three job delegates. If
// one is missing, there is nothing to schedule.
bool OrvoAnimator::HasSearch() const
{
    return NativeIsSearchable(m_currentNativeAnimData.get()) &&
           NativeUsedPoseCount(m_currentNativeAnimData.get()) > 0 && m_poseJobDelegate && m_trajJobDelegate &&
           m_minimaJobDelegate;
}

}  // namespace Orvo
