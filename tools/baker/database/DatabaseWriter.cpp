/*
 * Builds the whole file image in memory, then fills in what is known only afterwards. Serialize
 * writes a header and a blank section table, lets the layout functions write each section through
 * LayoutWriter, and patches the offsets, sizes and checksum. Write runs the validator first, so an
 * invalid database never reaches Serialize from there.
 */
#include "tools/baker/database/DatabaseWriter.h"

#include <type_traits>

#include "animation/records/DatabaseFile.h"
#include "animation/records/DatabaseLayout.h"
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
using Orvo::DatabaseFile;
using Orvo::DatabaseValidator;
using Orvo::ESection;
namespace DatabaseLayout = Orvo::DatabaseLayout;
using Orvo::k_databaseHeaderSize;
using Orvo::k_databaseMagic;
using Orvo::k_databaseSectionCount;
using Orvo::k_databaseVersion;
using Orvo::k_sectionEntrySize;

// Writes the fields a layout function names (animation/records/DatabaseLayout.h).
class LayoutWriter
{
public:
    explicit LayoutWriter(ByteWriter& a_w) : m_w(a_w) {}

    template <class T>
    void Value(const T& a_v)
    {
        // The type must match one of these branches exactly, since each fixes the stored width: a
        // bool takes one byte, an enum four whatever its underlying type.
        if constexpr (std::is_same_v<T, bool>)
        {
            m_w.Bool(a_v);
        }
        else if constexpr (std::is_same_v<T, std::int32_t>)
        {
            m_w.I32(a_v);
        }
        else if constexpr (std::is_enum_v<T>)
        {
            m_w.I32(static_cast<std::int32_t>(a_v));
        }
        else if constexpr (std::is_same_v<T, float>)
        {
            m_w.F32(a_v);
        }
        else if constexpr (std::is_same_v<T, engine::Vec2>)
        {
            m_w.V2(a_v);
        }
        else if constexpr (std::is_same_v<T, engine::Vec3>)
        {
            m_w.V3(a_v);
        }
        else
        {
            // Depends on T, so it stops the build only when a layout names a field of some other
            // type.
            static_assert(std::is_same_v<T, std::string>, "no stored form for this type");
            m_w.Str(a_v);
        }
    }
    template <class V, class F>
    void List(const V& a_list, const char*, F&& a_fields)
    {
        // The count comes first so that a reader knows how many elements follow; an empty list is
        // just a zero count. The name argument is not stored.
        m_w.Count(a_list.size());
        for (const auto& element : a_list)
        {
            a_fields(*this, element);
        }
    }
    template <class P, class F>
    void Shared(const P& a_pointer, F&& a_fields)
    {
        // Writes the pointed-to fields in place with no marker for null, so the pointer must be
        // set.
        a_fields(*this, *a_pointer);
    }

private:
    ByteWriter& m_w;
};

}  // namespace

std::vector<std::uint8_t> DatabaseWriter::Serialize(const AnimDatabase& a_db)
{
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
    // Each entry is 4 + 4 + 8 + 8 = 24 bytes: id, a zero word, offset at +8, size at +16.
    // k_sectionEntrySize must agree, or the patches below land in the wrong place.
    const std::size_t table = w.Size();
    for (std::uint32_t i = 0; i < k_databaseSectionCount; ++i)
    {
        w.U32(i + 1);
        w.U32(0);
        w.U64(0);
        w.U64(0);
    }
    LayoutWriter io(w);
    for (std::uint32_t id = 1; id <= k_databaseSectionCount; ++id)
    {
        const std::size_t start = w.Size();
        DatabaseLayout::Section(io, static_cast<ESection>(id), a_db);
        // Ids start at 1, so section 3 has its entry two entries into the table.
        const std::size_t entry = table + (static_cast<std::size_t>(id) - 1) * k_sectionEntrySize;
        w.PatchU64(entry + 8, start);
        w.PatchU64(entry + 16, w.Size() - start);
    }
    // Positions 16 and 24 are fixed by the order of the header writes above and must move with
    // them.
    w.PatchU64(16, w.Size());
    std::vector<std::uint8_t>& bytes = w.Bytes();
    // Comes last, because no byte past the header may change once the checksum is taken.
    w.PatchU32(24, DatabaseFile::Crc32(std::span(bytes).subspan(k_databaseHeaderSize)));
    // The name is a reference into the writer, so without the move the whole image would be
    // copied.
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
