/*
 * Holds planted feet in place by rewriting leg rotations inside the animation pass. Initialize
 * finds the leg joints and puts the job node above the motion-matching node. Each frame
 * CacheTransforms turns the ankles of the last pass into world positions, and Solve then decides
 * for each foot whether to lock, release or leave it, calling SolveLeg for the first two. Leg and
 * FootState carry the ankles and the lock from pass to pass, while m_model is scratch that Solve
 * fills and SolveLeg both reads and updates.
 */
#include "animation/rigging/OrvoFootLockRig.h"

#include <algorithm>
#include <cmath>

#include "animation/core/OrvoAnimator.h"
#include "animation/rigging/FootLockJob.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/animation/PoseStream.h"
#include "engine/animation/Skeleton.h"
#include "engine/animation/TwoBoneIk.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Node.h"

namespace Orvo
{
namespace
{

float Smoothstep(float a_x)
{
    const float x = engine::Clamp01(a_x);
    return x * x * (3.0f - 2.0f * x);
}

// The rotation in its parent's space of a joint whose character-space rotation is a_model.
engine::Quat LocalRotation(std::span<const engine::Transform> a_modelPose, int a_parent,
                           const engine::Quat& a_rotation)
{
    // A joint without a parent is already expressed in character space, so its rotation passes
    // through unchanged.
    return a_parent >= 0 ? (a_modelPose[static_cast<std::size_t>(a_parent)].rotation.Inverse() * a_rotation)
                               .Normalized()
                         : a_rotation;
}

}  // namespace

void OrvoFootLockRig::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("m_releaseTime", &OrvoFootLockRig::m_releaseTime);
    a_fields.Add("m_minKneeBend", &OrvoFootLockRig::m_minKneeBend);
    a_fields.Add("m_maxLockDistance", &OrvoFootLockRig::m_maxLockDistance);
    a_fields.Add("m_contactHeight", &OrvoFootLockRig::m_contactHeight);
    a_fields.Add("m_contactSpeed", &OrvoFootLockRig::m_contactSpeed);
}

void OrvoFootLockRig::RegisterTypes()
{
    engine::ComponentRegistry::Register<OrvoFootLockRig>("OrvoFootLockRig");
}

void OrvoFootLockRig::Initialize(engine::AnimGraph a_graph, OrvoAnimator& a_animator)
{
    m_animator = engine::Handle<OrvoAnimator>(&a_animator);
    m_animation = engine::Handle<engine::AnimationComponent>(a_animator.EngineAnimator());
    const engine::Skeleton* skeleton = m_animation != nullptr ? m_animation->GetSkeleton() : nullptr;
    const engine::EHumanBone bones[2][3] = {
        {engine::EHumanBone::LeftUpperLeg, engine::EHumanBone::LeftLowerLeg, engine::EHumanBone::LeftFoot},
        {engine::EHumanBone::RightUpperLeg, engine::EHumanBone::RightLowerLeg,
         engine::EHumanBone::RightFoot}};
    for (int side = 0; side < 2; ++side)
    {
        Leg& leg = m_legs[static_cast<std::size_t>(side)];
        FootState& state = m_feet[static_cast<std::size_t>(side)];
        // Starting from blank records means that initialising again drops any lock or ankle
        // position left from before.
        leg = Leg();
        state = FootState();
        if (skeleton == nullptr)
        {
            continue;
        }
        leg.upper = skeleton->HumanJoint(bones[side][0]);
        leg.lower = skeleton->HumanJoint(bones[side][1]);
        leg.foot = skeleton->HumanJoint(bones[side][2]);
        // The solve turns the thigh and the shin as a chain: joints in between would be skipped.
        state.valid = leg.upper >= 0 && leg.lower >= 0 && leg.foot >= 0 &&
                      skeleton->JointAt(leg.lower).parent == leg.upper &&
                      skeleton->JointAt(leg.foot).parent == leg.lower;
    }
    // The ankle's height standing on the ground, from the bind pose (character space).
    if (skeleton != nullptr && (m_feet[0].valid || m_feet[1].valid))
    {
        m_model.resize(static_cast<std::size_t>(skeleton->JointCount()));
        skeleton->LocalToModel(skeleton->BindPose(), m_model);
        for (std::size_t side = 0; side < 2; ++side)
        {
            if (m_feet[side].valid)
            {
                // Planted measures lift against this height, since the ankle joint sits above the
                // sole even when the foot is flat.
                m_legs[side].restHeight = m_model[static_cast<std::size_t>(m_legs[side].foot)].translation.y;
            }
        }
    }
    if (!m_feet[0].valid || !m_feet[1].valid)
    {
        engine::Log::Warning(
            engine::Str("OrvoFootLockRig: ", GetNode().Name(), " has no ", m_feet[0].valid ? "right" : "left",
                        " leg of upper leg, lower leg and foot joints; that foot is not locked"));
    }
    // Leaving here inserts no node, so no job calls Solve; the joint data above is filled in all
    // the same.
    if (!a_graph.IsValid() || !a_animator.MotionMatchPlayable().IsValid() || m_animation == nullptr)
    {
        return;
    }
    m_node = a_graph.CreatePoseJobNode(std::make_unique<FootLockJob>(engine::Handle<OrvoFootLockRig>(this)));
    // The whole motion-matching output feeds the job at full weight, so the legs are adjusted
    // after all blending below it.
    m_node.ConnectInput(0, a_animator.MotionMatchPlayable(), 1.0f);
    m_animation->Play(a_graph, m_node);
}

