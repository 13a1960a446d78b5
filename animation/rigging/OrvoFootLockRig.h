#pragma once
// OrvoFootLockRig: a rig integration that keeps planted feet where they were put down.
//
// While the dominant slot's foot-step track says a foot is planted, or the animated ankle is
// within m_contactHeight of its bind-pose height and slower than m_contactSpeed (the contact test,
// which also covers poses without tracks), the foot is held on the ground where it was shown when
// the plant began (horizontally; its height follows the animation), and the leg reaches it by
// analytic two-bone IK (hip, knee, ankle). The knee bends the way the animation bends it and
// never straighter than m_minKneeBend degrees from straight, so a lock out of reach pulls the foot
// short instead of hyper-extending the knee. When the plant ends, or the animated foot has moved more than
// m_maxLockDistance from the lock, the foot blends from the lock back to the animation over m_releaseTime
// seconds (smoothstep); a foot still planted then takes hold again where it is shown. A plant that ended and
// resumes during the release takes hold at once, if the shown foot is within m_maxLockDistance of the
// animated one. The ankle keeps the animation's orientation relative to the character.
//
// Set-up: a component on the animator's node (or a child); the animator initialises it after
// building its graph, and it inserts a pose-job node above the motion-matching node and makes the
// engine animation component play that node. Needs the humanoid joints LeftUpperLeg, LeftLowerLeg,
// LeftFoot (and the right ones), each the parent of the next; a side without them is left alone
// with one warning. Without this component (the default) nothing locks.
//
// Spaces: locks are in world space (metres). The pass runs before the root motion moves the
// character, so the pose is solved for where the character will stand: its node transform now
// followed by the pass's root motion. CacheTransforms (before each phase 1, after the previous
// frame's root motion) takes the feet as they were really shown, which is where a lock starts.
// Thread: main thread (the job runs inside the pass). No allocation after the first pass.

#include <array>
#include <span>
#include <vector>

#include "animation/core/IOrvoRiggingIntegration.h"
#include "engine/animation/Transform.h"
#include "engine/core/Quat.h"
#include "engine/core/Vec3.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace engine
{
class AnimationComponent;
class PoseStream;
}  // namespace engine

namespace Orvo
{

class OrvoFootLockRig : public engine::Component, public IOrvoRiggingIntegration
{
public:
    // Authored settings.
    float m_releaseTime = 0.15f;     // seconds from the lock back to the animated foot
    float m_minKneeBend = 5.0f;      // degrees: the straightest the knee may be
    float m_maxLockDistance = 0.3f;  // metres (horizontal) between lock and animated foot before release
    float m_contactHeight = 0.03f;   // contact test: metres the ankle may be above its bind-pose height
    float m_contactSpeed = 1.0f;     // and its speed (m/s, world) below which the foot counts as planted

    static void DescribeFields(engine::FieldList& a_fields);
    static void RegisterTypes();

    void Initialize(engine::AnimGraph a_graph, OrvoAnimator& a_animator) override;
    void CacheTransforms() override;
    // Locks are world positions: a slot being filled or cleared changes nothing of them.
    void FixRigTransforms() override {}

    // One pass: adjusts the legs of a_stream's output (FootLockJob calls it).
    void Solve(engine::PoseStream& a_stream);

    enum EFoot
    {
        Left = 0,
        Right = 1,
    };
    struct FootState
    {
        bool valid = false;    // the side has the three joints
        bool planted = false;  // as last read from the tracks and the contact test
        bool locked = false;
        bool releasing = false;
        bool releasedFar = false;  // the release began because the animation moved too far from the lock
        float releaseAge = 0.0f;  // seconds into the release blend
        engine::Vec3 lock;  // world position held while locked (its height is the shown one at the plant)
        engine::Vec3 releaseFrom;  // world position the release blends from
        engine::Vec3 target;       // world position the leg was last solved for
        engine::Vec3 shown;        // world ankle position as last shown
        float kneeBend = 0.0f;     // degrees from straight, as last solved
    };
    const FootState& Foot(EFoot a_foot) const { return m_feet[static_cast<std::size_t>(a_foot)]; }
    // The pose-job node; invalid before Initialize.
    engine::AnimNode Node() const { return m_node; }

private:
    struct Leg
    {
        int upper = -1;
        int lower = -1;
        int foot = -1;
        engine::Vec3 shownModel;     // the ankle of the last output, character space
        engine::Vec3 animatedModel;  // the ankle of the last input, character space
        bool hasShown = false;
        engine::Vec3 lastAnimatedWorld;
        bool hasAnimated = false;
        engine::Vec3 bend = engine::Vec3::Forward();
        float restHeight = 0.0f;  // the ankle's height in the bind pose
    };

    bool Planted(const Leg& a_leg, bool a_trackPlanted, const engine::Vec3& a_animatedModel,
                 const engine::Vec3& a_animatedWorld, float a_dt) const;
    void SolveLeg(Leg& a_leg, std::span<engine::Transform> a_pose, const engine::Vec3& a_targetModel,
                  FootState& a_state);

    engine::Handle<OrvoAnimator> m_animator;
    engine::Handle<engine::AnimationComponent> m_animation;
    engine::AnimNode m_node;
    std::array<Leg, 2> m_legs;
    std::array<FootState, 2> m_feet;
    std::vector<engine::Transform> m_model;  // scratch: the pose in character space
};

}  // namespace Orvo
