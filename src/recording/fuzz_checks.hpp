// What both fuzz targets check of a recording that reads back whole or in part.
#pragma once

#include <tovra_input/recording.hpp>

#include <zlib.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "recording_codec.hpp"

namespace tovra_input::fuzz {

inline void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// Rewrites the checksum of every whole block, walking the documented layout.
inline std::vector<std::uint8_t> withRightChecksums(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> bytes(data.begin(), data.end());
  for (std::size_t at = 12; at + 2 <= bytes.size();) {
    const std::size_t length = bytes[at] | static_cast<std::size_t>(bytes[at + 1]) << 8;
    if (bytes.size() - at < 2 + length + 4) break;
    const auto sum = static_cast<std::uint32_t>(crc32_z(0, &bytes[at], 2 + length));
    for (std::size_t i = 0; i < 4; ++i)
      bytes[at + 2 + length + i] = static_cast<std::uint8_t>(sum >> (8 * i));
    at += 2 + length + 4;
  }
  return bytes;
}

// Empty when summarizeRecording's lean pass reaches the Decoder's verdict:
// the same summary for a sound recording, the same fault place for a damaged
// one. Else what differs.
inline std::string leanDisagreement(std::span<const std::uint8_t> bytes) {
  const RecordingSummary lean = codec::quickSummary(bytes);
  const RecordingSummary full = codec::decodeSummary(bytes);
  if (lean.error.has_value() != full.error.has_value()) {
    return full.error ? "the lean pass misses: " + full.error->what
                      : "the lean pass finds a fault the Decoder does not";
  }
  if (lean.frames != full.frames) return "whole frames differ";
  if (full.error) {
    const ReadError& a = *lean.error;
    const ReadError& b = *full.error;
    if (a.offset != b.offset || a.frame != b.frame || a.truncated != b.truncated) {
      return "fault at byte " + std::to_string(a.offset) + " against " + std::to_string(b.offset) + " (" +
             b.what + ")";
    }
    return "";
  }
  const bool same =
      lean.events == full.events && lean.focus_losses == full.focus_losses &&
      lean.max_events_changes == full.max_events_changes && lean.refused == full.refused &&
      std::bit_cast<std::uint64_t>(lean.duration) == std::bit_cast<std::uint64_t>(full.duration) &&
      lean.bytes == full.bytes;
  return same ? "" : "counts differ";
}

// The same frames applied record by record as the checking decoder reads them.
inline std::vector<std::string> playChecked(std::span<const std::uint8_t> bytes) {
  codec::Decoder decoder(bytes);
  InputState s;
  std::vector<std::string> states;
  bool frame_begins = true;
  Record r;
  while (decoder.next(r)) {
    if (std::exchange(frame_begins, false)) s.endFrame();
    switch (r.kind) {
      case RecordKind::event: {
        const std::uint64_t dropped = s.dropped_events;
        require(s.handleEvent(r.event) || s.dropped_events != dropped, "a checked event is refused");
        break;
      }
      case RecordKind::focus_loss: s.releaseAll(); break;
      case RecordKind::max_events: s.max_events = r.max_events; break;
      case RecordKind::refused: break;
      case RecordKind::frame:
        states.push_back(stateFingerprint(s));
        frame_begins = true;
        break;
    }
  }
  return states;
}

// The fingerprint of the state after each frame the player plays.
inline std::vector<std::string> play(std::span<const std::uint8_t> bytes) {
  Player player(bytes);
  InputState s;
  std::vector<std::string> states;
  while (player.nextFrame(s)) states.push_back(stateFingerprint(s));
  require(states.size() == player.summary().frames, "the player played other frames than the check found");
  require(player.refused() == player.summary().refused, "the player counts other refusals than the check");
  require(states == playChecked(bytes), "the player's pass and the checking decoder apply different frames");
  return states;
}

// The binary recording `bytes`: its whole frames play, and through the text
// form they come back identical and play identically.
inline void checkBinary(std::span<const std::uint8_t> bytes) {
  require(leanDisagreement(bytes).empty(), "the lean check and the Decoder disagree");
  const std::vector<std::string> states = play(bytes);
  std::string text;
  const auto error = recordingToText(bytes, text);
  require(error.has_value() == summarizeRecording(bytes).error.has_value(),
          "text and check disagree on a fault");
  std::vector<std::uint8_t> packed;
  require(!recordingFromText(text, packed), "the text of whole frames does not read back");
  require(play(packed) == states, "through the text form the frames play differently");
  std::string again;
  require(!recordingToText(packed, again) && again == text, "text to binary and back changed the text");
  if (!error) {
    // Bytes from the encoder read back to themselves; others may encode a value another way.
    std::vector<std::uint8_t> repacked;
    require(!recordingFromText(again, repacked) && repacked == packed, "packing is not stable");
  }
}

}  // namespace tovra_input::fuzz
