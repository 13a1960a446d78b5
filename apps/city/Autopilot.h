#pragma once
// The city level's autopilot: an input device that plays the player through a timeline of
// steps, closing the loop on where the player is (as a person at the controls would), so the
// same timeline works whatever the frame times and small differences in the walk.
//
// Timeline file (JSON):
//   {"steps": [
//     {"go": [x, z], "stick": 0.6, "within": 0.5, "say": "to the crossing"},
//     {"green": true},                  wait until a pedestrians' lamp is green
//     {"press": "Interact"},            hold a named button for two frames
//     {"wait": 1.5},                    seconds without input
//     {"tap": "SelectWeapon", "arg": 1} a touch on a HUD button: calls the named operation, with
//                                       its whole-number argument, on the object tagged
//                                       "GlobalManager" (the weapon wheel's buttons)
//   ]}
// "go" walks the player toward the point (x, z), metres, with the stick at "stick" (0..1,
// default 0.6) in the direction of the point as the main camera sees it, until the player is
// within "within" metres (default 0.5) horizontally; it gives up after "timeout" seconds (default
// 60) and reports it. Every step may carry "say": a line for the mission log when it starts.
// Loading checks everything and logs one error naming the file and the step: "Autopilot '<file>':
// step N: <problem>".
//
// Sample() reads the world as the previous frame left it. Main thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Vec3.h"
#include "engine/input/IInputDevice.h"

namespace engine
{
class World;
}

namespace orvocity
{

class Autopilot : public engine::IInputDevice
{
public:
    struct Step
    {
        enum class EKind
        {
            Go,
            Green,
            Press,
            Wait,
            Tap,
        };
        EKind kind = EKind::Wait;
        engine::Vec3 target;
        float stick = 0.6f;
        float within = 0.5f;
        float seconds = 0.0f;  // wait; go: the timeout
        std::string button;    // press: the button; tap: the operation
        int argument = 0;
        std::string say;
    };
    using Sink = std::function<void(const std::string&, const std::string&)>;

    // Null after one error line.
    static std::unique_ptr<Autopilot> Load(const std::filesystem::path& a_file);

    void Attach(engine::World& a_world, Sink a_sink);
    // Starts the timeline again from its first step (after a restart).
    void Reset();
    bool Finished() const { return m_step >= m_steps.size(); }
    std::size_t StepIndex() const { return m_step; }

    void Sample(std::uint64_t a_frame, engine::InputState& a_state) override;
    bool DeclaresButton(std::string_view a_name) const override;
    bool DeclaresAxis(std::string_view a_name) const override;

private:
    void Begin();
    bool PedestrianGreen() const;

    std::vector<Step> m_steps;
    engine::World* m_world = nullptr;
    Sink m_sink;
    std::size_t m_step = 0;
    bool m_begun = false;
    double m_stepStart = 0.0;
    int m_pressFrames = 0;
};

}  // namespace orvocity
