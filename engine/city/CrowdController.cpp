/*
 * Sets the speed of the Walker on the same node at start and switches that walker off on disable;
 * without a walker both hooks do nothing.
 */
#include "engine/city/CrowdController.h"

#include "engine/city/Walker.h"
#include "engine/core/Random.h"
#include "engine/scene/Node.h"

namespace engine
{

void CrowdController::DescribeFields(FieldList& a_fields)
{
    a_fields.Add("m_seed", &CrowdController::m_seed);
    a_fields.Add("m_minSpeed", &CrowdController::m_minSpeed);
    a_fields.Add("m_maxSpeed", &CrowdController::m_maxSpeed);
}

void CrowdController::OnStart()
{
    if (Walker* walker = GetNode().GetComponent<Walker>())
    {
        // Controllers with the same seed and range give their walkers the same speed.
        Random random(m_seed);
        walker->m_speed = random.Range(m_minSpeed, m_maxSpeed);
    }
}

void CrowdController::OnDisable()
{
    if (Walker* walker = GetNode().GetComponent<Walker>())
    {
        walker->SetEnabled(false);
    }
}

}  // namespace engine
