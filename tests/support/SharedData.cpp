/*
 * Finds shared test data through an environment variable, checking the disk again on each call and
 * answering nullopt for whatever is missing.
 */
#include "tests/support/SharedData.h"

#include <cstdlib>
#include <system_error>

namespace orvotest
{

std::optional<std::filesystem::path> SharedDataDir()
{
    const char* env = std::getenv("ORVO_SHARED_DATA");
    if (env == nullptr || *env == '\0')
    {
        return std::nullopt;
    }
    std::error_code ec;
    std::filesystem::path dir(env);
    // With the error_code overload a failed lookup counts as "not a directory" instead of
    // throwing.
    if (!std::filesystem::is_directory(dir, ec))
    {
        return std::nullopt;
    }
    return dir;
}

std::optional<std::filesystem::path> SharedDataPath(const std::filesystem::path& a_relative)
{
    auto dir = SharedDataDir();
    if (!dir)
    {
        return std::nullopt;
    }
    std::error_code ec;
    std::filesystem::path full = *dir / a_relative;
    if (!std::filesystem::exists(full, ec))
    {
        return std::nullopt;
    }
    return full;
}

}  // namespace orvotest
