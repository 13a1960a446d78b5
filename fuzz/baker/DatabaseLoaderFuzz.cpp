// Feeds arbitrary bytes to the database parser. Any input must be rejected or accepted without a
// crash, a sanitizer report or a read out of bounds. An accepted database (which may have lacked
// optional sections or had gaps between them) is written out again; that image must load and
// write out to the very same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "animation/records/DatabaseFile.h"
#include "tools/baker/database/DatabaseWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* a_data, std::size_t a_size)
{
    // Most mutations would only ever meet the checksum. When the low bit of the header's reserved
    // word is clear, the harness fixes the size and checksum so the section parsers get explored.
    std::vector<std::uint8_t> bytes(a_data, a_data + a_size);
    if (bytes.size() >= Orvo::k_databaseHeaderSize && (bytes[28] & 1u) == 0)
    {
        const std::uint64_t size = bytes.size();
        std::memcpy(bytes.data() + 16, &size, 8);
        const std::uint32_t crc =
            Orvo::DatabaseFile::Crc32(std::span(bytes).subspan(Orvo::k_databaseHeaderSize));
        std::memcpy(bytes.data() + 24, &crc, 4);
    }
    std::string why;
    const auto db = Orvo::DatabaseFile::Parse(bytes, "fuzz", why, Orvo::DatabaseFile::TimedClip);
    if (db)
    {
        const auto image = OrvoBake::DatabaseWriter::Serialize(*db);
        std::string again;
        const auto reloaded =
            Orvo::DatabaseFile::Parse(image, "fuzz", again, Orvo::DatabaseFile::TimedClip);
        if (!reloaded || OrvoBake::DatabaseWriter::Serialize(*reloaded) != image)
        {
            std::abort();
        }
    }
    else if (why.empty())
    {
        std::abort();  // a rejection always says why
    }
    return 0;
}
