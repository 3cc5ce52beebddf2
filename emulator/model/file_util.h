#pragma once
// Whole-file reading and crash-safe writing (temporary file, fsync, rename).

#include <optional>
#include <string>

namespace zylemu {

// Replaces `path` with `content` so that a crash leaves either the old or the
// new file, never a mix: write a temporary file beside it, fsync, rename, and
// fsync the directory.
bool writeFileAtomically(const std::string &path, const std::string &content, std::string *error);

// The whole file, or nullopt when it does not exist or cannot be read.
std::optional<std::string> readWholeFile(const std::string &path);

}  // namespace zylemu
