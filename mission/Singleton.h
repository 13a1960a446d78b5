#pragma once
// Singleton<T>: a component base that makes the scene's one T reachable from anywhere.
//
// Instance(world): the stored instance when it is still alive and in that World; otherwise the
// first T in the scene (active nodes, creation order), which is stored; when there is none, a
// new node "[SINGLETON " + T's registered type name + "]" with a new T, stored and returned. A
// created instance lives until the scene is unloaded. The stored slot is a weak reference, so
// once the scene is reloaded (or another World asks) the old instance reads as gone and the
// scene is searched again: no stale object is ever returned.
//
// T derives from Singleton<T> and is registered with the ComponentRegistry (for the name).
// Main thread only.

#include <string>
#include <typeindex>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

template <class T>
class Singleton : public engine::Component
{
public:
    static T* Instance(engine::World& a_world)
    {
        T* stored = _instance.Get();
        if (stored != nullptr && &stored->GetWorld() == &a_world && !stored->IsPendingDestroy())
        {
            return stored;
        }
        T* found = a_world.template FindFirst<T>();
        if (found == nullptr)
        {
            const engine::ComponentType* type = engine::ComponentRegistry::Find(std::type_index(typeid(T)));
            const std::string name = type != nullptr ? type->name : std::string(typeid(T).name());
            found = &a_world.CreateNode("[SINGLETON " + name + "]").template AddComponent<T>();
        }
        _instance = found;
        return found;
    }

private:
    static inline engine::Handle<T> _instance;
};
