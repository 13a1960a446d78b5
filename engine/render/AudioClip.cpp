/*
 * Parses an audio clip from an authored object, strictly and all or nothing. FromAuthored hands
 * each known member to the field codec of its type and prefixes any error with the member's name.
 * The shared_ptr codec leaves the choice between inline object and asset path to ReadInlineOrPath.
 */
#include "engine/render/AudioClip.h"

#include "engine/render/InlineAsset.h"

namespace engine
{

bool AudioClip::FromAuthored(const AuthoredValue& a_value, AudioClip& a_out, FieldContext& a_context,
                             std::string& a_error)
{
    if (a_value.Kind() != AuthoredValue::EKind::Object)
    {
        a_error = detail::Expected("audio clip {\"name\": .., \"length\": ..}", a_value);
        return false;
    }
    // Filled locally so that a failure leaves a_out untouched. Members left out keep the class
    // defaults.
    AudioClip clip;
    for (const auto& [key, member] : a_value.Members())
    {
        if (key == "name")
        {
            if (!FieldCodec<std::string>::Read(member, clip.m_name, a_context, a_error))
            {
                a_error = Str("audio clip name: ", a_error);
                return false;
            }
        }
        else if (key == "length")
        {
            if (!FieldCodec<float>::Read(member, clip.m_length, a_context, a_error))
            {
                a_error = Str("audio clip length: ", a_error);
                return false;
            }
            // Written as a negated test so that NaN fails too; 0 passes.
            if (!(clip.m_length >= 0.0f))
            {
                a_error = Str("audio clip length must not be negative, got ", clip.m_length);
                return false;
            }
        }
        else
        {
            // Unknown keys are errors, so a misspelt "lenght" is reported instead of silently
            // leaving 1 second.
            a_error = Str("audio clip has no member '", key, "'");
            return false;
        }
    }
    a_out = std::move(clip);
    return true;
}

bool FieldCodec<std::shared_ptr<AudioClip>>::Read(const AuthoredValue& a_value, std::shared_ptr<AudioClip>& a_out,
                                                  FieldContext& a_context, std::string& a_error)
{
    return ReadInlineOrPath(a_value, a_out, a_context, a_error);
}

}  // namespace engine
