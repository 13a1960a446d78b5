#pragma once
// The per-bone job of the foot-lock node: hands the pass to its rig, which adjusts the legs of
// the output pose. Passes the pose through once the rig is gone. Runs inside the animation pass
// (main thread); owned by its node.

#include "engine/animation/IPoseJob.h"
#include "engine/scene/Handle.h"

namespace Orvo
{

class OrvoFootLockRig;

class FootLockJob : public engine::IPoseJob
{
public:
    explicit FootLockJob(engine::Handle<OrvoFootLockRig> a_rig) : m_rig(a_rig) {}
    void ProcessAnimation(engine::PoseStream& a_stream) override;

private:
    engine::Handle<OrvoFootLockRig> m_rig;
};

}  // namespace Orvo
