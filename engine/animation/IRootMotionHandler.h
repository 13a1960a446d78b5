#pragma once
// Implemented by a component that takes the root motion of its node's animation component (in
// its OnRootMotion hook). While one such component is enabled on the node, the animation
// component does not apply the motion itself.

namespace engine
{

class IRootMotionHandler
{
public:
    virtual ~IRootMotionHandler() = default;
    // False lets the component decline for now (the animation component then applies the motion
    // when it is set to).
    virtual bool HandlesRootMotion() const { return true; }
};

}  // namespace engine
