#include "animation/records/DatabaseFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "animation/events/EventData.h"
#include "animation/records/ByteReader.h"
#include "animation/records/DatabaseValidator.h"
#include "animation/records/PoseMask.h"
#include "engine/animation/AnimationAssets.h"
#include "engine/animation/Clip.h"
#include "engine/core/FileContents.h"
#include "engine/core/Log.h"

namespace Orvo
{
namespace
{
using engine::Str;

std::vector<std::string> ReadStrings(ByteReader& a_r, const char* a_what)
{
    std::vector<std::string> list(a_r.Count(4, a_what));
    for (auto& s : list)
    {
        s = a_r.Str();
    }
    return list;
}

std::vector<std::int32_t> ReadInts(ByteReader& a_r, const char* a_what)
{
    std::vector<std::int32_t> list(a_r.Count(4, a_what));
    for (auto& v : list)
    {
        v = a_r.I32();
    }
    return list;
}

std::vector<float> ReadFloats(ByteReader& a_r, const char* a_what)
{
    std::vector<float> list(a_r.Count(4, a_what));
    for (auto& v : list)
    {
        v = a_r.F32();
    }
    return list;
}

// ---- sections -------------------------------------------------------------------------------

void ReadMeta(ByteReader& a_r, OrvoAnimData& a_d)
{
    a_d.StartPoseId = a_r.I32();
    a_d.PoseInterval = a_r.F32();
    a_d.PoseUtilisationLevel = a_r.I32();
    a_d.GetBonesByName = a_r.Bool();
    a_d.PosePredictionTimes = ReadFloats(a_r, "prediction time");
    a_d.MatchBones = ReadInts(a_r, "match bone");
    a_d.MatchBonesGeneric = ReadStrings(a_r, "match bone name");
}

void ReadNames(ByteReader& a_r, OrvoAnimData& a_d)
{
    a_d.EventNames = ReadStrings(a_r, "event name");
    a_d.TagNames = ReadStrings(a_r, "tag name");
    a_d.FavourTagNames = ReadStrings(a_r, "favour tag name");
    a_d.UserTagNames = ReadStrings(a_r, "user tag name");
}

std::vector<ClipReference> ReadClips(ByteReader& a_r)
{
    std::vector<ClipReference> clips(a_r.Count(22, "clip"));
    for (auto& c : clips)
    {
        c.name = a_r.Str();
        c.path = a_r.Str();
        c.length = a_r.F32();
        c.frameRate = a_r.F32();
        c.frameCount = a_r.I32();
        c.looping = a_r.Bool();
        c.mirrored = a_r.Bool();
    }
    return clips;
}

constexpr std::size_t k_poseFixedSize = 4 * 19 + 8;

void ReadPoses(ByteReader& a_r, OrvoAnimData& a_d)
{
    a_d.Poses.resize(a_r.Count(k_poseFixedSize, "pose"));
    for (auto& p : a_d.Poses)
    {
        p.PoseId = a_r.I32();
        p.AnimId = a_r.I32();
        p.TracksId = a_r.I32();
        p.PrimaryClipId = a_r.I32();
        p.Time = a_r.F32();
        p.NextPoseId = a_r.I32();
        p.LastPoseId = a_r.I32();
        p.Favour = a_r.F32();
        p.LocalVelocity = a_r.V3();
        p.Tags = static_cast<Orvo::ETags>(a_r.I32());
        p.FavourTags = static_cast<Orvo::ETags>(a_r.I32());
        p.GenericTags = static_cast<Orvo::EGenericTags>(a_r.I32());
        p.UserTags = static_cast<Orvo::EUserTags>(a_r.I32());
        p.AnimType = static_cast<Orvo::EOrvoAnimtype>(a_r.I32());
        p.JointsData.resize(a_r.Count(24, "joint"));
        for (auto& j : p.JointsData)
        {
            j.Position = a_r.V3();
            j.Velocity = a_r.V3();
        }
        p.Trajectory.resize(a_r.Count(16, "trajectory point"));
        for (auto& t : p.Trajectory)
        {
            t.Position = a_r.V3();
            t.FacingAngle = a_r.F32();
        }
        if (!a_r.Ok())
        {
            return;
        }
    }
}

// Records are filled field by field rather than through their constructors: the stored arrays are
// already in the order (and filtered) as the constructors left them when the baker built them.
void ReadRecords(ByteReader& a_r, OrvoAnimData& a_d)
{
    a_d.ClipsData.resize(a_r.Count(13, "clip record"));
    for (auto& r : a_d.ClipsData)
    {
        r.StartPoseId = a_r.I32();
        r.EndPoseId = a_r.I32();
        r.ClipId = a_r.I32();
        r.IsLooping = a_r.Bool();
    }
    a_d.Composites.resize(a_r.Count(28, "composite"));
    for (auto& r : a_d.Composites)
    {
        r.StartPoseId = a_r.I32();
        r.EndPoseId = a_r.I32();
        r.ClipIdA = a_r.I32();
        r.ClipIdB = a_r.I32();
        r.ClipALength = a_r.F32();
        r.ClipBLength = a_r.F32();
        r.Length = a_r.F32();
    }
    a_d.BlendSpaces.resize(a_r.Count(33, "blend space"));
    for (auto& r : a_d.BlendSpaces)
    {
        r.StartPoseId = a_r.I32();
        r.EndPoseId = a_r.I32();
        r.NormalizeTime = a_r.Bool();
        r.Magnitude = a_r.V2();
        r.Smoothing = a_r.V2();
        r.ClipIds = ReadInts(a_r, "blend space clip");
        r.Positions.resize(a_r.Count(8, "blend space position"));
        for (auto& p : r.Positions)
        {
            p = a_r.V2();
        }
    }
    a_d.BlendClips.resize(a_r.Count(17, "blended clip"));
    for (auto& r : a_d.BlendClips)
    {
        r.StartPoseId = a_r.I32();
        r.EndPoseId = a_r.I32();
        r.NormalizeTime = a_r.Bool();
        r.ClipIds = ReadInts(a_r, "blended clip id");
        r.Weightings = ReadFloats(a_r, "blended clip weighting");
    }
}

void ReadIdleSets(ByteReader& a_r, OrvoAnimData& a_d)
{
    a_d.IdleSets.resize(a_r.Count(36, "idle set"));
    for (auto& r : a_d.IdleSets)
    {
        r.Tags = static_cast<Orvo::ETags>(a_r.I32());
        r.PrimaryClipId = a_r.I32();
        r.TransitionClipIds = ReadInts(a_r, "transition clip");
        r.SecondaryClipIds = ReadInts(a_r, "secondary clip");
        r.PrimaryPoseIds = ReadInts(a_r, "primary pose");
        r.TransitionPoseIds = ReadInts(a_r, "transition pose");
        r.SecondaryPoseIds = ReadInts(a_r, "secondary pose");
        r.MinLoops = a_r.I32();
        r.MaxLoops = a_r.I32();
    }
}

void ReadCalibration(ByteReader& a_r, OrvoAnimData& a_d)
{
    a_d.CalibrationSets.resize(a_r.Count(36, "calibration set"));
    for (auto& s : a_d.CalibrationSets)
    {
        s.CalibrationName = a_r.Str();
        s.PoseTrajectoryRatio = a_r.F32();
        s.PoseVelocityWeight = a_r.F32();
        s.PoseAspectMultiplier = a_r.F32();
        s.PoseResultantVelocityMultiplier = a_r.F32();
        s.TrajPosMultiplier = a_r.F32();
        s.TrajFAngleMultiplier = a_r.F32();
        s.JointPositionWeights = ReadFloats(a_r, "joint position weight");
        s.JointVelocityWeights = ReadFloats(a_r, "joint velocity weight");
    }
}

std::vector<Orvo::FootstepTagTrackData> ReadTracks(ByteReader& a_r)
{
    std::vector<Orvo::FootstepTagTrackData> tracks(a_r.Count(12, "foot-step track"));
    for (auto& t : tracks)
    {
        t.TrackId = a_r.I32();
        t.Tags.resize(a_r.Count(8, "foot-step range"));
        for (auto& r : t.Tags)
        {
            r = a_r.V2();
        }
        t.FootSteps.resize(a_r.Count(8, "foot step"));
        for (auto& s : t.FootSteps)
        {
            s.Pace = static_cast<Orvo::EFootstepPace>(a_r.I32());
            s.Type = static_cast<Orvo::EFootstepType>(a_r.I32());
        }
    }
    return tracks;
}

void ReadFootSteps(ByteReader& a_r, OrvoAnimData& a_d)
{
    a_d.LeftFootSteps = ReadTracks(a_r);
    a_d.RightFootSteps = ReadTracks(a_r);
}

std::vector<Orvo::EventContact> ReadContacts(ByteReader& a_r, const char* a_what)
{
    std::vector<Orvo::EventContact> list(a_r.Count(16, a_what));
    for (auto& c : list)
    {
        c.Position = a_r.V3();
        c.RotationY = a_r.F32();
    }
    return list;
}

void ReadEvents(ByteReader& a_r, OrvoAnimData& a_d)
{
    const std::uint32_t n = a_r.Count(56, "event");
    for (std::uint32_t i = 0; i < n && a_r.Ok(); ++i)
    {
        auto e = std::make_shared<Orvo::EventData>();
        e->EventId = a_r.I32();
        e->Windup = a_r.F32();
        e->Actions = ReadFloats(a_r, "event action");
        e->FollowThrough = a_r.F32();
        e->Recovery = a_r.F32();
        e->Length = a_r.F32();
        e->TimeToHit = a_r.F32();
        e->TotalActionDuration = a_r.F32();
        e->StartPoseId = a_r.I32();
        e->WindupPoseContactOffsets = ReadContacts(a_r, "windup contact offset");
        e->SubEventContactOffsets = ReadContacts(a_r, "sub-event contact offset");
        e->RootContactOffset = ReadContacts(a_r, "root contact offset");
        e->WarpingLookupTable.resize(a_r.Count(30, "warping table entry"));
        for (auto& f : e->WarpingLookupTable)
        {
            f.relativeContactRoot = a_r.V3();
            f.relativeContactRootRotY = a_r.F32();
            f.RemainingWarpTime = a_r.F32();
            f.RemainingRotWarpTime = a_r.F32();
            f.Time = a_r.F32();
            f.WarpPosThisFrame = a_r.Bool();
            f.WarpRotThisFrame = a_r.Bool();
        }
        a_d.Events.push_back(std::move(e));
    }
}

const char* SectionName(std::uint32_t a_id)
{
    switch (static_cast<ESection>(a_id))
    {
        case ESection::Meta:
            return "Meta";
        case ESection::Names:
            return "Names";
        case ESection::Clips:
            return "Clips";
        case ESection::Poses:
            return "Poses";
        case ESection::Records:
            return "Records";
        case ESection::IdleSets:
            return "IdleSets";
        case ESection::Calibration:
            return "Calibration";
        case ESection::FootSteps:
            return "FootSteps";
        case ESection::Events:
            return "Events";
        case ESection::PoseMask:
            return "PoseMask";
    }
    return nullptr;
}

}  // namespace

OrvoClipAsset DatabaseFile::TimedClip(const ClipReference& a_ref, const std::filesystem::path&,
                                      std::string&)
{
    return std::make_shared<const engine::Clip>(engine::Clip::Timed(
        a_ref.name, a_ref.length, a_ref.looping, a_ref.frameRate > 0.0f ? a_ref.frameRate : 30.0f));
}

OrvoClipAsset DatabaseFile::AssetClip(const ClipReference& a_ref, const std::filesystem::path& a_dir,
                                      std::string& a_why)
{
    if (a_ref.path.empty())
    {
        return TimedClip(a_ref, a_dir, a_why);
    }
    std::string error;
    std::shared_ptr<engine::Clip> clip = engine::AnimationAssets::ReadClip(a_dir / a_ref.path, error);
    if (!clip)
    {
        a_why = error;
        return nullptr;
    }
    // A reference to a source clip to be played mirrored: the runtime plays clip assets as they
    // are, so accepting it would play the source unmirrored under the mirror's features (the
    // character turning the wrong way). Bakes now give every mirror image an asset of its own.
    if (a_ref.mirrored && clip->JointCount() > 0)
    {
        a_why = Str((a_dir / a_ref.path).string(),
                    ": is the source clip of a mirror image, which cannot be played mirrored; bake the database again");
        return nullptr;
    }
    if (clip->IsLooping() != a_ref.looping || std::fabs(clip->Length() - a_ref.length) > 1e-4f)
    {
        a_why = Str((a_dir / a_ref.path).string(), ": length ", clip->Length(),
                    " or looping flag differs from the bake (", a_ref.length, ")");
        return nullptr;
    }
    return clip;
}

std::uint32_t DatabaseFile::Crc32(std::span<const std::uint8_t> a_bytes)
{
    static const std::array<std::uint32_t, 256> s_table = []
    {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i)
        {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
            {
                c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : a_bytes)
    {
        crc = s_table[(crc ^ b) & 0xFFu] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

std::optional<AnimDatabase> DatabaseFile::Parse(std::span<const std::uint8_t> a_bytes,
                                                const std::string& a_name, std::string& a_why,
                                                const ClipResolver& a_resolver,
                                                const std::filesystem::path& a_dir)
{
    auto fail = [&](const std::string& a_problem)
    {
        a_why = Str(a_name, ": ", a_problem);
        return std::optional<AnimDatabase>{};
    };
    if (a_bytes.size() < k_databaseHeaderSize)
    {
        return fail(Str("file of ", a_bytes.size(), " bytes is shorter than the header"));
    }
    if (std::memcmp(a_bytes.data(), k_databaseMagic, sizeof(k_databaseMagic)) != 0)
    {
        return fail("not an animation database (bad magic)");
    }
    ByteReader header(a_bytes.subspan(8, k_databaseHeaderSize - 8), "header");
    const std::uint32_t version = header.U32();
    const std::uint32_t sectionCount = header.U32();
    const std::uint64_t fileSize = header.U64();
    const std::uint32_t checksum = header.U32();
    if (version != k_databaseVersion)
    {
        return fail(Str("version ", version, " is not supported (expected ", k_databaseVersion, ")"));
    }
    if (fileSize != a_bytes.size())
    {
        return fail(
            Str("file is ", a_bytes.size(), " bytes but its header says ", fileSize, " (truncated?)"));
    }
    if (Crc32(a_bytes.subspan(k_databaseHeaderSize)) != checksum)
    {
        return fail("checksum mismatch (file is corrupt)");
    }
    const std::size_t tableEnd =
        k_databaseHeaderSize + static_cast<std::size_t>(sectionCount) * k_sectionEntrySize;
    if (sectionCount > 64 || tableEnd > a_bytes.size())
    {
        return fail(Str("section table of ", sectionCount, " entries does not fit the file"));
    }
    std::array<std::span<const std::uint8_t>, k_databaseSectionCount + 1> sections{};
    std::array<bool, k_databaseSectionCount + 1> present{};
    ByteReader table(a_bytes.subspan(k_databaseHeaderSize, tableEnd - k_databaseHeaderSize), "section table");
    for (std::uint32_t i = 0; i < sectionCount; ++i)
    {
        const std::uint32_t id = table.U32();
        table.U32();
        const std::uint64_t offset = table.U64();
        const std::uint64_t size = table.U64();
        if (id == 0 || id > k_databaseSectionCount)
        {
            return fail(Str("unknown section id ", id));
        }
        if (present[id])
        {
            return fail(Str("section ", SectionName(id), " appears twice"));
        }
        if (offset < tableEnd || offset > a_bytes.size() || size > a_bytes.size() - offset)
        {
            return fail(Str("section ", SectionName(id), " lies outside the file"));
        }
        present[id] = true;
        sections[id] = a_bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    }
    for (ESection required : {ESection::Meta, ESection::Clips, ESection::Poses, ESection::Calibration})
    {
        if (!present[static_cast<std::size_t>(required)])
        {
            return fail(Str("missing section ", SectionName(static_cast<std::uint32_t>(required))));
        }
    }

    AnimDatabase db;
    OrvoAnimData& d = *db.data;
    auto parse = [&](ESection a_id, auto&& a_read) -> bool
    {
        const auto id = static_cast<std::size_t>(a_id);
        if (!present[id])
        {
            return true;
        }
        ByteReader r(sections[id], Str(SectionName(static_cast<std::uint32_t>(a_id)), " section"));
        a_read(r);
        if (r.Ok() && r.Remaining() != 0)
        {
            r.Fail(Str(r.Remaining(), " unread bytes at the end"));
        }
        if (!r.Ok())
        {
            a_why = Str(a_name, ": ", r.Error());
            return false;
        }
        return true;
    };
    const bool ok = parse(ESection::Meta, [&](ByteReader& r) { ReadMeta(r, d); }) &&
                    parse(ESection::Names, [&](ByteReader& r) { ReadNames(r, d); }) &&
                    parse(ESection::Clips, [&](ByteReader& r) { db.clips = ReadClips(r); }) &&
                    parse(ESection::Poses, [&](ByteReader& r) { ReadPoses(r, d); }) &&
                    parse(ESection::Records, [&](ByteReader& r) { ReadRecords(r, d); }) &&
                    parse(ESection::IdleSets, [&](ByteReader& r) { ReadIdleSets(r, d); }) &&
                    parse(ESection::Calibration, [&](ByteReader& r) { ReadCalibration(r, d); }) &&
                    parse(ESection::FootSteps, [&](ByteReader& r) { ReadFootSteps(r, d); }) &&
                    parse(ESection::Events, [&](ByteReader& r) { ReadEvents(r, d); }) &&
                    parse(ESection::PoseMask,
                          [&](ByteReader& r) { db.poseUtilisation = ReadInts(r, "pose mask entry"); });
    if (!ok)
    {
        return std::nullopt;
    }
    // Clip references are checked before they are resolved, so resolvers see sound values.
    for (std::size_t i = 0; i < db.clips.size(); ++i)
    {
        const ClipReference& ref = db.clips[i];
        if (!std::isfinite(ref.length) || ref.length <= 0.0f || !std::isfinite(ref.frameRate) ||
            ref.frameRate <= 0.0f)
        {
            return fail(Str("clip ", i, " (", ref.name, "): length ", ref.length, " or frame rate ",
                            ref.frameRate, " is not positive"));
        }
        if (static_cast<double>(ref.length) * ref.frameRate > engine::Clip::k_maxFrames)
        {
            return fail(Str("clip ", i, " (", ref.name, "): length ", ref.length, " s at ", ref.frameRate,
                            " frames per second is more than ", engine::Clip::k_maxFrames, " frames"));
        }
        std::string why;
        Orvo::OrvoClipAsset clip = a_resolver(ref, a_dir, why);
        if (!clip)
        {
            return fail(Str("clip ", i, " (", ref.name, "): ", why.empty() ? "cannot be resolved" : why));
        }
        d.Clips.push_back(std::move(clip));
    }
    std::string why;
    if (!DatabaseValidator::Validate(db, why))
    {
        return fail(why);
    }
    // The stored use counts become the runtime's pose mask (validated above: one per pose).
    if (!db.poseUtilisation.empty())
    {
        auto mask = std::make_shared<Orvo::PoseMask>();
        mask->Initialize(db.data.get());
        mask->PoseUtilisation = db.poseUtilisation;
        mask->UsedPoseCount = static_cast<std::int32_t>(
            std::count_if(db.poseUtilisation.begin(), db.poseUtilisation.end(), [](std::int32_t a_n) { return a_n > 0; }));
        db.data->poseMask = std::move(mask);
    }
    return db;
}

std::optional<AnimDatabase> DatabaseFile::Load(const std::filesystem::path& a_path,
                                               const ClipResolver& a_resolver)
{
    std::string contents;
    std::string why;
    if (!engine::ReadFileContents(a_path, contents, why, engine::k_maxBinaryFileBytes))
    {
        engine::Log::Error(Str(a_path.string(), ": ", why));
        return std::nullopt;
    }
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(contents.data()),
                                              contents.size());
    auto db = Parse(bytes, a_path.string(), why, a_resolver, a_path.parent_path());
    if (!db)
    {
        engine::Log::Error(why);
    }
    return db;
}

}  // namespace Orvo
