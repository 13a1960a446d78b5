/*
 * Keeps one process-wide list of component types and finds them by name or by C++ type. Add
 * refuses a record that shares either key with an earlier one, so a lookup has at most one match.
 * Lookups scan the list in registration order, and records are appended but never removed.
 */
#include "engine/scene/ComponentRegistry.h"

#include <memory>

#include "engine/core/Log.h"
#include "engine/scene/FrameProbe.h"

namespace engine
{
namespace
{
// Records are held by pointer so that they stay put when the vector grows: pointers from Find and
// views from NameOf remain valid after later registrations.
std::vector<std::unique_ptr<ComponentType>>& Types()
{
    // The engine's own types are always there; built here, not through Add, to avoid
    // re-entering this initialiser.
    static std::vector<std::unique_ptr<ComponentType>> s_types = []
    {
        std::vector<std::unique_ptr<ComponentType>> types;
        types.push_back(
            std::make_unique<ComponentType>(ComponentRegistry::Describe<FrameProbe>("FrameProbe")));
        return types;
    }();
    return s_types;
}
}  // namespace

void ComponentRegistry::Add(ComponentType a_type)
{
    for (const auto& existing : Types())
    {
        // A full match must be tested first, so that a repeated registration returns quietly. With
        // "A" registered for type X, adding "A" for Y or "B" for X logs an error and changes
        // nothing.
        if (existing->name == a_type.name && existing->type == a_type.type)
        {
            return;
        }
        if (existing->name == a_type.name)
        {
            Log::Error(Str("Component type name '", a_type.name, "' is already taken by another type"));
            return;
        }
        if (existing->type == a_type.type)
        {
            Log::Error(
                Str("Component type '", a_type.name, "' is already registered as '", existing->name, "'"));
            return;
        }
    }
    Types().push_back(std::make_unique<ComponentType>(std::move(a_type)));
}

const ComponentType* ComponentRegistry::Find(std::string_view a_name)
{
    for (const auto& type : Types())
    {
        if (type->name == a_name)
        {
            return type.get();
        }
    }
    return nullptr;
}

const ComponentType* ComponentRegistry::Find(std::type_index a_type)
{
    for (const auto& type : Types())
    {
        if (type->type == a_type)
        {
            return type.get();
        }
    }
    return nullptr;
}

std::string_view ComponentRegistry::NameOf(const Component& a_component)
{
    // Uses the dynamic type and an exact match: a class derived from a registered one gets an
    // empty name unless it is registered itself.
    const ComponentType* type = Find(std::type_index(typeid(a_component)));
    return type != nullptr ? std::string_view(type->name) : std::string_view();
}

std::vector<std::string> ComponentRegistry::Names()
{
    std::vector<std::string> names;
    for (const auto& type : Types())
    {
        names.push_back(type->name);
    }
    return names;
}

}  // namespace engine
