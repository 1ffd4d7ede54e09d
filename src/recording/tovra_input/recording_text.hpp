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

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tovra_input/recording_format.hpp>

namespace tovra_input {

// The first line of the text form (after comments and blank lines).
inline constexpr std::string_view recording_text_header = "tovra_input_recording 1";
// The most bytes a line of the text form holds, its line end not counted: a
// longer one is a fault, so a reader never holds more than this of a line.
inline constexpr std::size_t recording_text_line_max = 65536;

// Appends the text form of the binary `recording` to `out`. On a fault the
// text holds the complete frames before it and the fault is returned.
std::optional<ReadError> recordingToText(std::span<const std::uint8_t> recording, std::string& out);

// The same text handed to `write` in pieces as it is made, each ending after
// a frame line (the last one, of a recording without frames, after the
// header), so that only some 64 KiB are held at once however long the
// recording: for writing it out as it goes.
std::optional<ReadError> recordingToText(std::span<const std::uint8_t> recording,
                                         const std::function<void(std::string_view)>& write);

// Parses the text form into the binary form, appended to `out`. On a fault
// (with its line and column) `out` is left as it was. It stops at the first
// fault, a line longer than recording_text_line_max among them.
std::optional<ReadError> recordingFromText(std::string_view text, std::vector<std::uint8_t>& out);

// True when `bytes` are read as the text form: their first line (up to
// recording_text_line_max + 1 bytes of it, as a longer one is a fault of the
// text form) holds no control byte but tab and CR, and they do not start as
// the binary magic does. So a script without its header is still reported as text, by line
// and column, and anything binary by its magic. Empty bytes are binary.
bool isRecordingText(std::span<const std::uint8_t> bytes) noexcept;

// Appends the whole file at `path` (a regular file or a pipe) to `out`. A
// device is refused before reading (`FILE: cannot read: not a regular file`),
// and reading stops as soon as the first bytes are neither the binary magic
// nor a first line of text, or at the first fault of a text form (checked as
// it comes in; the bytes read hold it), so an endless stream that is not a
// sound recording ends at once.
// On failure returns one line naming the file and the system's reason,
// `FILE: cannot read: Is a directory` (also when memory runs out), the file's
// name escaped as textForMessage does, and `out` may hold part of the file.
std::optional<std::string> readRecordingFile(const std::string& path, std::vector<std::uint8_t>& out);

// Appends the recording in the file at `path` to `out` in its binary form:
// the bytes as they are, or packed from the text form (isRecordingText). A
// file that cannot be read or a text form with a fault returns its one-line
// error (`FILE:LINE:COLUMN: frame N: what`) and leaves `out` as it was; a
// binary form is not checked here: Player and summarizeRecording report its
// faults. A text form is packed as it is read, holding at most a line of it,
// and reading stops at its first fault.
std::optional<std::string> loadRecording(const std::string& path, std::vector<std::uint8_t>& out);

}  // namespace tovra_input
