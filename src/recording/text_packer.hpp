// The text form's reader, which packs it into the binary form as it reads.
// Internal: users go through recording_text.hpp.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tovra_input/recording_format.hpp>

#include "encoder.hpp"
#include "records.hpp"

namespace tovra_input::codec {

// Line words for the event kinds, indexed by InputEventTag.
inline constexpr std::array<std::string_view, 8> event_words{"key_press",    "key_release", "key_repeat",
                                                             "mouse_move",   "mouse_press", "mouse_release",
                                                             "mouse_scroll", "char_input"};

// Line words for the gamepad event kinds, indexed by GamepadEventKind.
inline constexpr std::array<std::string_view, 5> pad_words{"pad_connected", "pad_disconnected", "pad_down",
                                                           "pad_up", "pad_axis"};
// Family names, indexed by GamepadFamily.
inline constexpr std::array<std::string_view, 4> family_names{"other", "xbox", "playstation", "nintendo"};

// The header line of the text form of format `version` (1 for a bad one).
std::string textHeader(std::uint32_t version);

// Appends `bytes` as a quoted name holds them: printable ASCII as it is,
// but '"' and '\\' escaped with a backslash, every other byte as \xNN.
void putQuotedBytes(std::string& out, std::string_view bytes);

// Packs the text form into the binary form line by line, from text handed to
// it in pieces of any size, holding no more of it than one line: an endless
// stream costs no more memory than the recording it packs to.
class TextPacker {
 public:
  explicit TextPacker(RecordingSink& sink) : sink_(&sink) {}

  // Takes the next piece; false once a fault is found, and from then on.
  bool feed(std::string_view piece);
  // After the last piece: the first fault, if any.
  std::optional<ReadError> finish();

 private:
  [[noreturn]] void tooLong();
  // One whole line, without its line end.
  void line(std::string_view text);

  RecordingSink* sink_;
  std::optional<Encoder> encoder_;  // made at the header line, of its version
  std::string partial_;             // the start of a line the pieces so far did not end
  std::uint32_t line_no_ = 0;       // lines read, whole or up to a fault
  std::uint64_t frames_ = 0;        // frame lines read
  std::uint32_t open_line_ = 0;     // first line of a frame without its frame line
  FrameSums sums_;                  // of the running frame
  std::uint8_t pads_ = 0;           // slots with a pad connected, bit i for slot i
  std::uint32_t version_ = 0;       // the header's
  bool header_ = false;             // the header line was read
  std::optional<ReadError> error_;
};

}  // namespace tovra_input::codec
