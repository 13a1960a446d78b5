#include "tools/baker/procedural/ActionClips.h"

#include <vector>

#include "tools/baker/procedural/ClipBuilder.h"

namespace OrvoBake
{
namespace
{
constexpr float k_runSpeed = 3.5f;
constexpr float k_gravity = 9.81f;

// Drops the stances of a list that are on the ground at any time within (a_from, a_to). The
// first stance after them arrives from a long swing: it keeps pace with the body and lifts by
// a_lift.
void ClearGround(std::vector<Stance>& a_list, float a_from, float a_to, float a_lift)
{
    std::vector<Stance> kept;
    bool cleared = false;
    for (const Stance& s : a_list)
    {
        if (s.end > a_from && s.start < a_to)
        {
            cleared = true;
            continue;
        }
        Stance copy = s;
        if (cleared && s.start >= a_to)
        {
            copy.steadySwing = true;
            copy.liftHeight = a_lift;
            cleared = false;
        }
        kept.push_back(copy);
    }
    a_list = kept;
}
}  // namespace

void AddJump(ClipBuilder& a_b)
{
    const float length = FrameLength(2.4f);
    const RootPath path = RootPath::Integrate(
        -k_planMargin, length + k_planMargin, [](float) { return k_runSpeed; }, [](float) { return 0.0f; }, 0.0f);
    GaitSettings gait = ClipBuilder::Gait(0.0f);
    // Longer strides than the run's, so the leap between two left steps has time in the air.
    gait.cadenceScale = 0.8f;
    GaitPlanner planner(path, gait);
    std::vector<Stance>& left = planner.Plan().stances[0];
    const Stance takeoff = *ClipBuilder::Nearest(left, 0.8f);
    Stance* landing = nullptr;
    for (Stance& s : left)
    {
        if (s.start > takeoff.end)
        {
            landing = &s;
            break;
        }
    }
    const float liftOff = takeoff.end;
    const float touchDown = landing->start;
    const float flight = touchDown - liftOff;
    const float apex = k_gravity * flight * flight / 8.0f;  // a ballistic arc of that flight time
    const float lift = GaitSettings::LiftHeight(k_runSpeed) + apex;
    landing->liftHeight = lift;
    landing->steadySwing = true;
    ClearGround(planner.Plan().stances[1], liftOff, touchDown, lift);

    auto height = [=](float a_t)
    {
        const float u = (a_t - liftOff) / flight;
        return u > 0.0f && u < 1.0f ? 4.0f * apex * u * (1.0f - u) : 0.0f;
    };
    auto shape = [=](float a_t, BodyFrame& a_frame)
    {
        // Down into the take-off and the landing, arms up and forward in the air.
        const float gather = Bump((a_t - (liftOff - 0.3f)) / 0.35f);
        const float absorb = Bump((a_t - touchDown) / 0.4f);
        const float air = Bump((a_t - liftOff) / flight);
        a_frame.pelvisOffset.y -= 0.06f * gather + 0.1f * absorb;
        a_frame.spinePitch += 12.0f * gather + 15.0f * absorb - 5.0f * air;
        for (int side = 0; side < 2; ++side)
        {
            a_frame.armSwing[side] += 25.0f * air;
            a_frame.armAbduct[side] += 20.0f * air;
            a_frame.elbowBend[side] += 20.0f * air;
        }
    };
    ProceduralClip& clip = a_b.Emit(k_jumpClip, length, false, path, planner, 0.0f, shape, height);
    // The contact is the root's ground point at the touchdown rather than the foot: a landing
    // asked for at a point of the ground (the demo input's ray) then moves the root onto it.
    clip.contacts.push_back({touchDown, "Hips", path.Sample(touchDown).position, 0.0f});
}

void AddSlide(ClipBuilder& a_b)
{
    const float length = FrameLength(3.0f);
    const float down = 0.8f;  // the hips go down
    const float up = 1.9f;    // and come back up
    const float slowest = 1.3f;
    auto speed = [=](float a_t)
    {
        return a_t < up ? k_runSpeed - (k_runSpeed - slowest) * Smoothstep((a_t - down) / (up - down))
                        : slowest + (k_runSpeed - slowest) * Smoothstep((a_t - up) / 0.6f);
    };
    const RootPath path =
        RootPath::Integrate(-k_planMargin, length + k_planMargin, speed, [](float) { return 0.0f; }, 0.0f);
    GaitPlanner planner(path, ClipBuilder::Gait(0.0f));
    // The feet slide along the ground with the body instead of stepping.
    for (std::vector<Stance>& list : planner.Plan().stances)
    {
        ClearGround(list, down + 0.05f, up - 0.05f, 0.03f);
    }
    const float drop = 0.42f;
    auto shape = [=](float a_t, BodyFrame& a_frame)
    {
        const float low = Smoothstep((a_t - down) / 0.3f) * (1.0f - Smoothstep((a_t - (up - 0.2f)) / 0.4f));
        // Hips down and behind the feet, leaning back, arms out for balance.
        a_frame.pelvisOffset.y -= drop * low;
        a_frame.pelvisOffset.z -= 0.3f * low;
        a_frame.pelvisPitch -= 10.0f * low;
        a_frame.spinePitch -= 20.0f * low;
        a_frame.headPitch += 15.0f * low;
        for (int side = 0; side < 2; ++side)
        {
            a_frame.armAbduct[side] += 35.0f * low;
            a_frame.armSwing[side] += 10.0f * low;
        }
    };
    ProceduralClip& clip = a_b.Emit(k_slideClip, length, false, path, planner, 0.0f, shape);
    const float lowest = 0.5f * (down + up);
    clip.contacts.push_back({lowest, "Hips", path.Sample(lowest).position, 0.0f});
}

}  // namespace OrvoBake
