#pragma once
// A UI button: a click calls its bindings (named operations on nodes, with an optional
// argument, as touch buttons of the HUD are authored) and its code listeners.
//
// A click counts when the button is enabled, m_interactable and its canvas groups are
// interactable (CanvasGroup.h); otherwise nothing is called. A binding whose node has no
// component with that operation logs one warning ("Button 'N': no operation 'Op' on node
// 'T'"); a binding whose node is gone is skipped.
//
// Authored fields: m_interactable (true), m_onClick (array of {target: node, operation: string,
// argument: none / integer / number / string}). Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/CallbackList.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"
#include "engine/scene/OperationTable.h"
#include "engine/ui/PointerEvents.h"

namespace engine
{

// A persistent call: an operation on a node, with an argument.
struct UIBinding
{
    static void DescribeFields(RecordFields<UIBinding>& a_fields);

    Handle<Node> target;
    std::string operation;
    OperationArgument argument;
};

template <>
struct FieldCodec<OperationArgument>
{
    static std::string TypeName() { return "argument"; }
    static bool Read(const AuthoredValue& a_value, OperationArgument& a_out, FieldContext& a_context,
                     std::string& a_error);
};

class Button : public Component, public IPointerClickHandler
{
public:
    static void DescribeFields(FieldList& a_fields);

    // Whether a click would count now (see above).
    bool IsClickable() const;
    // Clicks the button as a tap does; returns whether it counted.
    bool Click();
    void OnPointerClick(const PointerEventData& a_event) override;

    bool m_interactable = true;
    std::vector<UIBinding> m_onClick;
    CallbackList<> m_onClickListeners;
};

}  // namespace engine
