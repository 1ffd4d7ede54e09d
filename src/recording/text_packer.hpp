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

// Packs the text form into the binary form line by line, from text handed to
// it in pieces of any size, holding no more of it than one line: an endless
// stream costs no more memory than the recording it packs to.
class TextPacker {
 public:
  explicit TextPacker(RecordingSink& sink) : encoder_(sink) {}

  // Takes the next piece; false once a fault is found, and from then on.
  bool feed(std::string_view piece);
  // After the last piece: the first fault, if any.
  std::optional<ReadError> finish();

 private:
  [[noreturn]] void tooLong();
  // One whole line, without its line end.
  void line(std::string_view text);

  Encoder encoder_;
  std::string partial_;          // the start of a line the pieces so far did not end
  std::uint32_t line_no_ = 0;    // lines read, whole or up to a fault
  std::uint64_t frames_ = 0;     // frame lines read
  std::uint32_t open_line_ = 0;  // first line of a frame without its frame line
  FrameSums sums_;               // of the running frame
  bool header_ = false;          // the header line was read
  std::optional<ReadError> error_;
};

}  // namespace tovra_input::codec
