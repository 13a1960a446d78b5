// orvo-animator-check: the state-machine animator on one character, on the built-in clips or on
// motion capture, with a picture and figures.
//
// The controller has a walk/run blend tree by "SPD" and a one-shot "Reach" state (the walk played
// once) entered by a trigger and left by its exit time. A programme raises and lowers the
// damped speed, then steps into "Reach" with the right foot matched to a target that the clip's
// own foot misses by 0.3 m. Figures: speed tracking of the blend, the largest joint turn rate
// during cross-fades against plain playback (pops), and the foot's distance to the target at the
// window end. The picture is a top view of the root path and the feet, with the target.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "apps/common/CommandLine.h"
#include "apps/common/Canvas.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/animation/Animator.h"
#include "engine/animation/Clip.h"
#include "engine/animation/Skeleton.h"
#include "engine/animation/import/ClipImporter.h"
#include "engine/core/Log.h"
#include "engine/scene/World.h"
#include "tools/baker/procedural/ProceduralCharacter.h"
#include "tools/baker/procedural/ProceduralExport.h"

namespace
{

using engine::Vec3;

// Both clips must be posed by this one skeleton, since the blend tree mixes them joint by joint
// and the figures use a single joint count.
struct ClipSet
{
    std::shared_ptr<const engine::Skeleton> skeleton;
    std::shared_ptr<engine::Clip> walk;
    std::shared_ptr<engine::Clip> run;
};

// Fills the set from the procedural character and returns true, so it can stand beside Mocap in
// one conditional expression in main.
bool BuiltIn(ClipSet& a_set)
{
    const OrvoBake::ProceduralClipSet set = OrvoBake::ProceduralCharacter::Build();
    auto skeleton = OrvoBake::ProceduralExport::ToSkeleton(set.skeleton);
    a_set.skeleton = skeleton;
    a_set.walk = OrvoBake::ProceduralExport::ToClip(set.skeleton, *set.Find("walk"));
    a_set.run = OrvoBake::ProceduralExport::ToClip(set.skeleton, *set.Find("run"));
    // The built-in clips carry no body-part tracks; take them from the poses.
    a_set.walk->DeriveBodyPartTracks(*skeleton);
    a_set.run->DeriveBodyPartTracks(*skeleton);
    return true;
}

// Imports the walk, then the run, and fills a_set only when both have succeeded. A failed import
// returns false with a_set unchanged, and main turns that into exit code 3.
bool Mocap(const std::filesystem::path& a_dir, ClipSet& a_set)
{
    engine::ClipImportSettings settings;
    settings.looping = true;
    engine::ImportedMotion walk;
    if (!engine::ClipImporter::ImportBvh(a_dir / "dataset-2_walk_normal_001.bvh", settings, walk))
    {
        return false;
    }
    // The run is imported against the walk's skeleton, which is why the walk has to come first.
    // The same settings object is reused, so the run is looping as well.
    settings.targetSkeleton = walk.skeleton;
    engine::ImportedMotion run;
    if (!engine::ClipImporter::ImportBvh(a_dir / "dataset-2_run_normal_018.bvh", settings, run))
    {
        return false;
    }
    a_set.skeleton = walk.skeleton;
    a_set.walk = walk.clips.front();
    a_set.run = run.clips.front();
    return true;
}

// Net displacement over the whole clip divided by its length, so a path that curves counts only
// its straight-line distance. A clip that moves 1.4 m in 1.0 s gives 1.4 m/s; a clip of no length
// gives 0 instead of dividing by zero.
float MeanSpeed(const engine::Clip& a_clip)
{
    const engine::RootMotionDelta m = a_clip.RootMotion(0.0f, a_clip.Length());
    return a_clip.Length() > 0.0f ? m.deltaPosition.Length() / a_clip.Length() : 0.0f;
}

// What was measured after one world step. The figures and the picture are both made from the list
// of these once the run is over, so nothing is drawn while stepping.
struct Sample
{
    float time = 0.0f;
    Vec3 root;
    Vec3 leftFoot;
    Vec3 rightFoot;
    bool fading = false;
    bool reach = false;
    float speed = 0.0f;          // measured root speed
    float expectedSpeed = 0.0f;  // the blend's speed for the parameter
    // Stays 0 on the first frame, which has no earlier pose to compare with.
    float maxTurnRate = 0.0f;    // deg/s, largest over the joints (model space)
    float stateTime = 0.0f;      // normalised time of the current state
};

}  // namespace

