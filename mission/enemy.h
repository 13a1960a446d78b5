#pragma once
// A character that UI controls or animation events can kill outright: Kill() makes its animator
// play the state "Passive kill" at once (also the named operation "Kill"). IsKilled is a plain
// flag that nothing in the game reads or writes.
//
// Before the first frame: anim = the Animator on this node. Main thread only.

#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace engine
{
class Animator;
}  // namespace engine

class enemy : public engine::Component
{
public:
    void OnCreate() override;
    void OnStart() override;

    void Kill();

    bool IsKilled() const { return m_isKilled; }
    void SetIsKilled(bool a_killed) { m_isKilled = a_killed; }

    engine::Handle<engine::Animator> anim;

private:
    bool m_isKilled = false;
};
