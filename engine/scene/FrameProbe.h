#pragma once
// An engine component that writes one trace line (World::Trace) per hook call, to show the frame
// order. Its authored fields choose what it logs and what it does to exercise the lifecycle.
//
// Line format: "frame F | PHASE | NODE | COMPONENT | WHAT", where PHASE carries "#k" for the
// k-th physics step of the frame and COMPONENT is "FrameProbe" or "FrameProbe(label)".

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"

namespace engine
{

class World;

// The trace line for a_what at the world's current frame and phase.
std::string FormatFrameLine(const World& a_world, std::string_view a_node, std::string_view a_component,
                            std::string_view a_what);

class FrameProbe : public Component
{
public:
    FrameProbe() = default;
    FrameProbe(std::string a_label, std::vector<std::string> a_hooks)
        : m_label(std::move(a_label)), m_hooks(std::move(a_hooks))
    {
    }

    // Shown after the type name; empty shows the bare type.
    std::string m_label;
    // Hook names to log ("OnUpdate", ..., "Sequence" for sequence resumptions, "Probe" for the
    // delayed call); empty logs every hook. Unknown names are warned about on creation.
    std::vector<std::string> m_hooks;
    // > 0: OnStart starts a sequence that waits this long, logs "sequence resumed", and repeats.
    float m_sequenceSeconds = 0.0f;
    // >= 0: OnStart schedules a delayed call of the operation "Probe" after this many seconds.
    float m_delayedCallSeconds = -1.0f;
    // In OnUpdate of this frame (1-based; 0 never): add another FrameProbe to this node.
    int m_spawnOnFrame = 0;
    // In OnUpdate of this frame (0 never): destroy this component.
    int m_destroyOnFrame = 0;

    static void DescribeFields(FieldList& a_fields);

    void OnCreate() override;
    void OnEnable() override;
    void OnStart() override;
    void OnPhysicsStep() override;
    void OnUpdate() override;
    void OnRootMotion() override;
    void OnAfterAnimation() override;
    void OnTriggerEnter(Collider& a_other) override;
    void OnTriggerStay(Collider& a_other) override;
    void OnTriggerExit(Collider& a_other) override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Write(std::string_view a_hook, std::string_view a_what = {});
    Sequence Repeat();
};

}  // namespace engine
