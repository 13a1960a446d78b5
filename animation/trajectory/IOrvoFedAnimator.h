#pragma once
// The animator a trajectory generator feeds, as the generator sees it. The animator implements
// it; the generator finds it on its own object or a child and never sees the rest of the
// animator.

namespace engine
{
class Node;
}

namespace Orvo
{

class IOrvoFedAnimator
{
public:
    virtual ~IOrvoFedAnimator() = default;

    // The object the animator lives on (whose engine animation component sets the update mode).
    virtual engine::Node& FedAnimatorNode() = 0;
    // Desired-over-animated speed ratio by which longitudinal error warping scales the animation;
    // 1 plays it unscaled.
    virtual void SetLongErrorWarpScale(float a_value) = 0;

protected:
    IOrvoFedAnimator() = default;
    IOrvoFedAnimator(const IOrvoFedAnimator&) = default;
    IOrvoFedAnimator& operator=(const IOrvoFedAnimator&) = default;
};

}  // namespace Orvo
