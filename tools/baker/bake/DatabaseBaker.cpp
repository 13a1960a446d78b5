/*
 * Bakes a plan into a pose database. Bake checks the plan, registers the source clips and their
 * mirrors, turns clips, composites, blend spaces and blended clips into units, and samples the
 * units one after another into poses. Idle sets, events and the start pose follow the sampling
 * because they store pose ids that exist only by then. Clip ids are positions in db.clips and pose
 * ids positions in d.Poses, so the order of appending is part of the result. A validator decides
 * at the end; a failure returns no database and leaves the reason in a_why.
 */
#include "tools/baker/bake/DatabaseBaker.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <set>

#include "animation/events/EventData.h"
#include "animation/records/DatabaseValidator.h"
#include "engine/animation/Clip.h"
#include "engine/animation/ClipMirror.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/core/Quat.h"
#include "tools/baker/bake/FootContactDetector.h"

namespace OrvoBake
{
namespace
{
using engine::Str;
using engine::Vec3;
using Orvo::EOrvoAnimtype;

// One animation to be sampled, whatever its type. animId indexes the record list that belongs to
// the type. The raw pointers lead into the plan and into the clips held by Bake, so a unit must
// not outlive either.
struct Unit
{
    std::string name;
    const BakeClip* clip = nullptr;
    EOrvoAnimtype type = EOrvoAnimtype::Clip;
    int animId = 0;
    int primaryClipId = 0;
    // One index for both LeftFootSteps and RightFootSteps; -1 means the unit has no foot-step
    // track.
    int tracksId = -1;
    Orvo::ETags tags = Orvo::ETags::None;
    Orvo::ETags favourTags = Orvo::ETags::None;
    Orvo::EUserTags userTags = Orvo::EUserTags::None;
    Orvo::EGenericTags genericTags = Orvo::EGenericTags::None;
    float favour = 1.0f;
    const std::vector<RangePlan>* ranges = nullptr;
    // Contact flags by source frame, left foot at index 0 and right foot at 1. They stay empty
    // when no detection ran for the unit.
    std::vector<bool> contacts[2];
    // Both ends are inclusive pose ids, filled in by the sampling loop; nothing may read them
    // before that.
    int firstPose = 0;
    int lastPose = 0;
    // Poses later than this are baked for their neighbours' sake but never entered.
    float enterUntil = std::numeric_limits<float>::infinity();
};

// A speed on a limit belongs to the faster pace: 0.9 is Walk, 1.6 is SlowJog, and 4.0 is already
// Sprint.
Orvo::EFootstepPace PaceOf(float a_speed)
{
    using Orvo::EFootstepPace;
    if (a_speed < 0.3f)
    {
        return EFootstepPace::Step;
    }
    if (a_speed < 0.9f)
    {
        return EFootstepPace::SlowWalk;
    }
    if (a_speed < 1.6f)
    {
        return EFootstepPace::Walk;
    }
    if (a_speed < 2.2f)
    {
        return EFootstepPace::SlowJog;
    }
    if (a_speed < 3.0f)
    {
        return EFootstepPace::Jog;
    }
    return a_speed < 4.0f ? EFootstepPace::Run : EFootstepPace::Sprint;
}

// Bounds that keep a bake finite whatever the manifest says: trajectories reach at most this far
// in time, and poses are at least this far apart.
constexpr float k_maxPredictionTime = 10.0f;
constexpr float k_minPoseInterval = 1.0f / 240.0f;

// A looping clip gets no pose at its end, because that moment is its first pose again. With a
// length of 1.0 s and an interval of 0.1 s it has 10 poses, the last at 0.9 s, while a clip that
// does not loop has 11, the last at 1.0 s. The 1e-4 absorbs rounding in the division, which could
// otherwise add or lose a pose.
int PoseCount(const BakeClip& a_clip, float a_interval)
{
    const float length = a_clip.Length();
    if (a_clip.looping)
    {
        return std::max(1, static_cast<int>(std::ceil(length / a_interval - 1e-4f)));
    }
    return static_cast<int>(std::floor(length / a_interval + 1e-4f)) + 1;
}
}  // namespace

std::optional<Orvo::AnimDatabase> DatabaseBaker::Bake(const BakePlan& a_plan, std::string& a_why,
                                                BakeStats* a_stats, const Progress& a_progress)
{
    auto fail = [&](const std::string& a_problem)
    {
        a_why = a_problem;
        return std::optional<Orvo::AnimDatabase>{};
    };
    // The negated comparison also refuses NaN, which a plain test for <= 0 would let through.
    // Infinity is positive and needs the second test.
    if (!(a_plan.poseInterval > 0.0f) || !std::isfinite(a_plan.poseInterval))
    {
        return fail(Str("poseInterval ", a_plan.poseInterval, " is not positive"));
    }
    const std::size_t traj = a_plan.predictionTimes.size();
    if (traj < 1 || traj > 12)
    {
        return fail(Str("predictionTimes has ", traj, " entries (1 to 12 supported)"));
    }
    // Strictly ascending order makes the first and last entries the extremes, so the checks on
    // those two below bound the entries between them as well. Negating the comparison makes a NaN
    // entry fail too.
    for (std::size_t i = 1; i < traj; ++i)
    {
        if (!(a_plan.predictionTimes[i] > a_plan.predictionTimes[i - 1]))
        {
            return fail(Str("predictionTimes are not ascending at entry ", i));
        }
    }
    if (!(a_plan.predictionTimes.back() > 0.0f))
    {
        return fail("predictionTimes: the last entry must lie in the future (> 0)");
    }
    if (a_plan.predictionTimes.front() < -k_maxPredictionTime ||
        a_plan.predictionTimes.back() > k_maxPredictionTime)
    {
        return fail(Str("predictionTimes must lie within +-", k_maxPredictionTime, " s"));
    }
    const std::size_t joints = a_plan.matchBones.size();
    // The upper limit matches the fixed bones[8] array in the sampling loop; raising one means
    // raising the other.
    if (joints < 1 || joints > 8)
    {
        return fail(Str("matchBones has ", joints, " entries (1 to 8 supported)"));
    }
    if (a_plan.clips.empty())
    {
        return fail("no clips");
    }
    if (a_plan.poseInterval < k_minPoseInterval)
    {
        return fail(Str("poseInterval ", a_plan.poseInterval, " is below ", k_minPoseInterval, " s"));
    }

    Orvo::AnimDatabase db;
    // d refers to the data that db holds, so filling d fills the database that is returned.
    Orvo::OrvoAnimData& d = *db.data;
    d.PoseInterval = a_plan.poseInterval;
    d.PosePredictionTimes = a_plan.predictionTimes;
    d.MatchBonesGeneric = a_plan.matchBones;
    d.MatchBones = a_plan.matchBoneIds;
    // Keeps one id per match bone: missing ids become -1 and surplus ones are cut off.
    d.MatchBones.resize(joints, -1);
    d.GetBonesByName = true;
    d.TagNames = a_plan.tagNames;
    d.FavourTagNames = a_plan.favourTagNames;
    d.UserTagNames = a_plan.userTagNames;

    std::size_t mirrorClips = 0;
    std::size_t mirrorReferences = 0;
    // A deque, because clipByName and the units keep pointers to its elements and push_back leaves
    // those valid. A vector would move its elements when it grows and leave the pointers dangling.
    std::deque<BakeClip> owned;
    std::map<std::string, int> clipIds;
    std::map<std::string, const BakeClip*> clipByName;
    std::map<std::string, const ClipPlan*> planByName;
    // Appends to db.clips and d.Clips together, so that one clip id serves both lists. The address
    // of a_clip is kept, so callers pass an element of owned and not a temporary. Without a
    // runtime clip a timed one of the same length, looping flag and sample rate takes its place.
    auto addClip = [&](const std::string& a_name, const BakeClip& a_clip, const std::string& a_path,
                       bool a_looping, bool a_mirrored, const std::shared_ptr<const engine::Clip>& a_runtime)
    {
        Orvo::ClipReference ref;
        ref.name = a_name;
        ref.path = a_path;
        ref.length = a_clip.Length();
        ref.frameRate = a_clip.sampleRate;
        ref.frameCount = a_clip.frameCount;
        ref.looping = a_looping;
        ref.mirrored = a_mirrored;
        db.clips.push_back(ref);
        d.Clips.push_back(a_runtime ? a_runtime
                                    : std::make_shared<const engine::Clip>(engine::Clip::Timed(
                                          a_name, ref.length, a_looping, a_clip.sampleRate)));
        clipIds[a_name] = static_cast<int>(db.clips.size()) - 1;
        clipByName[a_name] = &a_clip;
    };

    for (const ClipPlan& c : a_plan.clips)
    {
        if (clipIds.count(c.name) != 0)
        {
            return fail(Str("clips: duplicate name \"", c.name, "\""));
        }
        // The foot-step pace divides by this length later, so zero must not get past here. The
        // negated comparison also catches a NaN length.
        if (c.clip.frameCount < 2 || !(c.clip.Length() > 0.0f))
        {
            return fail(Str("clip \"", c.name, "\": needs at least two frames"));
        }
        for (const auto& bone : a_plan.matchBones)
        {
            if (c.clip.FindJoint(bone) < 0)
            {
                return fail(
                    Str("clip \"", c.name, "\": match bone \"", bone, "\" is not a joint of the clip"));
            }
        }
        // The plan's clip is copied so that its looping flag can be set to the plan's value.
        // PoseCount and the links between neighbouring poses read the flag from this copy.
        owned.push_back(c.clip);
        owned.back().looping = c.looping;
        // Features are sampled from the BakeClip while the runtime clip is what the database
        // stores, so their lengths may differ by at most 0.1 ms.
        if (c.runtimeClip && (c.runtimeClip->IsLooping() != c.looping ||
                              std::fabs(c.runtimeClip->Length() - c.clip.Length()) > 1e-4f))
        {
            return fail(Str("clip \"", c.name, "\": the runtime clip's length or looping flag differs"));
        }
        addClip(c.name, owned.back(), c.assetPath, c.looping, false, c.runtimeClip);
        // Set along with each addClip, here and for the mirror below, so that every entry of
        // db.clips has a plan. The loop that builds the units dereferences the result without a
        // test.
        planByName[c.name] = &c;
        if (c.mirror)
        {
            // An imported clip gets a mirrored clip asset of its own, and its features are
            // sampled from that asset, so that the search sees exactly what will play. A plan
            // clip without joint data (timed) is mirrored in the features only and the
            // reference asks for the source played mirrored.
            const std::string mirrorName = c.name + "_mirror";
            if (c.runtimeClip && a_plan.skeleton)
            {
                std::string why;
                const std::shared_ptr<const engine::Clip> mirrored =
                    engine::ClipMirror::Mirror(*a_plan.skeleton, *c.runtimeClip, mirrorName, why);
                if (!mirrored)
                {
                    return fail(Str("clip \"", c.name, "\": cannot be mirrored: ", why));
                }
                owned.push_back(BakeClip::FromEngine(*a_plan.skeleton, *mirrored));
                owned.back().name = mirrorName;
                owned.back().looping = c.looping;
                // The mirror's file goes beside its source: for a clip named walk,
                // "clips/walk.ext" gives "clips/walk_mirror.ext". generic_string keeps forward
                // slashes, so the "clips/" prefix can still be recognised when the bake is
                // written.
                const std::filesystem::path source(c.assetPath);
                const std::string path =
                    (source.parent_path() / (mirrorName + source.extension().string())).generic_string();
                addClip(mirrorName, owned.back(), path, c.looping, false, mirrored);
                ++mirrorClips;
            }
            else
            {
                // The source clip is still the last element here, and it is mirrored before the
                // result is appended.
                owned.push_back(owned.back().Mirrored(mirrorName));
                addClip(mirrorName, owned.back(), c.assetPath, c.looping, true, c.runtimeClip);
                ++mirrorReferences;
            }
            planByName[c.name + "_mirror"] = &c;
        }
    }
    // Writes a_why itself. Callers therefore return nullopt directly; going through fail would
    // replace the message.
    auto lookup = [&](const std::string& a_name, const std::string& a_where, int& a_id) -> bool
    {
        const auto it = clipIds.find(a_name);
        if (it == clipIds.end())
        {
            a_why = Str(a_where, ": unknown clip \"", a_name, "\"");
            return false;
        }
        a_id = it->second;
        return true;
    };

    // Which clips belong to an idle set (their poses are idle-set poses).
    std::map<std::string, int> idleOf;
    for (std::size_t i = 0; i < a_plan.idleSets.size(); ++i)
    {
        const IdleSetPlan& s = a_plan.idleSets[i];
        std::vector<std::string> all{s.primary};
        all.insert(all.end(), s.transitions.begin(), s.transitions.end());
        all.insert(all.end(), s.secondaries.begin(), s.secondaries.end());
        for (const auto& name : all)
        {
            int id = 0;
            if (!lookup(name, Str("idle set ", i), id))
            {
                return std::nullopt;
            }
            // emplace keeps an existing entry, so the poses of a clip named in several idle sets
            // carry the number of the first one. That number is an index into d.IdleSets, which is
            // filled in plan order further down.
            idleOf.emplace(name, static_cast<int>(i));
        }
        if (s.minLoops < 0 || s.minLoops > s.maxLoops)
        {
            return fail(Str("idle set ", i, ": minLoops ", s.minLoops, " and maxLoops ", s.maxLoops));
        }
    }

    std::vector<Unit> units;
    // Adds exactly one unit per clip, in clip id order and before any other kind of unit. A clip
    // id is therefore also an index into units, which the blend spaces below rely on.
    for (std::size_t i = 0; i < db.clips.size(); ++i)
    {
        const Orvo::ClipReference& ref = db.clips[i];
        const ClipPlan& plan = *planByName[ref.name];
        const std::string& baseName = plan.name;
        Unit u;
        u.name = ref.name;
        u.clip = clipByName[ref.name];
        u.primaryClipId = static_cast<int>(i);
        u.tags = plan.tags;
        u.favourTags = plan.favourTags;
        u.userTags = plan.userTags;
        u.genericTags = plan.genericTags;
        u.favour = plan.favour;
        u.ranges = &plan.ranges;
        const auto idle = idleOf.find(baseName);
        if (idle != idleOf.end() && !ref.mirrored)
        {
            u.type = EOrvoAnimtype::IdleSet;
            u.animId = idle->second;
        }
        else
        {
            u.type = EOrvoAnimtype::Clip;
            // The id is taken before the record is appended, so it is the index of the new record.
            // The two zeros are placeholders for the start and end pose ids, which are known once
            // the clip is sampled.
            u.animId = static_cast<int>(d.ClipsData.size());
            d.ClipsData.emplace_back(0, 0, static_cast<int>(i), ref.looping);
        }
        if (plan.footSteps)
        {
            const FootContactSettings& fc = a_plan.footContacts;
            u.contacts[0] = FootContactDetector::Detect(*u.clip, u.clip->FindJoint(fc.leftFoot), fc);
            u.contacts[1] = FootContactDetector::Detect(*u.clip, u.clip->FindJoint(fc.rightFoot), fc);
            const RootFrame a = u.clip->RootAt(0.0f);
            const RootFrame b = u.clip->RootAt(u.clip->Length());
            // The speed comes from the straight horizontal distance between the first and last
            // root positions: 2.4 m covered in 2 s is 1.2, a Walk. The one pace is given to all
            // steps of the clip, left and right.
            const auto pace =
                PaceOf(engine::Distance(a.position.Horizontal(), b.position.Horizontal()) / u.clip->Length());
            // Both lists grow by one track per pass, even when a foot has no contact ranges. That
            // keeps them the same length, so one id finds the left and the right track.
            u.tracksId = static_cast<int>(d.LeftFootSteps.size());
            for (int side = 0; side < 2; ++side)
            {
                const auto ranges = FootContactDetector::Ranges(u.contacts[side], u.clip->sampleRate);
                Orvo::FootstepTagTrackData track(u.tracksId, static_cast<int>(ranges.size()));
                for (std::size_t k = 0; k < ranges.size(); ++k)
                {
                    track.SetFootStep(static_cast<int>(k), ranges[k], pace, Orvo::EFootstepType::Step);
                }
                (side == 0 ? d.LeftFootSteps : d.RightFootSteps).push_back(std::move(track));
            }
        }
        units.push_back(std::move(u));
    }
    for (std::size_t i = 0; i < a_plan.composites.size(); ++i)
    {
        const CompositePlan& s = a_plan.composites[i];
        int a = 0;
        int b = 0;
        if (!lookup(s.clipA, Str("composite \"", s.name, "\""), a) ||
            !lookup(s.clipB, Str("composite \"", s.name, "\""), b))
        {
            return std::nullopt;
        }
        // The joined clip belongs to owned like the source clips, so that the unit can point to it
        // until sampling is done.
        owned.push_back(BakeClip::Concatenate(s.name, *clipByName[s.clipA], *clipByName[s.clipB]));
        Unit u;
        u.name = s.name;
        u.clip = &owned.back();
        u.type = EOrvoAnimtype::Composite;
        // The animator leaves a composite a few pose intervals after clip A's end (its length and
        // loop flag come from clip A), so a pose entered later in clip B would be left at once.
        u.enterUntil = d.Clips[static_cast<std::size_t>(a)]->Length();
        // The fields not set here keep their defaults: no ranges, no foot-step track, and no user
        // or generic tags.
        u.animId = static_cast<int>(d.Composites.size());
        u.primaryClipId = a;
        u.tags = s.tags;
        u.favourTags = s.favourTags;
        u.favour = s.favour;
        d.Composites.emplace_back(0, 0, a, b, d.Clips[static_cast<std::size_t>(a)]->Length(),
                                  d.Clips[static_cast<std::size_t>(b)]->Length());
        units.push_back(std::move(u));
    }
    for (std::size_t i = 0; i < a_plan.blendSpaces.size(); ++i)
    {
        const BlendSpacePlan& s = a_plan.blendSpaces[i];
        // Clips and positions are parallel lists, so a missing or extra position would pair the
        // wrong entries.
        if (s.clips.empty() || s.clips.size() != s.positions.size())
        {
            return fail(Str("blend space \"", s.name, "\": ", s.clips.size(), " clips and ",
                            s.positions.size(), " positions"));
        }
        std::vector<std::int32_t> ids(s.clips.size());
        for (std::size_t k = 0; k < s.clips.size(); ++k)
        {
            if (!lookup(s.clips[k], Str("blend space \"", s.name, "\""), ids[k]))
            {
                return std::nullopt;
            }
        }
        const Orvo::BlendSpaceData record(0, 0, s.normalizeTime, s.magnitude, s.smoothing, ids, s.positions);
        Unit u;
        u.name = s.name;
        u.clip = clipByName[db.clips[static_cast<std::size_t>(record.ClipIds.front())].name];
        // Its poses are clip 0's, so clip 0's foot steps apply.
        u.tracksId = units[static_cast<std::size_t>(record.ClipIds.front())].tracksId;
        u.type = EOrvoAnimtype::BlendSpace;
        u.animId = static_cast<int>(d.BlendSpaces.size());
        u.primaryClipId = record.ClipIds.front();
        u.tags = s.tags;
        u.favourTags = s.favourTags;
        u.favour = s.favour;
        d.BlendSpaces.push_back(record);
        units.push_back(std::move(u));
    }
    for (std::size_t i = 0; i < a_plan.blendClips.size(); ++i)
    {
        const BlendClipPlan& s = a_plan.blendClips[i];
        if (s.clips.empty() || s.clips.size() != s.weights.size())
        {
            return fail(Str("blended clip \"", s.name, "\": ", s.clips.size(), " clips and ",
                            s.weights.size(), " weights"));
        }
        std::vector<std::int32_t> ids(s.clips.size());
        for (std::size_t k = 0; k < s.clips.size(); ++k)
        {
            if (!lookup(s.clips[k], Str("blended clip \"", s.name, "\""), ids[k]))
            {
                return std::nullopt;
            }
        }
        const Orvo::BlendClipData record(0, 0, s.normalizeTime, ids, s.weights);
        // The record can end up without clips although the plan named some, so this is tested
        // again before front() is used below.
        if (record.ClipIds.empty())
        {
            return fail(Str("blended clip \"", s.name, "\": no clip has a positive weight"));
        }
        std::vector<const BakeClip*> clips;
        for (auto id : record.ClipIds)
        {
            clips.push_back(clipByName[db.clips[static_cast<std::size_t>(id)].name]);
        }
        // Ids and weightings are both taken from the record, where they belong together; the
        // plan's own lists may have more entries.
        owned.push_back(BakeClip::Blend(s.name, clips, record.Weightings, s.normalizeTime));
        // The blend takes its looping flag from the first clip the record kept, which is also its
        // primary clip.
        owned.back().looping = db.clips[static_cast<std::size_t>(record.ClipIds.front())].looping;
        Unit u;
        u.name = s.name;
        u.clip = &owned.back();
        u.type = EOrvoAnimtype::BlendClip;
        u.animId = static_cast<int>(d.BlendClips.size());
        u.primaryClipId = record.ClipIds.front();
        u.tags = s.tags;
        u.favourTags = s.favourTags;
        u.favour = s.favour;
        d.BlendClips.push_back(record);
        units.push_back(std::move(u));
    }

    // Sample every animation.
    const float interval = a_plan.poseInterval;
    for (std::size_t ui = 0; ui < units.size(); ++ui)
    {
        Unit& u = units[ui];
        const BakeClip& clip = *u.clip;
        int bones[8] = {};
        for (std::size_t j = 0; j < joints; ++j)
        {
            // Joint indices belong to a particular clip, so the names are resolved again for each
            // unit.
            bones[j] = clip.FindJoint(a_plan.matchBones[j]);
            if (bones[j] < 0)
            {
                return fail(Str(u.name, ": match bone \"", a_plan.matchBones[j], "\" is not a joint"));
            }
        }
        const int count = PoseCount(clip, interval);
        // The poses of a unit are contiguous, so its first and last ids describe the whole run.
        // With 20 poses already stored and a count of 5, the unit owns ids 20 to 24.
        u.firstPose = static_cast<int>(d.Poses.size());
        u.lastPose = u.firstPose + count - 1;
        const float h = 1.0f / clip.sampleRate;
        for (int k = 0; k < count; ++k)
        {
            // The time is computed from the index and not summed up, so rounding errors do not
            // build up over a long clip.
            const float t = static_cast<float>(k) * interval;
            const int id = static_cast<int>(d.Poses.size());
            const RootFrame root = clip.RootAt(t);
            const engine::Quat toLocal = engine::Quat::FromYaw(-root.yaw);
            // The root velocity is a central difference over one source frame, turned into the
            // root's heading. At 30 frames per second h is 1/30 s, so it spans t - 1/60 to t +
            // 1/60. On the first pose that begins before time 0, so RootAt is asked for times
            // outside the clip.
            Orvo::PoseData p(
                id, u.animId, u.tracksId, t,
                toLocal * ((clip.RootAt(t + 0.5f * h).position - clip.RootAt(t - 0.5f * h).position) / h),
                static_cast<int>(joints), static_cast<int>(traj), u.favour, u.tags, u.favourTags,
                u.genericTags, u.userTags, u.type);
            p.PrimaryClipId = u.primaryClipId;
            for (std::size_t j = 0; j < joints; ++j)
            {
                const Vec3 world = clip.JointAt(bones[j], t);
                const Vec3 vel =
                    (clip.JointAt(bones[j], t + 0.5f * h) - clip.JointAt(bones[j], t - 0.5f * h)) / h;
                // Position and velocity are relative to the root at time t, so they do not depend
                // on where the character stands or which way it faces. A velocity has no origin
                // and is only rotated.
                p.JointsData[j] = {BakeClip::ToLocal(root, world), toLocal * vel};
            }
            for (std::size_t i = 0; i < traj; ++i)
            {
                // Prediction times are offsets from this pose and may be negative. With an entry
                // of -0.3 the pose at 0.1 s asks for the root at -0.2 s, and late poses ask beyond
                // the clip's end.
                const RootFrame r = clip.RootAt(t + a_plan.predictionTimes[i]);
                p.Trajectory[i] = {BakeClip::ToLocal(root, r.position), engine::DeltaAngle(root.yaw, r.yaw)};
            }
            // Poses and contact flags have different rates, so the nearest source frame is used:
            // 0.1 s at 30 frames per second is frame 3. The size test below also covers units
            // whose flags are empty.
            const auto frame = static_cast<std::size_t>(std::lround(t * clip.sampleRate));
            for (int side = 0; side < 2; ++side)
            {
                if (frame < u.contacts[side].size() && u.contacts[side][frame])
                {
                    p.GenericTags |=
                        side == 0 ? Orvo::EGenericTags::FootStep_Left : Orvo::EGenericTags::FootStep_Right;
                }
            }
            if (u.ranges != nullptr)
            {
                // Ranges apply in plan order on top of the clip's own values. Tags accumulate,
                // while for favour the last matching range that sets one wins; NaN means the range
                // leaves it alone.
                for (const RangePlan& r : *u.ranges)
                {
                    const float end = r.end < 0.0f ? clip.Length() : r.end;
                    // Both ends belong to the range, and the tolerance forgives rounding in t.
                    // With an interval of 0.1 s, a range from 0.2 to 0.4 covers the poses at 0.2,
                    // 0.3 and 0.4.
                    if (t + 1e-4f >= r.start && t <= end + 1e-4f)
                    {
                        p.Tags |= r.tags;
                        p.FavourTags |= r.favourTags;
                        p.UserTags |= r.userTags;
                        p.GenericTags |= r.genericTags;
                        if (!std::isnan(r.favour))
                        {
                            p.Favour = r.favour;
                        }
                        if (r.doNotUse)
                        {
                            p.Tags |= Orvo::ETags::DoNotUse;
                        }
                    }
                }
            }
            // For a composite whose clip A lasts 1.0 s, the pose at 1.0 s can still be entered and
            // the one at 1.1 s cannot. For other units the limit is infinite and this never
            // applies.
            if (t > u.enterUntil + 1e-4f)
            {
                p.Tags |= Orvo::ETags::DoNotUse;
            }
            const bool first = k == 0;
            const bool last = k == count - 1;
            // At the ends a looping clip links round to its other end, and any other clip links to
            // itself. For ids 20 to 24, pose 24 is followed by 20 when looping and by 24 when not.
            // The links stay within the unit, so following them cannot lead into the next
            // animation.
            p.NextPoseId = last ? (clip.looping ? u.firstPose : id) : id + 1;
            p.LastPoseId = first ? (clip.looping ? u.lastPose : id) : id - 1;
            d.Poses.push_back(std::move(p));
        }
        // Completes the record that was appended with zeros when the unit was made. Poses of type
        // IdleSet have no such record and fall to the default; their sets are built below.
        switch (u.type)
        {
            case EOrvoAnimtype::Clip:
                d.ClipsData[static_cast<std::size_t>(u.animId)].StartPoseId = u.firstPose;
                d.ClipsData[static_cast<std::size_t>(u.animId)].EndPoseId = u.lastPose;
                break;
            case EOrvoAnimtype::Composite:
                d.Composites[static_cast<std::size_t>(u.animId)].StartPoseId = u.firstPose;
                d.Composites[static_cast<std::size_t>(u.animId)].EndPoseId = u.lastPose;
                break;
            case EOrvoAnimtype::BlendSpace:
                d.BlendSpaces[static_cast<std::size_t>(u.animId)].StartPoseId = u.firstPose;
                d.BlendSpaces[static_cast<std::size_t>(u.animId)].EndPoseId = u.lastPose;
                break;
            case EOrvoAnimtype::BlendClip:
                d.BlendClips[static_cast<std::size_t>(u.animId)].StartPoseId = u.firstPose;
                d.BlendClips[static_cast<std::size_t>(u.animId)].EndPoseId = u.lastPose;
                break;
            default:
                break;
        }
        if (a_progress)
        {
            // Reports the number of units finished, so the last call has both counts equal.
            a_progress(ui + 1, units.size(), u.name);
        }
    }

    // Callers pass clip names that lookup has already accepted, so the search finds a unit and the
    // fallback is not reached. Clip units come first, so a composite or blend of the same name
    // does not hide the clip.
    auto unitOf = [&](const std::string& a_name) -> const Unit&
    {
        for (const Unit& u : units)
        {
            if (u.name == a_name)
            {
                return u;
            }
        }
        return units.front();
    };
    for (const IdleSetPlan& s : a_plan.idleSets)
    {
        Orvo::IdleSetData set;
        set.Tags = s.tags;
        // The names were checked when idleOf was filled, so operator[] finds an existing entry
        // here and does not insert a new one with id 0.
        set.PrimaryClipId = clipIds[s.primary];
        const Unit& primary = unitOf(s.primary);
        // The primary clip contributes its whole run of poses, whereas transitions and secondaries
        // are recorded by their first pose.
        for (int p = primary.firstPose; p <= primary.lastPose; ++p)
        {
            set.PrimaryPoseIds.push_back(p);
        }
        for (const auto& name : s.transitions)
        {
            set.TransitionClipIds.push_back(clipIds[name]);
            set.TransitionPoseIds.push_back(unitOf(name).firstPose);
        }
        for (const auto& name : s.secondaries)
        {
            set.SecondaryClipIds.push_back(clipIds[name]);
            set.SecondaryPoseIds.push_back(unitOf(name).firstPose);
        }
        set.MinLoops = s.minLoops;
        set.MaxLoops = s.maxLoops;
        d.IdleSets.push_back(std::move(set));
    }
    for (std::size_t ei = 0; ei < a_plan.events.size(); ++ei)
    {
        const EventPlan& e = a_plan.events[ei];
        const std::string where = Str("event \"", e.name, "\"");
        int clipId = 0;
        if (!lookup(e.clip, where, clipId))
        {
            return std::nullopt;
        }
        const Unit& u = unitOf(e.clip);
        const BakeClip& clip = *u.clip;
        const float length = clip.Length();
        // The record starts on a pose of its clip.
        const int first = static_cast<int>(std::floor(e.start / interval + 1e-4f));
        // Rounded down to the pose grid: with an interval of 0.1 s, a planned start of 0.25 s
        // gives pose 2 and a start of 0.2 s. Everything below measures from this time and not from
        // e.start.
        const float start = static_cast<float>(first) * interval;
        const float end = e.end < 0.0f ? length : e.end;
        if (e.contacts.empty())
        {
            return fail(where + ": needs at least one contact");
        }
        // Collects the event's moments in the order they must happen, so that a single pass can
        // check them. Neighbours may be equal, and a difference of up to 1e-4 s the wrong way is
        // forgiven.
        std::vector<float> times{start, e.windupEnd};
        for (const auto& c : e.contacts)
        {
            times.push_back(c.time);
        }
        const float lastContact = e.contacts.back().time;
        // With the last contact at 0.7 s and the end at 1.3 s, the default follow-through ends at
        // 1.0 s.
        const float followEnd = e.followThroughEnd < 0.0f ? 0.5f * (lastContact + end) : e.followThroughEnd;
        times.push_back(followEnd);
        times.push_back(end);
        for (std::size_t k = 1; k < times.size(); ++k)
        {
            if (!(times[k] + 1e-4f >= times[k - 1]))
            {
                return fail(
                    where +
                    ": start, windup end, contacts, follow-through end and end must be in time order");
            }
        }
        // The pose test is needed besides the time test: a looping clip has no pose at its very
        // end, so a start there would point into the next unit's poses.
        if (start < 0.0f || end > length + 1e-4f || u.firstPose + first > u.lastPose)
        {
            return fail(
                Str(where, ": the record [", start, ", ", end, "] lies outside clip \"", e.clip, "\""));
        }
        const int startPose = u.firstPose + first;
        // The windup is counted from the rounded start, so it also contains the time that rounding
        // added.
        const float windup = e.windupEnd - start;
        // One entry for each pose from the start to the windup end, both included. A start of 0.2
        // s and a windup end of 0.5 s at an interval of 0.1 s give 4 entries. The count is capped
        // at the poses the clip has left.
        const int entries =
            std::min(static_cast<int>(std::floor(windup / interval + 1e-4f)) + 1, u.lastPose - startPose + 1);

        std::vector<Vec3> points;
        std::vector<float> yaws;
        for (const EventContactPlan& c : e.contacts)
        {
            int joint = -1;
            // The joint is looked up inside the condition, and only when no explicit position is
            // given. It can still be -1 afterwards only if the position is used instead.
            if (!c.hasPosition && (joint = clip.FindJoint(c.joint)) < 0)
            {
                return fail(Str(where, ": contact joint \"", c.joint, "\" is not in the clip"));
            }
            points.push_back(c.hasPosition ? c.position : clip.JointAt(joint, c.time));
            yaws.push_back(c.hasYaw ? c.yaw : clip.RootAt(c.time).yaw);
        }
        std::vector<float> actions;
        // The first action runs from the windup end to the first contact, later ones from contact
        // to contact. A windup end of 0.5 s with contacts at 0.7 and 1.0 s gives 0.2 and 0.3.
        actions.push_back(e.contacts.front().time - e.windupEnd);
        for (std::size_t k = 1; k < e.contacts.size(); ++k)
        {
            actions.push_back(e.contacts[k].time - e.contacts[k - 1].time);
        }
        std::vector<Orvo::EventContact> windupOffsets;
        // Where the first contact lies as seen from the root, once per pose at which the event may
        // be entered.
        for (int j = 0; j < entries; ++j)
        {
            const RootFrame r = clip.RootAt(start + static_cast<float>(j) * interval);
            windupOffsets.emplace_back(BakeClip::ToLocal(r, points[0]), engine::DeltaAngle(r.yaw, yaws[0]));
        }
        std::vector<Orvo::EventContact> subOffsets;
        // Starts at 1 because the first contact has no predecessor: each later contact is seen
        // from the root at the moment of the contact before it. A single contact leaves the list
        // empty.
        for (std::size_t k = 1; k < points.size(); ++k)
        {
            const RootFrame r = clip.RootAt(e.contacts[k - 1].time);
            subOffsets.emplace_back(BakeClip::ToLocal(r, points[k]), engine::DeltaAngle(r.yaw, yaws[k]));
        }
        std::vector<Orvo::EventContact> rootOffsets;
        for (std::size_t k = 0; k < points.size(); ++k)
        {
            const RootFrame r = clip.RootAt(e.contacts[k].time);
            // The opposite view to the lists above: here the root is expressed in the contact's
            // own frame, using the contact's yaw, at the moment of that contact.
            rootOffsets.emplace_back(engine::Quat::FromYaw(-yaws[k]) * (r.position - points[k]),
                                     engine::DeltaAngle(yaws[k], r.yaw));
        }
        // Warp-suppressing ranges of the clip switch the table's flags off.
        auto suppressed = [&](float a_clipTime, Orvo::EGenericTags a_flag)
        {
            // The name of a mirrored clip leads to the plan of its source, so the source's ranges
            // suppress warping for the mirror as well.
            const ClipPlan* cs = planByName[e.clip];
            if (cs == nullptr)
            {
                return false;
            }
            if (Orvo::Any(cs->genericTags & a_flag))
            {
                return true;
            }
            for (const RangePlan& r : cs->ranges)
            {
                const float rangeEnd = r.end < 0.0f ? length : r.end;
                if (Orvo::Any(r.genericTags & a_flag) && a_clipTime + 1e-4f >= r.start &&
                    a_clipTime <= rangeEnd + 1e-4f)
                {
                    return true;
                }
            }
            return false;
        };
        const float warpStart = e.warpStart < 0.0f ? e.windupEnd : e.warpStart;
        std::vector<Orvo::EventFrameData> table;
        // The table has a fixed 60 entries per second whatever the pose interval, with both ends
        // included: a record of 1.1 s gets 67 entries. The small addend keeps a length that rounds
        // to just under a whole frame from losing its last one.
        const int samples = static_cast<int>(std::floor((end - start) * 60.0f + 1e-3f)) + 1;
        for (int i = 0; i < samples; ++i)
        {
            const float tau = static_cast<float>(i) / 60.0f;
            const float t = start + tau;
            std::size_t next = 0;
            // Finds the first contact that is not yet over. The tolerance keeps a contact current
            // on its own frame, where the remaining time is zero. The scan depends on the time
            // order checked above.
            while (next < e.contacts.size() && e.contacts[next].time + 1e-5f < t)
            {
                ++next;
            }
            Orvo::EventFrameData f;
            f.Time = tau;
            const RootFrame here = clip.RootAt(t);
            // After the last contact the index stays on that contact, so the relative root is
            // still filled in. The warp fields are then left at their defaults, as nothing remains
            // to warp to.
            const std::size_t k = std::min(next, e.contacts.size() - 1);
            const RootFrame atContact = clip.RootAt(e.contacts[k].time);
            // This is the root's own place at the contact, as seen from the root now, and not the
            // contact point.
            f.relativeContactRoot = BakeClip::ToLocal(here, atContact.position);
            f.relativeContactRootRotY = engine::DeltaAngle(here.yaw, atContact.yaw);
            if (next < e.contacts.size())
            {
                // The first contact warps from warpStart, a later one from the moment the previous
                // contact is reached, so the windows do not overlap.
                const float windowStart = next == 0 ? warpStart : e.contacts[next - 1].time;
                const float remaining = std::max(0.0f, e.contacts[next].time - t);
                const bool active = t + 1e-5f >= windowStart;
                // The remaining time is stored even before the window opens; the two flags below
                // tell whether warping acts on this frame.
                f.RemainingWarpTime = remaining;
                f.RemainingRotWarpTime = remaining;
                f.WarpPosThisFrame = active && !suppressed(t, Orvo::EGenericTags::DisableWarp_Position);
                f.WarpRotThisFrame = active && !suppressed(t, Orvo::EGenericTags::DisableWarp_Rotation);
            }
            table.push_back(f);
        }
        int eventId = 0;
        // Events with the same name share one id, which is the name's position in EventNames; a
        // name not found is appended.
        while (eventId < static_cast<int>(d.EventNames.size()) &&
               d.EventNames[static_cast<std::size_t>(eventId)] != e.name)
        {
            ++eventId;
        }
        if (eventId == static_cast<int>(d.EventNames.size()))
        {
            d.EventNames.push_back(e.name);
        }
        // The durations add up to the whole record. A start of 0.2, windup end of 0.5, contact at
        // 0.7, follow-through end of 1.0 and end of 1.3 give 0.3 + 0.2 + 0.3 + 0.3 = 1.1 s. The
        // follow-through is clamped at zero because the order check tolerates a slightly early
        // end.
        d.Events.push_back(std::make_shared<const Orvo::EventData>(
            eventId, windup, actions, lastContact < followEnd ? followEnd - lastContact : 0.0f,
            end - followEnd, startPose, rootOffsets, windupOffsets, table, subOffsets));
    }
    d.InitializeCalibration(a_plan.calibration);
    if (!a_plan.startClip.empty())
    {
        int id = 0;
        if (!lookup(a_plan.startClip, "startClip", id))
        {
            return std::nullopt;
        }
        // Needs the sampled units, since the first pose id of a clip is not known before. Without
        // a startClip the field is left as it is.
        d.StartPoseId = unitOf(a_plan.startClip).firstPose;
    }

    std::string why;
    // Runs once clips, poses, idle sets, events and calibration are in place, so that references
    // between them can be checked together. The steps after it only log warnings and fill the
    // statistics.
    if (!Orvo::DatabaseValidator::Validate(db, why))
    {
        return fail(Str("the baked database is invalid: ", why));
    }
    // Bakes that work but cannot do what a user will ask of them.
    constexpr float k_standingSpeed = 0.1f;  // m/s
    // Poses marked DoNotUse do not count, because a standing pose that cannot be entered does not
    // help.
    const bool stands = std::any_of(d.Poses.begin(), d.Poses.end(), [](const Orvo::PoseData& a_p)
                                    { return !Orvo::Any(a_p.Tags & Orvo::ETags::DoNotUse) &&
                                             a_p.LocalVelocity.Length() < k_standingSpeed; });
    if (!stands)
    {
        engine::Log::Warning(Str("bake: no searchable pose stands still (root speed under ", k_standingSpeed,
                                 " m/s), so a released stick has nothing to come to rest on"));
    }
    const auto steps = [](const std::vector<Orvo::FootstepTagTrackData>& a_tracks)
    {
        std::size_t n = 0;
        for (const auto& t : a_tracks)
        {
            n += t.Tags.size();
        }
        return n;
    };
    // Warns only if at least one clip asked for detection; a plan that turned foot steps off
    // everywhere expects none.
    const bool wantsSteps = std::any_of(a_plan.clips.begin(), a_plan.clips.end(),
                                        [](const ClipPlan& a_c) { return a_c.footSteps; });
    if (wantsSteps && steps(d.LeftFootSteps) + steps(d.RightFootSteps) == 0)
    {
        engine::Log::Warning(Str("bake: no foot step was found in any clip (footContacts \"",
                                 a_plan.footContacts.leftFoot, "\", \"", a_plan.footContacts.rightFoot,
                                 "\"): foot skate cannot be measured and feet cannot be locked"));
    }
    if (a_stats != nullptr)
    {
        // Counts the distinct tag combinations among the poses that may be entered, so ten poses
        // sharing one combination add one. The statistics are written only here, so a failed bake
        // leaves the caller's values untouched.
        std::set<std::int32_t> sets;
        for (const auto& p : d.Poses)
        {
            if (!Orvo::Any(p.Tags & Orvo::ETags::DoNotUse))
            {
                sets.insert(static_cast<std::int32_t>(p.Tags));
            }
        }
        a_stats->poses = d.Poses.size();
        a_stats->tagSets = sets.size();
        a_stats->animations = units.size();
        a_stats->mirrorClips = mirrorClips;
        a_stats->mirrorReferences = mirrorReferences;
    }
    return db;
}

}  // namespace OrvoBake
