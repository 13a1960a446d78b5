#pragma once
// A component on the animator's node that hooks into the animator's frame loop. The animator
// finds its extensions once, at initialisation, in the node's component order.

namespace Orvo
{

class IOrvoExtension
{
public:
    virtual ~IOrvoExtension() = default;

    virtual bool DoUpdatePhase1() const = 0;
    virtual bool DoUpdatePhase2() const = 0;
    virtual bool DoUpdatePost() const = 0;
    // Once, when the animator finishes initialising.
    virtual void Initialize() = 0;
    // At the end of every phase 1 / phase 2.
    virtual void UpdatePhase1() = 0;
    virtual void UpdatePhase2() = 0;
    // Every frame after the animation pass, after foot steps.
    virtual void UpdatePost() = 0;
    // Part of the contract; the animator never calls it.
    virtual void Terminate() = 0;

protected:
    IOrvoExtension() = default;
    IOrvoExtension(const IOrvoExtension&) = default;
    IOrvoExtension& operator=(const IOrvoExtension&) = default;
};

}  // namespace Orvo
