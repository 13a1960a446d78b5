#pragma once
// Authored fields: what a component type lets scene files set.
//
// A component type declares its fields once, in a static member function:
//
//     static void DescribeFields(engine::FieldList& a_fields)
//     {
//         a_fields.Add("m_updateInterval", &OrvoAnimator::m_updateInterval);
//         a_fields.Add("m_trajectory", &OrvoAnimator::m_trajectory);  // Handle<IOrvoTrajectory>
//     }
//
// The name is the game code's field name, the type comes from the member, and the default is
// the member initialiser: a field absent from the file keeps it. A derived type calls its base's
// DescribeFields first. Supported member types and their scene-file form:
//   float, double               number
//   integral types              integer (range-checked)
//   bool                        true / false
//   std::string                 string
//   Vec2, Vec3                  [x, y(, z)] or {"x": .., "y": .., "z": ..}
//   Quat                        [x, y, z] euler degrees, [x, y, z, w], {"x","y","z","w"} or
//                               {"euler": [x, y, z]}
//   enum with EnumNames<E>      a value name (string) or its number
//   other enums                 number
//   std::vector<T>              array of T
//   records (RecordFields)      object of the record's fields
//   Handle<Node>                node reference: a node "id" of the file, or a path of names
//   Handle<T> (component or     node reference (first T on that node) or
//     interface)                {"node": ref, "type": "RegisteredTypeName"}
//   std::shared_ptr<T>          asset path (AssetRegistry), relative to the scene file
// null sets a reference or asset to none.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Quat.h"
#include "engine/core/Vec2.h"
#include "engine/core/Vec3.h"
#include "engine/scene/AuthoredValue.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Node.h"

