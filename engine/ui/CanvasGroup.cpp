/*
 * Combines the group settings that apply to a node. The three queries share one upward walk,
 * ForGroups, and differ only in what they gather: a product for alpha, a logical and for the two
 * flags. With no group on the path they return 1 or true.
 */
#include "engine/ui/CanvasGroup.h"

#include "engine/scene/Node.h"

namespace engine
{
namespace
{
// Calls a_visit for each enabled group from a_node upwards until one ignores its parents.
template <class F>
void ForGroups(const Node& a_node, F&& a_visit)
{
    for (const Node* node = &a_node; node != nullptr; node = node->Parent())
    {
        for (const auto& component : node->Components())
        {
            const auto* group = dynamic_cast<const CanvasGroup*>(component.get());
            if (group == nullptr || !group->IsEnabled() || group->IsPendingDestroy())
            {
                continue;
            }
            a_visit(*group);
            // Tested after the visit, so the group that cuts off its parents still counts itself.
            // Later groups on the same node are cut off as well.
            if (group->m_ignoreParentGroups)
            {
                return;
            }
        }
    }
}
}  // namespace

void CanvasGroup::DescribeFields(FieldList& a_fields)
{
    a_fields.Add("m_alpha", &CanvasGroup::m_alpha);
    a_fields.Add("m_interactable", &CanvasGroup::m_interactable);
    a_fields.Add("m_blocksRaycasts", &CanvasGroup::m_blocksRaycasts);
    a_fields.Add("m_ignoreParentGroups", &CanvasGroup::m_ignoreParentGroups);
}

float CanvasGroup::EffectiveAlpha(const Node& a_node)
{
    float alpha = 1.0f;
    // Nested alphas of 0.5 and 0.5 give 0.25.
    ForGroups(a_node, [&](const CanvasGroup& a_group) { alpha *= a_group.m_alpha; });
    return alpha;
}

bool CanvasGroup::IsInteractable(const Node& a_node)
{
    bool interactable = true;
    ForGroups(a_node, [&](const CanvasGroup& a_group) { interactable = interactable && a_group.m_interactable; });
    return interactable;
}

bool CanvasGroup::BlocksRaycasts(const Node& a_node)
{
    bool blocks = true;
    ForGroups(a_node, [&](const CanvasGroup& a_group) { blocks = blocks && a_group.m_blocksRaycasts; });
    return blocks;
}

}  // namespace engine
