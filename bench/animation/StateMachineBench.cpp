// State-machine animator cost of a crowd: 100 characters on the built-in 22-joint humanoid, each
// with its own runtime of one 12-state controller (a base layer of 9 states with 1D and 2D blend
// trees, an upper-body layer of 3), driven by changing parameters so that transitions and
// cross-fades keep happening. One pass = damped parameter writes, PrepareFrame and the pose, per
// character. Reports microseconds per character per pass.

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/AnimGraph.h"
#include "engine/animation/AnimatorControllerAsset.h"
#include "engine/animation/BodyMask.h"
#include "engine/animation/Clip.h"
#include "engine/animation/Skeleton.h"
#include "engine/animation/StateMachineController.h"
#include "engine/core/Log.h"
#include "tools/baker/procedural/ProceduralCharacter.h"
#include "tools/baker/procedural/ProceduralExport.h"

namespace
{

// Times a crowd of state machines that share one parsed controller but hold their own parameters
// and state. The Crowd constructor builds the procedural character, parses the embedded JSON
// against its clips, and gives each character a controller, a graph and a pose buffer. A Pass
// writes new parameters for a character, evaluates its graph, and moves the shared clock on once
// the whole crowd is done. The benchmark first checks that the controller loaded, then runs
// untimed passes, and only then measures, counting base-layer transitions as it goes.
constexpr int k_characters = 100;
constexpr float k_dt = 1.0f / 60.0f;

// State, clip and parameter names in here must match the clips built in Crowd and the names
// written in Drive. Opposite transitions use separated thresholds, so a value near one of them
// does not flip the state back and forth: Idle is left above SPD 0.5 but Movement stops only below
// 0.3, and a turn starts beyond 60 degrees and ends within 30. The Upper layer has no conditions;
// its three states follow each other by exit time alone, whatever Drive writes.
const char* const k_controller = R"({
  "clips": {"idle": "idle", "idle_look": "idle_look", "idle_shift": "idle_shift", "idle_stretch": "idle_stretch",
            "walk_slow": "walk_slow", "walk": "walk", "jog": "jog", "run": "run", "sprint": "sprint",
            "walk_back": "walk_back", "strafe_left": "strafe_left", "strafe_right": "strafe_right",
            "crouch_idle": "crouch_idle", "crouch_walk": "crouch_walk", "walk_turn_left": "walk_turn_left",
            "walk_turn_right": "walk_turn_right", "walk_start": "walk_start", "walk_stop": "walk_stop", "vault": "vault"},
  "masks": {"upper": "upper"},
  "parameters": [
    {"name": "SPD", "type": "float"}, {"name": "DIR", "type": "float"}, {"name": "TurnAngle", "type": "float"},
    {"name": "Aim", "type": "bool"}, {"name": "Crouch", "type": "bool"}, {"name": "Jump", "type": "trigger"}
  ],
  "layers": [
    {"name": "Base", "entry": "Idle", "states": [
      {"name": "Idle", "clip": "idle", "transitions": [
        {"to": "Start", "duration": 0.2, "conditions": [{"parameter": "SPD", "mode": "greater", "threshold": 0.5}]}]},
      {"name": "Start", "clip": "walk_start", "transitions": [{"to": "Movement", "exitTime": 0.8, "duration": 0.25}]},
      {"name": "Movement", "tag": "Locomotion",
       "blendTree": {"type": "1d", "parameter": "SPD", "children": [
         {"clip": "walk_slow", "threshold": 1.0}, {"clip": "walk", "threshold": 1.4}, {"clip": "jog", "threshold": 2.5},
         {"clip": "run", "threshold": 3.5}, {"clip": "sprint", "threshold": 4.5}]},
       "transitions": [
         {"to": "Stop", "duration": 0.2, "conditions": [{"parameter": "SPD", "mode": "less", "threshold": 0.3}]},
         {"to": "Strafe", "duration": 0.3, "interruption": "destination", "conditions": [{"parameter": "Aim", "mode": "if"}]},
         {"to": "Crouching", "duration": 0.3, "conditions": [{"parameter": "Crouch", "mode": "if"}]},
         {"to": "TurnLeft", "duration": 0.2, "conditions": [{"parameter": "TurnAngle", "mode": "less", "threshold": -60}]},
         {"to": "TurnRight", "duration": 0.2, "conditions": [{"parameter": "TurnAngle", "mode": "greater", "threshold": 60}]}]},
      {"name": "Strafe", "tag": "Locomotion",
       "blendTree": {"type": "2d", "parameters": ["DIR", "SPD"], "children": [
         {"clip": "idle", "position": [0, 0]}, {"clip": "walk", "position": [0, 1.4]}, {"clip": "walk_back", "position": [0, -1.4]},
         {"clip": "strafe_left", "position": [-1, 0]}, {"clip": "strafe_right", "position": [1, 0]}]},
       "transitions": [{"to": "Movement", "duration": 0.3, "conditions": [{"parameter": "Aim", "mode": "ifNot"}]}]},
      {"name": "Crouching", "blendTree": {"type": "1d", "parameter": "SPD", "children": [
         {"clip": "crouch_idle", "threshold": 0}, {"clip": "crouch_walk", "threshold": 0.8}]},
       "transitions": [{"to": "Movement", "duration": 0.3, "conditions": [{"parameter": "Crouch", "mode": "ifNot"}]}]},
      {"name": "TurnLeft", "clip": "walk_turn_left", "transitions": [
        {"to": "Movement", "duration": 0.2, "conditions": [{"parameter": "TurnAngle", "mode": "greater", "threshold": -30}]}]},
      {"name": "TurnRight", "clip": "walk_turn_right", "transitions": [
        {"to": "Movement", "duration": 0.2, "conditions": [{"parameter": "TurnAngle", "mode": "less", "threshold": 30}]}]},
      {"name": "Stop", "clip": "walk_stop", "transitions": [{"to": "Idle", "exitTime": 0.9, "duration": 0.2}]},
      {"name": "Vault", "clip": "vault", "transitions": [{"to": "Movement", "exitTime": 0.9, "duration": 0.2}]}],
     "anyState": [{"to": "Vault", "duration": 0.1, "conditions": [{"parameter": "Jump", "mode": "if"}]}]},
    {"name": "Upper", "weight": 0.6, "mask": "upper", "states": [
      {"name": "Look", "clip": "idle_look", "transitions": [{"to": "Stretch", "exitTime": 0.95, "duration": 0.4}]},
      {"name": "Stretch", "clip": "idle_stretch", "transitions": [{"to": "Shift", "exitTime": 0.95, "duration": 0.4}]},
      {"name": "Shift", "clip": "idle_shift", "transitions": [{"to": "Look", "exitTime": 0.95, "duration": 0.4}]}]}
  ]})";

