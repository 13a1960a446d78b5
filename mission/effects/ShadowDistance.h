#pragma once
// Sets the World's shadow draw distance (Display.h) to shadowDistance on creation.
//
// Authored fields: shadowDistance (metres, 2000). Main thread only.

#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"

class ShadowDistance : public engine::Component
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    void OnCreate() override;

    float shadowDistance = 2000.0f;
};
