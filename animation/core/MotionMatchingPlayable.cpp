/*
 * Hands control from the graph's prepare step to the animator, or does nothing once its pointer is
 * null.
 */
#include "animation/core/MotionMatchingPlayable.h"

#include "animation/core/OrvoAnimator.h"

namespace Orvo
{

void MotionMatchingPlayable::OnPrepare(engine::AnimNode /*a_node*/, const engine::AnimFrameInfo& /*a_info*/)
{
    if (m_orvoAnimator != nullptr && !m_orvoAnimator->IsPaused())
    {
        m_orvoAnimator->OrvoUpdate_Phase2();
    }
}

}  // namespace Orvo
