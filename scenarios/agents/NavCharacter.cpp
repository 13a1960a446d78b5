/*
 * Builds a walking character on one node and returns pointers to the three components a caller may
 * go on to tune. One radius and one height feed both the capsule and the agent, so planned paths
 * fit the body that walks them. The pointers are borrowed and last only as long as the node keeps
 * its components.
 */
#include "scenarios/agents/NavCharacter.h"

#include "animation/core/OrvoAnimator.h"
#include "animation/rootmotion/CapsuleControllerWrapper.h"
#include "animation/rootmotion/OrvoRootMotionApplicator.h"
#include "animation/trajectory/OrvoTrajectoryGenerator_AI.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/physics/CapsuleController.h"
#include "engine/scene/Node.h"

namespace scenarios
{

NavCharacter AddNavCharacter(engine::Node& a_node, const NavCharacterSetup& a_setup)
{
    NavCharacter character;
    auto& capsule = a_node.AddComponent<engine::CapsuleController>();
    capsule.SetHeight(NavCharacterSetup::k_height);
    capsule.SetRadius(NavCharacterSetup::k_radius);
    // Lifting the centre by half the height, 0.9 m, puts the capsule's foot at the node's origin.
    capsule.SetCenter({0.0f, 0.5f * NavCharacterSetup::k_height, 0.0f});
    a_node.AddComponent<OrvoGameplay::CapsuleControllerWrapper>();
    a_node.AddComponent<Orvo::OrvoRootMotionApplicator>().SetEnableGravity(true);
    a_node.AddComponent<engine::AnimationComponent>().SetSkeleton(a_setup.skeleton);
    character.animator = &a_node.AddComponent<Orvo::OrvoAnimator>();
    character.animator->m_animData.push_back(a_setup.data);
    character.animator->m_rootMotionMode = Orvo::EOrvoRootMotion::RootMotionApplicator;
    character.animator->SetUpdateInterval(a_setup.updateInterval);
    character.agent = &a_node.AddComponent<engine::NavMeshAgent>();
    character.agent->m_radius = NavCharacterSetup::k_radius;
    character.agent->m_height = NavCharacterSetup::k_height;
    // With this or the rotation flag on, the agent would move the node as well as the root motion.
    character.agent->m_updatePosition = false;
    character.agent->m_updateRotation = false;
    character.agent->m_followNode = true;
    character.generator = &a_node.AddComponent<Orvo::OrvoTrajectoryGenerator_AI>();
    character.generator->SetMaxSpeed(a_setup.walkSpeed);
    character.generator->SetStoppingDistance(0.3f);
    character.generator->m_turnRate = 20.0f;
    if (!a_setup.rootSpeedToAgent)
    {
        // Without the feedback the agent needs a speed set here, or it would keep its own default.
        character.generator->m_applyRootSpeedToNavAgent = false;
        character.agent->m_speed = a_setup.walkSpeed;
    }
    return character;
}

}  // namespace scenarios
