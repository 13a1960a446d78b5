/*
 * Runs one state at a time through a two-phase update and carries out the transitions between
 * states. A request waits in m_nextState until SwitchToPending runs the exit and enter hooks, and
 * the caller of SwitchToPending then settles the ids. Hooks may start transitions of their own, so
 * the callers compare m_switchCount before and after to see whether an inner transition has
 * already settled them.
 */
#include "animation/core/FSM.h"

#include "engine/core/Log.h"

namespace Orvo
{

void FSM::AddState(std::unique_ptr<FsmState> _state, std::uint32_t _stateId, bool _makeCurrent)
{
    if (_state == nullptr || _stateId == 0)
    {
        engine::Log::Error(
            engine::Str("FSM: AddState - a state needs an object and a non-zero id (id ", _stateId, ")"));
        return;
    }
    if (m_states.contains(_stateId))
    {
        engine::Log::Error(engine::Str("FSM: AddState - a state with id ", _stateId, " already exists"));
        return;
    }
    FsmState* state = _state.get();
    state->SetParent(this);
    // Moving the unique_ptr into the map does not move the state itself, so the raw pointer taken
    // above stays valid for m_currentState.
    m_states.emplace(_stateId, std::move(_state));
    if (_makeCurrent)
    {
        m_currentState = state;
        m_curStateId = _stateId;
    }
}

void FSM::GoToState(std::uint32_t _stateId, bool _forceNow)
{
    // An unknown id would leave the machine with a current id but no state object to run.
    if (!m_states.contains(_stateId))
    {
        engine::Log::Error(engine::Str("FSM: GoToState - no state with id ", _stateId));
        return;
    }
    m_nextState = _stateId;
    if (_forceNow)
    {
        ForceTransitionNow();
    }
}

void FSM::SwitchToPending()
{
    if (m_currentState != nullptr)
    {
        m_currentState->DoExit();
    }
    // During DoEnter m_currentState is already the new state while m_curStateId still holds the
    // old id. The at() call relies on GoToState having checked the id.
    m_currentState = m_states.at(m_nextState).get();
    ++m_switchCount;
    m_currentState->DoEnter();
}

void FSM::ForceTransitionNow()
{
    if (m_nextState == 0)
    {
        return;
    }
    const std::uint32_t target = m_nextState;
    const std::uint64_t switchCount = m_switchCount + 1;
    SwitchToPending();
    // A state's DoEnter may itself go to another state at once; that inner transition has
    // already set the ids and must not be overwritten.
    if (m_switchCount == switchCount)
    {
        m_curStateId = target;
        m_nextState = 0;
    }
}

void FSM::Update_Phase1()
{
    if (m_nextState == 0)
    {
        if (m_currentState != nullptr)
        {
            m_currentState->Update_Phase1();
        }
        return;
    }
    // Deferred path: the ids change only after the new state's phase 1 has run.
    const std::uint32_t target = m_nextState;
    const std::uint64_t switchCount = m_switchCount + 1;
    SwitchToPending();
    // With a count of 4 before, one switch gives 5. If DoEnter forced another transition the count
    // is 6: the ids are settled, and the state entered last gets its first phase 1 in the next
    // update.
    if (m_switchCount != switchCount)
    {
        return;
    }
    m_currentState->Update_Phase1();
    if (m_switchCount == switchCount)
    {
        m_curStateId = target;
        // A different id here is a deferred request made by DoEnter or phase 1, and it stays for
        // the next update.
        if (m_nextState == target)
        {
            m_nextState = 0;
        }
    }
}

void FSM::Update_Phase2()
{
    if (m_nextState == 0 && m_currentState != nullptr)
    {
        m_currentState->Update_Phase2();
    }
}

void FSM::DoEnter()
{
    if (m_curStateId != 0 && m_currentState != nullptr)
    {
        m_currentState->DoEnter();
    }
}

void FSM::DoExit()
{
    if (m_curStateId != 0 && m_currentState != nullptr)
    {
        m_currentState->DoExit();
    }
}

FsmState* FSM::GetState(std::uint32_t _stateId) const
{
    const auto found = m_states.find(_stateId);
    if (found == m_states.end())
    {
        engine::Log::Error(engine::Str("FSM: GetState - no state with id ", _stateId));
        return nullptr;
    }
    return found->second.get();
}

}  // namespace Orvo