namespace engine
{

// Names of an enumeration's values for scene files. Specialise next to the enum:
//   template <> struct engine::EnumNames<EMode>
//   {
//       static constexpr std::string_view k_typeName = "EMode";
//       static constexpr std::pair<std::string_view, EMode> k_values[] = {{"Blend", EMode::Blend}, ...};
//   };
template <class E>
struct EnumNames;

// What a field reader needs from the loader: references and assets.
class FieldContext
{
public:
    virtual ~FieldContext() = default;
    // The node a reference names, or nullptr with the reason in a_error.
    virtual Node* ResolveNode(const std::string& a_reference, std::string& a_error) = 0;
    // The components of a node (staged nodes are not in the world yet).
    virtual std::span<const std::unique_ptr<Component>> ComponentsOf(const Node& a_node) = 0;
    virtual std::string_view NodeName(const Node& a_node) = 0;
    // The asset at a path relative to the scene file, or nullptr with the reason.
    virtual std::shared_ptr<void> LoadAsset(std::type_index a_type, const std::string& a_path,
                                            std::string& a_error) = 0;
};

template <class T, class Enable = void>
struct FieldCodec;

namespace detail
{
inline std::string Expected(std::string_view a_what, const AuthoredValue& a_value)
{
    return Str("expected ", a_what, ", got ", a_value.KindName());
}
// Whether a float holds a_value: numbers beyond its range would become infinities.
inline bool FitsFloat(double a_value)
{
    return std::fabs(a_value) <= static_cast<double>(std::numeric_limits<float>::max());
}
inline std::string NotAFloat(double a_value)
{
    return Str("number ", a_value, " does not fit a float");
}
bool ReadFloats(const AuthoredValue& a_value, std::span<float> a_out, std::span<const char* const> a_names,
                std::string& a_error);
bool ReadQuat(const AuthoredValue& a_value, Quat& a_out, std::string& a_error);
std::string_view ComponentTypeName(const Component& a_component);

template <class T>
struct IsHandle : std::false_type
{
};
template <class T>
struct IsHandle<Handle<T>> : std::true_type
{
};
template <class T>
struct IsSharedPtr : std::false_type
{
};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type
{
};
template <class T>
struct IsVector : std::false_type
{
};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type
{
};
template <class E>
concept NamedEnum = std::is_enum_v<E> && requires
{
    EnumNames<E>::k_values;
};
}  // namespace detail

template <>
struct FieldCodec<bool>
{
    static std::string TypeName() { return "bool"; }
    static bool Read(const AuthoredValue& a_value, bool& a_out, FieldContext&, std::string& a_error)
    {
        if (a_value.Kind() != AuthoredValue::EKind::Bool)
        {
            a_error = detail::Expected("bool", a_value);
            return false;
        }
        a_out = a_value.AsBool();
        return true;
    }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>>
{
    static std::string TypeName() { return std::is_same_v<T, float> ? "float" : "double"; }
    static bool Read(const AuthoredValue& a_value, T& a_out, FieldContext&, std::string& a_error)
    {
        if (!a_value.IsNumber())
        {
            a_error = detail::Expected("number", a_value);
            return false;
        }
        if constexpr (std::is_same_v<T, float>)
        {
            if (!detail::FitsFloat(a_value.AsNumber()))
            {
                a_error = detail::NotAFloat(a_value.AsNumber());
                return false;
            }
        }
        a_out = static_cast<T>(a_value.AsNumber());
        return true;
    }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
{
    static std::string TypeName() { return "integer"; }
    static bool Read(const AuthoredValue& a_value, T& a_out, FieldContext&, std::string& a_error)
    {
        if (a_value.Kind() != AuthoredValue::EKind::Integer)
        {
            a_error = detail::Expected("integer", a_value);
            return false;
        }
        const std::int64_t v = a_value.AsInteger();
        // Unsigned 32-bit masks are often written as large positive numbers; both fit int64.
        if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            (std::numeric_limits<T>::max() <= std::numeric_limits<std::int64_t>::max() &&
             v > static_cast<std::int64_t>(std::numeric_limits<T>::max())))
        {
            a_error = Str("integer ", v, " out of range");
            return false;
        }
        a_out = static_cast<T>(v);
        return true;
    }
};

template <>
struct FieldCodec<std::string>
{
    static std::string TypeName() { return "string"; }
    static bool Read(const AuthoredValue& a_value, std::string& a_out, FieldContext&, std::string& a_error)
    {
        if (a_value.Kind() != AuthoredValue::EKind::String)
        {
            a_error = detail::Expected("string", a_value);
            return false;
        }
        a_out = a_value.AsString();
        return true;
    }
};

template <>
struct FieldCodec<Vec2>
{
    static std::string TypeName() { return "Vec2"; }
    static bool Read(const AuthoredValue& a_value, Vec2& a_out, FieldContext&, std::string& a_error)
    {
        static constexpr const char* k_names[] = {"x", "y"};
        float v[2] = {};
        if (!detail::ReadFloats(a_value, v, k_names, a_error))
        {
            return false;
        }
        a_out = {v[0], v[1]};
        return true;
    }
};

template <>
struct FieldCodec<Vec3>
{
    static std::string TypeName() { return "Vec3"; }
    static bool Read(const AuthoredValue& a_value, Vec3& a_out, FieldContext&, std::string& a_error)
    {
        static constexpr const char* k_names[] = {"x", "y", "z"};
        float v[3] = {};
        if (!detail::ReadFloats(a_value, v, k_names, a_error))
        {
            return false;
        }
        a_out = {v[0], v[1], v[2]};
        return true;
    }
};

template <>
struct FieldCodec<Quat>
{
    static std::string TypeName() { return "Quat"; }
    static bool Read(const AuthoredValue& a_value, Quat& a_out, FieldContext&, std::string& a_error)
    {
        return detail::ReadQuat(a_value, a_out, a_error);
    }
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>>
{
    using Underlying = std::underlying_type_t<E>;

    static std::string TypeName()
    {
        if constexpr (detail::NamedEnum<E>)
        {
            return std::string(EnumNames<E>::k_typeName);
        }
        else
        {
            return "enum";
        }
    }
    static bool Read(const AuthoredValue& a_value, E& a_out, FieldContext& a_context, std::string& a_error)
    {
        if (a_value.Kind() == AuthoredValue::EKind::String)
        {
            if constexpr (detail::NamedEnum<E>)
            {
                std::string names;
                for (const auto& [name, value] : EnumNames<E>::k_values)
                {
                    if (name == a_value.AsString())
                    {
                        a_out = value;
                        return true;
                    }
                    names += names.empty() ? "" : ", ";
                    names += name;
                }
                a_error = Str("'", a_value.AsString(), "' is not a value of ", TypeName(), " (", names, ")");
            }
            else
            {
                a_error = Str("enum values of this field are numbers, got '", a_value.AsString(), "'");
            }
            return false;
        }
        Underlying number{};
        if (a_value.Kind() != AuthoredValue::EKind::Integer ||
            !FieldCodec<Underlying>::Read(a_value, number, a_context, a_error))
        {
            a_error = detail::Expected(Str(TypeName(), " (name or number)"), a_value);
            return false;
        }
        a_out = static_cast<E>(number);
        return true;
    }
};

template <class T, class A>
struct FieldCodec<std::vector<T, A>>
{
    static std::string TypeName() { return Str("array of ", FieldCodec<T>::TypeName()); }
    static bool Read(const AuthoredValue& a_value, std::vector<T, A>& a_out, FieldContext& a_context,
                     std::string& a_error)
    {
        if (a_value.Kind() != AuthoredValue::EKind::Array)
        {
            a_error = detail::Expected("array", a_value);
            return false;
        }
        std::vector<T, A> items(a_value.Items().size());
        for (std::size_t i = 0; i < items.size(); ++i)
        {
            std::string error;
            // Elements start from a value-initialised T, not from the member's old contents.
            if (!FieldCodec<T>::Read(a_value.Items()[i], items[i], a_context, error))
            {
                a_error = Str("item ", i, ": ", error);
                return false;
            }
        }
        a_out = std::move(items);
        return true;
    }
};

template <>
struct FieldCodec<Handle<Node>>
{
    static std::string TypeName() { return "node reference"; }
    static bool Read(const AuthoredValue& a_value, Handle<Node>& a_out, FieldContext& a_context,
                     std::string& a_error)
    {
        if (a_value.IsNull())
        {
            a_out.Reset();
            return true;
        }
        if (a_value.Kind() != AuthoredValue::EKind::String)
        {
            a_error = detail::Expected("node reference (string)", a_value);
            return false;
        }
        Node* node = a_context.ResolveNode(a_value.AsString(), a_error);
        if (node == nullptr)
        {
            return false;
        }
        a_out.Reset(node);
        return true;
    }
};

template <class T>
struct FieldCodec<Handle<T>, std::enable_if_t<!std::is_same_v<T, Node>>>
{
    static std::string TypeName() { return "component reference"; }
    static bool Read(const AuthoredValue& a_value, Handle<T>& a_out, FieldContext& a_context,
                     std::string& a_error)
    {
        if (a_value.IsNull())
        {
            a_out.Reset();
            return true;
        }
        const AuthoredValue* nodeValue = &a_value;
        std::string_view typeName;
        if (a_value.Kind() == AuthoredValue::EKind::Object)
        {
            nodeValue = a_value.Member("node");
            const AuthoredValue* type = a_value.Member("type");
            if (nodeValue == nullptr || (type != nullptr && type->Kind() != AuthoredValue::EKind::String))
            {
                a_error = "expected {\"node\": reference, \"type\": name}";
                return false;
            }
            if (type != nullptr)
            {
                typeName = type->AsString();
            }
        }
        if (nodeValue->Kind() != AuthoredValue::EKind::String)
        {
            a_error = detail::Expected("component reference (node reference or object)", *nodeValue);
            return false;
        }
        Node* node = a_context.ResolveNode(nodeValue->AsString(), a_error);
        if (node == nullptr)
        {
            return false;
        }
        for (const auto& component : a_context.ComponentsOf(*node))
        {
            if (!typeName.empty() && detail::ComponentTypeName(*component) != typeName)
            {
                continue;
            }
            if (T* found = dynamic_cast<T*>(component.get()))
            {
                a_out.Reset(found);
                return true;
            }
        }
        a_error = typeName.empty()
                      ? Str("node '", a_context.NodeName(*node), "' has no component of the field's type")
                      : Str("node '", a_context.NodeName(*node), "' has no component '", typeName,
                            "' of the field's type");
        return false;
    }
};

template <class T>
struct FieldCodec<std::shared_ptr<T>>
{
    static std::string TypeName() { return "asset path"; }
    static bool Read(const AuthoredValue& a_value, std::shared_ptr<T>& a_out, FieldContext& a_context,
                     std::string& a_error)
    {
        if (a_value.IsNull())
        {
            a_out.reset();
            return true;
        }
        if (a_value.Kind() != AuthoredValue::EKind::String)
        {
            a_error = detail::Expected("asset path (string)", a_value);
            return false;
        }
        std::shared_ptr<void> asset =
            a_context.LoadAsset(std::type_index(typeid(T)), a_value.AsString(), a_error);
        if (!asset)
        {
            return false;
        }
        a_out = std::static_pointer_cast<T>(asset);
        return true;
    }
};

// The authored fields of a plain record that components hold by value or in arrays (an outfit,
// a waypoint with its wait time). The record declares them like a component does:
//     static void DescribeFields(engine::RecordFields<Outfit>& a_fields);
// In a scene file a record is an object of its fields; absent fields keep their defaults.
template <class S>
class RecordFields
{
public:
    using Reader = std::function<bool(S&, const AuthoredValue&, FieldContext&, std::string&)>;

