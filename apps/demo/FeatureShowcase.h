#pragma once
// What the demo shows beyond the search: idle sets while standing, a loop blend over the
// walk-to-run blend space steered by the asked speed, and an upper-body wave on an animation
// layer, with their figures.
//
// Per character, FeatureShowcase follows the stick timeline's "blend" and "wave" switches: while
// "blend" holds, the animator loop-blends the blend space whose clip 0 is "blend_walk" with the
// position (asked speed - 1.4) / 1.8 m/s along x. The blend space only walks straight ahead, so
// the loop blend begins once the character faces within k_blendMaxAngle of the stick, and the
// stick then asks for its length along the character's facing (SteeredStick); while "wave"
// holds, the wave clip ("wave" unless named otherwise) plays on a layer masked to the spine and
// everything below it (arms, head), fading in and out over 1 / k_waveFadeRate seconds and
// restarting when it ends. A database without those clips shows
// neither (the switches are ignored).
//
// Figures (character 0's trace):
//   stand sections  per standing held section: when the character came to rest (HeldSections),
//                   when the animator entered idle, both from the section's start, and how many
//                   secondary idles began in it
//   blend speed     |asked - achieved| horizontal speed over the loop-blend frames from
//                   k_blendSettle seconds after it began, mean and max, m/s
//   wave            seconds the wave layer was at full weight while the character moved faster
//                   than 0.5 m/s, and the highest the right hand rose over the head while the
//                   stick asked for the wave
// Single-threaded; main thread.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "apps/demo/DemoCharacter.h"
#include "apps/demo/HeldSections.h"
#include "apps/demo/StickTimeline.h"

namespace engine
{
class BodyMask;
class Clip;
}  // namespace engine

namespace Orvo
{
class OrvoAnimator;
class OrvoAnimData;
}  // namespace Orvo

namespace orvodemo
{

struct StandFigures
{
    std::string label;
    float start = 0.0f;
    float end = 0.0f;
    double restAfterS = 0.0;  // NaN when never at rest
    double idleAfterS = 0.0;  // NaN when the animator never entered idle
    int secondaryIdles = 0;
};

struct ShowcaseFigures
{
    std::vector<StandFigures> stands;
    int blendFrames = 0;            // measured loop-blend frames
    double blendAskedMinMps = 0.0;  // NaN without frames
    double blendAskedMaxMps = 0.0;
    double blendSpeedErrorMeanMps = 0.0;
    double blendSpeedErrorMaxMps = 0.0;
    double waveWalkingS = 0.0;
    double waveHandAboveHeadMaxM = 0.0;  // over the frames that ask for the wave; NaN without any
};

class FeatureShowcase
{
public:
    static constexpr float k_waveFadeRate = 4.0f;  // layer weight per second
    static constexpr float k_blendSettle = 0.5f;   // seconds
    static constexpr float k_blendSlowest = 1.4f;  // m/s at x = 0
    static constexpr float k_blendRange = 1.8f;    // m/s from x = 0 to x = 1
    static constexpr float k_blendMaxAngle = 25.0f;  // degrees

    // The wave plays the database clip named a_waveClip; an empty name leaves it out (to compare
    // the legs with and without it).
    FeatureShowcase(Orvo::OrvoAnimator& a_animator, const Orvo::OrvoAnimData& a_data,
                    const engine::Skeleton& a_skeleton, const std::string& a_waveClip);
    ~FeatureShowcase();

    // The stick to feed the trajectory generator this frame.
    engine::Vec2 SteeredStick(const StickSample& a_sample) const;
    // Steers the loop blend and the wave for the frame about to be played.
    void BeforeFrame(const StickSample& a_sample, float a_maxSpeed);
    bool InLoopBlend() const;
    // The wave layer's weight (0 without one).
    float WaveWeight() const;

    static ShowcaseFigures Measure(std::span<const HeldSection> a_sections,
                                   std::span<const FrameTrace> a_trace);

private:
    void UpdateWave(bool a_wanted);

    Orvo::OrvoAnimator& m_animator;
    int m_blendSpace = -1;
    std::shared_ptr<const engine::Clip> m_wave;
    std::shared_ptr<const engine::BodyMask> m_upperBody;
    int m_waveLayer = -1;
    bool m_waving = false;  // the clip plays and is not yet fading out
};

}  // namespace orvodemo
