#pragma once
// A small two-phase state machine. States are owned by the machine and keyed by non-zero ids
// (0 means "no state"). Transitions are either immediate (GoToState(id, true)) or deferred to the
// next phase 1; a deferred transition suppresses phase 2 until it has been carried out.
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>

#include "animation/core/FsmState.h"

namespace Orvo
{

class FSM
{
public:
    FSM() = default;
    FSM(const FSM&) = delete;
    FSM& operator=(const FSM&) = delete;

    // Takes ownership. With _makeCurrent the state becomes current without DoEnter. A null state,
    // id 0 or an id already in use logs one error and adds nothing (the first state stays).
    void AddState(std::unique_ptr<FsmState> _state, std::uint32_t _stateId, bool _makeCurrent);
    // Records the transition; _forceNow performs it at once. A transition to the current state
    // exits and re-enters it. An id without a state logs one error and changes nothing.
    void GoToState(std::uint32_t _stateId, bool _forceNow);
    void ForceTransitionNow();

    void Update_Phase1();
    void Update_Phase2();
    void DoEnter();
    void DoExit();

    // Null (after one logged error) for an id without a state.
    FsmState* GetState(std::uint32_t _stateId) const;
    bool StateExists(std::uint32_t _stateId) const { return m_states.contains(_stateId); }
    std::uint32_t CurrentStateId() const { return m_curStateId; }
    FsmState* CurrentState() const { return m_currentState; }
    // The id of a transition waiting for the next phase 1; 0 when none.
    std::uint32_t PendingStateId() const { return m_nextState; }

private:
    // Exits the current state and enters the pending one (the ids are updated by the caller).
    void SwitchToPending();

    std::uint32_t m_nextState = 0;
    std::uint32_t m_curStateId = 0;
    std::map<std::uint32_t, std::unique_ptr<FsmState>> m_states;
    FsmState* m_currentState = nullptr;
    std::uint64_t m_switchCount = 0;  // detects transitions made from inside a state's hooks
};

}  // namespace Orvo
