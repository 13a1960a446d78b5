/*
 * Condenses a database into indented JSON for people to read. ToJson walks the data one group at a
 * time and adds each group to a single json object; bulky tables such as poses, warping samples
 * and foot steps appear only as counts. Tag bitmasks pass through TagSetText, which takes its
 * names from the database's own tag list. The database is only read, never changed.
 */
#include "tools/baker/database/DatabaseDump.h"

#include <map>

#include <nlohmann/json.hpp>

#include "animation/events/EventData.h"

namespace OrvoBake
{
namespace
{
// Joins the names of the set bits with "|", lowest bit first. Bit b takes name b of the list, and
// a bit beyond the list gets a numbered name: with the single name "Crouch", the mask 5 (bits 0
// and 2) gives "Crouch|Tag3". Bit 30 reads "DoNotUse" even if the list has a name for it.
std::string TagSetText(Orvo::ETags a_tags, const std::vector<std::string>& a_names)
{
    // Unsigned, so that bit 31 can be shifted and tested like the others.
    const auto bits = static_cast<std::uint32_t>(a_tags);
    if (bits == 0)
    {
        return "None";
    }
    std::string s;
    for (int b = 0; b < 32; ++b)
    {
        if ((bits >> b) & 1u)
        {
            std::string name =
                b == 30 ? "DoNotUse"
                        : (b < static_cast<int>(a_names.size()) ? a_names[static_cast<std::size_t>(b)]
                                                                : "Tag" + std::to_string(b + 1));
            s += (s.empty() ? "" : "|") + name;
        }
    }
    return s;
}
}  // namespace

std::string DatabaseDump::ToJson(const Orvo::AnimDatabase& a_db)
{
    using nlohmann::json;
    // The data pointer is dereferenced without a test, so the database must have its data set.
    const Orvo::OrvoAnimData& d = *a_db.data;
    // Starts as null and turns into an object at the first keyed assignment. nlohmann::json sorts
    // object keys, so the order of the assignments below does not show in the output.
    json j;
    j["poses"] = d.Poses.size();
    j["poseInterval"] = d.PoseInterval;
    j["predictionTimes"] = d.PosePredictionTimes;
    j["matchBones"] = d.MatchBonesGeneric;
    j["matchBoneIds"] = d.MatchBones;
    j["startPoseId"] = d.StartPoseId;
    j["tagNames"] = d.TagNames;
    j["favourTagNames"] = d.FavourTagNames;
    j["userTagNames"] = d.UserTagNames;
    j["eventNames"] = d.EventNames;
    // Counts the poses per exact tag mask. The map is ordered by the signed value, so the sets
    // come out ascending, and a mask with bit 31 set is negative and comes first.
    std::map<std::int32_t, std::size_t> sets;
    for (const auto& p : d.Poses)
    {
        ++sets[static_cast<std::int32_t>(p.Tags)];
    }
    // An explicit array, so that a database without poses prints [] and not null; the other lists
    // below do the same.
    json tagSets = json::array();
    for (const auto& [tags, count] : sets)
    {
        tagSets.push_back({{"tags", TagSetText(static_cast<Orvo::ETags>(tags), d.TagNames)},
                           {"value", tags},
                           {"poses", count}});
    }
    j["tagSets"] = tagSets;
    json clips = json::array();
    for (std::size_t i = 0; i < a_db.clips.size(); ++i)
    {
        const Orvo::ClipReference& c = a_db.clips[i];
        // The id is the clip's position in the list, so reordering the clips changes it.
        clips.push_back({{"id", i},
                         {"name", c.name},
                         {"path", c.path},
                         {"length", c.length},
                         {"frames", c.frameCount},
                         {"looping", c.looping},
                         {"mirrored", c.mirrored}});
    }
    j["clips"] = clips;
    json records;
    json clipRecords = json::array();
    for (const auto& r : d.ClipsData)
    {
        // nlohmann turns a braced list into an object only if each element is a pair that starts
        // with a string. The outer braces therefore become an object, while the two pose ids stay
        // an array.
        clipRecords.push_back(
            {{"clip", r.ClipId}, {"poses", {r.StartPoseId, r.EndPoseId}}, {"looping", r.IsLooping}});
    }
    records["clips"] = clipRecords;
    json composites = json::array();
    for (const auto& r : d.Composites)
    {
        composites.push_back({{"clips", {r.ClipIdA, r.ClipIdB}},
                              {"poses", {r.StartPoseId, r.EndPoseId}},
                              {"length", r.Length}});
    }
    records["composites"] = composites;
    json spaces = json::array();
    for (const auto& r : d.BlendSpaces)
    {
        json positions = json::array();
        for (const auto& p : r.Positions)
        {
            // Two numbers, so this appends the array [x, y] and not a key with a value.
            positions.push_back({p.x, p.y});
        }
        spaces.push_back(
            {{"clips", r.ClipIds}, {"positions", positions}, {"poses", {r.StartPoseId, r.EndPoseId}}});
    }
    records["blendSpaces"] = spaces;
    json blends = json::array();
    for (const auto& r : d.BlendClips)
    {
        blends.push_back(
            {{"clips", r.ClipIds}, {"weightings", r.Weightings}, {"poses", {r.StartPoseId, r.EndPoseId}}});
    }
    records["blendClips"] = blends;
    j["records"] = records;
    json idle = json::array();
    for (const auto& s : d.IdleSets)
    {
        idle.push_back({{"tags", TagSetText(s.Tags, d.TagNames)},
                        {"primaryClip", s.PrimaryClipId},
                        {"primaryPoses", s.PrimaryPoseIds.size()},
                        {"transitionClips", s.TransitionClipIds},
                        {"secondaryClips", s.SecondaryClipIds},
                        {"loops", {s.MinLoops, s.MaxLoops}}});
    }
    j["idleSets"] = idle;
    json calibration = json::array();
    for (const auto& s : d.CalibrationSets)
    {
        calibration.push_back(s.CalibrationName);
    }
    j["calibrationSets"] = calibration;
    // Adds up the tags of both feet: left tracks with 3 and 2 tags and right tracks with 3 and 3
    // give 11. The track count further down is that of the left foot alone.
    std::size_t steps = 0;
    for (const auto& t : d.LeftFootSteps)
    {
        steps += t.Tags.size();
    }
    for (const auto& t : d.RightFootSteps)
    {
        steps += t.Tags.size();
    }
    j["footStepTracks"] = d.LeftFootSteps.size();
    j["footSteps"] = steps;
    json events = json::array();
    for (const auto& e : d.Events)
    {
        // An id below zero or past the end of the name list leaves the name empty; the raw id is
        // printed either way.
        const bool named = e->EventId >= 0 && static_cast<std::size_t>(e->EventId) < d.EventNames.size();
        events.push_back({{"name", named ? d.EventNames[static_cast<std::size_t>(e->EventId)] : ""},
                          {"id", e->EventId},
                          {"startPose", e->StartPoseId},
                          {"entryPoses", e->WindupPoseContactOffsets.size()},
                          {"windup", e->Windup},
                          {"actions", e->Actions},
                          {"followThrough", e->FollowThrough},
                          {"recovery", e->Recovery},
                          {"length", e->Length},
                          {"warpingSamples", e->WarpingLookupTable.size()}});
    }
    j["events"] = events;
    // Tells only whether a pose mask is present, not what it holds.
    j["poseMask"] = !a_db.poseUtilisation.empty();
    j["poseUtilisationLevel"] = d.PoseUtilisationLevel;
    return j.dump(2);
}

}  // namespace OrvoBake
