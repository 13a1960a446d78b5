#pragma once
// A lamp whose intensity wanders: it eases linearly from the last level to a random target over
// AccelerateTime, then picks the next target in [MinLightIntensity, MaxLightIntensity].
//
// On creation: _lt = the Light on this node, _lastIntensity = its intensity, and one step at
// once (with the frame delta). Each physics step: _timePassed += the step's delta; intensity =
// lerp(_lastIntensity, _targetIntensity, clamp01(_timePassed / AccelerateTime)); once within
// Tolerance of the target, that level becomes _lastIntensity, a new target is drawn from
// engine::Random::Global() and _timePassed restarts at 0. An AccelerateTime of 0 or less reaches
// the target in one step. Without a Light on its node: one error, and the component disables
// itself.
//
// Authored fields: MinLightIntensity (0.6), MaxLightIntensity (1), AccelerateTime (0.15 s).
// Main thread only.

#include "engine/render/Light.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

class LightFlicker : public engine::Component
{
public:
    static constexpr float Tolerance = 0.0001f;

    static void DescribeFields(engine::FieldList& a_fields);

    void OnCreate() override;
    void OnPhysicsStep() override;

    float MinLightIntensity = 0.6f;
    float MaxLightIntensity = 1.0f;
    float AccelerateTime = 0.15f;

    float _targetIntensity = 1.0f;
    float _lastIntensity = 1.0f;
    float _timePassed = 0.0f;
    engine::Handle<engine::Light> _lt;

private:
    void Step();
};
