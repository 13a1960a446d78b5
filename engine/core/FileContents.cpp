/*
 * Reads a whole regular file into a string under a size limit, and replaces a file's contents
 * through a temporary sibling that is renamed into place. Both functions return false with a short
 * text in a_error on failure. The write path keeps a counter so that concurrent calls get separate
 * temporary names.
 */
#include "engine/core/FileContents.h"

#include <atomic>
#include <fstream>
#include <system_error>

#include <unistd.h>

#include "engine/core/Log.h"

namespace engine
{

bool ReadFileContents(const std::filesystem::path& a_file, std::string& a_bytes, std::string& a_error,
                      std::size_t a_maxBytes)
{
    // Only regular files: a directory makes the stream throw, a device or pipe may never end.
    std::error_code error;
    if (!std::filesystem::is_regular_file(a_file, error))
    {
        a_error = "cannot read the file";
        return false;
    }
    const std::uintmax_t size = std::filesystem::file_size(a_file, error);
    // On failure file_size returns the largest uintmax_t, so this test has to precede the limit
    // check, which would otherwise report an oversized file.
    if (error)
    {
        a_error = "cannot read the file";
        return false;
    }
    if (size > a_maxBytes)
    {
        a_error = Str("the file is larger than ", a_maxBytes, " bytes");
        return false;
    }
    std::ifstream stream(a_file, std::ios::binary);
    if (!stream)
    {
        a_error = "cannot read the file";
        return false;
    }
    // A file that grows while it is read is read up to the size it was measured at.
    a_bytes.assign(static_cast<std::size_t>(size), '\0');
    stream.read(a_bytes.data(), static_cast<std::streamsize>(size));
    // A file that shrank since it was measured yields fewer bytes, and the zero filling after them
    // is cut off. Such a short read sets eofbit and failbit but not badbit, so it still succeeds.
    a_bytes.resize(static_cast<std::size_t>(stream.gcount()));
    if (stream.bad())
    {
        a_error = "cannot read the file";
        return false;
    }
    return true;
}

bool WriteFileAtomically(const std::filesystem::path& a_file, std::span<const std::uint8_t> a_bytes,
                         std::string& a_error)
{
    std::error_code error;
    if (a_file.has_parent_path())
    {
        std::filesystem::create_directories(a_file.parent_path(), error);
        if (error)
        {
            a_error = Str("cannot create the folder: ", error.message());
            return false;
        }
    }
    static std::atomic<std::uint64_t> s_serial{0};
    std::filesystem::path temp = a_file;
    temp += Str(".tmp-", ::getpid(), "-", s_serial.fetch_add(1));
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(a_bytes.data()), static_cast<std::streamsize>(a_bytes.size()));
        // Closing flushes the buffer, so the test below sees late write errors as well as a failed
        // open.
        out.close();
        if (!out)
        {
            std::filesystem::remove(temp, error);
            a_error = "cannot write the file";
            return false;
        }
    }
    std::filesystem::rename(temp, a_file, error);
    if (error)
    {
        a_error = Str("cannot replace the file: ", error.message());
        // The message is built first because this call overwrites error.
        std::filesystem::remove(temp, error);
        return false;
    }
    return true;
}

}  // namespace engine
