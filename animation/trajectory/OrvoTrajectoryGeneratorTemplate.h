#pragma once
// A skeleton for new trajectory generators to start from: it predicts nothing (sample 0 stays
// at the character, facing 0), always reports movement input, and has no update of its own, so
// a copy must call UpdatePastTrajectory from the step its animator updates in. Pausing,
// resetting and goals copied from poses are the base's. Nothing in the game creates it.

#include <span>

#include "animation/records/FootStepData.h"
#include "animation/trajectory/OrvoTrajectoryGeneratorBase.h"

namespace Orvo
{

class OrvoTrajectoryGeneratorTemplate : public OrvoTrajectoryGeneratorBase
{
public:
    bool HasMovementInput() override { return true; }

    // Hooks for foot-step notifications.
    void NotifyLeftFootStep(FootStepData& /*a_stepData*/) {}
    void NotifyRightFootStep(FootStepData& /*a_stepData*/) {}

protected:
    void Setup(std::span<const float> /*a_predictionTimes*/) override {}
    void UpdatePrediction() override
    {
        if (p_trajPositions.Length() > 0)
        {
            p_trajPositions[0] = engine::Vec3::Zero();
            p_trajFacingAngles[0] = 0.0f;
        }
    }
};

}  // namespace Orvo
