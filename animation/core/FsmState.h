#pragma once
// One state of an FSM. A state's work is split into the two update phases of the animator's
// frame: phase 1 in the frame (or physics-step) update, phase 2 inside the animation pass.

namespace Orvo
{

class FSM;

class FsmState
{
public:
    virtual ~FsmState() = default;
    FsmState() = default;
    FsmState(const FsmState&) = delete;
    FsmState& operator=(const FsmState&) = delete;

    virtual void DoEnter() = 0;
    virtual void DoExit() = 0;
    virtual void Update_Phase1() = 0;
    virtual void Update_Phase2() = 0;

    void SetParent(FSM* _parent) { p_parent = _parent; }

protected:
    FSM* p_parent = nullptr;  // the owning machine; set by FSM::AddState
};

}  // namespace Orvo
