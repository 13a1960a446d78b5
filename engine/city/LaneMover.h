#pragma once
// A vehicle of the city stand-in (base of CarDriver and BicycleController): it drives along its
// path, keeps its distance to the vehicle ahead on the same path, and stops at the stop lines
// of the crossing sides it passes.
//
// Each physics step (physics delta), m_distance (metres along m_path, of the vehicle's centre)
// grows by the speed times the step. The speed rises by m_acceleration towards m_speed, and is
// limited so that the vehicle can come to rest, with m_braking, before:
//   - m_minGap behind the rear of the next vehicle ahead on the same path (wrapping on a loop);
//   - each stop line m_stopLines[i] (distance along the path of the vehicle's front) that the
//     front has not yet passed, while side m_signals[i] says stop: its go state (ArrowMoveState
//     when m_turning, otherwise ForwardMoveState) is off and the vehicle does not ignore the
//     signal (IgnoresSignal: inside the junction), or that side's pedestrian green is lit, or
//     pedestrians are walking across its street (IsPassersbyCrossing).
// The front never passes such a line in a step: the advance is clamped to k_stopMargin short
// of it. A vehicle stops
// at once where a real one would need a longer distance; that is accepted in a stand-in.
// On a loop, or with m_restartAtEnd on an open path, the vehicle goes round again (an open
// path's end jumps back to its start, as a stand-in for traffic leaving and arriving); on an
// open path without it, the vehicle stops at the end.
//
// The node is placed at the path position, facing the direction of travel.
// StopLineCrossings counts the stop lines its front has passed.
//
// Authored fields: m_path (none), m_distance (0 m), m_speed (10 m/s), m_acceleration (3 m/s^2),
// m_braking (8 m/s^2), m_length (4.5 m), m_minGap (2 m), m_restartAtEnd (true), m_turning
// (false), m_signals (empty),
// m_stopLines (empty, metres). m_signals and m_stopLines pair up by index; extra entries of
// the longer one are ignored. Main thread only.

#include <vector>

#include "engine/city/ICrossingSignal.h"
#include "engine/city/MovePath.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace engine
{

class LaneMover : public Component
{
public:
    static void DescribeFields(FieldList& a_fields);

    // How far short of a stop line a held vehicle's front comes to rest (metres).
    static constexpr float k_stopMargin = 0.1f;
    // Closer than this to its rest point, a vehicle arrives there and stands (metres).
    static constexpr float k_arrivalTolerance = 0.001f;

    ~LaneMover() override;

    // Joins the world's list of vehicles that FreeDistance looks through (a subclass that
    // overrides it calls it); the vehicle leaves the list when it is freed.
    void OnCreate() override;
    void OnStart() override;
    void OnPhysicsStep() override;

    float CurrentSpeed() const { return m_currentSpeed; }
    int StopLineCrossings() const { return m_stopLineCrossings; }
    // The distance of the front along the path.
    float FrontDistance() const { return m_distance + 0.5f * m_length; }
    // Does side i currently hold this vehicle (ignoring where the vehicle is)?
    bool IsHeldBy(std::size_t a_index) const;

    // Moves the vehicle by a_seconds now (what each physics step does).
    void Advance(float a_seconds);
    // Puts the node at the current path position.
    void Place();

    Handle<MovePath> m_path;
    float m_distance = 0.0f;
    float m_speed = 10.0f;
    float m_acceleration = 3.0f;
    float m_braking = 8.0f;
    float m_length = 4.5f;
    float m_minGap = 2.0f;
    bool m_restartAtEnd = true;
    bool m_turning = false;
    std::vector<Handle<ICrossingSignal>> m_signals;
    std::vector<float> m_stopLines;

protected:
    virtual bool IgnoresSignal() const { return false; }

private:
    // Goes round (loop, or an open path with m_restartAtEnd)?
    bool Wraps() const;
    // How far the path point a_at lies ahead of a_from in the direction of travel (metres;
    // negative when behind, except on a wrapping path where every point is ahead).
    float AlongTo(float a_at, float a_from, float a_length) const;
    // Free road ahead in metres before the vehicle must be at rest (infinite when nothing).
    float FreeDistance(float a_length) const;

    float m_currentSpeed = 0.0f;
    int m_stopLineCrossings = 0;
    const World* m_listedIn = nullptr;  // the world whose vehicle list holds this one
};

}  // namespace engine
