// The stealth characters' clips and controllers: every name the gameplay uses is there with its
// kind, the parkour clips put the matched hand or foot where their obstacle is while the reshaped
// capsule stays out of it, planted feet stay on the ground, and the events sit in their clips.
// With the apps, a picture of the moves is drawn (stealth-poses.png beside the test binary).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/animation/Clip.h"
#include "engine/core/Log.h"
#include "scenarios/stealth/StealthAssets.h"
#include "tools/baker/procedural/StealthCharacter.h"
#ifdef ORVO_STEALTH_POSE_PICTURE
#include "apps/common/Canvas.h"
#endif

namespace
{

using engine::EAnimatorParameterType;
using engine::EBodyPart;
using engine::Vec3;
using OrvoBake::StealthCharacter;

// Checks the generated clips and controllers of the stealth characters against what gameplay and
// obstacles need from them. The clip tests share one constant set, built on the first call and
// kept for the rest of the run, while the controllers are loaded separately. Body parts are moved
// into clip space through the root track, so they can be compared with obstacles that stand still
// there. One table of parkour cases feeds both the reach and overlap checks and, where it is
// compiled in, the drawing of the poses.
const OrvoBake::StealthClipSet& Set()
{
    static const OrvoBake::StealthClipSet set = StealthCharacter::Build();
    return set;
}

// A body part in clip space (the root track applied).
Vec3 PartAt(const engine::Clip& a_clip, EBodyPart a_part, float a_time)
{
    const engine::Transform part = a_clip.SampleBodyPart(a_part, a_time);
    // The yaw turns only the part's offset, and the root position is added afterwards. With the
    // root 1 m out and a hand 0.3 m ahead of it, a 90 degree yaw moves the hand to the root's
    // side, while the root stays 1 m out.
    return a_clip.RootPosition(a_time) + engine::Quat::FromYaw(a_clip.RootYaw(a_time)) * part.translation;
}

float Curve(const engine::Clip& a_clip, const char* a_name, float a_time)
{
    // FindCurve gives a negative index for a curve the clip lacks, so callers should name a curve
    // the clip is known to carry.
    return a_clip.SampleCurve(a_clip.FindCurve(a_name), a_time);
}

// How deep a capsule (vertical, centre a_centre, total height a_height, radius r) reaches into an
// axis-aligned box; 0 when apart.
float CapsuleBoxDepth(const Vec3& a_centre, float a_height, float a_radius, const Vec3& a_min, const Vec3& a_max)
{
    // Half the length of the capsule's inner segment: height 1.8 and radius 0.3 give 0.6. A height
    // below two radii gives 0, and the shape is then treated as a sphere.
    const float half = std::max(0.0f, 0.5f * a_height - a_radius);
    // The segment point nearest the box, then the distance of that point to the box.
    const float y = std::clamp(std::clamp(a_centre.y, a_min.y, a_max.y), a_centre.y - half, a_centre.y + half);
    // The segment is vertical, so only y had to be chosen. With the centre at 0.9, half 0.6 and a
    // box from 0 to 0.5, the box clamp gives 0.5, which lies within 0.3 to 1.5 and stays.
    const Vec3 p{a_centre.x, y, a_centre.z};
    // The box point nearest to p; it equals p when p is inside the box, which makes d zero.
    const Vec3 q{std::clamp(p.x, a_min.x, a_max.x), std::clamp(p.y, a_min.y, a_max.y), std::clamp(p.z, a_min.z, a_max.z)};
    const float d = (p - q).Length();
    if (d > 0.0f)
    {
        // A radius of 0.3 with the box 0.25 away overlaps by 0.05; beyond the radius the
        // difference is negative and counts as 0.
        return std::max(0.0f, a_radius - d);
    }
    // Inside: distance to the nearest face plus the radius.
    const float inside = std::min({p.x - a_min.x, a_max.x - p.x, p.y - a_min.y, a_max.y - p.y, p.z - a_min.z,
                                   a_max.z - p.z});
    // A point 0.1 inside the nearest face with radius 0.3 gives 0.4, the way out through that
    // face. On the face itself both branches give the radius, so the depth has no jump there.
    return a_radius + inside;
}

// One move and its obstacle, in metres in clip space. The table fills the fields by position, so
// their order matters. windowEnd is a fraction of the clip's length: 0.47 of a 2 s clip is 0.94 s.
struct ParkourCase
{
    const char* clip;
    EBodyPart part;
    float windowEnd;  // normalised
    Vec3 target;      // where the part must be at the window end (clip space)
    Vec3 boxMin;
    Vec3 boxMax;
};

std::vector<ParkourCase> ParkourCases()
{
    const float vf = StealthCharacter::k_vaultFace;
    const float wall = StealthCharacter::k_wallHeight;
    const float sf = StealthCharacter::k_stepFace;
    const float step = StealthCharacter::k_stepHeight;
    // The boxes stand on y = 0 and reach 2 m to either side, so a capsule near the middle can only
    // clear them in front, above or behind. The step and the climbing block are 3 m deep, while
    // the two vaults share hand target and wall height and differ only in depth.
    return {
        {"step_up", EBodyPart::RightFoot, 0.3f, {0.1f, step, sf + 0.05f}, {-2.0f, 0.0f, sf}, {2.0f, step, sf + 3.0f}},
        {"vault", EBodyPart::LeftHand, 0.47f, {-0.15f, wall, vf}, {-2.0f, 0.0f, vf},
         {2.0f, wall, vf + StealthCharacter::k_thinWallDepth}},
        {"vault_deep", EBodyPart::LeftHand, 0.47f, {-0.15f, wall, vf}, {-2.0f, 0.0f, vf},
         {2.0f, wall, vf + StealthCharacter::k_deepBlockDepth}},
        {"climb", EBodyPart::LeftHand, 0.35f, {-0.15f, StealthCharacter::k_ledgeHeight + 0.1f, vf}, {-2.0f, 0.0f, vf},
         {2.0f, StealthCharacter::k_ledgeHeight, vf + 3.0f}},
    };
}

TEST(StealthAnimationSet, ControllersCarryTheGameplayVocabulary)
{
    // Must exist before the controllers are loaded, so that messages logged during loading are
    // captured.
    engine::LogCapture log;
    const auto player = scenarios::StealthAssets::Player();
    const auto guard = scenarios::StealthAssets::Guard();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(guard, nullptr);
    // The streamed part is evaluated only when the check fails, which means there is at least one
    // line, so front() is not called on an empty log.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().text;

    struct Param
    {
        const char* name;
        EAnimatorParameterType type;
        // True for parameters driven by a clip's curve, false for those set from code.
        bool curve;
    };
    const auto check = [](const engine::AnimatorControllerAsset& a_asset, std::initializer_list<Param> a_params)
    {
        for (const Param& p : a_params)
        {
            const int id = a_asset.FindParameter(p.name);
            // ASSERT returns from the lambda only: a missing name ends this controller's list, and
            // the test goes on to the next one. It also keeps a negative id from being used as an
            // index below.
            ASSERT_GE(id, 0) << a_asset.Name() << ": " << p.name;
            const engine::ParameterDef& def = a_asset.Parameters()[static_cast<std::size_t>(id)];
            EXPECT_EQ(def.type, p.type) << a_asset.Name() << ": " << p.name;
            EXPECT_EQ(def.curveDriven, p.curve) << a_asset.Name() << ": " << p.name;
        }
    };
    using T = EAnimatorParameterType;
    check(*player, {{"TurnAngle", T::Float, false}, {"InputY", T::Float, false},     {"SPD", T::Float, false},
                    {"DIR", T::Float, false},       {"JumpID", T::Float, false},     {"AngleDir", T::Float, false},
                    {"WeaponType", T::Float, false}, {"TakeDownID", T::Float, false}, {"AccessType", T::Float, false},
                    {"ParkourState", T::Float, true}, {"BZWep", T::Float, true},     {"ColY", T::Float, true},
                    {"ColH", T::Float, true},       {"ColOff", T::Float, true},      {"Aim", T::Bool, false},
                    {"Jump", T::Bool, false},       {"Sprint", T::Bool, false},      {"Crouch", T::Bool, false},
                    {"Fall", T::Bool, false},       {"BodyDrag", T::Bool, false},    {"Holstered", T::Bool, false},
                    {"Dead", T::Bool, false},       {"Subdue", T::Trigger, false},   {"PickUp_Ground", T::Trigger, false},
                    {"PickUp_Surface", T::Trigger, false}, {"Disguise", T::Trigger, false},
                    {"Interact", T::Trigger, false}, {"AccessTrig", T::Trigger, false}, {"Holster", T::Trigger, false},
                    {"Fire", T::Trigger, false},    {"Reload", T::Trigger, false}});
    check(*guard, {{"TakedDown", T::Bool, false}, {"Dead", T::Bool, false}, {"Subdued", T::Trigger, false},
                   {"TakeDownID", T::Float, false}, {"ColOff", T::Float, true}});
    // Layer 0 is the base layer; a negative result means the state is not there.
    for (const char* state : {"Movement", "Jump_Action", "TakeDown", "DEADANIM", "DAMAGEANIM"})
    {
        EXPECT_GE(player->FindState(0, state), 0) << state;
    }
    for (const char* state : {"Walk_AI", "RunForward_AI", "ShotPistol_AI"})
    {
        EXPECT_GE(guard->FindState(0, state), 0) << state;
    }
}

TEST(StealthAnimationSet, EventsAndBusyCurvesSitInTheirClips)
{
    const struct
    {
        const char* clip;
        const char* operation;
    } events[] = {{"fire", "FireWeapon"}, {"shot_pistol", "WeaponShot"}, {"knockout_back", "DeathKO"},
                  {"knockout_front", "DeathKO"}};
    for (const auto& e : events)
    {
        const auto clip = Set().Find(e.clip);
        ASSERT_NE(clip, nullptr) << e.clip;
        // Exactly one event, so a second one that would run the operation twice fails here, and
        // the index 0 below is valid.
        ASSERT_EQ(clip->Events().size(), 1u) << e.clip;
        EXPECT_EQ(clip->Events()[0].operation, e.operation);
        // An event placed after the end of its clip would not be reached by playback.
        EXPECT_LE(clip->Events()[0].time, clip->Length());
    }
    // The knock-out ends with its event after the capsule went off.
    const auto ko = Set().Find("knockout_back");
    // Half a second in, the capsule is still on; by the time of the event it has to be off, so the
    // body can go limp without it.
    EXPECT_EQ(Curve(*ko, "ColOff", 0.5f), 0.0f);
    EXPECT_EQ(Curve(*ko, "ColOff", ko->Events()[0].time), 1.0f);
    // Samples 0.3 s into each clip and compares exactly, so the curve must have reached its full
    // value by then and not still be ramping up.
    for (const char* busy : {"takedown_back", "takedown_front", "pickup_ground", "pickup_surface", "reload", "access"})
    {
        EXPECT_EQ(Curve(*Set().Find(busy), "BZWep", 0.3f), 1.0f) << busy;
    }
    // Walking must not carry the curve at all, which is stricter than carrying it with value 0.
    EXPECT_LT(Set().Find("walk")->FindCurve("BZWep"), 0);
}

// Each move, on its own obstacle in clip space: the matched part arrives at the obstacle's edge,
// and the capsule the clip's curves describe never enters the obstacle.
TEST(StealthAnimationSet, ParkourClipsReachTheirObstaclesAndKeepTheCapsuleOut)
{
    for (const ParkourCase& c : ParkourCases())
    {
        const auto clip = Set().Find(c.clip);
        ASSERT_NE(clip, nullptr) << c.clip;
        // Turns the normalised window end into seconds, the unit in which the clip is sampled.
        const float t = c.windowEnd * clip->Length();
        const Vec3 part = PartAt(*clip, c.part, t);
        std::printf("%-10s part at the window end %.3f m from the edge (x ignored: matched sideways); ", c.clip,
                    Vec3{0.0f, part.y - c.target.y, part.z - c.target.z}.Length());
        // Only height and depth are checked, height more tightly; a sideways miss shows neither
        // here nor in the printed distance.
        EXPECT_NEAR(part.y, c.target.y, 0.06f) << c.clip;
        EXPECT_NEAR(part.z, c.target.z, 0.1f) << c.clip;
        // Keeps the worst overlap over all frames, so the printed figure describes the whole move
        // and one bad frame is enough to fail it.
        float deepest = 0.0f;
        for (int f = 0; f < clip->FrameCount(); ++f)
        {
            const float ft = clip->FrameTime(f);
            const Vec3 root = clip->RootPosition(ft);
            // The capsule's centre is ColY above the root and 0.06 m ahead of it in z. The drawing
            // test repeats this offset, so the two must change together.
            const Vec3 centre = root + Vec3{0.0f, Curve(*clip, "ColY", ft), 0.06f};
            deepest = std::max(deepest, CapsuleBoxDepth(centre, Curve(*clip, "ColH", ft),
                                                        StealthCharacter::k_capsuleRadius, c.boxMin, c.boxMax));
            // The curve has to hold 1 from the first frame to the last, with no ramp at either
            // end.
            EXPECT_EQ(Curve(*clip, "ParkourState", ft), 1.0f);
        }
        std::printf("deepest capsule overlap %.3f m\n", deepest);
        // Touching counts as zero depth, so the 5 mm only absorbs small errors in the clip.
        EXPECT_LT(deepest, 0.005f) << c.clip;
    }
}

TEST(StealthAnimationSet, StandingActionsKeepTheFeetPlanted)
{
    for (const char* name : {"idle", "pickup_ground", "takedown_back", "interact", "death"})
    {
        const auto clip = Set().Find(name);
        ASSERT_NE(clip, nullptr);
        for (EBodyPart foot : {EBodyPart::LeftFoot, EBodyPart::RightFoot})
        {
            // Every frame is compared with the first one, not with its neighbour, so a slow slide
            // that adds up over the clip is caught too.
            const Vec3 start = PartAt(*clip, foot, 0.0f);
            for (int f = 0; f < clip->FrameCount(); ++f)
            {
                const Vec3 p = PartAt(*clip, foot, clip->FrameTime(f));
                ASSERT_LT((p - start).Length(), 0.01f) << name << " frame " << f;
                // Staying put is not enough: a foot that hovers at a constant height would pass
                // the check above but fails here.
                ASSERT_NEAR(p.y, 0.0f, 0.01f) << name;
            }
        }
    }
    // Picking up from the ground brings the right hand within 10 cm of the floor.
    const auto pick = Set().Find("pickup_ground");
    // Starts far above any height the hand can have, so the first frame always replaces it.
    float lowest = 10.0f;
    for (int f = 0; f < pick->FrameCount(); ++f)
    {
        lowest = std::min(lowest, PartAt(*pick, EBodyPart::RightHand, pick->FrameTime(f)).y);
    }
    EXPECT_LT(lowest, 0.1f);
}

#ifdef ORVO_STEALTH_POSE_PICTURE
// Side views (z to the right, y up) of the skeleton through each move, one panel per clip, with
// its obstacle; the matched part's target is the red ring.
TEST(StealthAnimationSet, DrawsThePoses)
{
    const auto& skeleton = *Set().skeleton;
    // One picture of a clip. A zero boxMax.y means that there is no obstacle, and the box and
    // target are then not drawn.
    struct Panel
    {
        const char* clip;
        int samples;
        Vec3 boxMin;
        Vec3 boxMax;
        Vec3 target;
    };
    std::vector<Panel> panels;
    for (const ParkourCase& c : ParkourCases())
    {
        panels.push_back({c.clip, 7, c.boxMin, c.boxMax, c.target});
    }
    for (const char* name : {"pickup_ground", "takedown_back", "knockout_back", "crouch_walk"})
    {
        panels.push_back({name, 5, {}, {}, {}});
    }
    const float scale = 110.0f;  // pixels per metre
    const int panelWidth = 700;
    const int panelHeight = 360;
    // Two panels share a row and an odd one gets a row of its own: 8 panels give 4 rows, 9 give 5.
    const int rows = static_cast<int>(panels.size() + 1) / 2;
    orvoapp::Canvas canvas(2 * panelWidth, panelHeight * rows, {250, 250, 245});
    // Both buffers are sized once for the skeleton and overwritten for every pose.
    std::vector<engine::Transform> local(static_cast<std::size_t>(skeleton.JointCount()));
    std::vector<engine::Transform> model(local.size());
    for (std::size_t i = 0; i < panels.size(); ++i)
    {
        const Panel& p = panels[i];
        const auto clip = Set().Find(p.clip);
        const float left = static_cast<float>(static_cast<int>(i % 2) * panelWidth);
        const float x0 = left + 60.0f;
        // The panel's ground line, 25 pixels above its lower edge: 335 in the first row, 695 in
        // the second.
        const float y0 = static_cast<float>((static_cast<int>(i / 2) + 1) * panelHeight) - 25.0f;
        // Image y grows downwards, so height is subtracted. A point 1 m up and 1 m ahead lands 110
        // pixels above and to the right of the panel's origin; x is dropped in the side view.
        const auto px = [&](const Vec3& a_v) { return std::pair{x0 + a_v.z * scale, y0 - a_v.y * scale}; };
        canvas.Line(left, y0, left + static_cast<float>(panelWidth - 10), y0, {120, 120, 120});
        canvas.Text(left + 10.0f, y0 - static_cast<float>(panelHeight) + 35.0f, p.clip, {20, 20, 20}, 2.0f);
        if (p.boxMax.y > 0.0f)
        {
            canvas.FillRect(x0 + p.boxMin.z * scale, y0 - p.boxMax.y * scale, x0 + p.boxMax.z * scale, y0,
                            {190, 190, 200});
            const auto [tx, ty] = px(p.target);
            canvas.Circle(tx, ty, 6.0f, {220, 30, 30}, false);
        }
        for (int s = 0; s < p.samples; ++s)
        {
            // Dividing by samples - 1 draws both the first and the last pose, so a panel needs at
            // least two samples. Seven samples of a 1.2 s clip lie 0.2 s apart.
            const float t = clip->Length() * static_cast<float>(s) / static_cast<float>(p.samples - 1);
            for (int j = 0; j < skeleton.JointCount(); ++j)
            {
                local[static_cast<std::size_t>(j)] = clip->SampleJoint(t, j);
            }
            // Sampled joints are relative to their parents; drawing the bones needs them all in
            // one space.
            skeleton.LocalToModel(local, model);
            const Vec3 root = clip->RootPosition(t);
            const float shade = static_cast<float>(s) / static_cast<float>(p.samples - 1);
            // Early poses are blue (30, 60, 200) and late ones red (200, 60, 50), which shows the
            // direction of time in the overlapping figures.
            const orvoapp::Colour colour{static_cast<std::uint8_t>(30 + 170 * shade), 60,
                                         static_cast<std::uint8_t>(200 - 150 * shade)};
            // Starts at 1 because joint 0 is the root and has no parent to draw a line to.
            for (int j = 1; j < skeleton.JointCount(); ++j)
            {
                const int parent = skeleton.JointAt(j).parent;
                const auto [ax, ay] = px(root + model[static_cast<std::size_t>(parent)].translation);
                const auto [bx, by] = px(root + model[static_cast<std::size_t>(j)].translation);
                canvas.Line(ax, ay, bx, by, colour, 2.0f);
            }
            const Vec3 centre = root + Vec3{0.0f, Curve(*clip, "ColY", t), 0.06f};
            const float h = Curve(*clip, "ColH", t);
            const float r = StealthCharacter::k_capsuleRadius;
            const auto [cx, top] = px(centre + Vec3{0.0f, 0.5f * h, 0.0f});
            const auto [cx2, bottom] = px(centre - Vec3{0.0f, 0.5f * h, 0.0f});
            // The capsule is drawn as its bounding rectangle, without the round ends, so its
            // corners may cross an obstacle that the capsule itself clears.
            canvas.Rect(cx - r * scale, top, cx2 + r * scale, bottom, colour);
            for (EBodyPart part : {EBodyPart::LeftHand, EBodyPart::RightFoot})
            {
                const auto [hx, hy] = px(PartAt(*clip, part, t));
                canvas.Circle(hx, hy, 3.0f, {20, 150, 40}, true);
            }
        }
    }
    std::string error;
    // A relative path, so the picture lands in the directory the test is run from.
    ASSERT_TRUE(canvas.WritePng("stealth-poses.png", error)) << error;
}
#endif

}  // namespace
