/*
 * Keeps a record of where the character was, lets a subclass predict where it will go, and merges
 * both into the goal points. SetGoalRequirements must come first, as it sizes the buffers and
 * starts the record. Each update then records, completes the previous job and calls
 * UpdatePrediction; the last generator counted in a cycle starts the scheduled jobs.
 * GetCurrentGoal assembles the goal lazily, once per update. Predictions are offsets from the
 * character in world axes, records are world positions with world yaw, and code here that touches
 * the sample buffers completes the job beforehand.
 */
#include "animation/trajectory/OrvoTrajectoryGeneratorBase.h"

#include <algorithm>
#include <cmath>

#include "animation/trajectory/TrajectoryGeneratorJob.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/core/Time.h"
#include "engine/jobs/JobSystem.h"
#include "engine/scene/Node.h"

namespace Orvo
{

// The id counts the generators updated in the present cycle, the count those enabled and not
// paused; when the id reaches the count, the scheduled jobs are started together.
int OrvoTrajectoryGeneratorBase::s_curTrajectoryGeneratorId = 0;
int OrvoTrajectoryGeneratorBase::s_trajectoryGeneratorCount = 0;

namespace
{
constexpr float k_defaultRecordingFrequency = 0.033333335f;
constexpr float k_minSampleRate = 0.001f;
}  // namespace

OrvoTrajectoryGeneratorBase::~OrvoTrajectoryGeneratorBase()
{
    // A job may still be writing the buffers that die with this object.
    CompletePrediction();
}

void OrvoTrajectoryGeneratorBase::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("p_recordingFrequency", &OrvoTrajectoryGeneratorBase::p_recordingFrequency);
    a_fields.Add("p_sampleRate", &OrvoTrajectoryGeneratorBase::p_sampleRate);
    a_fields.Add("p_flattenTrajectory", &OrvoTrajectoryGeneratorBase::p_flattenTrajectory);
}

void OrvoTrajectoryGeneratorBase::OnEnable()
{
    // A paused generator is left out here and counted by UnPause instead. Pause and OnDisable
    // mirror this, so each generator enters and leaves the count once.
    if (!m_isPaused)
    {
        ++s_trajectoryGeneratorCount;
    }
}

void OrvoTrajectoryGeneratorBase::OnDisable()
{
    ResetMotion(0.0f);
    if (!m_isPaused)
    {
        --s_trajectoryGeneratorCount;
    }
}

void OrvoTrajectoryGeneratorBase::OnDestroy()
{
    DisposeNativeData();
}

void OrvoTrajectoryGeneratorBase::Pause()
{
    if (m_isPaused)
    {
        return;
    }
    m_isPaused = true;
    if (IsEnabled())
    {
        --s_trajectoryGeneratorCount;
    }
}

void OrvoTrajectoryGeneratorBase::UnPause()
{
    if (!m_isPaused)
    {
        return;
    }
    m_isPaused = false;
    if (IsEnabled())
    {
        ++s_trajectoryGeneratorCount;
    }
}

