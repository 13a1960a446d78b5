/*
 * Reads a colour from an authored array, writing a_out only after every component has passed.
 */
#include "engine/render/Color.h"

namespace engine
{

bool FieldCodec<Color>::Read(const AuthoredValue& a_value, Color& a_out, FieldContext& a_context,
                             std::string& a_error)
{
    (void)a_context;
    if (a_value.Kind() != AuthoredValue::EKind::Array ||
        (a_value.Items().size() != 3 && a_value.Items().size() != 4))
    {
        a_error = "expected a colour [r, g, b] or [r, g, b, a]";
        return false;
    }
    // The preset alpha survives a three-item array: [1, 0, 0] gives (1, 0, 0, 1).
    float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (std::size_t i = 0; i < a_value.Items().size(); ++i)
    {
        const AuthoredValue& item = a_value.Items()[i];
        // Tested before the cast below, so a number that does not fit a float is reported with its
        // index. Nothing is clamped to [0, 1].
        if (!item.IsNumber() || !detail::FitsFloat(item.AsNumber()))
        {
            a_error =
                Str("colour component ", i, ": ",
                    item.IsNumber() ? detail::NotAFloat(item.AsNumber()) : detail::Expected("number", item));
            return false;
        }
        v[i] = static_cast<float>(item.AsNumber());
    }
    a_out = {v[0], v[1], v[2], v[3]};
    return true;
}

}  // namespace engine
