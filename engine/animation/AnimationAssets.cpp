/*
 * Converts clips and skeletons to little-endian bytes and back. The Serialize functions append
 * fields through a Writer, and the Parse functions consume them in exactly the same order through
 * a Reader, so a change to one side needs the matching change on the other and a new format
 * version. A failed Reader hands out zeros and keeps its first error, which lets the parsers check
 * at chosen points instead of after each field. Above that pair, the Read functions add loading
 * the file, the Load functions add a log line, and the Write functions serialize and then replace
 * the target file.
 */
#include "engine/animation/AnimationAssets.h"

// Payloads (after magic and version):
//   skeleton: u32 jointCount; per joint: string name, i32 parent, 10 f32 bind (t xyz, r xyzw,
//             s xyz); i32 rootMotionJoint; u32 humanCount (55); humanCount x i32 joint.
//   clip:     string name; f32 length; f32 frameRate; u32 frameCount; u32 jointCount;
//             u8 looping; u8 hasScale; u8 hasRoot;
//             frameCount x jointCount keys of 7 f32 (t xyz, r xyzw) [+3 f32 scale];
//             hasRoot: frameCount x 4 f32 (position xyz, yaw);
//             u32 curveCount; per curve: string name, frameCount f32;
//             u32 eventCount; per event: f32 time, string operation, u8 kind (0 none, 1 string,
//             2 f32, 3 i32) and its value;
//             u32 trackCount; per track: i32 body part, frameCount x 10 f32.

#include <bit>
#include <cmath>
#include <cstring>
#include <system_error>

#include "engine/core/FileContents.h"
#include "engine/core/Log.h"

