/*
 * Turns a pointer click into calls on other nodes. OnPointerClick and code callers both go through
 * Click, which asks IsClickable first, then runs the authored bindings in order and the code
 * listeners last. The codec reads a binding's argument from authored data into the variant that is
 * passed to the operation.
 */
#include "engine/ui/Button.h"

#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/ui/CanvasGroup.h"

namespace engine
{

void UIBinding::DescribeFields(RecordFields<UIBinding>& a_fields)
{
    a_fields.Add("target", &UIBinding::target);
    a_fields.Add("operation", &UIBinding::operation);
    a_fields.Add("argument", &UIBinding::argument);
}

bool FieldCodec<OperationArgument>::Read(const AuthoredValue& a_value, OperationArgument& a_out, FieldContext&,
                                         std::string& a_error)
{
    switch (a_value.Kind())
    {
        case AuthoredValue::EKind::Null:
            a_out = std::monostate{};
            return true;
        case AuthoredValue::EKind::Integer:
        {
            const std::int64_t v = a_value.AsInteger();
            // Checked before the cast, which would otherwise change the value: 2147483648 is
            // refused, 2147483647 is kept. On an error a_out stays as it was.
            if (v < INT32_MIN || v > INT32_MAX)
            {
                a_error = Str("integer ", v, " out of range");
                return false;
            }
            a_out = static_cast<int>(v);
            return true;
        }
        case AuthoredValue::EKind::Number:
            if (!detail::FitsFloat(a_value.AsNumber()))
            {
                a_error = detail::NotAFloat(a_value.AsNumber());
                return false;
            }
            a_out = static_cast<float>(a_value.AsNumber());
            return true;
        case AuthoredValue::EKind::String:
            a_out = a_value.AsString();
            return true;
        default:
            a_error = detail::Expected("null, integer, number or string", a_value);
            return false;
    }
}

void Button::DescribeFields(FieldList& a_fields)
{
    a_fields.Add("m_interactable", &Button::m_interactable);
    a_fields.Add("m_onClick", &Button::m_onClick);
}

bool Button::IsClickable() const
{
    // The button's own m_interactable and the groups above it must both allow the click.
    return IsEnabled() && !IsPendingDestroy() && m_interactable && CanvasGroup::IsInteractable(GetNode());
}

bool Button::Click()
{
    if (!IsClickable())
    {
        return false;
    }
    for (const UIBinding& binding : m_onClick)
    {
        Node* target = binding.target.Get();
        if (target == nullptr)
        {
            continue;
        }
        // A result of 0 means that nothing on the node took the call; the remaining bindings still
        // run.
        if (target->CallOperation(binding.operation, binding.argument) == 0)
        {
            Log::Warning(Str("Button '", GetNode().Name(), "': no operation '", binding.operation, "' on node '",
                             target->Name(), "'"));
        }
    }
    // Reached even when bindings were skipped or unmatched, so the click still counts.
    m_onClickListeners.Invoke();
    return true;
}

void Button::OnPointerClick(const PointerEventData&)
{
    Click();
}

}  // namespace engine
