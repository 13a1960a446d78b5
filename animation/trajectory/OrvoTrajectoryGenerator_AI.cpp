/*
 * Predicts a character's trajectory by walking along its navigation agent's path corners and
 * pulling the last update's samples toward the points reached. OnAfterAnimation first passes the
 * animation's speed to the agent, then calls the base's UpdatePastTrajectory; UpdatePrediction
 * refills the position and facing buffers. New positions are built in a scratch buffer, facings
 * are derived from them, and only then do they replace the old ones. The prediction is computed
 * directly on the main thread, so the accessors at the end have no job to complete.
 */
#include "animation/trajectory/OrvoTrajectoryGenerator_AI.h"

#include <cmath>

#include "animation/trajectory/NavAgentSpeedFeedback.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/core/Time.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Node.h"

namespace Orvo
{
namespace
{
constexpr float k_rad2Deg = 57.29578f;
// Facings turn only along steps longer than 1 cm: shorter ones have no reliable heading.
constexpr float k_minFacingStepSqr = 0.0001f;
}  // namespace

void OrvoTrajectoryGenerator_AI::DescribeFields(engine::FieldList& a_fields)
{
    OrvoTrajectoryGeneratorBase::DescribeFields(a_fields);
    a_fields.Add("m_maxSpeed", &OrvoTrajectoryGenerator_AI::m_maxSpeed);
    a_fields.Add("m_moveRate", &OrvoTrajectoryGenerator_AI::m_moveRate);
    a_fields.Add("m_turnRate", &OrvoTrajectoryGenerator_AI::m_turnRate);
    a_fields.Add("m_stoppingDist", &OrvoTrajectoryGenerator_AI::m_stoppingDist);
    a_fields.Add("m_strafe", &OrvoTrajectoryGenerator_AI::m_strafe);
    a_fields.Add("m_applyRootSpeedToNavAgent", &OrvoTrajectoryGenerator_AI::m_applyRootSpeedToNavAgent);
    a_fields.Add("m_faceDirectionOnIdle", &OrvoTrajectoryGenerator_AI::m_faceDirectionOnIdle);
}

void OrvoTrajectoryGenerator_AI::RegisterType()
{
    engine::ComponentRegistry::Register<OrvoTrajectoryGenerator_AI>("OrvoTrajectoryGenerator_AI");
}

void OrvoTrajectoryGenerator_AI::OnStart()
{
    m_navAgent = GetNode().GetComponentInChildren<engine::NavMeshAgent>(true);
    if (m_navAgent == nullptr)
    {
        engine::Log::Error(engine::Str("OrvoTrajectoryGenerator_AI: ", GetNode().Name(),
                                       " has no NavMeshAgent on its object or its children; disabled."));
        SetEnabled(false);
    }
}

void OrvoTrajectoryGenerator_AI::OnAfterAnimation()
{
    engine::NavMeshAgent* agent = m_navAgent.Get();
    // Also covers an agent destroyed after OnStart, since the weak handle then reads null. The
    // base update is skipped as well.
    if (agent == nullptr)
    {
        return;
    }
    if (m_applyRootSpeedToNavAgent && p_animator != nullptr)
    {
        ApplyRootSpeedToNavAgent(*agent, *p_animator, GetTime().DeltaTime());
    }
    UpdatePastTrajectory();
}

void OrvoTrajectoryGenerator_AI::Setup(std::span<const float> /*a_predictionTimes*/)
{
}

void OrvoTrajectoryGenerator_AI::InitializeNativeData()
{
    OrvoTrajectoryGeneratorBase::InitializeNativeData();
    m_newTrajectoryPositions.Dispose();
    // UpdatePrediction indexes this buffer by sample up to p_trajPositions.Length(), so it needs
    // an entry for each of them.
    m_newTrajectoryPositions.Allocate(p_trajectoryIterations);
}

void OrvoTrajectoryGenerator_AI::DisposeNativeData()
{
    OrvoTrajectoryGeneratorBase::DisposeNativeData();
    m_newTrajectoryPositions.Dispose();
}

void OrvoTrajectoryGenerator_AI::UpdatePrediction()
{
    const engine::NavMeshAgent* agent = m_navAgent.Get();
    const int n = p_trajPositions.Length();
    if (agent == nullptr || n == 0)
    {
        m_hasInputThisFrame = false;
        return;
    }
    const float deltaTime = GetTime().DeltaTime();
    const double count = static_cast<double>(n);
    // Sample i stands for (i + 1) / N of the horizon (the base's reading of the buffers), so the
    // walk starts from the character itself, one step before sample 0.
    const auto fraction = [&](int a_i) { return static_cast<double>(a_i + 1) / count; };

    // Near the end of the path the old offsets shrink toward zero, the character itself, and the
    // facings are left alone. With m_moveRate 15 and a 1/60 s frame the last sample keeps
    // exp(-0.25), about 78% of its offset; nearer samples keep more.
    if (agent->RemainingDistance() < m_stoppingDist)
    {
        for (int i = 0; i < n; ++i)
        {
            const double decay = std::exp(-fraction(i) * static_cast<double>(m_moveRate * deltaTime));
            p_trajPositions[i] = p_trajPositions[i] * static_cast<float>(decay);
        }
        m_hasInputThisFrame = false;
        return;
    }

    const engine::Vec3 position = GetNode().Position();
    const int corners = agent->CopyCorners(m_path);
    for (int c = 0; c < corners; ++c)
    {
        // The prediction buffers hold offsets from the character, so the corners are made relative
        // to it too.
        m_path[static_cast<std::size_t>(c)] -= position;
    }
    // k and walked carry over between samples: with a non-negative m_maxSpeed, wanted does not
    // shrink as i grows, so the walk need not return to an earlier corner.
    int k = 1;
    float walked = 0.0f;  // path length before corner k - 1
    engine::Vec3 previousNew = engine::Vec3::Zero();
    engine::Vec3 previousOld = engine::Vec3::Zero();
    for (int i = 0; i < n; ++i)
    {
        const float wanted = static_cast<float>(fraction(i)) * m_maxSpeed;
        engine::Vec3 target = engine::Vec3::Zero();
        while (k < corners)
        {
            const engine::Vec3& from = m_path[static_cast<std::size_t>(k - 1)];
            const engine::Vec3& to = m_path[static_cast<std::size_t>(k)];
            const float length = engine::Distance(from, to);
            if (wanted < walked + length)
            {
                // With segments of 3 m and 2 m, wanted = 4 passes the first and lands (4 - 3) / 2
                // = 0.5 along the second.
                target = engine::LerpUnclamped(from, to, (wanted - walked) / length);
                break;
            }
            // A path shorter than wanted stops at its last corner, so the remaining samples aim
            // there.
            if (k == corners - 1)
            {
                target = to;
                break;
            }
            walked += length;
            ++k;
        }
        const float m = static_cast<float>(1.0 - std::exp(-fraction(i) * static_cast<double>(m_moveRate * deltaTime)));
        const engine::Vec3 step = p_trajPositions[i] - previousOld;
        // Blends steps rather than positions, and adds the result to the filtered previous sample,
        // so a change in a near sample carries on to the farther ones. An old step of 0.1, a
        // wanted step of 0.3 and m = 0.5 give a new step of 0.2.
        const engine::Vec3 next = previousNew + step + ((target - previousOld) - step) * m;
        previousOld = p_trajPositions[i];
        previousNew = next;
        m_newTrajectoryPositions[i] = next;
    }

    const float strafeHeading = std::atan2(m_strafeLookVector.x, m_strafeLookVector.z) * k_rad2Deg;
    for (int i = 0; i < n; ++i)
    {
        const engine::Vec3 current = m_newTrajectoryPositions[i];
        const engine::Vec3 previous = i > 0 ? m_newTrajectoryPositions[i - 1] : engine::Vec3::Zero();
        // The last sample has no successor, so its incoming step is extended and it faces the way
        // it arrived.
        const engine::Vec3 next = i + 1 < n ? m_newTrajectoryPositions[i + 1] : current + (current - previous);
        const float heading =
            m_strafe ? strafeHeading : engine::SignedAngle(engine::Vec3::Forward(), next - current, engine::Vec3::Up());
        if ((current - previous).SqrLength() > k_minFacingStepSqr)
        {
            const float t =
                static_cast<float>(1.0 - std::exp(-fraction(i) * static_cast<double>(m_turnRate * deltaTime)));
            p_trajFacingAngles[i] = engine::LerpAngle(p_trajFacingAngles[i], heading, t);
        }
    }
    // Copied last, because the filter above reads the previous update's samples.
    for (int i = 0; i < n; ++i)
    {
        p_trajPositions[i] = m_newTrajectoryPositions[i];
    }
    m_hasInputThisFrame = true;
}

std::span<const engine::Vec3> OrvoTrajectoryGenerator_AI::PredictedPositions()
{
    return {p_trajPositions.data(), static_cast<std::size_t>(p_trajPositions.Length())};
}

std::span<const float> OrvoTrajectoryGenerator_AI::PredictedFacingAngles()
{
    return {p_trajFacingAngles.data(), static_cast<std::size_t>(p_trajFacingAngles.Length())};
}

}  // namespace Orvo
