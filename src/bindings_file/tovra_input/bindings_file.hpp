// Bindings in a TOML file that players edit:
//
//   [bindings]
//   camera_move_forward = ["w", "up"]
//   reset_camera = ["ctrl+r"]
//   camera_orbit = ["mouse_right"]
//
// Each key of [bindings] is an intent (intentName) and gets exactly the
// inputs listed (an empty list unbinds it); an intent the file does not name
// keeps its default inputs. An input is a chord as parseChord reads it.
// Saving writes only the intents whose inputs differ from the defaults, in
// Intent order, each list in Chord order, so the file stays short, keeps the
// player's changes when the defaults change, and loads back to the same table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tovra_input/bindings.hpp>

namespace tovra_input {

// The largest bindings file read, in bytes: 64 KiB. A real one is a few
// hundred; the largest saveBindings can write (every key and button on every
// intent) is under 48 KiB. It bounds what reaches the TOML parser, which
// recurses once a level of nesting: the deepest text it allows (a dotted key
// of 32767 levels) is parsed on a thread with a stack sized for it, so the
// caller's stack is never at risk.
inline constexpr std::size_t max_bindings_file_bytes = std::size_t{64} << 10U;

// Why and where a bindings file was refused.
struct BindingsFileError {
  std::string file;          // the file's name as given
  std::uint32_t line = 0;    // from 1; 0 when the whole file is concerned (it cannot be read or written)
  std::uint32_t column = 0;  // from 1, in characters
  std::string what;          // what is wrong

  // `FILE:LINE:COLUMN: what`, or `FILE: what` without a line; one line, with
  // the name escaped as textForMessage does where it holds a control character.
  [[nodiscard]] std::string message() const;
};

// Reads the bindings file text `text` (named `file` in errors) over
// `defaults`. On success assigns the result to `bindings` and returns no
// error. On any error returns one and leaves `bindings` as it was. Errors: a
// text over max_bindings_file_bytes (no line, and never parsed), malformed
// TOML, a top-level key other than [bindings], an unknown intent or an intent
// named twice (in another case), a value that is not a list of strings, a
// chord that parseChord refuses, an input listed twice for one intent, or one
// the table cannot hold. The text is parsed on a thread of its own (see max_bindings_file_bytes); if
// none can be started the error says so, without a line.
[[nodiscard]] std::optional<BindingsFileError> parseBindings(std::string_view text, std::string_view file,
                                                             Bindings& bindings,
                                                             const Bindings& defaults = default_bindings);

// parseBindings on the file at `path`. Errors without a line: it cannot be
// opened, is a directory or not a regular file (a fifo, a device), or is
// larger than max_bindings_file_bytes, also when it grows past that after it
// was measured (at most one byte more than that is read).
[[nodiscard]] std::optional<BindingsFileError> loadBindings(const std::filesystem::path& path,
                                                            Bindings& bindings,
                                                            const Bindings& defaults = default_bindings);

// The file text for `bindings`: a comment, [bindings] and a line for each
// intent whose inputs differ from `defaults`.
std::string formatBindings(const Bindings& bindings, const Bindings& defaults = default_bindings);

// Writes formatBindings to `path` as writeFileWhole (<tovra_input/files.hpp>)
// does: through a new hidden temporary file beside it, synced and renamed
// over it, so a failed save leaves the old file whole and no temporary. The
// file keeps its permission bits (a new one gets 0666 less the umask); a
// symlink stays a symlink and the file its chain ends at is written; a device
// or a pipe is written directly. Returns the error, `cannot be written:` and
// the system's reason, when it cannot (a directory: "Is a directory").
[[nodiscard]] std::optional<BindingsFileError> saveBindings(const std::filesystem::path& path,
                                                            const Bindings& bindings,
                                                            const Bindings& defaults = default_bindings);

}  // namespace tovra_input
