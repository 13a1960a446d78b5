#pragma once
// What each section of a database file holds, field by field, written once: the reader
// (DatabaseFile), the writer (the baker's DatabaseWriter) and the size check all walk these
// functions, so a record's fields, their order and its size cannot disagree between them.
//
// A layout function takes an archive and the record (or database) it stores, and names each
// stored field in file order:
//   a_io.Value(field)             std::int32_t and enums: 4 bytes; float: 4 (IEEE-754 bits);
//                                 bool: 1 (0 or 1); Vec2: 8; Vec3: 12; std::string: u32 length
//                                 and the bytes
//   a_io.List(vector, what, fn)   u32 count, then fn(a_io, element) per element; "what" names
//                                 the element in errors
//   a_io.Shared(pointer, fn)      fn(a_io, pointee) (the reader makes the pointee)
// All values are little-endian. The record type is deduced, so a writer passes const records.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "animation/events/EventData.h"
#include "animation/records/AnimDatabase.h"
#include "engine/core/Vec2.h"
#include "engine/core/Vec3.h"

namespace Orvo::DatabaseLayout
{

// Bytes a value takes in the file (a string: its length prefix only).
template <class T>
constexpr std::size_t ValueSize()
{
    if constexpr (std::is_same_v<T, bool>)
    {
        return 1;
    }
    else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, float> || std::is_enum_v<T> ||
                       std::is_same_v<T, std::string>)
    {
        static_assert(!std::is_enum_v<T> || sizeof(T) == 4, "enums are stored as 4 bytes");
        return 4;
    }
    else if constexpr (std::is_same_v<T, engine::Vec2>)
    {
        return 8;
    }
    else
    {
        static_assert(std::is_same_v<T, engine::Vec3>, "no stored form for this type");
        return 12;
    }
}

// Counts the fewest bytes a record can take: its values, 4 for each list's count and each
// string's length, lists themselves empty.
class SizeCounter
{
public:
    template <class T>
    void Value(const T&)
    {
        m_size += ValueSize<T>();
    }
    template <class V, class F>
    void List(const V&, const char*, F&&)
    {
        m_size += 4;
    }
    template <class P, class F>
    void Shared(const P&, F&& a_fields)
    {
        std::remove_const_t<typename P::element_type> pointee{};
        a_fields(*this, pointee);
    }
    std::size_t Size() const { return m_size; }

private:
    std::size_t m_size = 0;
};

// The fewest bytes an element of type T takes when a_fields stores it.
template <class T, class F>
std::size_t MinElementSize(F&& a_fields)
{
    SizeCounter counter;
    T element{};
    a_fields(counter, element);
    return counter.Size();
}

// ---- records --------------------------------------------------------------------------------

inline constexpr auto k_value = [](auto& a_io, auto& a_v) { a_io.Value(a_v); };

template <class IO, class R>
void Clip(IO& a_io, R& a_c)
{
    a_io.Value(a_c.name);
    a_io.Value(a_c.path);
    a_io.Value(a_c.length);
    a_io.Value(a_c.frameRate);
    a_io.Value(a_c.frameCount);
    a_io.Value(a_c.looping);
    a_io.Value(a_c.mirrored);
}

template <class IO, class R>
void Pose(IO& a_io, R& a_p)
{
    a_io.Value(a_p.PoseId);
    a_io.Value(a_p.AnimId);
    a_io.Value(a_p.TracksId);
    a_io.Value(a_p.PrimaryClipId);
    a_io.Value(a_p.Time);
    a_io.Value(a_p.NextPoseId);
    a_io.Value(a_p.LastPoseId);
    a_io.Value(a_p.Favour);
    a_io.Value(a_p.LocalVelocity);
    a_io.Value(a_p.Tags);
    a_io.Value(a_p.FavourTags);
    a_io.Value(a_p.GenericTags);
    a_io.Value(a_p.UserTags);
    a_io.Value(a_p.AnimType);
    a_io.List(a_p.JointsData, "joint",
              [](auto& a_jio, auto& a_j)
              {
                  a_jio.Value(a_j.Position);
                  a_jio.Value(a_j.Velocity);
              });
    a_io.List(a_p.Trajectory, "trajectory point",
              [](auto& a_tio, auto& a_t)
              {
                  a_tio.Value(a_t.Position);
                  a_tio.Value(a_t.FacingAngle);
              });
}

