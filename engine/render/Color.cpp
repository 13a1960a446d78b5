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
    float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (std::size_t i = 0; i < a_value.Items().size(); ++i)
    {
        if (!a_value.Items()[i].IsNumber())
        {
            a_error = Str("colour component ", i, ": ", detail::Expected("number", a_value.Items()[i]));
            return false;
        }
        v[i] = static_cast<float>(a_value.Items()[i].AsNumber());
    }
    a_out = {v[0], v[1], v[2], v[3]};
    return true;
}

}  // namespace engine