// The vectors run in parallel: index c means the same character in controllers, graphs, outputs
// and poses. After a failed parse all four stay empty, which is how the benchmark recognises the
// failure.
struct Crowd
{
    std::shared_ptr<engine::Skeleton> skeleton;
    std::shared_ptr<engine::AnimatorControllerAsset> asset;
    std::vector<std::shared_ptr<engine::StateMachineController>> controllers;
    std::vector<engine::AnimGraph> graphs;
    std::vector<engine::AnimNode> outputs;
    std::vector<std::vector<engine::Transform>> poses;
    float time = 0.0f;

    Crowd()
    {
        const OrvoBake::ProceduralClipSet set = OrvoBake::ProceduralCharacter::Build();
        skeleton = OrvoBake::ProceduralExport::ToSkeleton(set.skeleton);
        std::map<std::string, std::shared_ptr<const engine::Clip>> clips;
        for (const OrvoBake::ProceduralClip& clip : set.clips)
        {
            clips[clip.name] = OrvoBake::ProceduralExport::ToClip(set.skeleton, clip);
        }
        // Starts with no joint included and then adds the spine and everything below it. The mask
        // lookup further down returns this one mask whatever name it is asked for.
        auto upper = std::make_shared<engine::BodyMask>(skeleton->JointCount(), false);
        upper->IncludeSubtree(*skeleton, skeleton->HumanJoint(engine::EHumanBone::Spine));
        std::string error;
        // Both lookups capture locals of this constructor by reference, so they may only be called
        // while it is running.
        asset = engine::AnimatorControllerAsset::Parse(
            k_controller, "bench.json",
            [&](const std::string& a_name, std::string& a_why) -> std::shared_ptr<const engine::Clip>
            {
                const auto it = clips.find(a_name);
                // Filled in before the result is known, so it also holds text after a successful
                // lookup; only the null pointer means that the clip was not found.
                a_why = "not a built-in clip";
                return it != clips.end() ? it->second : nullptr;
            },
            [&](const std::string&, std::string&) -> std::shared_ptr<const engine::BodyMask> { return upper; },
            error);
        if (!asset)
        {
            engine::Log::Error(error);
            return;
        }
        for (int c = 0; c < k_characters; ++c)
        {
            controllers.push_back(std::make_shared<engine::StateMachineController>(asset));
            // A raw pointer, so the skeleton must outlive the controllers. It does, as members are
            // destroyed in reverse order and skeleton is declared first.
            controllers.back()->SetSkeleton(skeleton.get());
            engine::AnimGraph graph = engine::AnimGraph::Create("crowd");
            // The node gets a raw pointer to the controller. Growing the vector moves only the
            // shared pointers, not the controllers they own, so pointers handed out earlier stay
            // valid.
            outputs.push_back(graph.CreateControllerNode(controllers.back().get()));
            graph.Play();
            graphs.push_back(graph);
            poses.emplace_back(static_cast<std::size_t>(skeleton->JointCount()));
        }
    }
    ~Crowd()
    {
        // The destructor body runs before any member is destroyed, so the graphs are torn down
        // while the controllers they point at still exist.
        for (engine::AnimGraph& g : graphs)
        {
            g.Destroy();
        }
    }
    // Each character follows its own phase of one slow programme of speeds, strafes, crouches,
    // turns and a vault now and then.
    void Drive(int a_c)
    {
        engine::StateMachineController& sm = *controllers[static_cast<std::size_t>(a_c)];
        // Sets each character 1.7 s ahead of the one before, up to 168.3 s for the last, so the
        // crowd does not change state in step.
        const float t = time + 1.7f * static_cast<float>(a_c);
        // The target swings between -0.2 and 4.6 about every 17 s, enough to pass the stop
        // threshold at 0.3 at one end and the sprint threshold at 4.5 at the other. The written
        // value is damped and trails behind the target.
        sm.SetFloat("SPD", 2.2f + 2.4f * std::sin(0.37f * t), 0.3f, k_dt);
        sm.SetFloat("DIR", std::sin(0.9f * t), 0.1f, k_dt);
        // Peaks at 80 on either side, beyond the 60 that starts a turn, and comes back through the
        // 30 that ends it.
        sm.SetFloat("TurnAngle", 80.0f * std::sin(0.23f * t), 0.1f, k_dt);
        // True for roughly 30% of the time; the crouch condition below holds for roughly 20%.
        sm.SetBool("Aim", std::sin(0.17f * t) > 0.6f);
        sm.SetBool("Crouch", std::sin(0.11f * t + 1.0f) > 0.8f);
        // The window is as wide as one time step, so it is hit about once in 7 s, or once in 420
        // passes, per character. A wider window would set the trigger on several passes in a row.
        if (std::fmod(t, 7.0f) < k_dt)
        {
            sm.SetTrigger("Jump");
        }
    }
    void Pass()
    {
        for (int c = 0; c < static_cast<int>(controllers.size()); ++c)
        {
            // Must come before Evaluate, so that the state machine decides this pass's transitions
            // on the new parameters.
            Drive(c);
            engine::AnimPass pass{skeleton.get(), {}, poses[static_cast<std::size_t>(c)], {}};
            graphs[static_cast<std::size_t>(c)].Evaluate(outputs[static_cast<std::size_t>(c)], k_dt, pass);
            benchmark::DoNotOptimize(pass.rootMotion);
        }
        // Advances once per pass and not per character, so that the 1.7 s offsets between
        // characters hold.
        time += k_dt;
        benchmark::ClobberMemory();
    }
};

