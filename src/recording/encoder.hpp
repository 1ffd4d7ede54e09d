// Writes records into blocks, for the recorder and the text form. Internal:
// users go through recording.hpp.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include <tovra_input/gamepad.hpp>
#include <tovra_input/input.hpp>
#include <tovra_input/recording_format.hpp>

#include "blocks.hpp"
#include "records.hpp"

namespace tovra_input::codec {

// Writes records into blocks and hands each finished block to the sink. The
// caller passes only events that handleEvent applies and finite dt >= 0.
class Encoder {
 public:
  // Writes the header of format `version` at once; from version 2 on, it
  // takes gamepad events too.
  Encoder(RecordingSink& sink, std::uint32_t version) noexcept;
  // Takes back the blocks of a frame that did not end.
  ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
  Encoder(Encoder&&) = delete;
  Encoder& operator=(Encoder&&) = delete;

  void event(const InputEvent& e) noexcept;
  // One that padFault passes, in a version 2 recording.
  void padEvent(const GamepadEvent& e) noexcept;
  void focusLoss() noexcept;
  void maxEvents(std::uint32_t value) noexcept;
  // `count` (1 or more) inputs were refused in this frame.
  void refused(std::uint32_t count) noexcept;
  // Ends the frame and writes its block.
  void frame(double dt) noexcept;
  // False once the sink failed; nothing is written after that.
  [[nodiscard]] bool ok() const noexcept { return ok_; }

 private:
  void reserve() noexcept;  // room for one more record, flushing a full block
  void counted(std::uint8_t op, std::uint32_t value) noexcept;  // a record of one number
  void flush() noexcept;
  void write(std::span<const std::uint8_t> bytes) noexcept;  // to the sink, unless it failed before

  RecordingSink* sink_;
  Context ctx_;
  std::array<std::uint8_t, block_length_size + block_payload_max + block_sum_size> block_{};
  std::size_t used_ = block_length_size;  // bytes of block_ filled, length field included
  std::uint64_t written_ = 0;             // bytes the sink took
  std::uint64_t kept_ = 0;                // of those, the ones up to the last frame end
  bool ok_ = true;
};

}  // namespace tovra_input::codec
