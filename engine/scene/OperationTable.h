#pragma once
// Named operations of a component: the registry through which animation events, UI buttons and
// delayed calls reach game code by name (a name-to-callable map per component).
//
// An operation takes no argument or one int, float or string argument. Calling it with an
// argument of another kind is a misuse (one warning, nothing called), except that an operation
// without a parameter accepts and ignores any argument, as events and buttons always pass one.

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace engine
{

// The argument an event, a button or a delayed call passes; monostate means none.
using OperationArgument = std::variant<std::monostate, int, float, std::string>;

class OperationTable
{
public:
    using Callable = std::function<void(const OperationArgument&)>;

    // Registers (or replaces) a_name. a_function is callable with (), (int), (float) or
    // (const std::string&).
    template <class F>
    void Register(std::string a_name, F a_function)
    {
        if constexpr (std::is_invocable_v<F&>)
        {
            Set(std::move(a_name), EKind::None,
                [f = std::move(a_function)](const OperationArgument&) mutable { f(); });
        }
        else if constexpr (std::is_invocable_v<F&, int> && !std::is_invocable_v<F&, const std::string&>)
        {
            // float-taking callables are also invocable with int; prefer the exact match.
            if constexpr (std::is_invocable_v<F&, float> && std::is_same_v<FirstArg<F>, float>)
            {
                Set(std::move(a_name), EKind::Float,
                    [f = std::move(a_function)](const OperationArgument& a_arg) mutable
                    { f(std::get<float>(a_arg)); });
            }
            else
            {
                Set(std::move(a_name), EKind::Int,
                    [f = std::move(a_function)](const OperationArgument& a_arg) mutable
                    { f(std::get<int>(a_arg)); });
            }
        }
        else
        {
            static_assert(std::is_invocable_v<F&, const std::string&>,
                          "an operation takes (), (int), (float) or (const std::string&)");
            Set(std::move(a_name), EKind::String,
                [f = std::move(a_function)](const OperationArgument& a_arg) mutable
                { f(std::get<std::string>(a_arg)); });
        }
    }

    void Unregister(std::string_view a_name);
    bool Has(std::string_view a_name) const;
    // Calls a_name. Returns false (and logs nothing) when there is no such operation; logs one
    // warning naming a_owner and returns false when the argument does not fit.
    bool Call(std::string_view a_name, const OperationArgument& a_argument, std::string_view a_owner) const;
    std::size_t Count() const { return m_entries.size(); }

private:
    enum class EKind
    {
        None,
        Int,
        Float,
        String,
    };
    struct Entry
    {
        std::string name;
        EKind kind;
        Callable callable;
    };

    template <class F>
    struct FirstArgOf : FirstArgOf<decltype(&F::operator())>
    {
    };
    template <class R, class A>
    struct FirstArgOf<R (*)(A)>
    {
        using type = std::decay_t<A>;
    };
    template <class R, class C, class A>
    struct FirstArgOf<R (C::*)(A) const>
    {
        using type = std::decay_t<A>;
    };
    template <class R, class C, class A>
    struct FirstArgOf<R (C::*)(A)>
    {
        using type = std::decay_t<A>;
    };
    template <class F>
    using FirstArg = typename FirstArgOf<std::decay_t<F>>::type;

    void Set(std::string a_name, EKind a_kind, Callable a_callable);

    std::vector<Entry> m_entries;
};

}  // namespace engine
