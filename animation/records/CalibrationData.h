#pragma once
// Weights of the cost functions: the managed costs of the animator and the search jobs' costs.
// Per-joint arrays have one entry per matched joint of the database they are validated against.

#include <string>
#include <vector>

namespace Orvo
{

class OrvoAnimData;

class CalibrationData
{
public:
    std::string CalibrationName;
    // Search jobs scale trajectory weights by 2 * ratio and pose weights by 2 * (1 - ratio).
    float PoseTrajectoryRatio = 0.6f;
    float PoseVelocityWeight = 3.0f;
    float PoseAspectMultiplier = 1.0f;
    float PoseResultantVelocityMultiplier = 0.2f;
    float TrajPosMultiplier = 5.0f;
    float TrajFAngleMultiplier = 0.04f;  // per degree
    std::vector<float> JointPositionWeights;
    std::vector<float> JointVelocityWeights;

    static constexpr float k_defaultJointPositionWeight = 3.0f;
    static constexpr float k_defaultJointVelocityWeight = 1.0f;

    CalibrationData() = default;
    CalibrationData(const CalibrationData&) = default;
    CalibrationData(CalibrationData&&) = default;
    CalibrationData& operator=(const CalibrationData&) = default;
    CalibrationData& operator=(CalibrationData&&) = default;

    // Names the set and gives it default weights for every matched joint of a_animData. A null
    // database logs one error and leaves the weights as they were.
    void Initialize(const std::string& a_name, const OrvoAnimData* a_animData);

    // Brings the weight arrays to the database's joint count, keeping the weights of joints
    // that existed and giving new joints the defaults. A null database logs one error.
    void Validate(const OrvoAnimData* a_parentAnimData);
};

}  // namespace Orvo
