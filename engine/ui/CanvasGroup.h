#pragma once
// Alpha and input settings shared by a subtree of UI elements. Groups multiply down the
// hierarchy until a group with m_ignoreParentGroups; only enabled groups count.
//   EffectiveAlpha(node)   product of the alphas of the groups on the node and its ancestors.
//   IsInteractable(node)   false when any of those groups is not interactable: buttons and
//                          sliders do not react (they are still hit by ray casts).
//   BlocksRaycasts(node)   false when any of those groups does not block ray casts: the
//                          elements are not hit at all.
//
// Authored fields: m_alpha (0..1, 1), m_interactable (true), m_blocksRaycasts (true),
// m_ignoreParentGroups (false). Main thread only.

#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"

namespace engine
{

class Node;

class CanvasGroup : public Component
{
public:
    static void DescribeFields(FieldList& a_fields);

    static float EffectiveAlpha(const Node& a_node);
    static bool IsInteractable(const Node& a_node);
    static bool BlocksRaycasts(const Node& a_node);

    float m_alpha = 1.0f;
    bool m_interactable = true;
    bool m_blocksRaycasts = true;
    bool m_ignoreParentGroups = false;
};

}  // namespace engine
