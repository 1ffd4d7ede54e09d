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
//
// The ActionMap overloads bind the application's actions too, by the names
// it gave them, in the same table (a plain list still means what it means
// above, so a file of intents loads unchanged):
//
//   select = ["mouse_left", "ctrl+e"]                                  # a button action's inputs
//   toggle_help = { inputs = ["h"], trigger = "tap", seconds = 0.25 }  # and its trigger
//   zoom = { negative = ["minus"], positive = ["equal"], wheel_y = 0.5 }
//   look = { up = ["i"], down = ["k"], left = ["j"], right = ["l"], mouse = 0.002 }
//
// A button action (or an intent) takes a list of inputs, or a table whose
// `inputs` is that list, with `trigger` (trigger_kind_names) and `seconds`
// for button actions only; each of those not written stays the default's.
// A 1D axis takes `negative` and `positive` (keys and buttons without
// modifiers) and the scales of its analog sources `mouse_x`, `mouse_y`,
// `wheel_x` and `wheel_y`; a 2D axis `up`, `down`, `left`, `right`
// (AxisDirection positive_y, negative_y, negative, positive) and `mouse` and
// `wheel`, each source reading both x and y (the mouse's y grows downwards).
// A scale is a finite number or a list of them (a source each).
//
// Gamepads, by position on any pad (gamepadButtonName, gamepadAxisName):
//
//   select = ["mouse_left", "pad_south"]             # pad buttons beside keys
//   reset_camera = ["r", "pad_north"]                # intents too
//   zoom = { right_stick_y = -1, left_trigger = 0.5 }  # one stick axis or a trigger
//   look = { right_stick = 1 }                       # a whole stick, on a 2D axis
//
// A button action's or intent's list takes pad_south ... pad_right_trigger
// (an unknown pad_ name lists them; the Bindings overloads, whose table has
// no pad buttons, refuse them); a 1D axis the scales of left_stick_x,
// left_stick_y, right_stick_x, right_stick_y, left_trigger and
// right_trigger, a 2D axis those of left_stick and right_stick (the
// filtered values, +y down). An action the file names gets exactly the
// inputs and sources written, pad buttons included: `reset_camera = ["r"]`
// drops its default pad_south. Names of actions, fields, inputs and
// triggers are read in any case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tovra_input/actions.hpp>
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

// The same for an application's actions: `defaults` declares them (names,
// kinds, triggers) and binds them by default; the file can bind only those.
// On success `actions` becomes `defaults` with the file applied, its axis
// sources grouped by action in id order, each action's mouse before wheel
// and x before y, the order the file writes them (the values an axis gets do
// not depend on it beyond rounding). On any error `actions` is left as it
// was. Errors besides the ones above: an unknown action (the message names
// the actions), a field unknown or not of the action's kind (a trigger on an
// axis or an intent, `negative` on a button action), a button table without
// `inputs`, an unknown trigger, a time negative, not finite or not a number,
// a scale not finite or not a number or listed twice, an input the action
// cannot take (modifiers on an axis), or no room in the map's tables. Each
// names its line and column: that of the field's name for a field refused
// as such, else that of the value.
[[nodiscard]] std::optional<BindingsFileError> parseBindings(std::string_view text, std::string_view file,
                                                             ActionMap& actions, const ActionMap& defaults);
[[nodiscard]] std::optional<BindingsFileError> loadBindings(const std::filesystem::path& path,
                                                            ActionMap& actions, const ActionMap& defaults);

// The file text for `actions`, which declares the same actions as
// `defaults`: a line for each action whose bindings or trigger differ from
// the defaults, in id order, in the shortest form that loads back to it
// (pad buttons after the keys and chords of a list; a
// plain list for a button action whose trigger is the default's; in a table,
// a trigger or time only where it differs, a direction or source only where
// something is bound). A trigger or scale written into the map directly
// that ActionMap would refuse is written as it is, and refused when read.
std::string formatBindings(const ActionMap& actions, const ActionMap& defaults);
// saveBindings for actions. A text over max_bindings_file_bytes, which only
// a map with hundreds of keys bound to each of many button actions makes,
// is refused (`cannot be written: N bytes, more than ...`) and nothing is
// written.
[[nodiscard]] std::optional<BindingsFileError> saveBindings(const std::filesystem::path& path,
                                                            const ActionMap& actions,
                                                            const ActionMap& defaults);

}  // namespace tovra_input