    template <class Owner, class M>
    void Add(std::string a_name, M Owner::*a_member)
    {
        static_assert(std::is_base_of_v<Owner, S>);
        m_fields.push_back({std::move(a_name), [a_member](S& a_record, const AuthoredValue& a_value,
                                                          FieldContext& a_context, std::string& a_error) {
                                return FieldCodec<M>::Read(a_value, static_cast<Owner&>(a_record).*a_member,
                                                           a_context, a_error);
                            }});
    }
    const Reader* Find(std::string_view a_name) const
    {
        for (const auto& [name, reader] : m_fields)
        {
            if (name == a_name)
            {
                return &reader;
            }
        }
        return nullptr;
    }

private:
    std::vector<std::pair<std::string, Reader>> m_fields;
};

namespace detail
{
template <class S>
concept AuthoredRecord =
    std::is_class_v<S> && !std::is_base_of_v<Component, S> && requires(RecordFields<S> & a_fields)
{
    S::DescribeFields(a_fields);
};
}  // namespace detail

template <class S>
struct FieldCodec<S, std::enable_if_t<detail::AuthoredRecord<S>>>
{
    static std::string TypeName() { return "record"; }
    static bool Read(const AuthoredValue& a_value, S& a_out, FieldContext& a_context, std::string& a_error)
    {
        if (a_value.Kind() != AuthoredValue::EKind::Object)
        {
            a_error = detail::Expected("object", a_value);
            return false;
        }
        static const RecordFields<S> s_fields = []
        {
            RecordFields<S> fields;
            S::DescribeFields(fields);
            return fields;
        }();
        // Read into a copy so that a failing field leaves the record as it was.
        S record = a_out;
        for (const auto& [name, value] : a_value.Members())
        {
            const auto* reader = s_fields.Find(name);
            if (reader == nullptr)
            {
                a_error = Str("unknown field '", name, "'");
                return false;
            }
            std::string error;
            if (!(*reader)(record, value, a_context, error))
            {
                a_error = Str("field '", name, "': ", error);
                return false;
            }
        }
        a_out = std::move(record);
        return true;
    }
};

// One authored field of a component type.
struct FieldInfo
{
    using Reader = std::function<bool(Component&, const AuthoredValue&, FieldContext&, std::string&)>;
    std::string name;
    std::string typeName;
    Reader read;
};

// The authored fields of one component type, in declaration order.
class FieldList
{
public:
    // Declares a field. Owner is the component type or one of its bases.
    template <class Owner, class M>
    void Add(std::string a_name, M Owner::*a_member)
    {
        static_assert(std::is_base_of_v<Component, Owner>, "authored fields belong to components");
        if (Find(a_name) != nullptr)
        {
            Log::Error(Str("Authored field '", a_name, "' is declared twice"));
            return;
        }
        m_fields.push_back({std::move(a_name), FieldCodec<M>::TypeName(),
                            [a_member](Component& a_component, const AuthoredValue& a_value,
                                       FieldContext& a_context, std::string& a_error) {
                                return FieldCodec<M>::Read(
                                    a_value, static_cast<Owner&>(a_component).*a_member, a_context, a_error);
                            }});
    }

    const FieldInfo* Find(std::string_view a_name) const
    {
        for (const FieldInfo& field : m_fields)
        {
            if (field.name == a_name)
            {
                return &field;
            }
        }
        return nullptr;
    }
    const std::vector<FieldInfo>& Fields() const { return m_fields; }

private:
    std::vector<FieldInfo> m_fields;
};

}  // namespace engine
