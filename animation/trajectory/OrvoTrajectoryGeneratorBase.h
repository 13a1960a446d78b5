#pragma once
// The shared part of every trajectory generator: the record of past positions and facings, the
// native prediction buffers, the goal assembly, pausing and resetting, and the batching of the
// prediction jobs of all generators into one queue flush per update cycle.
//
// A derived generator supplies the prediction (a job that fills p_trajPositions with offsets
// from the character in world axes and p_trajFacingAngles with world yaws, sample j standing
// for the time (j + 1) / p_sampleRate), the movement-input test and a set-up hook, and calls
// UpdatePastTrajectory once per frame or once per physics step, as its animator updates.
//
// Thread: main thread; the prediction job writes the two buffers between its scheduling and its
// completion, and every main-thread access completes it first.

#include <span>
#include <vector>

#include "animation/records/PoseData.h"
#include "animation/records/TrajectoryPoint.h"
#include "animation/trajectory/IOrvoFedAnimator.h"
#include "animation/trajectory/IOrvoTrajectory.h"
#include "engine/core/Vec3.h"
#include "engine/jobs/JobHandle.h"
#include "engine/jobs/NativeBuffer.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace engine
{
class AnimationComponent;
}

namespace Orvo
{

class OrvoTrajectoryGeneratorBase : public engine::Component, public IOrvoTrajectory
{
public:
    // A predicted position and facing (ExtractMotion).
    struct MotionSample
    {
        engine::Vec3 Position;
        float FacingAngle = 0.0f;
    };

    OrvoTrajectoryGeneratorBase() = default;
    ~OrvoTrajectoryGeneratorBase() override;

    static void DescribeFields(engine::FieldList& a_fields);

    // IOrvoTrajectory
    std::span<const TrajectoryPoint> GetCurrentGoal() final;
    engine::Node& GetTransform() final { return GetNode(); }
    void SetGoalRequirements(const std::vector<float>* a_predictionTimes) final;
    void SetGoal(std::span<const TrajectoryPoint> a_trajectory) override;
    void CopyGoalFromPose(const PoseData& a_poseData) override;
    void Pause() override;
    void UnPause() override;
    void ResetMotion(float a_rotation) override;
    bool HasMovementInput() override = 0;

    // The predicted trajectory a_time seconds ahead (clamped to [0, last prediction time]), an
    // offset from the character in world axes and a world yaw; interpolated between samples, and
    // from the character itself before the first one.
    MotionSample ExtractMotion(float a_time);

    // Opt-in steering of the matching toward a point that runs beside the prediction (e.g. a
    // controller the model is decoupled from): each future goal point at t seconds gets
    // a_offset x t / horizon added (metres, world axes), so the far end asks to close the whole
    // offset and the near end little of it. The prediction itself (its filter, ExtractMotion)
    // is untouched. Kept until set again; zero (the default) changes nothing.
    void SetFutureGoalOffset(const engine::Vec3& a_offset)
    {
        m_futureGoalOffset = a_offset;
        m_extractedThisFrame = false;
    }
    const engine::Vec3& FutureGoalOffset() const { return m_futureGoalOffset; }

    bool IsPaused() const { return m_isPaused; }
    // True once SetGoalRequirements has succeeded: only then are the goal and buffers usable.
    bool IsSetUp() const { return !p_goal.empty(); }

    // Shared by all generators: updates so far in this cycle, and enabled unpaused generators.
    static int CurrentGeneratorId() { return s_curTrajectoryGeneratorId; }
    static int GeneratorCount() { return s_trajectoryGeneratorCount; }

    // Read-only views for inspection and tests.
    float SampleRate() const { return p_sampleRate; }
    float RecordingFrequency() const { return p_recordingFrequency; }
    float TimeHorizon() const { return p_timeHorizon; }
    float TimeStep() const { return p_timeStep; }
    int TrajectoryIterations() const { return p_trajectoryIterations; }
    float MaxRecordTime() const { return p_maxRecordTime; }
    std::span<const engine::Vec3> RecordedPastPositions() const { return p_recordedPastPositions; }
    std::span<const float> RecordedPastFacingAngles() const { return p_recordedPastFacingAngles; }
    std::span<const double> RecordedPastTimes() const { return p_recordedPastTimes; }
    IOrvoFedAnimator* Animator() const { return p_orvoAnimator.Get(); }

protected:
    // Schedules the job that fills the prediction buffers; stores its handle in
    // p_trajectoryGenerateJobHandle.
    virtual void UpdatePrediction() = 0;
    virtual void Setup(std::span<const float> a_predictionTimes) = 0;

    void OnCreate() override;
    void OnDestroy() override;
    void OnDisable() override;
    void OnEnable() override;

    virtual void InitializeNativeData();
    virtual void DisposeNativeData();

    // The per-update entry point for derived generators.
    void UpdatePastTrajectory();
    // Whether the animator's engine animation component animates in the physics step, so the
    // generator updates there too.
    bool UpdatesInPhysicsStep() const;

    // Authored.
    float p_recordingFrequency = 0.0f;  // seconds between past records; 0 means 1/30
    float p_sampleRate = 20.0f;         // prediction samples per second
    bool p_flattenTrajectory = false;   // every goal point gets y = 0

    float p_timeHorizon = 0.0f;  // the last prediction time, seconds
    float p_timeStep = 0.0f;     // p_timeHorizon / p_sampleRate (the period only for a 1 s horizon)
    int p_trajectoryIterations = 0;
    float p_curFacingAngle = 0.0f;  // world yaw, degrees
    bool m_extractedThisFrame = false;
    std::vector<TrajectoryPoint> p_goal;
    engine::NativeBuffer<engine::Vec3> p_trajPositions;
    engine::NativeBuffer<float> p_trajFacingAngles;
    std::vector<float> p_predictionTimes;
    double p_recordingTimer = 0.0;
    float p_maxRecordTime = 0.0f;
    // Newest first; the three lists always have the same length.
    std::vector<engine::Vec3> p_recordedPastPositions;
    std::vector<float> p_recordedPastFacingAngles;
    std::vector<double> p_recordedPastTimes;
    // Weak: a collaborator destroyed on its own reads as none.
    engine::Handle<IOrvoFedAnimator> p_orvoAnimator;
    engine::Handle<engine::AnimationComponent> p_animator;
    engine::JobHandle p_trajectoryGenerateJobHandle;

    // Schedules the filtering prediction job (TrajectoryGeneratorJob) over this generator's
    // buffers toward a_displacement (metres per sample) and a_orientation (degrees), at the given
    // rates (bias x delta time); a_scratch has p_trajectoryIterations entries.
    void SchedulePredictionJob(engine::BufferView<engine::Vec3> a_scratch, engine::Vec3 a_displacement,
                               float a_orientation, float a_moveRate, float a_turnRate);

private:
    void RecordPastTrajectory();
    void ExtractGoal();
    // Prediction buffers after the job: positions and facings by sample index.
    void CompletePrediction() { p_trajectoryGenerateJobHandle.Complete(); }

    bool m_isPaused = false;
    engine::Vec3 m_futureGoalOffset;

    static int s_curTrajectoryGeneratorId;
    static int s_trajectoryGeneratorCount;
};

}  // namespace Orvo
