#pragma once
// A pedestrian of the city stand-in. It walks along its path at m_speed and waits at the curb
// points of its path (MovePath::m_waitPoints) while its red-light flag is set.
//
// The crossing sides write the flags: m_insideCrossing and m_redLight while the walker is in a
// side's volume (kept one second after it left). A walker that stops at a curb remembers its
// animation state in m_lastState and shows EWalkerState::Idle; walking again shows Walk.
// CurrentMoveSpeed is the speed of the last step (0 while waiting). Each wait point passed
// while walking counts as one crossing (Crossings); the walker is on the street
// (IsCrossingStreet) from then until it stops at a wait point or its inside-crossing flag is
// cleared.
//
// m_pathIndex says which of its path's spawn points made this walker (a replacement is asked
// from that one).
//
// Authored fields: m_path (none), m_pathIndex (0), m_distance (0 m), m_speed (1.4 m/s),
// m_insideCrossing, m_redLight (false), m_animationState (Walk),
// m_lastState (Walk). Main thread only.

#include <string_view>
#include <utility>
#include <vector>

#include "engine/city/MovePath.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace engine
{

enum class EWalkerState
{
    Idle = 0,
    Walk = 1,
};

template <>
struct EnumNames<EWalkerState>
{
    static constexpr std::string_view k_typeName = "EWalkerState";
    static constexpr std::pair<std::string_view, EWalkerState> k_values[] = {{"Idle", EWalkerState::Idle},
                                                                             {"Walk", EWalkerState::Walk}};
};

class Walker : public Component
{
public:
    static void DescribeFields(FieldList& a_fields);

    void OnStart() override;
    void OnPhysicsStep() override;

    float CurrentMoveSpeed() const { return m_currentSpeed; }
    int Crossings() const { return m_crossings; }
    bool IsWaiting() const { return m_waiting; }
    // Walked on past a wait point (a curb) and still inside the crossing: on the street, not
    // on the sidewalk part of a crosswalk volume.
    bool IsCrossingStreet() const { return m_onStreet; }

    // Moves the walker by a_seconds now (what each physics step does).
    void Advance(float a_seconds);
    void Place();

    Handle<MovePath> m_path;
    int m_pathIndex = 0;
    float m_distance = 0.0f;
    float m_speed = 1.4f;
    bool m_insideCrossing = false;
    bool m_redLight = false;
    EWalkerState m_animationState = EWalkerState::Walk;
    EWalkerState m_lastState = EWalkerState::Walk;

private:
    // The first wait point in (a_from, a_to], wrapping on a loop; -1 when none.
    int WaitPointBetween(float a_from, float a_to, float a_length) const;

    float m_currentSpeed = 0.0f;
    int m_crossings = 0;
    bool m_waiting = false;
    // Until the walker first stops at a curb or leaves a crossing, where it stands is not
    // known: a walker placed on the street must be yielded to.
    bool m_onStreet = true;
    bool m_wasInside = false;
    bool m_stepped = false;
};

}  // namespace engine
