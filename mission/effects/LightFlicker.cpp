/*
 * Varies a light's intensity through a chain of linear eases. OnCreate takes the light's own level
 * as the first start, and Step, run there and on each physics step, advances the clock, blends and
 * sets up the next ease on arrival. The first target is the initial value of _targetIntensity, not
 * a random draw.
 */
#include "mission/effects/LightFlicker.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/scene/Node.h"

void LightFlicker::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("MinLightIntensity", &LightFlicker::MinLightIntensity);
    a_fields.Add("MaxLightIntensity", &LightFlicker::MaxLightIntensity);
    a_fields.Add("AccelerateTime", &LightFlicker::AccelerateTime);
}

void LightFlicker::OnCreate()
{
    _lt = GetComponent<engine::Light>();
    if (_lt.Get() == nullptr)
    {
        engine::Log::Error("LightFlicker on " + GetNode().Name() + ": no Light on the object");
        SetEnabled(false);
        return;
    }
    _lastIntensity = _lt->m_intensity;
    Step();
}

void LightFlicker::OnPhysicsStep()
{
    Step();
}

void LightFlicker::Step()
{
    engine::Light* light = _lt.Get();
    if (light == nullptr)
    {
        return;
    }
    _timePassed += GetTime().DeltaTime();
    // A zero time would divide 0 by 0 on a zero-length step; it means "at once".
    const float t = AccelerateTime > 0.0f ? _timePassed / AccelerateTime : 1.0f;
    // With AccelerateTime 0.15, a start of 0.6 and a target of 1.0, 0.05 s gives t = 1/3 and an
    // intensity of about 0.73.
    light->m_intensity = engine::Lerp(_lastIntensity, _targetIntensity, t);
    if (std::abs(light->m_intensity - _targetIntensity) < Tolerance)
    {
        // The next ease starts from the level just reached, so the brightness doesn't jump when
        // the target changes.
        _lastIntensity = light->m_intensity;
        _targetIntensity = engine::Random::Global().Range(MinLightIntensity, MaxLightIntensity);
        _timePassed = 0.0f;
    }
}