void OrvoFootLockRig::CacheTransforms()
{
    const engine::AnimationComponent* animation = m_animation.Get();
    if (animation == nullptr)
    {
        return;
    }
    // The root motion of the last pass has moved the character now: this is where the feet were
    // really shown, and where a lock that starts in this frame holds them.
    const engine::Node& node = animation->GetNode();
    for (std::size_t side = 0; side < 2; ++side)
    {
        Leg& leg = m_legs[side];
        // The ankle was stored in character space because the root motion that completes its world
        // position is applied only after the pass.
        if (leg.hasShown)
        {
            m_feet[side].shown = node.TransformPoint(leg.shownModel);
        }
        // The next pass measures the ankle's speed from this point, so the speed covers the
        // character's travel as well as the leg's swing.
        if (leg.hasAnimated)
        {
            leg.lastAnimatedWorld = node.TransformPoint(leg.animatedModel);
        }
    }
}

bool OrvoFootLockRig::Planted(const Leg& a_leg, bool a_trackPlanted, const engine::Vec3& a_animatedModel,
                              const engine::Vec3& a_animatedWorld, float a_dt) const
{
    // The tracks mark the steps the clip was authored with; a foot the animation leaves low and
    // slow outside them (a blend of two clips, a shuffle, a pose without tracks) is held too.
    if (a_trackPlanted)
    {
        return true;
    }
    // A speed needs an earlier ankle and a positive time step; without them only the tracks can
    // plant the foot.
    if (!a_leg.hasAnimated || a_dt <= 0.0f)
    {
        return false;
    }
    // Both limits must hold. With the defaults and an ankle resting at 0.09 m, the foot has to be
    // below 0.12 m and, at 60 passes per second, move less than about 1.7 cm per pass.
    const float speed = engine::Distance(a_animatedWorld, a_leg.lastAnimatedWorld) / a_dt;
    return a_animatedModel.y < a_leg.restHeight + m_contactHeight && speed < m_contactSpeed;
}

