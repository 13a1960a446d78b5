/*
 * Builds one motion-matched character from engine components, drives it from stick samples and
 * measures how it moved. The constructor wires up the capsule node, the animated model and the
 * optional features; the search probe goes in later, once the animator reports that its setup is
 * complete. Around each world update, BeforeFrame feeds the generator and resets the per-frame
 * probe, and AfterFrame turns the resulting pose and positions into figures and, when tracing, a
 * trace entry. The two share the last time step, the search count and the asked stick values, so
 * they have to be called in pairs.
 */
#include "apps/demo/DemoCharacter.h"

#include <algorithm>
#include <cmath>

#include "animation/core/OrvoAnimator.h"
#include "animation/gameplay/VaultDetector.h"
#include "animation/records/OrvoAnimData.h"
#include "animation/gameplay/ExampleDemoInput.h"
#include "animation/gameplay/LocomotionSpeedRamp.h"
#include "animation/rigging/OrvoFootLockRig.h"
#include "animation/rootmotion/CapsuleControllerWrapper.h"
#include "animation/rootmotion/ExampleDecoupleMovementControl.h"
#include "animation/rootmotion/OrvoAnimationDecoupler.h"
#include "animation/rootmotion/OrvoDecoupleMotionApplicator.h"
#include "animation/rootmotion/OrvoRootMotionApplicator.h"
#include "animation/trajectory/OrvoTrajectoryGenerator.h"
#include "apps/common/StateHash.h"
#include "apps/demo/DecoupledSteering.h"
#include "apps/demo/FeatureShowcase.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/physics/CapsuleController.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace orvodemo
{

namespace
{
using orvoapp::Fnv;

constexpr float k_capsuleHeight = 1.8f;
constexpr float k_capsuleRadius = 0.3f;
}  // namespace

// The stick, data and skeleton in a_setup are dereferenced here and must not be null. The stick
// timeline and the world's nodes are held as raw pointers, so they must outlive the character's
// use of them. Demo input is switched off when decoupled is set, even if both were asked for.
DemoCharacter::DemoCharacter(engine::World& a_world, const std::string& a_name, const Setup& a_setup)
    : m_data(a_setup.data),
      m_skeleton(a_setup.skeleton),
      m_stick(a_setup.stick),
      m_timeOffset(a_setup.timeOffset),
      m_traceOn(a_setup.trace),
      m_demoInput(a_setup.demoInput && !a_setup.decoupled),
      m_quality(a_setup.popSpeed)
{
    engine::Node& node = a_world.CreateNode(a_name);
    node.SetPosition(a_setup.start);
    m_node = &node;
    auto& capsule = node.AddComponent<engine::CapsuleController>();
    capsule.SetHeight(k_capsuleHeight);
    capsule.SetRadius(k_capsuleRadius);
    // At a height of 1.8 the centre sits 0.9 above the node, which puts the node's origin at the
    // bottom of the capsule instead of its middle.
    capsule.SetCenter({0.0f, 0.5f * k_capsuleHeight, 0.0f});
    auto& wrapper = node.AddComponent<OrvoGameplay::CapsuleControllerWrapper>();
    // Stays null without decoupling, and the later test of it decides whether the movement control
    // and steering are added.
    Orvo::OrvoAnimationDecoupler* decoupler = nullptr;
    if (a_setup.decoupled)
    {
        decoupler = &node.AddComponent<Orvo::OrvoAnimationDecoupler>();
        decoupler->SetMaxDecouple(a_setup.maxDecouple);
        m_maxDecouple = a_setup.maxDecouple;
        m_modelNode = &a_world.CreateNode(a_name + "Model", &node);
    }
    else
    {
        // Both pointers then name the same node, so ModelOffset gives zero and HashState folds the
        // transform in only once.
        m_modelNode = &node;
    }
    engine::Node& model = *m_modelNode;
    m_animation = &model.AddComponent<engine::AnimationComponent>();
    m_animation->SetSkeleton(m_skeleton);
    m_animator = &model.AddComponent<Orvo::OrvoAnimator>();
    m_animator->m_animData.push_back(m_data);
    m_animator->m_rootMotionMode = Orvo::EOrvoRootMotion::RootMotionApplicator;
    m_animator->m_transitionMethod =
        a_setup.inertialTransitions ? Orvo::ETransitionMethod::Inertialize : Orvo::ETransitionMethod::Blend;
    m_animator->SetUpdateInterval(k_updateInterval);
    if (a_setup.decoupled)
    {
        // A scene file would author the applicator's controller: the capsule above the model.
        model.AddComponent<Orvo::OrvoDecoupleMotionApplicator>(&wrapper);
    }
    else
    {
        model.AddComponent<Orvo::OrvoRootMotionApplicator>().SetEnableGravity(true);
    }
    if (a_setup.footLock)
    {
        model.AddComponent<Orvo::OrvoFootLockRig>();
    }
    m_generator = &model.AddComponent<Orvo::OrvoTrajectoryGenerator>();
    // The generator gets the same top speed that later scales m_askedSpeed, so a full stick means
    // the same speed in both.
    m_generator->SetMaxSpeed(m_stick->MaxSpeed());
    m_generator->m_customInput = true;
    if (m_demoInput)
    {
        model.AddComponent<OrvoGameplay::LocomotionSpeedRamp>();
        model.AddComponent<OrvoGameplay::ExampleDemoInput>();
    }
    if (decoupler != nullptr)
    {
        // The capsule moves along the model's generator's prediction of the stick.
        auto& control = node.AddComponent<OrvoExamples::ExampleDecoupleMovementControl>();
        // The lambda keeps a reference to a component on the decoupler's own node, so the control
        // must stay there as long as the decoupler can call it.
        decoupler->OnUpdateMoveLogic().Add([&control](float a_dt) { control.UpdateMovementLogic(a_dt); });
        if (a_setup.steering)
        {
            m_steering =
                std::make_unique<DecoupledSteering>(*m_animator, *m_generator, node, model, a_setup.steeringSpeedLimits);
        }
    }
    if (!a_setup.vaults.empty())
    {
        node.SetLayer(k_characterLayer);
        m_vaultDetector = &node.AddComponent<OrvoGameplay::VaultDetector>();
        m_vaultDetector->m_vaultDefinitions = a_setup.vaults;
        m_vaultDetector->m_vaultConfigurations = {a_setup.vaultConfig};
        // Clears bit 8, the character's layer, and leaves the other default raycast layers as they
        // are.
        m_vaultDetector->m_layerMask = engine::k_defaultRaycastLayers & ~(1u << k_characterLayer);
    }
    // The delegates exist once the animator has set up; wrap them before its first search.
    m_animator->OnSetupComplete().Add([this] { WrapSearchDelegates(); });

    m_showcase = std::make_unique<FeatureShowcase>(*m_animator, *m_data, *m_skeleton,
                                                   a_setup.layers ? a_setup.waveClip : std::string());

    m_feet = {m_skeleton->HumanJoint(engine::EHumanBone::LeftFoot),
              m_skeleton->HumanJoint(engine::EHumanBone::RightFoot)};
    m_lastPosition = a_setup.start;
    m_stickPath = a_setup.start;
    const int rootMotionJoint = m_skeleton->RootMotionJoint();
    // Without a root-motion joint all joints count as body. Otherwise marking starts at that
    // joint, since nothing before it can be its descendant: with parents -1, 0, 1, 1 and
    // root-motion joint 1 the result is 0, 1, 1, 1.
    m_body.assign(static_cast<std::size_t>(m_skeleton->JointCount()), rootMotionJoint < 0 ? 1 : 0);
    for (int j = std::max(0, rootMotionJoint); j < m_skeleton->JointCount(); ++j)
    {
        // Parents come first, so one forward pass marks the whole subtree.
        const int parent = m_skeleton->JointAt(j).parent;
        if (j == rootMotionJoint || (parent >= 0 && m_body[static_cast<std::size_t>(parent)] != 0))
        {
            m_body[static_cast<std::size_t>(j)] = 1;
        }
    }
}

DemoCharacter::~DemoCharacter() = default;

// Replaces each delegate with a lambda that holds the previous one by value in inner and passes
// the arguments and result through. Calling through the member instead would re-enter the wrapper.
// The lambdas capture this, so the character must outlive the animator's use of them. An empty
// delegate is left empty, which CanSearch relies on.
void DemoCharacter::WrapSearchDelegates()
{
    if (m_animator->m_poseJobDelegate)
    {
        m_animator->m_poseJobDelegate = [this, inner = m_animator->m_poseJobDelegate](int a_numPoses)
        {
            // Read before the inner call, so the measured latency includes the cost of scheduling.
            const SteadyClock::time_point now = SteadyClock::now();
            m_scheduledAt = now;
            m_searchPending = true;
            // m_frameSearched turns true only when a result arrives, so a second search in the
            // same frame leaves the first schedule time alone while the last result time moves on.
            if (!m_frameSearched)
            {
                m_frameFirstSchedule = now;
            }
            return inner(a_numPoses);
        };
    }
    if (m_animator->m_minimaJobDelegate)
    {
        m_animator->m_minimaJobDelegate = [this, inner = m_animator->m_minimaJobDelegate](
                                              int a_currentPoseId, bool a_enforce, int a_numPoses)
        {
            engine::JobHandle handle = inner(a_currentPoseId, a_enforce, a_numPoses);
            // Waiting here, before the clock is read, puts the job's run time into the latency;
            // the animator gets back a handle that is already complete.
            handle.Complete();
            // A minima call with no pose schedule before it adds no sample, so m_searchMicros gets
            // one entry per completed search and its size can serve as the search count.
            if (m_searchPending)
            {
                const SteadyClock::time_point now = SteadyClock::now();
                m_searchMicros.push_back(
                    std::chrono::duration<float, std::micro>(now - m_scheduledAt).count());
                m_searchPending = false;
                m_frameSearched = true;
                m_frameLastResult = now;
            }
            return handle;
        };
    }
}

bool DemoCharacter::CanSearch() const
{
    return m_animator->IsInitialized() && m_animator->CurrentNativeAnimData() != nullptr &&
           m_animator->m_poseJobDelegate && m_animator->m_minimaJobDelegate;
}

int DemoCharacter::ChosenClip() const
{
    return m_animator->m_chosenPose.PrimaryClipId;
}

// Must run before the world updates. The time offset applies to the timeline only: at 2.0 s with
// an offset of 1.5 the stick is sampled at 3.5 s, while a live sample is used as it is.
void DemoCharacter::BeforeFrame(double a_time, const StickSample* a_live)
{
    const StickSample sample = a_live != nullptr ? *a_live : m_stick->Sample(a_time + m_timeOffset);
    // The generator receives the stick as the showcase returns it, whereas m_askedSpeed below
    // comes from the raw sample.
    m_generator->SetInput(m_showcase->SteeredStick(sample));
    if (!m_demoInput)
    {
        m_generator->SetStrafing(sample.strafe);  // the demo input strafes on its mouse button
    }
    // The facing is a ground-plane vector, so its y becomes world z.
    m_generator->SetStrafeDirection({sample.facing.x, 0.0f, sample.facing.y});
    m_showcase->BeforeFrame(sample, m_stick->MaxSpeed());
    m_askedSpeed = sample.stick.Length() * m_stick->MaxSpeed();
    m_waveAsked = sample.wave;
    m_frameSearched = false;
    // AfterFrame compares against this count to tell whether a search finished during the frame.
    m_searchesBeforeFrame = Searches();
    if (m_steering != nullptr)
    {
        // This frame's step is not known yet, so the steering gets the previous one, which is 0 on
        // the first frame.
        m_steering->BeforeFrame(m_lastDt);
    }
}

// Leaves both outputs untouched when it returns false.
bool DemoCharacter::FrameSearchSpan(SteadyClock::time_point& a_first, SteadyClock::time_point& a_last) const
{
    if (!m_frameSearched)
    {
        return false;
    }
    a_first = m_frameFirstSchedule;
    a_last = m_frameLastResult;
    return true;
}

// Takes the local pose to model space and then through the model node to world positions. The two
// buffers are members, so their storage is reused from frame to frame.
void DemoCharacter::ComputeWorldJoints()
{
    const std::span<const engine::Transform> pose = m_animation->Pose();
    m_model.resize(pose.size());
    m_skeleton->LocalToModel(pose, m_model);
    m_worldJoints.resize(pose.size());
    for (std::size_t j = 0; j < pose.size(); ++j)
    {
        m_worldJoints[j] = m_modelNode->TransformPoint(m_model[j].translation);
    }
}

std::pair<bool, bool> DemoCharacter::PlantedByTrack() const
{
    // The animator's reading, which its foot lock acts on.
    const Orvo::OrvoAnimator::PlantedFeet feet = m_animator->FeetPlanted();
    // An unknown reading counts as neither foot planted, whatever left and right hold.
    return {feet.known && feet.left, feet.known && feet.right};
}

float DemoCharacter::ModelOffset() const
{
    return engine::Distance(m_modelNode->Position().Horizontal(), m_node->Position().Horizontal());
}

void DemoCharacter::AfterFrame(double a_time, float a_dt, int a_frame)
{
    const bool vaulting = m_vaultDetector != nullptr && m_vaultDetector->IsVaulting();
    // Records a vault only on the change from not vaulting to vaulting, so one that lasts many
    // frames adds its name once.
    if (vaulting && !m_wasVaulting && m_vaultDetector->LastVault() != nullptr &&
        m_vaultDetector->LastVault()->EventDefinition != nullptr)
    {
        m_vaults.push_back(m_vaultDetector->LastVault()->EventDefinition->EventName);
    }
    m_wasVaulting = vaulting;
    const engine::Vec3 position = m_modelNode->Position();
    const float offset = ModelOffset();
    m_maxModelOffset = std::max(m_maxModelOffset, offset);
    // Within a millimetre: the clamp leaves the model at the limit up to float rounding. Idle
    // frames are left out: a model at rest there is held, not slid.
    m_framesAtLimit += m_maxDecouple > 0.0f && offset >= m_maxDecouple - 1e-3f && !m_animator->IsIdle() ? 1 : 0;
    // Height changes do not count as speed: 0.05 m along the ground in 0.02 s gives 2.5 m/s. A
    // zero step gives 0 instead of a division by zero.
    m_speed =
        a_dt > 0.0f ? engine::Distance(position.Horizontal(), m_lastPosition.Horizontal()) / a_dt : 0.0f;
    m_lastPosition = position;
    m_lastDt = a_dt;
    m_stickPath += m_generator->DesiredVelocity() * a_dt;

    // A new pose was chosen in this frame's phase 2 (phase 1 had advanced the timer).
    const bool switched = a_frame > 1 && m_animator->m_timeSinceMotionChosen == 0.0f;
    // Has to come before the figures, the trace and the snapshots below, which all read
    // m_worldJoints.
    ComputeWorldJoints();
    m_quality.AddFrame(a_dt, m_worldJoints, m_body, m_feet, PlantedByTrack(), switched);
    const int hips = m_skeleton->RootMotionJoint();
    if (hips >= 0 && static_cast<std::size_t>(hips) < m_worldJoints.size())
    {
        m_quality.AddRootOffset(engine::Distance(m_worldJoints[static_cast<std::size_t>(hips)].Horizontal(),
                                                 position.Horizontal()));
    }
    // Rounded, because a float quotient can fall just short of a whole number: a look-ahead of 1 s
    // at 0.02 s per frame has to give 50, not 49.
    const int lookAheadFrames =
        a_dt > 0.0f ? static_cast<int>(std::lround(MotionQuality::k_lookAhead / a_dt)) : 0;
    // The prediction is an offset from wherever the character is: the model and the capsule are
    // each measured against their own wanted position.
    const engine::Vec3 ahead = m_generator->ExtractMotion(MotionQuality::k_lookAhead).Position;
    m_quality.AddTracking(a_frame, lookAheadFrames, position, position + ahead);
    m_controllerTracking.AddTracking(a_frame, lookAheadFrames, m_node->Position(), m_node->Position() + ahead);

    // The figures above are kept for every character; only a traced one pays for the growing
    // vectors below.
    if (!m_traceOn)
    {
        return;
    }
    FrameTrace trace;
    trace.time = static_cast<float>(a_time);
    trace.position = position;
    trace.controllerPosition = m_node->Position();
    trace.stickPath = m_stickPath;
    trace.desiredSpeed = m_generator->DesiredVelocity().Horizontal().Length();
    trace.speed = m_speed;
    trace.switched = switched;
    trace.idle = m_animator->IsIdle();
    trace.secondaryIdle = trace.idle && m_animator->IdleState() == Orvo::EIdleState::Secondary;
    trace.loopBlend = m_showcase->InLoopBlend();
    trace.askedSpeed = m_askedSpeed;
    trace.waveWeight = m_showcase->WaveWeight();
    trace.waveAsked = m_waveAsked;
    const int hand = m_skeleton->HumanJoint(engine::EHumanBone::RightHand);
    const int head = m_skeleton->HumanJoint(engine::EHumanBone::Head);
    if (hand >= 0 && head >= 0)
    {
        trace.handAboveHead =
            m_worldJoints[static_cast<std::size_t>(hand)].y - m_worldJoints[static_cast<std::size_t>(head)].y;
    }
    // Without a search finished this frame, or with no cheapest batch, winnerCost keeps its
    // default of -1, which the timeline picture reads as no search.
    if (Searches() > m_searchesBeforeFrame)
    {
        const int batch = m_animator->CheapestBatch();
        if (batch >= 0)
        {
            trace.winnerCost = m_animator->m_chosenPoseCosts[batch];
        }
    }
    // Negative weights count as zero in both the sum and the shares: 0.5, 1.5 and -0.2 become
    // 0.25, 0.75 and 0. If nothing is positive, all shares are 0.
    float total = 0.0f;
    for (const Orvo::OrvoPlayableState& slot : m_animator->AnimationStates())
    {
        total += std::max(0.0f, slot.Weight);
    }
    for (const Orvo::OrvoPlayableState& slot : m_animator->AnimationStates())
    {
        trace.slotWeights.push_back(total > 0.0f ? std::max(0.0f, slot.Weight) / total : 0.0f);
    }
    m_trace.push_back(std::move(trace));
    // The small tolerance catches a clock that adds up to just under the due time. The due time
    // moves by the fixed interval, not from a_time, so late frames do not make the schedule drift.
    if (a_time + 1e-6 >= m_nextSnapshot)
    {
        m_snapshots.push_back({static_cast<float>(a_time), m_worldJoints});
        m_nextSnapshot += k_snapshotInterval;
    }
}

double DemoCharacter::TrackingErrorSoFar() const
{
    return m_quality.Figures().trackingErrorM;
}

// Each step seeds the next, so the order of the fields is part of the result, and a caller can
// chain characters by passing the previous hash. The number of searches goes in but not their
// latencies, which vary with the wall clock.
std::uint64_t DemoCharacter::HashState(std::uint64_t a_hash) const
{
    a_hash = Fnv(a_hash, m_node->Position());
    a_hash = Fnv(a_hash, m_node->Rotation());
    if (m_modelNode != m_node)
    {
        a_hash = Fnv(a_hash, m_modelNode->Position());
        a_hash = Fnv(a_hash, m_modelNode->Rotation());
    }
    const Orvo::PoseData& chosen = m_animator->m_chosenPose;
    a_hash = Fnv(a_hash, static_cast<std::uint32_t>(chosen.PoseId));
    a_hash = Fnv(a_hash, chosen.Time);
    a_hash = Fnv(a_hash, static_cast<std::uint32_t>(m_animator->m_curInterpolatedPose.PoseId));
    a_hash = Fnv(a_hash, static_cast<std::uint32_t>(Searches()));
    for (const engine::Transform& joint : m_animation->Pose())
    {
        a_hash = Fnv(Fnv(a_hash, joint.translation), joint.rotation);
    }
    return a_hash;
}

}  // namespace orvodemo