namespace engine
{
namespace
{

constexpr std::uint8_t k_clipMagic[4] = {'O', 'V', 'C', 'L'};
constexpr std::uint8_t k_skeletonMagic[4] = {'O', 'V', 'S', 'K'};
// Checked on reading, in bytes rather than characters.
constexpr std::uint32_t k_maxString = 4096;
// Also keeps joint indices well inside int32, so the signed comparisons in ParseSkeleton cannot
// wrap.
constexpr std::uint32_t k_maxJoints = 65535;
// Over three days at 60 Hz; keeps frame counts within int (a clip without joints has no key
// bytes to bound it).
constexpr std::uint32_t k_maxFrames = 1u << 24;

// Appends values to a growing byte buffer. It stores no field names or types, so the order of
// calls is the format.
class Writer
{
public:
    void U8(std::uint8_t a_v) { m_bytes.push_back(a_v); }
    // Shifting out the lowest byte first gives the same file whatever the host's byte order:
    // 0x01020304 is stored as 04 03 02 01.
    void U32(std::uint32_t a_v)
    {
        for (int i = 0; i < 4; ++i)
        {
            m_bytes.push_back(static_cast<std::uint8_t>(a_v >> (8 * i)));
        }
    }
    void I32(std::int32_t a_v) { U32(static_cast<std::uint32_t>(a_v)); }
    // Stores the exact bit pattern, so a finite float survives a round trip unchanged, with no
    // text formatting or rounding.
    void F32(float a_v) { U32(std::bit_cast<std::uint32_t>(a_v)); }
    void Vec(const Vec3& a_v)
    {
        F32(a_v.x);
        F32(a_v.y);
        F32(a_v.z);
    }
    // w goes last; Reader::Rot expects the same order.
    void Rot(const Quat& a_q)
    {
        F32(a_q.x);
        F32(a_q.y);
        F32(a_q.z);
        F32(a_q.w);
    }
    // The length goes first and no terminator is written, so a string may be empty (four zero
    // bytes).
    void String(const std::string& a_s)
    {
        U32(static_cast<std::uint32_t>(a_s.size()));
        m_bytes.insert(m_bytes.end(), a_s.begin(), a_s.end());
    }
    // Must be the first call on a Writer, because Reader::Header looks for these eight bytes at
    // offset 0.
    void Magic(const std::uint8_t (&a_magic)[4])
    {
        m_bytes.insert(m_bytes.end(), a_magic, a_magic + 4);
        U32(AnimationAssets::k_version);
    }
    // Moves the buffer out, so it is the last call on a Writer.
    std::vector<std::uint8_t> Take() { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Reads little-endian values; the first failure sticks and names what was being read.
class Reader
{
public:
    explicit Reader(std::span<const std::uint8_t> a_bytes) : m_bytes(a_bytes) {}

    // An empty error text is what marks success; there is no separate flag.
    bool Ok() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }
    std::size_t Remaining() const { return m_bytes.size() - m_pos; }
    // Keeps the first reason, since later failures are usually consequences of it. The text must
    // not be empty, or the reader would still count as Ok.
    void Fail(std::string a_why)
    {
        if (m_error.empty())
        {
            m_error = std::move(a_why);
        }
    }
    // Gate for reads: false after an earlier failure or when too few bytes are left. Comparing
    // with Remaining() rather than adding to m_pos means a huge a_bytes cannot overflow the test.
    bool Need(std::size_t a_bytes, const char* a_what)
    {
        if (!Ok())
        {
            return false;
        }
        if (a_bytes > Remaining())
        {
            Fail(Str("truncated at byte ", m_pos, " (reading ", a_what, ")"));
            return false;
        }
        return true;
    }
    // Yields 0 without advancing on failure. A 0 can also be real data, so callers must ask Ok()
    // before trusting a value.
    std::uint8_t U8(const char* a_what) { return Need(1, a_what) ? m_bytes[m_pos++] : 0; }
    std::uint32_t U32(const char* a_what)
    {
        if (!Need(4, a_what))
        {
            return 0;
        }
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
        {
            // The cast to 32 bits comes before the shift; a plain byte would be promoted to signed
            // int, and shifting a high byte by 24 could reach the sign bit.
            v |= static_cast<std::uint32_t>(m_bytes[m_pos++]) << (8 * i);
        }
        return v;
    }
    std::int32_t I32(const char* a_what) { return static_cast<std::int32_t>(U32(a_what)); }
    // Rejecting NaN and infinity here means the parsers' range checks only ever compare finite
    // numbers. After a failed read the value is 0.0.
    float F32(const char* a_what)
    {
        const float v = std::bit_cast<float>(U32(a_what));
        if (Ok() && !std::isfinite(v))
        {
            // The four bytes are already consumed, so m_pos - 4 is where the number started.
            Fail(Str("non-finite number at byte ", m_pos - 4, " (", a_what, ")"));
        }
        return v;
    }
    Vec3 Vec(const char* a_what)
    {
        const float x = F32(a_what);
        const float y = F32(a_what);
        const float z = F32(a_what);
        return {x, y, z};
    }
    Quat Rot(const char* a_what)
    {
        const float x = F32(a_what);
        const float y = F32(a_what);
        const float z = F32(a_what);
        const float w = F32(a_what);
        const Quat q{x, y, z, w};
        // Dot(q, q) is the squared length, so a tolerance of 1e-3 accepts lengths from about
        // 0.9995 to 1.0005. The quaternion is not renormalised; it is returned as stored.
        if (Ok() && std::fabs(Dot(q, q) - 1.0f) > 1e-3f)
        {
            Fail(Str("rotation at byte ", m_pos - 16, " is not unit length (", a_what, ")"));
        }
        return q;
    }
    std::string String(const char* a_what)
    {
        const std::uint32_t n = U32(a_what);
        // Tested before Need so that an absurd length is reported as such and not as a truncated
        // file.
        if (Ok() && n > k_maxString)
        {
            Fail(Str("string of ", n, " bytes is too long (", a_what, ")"));
        }
        // Also returns false when the length itself failed, so a rejected n is never used to build
        // the string.
        if (!Need(n, a_what))
        {
            return {};
        }
        std::string s(reinterpret_cast<const char*>(m_bytes.data() + m_pos), n);
        m_pos += n;
        return s;
    }
    // A count whose elements take at least a_elementBytes each must fit in the bytes left; this
    // keeps a corrupt count from allocating gigabytes.
    std::uint32_t Count(std::size_t a_elementBytes, const char* a_what)
    {
        const std::uint32_t n = U32(a_what);
        // The product is taken in 64 bits so it cannot wrap to a small number. With 100 bytes left
        // and 48 bytes per element, a count of 3 needs 144 and fails, while 2 needs 96 and passes.
        if (Ok() && a_elementBytes > 0 && static_cast<std::uint64_t>(n) * a_elementBytes > Remaining())
        {
            Fail(Str("count ", n, " of ", a_what, " exceeds the file"));
            return 0;
        }
        return Ok() ? n : 0;
    }
    // Must be called first: the magic is compared at the start of the buffer, not at m_pos. It
    // leaves the position at 8, the first byte of the payload.
    void Header(const std::uint8_t (&a_magic)[4], const char* a_kind)
    {
        if (!Need(8, "header"))
        {
            return;
        }
        if (std::memcmp(m_bytes.data(), a_magic, 4) != 0)
        {
            Fail(Str("not a ", a_kind, " file (bad magic)"));
            return;
        }
        m_pos = 4;
        const std::uint32_t version = U32("version");
        // Only an exact match is accepted; there is no conversion from other versions.
        if (version != AnimationAssets::k_version)
        {
            Fail(Str("unsupported version ", version, " (expected ", AnimationAssets::k_version, ")"));
        }
    }
    // Bytes left over mean the reader and the data disagree about the layout, so they count as an
    // error even if each field looked valid.
    void End()
    {
        if (Ok() && Remaining() != 0)
        {
            Fail(Str(Remaining(), " unexpected bytes after the end of the data"));
        }
    }

private:
    // A view, not a copy: the caller's buffer must outlive the Reader.
    std::span<const std::uint8_t> m_bytes;
    // Index of the next unread byte. It advances only after Need has succeeded, so it never passes
    // the end and Remaining() cannot underflow.
    std::size_t m_pos = 0;
    std::string m_error;
};

// Fetches the whole file, refusing to go past k_maxBinaryFileBytes, and copies the characters into
// unsigned bytes for Reader. a_error is handed straight to the file call, without the path being
// added here.
bool ReadFile(const std::filesystem::path& a_path, std::vector<std::uint8_t>& a_bytes, std::string& a_error)
{
    std::string bytes;
    if (!ReadFileContents(a_path, bytes, a_error, k_maxBinaryFileBytes))
    {
        return false;
    }
    a_bytes.assign(bytes.begin(), bytes.end());
    return true;
}

// Shared end of both Write functions. a_kind only starts the log line.
bool WriteAtomically(const std::filesystem::path& a_path, const std::vector<std::uint8_t>& a_bytes,
                     const char* a_kind)
{
    std::string error;
    if (!WriteFileAtomically(a_path, a_bytes, error))
    {
        Log::Error(Str(a_kind, " file '", a_path.string(), "': ", error));
        return false;
    }
    return true;
}

}  // namespace

// Joints are written in index order because a joint's position in the file is its index; parents,
// the root-motion joint and the humanoid map all refer to it.
std::vector<std::uint8_t> AnimationAssets::SerializeSkeleton(const Skeleton& a_skeleton)
{
    Writer w;
    w.Magic(k_skeletonMagic);
    w.U32(static_cast<std::uint32_t>(a_skeleton.JointCount()));
    for (const SkeletonJoint& joint : a_skeleton.Joints())
    {
        w.String(joint.name);
        w.I32(joint.parent);
        w.Vec(joint.bindLocal.translation);
        w.Rot(joint.bindLocal.rotation);
        w.Vec(joint.bindLocal.scale);
    }
    w.I32(a_skeleton.RootMotionJoint());
    w.U32(k_humanBoneCount);
    // The bone number is implied by the position in the list, so an entry is written for each
    // bone. The parser accepts -1 as an entry.
    for (int b = 0; b < k_humanBoneCount; ++b)
    {
        w.I32(a_skeleton.HumanJoint(static_cast<EHumanBone>(b)));
    }
    return w.Take();
}

std::shared_ptr<Skeleton> AnimationAssets::ParseSkeleton(std::span<const std::uint8_t> a_bytes,
                                                         std::string& a_error)
{
    Reader r(a_bytes);
    r.Header(k_skeletonMagic, "skeleton");
    // 48 bytes is the smallest possible joint: a 4-byte name length, a 4-byte parent and ten
    // floats. A longer name only takes more.
    const std::uint32_t joints = r.Count(4 + 4 + 40, "joints");
    if (r.Ok() && joints > k_maxJoints)
    {
        r.Fail(Str(joints, " joints is more than ", k_maxJoints));
    }
    auto skeleton = std::make_shared<Skeleton>();
    for (std::uint32_t j = 0; j < joints && r.Ok(); ++j)
    {
        const std::string name = r.String("joint name");
        const std::int32_t parent = r.I32("joint parent");
        Transform bind;
        bind.translation = r.Vec("joint bind translation");
        bind.rotation = r.Rot("joint bind rotation");
        bind.scale = r.Vec("joint bind scale");
        // Stop before the checks below, which would otherwise judge the zeros left by a failed
        // read.
        if (!r.Ok())
        {
            break;
        }
        // Names must be unique because joints are looked up by name.
        if (name.empty() || skeleton->FindJoint(name) >= 0)
        {
            r.Fail(Str("joint ", j, " has an empty or repeated name '", name, "'"));
        }
        else if (parent < -1 || parent >= static_cast<std::int32_t>(j))
        {
            r.Fail(
                Str("joint ", j, " ('", name, "') has parent ", parent, ", which is not an earlier joint"));
        }
        else
        {
            skeleton->AddJoint(name, parent, bind);
        }
    }
    const std::int32_t rootMotion = r.I32("root-motion joint");
    // -1 is allowed besides the valid indices 0 to joints - 1.
    if (r.Ok() && (rootMotion < -1 || rootMotion >= static_cast<std::int32_t>(joints)))
    {
        r.Fail(Str("root-motion joint ", rootMotion, " is out of range"));
    }
    skeleton->SetRootMotionJoint(rootMotion);
    const std::uint32_t human = r.U32("humanoid map size");
    // The count is fixed by the EHumanBone enum, so changing the number of bones makes existing
    // skeleton files fail here.
    if (r.Ok() && human != static_cast<std::uint32_t>(k_humanBoneCount))
    {
        r.Fail(Str("humanoid map has ", human, " entries, expected ", k_humanBoneCount));
    }
    for (int b = 0; b < k_humanBoneCount && r.Ok(); ++b)
    {
        const std::int32_t joint = r.I32("humanoid map");
        if (r.Ok() && (joint < -1 || joint >= static_cast<std::int32_t>(joints)))
        {
            r.Fail(Str("humanoid bone ", HumanBoneName(static_cast<EHumanBone>(b)), " maps to joint ", joint,
                       ", which is out of range"));
        }
        skeleton->SetHumanBone(static_cast<EHumanBone>(b), joint);
    }
    r.End();
    // The single exit for errors: the partly filled skeleton is dropped here, so callers never see
    // one.
    if (!r.Ok())
    {
        a_error = r.Error();
        return nullptr;
    }
    return skeleton;
}

// Writes the counts and flags before the arrays, because the parser derives the size of what
// follows from them.
std::vector<std::uint8_t> AnimationAssets::SerializeClip(const Clip& a_clip)
{
    Writer w;
    w.Magic(k_clipMagic);
    w.String(a_clip.Name());
    w.F32(a_clip.Length());
    w.F32(a_clip.FrameRate());
    w.U32(static_cast<std::uint32_t>(a_clip.FrameCount()));
    w.U32(static_cast<std::uint32_t>(a_clip.JointCount()));
    w.U8(a_clip.IsLooping() ? 1 : 0);
    w.U8(a_clip.HasScale() ? 1 : 0);
    w.U8(a_clip.HasRootMotion() ? 1 : 0);
    // The number of keys is not stored; the parser expects FrameCount() x JointCount() of them, so
    // the translation array must have that size.
    const std::size_t keys = a_clip.Translations().size();
    for (std::size_t k = 0; k < keys; ++k)
    {
        w.Vec(a_clip.Translations()[k]);
        w.Rot(a_clip.Rotations()[k]);
        // Scale is interleaved after each key's rotation, making a key 40 bytes instead of 28.
        if (a_clip.HasScale())
        {
            w.Vec(a_clip.Scales()[k]);
        }
    }
    if (a_clip.HasRootMotion())
    {
        for (int f = 0; f < a_clip.FrameCount(); ++f)
        {
            w.Vec(a_clip.RootPositions()[static_cast<std::size_t>(f)]);
            w.F32(a_clip.RootYaws()[static_cast<std::size_t>(f)]);
        }
    }
    w.U32(static_cast<std::uint32_t>(a_clip.CurveCount()));
    for (int c = 0; c < a_clip.CurveCount(); ++c)
    {
        w.String(a_clip.CurveName(c));
        // No value count is written; the parser reads one value per frame.
        for (float v : a_clip.CurveValues(c))
        {
            w.F32(v);
        }
    }
    w.U32(static_cast<std::uint32_t>(a_clip.Events().size()));
    for (const ClipEvent& e : a_clip.Events())
    {
        w.F32(e.time);
        w.String(e.operation);
        // The variant's index doubles as the kind byte on disk, so reordering the alternatives of
        // ClipEvent's argument would change the file format. An event without an argument writes
        // only this byte.
        w.U8(static_cast<std::uint8_t>(e.argument.index()));
        if (const auto* s = std::get_if<std::string>(&e.argument))
        {
            w.String(*s);
        }
        else if (const auto* f = std::get_if<float>(&e.argument))
        {
            w.F32(*f);
        }
        else if (const auto* i = std::get_if<std::int32_t>(&e.argument))
        {
            w.I32(*i);
        }
    }
    // The count precedes the tracks in the file, so they are counted in a pass of their own.
    std::uint32_t tracks = 0;
    for (int p = 0; p < k_bodyPartCount; ++p)
    {
        tracks += a_clip.HasBodyPartTrack(static_cast<EBodyPart>(p)) ? 1 : 0;
    }
    w.U32(tracks);
    for (int p = 0; p < k_bodyPartCount; ++p)
    {
        const auto part = static_cast<EBodyPart>(p);
        if (!a_clip.HasBodyPartTrack(part))
        {
            continue;
        }
        // Parts without a track are skipped, so each track has to name its part.
        w.I32(p);
        for (const Transform& t : a_clip.BodyPartTrack(part))
        {
            w.Vec(t.translation);
            w.Rot(t.rotation);
            // Track scale is written whatever HasScale() says; that flag covers the joint keys
            // only.
            w.Vec(t.scale);
        }
    }
    return w.Take();
}

// Reads the fixed-size fields, proves the key data fits, then builds the clip and fills it section
// by section. Any failure ends in null, with the half-filled clip discarded.
std::shared_ptr<Clip> AnimationAssets::ParseClip(std::span<const std::uint8_t> a_bytes, std::string& a_error)
{
    Reader r(a_bytes);
    r.Header(k_clipMagic, "clip");
    const std::string name = r.String("clip name");
    const float length = r.F32("length");
    const float rate = r.F32("frame rate");
    const std::uint32_t frames = r.U32("frame count");
    const std::uint32_t joints = r.U32("joint count");
    const std::uint8_t looping = r.U8("looping flag");
    const std::uint8_t hasScale = r.U8("scale flag");
    const std::uint8_t hasRoot = r.U8("root-motion flag");
    if (r.Ok())
    {
        // A single frame is a still pose and must have length 0; two or more frames need a
        // positive length. So 1 frame with length 0.5 and 30 frames with length 0 are both
        // refused.
        if (frames == 0 || !(rate > 0.0f) || !(length >= 0.0f) || (frames == 1 && length != 0.0f) ||
            (frames > 1 && !(length > 0.0f)))
        {
            r.Fail(Str("bad timing: ", frames, " frames, ", rate, " per second, length ", length));
        }
        else if (frames > k_maxFrames)
        {
            r.Fail(Str(frames, " frames is more than ", k_maxFrames));
        }
        else if (joints > k_maxJoints)
        {
            r.Fail(Str(joints, " joints is more than ", k_maxJoints));
        }
        else if (looping > 1 || hasScale > 1 || hasRoot > 1)
        {
            r.Fail("a flag is neither 0 nor 1");
        }
    }
    // Every key and root sample must be present before anything is allocated for them.
    const std::uint64_t keyBytes = static_cast<std::uint64_t>(frames) * joints * (hasScale != 0 ? 40 : 28);
    // A root sample is 16 bytes (position and yaw). For example, 2 frames of 3 joints without
    // scale need 2 x 3 x 28 = 168 bytes, and root motion adds 32, giving 200. The limits on frames
    // and joints keep the 64-bit sum from wrapping.
    const std::uint64_t rootBytes = hasRoot != 0 ? static_cast<std::uint64_t>(frames) * 16 : 0;
    if (r.Ok() && keyBytes + rootBytes > r.Remaining())
    {
        r.Fail(Str("truncated: ", frames, " frames of ", joints, " joints need ", keyBytes + rootBytes,
                   " bytes, ", r.Remaining(), " are left"));
    }
    // Leave before constructing the clip, since the constructor receives the frame and joint
    // counts.
    if (!r.Ok())
    {
        a_error = r.Error();
        return nullptr;
    }
    auto clip = std::make_shared<Clip>(name, static_cast<int>(frames), rate, static_cast<int>(joints),
                                       looping != 0, hasScale != 0);
    // The constructor takes no length, so the stored one is set directly.
    clip->m_length = length;
    const std::size_t keys = static_cast<std::size_t>(frames) * joints;
    for (std::size_t k = 0; k < keys && r.Ok(); ++k)
    {
        // Indexing relies on the constructor having sized the key arrays to frames x joints;
        // nothing is resized here.
        clip->m_translations[k] = r.Vec("joint key");
        clip->m_rotations[k] = r.Rot("joint key");
        if (hasScale != 0)
        {
            clip->m_scales[k] = r.Vec("joint key");
        }
    }
    if (hasRoot != 0)
    {
        std::vector<Vec3> positions(frames);
        std::vector<float> yaws(frames);
        for (std::uint32_t f = 0; f < frames && r.Ok(); ++f)
        {
            positions[f] = r.Vec("root-motion key");
            yaws[f] = r.F32("root-motion key");
        }
        clip->SetRootTrack(std::move(positions), std::move(yaws));
    }
    // A curve takes at least its name length plus one float per frame; with 30 frames that is 4 +
    // 120 = 124 bytes.
    const std::uint32_t curves = r.Count(4 + static_cast<std::size_t>(frames) * 4, "curves");
    for (std::uint32_t c = 0; c < curves && r.Ok(); ++c)
    {
        const std::string curveName = r.String("curve name");
        // Duplicates are refused because curves are found by name.
        if (r.Ok() && clip->FindCurve(curveName) >= 0)
        {
            r.Fail(Str("curve '", curveName, "' appears twice"));
            break;
        }
        const int index = clip->AddCurve(curveName);
        for (float& v : clip->CurveValues(index))
        {
            v = r.F32("curve value");
        }
    }
    // 9 bytes is the smallest event: time, an empty operation string and the kind byte, with no
    // argument.
    const std::uint32_t events = r.Count(4 + 4 + 1, "events");
    for (std::uint32_t e = 0; e < events && r.Ok(); ++e)
    {
        ClipEvent event;
        event.time = r.F32("event time");
        event.operation = r.String("event operation");
        const std::uint8_t kind = r.U8("event argument kind");
        // The numbers must match the variant indices written by SerializeClip. An unknown kind is
        // fatal because the size of its value is not known, so the next field could not be
        // located.
        switch (kind)
        {
            case 0:
                break;
            case 1:
                event.argument = r.String("event argument");
                break;
            case 2:
                event.argument = r.F32("event argument");
                break;
            case 3:
                event.argument = r.I32("event argument");
                break;
            default:
                r.Fail(Str("event ", e, " has an unknown argument kind ", static_cast<int>(kind)));
                break;
        }
        // The small tolerance lets an event at the very end survive float rounding: in a 2 s clip,
        // 2.00005 passes and 2.001 fails.
        if (r.Ok() && (event.time < 0.0f || event.time > length + 1e-4f))
        {
            r.Fail(Str("event '", event.operation, "' at ", event.time, " s lies outside the clip"));
        }
        clip->AddEvent(std::move(event));
    }
    // Track keys always include scale, hence 40 bytes per frame. This also bounds the per-track
    // allocation below by the size of the file.
    const std::uint32_t tracks = r.Count(4 + static_cast<std::size_t>(frames) * 40, "body-part tracks");
    for (std::uint32_t t = 0; t < tracks && r.Ok(); ++t)
    {
        const std::int32_t part = r.I32("body part");
        // The range tests come first, so HasBodyPartTrack is only asked about a valid part.
        if (r.Ok() &&
            (part < 0 || part >= k_bodyPartCount || clip->HasBodyPartTrack(static_cast<EBodyPart>(part))))
        {
            r.Fail(Str("body-part track ", t, " names a bad or repeated part ", part));
            break;
        }
        std::vector<Transform> track(frames);
        for (Transform& x : track)
        {
            x.translation = r.Vec("body-part key");
            x.rotation = r.Rot("body-part key");
            x.scale = r.Vec("body-part key");
        }
        // A track cut short is not attached.
        if (r.Ok())
        {
            clip->SetBodyPartTrack(static_cast<EBodyPart>(part), std::move(track));
        }
    }
    r.End();
    std::string why;
    // Runs last because it judges the finished clip, and only if the bytes themselves were sound;
    // its reason then goes out through the same error path.
    if (r.Ok() && !clip->Validate(why))
    {
        r.Fail(why);
    }
    if (!r.Ok())
    {
        a_error = r.Error();
        return nullptr;
    }
    return clip;
}

std::shared_ptr<Clip> AnimationAssets::ReadClip(const std::filesystem::path& a_path, std::string& a_error)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadFile(a_path, bytes, a_error))
    {
        return nullptr;
    }
    // The parser copies what it keeps, so the local buffer can go when this returns.
    return ParseClip(bytes, a_error);
}