void OrvoFootLockRig::Solve(engine::PoseStream& a_stream)
{
    const engine::AnimationComponent* animation = m_animation.Get();
    const OrvoAnimator* animator = m_animator.Get();
    const engine::Skeleton* skeleton = a_stream.GetSkeleton();
    const std::span<engine::Transform> pose = a_stream.Output();
    // The size check matters because the joint indices found in Initialize are used on this pose
    // without further bounds checks.
    if (animation == nullptr || animator == nullptr || skeleton == nullptr || !IsEnabled() ||
        IsPendingDestroy() || pose.size() != static_cast<std::size_t>(skeleton->JointCount()))
    {
        // Dropping the lock and release here keeps a later pass from pulling the foot back to a
        // spot held before the interruption.
        for (FootState& state : m_feet)
        {
            state.locked = false;
            state.releasing = false;
        }
        return;
    }
    m_model.resize(pose.size());
    skeleton->LocalToModel(pose, m_model);

    // Where the character will stand when this pose is shown: the pass's root motion is applied
    // after it.
    const engine::Node& node = animation->GetNode();
    const engine::RootMotionDelta& motion = a_stream.InputRootMotion();
    // The motion delta is in the character's own frame, so its rotation multiplies on the right
    // and its translation is turned by the node's present rotation.
    const engine::Quat rotation = (node.Rotation() * motion.deltaRotation).Normalized();
    const engine::Vec3 position = node.Position() + node.Rotation() * motion.deltaPosition;
    const auto toWorld = [&](const engine::Vec3& a_model) { return position + rotation * a_model; };
    const auto toModel = [&](const engine::Vec3& a_world)
    { return rotation.Inverse() * (a_world - position); };

    const float dt = a_stream.DeltaTime();
    const OrvoAnimator::PlantedFeet track = animator->FeetPlanted();
    for (int side = 0; side < 2; ++side)
    {
        Leg& leg = m_legs[static_cast<std::size_t>(side)];
        FootState& state = m_feet[static_cast<std::size_t>(side)];
        if (!state.valid)
        {
            continue;
        }
        const engine::Vec3 animatedModel = m_model[static_cast<std::size_t>(leg.foot)].translation;
        const engine::Vec3 animated = toWorld(animatedModel);
        // Unknown tracks count as not planted at this point, which leaves the decision to the
        // contact test.
        const bool planted = Planted(leg, track.known && (side == Left ? track.left : track.right),
                                     animatedModel, animated, dt);
        // Set after the Planted call, so that on the first pass no speed is computed from a
        // lastAnimatedWorld that was never filled.
        leg.animatedModel = animatedModel;
        leg.hasAnimated = true;

        // Height is left out because it follows the animation anyway. With the default limit of
        // 0.3 m, a lock at x = 2.0 lets go when the animated foot reaches x = 2.35.
        const bool tooFar =
            state.locked && engine::Distance(state.lock.Horizontal(), animated.Horizontal()) > m_maxLockDistance;
        if (state.locked && (!planted || tooFar))
        {
            state.locked = false;
            state.releasing = true;
            // Remembered so that a foot let go for distance finishes its release before it may
            // lock again; it could otherwise catch and let go repeatedly around the limit.
            state.releasedFar = tooFar;
            state.releaseAge = 0.0f;
            state.releaseFrom = state.lock;
        }
        else if (const engine::Vec3 holdAt = leg.hasShown ? state.shown : animated;
                 !state.locked && planted &&
                 (!state.releasing ||
                  (!state.releasedFar &&
                   engine::Distance(holdAt.Horizontal(), animated.Horizontal()) <= m_maxLockDistance)))
        {
            // From where the foot is shown, so that taking hold never moves it. A plant that
            // resumes during a release (the dominant clip changed, or its track flickered for a
            // frame) holds at once, unless that hold would be let go again: the rest of the release
            // would slide a planted foot over to the blend's foot.
            state.locked = true;
            state.releasing = false;
            // The hold point is the ankle as last shown, or the animated one when no pass has
            // shown it yet.
            state.lock = holdAt;
        }
        state.planted = planted;

        engine::Vec3 target = animated;
        bool solve = false;
        if (state.locked)
        {
            target = {state.lock.x, animated.y, state.lock.z};
            solve = true;
        }
        else if (state.releasing)
        {
            // The age grows before the weight is taken, so the foot starts moving in the very pass
            // that lets it go. With the default 0.15 s, an age of 0.075 s gives weight 0.5,
            // halfway between lock and animation; a release time of zero finishes at once.
            state.releaseAge += dt;
            const float w = m_releaseTime > 0.0f ? Smoothstep(state.releaseAge / m_releaseTime) : 1.0f;
            target = state.releaseFrom + (animated - state.releaseFrom) * w;
            // The blended height is replaced by the animated one, as it is while locked, so the
            // end of a lock causes no vertical jump.
            target.y = animated.y;
            // At weight 1 the target is the animated foot itself, and from the next pass a still
            // planted foot may lock again, even after a release for distance.
            state.releasing = w < 1.0f;
            solve = true;
        }
        if (solve)
        {
            state.target = target;
            // The target goes back to character space, the space of the joints in m_model.
            SolveLeg(leg, pose, toModel(target), state);
        }
        else
        {
            const engine::Vec3 hip = m_model[static_cast<std::size_t>(leg.upper)].translation;
            const engine::Vec3 knee = m_model[static_cast<std::size_t>(leg.lower)].translation;
            // Measured between the directions of thigh and shin, so a straight leg gives 0
            // degrees.
            state.kneeBend = engine::Angle(knee - hip, animatedModel - knee);
        }
        // Read back from m_model instead of using the target, because the leg may stop short of it
        // or be left unsolved.
        leg.shownModel = solve ? m_model[static_cast<std::size_t>(leg.foot)].translation : animatedModel;
        leg.hasShown = true;
    }
}