void BM_StateMachineCrowd(benchmark::State& a_state)
{
    Crowd crowd;
    // Returning before the timed loop is required after SkipWithError; the benchmark is then
    // reported as failed with this message.
    if (crowd.controllers.empty())
    {
        a_state.SkipWithError("the bench controller did not load");
        return;
    }
    // 60 passes are one simulated second.
    for (int i = 0; i < 60; ++i)
    {
        crowd.Pass();  // warm up: every buffer sized, first transitions taken
    }
    long transitions = 0;
    for (auto _ : a_state)
    {
        crowd.Pass();
        for (const auto& sm : crowd.controllers)
        {
            // Layer 0 is Base. The Upper layer's own fades are left out of the count.
            transitions += sm->IsInTransition(0) ? 1 : 0;
        }
    }
    // Both counters are set after the loop, when the iteration count is final. For the second,
    // 25000 transitions over 1000 iterations of 100 characters give 0.25.
    a_state.counters["per_character"] =
        benchmark::Counter(static_cast<double>(k_characters),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Share of character passes spent inside a base-layer cross-fade (so the figure includes blending).
    a_state.counters["in_transition"] =
        static_cast<double>(transitions) / (static_cast<double>(a_state.iterations()) * k_characters);
}
BENCHMARK(BM_StateMachineCrowd)->Unit(benchmark::kMicrosecond);

}  // namespace
