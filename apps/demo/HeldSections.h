#pragma once
// "Held sections" of a demo run: each stretch of the stick timeline in which the stick stays the
// same for at least k_minHeld seconds, with the speed asked and the speed achieved, and for a
// released stick whether (and how soon) the character came to rest.
//
//   moving section   asked and achieved are the mean desired and achieved horizontal speeds
//                    after the section's first second (k_settle); a section too short for that
//                    is measured over its last k_minWindow seconds
//   standing section restAfter is the time from the section's start until the character's speed
//                    (averaged over k_speedWindow) stays below k_restSpeed to the section's end;
//                    NaN when it never does
// Times are simulated seconds of character 0's trace; single-threaded.

#include <span>
#include <string>
#include <vector>

#include "apps/demo/DemoCharacter.h"
#include "apps/demo/StickTimeline.h"

namespace orvodemo
{

struct HeldSection
{
    std::string label;
    float start = 0.0f;
    float end = 0.0f;
    bool standing = false;
    double askedMps = 0.0;
    double achievedMps = 0.0;  // NaN when no frame falls in the measured window
    double restAfterS = 0.0;   // standing sections only; NaN when never at rest
};

class HeldSections
{
public:
    static constexpr float k_minHeld = 1.0f;
    static constexpr float k_settle = 1.0f;
    static constexpr float k_minWindow = 0.2f;
    static constexpr float k_speedWindow = 0.1f;
    static constexpr float k_restSpeed = 0.05f;

    static std::vector<HeldSection> Measure(const StickTimeline& a_stick, std::span<const FrameTrace> a_trace);
};

}  // namespace orvodemo
