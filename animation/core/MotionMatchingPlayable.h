#pragma once
// The behaviour of the animator's script node: each animation pass, before the slots below it
// are prepared, it runs the animator's phase 2 (unless the animator is paused), so a search
// scheduled in phase 1 is completed and acted on within the same frame.

#include "engine/animation/IAnimScriptBehaviour.h"

namespace Orvo
{

class OrvoAnimator;

class MotionMatchingPlayable final : public engine::IAnimScriptBehaviour
{
public:
    MotionMatchingPlayable() = default;
    explicit MotionMatchingPlayable(OrvoAnimator* a_orvoAnimator) : m_orvoAnimator(a_orvoAnimator) {}

    void SetOrvoAnimator(OrvoAnimator* a_orvoAnimator) { m_orvoAnimator = a_orvoAnimator; }
    OrvoAnimator* Animator() const { return m_orvoAnimator; }

    void OnPrepare(engine::AnimNode a_node, const engine::AnimFrameInfo& a_info) override;

private:
    OrvoAnimator* m_orvoAnimator = nullptr;  // not owned; the animator outlives its graph
};

}  // namespace Orvo