// Loads the clips, builds a controller around their measured speeds, steps the world at a fixed
// rate while recording samples, then prints the figures and draws the picture. Each failure
// returns its own exit code, as listed in the footer.
int main(int a_argc, char** a_argv)
{
    CLI::App app{"The state-machine animator on one character, with a picture and figures"};
    std::string mocap;
    std::string out = "animator-check";
    app.add_option("--mocap", mocap, "Folder of the shared BVH motion capture (default: the built-in clips)");
    app.add_option("--out", out, "Folder for the picture")->capture_default_str();
    app.footer("Exit codes: 0 done; 2 bad options; 3 the clips or the controller could not be read; 5 the picture "
               "could not be written.");
    // A negative result means carry on; zero or more is the code to exit with.
    if (const int code = orvoapp::ParseCommandLine(app, a_argc, a_argv); code >= 0)
    {
        return code;
    }

    ClipSet set;
    if (!(mocap.empty() ? BuiltIn(set) : Mocap(mocap, set)))
    {
        return 3;
    }
    const float walkSpeed = MeanSpeed(*set.walk);
    const float runSpeed = MeanSpeed(*set.run);
    // A copy of the walk, so that its new name and the switched-off looping do not reach the clip
    // the blend tree plays.
    auto reach = std::make_shared<engine::Clip>(*set.walk);
    reach->SetName("reach");
    reach->SetLooping(false);

    // The thresholds are the clips' own mean speeds, so "SPD" is in metres per second and can
    // later be compared directly with the root speed. "Reach" leaves at 0.85 of its length, after
    // the matching window has closed at 0.6, so the fade out does not overlap the match.
    const std::string json = engine::Str(R"({"clips": {"walk": "walk", "run": "run", "reach": "reach"},
      "parameters": [{"name": "SPD", "type": "float"}, {"name": "Step", "type": "trigger"}],
      "layers": [{"name": "Base", "states": [
        {"name": "Movement", "blendTree": {"type": "1d", "parameter": "SPD", "children": [
          {"clip": "walk", "threshold": )", walkSpeed, R"(}, {"clip": "run", "threshold": )", runSpeed, R"(}]},
         "transitions": [{"to": "Reach", "duration": 0.25, "conditions": [{"parameter": "Step", "mode": "if"}]}]},
        {"name": "Reach", "clip": "reach", "transitions": [{"to": "Movement", "exitTime": 0.85, "duration": 0.3}]}]}]})");
    const std::map<std::string, std::shared_ptr<const engine::Clip>> clips{
        {"walk", set.walk}, {"run", set.run}, {"reach", reach}};
    std::string error;
    // The clip lookup throws for a name that is not in the map, so a clip added to the JSON must
    // be added there too. The mask callback just reports a reason, because the controller uses no
    // masks.
    auto asset = engine::AnimatorControllerAsset::Parse(
        json, "animator-check", [&](const std::string& a_name, std::string&) { return clips.at(a_name); },
        [](const std::string&, std::string& a_why) -> std::shared_ptr<const engine::BodyMask>
        {
            a_why = "no masks";
            return nullptr;
        },
        error);
    if (!asset)
    {
        engine::Log::Error(error);
        return 3;
    }

    engine::World world;
    engine::Node& hero = world.CreateNode("Hero");
    auto& animation = hero.AddComponent<engine::AnimationComponent>();
    animation.SetSkeleton(set.skeleton);
    // Root motion has to move the node: the root path, the foot positions and the matching error
    // are all read from hero's position and rotation.
    animation.SetApplyRootMotion(true);
    auto& animator = hero.AddComponent<engine::Animator>();
    animator.SetControllerAsset(asset);

    constexpr float k_dt = 1.0f / 60.0f;
    // The matching window, in normalised time of the reach clip.
    constexpr float k_start = 0.3f;
    constexpr float k_end = 0.6f;
    const engine::Skeleton& skeleton = *set.skeleton;
    const int leftFoot = skeleton.BodyPartJoint(engine::EBodyPart::LeftFoot);
    const int rightFoot = skeleton.BodyPartJoint(engine::EBodyPart::RightFoot);
    std::vector<engine::Transform> model(static_cast<std::size_t>(skeleton.JointCount()));
    std::vector<engine::Transform> previous;
    std::vector<Sample> samples;
    Vec3 target;
    bool targetSet = false;
    // Below zero means not measured yet. The loop tests this to measure only once, and a run that
    // never reaches the window end prints -1000 mm.
    float matchError = -1.0f;
    float posedError = -1.0f;
    bool measurePose = false;
    float naturalMiss = 0.0f;
    bool stepped = false;
    // Until the reach has played out (its clip may be long).
    const int frames = static_cast<int>((10.0f + reach->Length()) * 60.0f);
    for (int frame = 0; frame < frames; ++frame)
    {
        const float t = static_cast<float>(frame) * k_dt;
        // Walk, speed up to a run and back, then step into the reach.
        const float wanted = t < 2.0f ? walkSpeed : (t < 5.0f ? runSpeed : walkSpeed);
        // The value is damped over 0.5 s, so "SPD" trails the wanted speed after each change. The
        // expected speed is therefore read back from the animator further down, not taken from
        // here.
        animator.SetFloat("SPD", wanted, 0.5f, k_dt);
        // The flag lets the trigger fire once. Setting it on every later frame would send the
        // character back into "Reach" after its return to "Movement".
        if (t >= 8.0f && !stepped)
        {
            animator.SetTrigger("Step");
            stepped = true;
        }
        // Read before the step, because the target and the match request must be in place when
        // this frame's animation runs.
        const engine::AnimatorStateInfo state = animator.GetCurrentAnimatorStateInfo();
        if (state.IsName("Reach") && !animator.IsInTransition())
        {
            // The target is fixed on the first frame that is fully in "Reach". Working it out
            // again later would start from a root already shifted by the matching, and the target
            // would run away from the foot.
            if (!targetSet)
            {
                // Where the clip alone would put the right foot at the window end, moved 0.3 m.
                const engine::RootMotionDelta rest =
                    reach->RootMotion(state.normalizedTime * reach->Length(), k_end * reach->Length());
                // The node's pose now, then the root motion the clip still has to play up to the
                // window end, then the foot's offset from the root at that moment.
                const Vec3 natural =
                    hero.Position() +
                    hero.Rotation() * (rest.deltaPosition +
                                       rest.deltaRotation *
                                           reach->SampleBodyPart(engine::EBodyPart::RightFoot, k_end * reach->Length())
                                               .translation);
                // The offset is level, so the height stays the clip's own: the root of 0.24² +
                // 0.18² is 0.3 m.
                target = natural + Vec3{0.24f, 0.0f, 0.18f};
                naturalMiss = (target - natural).Length();
                targetSet = true;
            }
            // Position has full weight on all axes and rotation has weight 0, so the identity
            // rotation passed here does not turn the foot.
            animator.MatchTarget(target, engine::Quat::Identity(), engine::EBodyPart::RightFoot, {Vec3::One(), 0.0f},
                                 k_start, k_end);
        }
        // Counts as 0 outside "Reach", so the crossing test below also works on the step that
        // enters the state.
        const float before = state.IsName("Reach") ? state.normalizedTime : 0.0f;
        world.Step(k_dt);
        const engine::AnimatorStateInfo after = animator.GetCurrentAnimatorStateInfo();
        // True on the one step that carries the state across the window end, for example from 0.59
        // to 0.61. Once matchError is set it is no longer negative, which shuts the test for the
        // rest of the run.
        if (targetSet && matchError < 0.0f && after.IsName("Reach") && before < k_end && after.normalizedTime >= k_end)
        {
            // The foot at the window end: the pass's node pose, back along the clip to the end.
            const engine::RootMotionDelta back =
                reach->RootMotion(after.normalizedTime * reach->Length(), k_end * reach->Length());
            const Vec3 foot =
                hero.Position() +
                hero.Rotation() *
                    (back.deltaPosition +
                     back.deltaRotation *
                         reach->SampleBodyPart(engine::EBodyPart::RightFoot, k_end * reach->Length()).translation);
            matchError = (foot - target).Length();
            // The posed foot can be measured only after the model-space pose has been computed
            // below, so the request is passed on by this flag within the same frame.
            measurePose = true;
        }
        skeleton.LocalToModel(animation.Pose(), model);
        Sample s;
        s.time = t + k_dt;
        s.root = hero.Position();
        // The joint is relative to the character, so the node's rotation and position carry it
        // into the world.
        s.leftFoot = hero.Position() + hero.Rotation() * model[static_cast<std::size_t>(leftFoot)].translation;
        s.rightFoot = hero.Position() + hero.Rotation() * model[static_cast<std::size_t>(rightFoot)].translation;
        if (measurePose)
        {
            // Unlike matchError, this is not taken back to the window end, so it includes whatever
            // the foot moved between the end and this frame.
            posedError = (s.rightFoot - target).Length();
            measurePose = false;
        }
        s.fading = animator.IsInTransition();
        s.reach = after.IsName("Reach");
        s.stateTime = after.normalizedTime;
        s.speed = animation.RootVelocity().Length();
        const float spd = animator.GetFloat("SPD");
        // Because the thresholds are mean clip speeds, a linear blend should travel at the
        // parameter's own value: halfway between 1.4 and 4.0 that is 2.7 m/s.
        s.expectedSpeed = spd;
        if (!previous.empty())
        {
            for (std::size_t j = 0; j < model.size(); ++j)
            {
                // A joint that turns 2 degrees within one frame counts as 120 deg/s. In model
                // space a parent's turn shows in its children too, so a pop high in the hierarchy
                // is not missed.
                s.maxTurnRate = std::max(s.maxTurnRate, engine::Angle(previous[j].rotation, model[j].rotation) / k_dt);
            }
        }
        previous = model;
        samples.push_back(s);
    }

    // Figures.
    double speedError = 0.0;
    int speedCount = 0;
    float fadeTurn = 0.0f;
    float plainTurn = 0.0f;
    float plainTurnTime = 0.0f;
    float plainTurnFrom = 0.0f;  // the state's normalised time over that frame
    float plainTurnTo = 0.0f;
    // Starts at 1 because the first sample has no turn rate and the body reads the sample before.
    for (std::size_t i = 1; i < samples.size(); ++i)
    {
        const Sample& s = samples[i];
        // Frames in "Reach" or in a fade are left out, since the parameter alone does not set the
        // speed there.
        if (!s.reach && !s.fading)
        {
            speedError += std::abs(s.speed - s.expectedSpeed);
            ++speedCount;
        }
        // Fades and plain playback keep separate maxima, so the fastest natural joint motion
        // serves as the yardstick for a pop. For plain playback the time and state range are kept
        // as well, to find the frame in the clip.
        if (s.fading)
        {
            fadeTurn = std::max(fadeTurn, s.maxTurnRate);
        }
        else if (s.maxTurnRate > plainTurn)
        {
            plainTurn = s.maxTurnRate;
            plainTurnTime = s.time;
            plainTurnFrom = samples[i - 1].stateTime;
            plainTurnTo = s.stateTime;
        }
    }
    std::printf("clips: %s (walk %.2f m/s over %.2f s, run %.2f m/s over %.2f s)\n",
                mocap.empty() ? "built-in" : "motion capture", walkSpeed, set.walk->Length(), runSpeed,
                set.run->Length());
    std::printf("speed tracking: mean |root speed - blend parameter| %.3f m/s over %d frames\n",
                speedCount > 0 ? speedError / speedCount : 0.0, speedCount);
    std::printf("largest joint turn rate: %.0f deg/s during cross-fades, %.0f deg/s in plain playback (at %.2f s, "
                "state time %.3f -> %.3f)\n",
                fadeTurn, plainTurn, plainTurnTime, plainTurnFrom, plainTurnTo);
    std::printf("target matching: right foot %.3f mm from the target at the window end (unmatched miss %.2f m)\n",
                matchError * 1000.0f, naturalMiss);
    std::printf("target matching, posed skeleton: right foot %.1f mm from the target at the first pass past the end\n",
                posedError * 1000.0f);

    // Picture: top view (x right, z up the page).
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    for (const Sample& s : samples)
    {
        for (const Vec3& p : {s.root, s.leftFoot, s.rightFoot})
        {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minZ = std::min(minZ, p.z);
            maxZ = std::max(maxZ, p.z);
        }
    }
    // The larger extent serves both axes, which keeps the path's proportions, and the extra metre
    // leaves half a metre on each side. A path of 3 m by 12 m gives a span of 13 m, or about 65
    // pixels per metre.
    const float span = std::max({maxX - minX, maxZ - minZ, 1.0f}) + 1.0f;
    const int size = 900;
    const float scale = static_cast<float>(size - 60) / span;
    const auto px = [&](const Vec3& a_p) { return 30.0f + (a_p.x - minX + 0.5f) * scale; };
    // Flipped, because rows count downwards while z should grow up the page.
    const auto py = [&](const Vec3& a_p) { return static_cast<float>(size) - 30.0f - (a_p.z - minZ + 0.5f) * scale; };
    orvoapp::Canvas canvas(size, size, {250, 250, 250});
    // Each segment takes the colour of its later sample, and reach wins over fading, so a fade
    // that still counts as "Reach" is drawn red.
    for (std::size_t i = 1; i < samples.size(); ++i)
    {
        const Sample& a = samples[i - 1];
        const Sample& b = samples[i];
        const orvoapp::Colour root = b.reach ? orvoapp::Colour{200, 60, 40}
                                             : (b.fading ? orvoapp::Colour{230, 160, 0} : orvoapp::Colour{40, 80, 200});
        canvas.Line(px(a.root), py(a.root), px(b.root), py(b.root), root, 2.0f);
        canvas.Circle(px(b.leftFoot), py(b.leftFoot), 1.2f, {60, 160, 60}, true, 0.5f);
        canvas.Circle(px(b.rightFoot), py(b.rightFoot), 1.2f, {150, 60, 160}, true, 0.5f);
    }
    canvas.Circle(px(target), py(target), 7.0f, {200, 0, 0}, false);
    // Inset: 2 m around the target, where the matched foot lands.
    const float inset = 420.0f / 2.0f;
    const auto ix = [&](const Vec3& a_p) { return 670.0f + (a_p.x - target.x) * inset; };
    const auto iy = [&](const Vec3& a_p) { return 280.0f - (a_p.z - target.z) * inset; };
    // Filled first, to cover any part of the main path that runs beneath the inset.
    canvas.FillRect(460, 70, 880, 490, {255, 255, 255});
    canvas.Rect(460, 70, 880, 490, {0, 0, 0});
    for (std::size_t i = 1; i < samples.size(); ++i)
    {
        const Sample& a = samples[i - 1];
        const Sample& b = samples[i];
        // A segment is dropped whole when a root or foot at either end is more than 1 m from the
        // target, which keeps the lines inside the frame without clipping them.
        const auto outside = [&](const Vec3& a_p)
        { return std::abs(a_p.x - target.x) > 1.0f || std::abs(a_p.z - target.z) > 1.0f; };
        if (outside(a.root) || outside(b.root) || outside(a.rightFoot) || outside(b.rightFoot) || outside(a.leftFoot) ||
            outside(b.leftFoot))
        {
            continue;
        }
        const orvoapp::Colour root = b.reach ? orvoapp::Colour{200, 60, 40}
                                             : (b.fading ? orvoapp::Colour{230, 160, 0} : orvoapp::Colour{40, 80, 200});
        canvas.Line(ix(a.root), iy(a.root), ix(b.root), iy(b.root), root, 2.0f);
        canvas.Line(ix(a.rightFoot), iy(a.rightFoot), ix(b.rightFoot), iy(b.rightFoot), {150, 60, 160}, 1.0f);
        canvas.Line(ix(a.leftFoot), iy(a.leftFoot), ix(b.leftFoot), iy(b.leftFoot), {60, 160, 60}, 1.0f);
    }
    canvas.Circle(ix(target), iy(target), 6.0f, {200, 0, 0}, false);
    canvas.Text(466, 76, "2 m around the target", {0, 0, 0}, 1.0f);
    canvas.Text(10, 10, mocap.empty() ? "built-in clips" : "motion capture", {0, 0, 0}, 2.0f);
    canvas.Text(10, 32, "root: blue plays, orange cross-fades, red reach; feet: green left, purple right; circle: target",
                {0, 0, 0}, 1.0f);
    std::error_code folderError;
    // The overload with an error code does not throw. If the folder cannot be made, the write
    // below fails and returns 5.
    std::filesystem::create_directories(out, folderError);
    const std::filesystem::path picture =
        std::filesystem::path(out) / (mocap.empty() ? "animator-builtin.png" : "animator-mocap.png");
    if (!canvas.WritePng(picture, error))
    {
        engine::Log::Error(engine::Str(picture.string(), ": ", error));
        return 5;
    }
    std::printf("picture: %s\n", picture.string().c_str());
    return 0;
}
