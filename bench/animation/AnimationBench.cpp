// Graph evaluation cost of a crowd: 100 characters, each a mixer of 8 clip slots (one dominant,
// the others decaying) on a 22-joint skeleton. Reports microseconds per character per pass.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/animation/AnimGraph.h"
#include "engine/animation/BodyMask.h"
#include "engine/animation/Clip.h"
#include "engine/animation/Skeleton.h"

namespace
{

// Times the evaluation of one animation graph per character, first with a plain mixer as output
// and then with a masked layer on top. Crowd builds the skeleton, a shared pool of generated clips
// and the graphs up front, and its Pass evaluates each character's graph once. Both benchmarks run
// one untimed Pass and then repeat it in the timed loop, so setup stays out of the figures that
// Report scales down to a single character.
constexpr int k_characters = 100;
constexpr int k_slots = 8;
constexpr int k_joints = 22;

std::shared_ptr<engine::Skeleton> MakeSkeleton()
{
    auto skeleton = std::make_shared<engine::Skeleton>();
    // Joints 1, 6, 11, 16 and 21 hang off joint 0 and the others off the joint before them, so a
    // parent has already been added when its child names it.
    for (int j = 0; j < k_joints; ++j)
    {
        // A spine with branches every few joints, roughly a humanoid's shape.
        const int parent = j == 0 ? -1 : (j % 5 == 1 ? 0 : j - 1);
        skeleton->AddJoint("j" + std::to_string(j), parent,
                           {{0.0f, 0.1f, 0.0f}, engine::Quat::Identity(), engine::Vec3::One()});
    }
    skeleton->SetRootMotionJoint(0);
    return skeleton;
}

// 2 s of 30 fps motion with every joint swinging at its own rate, and a forward root track.
std::shared_ptr<engine::Clip> MakeClip(int a_seed)
{
    auto clip = std::make_shared<engine::Clip>("clip" + std::to_string(a_seed), 61, 30.0f, k_joints, true);
    for (int f = 0; f < clip->FrameCount(); ++f)
    {
        const float t = clip->FrameTime(f);
        for (int j = 0; j < k_joints; ++j)
        {
            // The seed shifts the rates so that the clips differ: joint 3 runs at 1.5 rad/s in
            // clip 2 and at 1.8 rad/s in clip 5.
            const float phase = t * (1.0f + 0.1f * static_cast<float>(j + a_seed));
            clip->SetKey(f, j,
                         {{0.01f * std::sin(phase), 0.1f, 0.0f},
                          engine::Quat::Euler(20.0f * std::sin(phase), 10.0f * std::cos(phase),
                                              5.0f * std::sin(2.0f * phase)),
                          engine::Vec3::One()});
        }
        clip->SetRootKey(f, {0.0f, 0.0f, 1.2f * t}, 3.0f * t);
    }
    return clip;
}

struct Crowd
{
    std::shared_ptr<engine::Skeleton> skeleton = MakeSkeleton();
    std::vector<std::shared_ptr<engine::Clip>> clips;
    std::vector<engine::AnimGraph> graphs;
    std::vector<engine::AnimNode> outputs;
    std::vector<std::vector<engine::Transform>> poses;

    explicit Crowd(bool a_withLayer)
    {
        for (int i = 0; i < 16; ++i)
        {
            clips.push_back(MakeClip(i));
        }
        auto upperBody = std::make_shared<engine::BodyMask>(k_joints, false);
        // In this skeleton the subtree of joint 6 is the chain 6 to 10, because 11 branches from
        // joint 0 again. The mask therefore covers 5 of the 22 joints.
        upperBody->IncludeSubtree(*skeleton, 6);
        for (int c = 0; c < k_characters; ++c)
        {
            engine::AnimGraph graph = engine::AnimGraph::Create("crowd");
            engine::AnimNode mixer = graph.CreateMixerNode(k_slots, true);
            // Halving gives 0.6, 0.3, 0.15 and so on down to about 0.005 in the eighth slot, so no
            // slot has zero weight. The sum is about 1.195, not 1.
            float weight = 0.6f;
            for (int s = 0; s < k_slots; ++s)
            {
                // Wraps round the 16 clips: character 12 gets clips 12 to 15 and then 0 to 3. With
                // 8 slots no character's mixer holds the same clip twice.
                engine::AnimNode clip = graph.CreateClipNode(clips[static_cast<std::size_t>((c + s) % 16)]);
                clip.SetTime(0.1f * static_cast<float>(c + s));
                clip.SetTime(0.1f * static_cast<float>(c + s));
                mixer.ConnectInput(s, clip, weight);
                weight *= 0.5f;  // one dominant slot, the others decaying
            }
            engine::AnimNode output = mixer;
            if (a_withLayer)
            {
                engine::AnimNode layers = graph.CreateLayerMixerNode(2);
                layers.ConnectInput(0, mixer, 1.0f);
                layers.ConnectInput(1, graph.CreateClipNode(clips[static_cast<std::size_t>(c % 16)]), 0.5f);
                layers.SetLayerMask(1, upperBody);
                output = layers;
            }
            graphs.push_back(graph);
            outputs.push_back(output);
            poses.emplace_back(static_cast<std::size_t>(k_joints));
        }
    }
    ~Crowd()
    {
        for (engine::AnimGraph& g : graphs)
        {
            g.Destroy();
        }
    }
    void Pass()
    {
        for (int c = 0; c < k_characters; ++c)
        {
            engine::AnimPass pass{skeleton.get(), {}, poses[static_cast<std::size_t>(c)], {}};
            graphs[static_cast<std::size_t>(c)].Evaluate(outputs[static_cast<std::size_t>(c)], 1.0f / 60.0f,
                                                         pass);
            // Marks the result as used, so the optimiser cannot drop the evaluation as dead code.
            benchmark::DoNotOptimize(pass.rootMotion);
        }
        benchmark::ClobberMemory();
    }
};

// The rate is characters times iterations over elapsed time, and kInvert turns it upside down. A
// pass of 200 us thus reports 2 us per character.
void Report(benchmark::State& a_state)
{
    // Seconds per character per pass (the console prints it with a unit prefix, e.g. 1.2u = 1.2 us).
    a_state.counters["per_character"] =
        benchmark::Counter(static_cast<double>(k_characters),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CrowdEightSlots(benchmark::State& a_state)
{
    Crowd crowd(false);
    crowd.Pass();  // warm the pose pools
    for (auto _ : a_state)
    {
        crowd.Pass();
    }
    Report(a_state);
}
BENCHMARK(BM_CrowdEightSlots)->Unit(benchmark::kMicrosecond);

// Differs from the benchmark above only in the constructor flag, so the gap between the two
// results is the price of one extra clip and the masked layer blend.
void BM_CrowdEightSlotsWithMaskedLayer(benchmark::State& a_state)
{
    Crowd crowd(true);
    crowd.Pass();
    for (auto _ : a_state)
    {
        crowd.Pass();
    }
    Report(a_state);
}
BENCHMARK(BM_CrowdEightSlotsWithMaskedLayer)->Unit(benchmark::kMicrosecond);

}  // namespace

// Defines main for the whole program, so other benchmark sources linked into it must only register
// their benchmarks.
BENCHMARK_MAIN();
