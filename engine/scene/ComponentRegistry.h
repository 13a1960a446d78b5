#pragma once
// Component types by name, for scene files: a factory and the authored fields of each type.
//
//     engine::ComponentRegistry::Register<OrvoAnimator>("OrvoAnimator");
//
// T must be default-constructible; its fields come from `static void DescribeFields(FieldList&)`
// when T has one. Registration is process-wide and idempotent for the same type (modules
// register their types from an explicit function that apps and tests call; static
// initialisers in static libraries are dropped by the linker). Registering a different type
// under a taken name logs an error and keeps the first. The engine's own types (FrameProbe) are
// always registered.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"

namespace engine
{

struct ComponentType
{
    std::string name;
    std::type_index type = std::type_index(typeid(void));
    std::function<std::unique_ptr<Component>()> create;
    FieldList fields;
};

class ComponentRegistry
{
public:
    template <class T>
    static void Register(std::string a_name)
    {
        Add(Describe<T>(std::move(a_name)));
    }

    // The type record Register would add (factory and fields), without adding it.
    template <class T>
    static ComponentType Describe(std::string a_name)
    {
        static_assert(std::is_base_of_v<Component, T> && std::is_default_constructible_v<T>);
        ComponentType type;
        type.name = std::move(a_name);
        type.type = std::type_index(typeid(T));
        type.create = [] { return std::unique_ptr<Component>(new T()); };
        if constexpr (requires(FieldList & a_fields) { T::DescribeFields(a_fields); })
        {
            T::DescribeFields(type.fields);
        }
        return type;
    }

    static const ComponentType* Find(std::string_view a_name);
    static const ComponentType* Find(std::type_index a_type);
    // The registered name of the component's dynamic type, or "".
    static std::string_view NameOf(const Component& a_component);
    static std::vector<std::string> Names();

private:
    static void Add(ComponentType a_type);
};

}  // namespace engine
