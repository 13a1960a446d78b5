/*
 * Resolves the rig handle on every pass, so a missing rig is simply skipped.
 */
#include "animation/rigging/FootLockJob.h"

#include "animation/rigging/OrvoFootLockRig.h"

namespace Orvo
{

void FootLockJob::ProcessAnimation(engine::PoseStream& a_stream)
{
    if (OrvoFootLockRig* rig = m_rig.Get())
    {
        rig->Solve(a_stream);
    }
}

}  // namespace Orvo