void OrvoTrajectoryGeneratorBase::SetGoalRequirements(const std::vector<float>* a_predictionTimes)
{
    if (a_predictionTimes == nullptr)
    {
        engine::Log::Error(
            "Orvo Error: Attempting to set goal requirements on IOrvoTrajectory with null prediction times.");
        return;
    }
    if (a_predictionTimes->empty())
    {
        engine::Log::Error(
            "Orvo Error: Attempting to set goal requirements on IOrvoTrajectory with no prediction times "
            "set.");
        return;
    }
    const std::vector<float>& times = *a_predictionTimes;
    p_timeHorizon = times.back();
    p_sampleRate = std::max(p_sampleRate, k_minSampleRate);
    p_timeStep = p_timeHorizon / p_sampleRate;
    p_predictionTimes.assign(times.begin(), times.end());
    p_goal.assign(times.size(), TrajectoryPoint());
    if (times[0] < 0.0f)
    {
        p_maxRecordTime = std::fabs(times[0]);
    }
    // A horizon at or before now predicts nothing; a negative count would size nothing sane.
    p_trajectoryIterations = std::max(0, static_cast<int>(std::floor(p_timeHorizon * p_sampleRate)));
    // Comes after the sample count, which sizes the base's buffers and those a subclass adds in
    // its override.
    InitializeNativeData();
    // The value is the interval between records in seconds, about 1/30 by default. The negated
    // test also catches NaN, and it must precede the division by this value below.
    if (!(p_recordingFrequency > engine::k_floatEpsilon))
    {
        p_recordingFrequency = k_defaultRecordingFrequency;
    }

    const engine::Node& node = GetNode();
    const double now = GetTime().GameTime();
    // Reserve for the longest record the trimming lets through, so recording never allocates.
    const std::size_t capacity =
        static_cast<std::size_t>(std::ceil(p_maxRecordTime / p_recordingFrequency)) + 4u;
    p_recordedPastPositions.clear();
    p_recordedPastFacingAngles.clear();
    p_recordedPastTimes.clear();
    p_recordedPastPositions.reserve(capacity);
    p_recordedPastFacingAngles.reserve(capacity);
    p_recordedPastTimes.reserve(capacity);
    p_recordedPastPositions.push_back(node.Position());
    p_recordedPastFacingAngles.push_back(node.Yaw());
    p_recordedPastTimes.push_back(now);
    p_recordingTimer = now;

    Setup(p_predictionTimes);
}

void OrvoTrajectoryGeneratorBase::SchedulePredictionJob(engine::BufferView<engine::Vec3> a_scratch,
                                                        engine::Vec3 a_displacement, float a_orientation,
                                                        float a_moveRate, float a_turnRate)
{
    // The job works in place on the samples of the previous update. Its handle replaces the stored
    // one, so the caller must have completed the previous job, as UpdatePastTrajectory does.
    TrajectoryGeneratorJob job;
    job.TrajectoryPositions = p_trajPositions.View();
    job.TrajectoryRotations = p_trajFacingAngles.View();
    job.NewTrajectoryPositions = a_scratch;
    job.CurrentRotation = 0.0f;
    job.DesiredLinearDisplacement = a_displacement;
    job.DesiredOrientation = a_orientation;
    job.MoveRate = a_moveRate;
    job.TurnRate = a_turnRate;
    p_trajectoryGenerateJobHandle = engine::JobSystem::Current().Schedule(job);
}

void OrvoTrajectoryGeneratorBase::InitializeNativeData()
{
    // The last prediction job may still be writing the buffers about to be replaced.
    CompletePrediction();
    p_trajPositions.Dispose();
    p_trajFacingAngles.Dispose();
    p_trajPositions.Allocate(p_trajectoryIterations);
    p_trajFacingAngles.Allocate(p_trajectoryIterations);
}

void OrvoTrajectoryGeneratorBase::DisposeNativeData()
{
    CompletePrediction();
    p_trajFacingAngles.Dispose();
    p_trajPositions.Dispose();
}

void OrvoTrajectoryGeneratorBase::UpdatePastTrajectory()
{
    if (m_isPaused)
    {
        return;
    }
    // Before set-up there are no buffers to predict into; the generator still counts towards
    // the cycle so the flush of the others is not held back.
    if (IsSetUp())
    {
        m_extractedThisFrame = false;
        RecordPastTrajectory();
        // A subclass's prediction may read this facing, and its job writes the buffers the
        // previous job used, so both steps come before UpdatePrediction.
        p_curFacingAngle = GetNode().Yaw();
        CompletePrediction();
        UpdatePrediction();
    }
    // With three active generators the id runs 1, 2, 3; the third resets it and starts the jobs of
    // all three.
    ++s_curTrajectoryGeneratorId;
    // ">=" rather than "==": a generator paused after the others updated lowers the count below
    // the id, which would otherwise never match again.
    if (s_curTrajectoryGeneratorId >= s_trajectoryGeneratorCount)
    {
        s_curTrajectoryGeneratorId = 0;
        engine::JobSystem::Current().StartScheduled();
    }
}

