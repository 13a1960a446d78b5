#pragma once
// A ready-made movement logic for OrvoAnimationDecoupler: each frame it moves the controller
// along the trajectory generator's prediction (the motion predicted 0.3 s ahead, scaled to this
// frame), lets the decoupler blend in root motion where it is set up to, and falls under
// gravity while the controller is not grounded. It turns nothing: the controller keeps its
// rotation, the model turns by its animation.
//
// Register UpdateMovementLogic in the decoupler's OnUpdateMoveLogic (authored; no code here
// does it). Set-up (OnStart) finds the generator on this node or below it and the decoupler and
// the controller wrapper on this node; the first one missing is one error line and the
// component disables itself.
//
// Units: metres, seconds, degrees; world space. Main thread only.

#include "animation/rootmotion/GenericControllerWrapper.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"

namespace Orvo
{
class OrvoAnimationDecoupler;
class OrvoTrajectoryGenerator;
}  // namespace Orvo

namespace OrvoExamples
{

class ExampleDecoupleMovementControl : public engine::Component
{
public:
    static constexpr const char* k_noGeneratorError =
        "ExampleDecoupleMovementControl cannot find a trajectory generator component. Disabling component";
    static constexpr const char* k_noDecouplerError =
        "ExampleDecoupleMovementControl cannot find a OrvoAnimationDecoupler component. Disabling component";
    static constexpr const char* k_noControllerError =
        "ExampleDecoupleMovementControl canno find a GenericControllerWrapper component. Disabling component";
    // How far ahead the prediction is read; the frame's move is that motion times dt over this.
    static constexpr float k_lookAhead = 0.3f;

    void UpdateMovementLogic(float a_deltaTime);

    Orvo::OrvoTrajectoryGenerator* TrajectoryGenerator() const { return m_trajectoryGenerator.Get(); }

protected:
    void OnStart() override;

private:
    engine::Handle<Orvo::OrvoTrajectoryGenerator> m_trajectoryGenerator;
    engine::Handle<Orvo::OrvoAnimationDecoupler> m_animDecoupler;
    engine::Handle<OrvoGameplay::GenericControllerWrapper> m_charController;
    bool m_setUp = false;
};

}  // namespace OrvoExamples
