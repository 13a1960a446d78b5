#include "tools/baker/database/DatabaseWriter.h"

#include "animation/events/EventData.h"
#include "animation/records/DatabaseFile.h"
#include "animation/records/DatabaseValidator.h"
#include "engine/core/FileContents.h"
#include "engine/core/Log.h"
#include "tools/baker/database/ByteWriter.h"

namespace OrvoBake
{
namespace
{
using engine::Str;
using Orvo::AnimDatabase;
using Orvo::ClipReference;
using Orvo::DatabaseFile;
using Orvo::DatabaseValidator;
using Orvo::ESection;
using Orvo::OrvoAnimData;
using Orvo::k_databaseHeaderSize;
using Orvo::k_databaseMagic;
using Orvo::k_databaseSectionCount;
using Orvo::k_databaseVersion;
using Orvo::k_sectionEntrySize;

template <class E>
std::int32_t Raw(E a_e)
{
    return static_cast<std::int32_t>(a_e);
}

void WriteStrings(ByteWriter& a_w, const std::vector<std::string>& a_list)
{
    a_w.Count(a_list.size());
    for (const auto& s : a_list)
    {
        a_w.Str(s);
    }
}

void WriteInts(ByteWriter& a_w, const std::vector<std::int32_t>& a_list)
{
    a_w.Count(a_list.size());
    for (auto v : a_list)
    {
        a_w.I32(v);
    }
}

void WriteFloats(ByteWriter& a_w, const std::vector<float>& a_list)
{
    a_w.Count(a_list.size());
    for (auto v : a_list)
    {
        a_w.F32(v);
    }
}

void WriteMeta(ByteWriter& a_w, const OrvoAnimData& a_d)
{
    a_w.I32(a_d.StartPoseId);
    a_w.F32(a_d.PoseInterval);
    a_w.I32(a_d.PoseUtilisationLevel);
    a_w.Bool(a_d.GetBonesByName);
    WriteFloats(a_w, a_d.PosePredictionTimes);
    WriteInts(a_w, a_d.MatchBones);
    WriteStrings(a_w, a_d.MatchBonesGeneric);
}

void WriteNames(ByteWriter& a_w, const OrvoAnimData& a_d)
{
    WriteStrings(a_w, a_d.EventNames);
    WriteStrings(a_w, a_d.TagNames);
    WriteStrings(a_w, a_d.FavourTagNames);
    WriteStrings(a_w, a_d.UserTagNames);
}

void WriteClips(ByteWriter& a_w, const std::vector<ClipReference>& a_clips)
{
    a_w.Count(a_clips.size());
    for (const auto& c : a_clips)
    {
        a_w.Str(c.name);
        a_w.Str(c.path);
        a_w.F32(c.length);
        a_w.F32(c.frameRate);
        a_w.I32(c.frameCount);
        a_w.Bool(c.looping);
        a_w.Bool(c.mirrored);
    }
}

void WritePoses(ByteWriter& a_w, const OrvoAnimData& a_d)
{
    a_w.Count(a_d.Poses.size());
    for (const auto& p : a_d.Poses)
    {
        a_w.I32(p.PoseId);
        a_w.I32(p.AnimId);
        a_w.I32(p.TracksId);
        a_w.I32(p.PrimaryClipId);
        a_w.F32(p.Time);
        a_w.I32(p.NextPoseId);
        a_w.I32(p.LastPoseId);
        a_w.F32(p.Favour);
        a_w.V3(p.LocalVelocity);
        a_w.I32(Raw(p.Tags));
        a_w.I32(Raw(p.FavourTags));
        a_w.I32(Raw(p.GenericTags));
        a_w.I32(Raw(p.UserTags));
        a_w.I32(Raw(p.AnimType));
        a_w.Count(p.JointsData.size());
        for (const auto& j : p.JointsData)
        {
            a_w.V3(j.Position);
            a_w.V3(j.Velocity);
        }
        a_w.Count(p.Trajectory.size());
        for (const auto& t : p.Trajectory)
        {
            a_w.V3(t.Position);
            a_w.F32(t.FacingAngle);
        }
    }
}

void WriteRecords(ByteWriter& a_w, const OrvoAnimData& a_d)
{
    a_w.Count(a_d.ClipsData.size());
    for (const auto& r : a_d.ClipsData)
    {
        a_w.I32(r.StartPoseId);
        a_w.I32(r.EndPoseId);
        a_w.I32(r.ClipId);
        a_w.Bool(r.IsLooping);
    }
    a_w.Count(a_d.Composites.size());
    for (const auto& r : a_d.Composites)
    {
        a_w.I32(r.StartPoseId);
        a_w.I32(r.EndPoseId);
        a_w.I32(r.ClipIdA);
        a_w.I32(r.ClipIdB);
        a_w.F32(r.ClipALength);
        a_w.F32(r.ClipBLength);
        a_w.F32(r.Length);
    }
    a_w.Count(a_d.BlendSpaces.size());
    for (const auto& r : a_d.BlendSpaces)
    {
        a_w.I32(r.StartPoseId);
        a_w.I32(r.EndPoseId);
        a_w.Bool(r.NormalizeTime);
        a_w.V2(r.Magnitude);
        a_w.V2(r.Smoothing);
        WriteInts(a_w, r.ClipIds);
        a_w.Count(r.Positions.size());
        for (const auto& p : r.Positions)
        {
            a_w.V2(p);
        }
    }
    a_w.Count(a_d.BlendClips.size());
    for (const auto& r : a_d.BlendClips)
    {
        a_w.I32(r.StartPoseId);
        a_w.I32(r.EndPoseId);
        a_w.Bool(r.NormalizeTime);
        WriteInts(a_w, r.ClipIds);
        WriteFloats(a_w, r.Weightings);
    }
}

void WriteIdleSets(ByteWriter& a_w, const OrvoAnimData& a_d)
{
    a_w.Count(a_d.IdleSets.size());
    for (const auto& r : a_d.IdleSets)
    {
        a_w.I32(Raw(r.Tags));
        a_w.I32(r.PrimaryClipId);
        WriteInts(a_w, r.TransitionClipIds);
        WriteInts(a_w, r.SecondaryClipIds);
        WriteInts(a_w, r.PrimaryPoseIds);
        WriteInts(a_w, r.TransitionPoseIds);
        WriteInts(a_w, r.SecondaryPoseIds);
        a_w.I32(r.MinLoops);
        a_w.I32(r.MaxLoops);
    }
}

void WriteCalibration(ByteWriter& a_w, const OrvoAnimData& a_d)
{
    a_w.Count(a_d.CalibrationSets.size());
    for (const auto& s : a_d.CalibrationSets)
    {
        a_w.Str(s.CalibrationName);
        a_w.F32(s.PoseTrajectoryRatio);
        a_w.F32(s.PoseVelocityWeight);
        a_w.F32(s.PoseAspectMultiplier);
        a_w.F32(s.PoseResultantVelocityMultiplier);
        a_w.F32(s.TrajPosMultiplier);
        a_w.F32(s.TrajFAngleMultiplier);
        WriteFloats(a_w, s.JointPositionWeights);
        WriteFloats(a_w, s.JointVelocityWeights);
    }
}

void WriteTracks(ByteWriter& a_w, const std::vector<Orvo::FootstepTagTrackData>& a_tracks)
{
    a_w.Count(a_tracks.size());
    for (const auto& t : a_tracks)
    {
        a_w.I32(t.TrackId);
        a_w.Count(t.Tags.size());
        for (const auto& r : t.Tags)
        {
            a_w.V2(r);
        }
        a_w.Count(t.FootSteps.size());
        for (const auto& s : t.FootSteps)
        {
            a_w.I32(Raw(s.Pace));
            a_w.I32(Raw(s.Type));
        }
    }
}

void WriteFootSteps(ByteWriter& a_w, const OrvoAnimData& a_d)
{
    WriteTracks(a_w, a_d.LeftFootSteps);
    WriteTracks(a_w, a_d.RightFootSteps);
}

void WriteContacts(ByteWriter& a_w, const std::vector<Orvo::EventContact>& a_list)
{
    a_w.Count(a_list.size());
    for (const auto& c : a_list)
    {
        a_w.V3(c.Position);
        a_w.F32(c.RotationY);
    }
}

void WriteEvents(ByteWriter& a_w, const OrvoAnimData& a_d)
{
    a_w.Count(a_d.Events.size());
    for (const auto& e : a_d.Events)
    {
        a_w.I32(e->EventId);
        a_w.F32(e->Windup);
        WriteFloats(a_w, e->Actions);
        a_w.F32(e->FollowThrough);
        a_w.F32(e->Recovery);
        a_w.F32(e->Length);
        a_w.F32(e->TimeToHit);
        a_w.F32(e->TotalActionDuration);
        a_w.I32(e->StartPoseId);
        WriteContacts(a_w, e->WindupPoseContactOffsets);
        WriteContacts(a_w, e->SubEventContactOffsets);
        WriteContacts(a_w, e->RootContactOffset);
        a_w.Count(e->WarpingLookupTable.size());
        for (const auto& f : e->WarpingLookupTable)
        {
            a_w.V3(f.relativeContactRoot);
            a_w.F32(f.relativeContactRootRotY);
            a_w.F32(f.RemainingWarpTime);
            a_w.F32(f.RemainingRotWarpTime);
            a_w.F32(f.Time);
            a_w.Bool(f.WarpPosThisFrame);
            a_w.Bool(f.WarpRotThisFrame);
        }
    }
}

}  // namespace

std::vector<std::uint8_t> DatabaseWriter::Serialize(const AnimDatabase& a_db)
{
    const OrvoAnimData& d = *a_db.data;
    ByteWriter w;
    for (char c : k_databaseMagic)
    {
        w.U8(static_cast<std::uint8_t>(c));
    }
    w.U32(k_databaseVersion);
    w.U32(k_databaseSectionCount);
    w.U64(0);  // file size, patched below
    w.U32(0);  // checksum, patched below
    w.U32(0);
    const std::size_t table = w.Size();
    for (std::uint32_t i = 0; i < k_databaseSectionCount; ++i)
    {
        w.U32(i + 1);
        w.U32(0);
        w.U64(0);
        w.U64(0);
    }
    auto section = [&](ESection a_id, auto&& a_write)
    {
        const std::size_t start = w.Size();
        a_write();
        const std::size_t entry = table + (static_cast<std::size_t>(a_id) - 1) * k_sectionEntrySize;
        w.PatchU64(entry + 8, start);
        w.PatchU64(entry + 16, w.Size() - start);
    };
    section(ESection::Meta, [&] { WriteMeta(w, d); });
    section(ESection::Names, [&] { WriteNames(w, d); });
    section(ESection::Clips, [&] { WriteClips(w, a_db.clips); });
    section(ESection::Poses, [&] { WritePoses(w, d); });
    section(ESection::Records, [&] { WriteRecords(w, d); });
    section(ESection::IdleSets, [&] { WriteIdleSets(w, d); });
    section(ESection::Calibration, [&] { WriteCalibration(w, d); });
    section(ESection::FootSteps, [&] { WriteFootSteps(w, d); });
    section(ESection::Events, [&] { WriteEvents(w, d); });
    section(ESection::PoseMask, [&] { WriteInts(w, a_db.poseUtilisation); });
    w.PatchU64(16, w.Size());
    std::vector<std::uint8_t>& bytes = w.Bytes();
    w.PatchU32(24, DatabaseFile::Crc32(std::span(bytes).subspan(k_databaseHeaderSize)));
    return std::move(bytes);
}

bool DatabaseWriter::Write(const AnimDatabase& a_db, const std::filesystem::path& a_path)
{
    std::string why;
    if (!DatabaseValidator::Validate(a_db, why))
    {
        engine::Log::Error(Str(a_path.string(), ": refusing to write an invalid database: ", why));
        return false;
    }
    if (!engine::WriteFileAtomically(a_path, Serialize(a_db), why))
    {
        engine::Log::Error(Str(a_path.string(), ": ", why));
        return false;
    }
    return true;
}

}  // namespace OrvoBake
