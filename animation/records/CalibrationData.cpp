#include "animation/records/CalibrationData.h"

#include "animation/records/OrvoAnimData.h"
#include "engine/core/Log.h"

namespace Orvo
{
namespace
{
constexpr const char* k_nullDataError = "Error: Trying to construct calibration data with null OrvoAnimData";
}

void CalibrationData::Initialize(const std::string& a_name, const OrvoAnimData* a_animData)
{
    CalibrationName = a_name;
    if (a_animData == nullptr)
    {
        engine::Log::Error(k_nullDataError);
        return;
    }
    const std::size_t joints = a_animData->MatchBones.size();
    JointPositionWeights.assign(joints, k_defaultJointPositionWeight);
    JointVelocityWeights.assign(joints, k_defaultJointVelocityWeight);
}

void CalibrationData::Validate(const OrvoAnimData* a_parentAnimData)
{
    if (a_parentAnimData == nullptr)
    {
        engine::Log::Error(k_nullDataError);
        return;
    }
    const std::size_t joints = a_parentAnimData->MatchBones.size();
    // Both arrays are checked: the search indexes each of them per joint, so a velocity array
    // of the wrong length next to a right-sized position array must be rebuilt too.
    if (JointPositionWeights.size() == joints && JointVelocityWeights.size() == joints)
    {
        return;
    }
    std::vector<float> positions(joints, k_defaultJointPositionWeight);
    std::vector<float> velocities(joints, k_defaultJointVelocityWeight);
    for (std::size_t i = 0; i < joints; ++i)
    {
        if (i < JointPositionWeights.size())
        {
            positions[i] = JointPositionWeights[i];
        }
        if (i < JointVelocityWeights.size())
        {
            velocities[i] = JointVelocityWeights[i];
        }
    }
    JointPositionWeights = std::move(positions);
    JointVelocityWeights = std::move(velocities);
}

}  // namespace Orvo