// Works in character space: the two-bone solver gives new knee and ankle positions, the thigh and
// shin are turned to meet them, and the results are written to the pose as parent-relative
// rotations. Translations in the pose are not written, so the bones keep their lengths.
void OrvoFootLockRig::SolveLeg(Leg& a_leg, std::span<engine::Transform> a_pose,
                               const engine::Vec3& a_targetModel, FootState& a_state)
{
    const engine::Skeleton& skeleton = *m_animation->GetSkeleton();
    engine::Transform& upper = m_model[static_cast<std::size_t>(a_leg.upper)];
    engine::Transform& lower = m_model[static_cast<std::size_t>(a_leg.lower)];
    engine::Transform& foot = m_model[static_cast<std::size_t>(a_leg.foot)];
    const engine::Vec3 hip = upper.translation;
    const float thigh = engine::Distance(lower.translation, hip);
    const float shin = engine::Distance(foot.translation, lower.translation);
    // A segment of almost no length has no usable direction, so the leg stays as animated.
    if (thigh <= 1e-5f || shin <= 1e-5f)
    {
        return;
    }
    // Bend the knee the way the animation bends it; a straight animated leg keeps the last bend.
    const engine::Vec3 across = engine::ProjectOnPlane(lower.translation - hip, foot.translation - hip);
    // For a 0.45 m thigh this ignores knee offsets up to 4.5 mm, whose direction would be
    // unreliable. Until a clear bend has been seen, the forward axis is used.
    if (across.Length() > 0.01f * thigh)
    {
        a_leg.bend = across.Normalized();
    }
    const engine::TwoBoneIkResult chain = engine::TwoBoneIk::Solve(
        hip, a_targetModel, a_leg.bend, thigh, shin, engine::TwoBoneIk::MaxReach(thigh, shin, m_minKneeBend));

    const engine::Quat turnThigh = engine::Quat::FromToRotation(lower.translation - hip, chain.middle - hip);
    const engine::Quat thighRotation = (turnThigh * upper.rotation).Normalized();
    // Turning the thigh carries the ankle along, so the shin's own turn starts from this point;
    // starting from the animated ankle would count the thigh's turn twice.
    const engine::Vec3 footAfterThigh = hip + turnThigh * (foot.translation - hip);
    const engine::Quat turnShin =
        engine::Quat::FromToRotation(footAfterThigh - chain.middle, chain.end - chain.middle);
    // The rightmost factor acts first: the shin follows the thigh's turn and then makes its own.
    const engine::Quat shinRotation = (turnShin * turnThigh * lower.rotation).Normalized();
    const engine::Quat footRotation = foot.rotation;

    a_pose[static_cast<std::size_t>(a_leg.upper)].rotation =
        LocalRotation(m_model, skeleton.JointAt(a_leg.upper).parent, thighRotation);
    // Initialize made sure that the thigh is the shin's parent, so the new thigh rotation is used
    // directly; m_model still holds the old one here.
    a_pose[static_cast<std::size_t>(a_leg.lower)].rotation =
        (thighRotation.Inverse() * shinRotation).Normalized();
    // The shin has turned above the foot, so the local rotation must change for the foot's
    // character-space rotation to stay the same.
    a_pose[static_cast<std::size_t>(a_leg.foot)].rotation =
        (shinRotation.Inverse() * footRotation).Normalized();

    // Updated last, since the steps above need the animated values. Solve reads the solved ankle
    // from here; joints below the foot are not refreshed.
    upper.rotation = thighRotation;
    lower.translation = chain.middle;
    lower.rotation = shinRotation;
    foot.translation = chain.end;
    a_state.kneeBend = engine::Angle(chain.middle - hip, chain.end - chain.middle);
}

}  // namespace Orvo
