#pragma once
// The demo input's slide and jump on character 0: their event definitions (slide.json and
// jump.json in a folder, data/demo/events by default) handed to the ExampleDemoInput, and what
// each press of Left Control or Space led to, watched through the animator after every frame:
//   - whether the action's event played;
//   - at its contact (the jump's landing), how far the root came down from the asked point (the
//     ground the demo input's downward ray found);
//   - the capsule's lowest height while it played (the slide halves it);
//   - the time from the press to the animator's return to motion matching.
// A database without an event of the definition's name leaves that action out (one line on
// stdout, not an error: the mocap database has neither). Main thread only.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Vec3.h"

namespace Orvo
{
class OrvoAnimData;
class OrvoAnimator;
class OrvoEventDefinition;
}  // namespace Orvo

namespace engine
{
class CapsuleController;
class Node;
}  // namespace engine

namespace orvodemo
{

struct StickSample;

struct ActionFigures
{
    std::string action;  // "slide" or "jump"
    double pressedS = 0.0;
    bool entered = false;
    // The root against the asked root position at the contact (the jump: the ground point the
    // demo input's ray found): nearest horizontal distance up to the frame the contact is passed,
    // and the root's height above it on the nearest frame. NaN when the action asks for no contact (the
    // slide) or the event never reached it.
    double contactErrorM = 0.0;
    double contactHeightErrorM = 0.0;
    // At the event's first frame, how far the animation's own contact lay from the asked one.
    double warpAskedM = 0.0;
    double capsuleHeightMinM = 0.0;
    double backToMatchingS = 0.0;  // NaN when the event had not ended by the end of the run
};

class DemoActions
{
public:
    // Loads the two definitions from a_folder and resolves them against a_data; false after one
    // line on stderr when a file is missing or invalid.
    static bool Load(const std::filesystem::path& a_folder, const std::shared_ptr<Orvo::OrvoAnimData>& a_data,
                     std::shared_ptr<Orvo::OrvoEventDefinition>& a_slide,
                     std::shared_ptr<Orvo::OrvoEventDefinition>& a_jump);

    // Gives the definitions to the ExampleDemoInput on a_character (or below it) and watches
    // the animator there.
    DemoActions(engine::Node& a_character, std::shared_ptr<Orvo::OrvoEventDefinition> a_slide,
                std::shared_ptr<Orvo::OrvoEventDefinition> a_jump);

    // After each frame, with the keys that frame ran with and the time at its end.
    void AfterFrame(double a_time, const StickSample& a_keys);
    const std::vector<ActionFigures>& Figures() const { return m_figures; }

private:
    Orvo::OrvoAnimator* m_animator = nullptr;
    engine::CapsuleController* m_capsule = nullptr;
    bool m_hasSlide = false;
    bool m_hasJump = false;
    bool m_slideHeld = false;
    bool m_jumpHeld = false;
    std::vector<ActionFigures> m_figures;
    // The action being watched (the last one pressed) while its event has not ended.
    bool m_watching = false;
    bool m_contactPassed = false;
    engine::Vec3 m_desired;  // the asked root position at the contact
};

}  // namespace orvodemo
