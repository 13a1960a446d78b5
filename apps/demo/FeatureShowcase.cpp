/*
 * Plays a loop blend and a masked wave clip on one character's animator, and turns a recorded
 * trace into figures about them. The constructor looks up the blend space, clip and joint mask
 * once; whatever it does not find stays unset, and the per-frame code then leaves that feature
 * alone. SteeredStick and BeforeFrame both depend on InLoopBlend, and BeforeFrame is what starts
 * and ends that state, so the stick starts to follow the facing only once BeforeFrame has begun a
 * blend. Measure is static and works from the trace and sections alone, without the animator.
 */
#include "apps/demo/FeatureShowcase.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "animation/core/OrvoAnimator.h"
#include "animation/core/OrvoLayer.h"
#include "animation/records/OrvoAnimData.h"
#include "engine/animation/BodyMask.h"
#include "engine/animation/Clip.h"
#include "engine/core/Mathf.h"
#include "engine/scene/Node.h"

namespace orvodemo
{

FeatureShowcase::FeatureShowcase(Orvo::OrvoAnimator& a_animator, const Orvo::OrvoAnimData& a_data,
                                 const engine::Skeleton& a_skeleton, const std::string& a_waveClip)
    : m_animator(a_animator)
{
    // Only clip 0 of a blend space is tested, after its id is checked against the clip list. The
    // loop does not stop at a match, so the last matching blend space wins.
    for (std::size_t i = 0; i < a_data.BlendSpaces.size(); ++i)
    {
        const std::vector<std::int32_t>& clips = a_data.BlendSpaces[i].ClipIds;
        if (!clips.empty() && clips[0] >= 0 && static_cast<std::size_t>(clips[0]) < a_data.Clips.size() &&
            a_data.Clips[static_cast<std::size_t>(clips[0])]->Name() == "blend_walk")
        {
            m_blendSpace = static_cast<int>(i);
        }
    }
    const int spine = a_skeleton.HumanJoint(engine::EHumanBone::Spine);
    // Returning here leaves the clip and the mask null, which makes UpdateWave return at once and
    // keeps WaveWeight at 0.
    if (a_waveClip.empty() || spine < 0)
    {
        return;
    }
    for (const std::shared_ptr<const engine::Clip>& clip : a_data.Clips)
    {
        if (clip != nullptr && clip->Name() == a_waveClip)
        {
            m_wave = clip;
        }
    }
    // The mask starts with every joint excluded, so only the spine's subtree is added and the legs
    // stay with the motion below the layer.
    auto mask = std::make_shared<engine::BodyMask>(a_skeleton.JointCount(), false);
    mask->IncludeSubtree(a_skeleton, spine);
    m_upperBody = std::move(mask);
}

FeatureShowcase::~FeatureShowcase() = default;

// Read from the animator instead of a flag kept here, so if the animator leaves the state for its
// own reasons while the switch is held, BeforeFrame sees it and tries to begin again.
bool FeatureShowcase::InLoopBlend() const
{
    return m_animator.CurrentStateId() == static_cast<std::uint32_t>(Orvo::EOrvoStates::LoopBlend);
}

float FeatureShowcase::WaveWeight() const
{
    const Orvo::OrvoLayer* layer = m_waveLayer >= 0 ? m_animator.GetLayer(m_waveLayer) : nullptr;
    return layer != nullptr ? layer->Weight() : 0.0f;
}

engine::Vec2 FeatureShowcase::SteeredStick(const StickSample& a_sample) const
{
    if (!a_sample.blend || !InLoopBlend())
    {
        return a_sample.stick;
    }
    // The ground-plane facing maps x to x and z to y. A stick of length 0.5 on a character facing
    // +x becomes (0.5, 0): the asked speed is kept and only the direction is replaced.
    const engine::Vec3 forward = m_animator.GetNode().Forward().Horizontal().Normalized();
    return engine::Vec2(forward.x, forward.z) * a_sample.stick.Length();
}

void FeatureShowcase::BeforeFrame(const StickSample& a_sample, float a_maxSpeed)
{
    // The switches are read as levels, not edges, so one already held while the animator is
    // uninitialized takes effect on the first frame after it is ready.
    if (!m_animator.IsInitialized())
    {
        return;
    }
    if (m_blendSpace >= 0)
    {
        const float asked = a_sample.stick.Length() * a_maxSpeed;
        // An asked speed of 2.3 m/s gives (2.3 - 1.4) / 1.8 = 0.5; speeds below 1.4 clamp to 0 and
        // speeds above 3.2 clamp to 1.
        const float x = engine::Clamp01((asked - k_blendSlowest) / k_blendRange);
        if (a_sample.blend && !InLoopBlend())
        {
            // The blend space only walks ahead: it begins once the character faces the stick.
            const engine::Vec3 forward = m_animator.GetNode().Forward().Horizontal().Normalized();
            const engine::Vec2 stick = a_sample.stick.Normalized();
            // The dot product of two unit vectors is the cosine of the angle between them, and a
            // larger cosine means a smaller angle, hence >=. The limit of 25 degrees is about
            // 0.906. Until it is met the test repeats each frame while normal stick control turns
            // the character.
            if (forward.x * stick.x + forward.z * stick.y >= std::cos(k_blendMaxAngle * engine::k_deg2Rad))
            {
                m_animator.BeginLoopBlend(m_blendSpace, x, 0.0f);
            }
        }
        else if (a_sample.blend)
        {
            // The angle is not tested again once the blend runs, since SteeredStick then points
            // the stick along the facing anyway.
            m_animator.SetBlendSpacePosition(x, 0.0f);
        }
        else if (InLoopBlend())
        {
            m_animator.EndLoopBlend();
        }
    }
    UpdateWave(a_sample.wave);
}

void FeatureShowcase::UpdateWave(bool a_wanted)
{
    if (m_wave == nullptr)
    {
        return;
    }
    // The layer is added once, on the first call, whether or not the wave is wanted yet; later
    // waves reuse its index.
    if (m_waveLayer < 0)
    {
        m_waveLayer = m_animator.AddLayer(m_wave, 0.0f, false, m_upperBody);
    }
    Orvo::OrvoLayer* layer = m_animator.GetLayer(m_waveLayer);
    if (layer == nullptr)
    {
        return;
    }
    const float fade = 1.0f / k_waveFadeRate;
    // Tested before the switch, so a held wave also fades out at the clip's end. At 4 weight units
    // per second the fade takes 0.25 s and begins with that much of the clip left.
    if (m_waving && layer->TimeRemaining() <= fade)
    {
        // Out in time to be gone as the clip ends.
        m_animator.BlendOutLayer(m_waveLayer, k_waveFadeRate, 0.0f);
        m_waving = false;
    }
    else if (!m_waving && a_wanted && layer->Weight() <= 0.0f)
    {
        m_animator.SetLayerClip(m_waveLayer, m_wave, m_upperBody, 0.0f, 0.0f);
        m_animator.BlendInLayer(m_waveLayer, k_waveFadeRate, 1.0f);
        m_waving = true;
    }
    else if (m_waving && !a_wanted)
    {
        m_animator.BlendOutLayer(m_waveLayer, k_waveFadeRate, 0.0f);
        m_waving = false;
    }
}

ShowcaseFigures FeatureShowcase::Measure(std::span<const HeldSection> a_sections,
                                         std::span<const FrameTrace> a_trace)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    ShowcaseFigures figures;
    for (const HeldSection& section : a_sections)
    {
        if (!section.standing)
        {
            continue;
        }
        StandFigures stand;
        stand.label = section.label;
        stand.start = section.start;
        stand.end = section.end;
        stand.restAfterS = section.restAfterS;
        stand.idleAfterS = nan;
        bool wasSecondary = false;
        for (const FrameTrace& f : a_trace)
        {
            // A frame's time is the end of its step, so the section covers (start, end]: a frame
            // ending exactly at the start belongs to what came before.
            if (f.time <= section.start || f.time > section.end)
            {
                continue;
            }
            if (f.idle && std::isnan(stand.idleAfterS))
            {
                stand.idleAfterS = f.time - section.start;
            }
            // Counts rising edges: off, on, on, off, on gives 2. A secondary idle already running
            // in the section's first frame counts as one.
            if (f.secondaryIdle && !wasSecondary)
            {
                ++stand.secondaryIdles;
            }
            wasSecondary = f.secondaryIdle;
        }
        figures.stands.push_back(stand);
    }

