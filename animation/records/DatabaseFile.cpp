/*
 * Turns the bytes of a baked database into an AnimDatabase ready for the runtime. Load reads the
 * file and logs failures, while Parse does the work and reports its reason through a string. Parse
 * checks the header, checksum and section table before decoding any section, then resolves the
 * clips, validates the whole and builds the pose mask. The order matters, because each stage
 * relies on what the earlier ones have checked. A failure at any stage gives an empty result,
 * never a partly filled database.
 */
#include "animation/records/DatabaseFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "animation/events/EventData.h"
#include "animation/records/ByteReader.h"
#include "animation/records/DatabaseLayout.h"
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

// Reads the fields a layout function names (DatabaseLayout.h) from a section.
class LayoutReader
{
public:
    explicit LayoutReader(ByteReader& a_r) : m_r(a_r) {}

    template <class T>
    void Value(T& a_v)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            a_v = m_r.Bool();
        }
        else if constexpr (std::is_same_v<T, std::int32_t>)
        {
            a_v = m_r.I32();
        }
        else if constexpr (std::is_enum_v<T>)
        {
            a_v = static_cast<T>(m_r.I32());
        }
        else if constexpr (std::is_same_v<T, float>)
        {
            a_v = m_r.F32();
        }
        else if constexpr (std::is_same_v<T, engine::Vec2>)
        {
            a_v = m_r.V2();
        }
        else if constexpr (std::is_same_v<T, engine::Vec3>)
        {
            a_v = m_r.V3();
        }
        else
        {
            // The condition depends on T, so the assertion fires only when a layout names a field
            // type that none of the branches handle.
            static_assert(std::is_same_v<T, std::string>, "no stored form for this type");
            a_v = m_r.Str();
        }
    }
    // The count is refused when its elements could not fit in what is left, so a corrupt count
    // never causes a huge allocation.
    template <class T, class F>
    void List(std::vector<T>& a_list, const char* a_what, F&& a_fields)
    {
        a_list.resize(m_r.Count(DatabaseLayout::MinElementSize<T>(a_fields), a_what));
        for (T& element : a_list)
        {
            a_fields(*this, element);
            // Stops at the first failed read; the elements after it keep their defaults, and Parse
            // then rejects the section.
            if (!m_r.Ok())
            {
                return;
            }
        }
    }
    template <class T, class F>
    void Shared(std::shared_ptr<const T>& a_pointer, F&& a_fields)
    {
        // The object is filled while still mutable and published as pointer-to-const afterwards.
        auto pointee = std::make_shared<T>();
        a_fields(*this, *pointee);
        a_pointer = std::move(pointee);
    }

private:
    ByteReader& m_r;
};

}  // namespace

OrvoClipAsset DatabaseFile::TimedClip(const ClipReference& a_ref, const std::filesystem::path&,
                                      std::string&)
{
    // Parse refuses rates that aren't positive before it calls a resolver, so the fallback of 30
    // matters only to direct callers.
    return std::make_shared<const engine::Clip>(engine::Clip::Timed(
        a_ref.name, a_ref.length, a_ref.looping, a_ref.frameRate > 0.0f ? a_ref.frameRate : 30.0f));
}

