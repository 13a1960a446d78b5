/*
 * Widens the procedural clip set into a large pose database and measures the bake. The plan for
 * the built-in clips is extended in place: each clip without a do-not-use range is marked for
 * mirroring and followed by nine copies at other playback rates, so it accounts for ten plan
 * entries. Event clips stay in the plan once, unmirrored by this code. The finished plan goes to
 * the baker, and the data, the skeleton and the bake's counts are returned together.
 */
#include "scenarios/databases/CrowdDatabase.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "tools/baker/bake/DatabaseBaker.h"
#include "tools/baker/bake/ProceduralDatabase.h"
#include "tools/baker/procedural/ProceduralCharacter.h"
#include "tools/baker/procedural/ProceduralExport.h"

namespace scenarios
{
namespace
{

// Playback-rate variants besides the original (rate 1).
constexpr float k_rates[] = {0.8f, 0.85f, 0.9f, 0.95f, 1.05f, 1.1f, 1.15f, 1.2f, 1.25f};

// A single do-not-use range is enough to make the whole clip an event clip.
bool IsEventClip(const OrvoBake::ClipPlan& a_clip)
{
    return std::any_of(a_clip.ranges.begin(), a_clip.ranges.end(),
                       [](const OrvoBake::RangePlan& a_r) { return a_r.doNotUse; });
}

// A clip played at a_rate times its speed: the same frames at a_rate times the sample rate.
OrvoBake::ClipPlan RateVariant(const OrvoBake::ProceduralClipSet& a_set, const OrvoBake::ClipPlan& a_clip,
                               float a_rate)
{
    // The lookup result is dereferenced unchecked, so a_clip must carry the name of a clip in
    // a_set; a variant's own name would not be found there.
    OrvoBake::ProceduralClip pc = *a_set.Find(a_clip.name);
    char suffix[16];
    // Rounded, since a product such as 0.85 * 100 need not be exactly whole in float. 0.85 gives
    // "_r085" and 1.05 gives "_r105", which keeps names and asset paths distinct.
    std::snprintf(suffix, sizeof(suffix), "_r%03d", static_cast<int>(std::lround(a_rate * 100.0f)));
    pc.name = a_clip.name + suffix;
    pc.sampleRate *= a_rate;
    OrvoBake::ClipPlan v = a_clip;
    v.name = pc.name;
    v.clip = OrvoBake::BakeClip::FromProcedural(a_set.skeleton, pc);
    v.runtimeClip = OrvoBake::ProceduralExport::ToClip(a_set.skeleton, pc);
    v.assetPath = "clips/" + pc.name + ".orvoclip";
    // Range times are clip seconds, which shrink with the rate.
    for (OrvoBake::RangePlan& r : v.ranges)
    {
        r.start /= a_rate;
        // A negative end is a marker rather than a time and is kept as it is. A range from 1 to 2
        // s at rate 0.8 becomes 1.25 to 2.5 s.
        if (r.end >= 0.0f)
        {
            r.end /= a_rate;
        }
    }
    return v;
}

}  // namespace

std::optional<CrowdDatabase> BakeCrowdDatabase(float a_poseInterval, std::string& a_why)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const OrvoBake::ProceduralClipSet set = OrvoBake::ProceduralCharacter::Build();
    OrvoBake::BakePlan plan = OrvoBake::ProceduralDatabase::Plan(set);
    plan.poseInterval = a_poseInterval;
    // Taken before the loop appends to the same vector; with the live size the variants would be
    // visited too and varied again.
    const std::size_t originals = plan.clips.size();
    for (std::size_t i = 0; i < originals; ++i)
    {
        if (IsEventClip(plan.clips[i]))
        {
            continue;
        }
        // Set before the variants are made, because each one copies this entry and inherits the
        // flag.
        plan.clips[i].mirror = true;
        for (const float rate : k_rates)
        {
            plan.clips.push_back(RateVariant(set, plan.clips[i], rate));
        }
    }
    OrvoBake::BakeStats stats;
    auto db = OrvoBake::DatabaseBaker::Bake(plan, a_why, &stats);
    if (!db)
    {
        return std::nullopt;
    }
    CrowdDatabase baked;
    baked.data = db->data;
    baked.skeleton = OrvoBake::ProceduralExport::ToSkeleton(set.skeleton);
    baked.poses = stats.poses;
    baked.animations = stats.animations;
    baked.rateVariants = std::size(k_rates);
    baked.bakeSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    return baked;
}

}  // namespace scenarios