void OrvoTrajectoryGeneratorBase::RecordPastTrajectory()
{
    const double now = GetTime().GameTime();
    if (now - p_recordingTimer < static_cast<double>(p_recordingFrequency))
    {
        return;
    }
    // Newest first, in three parallel vectors that must change together, since an index stands for
    // the same record in each.
    p_recordedPastPositions.insert(p_recordedPastPositions.begin(), GetNode().Position());
    p_recordedPastFacingAngles.insert(p_recordedPastFacingAngles.begin(), p_curFacingAngle);
    p_recordedPastTimes.insert(p_recordedPastTimes.begin(), now);
    p_recordingTimer = now;

    // The oldest record goes once the span exceeds the wanted time by more than an interval: 0.5 s
    // and about 0.033 s give a limit of 0.533 s. A call adds one record and removes at most one.
    if (p_recordedPastTimes.front() - p_recordedPastTimes.back() >
        static_cast<double>(p_maxRecordTime) + static_cast<double>(p_recordingFrequency))
    {
        p_recordedPastPositions.pop_back();
        p_recordedPastFacingAngles.pop_back();
        p_recordedPastTimes.pop_back();
    }
}

std::span<const TrajectoryPoint> OrvoTrajectoryGeneratorBase::GetCurrentGoal()
{
    // The goal is built once and reused until an update, SetGoal or ResetMotion clears the flag.
    // The returned span views p_goal, which SetGoalRequirements refills.
    if (IsSetUp() && !m_extractedThisFrame)
    {
        ExtractGoal();
    }
    return p_goal;
}

// Writes each goal point as an offset from the character in world axes with a world yaw. Negative
// times interpolate the record, the others pick the nearest predicted sample.
void OrvoTrajectoryGeneratorBase::ExtractGoal()
{
    CompletePrediction();
    const engine::Vec3 current = GetNode().Position();
    const double now = GetTime().GameTime();
    const std::size_t records = p_recordedPastTimes.size();
    const int samples = p_trajPositions.Length();

    for (std::size_t i = 0; i < p_goal.size(); ++i)
    {
        const float t = p_predictionTimes[i];
        TrajectoryPoint& point = p_goal[i];
        if (t < 0.0f)
        {
            if (records < 2)
            {
                point = TrajectoryPoint();
                continue;
            }
            const double wanted = now + static_cast<double>(t);
            std::size_t a = 1;
            std::size_t j = 0;
            float f = 0.0f;
            // Finds the pair of records around the wanted time. With records 0, 0.03 and 0.06 s
            // old and 0.05 s wanted, a is the 0.06 s record, j the 0.03 s one, and f = 0.01 /
            // 0.03, a third of the way to the newer.
            for (std::size_t k = 0; k + 1 < records; ++k)
            {
                if (p_recordedPastTimes[k + 1] < wanted)
                {
                    j = k;
                    a = k + 1;
                    const double span = p_recordedPastTimes[j] - p_recordedPastTimes[a];
                    f = span > 0.0 ? static_cast<float>((wanted - p_recordedPastTimes[a]) / span) : 0.0f;
                    break;
                }
            }
            engine::Vec3 position =
                engine::Lerp(p_recordedPastPositions[a], p_recordedPastPositions[j], engine::Clamp01(f)) -
                current;
            if (p_flattenTrajectory)
            {
                position.y = 0.0f;
            }
            point.Position = position;
            point.FacingAngle =
                engine::LerpAngle(p_recordedPastFacingAngles[a], p_recordedPastFacingAngles[j], f);
        }
        else
        {
            if (samples == 0)
            {
                // No prediction (horizon at or before now): the character stays where it is.
                point = TrajectoryPoint(engine::Vec3::Zero(), p_curFacingAngle);
                continue;
            }
            // Sample k lies k + 1 periods ahead, hence the minus one: with a horizon of 1 s and 10
            // samples, t = 0.5 gives 5 - 1 = 4. The clamp sends t = 0 to sample 0.
            const float scaled = t / p_timeHorizon * static_cast<float>(samples);
            const int k = engine::Clamp(static_cast<int>(std::nearbyint(scaled)) - 1, 0, samples - 1);
            engine::Vec3 position = p_trajPositions[k] + m_futureGoalOffset * (t / p_timeHorizon);
            if (p_flattenTrajectory)
            {
                position.y = 0.0f;
            }
            point.Position = position;
            point.FacingAngle = p_trajFacingAngles[k];
        }
    }
    m_extractedThisFrame = true;
}

