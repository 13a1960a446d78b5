/*
 * Exposes the surface kind as an authored field, with no behaviour of its own.
 */
#include "mission/effects/SurfaceType.h"

void SurfaceType::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("TypeOfSurface", &SurfaceType::TypeOfSurface);
}
