/*
 * Maps stick or key input to walk, run and sprint, and favours matching poses by adding and
 * removing favour tags on the animator. Walk and run follow input strength in UpdateSpeedRamp,
 * which its owner must call each frame. Sprint is entered and left only through BeginSprint and
 * ResetFromSprint. Going up to run is immediate, while going down to walk waits for a timer.
 */
#include "animation/gameplay/LocomotionSpeedRamp.h"

#include "animation/core/OrvoAnimator.h"
#include "animation/records/OrvoAnimData.h"
#include "animation/trajectory/OrvoTrajectoryGenerator.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace OrvoGameplay
{

void LocomotionSpeedRamp::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("m_speedDowngradeTime", &LocomotionSpeedRamp::m_speedDowngradeTime);
    a_fields.Add("m_playerTransform", &LocomotionSpeedRamp::m_playerTransform);
    a_fields.Add("m_favourMultiplier", &LocomotionSpeedRamp::m_favourMultiplier);
    a_fields.Add("m_runSpeedTagName", &LocomotionSpeedRamp::m_runSpeedTagName);
    a_fields.Add("m_sprintSpeedTagName", &LocomotionSpeedRamp::m_sprintSpeedTagName);
}

void LocomotionSpeedRamp::OnCreate()
{
    engine::Node* player = m_playerTransform.Get();
    // The search starts at the assigned player node, or at this component's own node when none is
    // set.
    engine::Node& root = player != nullptr ? *player : GetNode();
    m_orvoAnimator.Reset(root.GetComponentInChildren<Orvo::OrvoAnimator>());
    m_trajectoryGenerator.Reset(root.GetComponentInChildren<Orvo::OrvoTrajectoryGenerator>());
    Orvo::OrvoAnimator* animator = m_orvoAnimator.Get();
    if (animator == nullptr)
    {
        return;
    }
    // The animator's current database is the first authored one until it initialises.
    const Orvo::OrvoAnimData* data = animator->CurrentAnimData() != nullptr ? animator->CurrentAnimData()
                                     : !animator->m_animData.empty()      ? animator->m_animData.front().get()
                                                                          : nullptr;
    // Without a database the tag names cannot be resolved and the handles keep their initial
    // values.
    if (data != nullptr)
    {
        m_runTagHandle = data->FavourTagFromName(m_runSpeedTagName);
        m_sprintTagHandle = data->FavourTagFromName(m_sprintSpeedTagName);
    }
    animator->SetFavourMultiplier(m_favourMultiplier);
}

float LocomotionSpeedRamp::InputSqr() const
{
    const Orvo::OrvoTrajectoryGenerator* generator = m_trajectoryGenerator.Get();
    // The length stays squared to save a root, so it must be compared with a squared threshold. A
    // missing generator counts as no input.
    return generator != nullptr ? generator->InputVector().SqrLength() : 0.0f;
}

void LocomotionSpeedRamp::UpdateSpeedRamp()
{
    Orvo::OrvoAnimator* animator = m_orvoAnimator.Get();
    if (animator == nullptr)
    {
        return;
    }
    const float input = InputSqr();
    // Input exactly at the threshold changes nothing in either direction. Sprint matches neither
    // branch, so weak input does not end it.
    if (m_currentSpeed == Walk)
    {
        if (input > k_runInputSqr)
        {
            m_currentSpeed = Run;
            animator->AddFavourTags(m_runTagHandle);
            // Read from the field again, so a changed multiplier takes hold at the next switch
            // between walk and run.
            animator->SetFavourMultiplier(m_favourMultiplier);
        }
    }
    else if (m_currentSpeed == Run && input < k_runInputSqr)
    {
        // A negative timer means no countdown is under way. With a downgrade time of 0.5 s and 0.2
        // s frames, the third slow frame reaches 0.6 and drops to walk.
        if (m_speedTimer < 0.0f)
        {
            m_speedTimer = 0.0f;
        }
        m_speedTimer += GetTime().DeltaTime();
        if (m_speedTimer > m_speedDowngradeTime)
        {
            animator->RemoveFavourTags(m_runTagHandle);
            animator->SetFavourMultiplier(m_favourMultiplier);
            m_currentSpeed = Walk;
            m_speedTimer = -1.0f;
        }
    }
}

void LocomotionSpeedRamp::BeginSprint()
{
    Orvo::OrvoAnimator* animator = m_orvoAnimator.Get();
    if (animator == nullptr)
    {
        return;
    }
    // The run tag is taken off first, so run and sprint poses are not favoured together. Coming
    // from walk there is none to remove.
    if (m_currentSpeed == Run)
    {
        animator->RemoveFavourTags(m_runTagHandle);
    }
    m_currentSpeed = Sprint;
    animator->AddFavourTags(m_sprintTagHandle);
}

void LocomotionSpeedRamp::ResetFromSprint()
{
    Orvo::OrvoAnimator* animator = m_orvoAnimator.Get();
    if (animator == nullptr)
    {
        return;
    }
    // The state becomes run even with weak input; the countdown, restarted at zero, then leads on
    // to walk instead of an abrupt drop.
    m_currentSpeed = Run;
    m_speedTimer = 0.0f;
    if (InputSqr() > k_runInputSqr)
    {
        animator->AddFavourTags(m_runTagHandle);
    }
    animator->RemoveFavourTags(m_sprintTagHandle);
}

}  // namespace OrvoGameplay
