/*
 * Keeps callables in a flat list searched linearly by name, and checks an argument's kind before
 * calling. The templated Register ends in Set with the kind it worked out from the callable's
 * signature; Call compares that kind with the argument it is given.
 */
#include "engine/scene/OperationTable.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace engine
{
namespace
{
const char* ArgumentKind(const OperationArgument& a_argument)
{
    switch (a_argument.index())
    {
        case 1:
            return "int";
        case 2:
            return "float";
        case 3:
            return "string";
        default:
            return "no argument";
    }
}
}  // namespace

void OperationTable::Set(std::string a_name, EKind a_kind, Callable a_callable)
{
    for (Entry& entry : m_entries)
    {
        if (entry.name == a_name)
        {
            // Replacing in place keeps names unique, so Call can act on its first match.
            entry.kind = a_kind;
            entry.callable = std::move(a_callable);
            return;
        }
    }
    m_entries.push_back({std::move(a_name), a_kind, std::move(a_callable)});
}

void OperationTable::Unregister(std::string_view a_name)
{
    std::erase_if(m_entries, [&](const Entry& a_entry) { return a_entry.name == a_name; });
}

bool OperationTable::Has(std::string_view a_name) const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const Entry& a_entry) { return a_entry.name == a_name; });
}

bool OperationTable::Call(std::string_view a_name, const OperationArgument& a_argument,
                          std::string_view a_owner) const
{
    for (const Entry& entry : m_entries)
    {
        if (entry.name != a_name)
        {
            continue;
        }
        static constexpr const char* k_kindNames[] = {"no argument", "int", "float", "string"};
        // EKind follows the order of OperationArgument's alternatives, so one number is both
        // variant index and index into k_kindNames: Float is 2, as is a float argument. Without
        // this check the std::get in the registered wrapper would throw.
        const auto wanted = static_cast<std::size_t>(entry.kind);
        if (entry.kind != EKind::None && a_argument.index() != wanted)
        {
            Log::Warning(Str("Operation '", a_name, "' of ", a_owner, " takes ", k_kindNames[wanted],
                             ", got ", ArgumentKind(a_argument)));
            return false;
        }
        // Copy: the operation may replace or unregister itself.
        Callable callable = entry.callable;
        callable(a_argument);
        return true;
    }
    return false;
}

}  // namespace engine
