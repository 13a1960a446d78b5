#pragma once
// A bicycle of the city traffic stand-in: moves like a car (LaneMover), slower by default.
// The junction controller and crossing sides set m_insideJunction while the bicycle is in
// their volume; a bicycle inside the junction never stops for a signal.
//
// Authored fields: those of LaneMover (m_speed 5 m/s here), and m_insideJunction (false).
// Main thread only.

#include "engine/city/LaneMover.h"

namespace engine
{

class BicycleController : public LaneMover
{
public:
    static void DescribeFields(FieldList& a_fields);

    BicycleController() { m_speed = 5.0f; }

    bool m_insideJunction = false;

protected:
    bool IgnoresSignal() const override { return m_insideJunction; }
};

}  // namespace engine