// Records are stored field by field rather than through their constructors: the stored arrays
// are already in the order (and filtered) as the constructors left them when the baker built them.
template <class IO, class R>
void ClipRecord(IO& a_io, R& a_r)
{
    a_io.Value(a_r.StartPoseId);
    a_io.Value(a_r.EndPoseId);
    a_io.Value(a_r.ClipId);
    a_io.Value(a_r.IsLooping);
}

template <class IO, class R>
void Composite(IO& a_io, R& a_r)
{
    a_io.Value(a_r.StartPoseId);
    a_io.Value(a_r.EndPoseId);
    a_io.Value(a_r.ClipIdA);
    a_io.Value(a_r.ClipIdB);
    a_io.Value(a_r.ClipALength);
    a_io.Value(a_r.ClipBLength);
    a_io.Value(a_r.Length);
}

template <class IO, class R>
void BlendSpace(IO& a_io, R& a_r)
{
    a_io.Value(a_r.StartPoseId);
    a_io.Value(a_r.EndPoseId);
    a_io.Value(a_r.NormalizeTime);
    a_io.Value(a_r.Magnitude);
    a_io.Value(a_r.Smoothing);
    a_io.List(a_r.ClipIds, "blend space clip", k_value);
    a_io.List(a_r.Positions, "blend space position", k_value);
}

template <class IO, class R>
void BlendClip(IO& a_io, R& a_r)
{
    a_io.Value(a_r.StartPoseId);
    a_io.Value(a_r.EndPoseId);
    a_io.Value(a_r.NormalizeTime);
    a_io.List(a_r.ClipIds, "blended clip id", k_value);
    a_io.List(a_r.Weightings, "blended clip weighting", k_value);
}

template <class IO, class R>
void IdleSet(IO& a_io, R& a_r)
{
    a_io.Value(a_r.Tags);
    a_io.Value(a_r.PrimaryClipId);
    a_io.List(a_r.TransitionClipIds, "transition clip", k_value);
    a_io.List(a_r.SecondaryClipIds, "secondary clip", k_value);
    a_io.List(a_r.PrimaryPoseIds, "primary pose", k_value);
    a_io.List(a_r.TransitionPoseIds, "transition pose", k_value);
    a_io.List(a_r.SecondaryPoseIds, "secondary pose", k_value);
    a_io.Value(a_r.MinLoops);
    a_io.Value(a_r.MaxLoops);
}

template <class IO, class R>
void Calibration(IO& a_io, R& a_s)
{
    a_io.Value(a_s.CalibrationName);
    a_io.Value(a_s.PoseTrajectoryRatio);
    a_io.Value(a_s.PoseVelocityWeight);
    a_io.Value(a_s.PoseAspectMultiplier);
    a_io.Value(a_s.PoseResultantVelocityMultiplier);
    a_io.Value(a_s.TrajPosMultiplier);
    a_io.Value(a_s.TrajFAngleMultiplier);
    a_io.List(a_s.JointPositionWeights, "joint position weight", k_value);
    a_io.List(a_s.JointVelocityWeights, "joint velocity weight", k_value);
}

template <class IO, class R>
void FootStepTrack(IO& a_io, R& a_t)
{
    a_io.Value(a_t.TrackId);
    a_io.List(a_t.Tags, "foot-step range", k_value);
    a_io.List(a_t.FootSteps, "foot step",
              [](auto& a_sio, auto& a_s)
              {
                  a_sio.Value(a_s.Pace);
                  a_sio.Value(a_s.Type);
              });
}

template <class IO, class R>
void Contact(IO& a_io, R& a_c)
{
    a_io.Value(a_c.Position);
    a_io.Value(a_c.RotationY);
}