OrvoTrajectoryGeneratorBase::MotionSample OrvoTrajectoryGeneratorBase::ExtractMotion(float a_time)
{
    CompletePrediction();
    const int samples = p_trajPositions.Length();
    if (samples == 0 || !(p_timeHorizon > 0.0f))
    {
        return {engine::Vec3::Zero(), p_curFacingAngle};
    }
    const float lastTime = p_predictionTimes.empty() ? 0.0f : p_predictionTimes.back();
    const float time = engine::Clamp(a_time, 0.0f, lastTime);
    // Sample j stands for (j + 1) sample periods ahead, as the goal assembly reads it; before the
    // first sample the motion runs from the character itself (a zero offset, its current facing).
    const float at = time / (p_timeHorizon / static_cast<float>(samples)) - 1.0f;
    // With a 1 s horizon and 10 samples, a time of 0.05 s gives at = -0.5 and f = 0.5, halfway
    // from the character to sample 0.
    if (at < 0.0f)
    {
        const float f = engine::Clamp01(at + 1.0f);
        return {engine::Lerp(engine::Vec3::Zero(), p_trajPositions[0], f),
                engine::LerpAngle(p_curFacingAngle, p_trajFacingAngles[0], f)};
    }
    // A time of 0.25 s gives at = 1.5, so samples 1 and 2 are mixed equally. At the horizon lo and
    // hi both become the last sample.
    const int lo = std::min(static_cast<int>(std::floor(at)), samples - 1);
    const int hi = std::min(lo + 1, samples - 1);
    const float f = engine::Clamp01(at - static_cast<float>(lo));
    return {engine::Lerp(p_trajPositions[lo], p_trajPositions[hi], f),
            engine::LerpAngle(p_trajFacingAngles[lo], p_trajFacingAngles[hi], f)};
}

void OrvoTrajectoryGeneratorBase::CopyGoalFromPose(const PoseData& a_poseData)
{
    // A pose whose trajectory has another number of points is ignored, since its points would not
    // pair up with the prediction times.
    if (a_poseData.Trajectory.size() == p_goal.size())
    {
        SetGoal(a_poseData.Trajectory);
    }
}

