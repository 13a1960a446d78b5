#pragma once
// A car of the city traffic stand-in: it drives along its lane and obeys the crossing signal
// it approaches (see LaneMover). The junction controller sets m_insideJunction while the car
// is in its volume; a car inside the junction never stops for a signal (it clears the
// junction).
//
// Authored fields: those of LaneMover, and m_insideJunction (false). Main thread only.

#include "engine/city/LaneMover.h"

namespace engine
{

class CarDriver : public LaneMover
{
public:
    static void DescribeFields(FieldList& a_fields);

    bool m_insideJunction = false;

protected:
    bool IgnoresSignal() const override { return m_insideJunction; }
};

}  // namespace engine
