/*
 * Applies the authored shadow distance once, at creation; changing the field later has no effect
 * by itself.
 */
#include "mission/effects/ShadowDistance.h"

#include "engine/render/Display.h"

void ShadowDistance::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("shadowDistance", &ShadowDistance::shadowDistance);
}

void ShadowDistance::OnCreate()
{
    engine::Display::SetShadowDistance(GetWorld(), shadowDistance);
}