// Rewrites the record and the prediction from the given goal, so that later predictions continue
// from it; p_goal itself is rebuilt at the next read. Fewer than two usable points change nothing.
void OrvoTrajectoryGeneratorBase::SetGoal(std::span<const TrajectoryPoint> a_trajectory)
{
    const std::size_t count = std::min(a_trajectory.size(), p_predictionTimes.size());
    if (count < 2)
    {
        return;
    }
    CompletePrediction();
    // The goal is given relative to the character (positions in its frame, facings relative to
    // its yaw, as a pose's trajectory is); the record and the prediction are kept in world axes
    // and world yaw, so each sample is turned back through the character's node.
    const engine::Node& node = GetNode();
    const engine::Vec3 current = node.Position();
    const float yaw = node.Yaw();
    const double now = GetTime().GameTime();
    const std::span<const float> times(p_predictionTimes.data(), count);
    const std::span<const TrajectoryPoint> goal = a_trajectory.first(count);

    // The goal as a polyline through time with the character itself (zero offset, facing 0)
    // as the knot at time 0: the past runs through the past points toward it, the future from
    // it through the future points. Times before the first knot hold the first knot.
    const auto sampleAt = [&](float a_t, bool a_future)
    {
        const TrajectoryPoint origin;
        TrajectoryPoint previous;
        float previousTime = 0.0f;
        bool havePrevious = false;
        TrajectoryPoint result;
        const auto visit = [&](float a_knotTime, const TrajectoryPoint& a_knot)
        {
            // The first knot at or after the wanted time ends the search. For goal times -0.5 and
            // 0.5 and a record 0.25 s old, the knots are -0.5 and 0, so the factor is 0.25 / 0.5 =
            // 0.5.
            if (a_knotTime >= a_t)
            {
                if (!havePrevious)
                {
                    result = a_knot;
                }
                else
                {
                    const float span = a_knotTime - previousTime;
                    TrajectoryPoint::Lerp(previous, a_knot, span > 0.0f ? (a_t - previousTime) / span : 1.0f,
                                          result);
                }
                return true;
            }
            previous = a_knot;
            previousTime = a_knotTime;
            havePrevious = true;
            return false;
        };
        // Knots must be visited in ascending time, so the character's own knot comes before the
        // future points and, further down, after the past ones.
        if (a_future && visit(0.0f, origin))
        {
            return result;
        }
        for (std::size_t i = 0; i < count; ++i)
        {
            if ((times[i] > 0.0f) == a_future && visit(times[i], goal[i]))
            {
                return result;
            }
        }
        if (!a_future && visit(0.0f, origin))
        {
            return result;
        }
        return previous;
    };

    for (std::size_t n = 0; n < p_recordedPastTimes.size(); ++n)
    {
        const float relative = static_cast<float>(p_recordedPastTimes[n] - now);
        const TrajectoryPoint local = sampleAt(std::min(relative, 0.0f), false);
        p_recordedPastPositions[n] = current + node.TransformVector(local.Position);
        p_recordedPastFacingAngles[n] = yaw + local.FacingAngle;
    }

    const float lastTime = times[count - 1];
    const int samples = p_trajPositions.Length();
    for (int j = 0; j < samples; ++j)
    {
        const float sampleTime = static_cast<float>(j + 1) / p_sampleRate;
        if (sampleTime > lastTime)
        {
            break;  // past the goal's end: the samples keep their previous values
        }
        const TrajectoryPoint local = sampleAt(sampleTime, true);
        // An offset without the character's position, unlike the record above, because ExtractGoal
        // reads the samples as offsets.
        p_trajPositions[j] = node.TransformVector(local.Position);
        p_trajFacingAngles[j] = yaw + local.FacingAngle;
    }
    m_extractedThisFrame = false;
}

// Makes the character appear to have stood here facing a_rotation: zero offsets ahead, its present
// position behind. The record keeps its length and time stamps.
void OrvoTrajectoryGeneratorBase::ResetMotion(float a_rotation)
{
    m_extractedThisFrame = false;
    CompletePrediction();
    for (engine::Vec3& position : p_trajPositions)
    {
        position = engine::Vec3::Zero();
    }
    for (float& facing : p_trajFacingAngles)
    {
        facing = a_rotation;
    }
    const engine::Vec3 current = GetNode().Position();
    std::fill(p_recordedPastPositions.begin(), p_recordedPastPositions.end(), current);
    std::fill(p_recordedPastFacingAngles.begin(), p_recordedPastFacingAngles.end(), a_rotation);
}

void OrvoTrajectoryGeneratorBase::OnCreate()
{
    // Collaborators are found once and kept for the generator's lifetime.
    p_orvoAnimator = GetNode().GetComponentInChildren<IOrvoFedAnimator>(true);
    if (p_orvoAnimator != nullptr)
    {
        p_animator = p_orvoAnimator->FedAnimatorNode().GetComponent<engine::AnimationComponent>();
    }
}

bool OrvoTrajectoryGeneratorBase::UpdatesInPhysicsStep() const
{
    // Read at each call, so a changed update mode takes effect at the next callback. Without an
    // animation component the generator updates per frame.
    return p_animator != nullptr && p_animator->UpdateMode() == engine::EAnimatorUpdateMode::PhysicsStep;
}

}  // namespace Orvo