template <class IO, class R>
void Event(IO& a_io, R& a_e)
{
    auto contact = [](auto& a_cio, auto& a_c) { Contact(a_cio, a_c); };
    a_io.Value(a_e.EventId);
    a_io.Value(a_e.Windup);
    a_io.List(a_e.Actions, "event action", k_value);
    a_io.Value(a_e.FollowThrough);
    a_io.Value(a_e.Recovery);
    a_io.Value(a_e.Length);
    a_io.Value(a_e.TimeToHit);
    a_io.Value(a_e.TotalActionDuration);
    a_io.Value(a_e.StartPoseId);
    a_io.List(a_e.WindupPoseContactOffsets, "windup contact offset", contact);
    a_io.List(a_e.SubEventContactOffsets, "sub-event contact offset", contact);
    a_io.List(a_e.RootContactOffset, "root contact offset", contact);
    a_io.List(a_e.WarpingLookupTable, "warping table entry",
              [](auto& a_fio, auto& a_f)
              {
                  a_fio.Value(a_f.relativeContactRoot);
                  a_fio.Value(a_f.relativeContactRootRotY);
                  a_fio.Value(a_f.RemainingWarpTime);
                  a_fio.Value(a_f.RemainingRotWarpTime);
                  a_fio.Value(a_f.Time);
                  a_fio.Value(a_f.WarpPosThisFrame);
                  a_fio.Value(a_f.WarpRotThisFrame);
              });
}

// ---- sections -------------------------------------------------------------------------------

// The name of a section id in errors; null for an unknown id.
inline const char* SectionName(std::uint32_t a_id)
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

// The fields of section a_id of database a_db (an AnimDatabase, const when writing).
template <class IO, class Db>
void Section(IO& a_io, ESection a_id, Db& a_db)
{
    auto& d = *a_db.data;
    switch (a_id)
    {
        case ESection::Meta:
            a_io.Value(d.StartPoseId);
            a_io.Value(d.PoseInterval);
            a_io.Value(d.PoseUtilisationLevel);
            a_io.Value(d.GetBonesByName);
            a_io.List(d.PosePredictionTimes, "prediction time", k_value);
            a_io.List(d.MatchBones, "match bone", k_value);
            a_io.List(d.MatchBonesGeneric, "match bone name", k_value);
            return;
        case ESection::Names:
            a_io.List(d.EventNames, "event name", k_value);
            a_io.List(d.TagNames, "tag name", k_value);
            a_io.List(d.FavourTagNames, "favour tag name", k_value);
            a_io.List(d.UserTagNames, "user tag name", k_value);
            return;
        case ESection::Clips:
            a_io.List(a_db.clips, "clip", [](auto& a_cio, auto& a_c) { Clip(a_cio, a_c); });
            return;
        case ESection::Poses:
            a_io.List(d.Poses, "pose", [](auto& a_pio, auto& a_p) { Pose(a_pio, a_p); });
            return;
        case ESection::Records:
            a_io.List(d.ClipsData, "clip record", [](auto& a_rio, auto& a_r) { ClipRecord(a_rio, a_r); });
            a_io.List(d.Composites, "composite", [](auto& a_rio, auto& a_r) { Composite(a_rio, a_r); });
            a_io.List(d.BlendSpaces, "blend space", [](auto& a_rio, auto& a_r) { BlendSpace(a_rio, a_r); });
            a_io.List(d.BlendClips, "blended clip", [](auto& a_rio, auto& a_r) { BlendClip(a_rio, a_r); });
            return;
        case ESection::IdleSets:
            a_io.List(d.IdleSets, "idle set", [](auto& a_rio, auto& a_r) { IdleSet(a_rio, a_r); });
            return;
        case ESection::Calibration:
            a_io.List(d.CalibrationSets, "calibration set", [](auto& a_sio, auto& a_s) { Calibration(a_sio, a_s); });
            return;
        case ESection::FootSteps:
            a_io.List(d.LeftFootSteps, "foot-step track", [](auto& a_tio, auto& a_t) { FootStepTrack(a_tio, a_t); });
            a_io.List(d.RightFootSteps, "foot-step track", [](auto& a_tio, auto& a_t) { FootStepTrack(a_tio, a_t); });
            return;
        case ESection::Events:
            a_io.List(d.Events, "event",
                      [](auto& a_eio, auto& a_e)
                      { a_eio.Shared(a_e, [](auto& a_fio, auto& a_event) { Event(a_fio, a_event); }); });
            return;
        case ESection::PoseMask:
            a_io.List(a_db.poseUtilisation, "pose mask entry", k_value);
            return;
    }
}

}  // namespace Orvo::DatabaseLayout
