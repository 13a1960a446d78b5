/*
 * Plugs the animator into its state machine: the classes here turn FsmState's enter, exit and
 * two-phase update calls into calls on OrvoAnimator. Matching has work in both update phases,
 * while idle, event and loop blend leave phase 1 empty and run in phase 2. Each state keeps a
 * plain reference, so the animator must outlive its states.
 */
#pragma once
// The animator's four states. Each holds its animator and delegates its work to it.

#include "animation/core/FsmState.h"
#include "animation/core/OrvoAnimator.h"

namespace Orvo
{

class OrvoAnimator::StateMatching final : public FsmState
{
public:
    explicit StateMatching(OrvoAnimator& a_animator) : m_animator(a_animator) {}
    void DoEnter() override;
    void DoExit() override {}
    void Update_Phase1() override { m_animator.UpdateMatching_Phase1(); }
    void Update_Phase2() override { m_animator.UpdateMatching_Phase2(); }

private:
    OrvoAnimator& m_animator;
};

class OrvoAnimator::StateIdle final : public FsmState
{
public:
    explicit StateIdle(OrvoAnimator& a_animator) : m_animator(a_animator) {}
    void DoEnter() override;
    void DoExit() override;
    void Update_Phase1() override {}
    void Update_Phase2() override { m_animator.UpdateIdle(); }

private:
    OrvoAnimator& m_animator;
};

class OrvoAnimator::StateEvent final : public FsmState
{
public:
    explicit StateEvent(OrvoAnimator& a_animator) : m_animator(a_animator) {}
    void DoEnter() override;
    void DoExit() override;
    void Update_Phase1() override {}
    void Update_Phase2() override
    {
        // The event update runs first, so the playback speed is worked out from the state it
        // leaves behind. Swapping the two would use the previous update's event state.
        m_animator.UpdateEvent();
        m_animator.UpdatePlaybackSpeed();
    }

private:
    OrvoAnimator& m_animator;
};

class OrvoAnimator::StateLoopBlend final : public FsmState
{
public:
    explicit StateLoopBlend(OrvoAnimator& a_animator) : m_animator(a_animator) {}
    void DoEnter() override;
    void DoExit() override {}
    void Update_Phase1() override {}
    void Update_Phase2() override { m_animator.UpdateLoopBlend(); }

private:
    OrvoAnimator& m_animator;
};

}  // namespace Orvo
