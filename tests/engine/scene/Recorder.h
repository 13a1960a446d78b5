#pragma once
// A component that appends "name.Hook" (and the frame phase where a test asks for it) to a shared
// list for every hook call, so tests can compare call orders as plain string lists.

#include <functional>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/World.h"

namespace scenetest
{

class Recorder : public engine::Component
{
public:
    Recorder(std::vector<std::string>& a_log, std::string a_name, bool a_withPhase = false)
        : m_log(&a_log), m_name(std::move(a_name)), m_withPhase(a_withPhase)
    {
    }

    // Runs inside the named hook after it is recorded (to add or destroy things mid-frame).
    std::function<void(Recorder&)> m_onUpdate;
    std::function<void(Recorder&)> m_onPhysicsStep;

    void OnCreate() override { Write("OnCreate"); }
    void OnEnable() override { Write("OnEnable"); }
    void OnStart() override { Write("OnStart"); }
    void OnPhysicsStep() override
    {
        Write("OnPhysicsStep");
        if (m_onPhysicsStep)
        {
            m_onPhysicsStep(*this);
        }
    }
    void OnUpdate() override
    {
        Write("OnUpdate");
        if (m_onUpdate)
        {
            m_onUpdate(*this);
        }
    }
    void OnRootMotion() override { Write("OnRootMotion"); }
    void OnAfterAnimation() override { Write("OnAfterAnimation"); }
    void OnDisable() override { Write("OnDisable"); }
    void OnDestroy() override { Write("OnDestroy"); }

    void Write(const std::string& a_hook)
    {
        std::string line = m_name + "." + a_hook;
        if (m_withPhase)
        {
            line = std::string(engine::FramePhaseName(GetWorld().Phase())) + " " + line;
        }
        m_log->push_back(std::move(line));
    }

private:
    std::vector<std::string>* m_log;
    std::string m_name;
    bool m_withPhase;
};

}  // namespace scenetest