std::shared_ptr<Skeleton> AnimationAssets::ReadSkeleton(const std::filesystem::path& a_path,
                                                        std::string& a_error)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadFile(a_path, bytes, a_error))
    {
        return nullptr;
    }
    return ParseSkeleton(bytes, a_error);
}

// Adds the path to the reason, which ReadClip's parse errors do not contain. The result is still
// null on failure, so callers must check it.
std::shared_ptr<Clip> AnimationAssets::LoadClip(const std::filesystem::path& a_path)
{
    std::string error;
    auto clip = ReadClip(a_path, error);
    if (!clip)
    {
        Log::Error(Str("Clip file '", a_path.string(), "': ", error));
    }
    return clip;
}

std::shared_ptr<Skeleton> AnimationAssets::LoadSkeleton(const std::filesystem::path& a_path)
{
    std::string error;
    auto skeleton = ReadSkeleton(a_path, error);
    if (!skeleton)
    {
        Log::Error(Str("Skeleton file '", a_path.string(), "': ", error));
    }
    return skeleton;
}

bool AnimationAssets::WriteClip(const Clip& a_clip, const std::filesystem::path& a_path)
{
    // The whole clip is serialized in memory before the file is touched.
    return WriteAtomically(a_path, SerializeClip(a_clip), "Clip");
}

bool AnimationAssets::WriteSkeleton(const Skeleton& a_skeleton, const std::filesystem::path& a_path)
{
    return WriteAtomically(a_path, SerializeSkeleton(a_skeleton), "Skeleton");
}

}  // namespace engine