    double errorSum = 0.0;
    figures.blendSpeedErrorMaxMps = 0.0;
    figures.blendAskedMinMps = std::numeric_limits<double>::infinity();
    figures.blendAskedMaxMps = -std::numeric_limits<double>::infinity();
    float blendSince = -1.0f;
    figures.waveHandAboveHeadMaxM = nan;
    // Starts at 1 because each frame's duration is the difference to the one before; frame 0
    // therefore enters none of the figures below.
    for (std::size_t i = 1; i < a_trace.size(); ++i)
    {
        const FrameTrace& f = a_trace[i];
        const float dt = f.time - a_trace[i - 1].time;
        if (f.waveWeight >= 0.999f && f.speed > 0.5f)
        {
            figures.waveWalkingS += dt;
        }
        if (f.waveAsked)
        {
            // fmax ignores a NaN operand, so the first measured height replaces the NaN start
            // value, and NaN remains only if the wave was never asked for.
            figures.waveHandAboveHeadMaxM = std::fmax(figures.waveHandAboveHeadMaxM, f.handAboveHead);
        }
        if (!f.loopBlend)
        {
            blendSince = -1.0f;
            continue;
        }
        if (blendSince < 0.0f)
        {
            blendSince = f.time;
        }
        // Each new blend restarts the settling time. If its first frame is at 3.0 s, a frame at
        // 3.4 s is skipped and one at 3.5 s is measured.
        if (f.time - blendSince < k_blendSettle)
        {
            continue;
        }
        const double error = std::fabs(static_cast<double>(f.askedSpeed) - f.speed);
        errorSum += error;
        figures.blendSpeedErrorMaxMps = std::max(figures.blendSpeedErrorMaxMps, error);
        figures.blendAskedMinMps = std::min(figures.blendAskedMinMps, static_cast<double>(f.askedSpeed));
        figures.blendAskedMaxMps = std::max(figures.blendAskedMaxMps, static_cast<double>(f.askedSpeed));
        ++figures.blendFrames;
    }
    if (figures.blendFrames > 0)
    {
        figures.blendSpeedErrorMeanMps = errorSum / figures.blendFrames;
    }
    else
    {
        // Without measured frames the minimum and maximum would still hold their infinite start
        // values, so all four figures become NaN.
        figures.blendSpeedErrorMeanMps = figures.blendSpeedErrorMaxMps = nan;
        figures.blendAskedMinMps = figures.blendAskedMaxMps = nan;
    }
    return figures;
}

}  // namespace orvodemo
