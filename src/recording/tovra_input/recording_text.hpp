// The text form of a recording, for people and for hand-written test
// scripts: one line per record, key names as names.hpp spells them, doubles
// in their shortest form that reads back exactly, '#' comments.
//
//   tovra_input_recording 1
//   key_press w scancode=25 mods=shift
//   mouse_move 320 240 3 -1        # x y dx dy
//   frame 0.016666666666666666     # ends the frame; its dt in seconds
//
// Text and binary convert both ways without loss. docs/recording-format.md
// lists every line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tovra_input/recording_format.hpp>

namespace tovra_input {

// The first line of the text form (after comments and blank lines).
inline constexpr std::string_view recording_text_header = "tovra_input_recording 1";

// Appends the text form of the binary `recording` to `out`. On a fault the
// text holds the complete frames before it and the fault is returned.
std::optional<ReadError> recordingToText(std::span<const std::uint8_t> recording, std::string& out);

// Parses the text form into the binary form, appended to `out`. On a fault
// (with its line and column) `out` is left as it was.
std::optional<ReadError> recordingFromText(std::string_view text, std::vector<std::uint8_t>& out);

}  // namespace tovra_input