OrvoClipAsset DatabaseFile::AssetClip(const ClipReference& a_ref, const std::filesystem::path& a_dir,
                                      std::string& a_why)
{
    // A reference without an asset path still gets a clip, with the stored timing but no asset
    // read.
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
    // The baked poses were timed against the stored length, so an asset that has since changed is
    // refused. The tolerance absorbs rounding: 1.00005 s against 1 s passes, 1.001 s does not.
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
    // Built once, on the first call. Each entry is the effect of one byte value on the reflected
    // CRC-32: entry 128 shifts right seven times to 1, and the eighth step turns that into
    // 0xEDB88320.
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
    // Starting from all ones makes leading zero bytes count; with the final inversion, empty input
    // gives 0.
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
    // This has to come first, since the magic comparison and the header span below need 32 bytes
    // to be there.
    if (a_bytes.size() < k_databaseHeaderSize)
    {
        return fail(Str("file of ", a_bytes.size(), " bytes is shorter than the header"));
    }
    if (std::memcmp(a_bytes.data(), k_databaseMagic, sizeof(k_databaseMagic)) != 0)
    {
        return fail("not an animation database (bad magic)");
    }
    // Covers the 24 bytes after the magic; the last four are the reserved field and are not read.
    ByteReader header(a_bytes.subspan(8, k_databaseHeaderSize - 8), "header");
    const std::uint32_t version = header.U32();
    const std::uint32_t sectionCount = header.U32();
    const std::uint64_t fileSize = header.U64();
    const std::uint32_t checksum = header.U32();
    if (version != k_databaseVersion)
    {
        return fail(Str("version ", version, " is not supported (expected ", k_databaseVersion, ")"));
    }
    // Tested before the checksum so that a cut-off file is reported as such and not as a general
    // mismatch.
    if (fileSize != a_bytes.size())
    {
        return fail(
            Str("file is ", a_bytes.size(), " bytes but its header says ", fileSize, " (truncated?)"));
    }
    if (Crc32(a_bytes.subspan(k_databaseHeaderSize)) != checksum)
    {
        return fail("checksum mismatch (file is corrupt)");
    }
    // Ten sections, for example, end the table at 32 + 10 * 24 = 272, the lowest offset a section
    // may then have.
    const std::size_t tableEnd =
        k_databaseHeaderSize + static_cast<std::size_t>(sectionCount) * k_sectionEntrySize;
    if (sectionCount > 64 || tableEnd > a_bytes.size())
    {
        return fail(Str("section table of ", sectionCount, " entries does not fit the file"));
    }
    // Indexed directly by section id; slot 0 stays unused because ids start at 1.
    std::array<std::span<const std::uint8_t>, k_databaseSectionCount + 1> sections{};
    std::array<bool, k_databaseSectionCount + 1> present{};
    ByteReader table(a_bytes.subspan(k_databaseHeaderSize, tableEnd - k_databaseHeaderSize), "section table");
    for (std::uint32_t i = 0; i < sectionCount; ++i)
    {
        const std::uint32_t id = table.U32();
        // Steps over the reserved field so that the offset is read from the right place.
        table.U32();
        const std::uint64_t offset = table.U64();
        const std::uint64_t size = table.U64();
        if (id == 0 || id > k_databaseSectionCount)
        {
            return fail(Str("unknown section id ", id));
        }
        if (present[id])
        {
            return fail(Str("section ", DatabaseLayout::SectionName(id), " appears twice"));
        }
        // The size is compared with the room left because offset + size could wrap around. The
        // offset test before it keeps the subtraction from going below zero. In a 1000-byte file,
        // offset 900 with size 200 fails, as only 100 bytes remain.
        if (offset < tableEnd || offset > a_bytes.size() || size > a_bytes.size() - offset)
        {
            return fail(Str("section ", DatabaseLayout::SectionName(id), " lies outside the file"));
        }
        present[id] = true;
        sections[id] = a_bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    }
    for (ESection required : {ESection::Meta, ESection::Clips, ESection::Poses, ESection::Calibration})
    {
        if (!present[static_cast<std::size_t>(required)])
        {
            return fail(Str("missing section ", DatabaseLayout::SectionName(static_cast<std::uint32_t>(required))));
        }
    }

    AnimDatabase db;
    // Decodes one section through its own reader. An absent section counts as success and leaves
    // its defaults, which is why the required ones are checked above. Leftover bytes are an error,
    // since they mean the layout and the data disagree.
    auto parse = [&](ESection a_id, auto&& a_read) -> bool
    {
        const auto id = static_cast<std::size_t>(a_id);
        if (!present[id])
        {
            return true;
        }
        ByteReader r(sections[id], Str(DatabaseLayout::SectionName(static_cast<std::uint32_t>(a_id)), " section"));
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
    bool ok = true;
    // Sections are decoded in id order, whatever their order in the table, and all fill the same
    // db.
    for (std::uint32_t id = 1; ok && id <= k_databaseSectionCount; ++id)
    {
        ok = parse(static_cast<ESection>(id),
                   [&](ByteReader& r)
                   {
                       LayoutReader io(r);
                       DatabaseLayout::Section(io, static_cast<ESection>(id), db);
                   });
    }
    if (!ok)
    {
        // The parse lambda has already set a_why, including the database name.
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
        // Multiplied as double, so two large finite floats cannot overflow to infinity.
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
        // Added in reference order, which keeps the resolved clips parallel to db.clips.
        db.data->Clips.push_back(std::move(clip));
    }
    std::string why;
    // Runs after the clips are resolved, so the validator receives the database with its clip list
    // filled.
    if (!DatabaseValidator::Validate(db, why))
    {
        return fail(why);
    }
    // The stored use counts become the runtime's pose mask (validated above: one per pose).
    if (!db.poseUtilisation.empty())
    {
        auto mask = std::make_shared<Orvo::PoseMask>();
        // Initialize comes before the assignments, so the stored counts have the last word.
        mask->Initialize(db.data.get());
        mask->PoseUtilisation = db.poseUtilisation;
        // Counts poses used at least once, not total uses: {2, 0, 1} gives 2.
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
    // The span is only a view, so contents has to stay alive and unchanged until Parse returns.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(contents.data()),
                                              contents.size());
    // The file's own folder is passed as the base directory because clip paths are stored relative
    // to the database.
    auto db = Parse(bytes, a_path.string(), why, a_resolver, a_path.parent_path());
    if (!db)
    {
        engine::Log::Error(why);
    }
    return db;
}

}  // namespace Orvo
