// Writing the files a user names (saved bindings, packed recordings,
// screenshots, a recording as it runs) one way for all of them: a symbolic
// link stays a link and the file it leads to is written; a new file gets the
// mode 0666 less the umask and an existing one keeps its own; a device or a
// pipe is written directly; a failure never leaves a file half-written under
// its name. Errors come as std::error_code, whose message() is the system's
// text (a full disk says "No space left on device").
#pragma once

#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

namespace tovra_input {

// The most symbolic links followed from one name (the kernel's own limit).
inline constexpr int max_symlinks = 40;

// Where writing `path` lands: `path` itself, or, where it is a symbolic link
// (a dangling one too), the name its chain of links ends at, each relative
// link read from the directory that holds it. ELOOP beyond max_symlinks.
[[nodiscard]] std::error_code writeTarget(const std::filesystem::path& path, std::filesystem::path& target);

// Replaces the file at writeTarget(path) with `bytes`, whole or not at all: a
// new hidden file of its own beside it (`.NAME.XXXXXX`, created O_EXCL),
// written, synced and renamed over it, so a failure leaves the old file as it
// was and no temporary behind. A device or a pipe is written directly (a pipe
// nobody reads is an error rather than a wait); a directory is EISDIR.
[[nodiscard]] std::error_code writeFileWhole(const std::filesystem::path& path,
                                             std::span<const unsigned char> bytes);
[[nodiscard]] std::error_code writeFileWhole(const std::filesystem::path& path, std::string_view bytes);

// Whether writeFileWhole(path, ...) can write there now, without changing
// anything: for checking a name before the work whose result it is to hold.
[[nodiscard]] std::error_code checkWritable(const std::filesystem::path& path);

// Opens writeTarget(path) to be written as a stream: a regular file is
// created or emptied in place (so a crash leaves what was written so far), a
// device or a pipe opened as it is. Returns the descriptor (close-on-exec,
// blocking), or -1 with `error` set.
[[nodiscard]] int openForStream(const std::filesystem::path& path, std::error_code& error);

}  // namespace tovra_input
