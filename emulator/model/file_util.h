#pragma once
// Whole-file reading and crash-safe writing (temporary file, fsync, rename).

#include <optional>
#include <string>

namespace zylemu {

// Replaces `path` with `content` so that a crash leaves either the old or the
// new file, never a mix: write a temporary file beside it, fsync, rename, and
// fsync the directory.
bool writeFileAtomically(const std::string &path, const std::string &content, std::string *error);

// What giving a file a name that must be new came to.
enum class NewName {
    done,    // the file has the name
    taken,   // a file of that name exists and is left alone; nothing changed
    failed,  // some other failure (in *error)
};

// Renames `from` to `to` only when no file is called `to`: never replaces a
// file. `from` stays as it is unless the result is done.
NewName renameToNewName(const std::string &from, const std::string &to, std::string *error);

// Writes `content` as the new file `path`, complete when it appears under
// that name (temporary file, fsync, rename without replacing), unless a file
// of that name exists.
NewName createFileAtomically(const std::string &path, const std::string &content, std::string *error);

// The whole file, or nullopt when it does not exist or cannot be read.
std::optional<std::string> readWholeFile(const std::string &path);

}  // namespace zylemu
