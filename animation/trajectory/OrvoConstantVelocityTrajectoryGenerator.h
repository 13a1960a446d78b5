#pragma once
// The simplest trajectory generator: the character is predicted to move at a constant world
// velocity, facing along it (or keeping its current facing when standing). Used by tests and
// headless tools that drive a character without input or navigation.

#include <span>

#include "animation/trajectory/OrvoTrajectoryGeneratorBase.h"
#include "engine/core/Vec3.h"

namespace Orvo
{

class OrvoConstantVelocityTrajectoryGenerator : public OrvoTrajectoryGeneratorBase
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    // World velocity, metres per second.
    void SetVelocity(const engine::Vec3& a_velocity) { m_velocity = a_velocity; }
    const engine::Vec3& Velocity() const { return m_velocity; }

    bool HasMovementInput() override { return m_velocity.SqrLength() > 1e-6f; }

protected:
    void UpdatePrediction() override;
    void Setup(std::span<const float> a_predictionTimes) override;
    void OnUpdate() override;
    void OnPhysicsStep() override;

private:
    engine::Vec3 m_velocity;
};

}  // namespace Orvo
