#pragma once
// A per-bone job run by a pose-job node once per pass (on the main thread, inside the pass). The job
// object is owned by its node; the main thread may read and write its data between passes.

#include "engine/animation/PoseStream.h"

namespace engine
{

class IPoseJob
{
public:
    virtual ~IPoseJob() = default;

    // Writes the output pose from the input and scene streams. One call per pass: loop over the
    // joints inside, not per joint.
    virtual void ProcessAnimation(PoseStream& a_stream) = 0;
    // Sets the output root motion; by default the input's passes through.
    virtual void ProcessRootMotion(PoseStream& a_stream)
    {
        a_stream.SetOutputRootMotion(a_stream.InputRootMotion());
    }
};

}  // namespace engine
