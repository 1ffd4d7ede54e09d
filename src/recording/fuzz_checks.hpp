// What both fuzz targets check of a recording that reads back whole or in part.
#pragma once

#include <tovra_input/recording.hpp>

#include <zlib.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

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

// Empty when the player's summary after its last frame is what
// summarizeRecording finds, field by field; else the first that differs.
inline std::string summariesDiffer(const RecordingSummary& played, const RecordingSummary& read) {
  if (played.frames != read.frames) return "whole frames differ";
  if (played.events != read.events || played.pad_events != read.pad_events ||
      played.version != read.version || played.focus_losses != read.focus_losses ||
      played.max_events_changes != read.max_events_changes || played.refused != read.refused ||
      std::bit_cast<std::uint64_t>(played.duration) != std::bit_cast<std::uint64_t>(read.duration) ||
      played.bytes != read.bytes)
    return "counts differ";
  if (played.error.has_value() != read.error.has_value()) return "one finds a fault, the other not";
  if (!read.error) return "";
  const ReadError& a = *played.error;
  const ReadError& b = *read.error;
  if (a.what != b.what || a.offset != b.offset || a.frame != b.frame || a.truncated != b.truncated)
    return "faults differ: " + a.what + " against " + b.what;
  return "";
}

// The fingerprint of the state after each frame the player plays. A frame
// it does not play leaves the state as it was.
inline std::string fingerprints(const InputState& s, const Gamepads& pads) {
  return stateFingerprint(s) + " |" + stateFingerprint(pads);
}

inline std::vector<std::string> play(std::span<const std::uint8_t> bytes) {
  Player player(bytes);
  InputState s;
  Gamepads pads;
  std::vector<std::string> states;
  std::vector<std::string> input_states;  // the input state alone
  while (player.nextFrame(s, pads)) {
    states.push_back(fingerprints(s, pads));
    input_states.push_back(stateFingerprint(s));
  }
  const std::string last = states.empty() ? fingerprints(InputState{}, Gamepads{}) : states.back();
  require(fingerprints(s, pads) == last, "a frame that did not play changed the state");
  require(states.size() == player.played(), "the player counts other frames than it played");
  {
    // Played without pads, the input state goes the same way.
    Player alone(bytes);
    InputState a;
    std::size_t f = 0;
    while (alone.nextFrame(a)) {
      require(f < input_states.size() && stateFingerprint(a) == input_states[f],
              "without pads the state differs");
      ++f;
    }
    require(f == input_states.size(), "without pads other frames play");
  }
  require(summariesDiffer(player.summary(), summarizeRecording(bytes)).empty(),
          "the player's summary differs from summarizeRecording's");
  return states;
}

// The binary recording `bytes`: its whole frames play, and through the text
// form they come back identical and play identically.
inline void checkBinary(std::span<const std::uint8_t> bytes) {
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
