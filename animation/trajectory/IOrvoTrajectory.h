#pragma once
// What the animator needs of a trajectory generator.
//
// Goal convention: one point per prediction time of the database, in the same order; positions
// are offsets from the character's current position in world axes, facing angles world yaw in
// degrees. The animator makes them character-local itself (Goal::SetRelativeTo).
// Thread: main thread only.

#include <span>
#include <vector>

#include "animation/records/PoseData.h"
#include "animation/records/TrajectoryPoint.h"

namespace engine
{
class Node;
}

namespace Orvo
{

class IOrvoTrajectory
{
public:
    virtual ~IOrvoTrajectory() = default;

    // The goal, assembled at most once per update. The span is the generator's own storage:
    // copy from it, do not keep it across updates.
    virtual std::span<const TrajectoryPoint> GetCurrentGoal() = 0;
    // The scene node of the generator's object.
    virtual engine::Node& GetTransform() = 0;
    // Sizes the goal and buffers for the database's prediction times and restarts the past
    // record. A null or empty list logs one error and changes nothing.
    virtual void SetGoalRequirements(const std::vector<float>* a_predictionTimes) = 0;
    // Overwrites the past record and the prediction from a goal given relative to the character.
    virtual void SetGoal(std::span<const TrajectoryPoint> a_goal) = 0;
    // SetGoal with the pose's trajectory when it has one point per prediction time.
    virtual void CopyGoalFromPose(const PoseData& a_poseData) = 0;
    virtual void Pause() = 0;
    virtual void UnPause() = 0;
    virtual void ResetMotion(float a_rotation) = 0;
    virtual bool HasMovementInput() = 0;

protected:
    IOrvoTrajectory() = default;
    IOrvoTrajectory(const IOrvoTrajectory&) = default;
    IOrvoTrajectory& operator=(const IOrvoTrajectory&) = default;
};

}  // namespace Orvo
