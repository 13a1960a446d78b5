#pragma once
// Moves a motion-matching character's favour tags between walk, run and sprint: a stick pushed
// past 0.7 runs (the run favour tag), sprint is asked for from outside (BeginSprint) and left
// only through ResetFromSprint, and run drops back to walk once the stick has been low for
// m_speedDowngradeTime seconds in all (short dips add up within one run phase).
//
// On creation it finds the OrvoAnimator and the input trajectory generator in m_playerTransform
// or below it (or on its own node when that is unset), resolves the two favour tag names in the
// animator's database and sets the favour multiplier. UpdateSpeedRamp is meant to be called once
// per frame by the character's input (ExampleDemoInput). Main thread only.

#include <string>

#include "animation/records/ETags.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace Orvo
{
class OrvoAnimator;
class OrvoTrajectoryGenerator;
}  // namespace Orvo

namespace OrvoGameplay
{

class LocomotionSpeedRamp : public engine::Component
{
public:
    enum ESpeed
    {
        Walk = 0,
        Run = 1,
        Sprint = 2,
    };
    // 0.7 squared in single precision: the stick length above which the character runs.
    static constexpr float k_runInputSqr = 0.48999998f;

    static void DescribeFields(engine::FieldList& a_fields);

    void BeginSprint();
    void ResetFromSprint();
    void UpdateSpeedRamp();

    int CurrentSpeed() const { return m_currentSpeed; }
    float SpeedTimer() const { return m_speedTimer; }
    Orvo::ETags RunTag() const { return m_runTagHandle; }
    Orvo::ETags SprintTag() const { return m_sprintTagHandle; }

    // Authored.
    float m_speedDowngradeTime = 0.3f;  // seconds
    engine::Handle<engine::Node> m_playerTransform;
    float m_favourMultiplier = 0.6f;
    std::string m_runSpeedTagName = "Run";
    std::string m_sprintSpeedTagName = "Sprint";

protected:
    void OnCreate() override;

private:
    // The squared length of the generator's input; 0 without a generator.
    float InputSqr() const;

    int m_currentSpeed = Walk;
    float m_speedTimer = -1.0f;  // seconds of low input while running; -1: not counting
    engine::Handle<Orvo::OrvoAnimator> m_orvoAnimator;
    engine::Handle<Orvo::OrvoTrajectoryGenerator> m_trajectoryGenerator;
    Orvo::ETags m_runTagHandle = Orvo::ETags::None;
    Orvo::ETags m_sprintTagHandle = Orvo::ETags::None;
};

}  // namespace OrvoGameplay
