// What both fuzz targets check of a recording that reads back whole or in part.
#pragma once

#include <tovra_input/recording.hpp>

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
      case RecordKind::event: s.handleEvent(r.event); break;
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
