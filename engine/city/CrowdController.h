#pragma once
// The crowd's hold on one pedestrian: at start it gives the walker on its node a walking speed
// drawn from [m_minSpeed, m_maxSpeed] with a generator seeded by m_seed, so that a crowd does
// not move in lockstep and a seed reproduces a run. Disabling it (a pedestrian knocked down)
// takes the pedestrian out of the crowd: it stops the walker too.
//
// Authored fields: m_seed (1), m_minSpeed (1.2 m/s), m_maxSpeed (1.6 m/s). Main thread only.

#include <cstdint>

#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"

namespace engine
{

class CrowdController : public Component
{
public:
    static void DescribeFields(FieldList& a_fields);

    void OnStart() override;
    void OnDisable() override;

    std::uint32_t m_seed = 1;
    float m_minSpeed = 1.2f;
    float m_maxSpeed = 1.6f;
};

}  // namespace engine
