/*
 * Adds the junction flag after the fields that the LaneMover base lists.
 */
#include "engine/city/BicycleController.h"

namespace engine
{

void BicycleController::DescribeFields(FieldList& a_fields)
{
    LaneMover::DescribeFields(a_fields);
    a_fields.Add("m_insideJunction", &BicycleController::m_insideJunction);
}

}  // namespace engine
