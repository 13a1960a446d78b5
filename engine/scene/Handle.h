#pragma once
// Weak references to nodes and components.
//
// Every scene object owns a small shared token that says whether the object still exists. A
// Handle keeps the token alive, never the object: once the object is really destroyed (at the
// end of the frame in which Destroy was asked for, or when its World goes away) the handle reads
// as none. Handles may point at a component through one of its interfaces
// (Handle<IOrvoTrajectory>); the interface must be polymorphic.
//
// Main thread only. Copying a handle is cheap (one shared count).

#include <memory>
#include <type_traits>

namespace engine
{

class Node;
class Component;

// Shared between an object and the handles to it. Cleared by the object's destructor.
struct LifeToken
{
    bool alive = true;
};

// Implemented by Node and Component: gives access to the token that handles share.
class ILifetime
{
public:
    virtual ~ILifetime() { m_lifeToken->alive = false; }
    const std::shared_ptr<LifeToken>& GetLifeToken() const { return m_lifeToken; }

protected:
    ILifetime() = default;
    // A copied object is a different object: it gets its own token.
    ILifetime(const ILifetime&) : m_lifeToken(std::make_shared<LifeToken>()) {}
    ILifetime& operator=(const ILifetime&) { return *this; }

private:
    std::shared_ptr<LifeToken> m_lifeToken = std::make_shared<LifeToken>();
};

template <class T>
class Handle
{
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    // A handle to a live object (or none for nullptr). T may be Node, a component type or an
    // interface that a component implements.
    Handle(T* a_object) { Reset(a_object); }

    // Converts between related types (derived to base; base to derived is Cast).
    template <class U>
    requires std::is_convertible_v<U*, T*> Handle(const Handle<U>& a_other)
        : m_token(a_other.m_token), m_object(a_other.m_object)
    {
    }

    // The object, or nullptr once it has been destroyed.
    T* Get() const { return m_token && m_token->alive ? m_object : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool IsValid() const { return Get() != nullptr; }

    void Reset(T* a_object = nullptr)
    {
        m_object = a_object;
        m_token.reset();
        if (a_object == nullptr)
        {
            return;
        }
        if constexpr (std::is_base_of_v<ILifetime, T>)
        {
            m_token = a_object->GetLifeToken();
        }
        else
        {
            static_assert(std::is_polymorphic_v<T>,
                          "Handle<T> to an interface needs a polymorphic interface");
            if (const auto* life = dynamic_cast<const ILifetime*>(a_object))
            {
                m_token = life->GetLifeToken();
            }
            else
            {
                m_object = nullptr;
            }
        }
    }

    // The same object seen as U (dynamic_cast); none when it is not a U.
    template <class U>
    Handle<U> Cast() const
    {
        return Handle<U>(dynamic_cast<U*>(Get()));
    }

    // Two handles are equal when they point at the same object (or are both none).
    friend bool operator==(const Handle& a_a, const Handle& a_b) { return a_a.Get() == a_b.Get(); }
    friend bool operator==(const Handle& a_a, const T* a_b) { return a_a.Get() == a_b; }

private:
    template <class U>
    friend class Handle;

    std::shared_ptr<LifeToken> m_token;
    T* m_object = nullptr;
};

}  // namespace engine
