/*
 * Lists the LaneMover fields first, then the car's own junction flag.
 */
#include "engine/city/CarDriver.h"

namespace engine
{

void CarDriver::DescribeFields(FieldList& a_fields)
{
    LaneMover::DescribeFields(a_fields);
    a_fields.Add("m_insideJunction", &CarDriver::m_insideJunction);
}

}  // namespace engine
