/*
 * Plays a scripted list of steps as if it were a player's input. Load checks a JSON file in full
 * before it hands out a pilot, and Attach supplies the world to act in and a sink for messages.
 * After that, each Sample call clears the controls and works on the current step, which either
 * holds the frame by returning or ends and lets the next one begin at once. The step index, its
 * start time and the count of pressed frames are the state carried between calls, and Reset sends
 * the script back to its first step.
 */
#include "apps/city/Autopilot.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "apps/common/PlotKit.h"
#include "engine/core/FileContents.h"
#include "engine/core/JsonText.h"
#include "engine/core/Log.h"
#include "engine/input/InputState.h"
#include "engine/render/Camera.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "traffic/ViewPeopleSemaphore.h"

namespace orvocity
{
namespace
{
// This one list decides which names "press" accepts, which buttons are declared and which are
// released at the start of each sample, so a new button needs adding only here.
constexpr const char* k_buttons[] = {"Crouch", "DragBody", "Melee",    "PickUp",  "Jump",
                                     "Fire2",  "Disguise", "Interact", "Holster", "Reload"};

// The range is checked as a double before narrowing, and a_out is written only on success.
// Infinities and NaN are refused.
bool Number(const nlohmann::json& a_value, float a_min, float a_max, float& a_out)
{
    if (!a_value.is_number())
    {
        return false;
    }
    const double v = a_value.get<double>();
    if (!std::isfinite(v) || v < a_min || v > a_max)
    {
        return false;
    }
    a_out = static_cast<float>(v);
    return true;
}

// One step from its JSON, or a reason in a_why.
bool ReadStep(const nlohmann::json& a_json, Autopilot::Step& a_step, std::string& a_why)
{
    using EKind = Autopilot::Step::EKind;
    if (!a_json.is_object())
    {
        a_why = "not an object";
        return false;
    }
    // Exactly one kind must be present; the branches below rely on it.
    int kinds = 0;
    for (const char* key : {"go", "green", "press", "wait", "tap"})
    {
        kinds += a_json.contains(key) ? 1 : 0;
    }
    if (kinds != 1)
    {
        a_why = "needs exactly one of \"go\", \"green\", \"press\", \"wait\", \"tap\"";
        return false;
    }
    // Refusing unknown names means a misspelt optional field stops the load instead of silently
    // leaving a default in place.
    for (const auto& [key, value] : a_json.items())
    {
        if (key != "go" && key != "green" && key != "press" && key != "wait" && key != "tap" &&
            key != "arg" && key != "stick" && key != "within" && key != "timeout" && key != "say")
        {
            a_why = "unknown field \"" + key + "\"";
            return false;
        }
    }
    if (a_json.contains("say"))
    {
        if (!a_json["say"].is_string())
        {
            a_why = "\"say\" is not a string";
            return false;
        }
        a_step.say = a_json["say"].get<std::string>();
    }
    if (a_json.contains("go"))
    {
        const nlohmann::json& go = a_json["go"];
        float x = 0.0f;
        float z = 0.0f;
        // The size is tested before the elements are read, so a short array is refused without
        // being indexed.
        if (!go.is_array() || go.size() != 2 || !Number(go[0], -1e4f, 1e4f, x) ||
            !Number(go[1], -1e4f, 1e4f, z))
        {
            a_why = "\"go\" is not [x, z] in metres";
            return false;
        }
        a_step.kind = EKind::Go;
        a_step.target = {x, 0.0f, z};
        // For "go" this field is the time limit, 60 s unless "timeout" replaces it; for "wait" the
        // same field is the duration.
        a_step.seconds = 60.0f;
        if ((a_json.contains("stick") && !Number(a_json["stick"], 0.05f, 1.0f, a_step.stick)) ||
            (a_json.contains("within") && !Number(a_json["within"], 0.05f, 100.0f, a_step.within)) ||
            (a_json.contains("timeout") && !Number(a_json["timeout"], 0.1f, 3600.0f, a_step.seconds)))
        {
            a_why =
                "\"stick\" must be in [0.05, 1], \"within\" in [0.05, 100] m, \"timeout\" in [0.1, 3600] s";
            return false;
        }
        return true;
    }
    // "go" has already returned, so any of these fields here belongs to a step of another kind.
    if (a_json.contains("stick") || a_json.contains("within") || a_json.contains("timeout"))
    {
        a_why = "\"stick\", \"within\" and \"timeout\" belong to \"go\"";
        return false;
    }
    if (a_json.contains("arg") && !a_json.contains("tap"))
    {
        a_why = "\"arg\" belongs to \"tap\"";
        return false;
    }
    if (a_json.contains("tap"))
    {
        if (!a_json["tap"].is_string() || a_json["tap"].get<std::string>().empty() ||
            (a_json.contains("arg") && !a_json["arg"].is_number_integer()))
        {
            a_why = "\"tap\" needs an operation name and \"arg\" a whole number";
            return false;
        }
        a_step.kind = EKind::Tap;
        a_step.button = a_json["tap"].get<std::string>();
        a_step.argument = a_json.contains("arg") ? a_json["arg"].get<int>() : 0;
        return true;
    }
    if (a_json.contains("green"))
    {
        if (a_json["green"] != true)
        {
            a_why = "\"green\" must be true";
            return false;
        }
        a_step.kind = EKind::Green;
        return true;
    }
    if (a_json.contains("press"))
    {
        const nlohmann::json& press = a_json["press"];
        if (!press.is_string() || std::find(std::begin(k_buttons), std::end(k_buttons),
                                            press.get<std::string>()) == std::end(k_buttons))
        {
            a_why = "\"press\" names no button of the game";
            return false;
        }
        a_step.kind = EKind::Press;
        a_step.button = press.get<std::string>();
        return true;
    }
    // The kind count leaves only "wait" at this point, so the key is certain to exist. That
    // matters because indexing a const JSON object with a missing key is undefined.
    if (!Number(a_json["wait"], 0.0f, 3600.0f, a_step.seconds))
    {
        a_why = "\"wait\" must be seconds in [0, 3600]";
        return false;
    }
    a_step.kind = EKind::Wait;
    return true;
}
}  // namespace

// Returns null after logging the reason. One bad step rejects the whole file, so a script never
// runs in part because of a reading error.
std::unique_ptr<Autopilot> Autopilot::Load(const std::filesystem::path& a_file)
{
    const std::string where = "Autopilot '" + a_file.string() + "': ";
    std::string text;
    std::string error;
    if (!engine::ReadFileContents(a_file, text, error, engine::k_maxTextFileBytes))
    {
        engine::Log::Error(where + error);
        return nullptr;
    }
    nlohmann::json json;
    if (!engine::ParseJson(text, json, error))
    {
        engine::Log::Error(where + error);
        return nullptr;
    }
    // The size test comes on top of the name test, so an extra top-level field is refused too.
    if (!json.is_object() || !json.contains("steps") || !json["steps"].is_array() || json.size() != 1)
    {
        engine::Log::Error(where + "needs an object with one field, \"steps\": an array");
        return nullptr;
    }
    auto pilot = std::make_unique<Autopilot>();
    for (std::size_t i = 0; i < json["steps"].size(); ++i)
    {
        Step step;
        if (!ReadStep(json["steps"][i], step, error))
        {
            // Steps are counted from 1 in messages: array index 0 is reported as step 1.
            engine::Log::Error(where + "step " + std::to_string(i + 1) + ": " + error);
            return nullptr;
        }
        pilot->m_steps.push_back(std::move(step));
    }
    return pilot;
}

// Keeps a plain pointer, so the world must outlive the pilot's use of it. An empty sink is
// accepted and silences the messages.
void Autopilot::Attach(engine::World& a_world, Sink a_sink)
{
    m_world = &a_world;
    m_sink = std::move(a_sink);
}

// Clearing m_begun makes the next Sample call Begin, which renews the start time and the press
// count.
void Autopilot::Reset()
{
    m_step = 0;
    m_begun = false;
}

bool Autopilot::DeclaresButton(std::string_view a_name) const
{
    return std::find(std::begin(k_buttons), std::end(k_buttons), a_name) != std::end(k_buttons);
}

bool Autopilot::DeclaresAxis(std::string_view a_name) const
{
    return a_name == "Horizontal" || a_name == "Vertical";
}

// Needs an attached world and a valid step index; the loop in Sample guarantees both. It runs once
// per step, so "say" is sent once and not on each frame.
void Autopilot::Begin()
{
    m_begun = true;
    m_stepStart = m_world->GetTime().FrameTime();
    m_pressFrames = 0;
    const Step& step = m_steps[m_step];
    if (!step.say.empty() && m_sink)
    {
        m_sink("autopilot", step.say);
    }
}

// True as soon as one head anywhere in the world has its green material lit, whichever crossing it
// belongs to.
bool Autopilot::PedestrianGreen() const
{
    for (const ViewPeopleSemaphore* head : m_world->FindAll<ViewPeopleSemaphore>())
    {
        if (head->greenMat && head->greenMat->IsKeywordEnabled("_EMISSION"))
        {
            return true;
        }
    }
    return false;
}

void Autopilot::Sample(std::uint64_t a_frame, engine::InputState& a_state)
{
    (void)a_frame;
    // All controls are released first, so a finished script or a missing player leaves no stick or
    // button held from the frame before.
    a_state.axes["Horizontal"] = 0.0f;
    a_state.axes["Vertical"] = 0.0f;
    for (const char* button : k_buttons)
    {
        a_state.buttons[button] = false;
    }
    engine::Node* player = m_world != nullptr ? m_world->FindWithTag("Player") : nullptr;
    // A step that ends this frame lets the next one start in the same frame.
    while (player != nullptr && m_step < m_steps.size())
    {
        if (!m_begun)
        {
            Begin();
        }
        const Step& step = m_steps[m_step];
        const double elapsed = m_world->GetTime().FrameTime() - m_stepStart;
        bool done = false;
        switch (step.kind)
        {
            case Step::EKind::Go:
            {
                // Height is ignored, so a target on other ground than the player's still counts as
                // reached.
                const engine::Vec3 to = (step.target - player->Position()).Horizontal();
                // Arrival is tested before the time limit, so reaching the target on the last
                // frame is not reported as giving up.
                if (to.Length() <= step.within)
                {
                    done = true;
                    break;
                }
                // Giving up ends only this step; the script goes on with the next one from
                // wherever the player stands.
                if (elapsed > step.seconds)
                {
                    if (m_sink)
                    {
                        m_sink("autopilot", "gave up walking to " + orvoapp::Format("%.1f", step.target.x) +
                                                ", " + orvoapp::Format("%.1f", step.target.z) + " after " +
                                                orvoapp::Format("%.0f s", step.seconds));
                    }
                    done = true;
                    break;
                }
                // The stick is read in the camera's frame: up is where the camera looks.
                const engine::Camera* camera = engine::Camera::Main(*m_world);
                // Without a main camera the yaw is 0, so pushing up means world +z.
                const float yaw = camera != nullptr ? camera->GetNode().Yaw() * 3.14159265f / 180.0f : 0.0f;
                const engine::Vec3 forward{std::sin(yaw), 0.0f, std::cos(yaw)};
                const engine::Vec3 right{std::cos(yaw), 0.0f, -std::sin(yaw)};
                const engine::Vec3 direction = to * (1.0f / to.Length());
                // The direction has unit length, so the two axes together deflect by step.stick.
                // With the camera at yaw 90, forward is +x, and a target straight along +x gives
                // Vertical the full stick and Horizontal 0.
                a_state.axes["Vertical"] = step.stick * engine::Dot(direction, forward);
                a_state.axes["Horizontal"] = step.stick * engine::Dot(direction, right);
                return;
            }
            case Step::EKind::Green:
                done = PedestrianGreen();
                if (!done)
                {
                    return;
                }
                break;
            case Step::EKind::Press:
                // The button is down for two sampled frames. The third call finds the count at 2
                // and ends the step, and the next step starts within that same call.
                if (m_pressFrames < 2)
                {
                    ++m_pressFrames;
                    a_state.buttons[step.button] = true;
                    return;
                }
                done = true;
                break;
            case Step::EKind::Tap:
                if (engine::Node* manager = m_world->FindWithTag("GlobalManager"))
                {
                    // A result of 0 is only reported; the step ends either way, so a tap cannot
                    // stall the script.
                    if (manager->CallOperation(step.button, step.argument) == 0 && m_sink)
                    {
                        m_sink("autopilot", "no HUD button calls " + step.button);
                    }
                }
                done = true;
                break;
            case Step::EKind::Wait:
                // A wait of 0 passes within the frame it begins.
                if (elapsed < step.seconds)
                {
                    return;
                }
                done = true;
                break;
        }
        // Clearing m_begun here gives the next step its own start time on the next turn of the
        // loop.
        if (done)
        {
            ++m_step;
            m_begun = false;
        }
    }
}

}  // namespace orvocity
