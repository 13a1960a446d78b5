#pragma once
// An optional stride warper that matches the animated speed to the desired speed. Nothing in
// this system implements it; a build without one is complete.

namespace Orvo
{

class ILongitudinalWarper
{
public:
    virtual ~ILongitudinalWarper() = default;

    // Receives the desired-over-animated speed ratio at each matching update in stride mode.
    virtual void ApplySpeedScale(float a_speedScale) = 0;
    // The factor by which the animator scales each pass's positional root motion and warp.
    virtual float RootMotionScale() = 0;
};

}  // namespace Orvo
