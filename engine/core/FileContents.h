#pragma once
// Reading a whole asset file with the limits every loader shares: only regular files (a directory
// made the streams throw, a device such as /dev/zero or a pipe never ends) and at most a size
// that fits the asset's kind, checked before anything is allocated.
//
//   std::string bytes, error;
//   if (!engine::ReadFileContents(path, bytes, error, engine::k_maxTextFileBytes))
//       Log::Error(Str("Scene '", path.generic_string(), "': ", error));
//
// The error strings name the problem only; the caller prefixes the file's name as its own error
// texts do.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace engine
{

// Authored text assets (scenes, input scripts, manifests, profiles, BVH clips) stay far below this.
inline constexpr std::size_t k_maxTextFileBytes = std::size_t{256} << 20;
// Binary runtime assets (databases, clips, skeletons).
inline constexpr std::size_t k_maxBinaryFileBytes = std::size_t{1} << 30;

// Reads a regular file of at most a_maxBytes whole into a_bytes. Errors: "cannot read the file"
// (missing, a directory, a device or pipe, unreadable) or "the file is larger than N bytes".
bool ReadFileContents(const std::filesystem::path& a_file, std::string& a_bytes, std::string& a_error,
                      std::size_t a_maxBytes);

// Writes a_bytes to a_file through a temporary file beside it and a rename, so that a crash never
// leaves half a file and readers see the old or the new contents. The temporary name is unique
// to the process and the call (several writers of one path at once each finish), and it is
// removed on every failure. Creates a_file's folder if missing. Errors: "cannot create the
// folder: ...", "cannot write the file" or "cannot replace the file: ...".
bool WriteFileAtomically(const std::filesystem::path& a_file, std::span<const std::uint8_t> a_bytes,
                         std::string& a_error);

}  // namespace engine
