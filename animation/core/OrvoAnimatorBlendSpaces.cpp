// Blend spaces: the clip weights at the played position, the smoothing of that position towards
// the requested one, the position interface and the loop blend (one blend space held without
// searching while the game steers it).

#include <algorithm>

#include "animation/core/IOrvoRiggingIntegration.h"
#include "animation/core/OrvoAnimator.h"
#include "engine/core/Mathf.h"

namespace Orvo
{
namespace
{
constexpr std::uint32_t Id(EOrvoStates a_state)
{
    return static_cast<std::uint32_t>(a_state);
}

engine::Vec2 Clamped(engine::Vec2 a_position)
{
    return {engine::Clamp(a_position.x, -1.0f, 1.0f), engine::Clamp(a_position.y, -1.0f, 1.0f)};
}
}  // namespace

void OrvoAnimator::CalculateBlendSpaceWeightings(std::span<const engine::Vec2> a_positions)
{
    const std::size_t n = a_positions.size();
    if (m_blendSpaceWeightings.size() != n)
    {
        m_blendSpaceWeightings.assign(n, 0.0f);
    }
    const engine::Vec2 p = m_blendSpacePosition;
    float sum = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
    {
        const engine::Vec2 pi = a_positions[i];
        float weight = 1.0f;
        for (std::size_t j = 0; j < n; ++j)
        {
            const engine::Vec2 towards = a_positions[j] - pi;
            const float lengthSq = towards.SqrLength();
            // Two clips at the same spot do not limit each other (the line between them is a point).
            if (j == i || lengthSq <= 0.0f)
            {
                continue;
            }
            weight = std::min(weight, engine::Clamp01(1.0f - engine::Dot(p - pi, towards) / lengthSq));
        }
        m_blendSpaceWeightings[i] = weight;
        sum += weight;
    }
    // The clip nearest the position always keeps at least half its weight, so the sum is
    // positive for finite positions.
    if (sum > 0.0f)
    {
        for (float& weight : m_blendSpaceWeightings)
        {
            weight /= sum;
        }
    }
}

const BlendSpaceData* OrvoAnimator::BlendSpaceOf(const PoseData& a_pose) const
{
    if (a_pose.AnimType != EOrvoAnimtype::BlendSpace || m_currentAnimData == nullptr || a_pose.AnimId < 0 ||
        static_cast<std::size_t>(a_pose.AnimId) >= m_currentAnimData->BlendSpaces.size())
    {
        return nullptr;
    }
    return &m_currentAnimData->BlendSpaces[static_cast<std::size_t>(a_pose.AnimId)];
}

void OrvoAnimator::ApplyBlendSpaceWeights(const BlendSpaceData& a_space, int a_slot)
{
    CalculateBlendSpaceWeightings(a_space.Positions);
    engine::AnimNode node = m_animationMixer.Input(a_slot);
    const int inputs = std::min(node.InputCount(), static_cast<int>(m_blendSpaceWeightings.size()));
    for (int i = 0; i < inputs; ++i)
    {
        node.SetInputWeight(i, m_blendSpaceWeightings[static_cast<std::size_t>(i)]);
    }
}

void OrvoAnimator::UpdateBlendSpaces()
{
    // Only a blend-space pose names a blend space: during a loop blend's blend-in the dominant
    // slot may still be a clip or a blended clip, whose AnimId indexes another array and whose
    // inputs must keep their own weights.
    const BlendSpaceData* space = BlendSpaceOf(m_dominantPose);
    if (space == nullptr || m_blendSpaceSmoothing == EBlendSpaceSmoothing::None)
    {
        return;
    }
    // Rates are per 1/60 s of playback.
    const auto amount = [this](float a_rate)
    { return engine::Clamp01(a_rate * p_currentDeltaTime * m_playbackSpeed * 60.0f); };
    engine::Vec2 rate;
    switch (m_blendSpaceSmoothing)
    {
        case EBlendSpaceSmoothing::Lerp:
            rate = {m_blendSpaceSmoothRate.x, m_blendSpaceSmoothRate.x};
            break;
        case EBlendSpaceSmoothing::Lerp2D:
            rate = m_blendSpaceSmoothRate;
            break;
        case EBlendSpaceSmoothing::Unique:
            rate = {space->Smoothing.x, space->Smoothing.x};
            break;
        case EBlendSpaceSmoothing::Unique2D:
            rate = space->Smoothing;
            break;
        case EBlendSpaceSmoothing::None:
            break;
    }
    const engine::Vec2 remaining = m_desiredBlendSpacePosition - m_blendSpacePosition;
    m_blendSpacePosition.x += remaining.x * amount(rate.x);
    m_blendSpacePosition.y += remaining.y * amount(rate.y);
    ApplyBlendSpaceWeights(*space, m_dominantBlendChannel);
}

void OrvoAnimator::SetBlendSpacePosition(float a_x, float a_y)
{
    const BlendSpaceData* space = BlendSpaceOf(m_chosenPose);
    if (space == nullptr)
    {
        return;
    }
    m_desiredBlendSpacePosition = Clamped({a_x, a_y});
    if (m_blendSpaceSmoothing == EBlendSpaceSmoothing::None)
    {
        m_blendSpacePosition = m_desiredBlendSpacePosition;
        ApplyBlendSpaceWeights(*space, m_curBlendSpaceChannel);
    }
}

void OrvoAnimator::SetBlendSpacePositionX(float a_x)
{
    SetBlendSpaceCoordinate(&engine::Vec2::x, a_x);
}

void OrvoAnimator::SetBlendSpacePositionY(float a_y)
{
    SetBlendSpaceCoordinate(&engine::Vec2::y, a_y);
}

void OrvoAnimator::SetBlendSpaceCoordinate(float engine::Vec2::*a_axis, float a_value)
{
    const BlendSpaceData* space = BlendSpaceOf(m_chosenPose);
    if (space != nullptr)
    {
        m_desiredBlendSpacePosition.*a_axis = engine::Clamp(a_value, -1.0f, 1.0f);
    }
    // Without smoothing the whole requested position is played, whichever pose is chosen.
    if (m_blendSpaceSmoothing == EBlendSpaceSmoothing::None)
    {
        m_blendSpacePosition = m_desiredBlendSpacePosition;
        if (space != nullptr)
        {
            ApplyBlendSpaceWeights(*space, m_curBlendSpaceChannel);
        }
    }
}

void OrvoAnimator::ResetBlendSpacePositions()
{
    if (BlendSpaceOf(m_chosenPose) == nullptr)
    {
        return;
    }
    m_desiredBlendSpacePosition = engine::Vec2::Zero();
    if (m_blendSpaceSmoothing == EBlendSpaceSmoothing::None)
    {
        m_blendSpacePosition = m_desiredBlendSpacePosition;
    }
}

bool OrvoAnimator::BeginLoopBlend(int a_blendSpaceId, float a_x, float a_y)
{
    if (m_currentAnimData == nullptr || a_blendSpaceId < 0 ||
        static_cast<std::size_t>(a_blendSpaceId) >= m_currentAnimData->BlendSpaces.size())
    {
        return false;
    }
    if (p_riggingIntegration != nullptr)
    {
        p_riggingIntegration->CacheTransforms();
    }
    const BlendSpaceData& space = m_currentAnimData->BlendSpaces[static_cast<std::size_t>(a_blendSpaceId)];
    float best = engine::k_floatMax;
    int bestPose = space.StartPoseId;
    for (int id = space.StartPoseId; id <= space.EndPoseId && id < PoseCount(); ++id)
    {
        const float cost = ComputePoseCost(PoseAt(id));
        if (cost < best)
        {
            best = cost;
            bestPose = id;
        }
    }
    m_blendSpacePosition = {a_x, a_y};
    m_desiredBlendSpacePosition = {a_x, a_y};
    m_chosenPose = PoseAt(bestPose);
    // A pose was chosen: the clip-end test after the loop blend must not count the time before.
    m_timeSinceMotionChosen = 0.0f;
    BlendToPose(m_chosenPose, 1.0f);
    // The new slot plays the given position at once rather than its clip 0 until the position is
    // next set.
    ApplyBlendSpaceWeights(space, m_primaryBlendChannel);
    m_fsm.GoToState(Id(EOrvoStates::LoopBlend), true);
    return true;
}

void OrvoAnimator::UpdateLoopBlend()
{
    UpdateBlendSpaces();
}

void OrvoAnimator::EndLoopBlend()
{
    if (m_fsm.CurrentStateId() == Id(EOrvoStates::LoopBlend))
    {
        m_fsm.GoToState(Id(EOrvoStates::Matching), true);
    }
}

}  // namespace Orvo
