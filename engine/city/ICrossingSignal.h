#pragma once
// What the city's movers read from a crossing side: whether cars may go straight or turn, and
// whether pedestrians are on its crosswalk. Implemented by the game's crossing sides, which
// the city does not know otherwise.

namespace engine
{

class ICrossingSignal
{
public:
    virtual ~ICrossingSignal() = default;

    // A car green / turn arrow of the side's signals is lit (flashing counts as lit).
    virtual bool ForwardMoveState() const = 0;
    virtual bool ArrowMoveState() const = 0;
    // Set by whoever wants cars to treat the light as about to change; cars only read it.
    virtual bool Flicker() const = 0;
    // Pedestrian entries in the side's volume (a pedestrian with several colliders counts
    // several times).
    virtual int PassersbiesOnCrosswalk() const = 0;
    // Some pedestrian in the side's volume is walking (not waiting).
    virtual bool IsPassersbiesMoving() const = 0;
    // Some pedestrian in the side's volume is walking across the street (past the curb it
    // waits at), not to or from the curb on the sidewalk part of the volume.
    virtual bool IsPassersbyCrossing() const = 0;
    // The side's pedestrian green is lit (flashing counts as lit): pedestrians may step out.
    virtual bool PeopleMoveState() const = 0;
};

}  // namespace engine
