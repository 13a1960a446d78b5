// Pose and root-motion blending: mixers, layer masks, additive layers, controller and pose-job
// nodes.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AnimTestRig.h"
#include "engine/animation/AnimGraph.h"
#include "engine/animation/BodyMask.h"
#include "engine/animation/IAnimatorController.h"
#include "engine/animation/IPoseJob.h"

namespace
{

using engine::AnimGraph;
using engine::AnimNode;
using engine::Quat;
using engine::Transform;

// A pose clip that also moves forward at a_speed m/s.
std::shared_ptr<engine::Clip> MovingPose(float a_x, float a_yaw, float a_speed)
{
    auto clip = animtest::MakePoseClip(a_x, a_yaw);
    // The two root positions run from z 0 to z a_speed and both yaws are 0, so the travel is
    // straight ahead. At speed 3, a pass of 0.1 s moves 0.3 m.
    clip->SetRootTrack({{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, a_speed}}, {0.0f, 0.0f});
    return clip;
}

// Weights for two fixed inputs, one at x 1 moving at 1 m/s and one at x 3 moving at 3 m/s, with
// the blend they must give.
struct MixCase
{
    const char* name;
    // When true, the weights are divided by their sum. When false, they are used as given and the
    // bind pose fills what is missing up to 1.
    bool normalize;
    float w0;
    float w1;
    float expectedX;       // every joint
    float expectedMotion;  // metres over the 0.1 s pass
};

class Mixers : public ::testing::TestWithParam<MixCase>
{
};

// Runs one mixer pass for each row and compares all joints, since both clips put the same x on the
// whole chain.
TEST_P(Mixers, BlendPoseAndRootMotionByWeight)
{
    const MixCase& c = GetParam();
    auto skeleton = animtest::MakeChain();  // bind x = 0
    AnimGraph graph = AnimGraph::Create("mix");
    AnimNode mixer = graph.CreateMixerNode(2, c.normalize);
    ASSERT_TRUE(mixer.ConnectInput(0, graph.CreateClipNode(MovingPose(1.0f, 0.0f, 1.0f)), c.w0));
    ASSERT_TRUE(mixer.ConnectInput(1, graph.CreateClipNode(MovingPose(3.0f, 0.0f, 3.0f)), c.w1));
    // One transform for each joint of the chain. The pass writes into this vector, so it must
    // outlive the pass.
    std::vector<Transform> pose(3);
    engine::AnimPass pass{skeleton.get(), {}, pose, {}};
    graph.Evaluate(mixer, 0.1f, pass);
    for (const Transform& joint : pose)
    {
        EXPECT_NEAR(joint.translation.x, c.expectedX, 1e-5f);
        // Bind and clips share y 1, so y holds only if the weights add up to 1 in the end. With a
        // raw weight of 0.5 and no bind to fill the rest, it would drop to 0.5.
        EXPECT_NEAR(joint.translation.y, 1.0f, 1e-5f);
    }
    EXPECT_NEAR(pass.rootMotion.deltaPosition.z, c.expectedMotion, 1e-5f);
    graph.Destroy();
}

// For weights 1 and 3 the shares are 0.25 and 0.75, so x is 0.25 * 1 + 0.75 * 3 = 2.5 and the
// motion is 0.25 m. A lone raw weight of 0.5 gives x 0.5 * 1 + 0.5 * 0 = 0.5 and 0.05 m, as the
// bind part adds no travel. Weights that are all zero must yield the bind pose and no motion in
// both modes, which for the normalized mixer means not dividing by the zero sum.
INSTANTIATE_TEST_SUITE_P(Cases, Mixers,
                         ::testing::Values(MixCase{"NormalizedEqual", true, 1.0f, 1.0f, 2.0f, 0.2f},
                                           MixCase{"NormalizedOneToThree", true, 1.0f, 3.0f, 2.5f, 0.25f},
                                           MixCase{"NormalizedSmallWeights", true, 0.1f, 0.1f, 2.0f, 0.2f},
                                           MixCase{"NormalizedAllZeroIsBind", true, 0.0f, 0.0f, 0.0f, 0.0f},
                                           MixCase{"RawHalfIsHalfBind", false, 0.5f, 0.0f, 0.5f, 0.05f},
                                           MixCase{"RawHalves", false, 0.5f, 0.5f, 2.0f, 0.2f},
                                           MixCase{"RawAllZeroIsBind", false, 0.0f, 0.0f, 0.0f, 0.0f}),
                         [](const auto& a_info) { return std::string(a_info.param.name); });

TEST(Mixers, RotationsBlendAlongTheShorterArcWhateverTheirSign)
{
    auto skeleton = animtest::MakeChain();
    auto a = animtest::MakePoseClip(0.0f, 0.0f);
    auto b = animtest::MakePoseClip(0.0f, 90.0f);
    // The same rotation as b, stored with the opposite sign.
    for (Quat& q : b->Rotations())
    {
        // Negating all four components leaves the rotation unchanged but turns the dot product
        // with the other clip's rotation negative. The blend has to account for that sign, or it
        // would go the long way round.
        q = {-q.x, -q.y, -q.z, -q.w};
    }
    AnimGraph graph = AnimGraph::Create("arc");
    AnimNode mixer = graph.CreateMixerNode(2, true);
    mixer.ConnectInput(0, graph.CreateClipNode(a), 1.0f);
    mixer.ConnectInput(1, graph.CreateClipNode(b), 1.0f);
    std::vector<Transform> pose(3);
    engine::AnimPass pass{skeleton.get(), {}, pose, {}};
    // A pass of zero seconds is enough, as only the pose is of interest.
    graph.Evaluate(mixer, 0.0f, pass);
    EXPECT_NEAR(pose[1].rotation.Yaw(), 45.0f, 1e-3f);
    // The dot product with itself is the squared length. A plain average of these two rotations
    // would give about 0.85, so this shows that the result is normalized again.
    EXPECT_NEAR(Dot(pose[1].rotation, pose[1].rotation), 1.0f, 1e-5f);
    graph.Destroy();
}

// The inner mixer has one input at raw weight 1, so it should hand on x 1, yaw 0 and 0.1 m
// unchanged. The outer one then averages that with x 3, yaw 90 and 0.3 m, giving x 2, yaw 45 and
// 0.2 m.
TEST(Mixers, NestedMixerBlendsLikeItsClip)
{
    auto skeleton = animtest::MakeChain();
    AnimGraph graph = AnimGraph::Create("nested");
    AnimNode outer = graph.CreateMixerNode(2, true);
    AnimNode inner = graph.CreateMixerNode(1, false);
    ASSERT_TRUE(inner.ConnectInput(0, graph.CreateClipNode(MovingPose(1.0f, 0.0f, 1.0f)), 1.0f));
    ASSERT_TRUE(outer.ConnectInput(0, inner, 1.0f));
    ASSERT_TRUE(outer.ConnectInput(1, graph.CreateClipNode(MovingPose(3.0f, 90.0f, 3.0f)), 1.0f));
    std::vector<Transform> pose(3);
    engine::AnimPass pass{skeleton.get(), {}, pose, {}};
    graph.Evaluate(outer, 0.1f, pass);
    EXPECT_NEAR(pose[1].translation.x, 2.0f, 1e-5f);
    EXPECT_NEAR(pose[1].rotation.Yaw(), 45.0f, 1e-3f);
    EXPECT_NEAR(pass.rootMotion.deltaPosition.z, 0.2f, 1e-5f);
    graph.Destroy();
}

// Counts its calls; produces x = 7 on every joint.
class CountingController : public engine::IAnimatorController
{
public:
    void PrepareFrame(float a_deltaTime) override
    {
        ++prepares;
        // Keeps the time step as the controller received it, after the node's speed was applied.
        lastDelta = a_deltaTime;
    }
    void Evaluate(const engine::Skeleton*, std::span<Transform> a_pose,
                  engine::RootMotionDelta& a_motion) override
    {
        ++evaluations;
        for (Transform& t : a_pose)
        {
            t.translation.x = 7.0f;
        }
        // A fixed amount that ignores the time step, so the test can tell this motion from that of
        // a clip.
        a_motion.deltaPosition = {0.0f, 0.0f, 0.5f};
    }
    int prepares = 0;
    int evaluations = 0;
    float lastDelta = 0.0f;
};

// An input of weight 0 still gets PrepareFrame, so its time keeps running, but Evaluate is skipped
// because its pose would add nothing.
TEST(Mixers, ZeroWeightInputIsPreparedButNotEvaluated)
{
    auto skeleton = animtest::MakeChain();
    // The node gets a plain pointer to this local object, which therefore has to outlive the
    // evaluations of the graph.
    CountingController controller;
    AnimGraph graph = AnimGraph::Create("cost");
    AnimNode mixer = graph.CreateMixerNode(2, true);
    mixer.ConnectInput(0, graph.CreateClipNode(animtest::MakePoseClip(1.0f)), 1.0f);
    AnimNode controllerNode = graph.CreateControllerNode(&controller);
    mixer.ConnectInput(1, controllerNode, 0.0f);
    std::vector<Transform> pose(3);
    engine::AnimPass pass{skeleton.get(), {}, pose, {}};
    graph.Evaluate(mixer, 0.1f, pass);
    EXPECT_EQ(controller.prepares, 1);
    EXPECT_EQ(controller.evaluations, 0);
    // Swapping the weights leaves the controller as the only contributor, so its x of 7 and its
    // motion of 0.5 arrive unblended.
    mixer.SetInputWeight(0, 0.0f);
    mixer.SetInputWeight(1, 1.0f);
    controllerNode.SetSpeed(0.5f);
    graph.Evaluate(mixer, 0.1f, pass);
    EXPECT_EQ(controller.evaluations, 1);
    // The pass of 0.1 s times the node speed of 0.5.
    EXPECT_FLOAT_EQ(controller.lastDelta, 0.05f);
    EXPECT_FLOAT_EQ(pose[0].translation.x, 7.0f);
    EXPECT_FLOAT_EQ(pass.rootMotion.deltaPosition.z, 0.5f);
    graph.Destroy();
}

// One setup of layer 1 over a base layer at x 1 and yaw 30. Layer 1 itself is at x 3 and yaw 20,
// and the arrays list the joints in the order root, mid, tip.
struct LayerCase
{
    const char* name;
    bool maskTipOnly;
    bool additive;
    float weight;
    float expectedX[3];
    float expectedYaw[3];
    float expectedMotion;  // base moves 1 m/s, layer 3 m/s; pass of 0.1 s
};

class Layers : public ::testing::TestWithParam<LayerCase>
{
};

TEST_P(Layers, MaskedOverrideAndAdditiveLayers)
{
    const LayerCase& c = GetParam();
    auto skeleton = animtest::MakeChain();  // bind: x 0, yaw 0
    AnimGraph graph = AnimGraph::Create("layers");
    AnimNode layers = graph.CreateLayerMixerNode(2);
    ASSERT_TRUE(layers.ConnectInput(0, graph.CreateClipNode(MovingPose(1.0f, 30.0f, 1.0f)), 1.0f));
    ASSERT_TRUE(layers.ConnectInput(1, graph.CreateClipNode(MovingPose(3.0f, 20.0f, 3.0f)), c.weight));
    // Without this call the layer has no mask and acts on the whole chain. The path lists joint
    // names from the root down and selects joint 2 alone, not its parents.
    if (c.maskTipOnly)
    {
        const std::vector<std::string> paths = {"root/mid/tip"};
        layers.SetLayerMask(
            1, std::make_shared<engine::BodyMask>(engine::BodyMask::FromPaths(*skeleton, paths)));
    }
    layers.SetLayerAdditive(1, c.additive);
    EXPECT_EQ(layers.IsLayerAdditive(1), c.additive);
    std::vector<Transform> pose(3);
    engine::AnimPass pass{skeleton.get(), {}, pose, {}};
    graph.Evaluate(layers, 0.1f, pass);
    for (int j = 0; j < 3; ++j)
    {
        EXPECT_NEAR(pose[static_cast<std::size_t>(j)].translation.x, c.expectedX[j], 1e-4f) << "joint " << j;
        EXPECT_NEAR(pose[static_cast<std::size_t>(j)].rotation.Yaw(), c.expectedYaw[j], 1e-2f)
            << "joint " << j;
    }
    // Root motion follows its own rule: a masked or additive layer leaves the base's 0.1 m alone,
    // while an unmasked override blends it by weight, so half weight gives 0.5 * 0.1 + 0.5 * 0.3 =
    // 0.2 m.
    EXPECT_NEAR(pass.rootMotion.deltaPosition.z, c.expectedMotion, 1e-4f);
    graph.Destroy();
}

// An override moves from the base towards the layer: at half weight the tip goes to x 2 and yaw
// 25. An additive layer adds its weighted values on top of the base, with the bind at x 0 and yaw
// 0: at full weight x is 1 + 3 = 4 and yaw 30 + 20 = 50, at half weight 1 + 1.5 = 2.5 and 30 + 10
// = 40.
INSTANTIATE_TEST_SUITE_P(
    Cases, Layers,
    ::testing::Values(LayerCase{"MaskedFull", true, false, 1.0f, {1, 1, 3}, {30, 30, 20}, 0.1f},
                      LayerCase{"MaskedHalf", true, false, 0.5f, {1, 1, 2}, {30, 30, 25}, 0.1f},
                      LayerCase{"UnmaskedFull", false, false, 1.0f, {3, 3, 3}, {20, 20, 20}, 0.3f},
                      LayerCase{"UnmaskedHalf", false, false, 0.5f, {2, 2, 2}, {25, 25, 25}, 0.2f},
                      LayerCase{"AdditiveMasked", true, true, 1.0f, {1, 1, 4}, {30, 30, 50}, 0.1f},
                      LayerCase{"AdditiveHalf", false, true, 0.5f, {2.5f, 2.5f, 2.5f}, {40, 40, 40}, 0.1f},
                      LayerCase{"ZeroWeightLayer", false, false, 0.0f, {1, 1, 1}, {30, 30, 30}, 0.1f}),
    [](const auto& a_info) { return std::string(a_info.param.name); });

// Replaces joint 1 with what the scene shows and halves the root motion.
class SceneCopyJob : public engine::IPoseJob
{
public:
    void ProcessAnimation(engine::PoseStream& a_stream) override
    {
        ++runs;
        // Writes joint 1 only. The test expects joint 0 to keep the input's value, so the output
        // must already hold the input pose when the job runs.
        a_stream.Output()[1] = a_stream.Scene()[1];
        // Read after the output was written: it must still be the clip's 2 and not the scene's 9,
        // which shows that the input is separate from the output.
        lastInputX = a_stream.Input()[1].translation.x;
    }
    void ProcessRootMotion(engine::PoseStream& a_stream) override
    {
        engine::RootMotionDelta m = a_stream.InputRootMotion();
        // Scales the position only. Whatever else the delta holds goes on unchanged.
        m.deltaPosition = m.deltaPosition * 0.5f;
        a_stream.SetOutputRootMotion(m);
    }
    int runs = 0;
    float lastInputX = 0.0f;
};

TEST(PoseJobs, JobReadsInputAndSceneStreamsAndShapesRootMotion)
{
    auto skeleton = animtest::MakeChain();
    AnimGraph graph = AnimGraph::Create("job");
    auto owned = std::make_unique<SceneCopyJob>();
    // Taken before ownership moves into the graph, so that the counters can be read later. It must
    // not be used once the node is destroyed.
    SceneCopyJob* job = owned.get();
    AnimNode jobNode = graph.CreatePoseJobNode(std::move(owned));
    ASSERT_TRUE(jobNode.ConnectInput(0, graph.CreateClipNode(MovingPose(2.0f, 0.0f, 1.0f)), 1.0f));
    EXPECT_TRUE(graph.HasPoseJobs());
    EXPECT_EQ(jobNode.Job(), job);
    std::vector<Transform> scene(3);
    scene[1].translation = {9.0f, 9.0f, 9.0f};
    std::vector<Transform> pose(3);
    engine::AnimPass pass{skeleton.get(), scene, pose, {}};
    graph.Evaluate(jobNode, 0.2f, pass);
    EXPECT_EQ(job->runs, 1);
    EXPECT_FLOAT_EQ(job->lastInputX, 2.0f);
    EXPECT_FLOAT_EQ(pose[0].translation.x, 2.0f);
    EXPECT_FLOAT_EQ(pose[1].translation.x, 9.0f);
    // The clip covers 0.2 m in 0.2 s at 1 m/s, and the job halves it.
    EXPECT_NEAR(pass.rootMotion.deltaPosition.z, 0.1f, 1e-5f);
    // With its only job node gone the graph must stop reporting pose jobs, although the clip node
    // is still there.
    jobNode.Destroy();
    EXPECT_FALSE(graph.HasPoseJobs());
    graph.Destroy();
}

}  // namespace
