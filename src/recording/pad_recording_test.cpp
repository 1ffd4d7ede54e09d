// Gamepads in a recording: recorded beside the input state and replayed bit
// for bit in both forms; recordings made before pad records read as they did.
#include <tovra_input/recording.hpp>

#include <zlib.h>

#include <bit>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session.hpp"

namespace tovra_input {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Both states after each frame's records, before its end.
struct PadFrames {
  // Entry f here and entry f of the list below describe the same frame, because runLive and replay
  // append to both together.
  std::vector<std::string> input;
  std::vector<std::string> pads;
};

// Records the session into `sink` and fingerprints both states as they are recorded. The caller
// passes `pads` in so that it can read the stale, dropped and refused counters after the run; the
// input state is local, so only its fingerprints survive.
PadFrames runLive(const std::vector<Record>& session, RecordingSink& sink, Gamepads& pads,
                  std::uint32_t pad_limit = 256) {
  InputState input;
  // Set before the first event, because the limit decides which pad events are dropped. A replay
  // must run under the same limit to drop the same ones, which is why replay takes it as a
  // parameter too.
  pads.max_events = pad_limit;
  PadFrames live;
  Recorder rec(input, pads, sink);
  test::feedSession(rec, input, session, default_bindings, [&](double) {
    live.input.push_back(stateFingerprint(input));
    live.pads.push_back(stateFingerprint(pads));
  });
  return live;
}

// Plays the recording into fresh states and returns the fingerprints in the shape runLive gives
// them, so that a test can compare the two frame by frame.
PadFrames replay(const Bytes& bytes, std::uint32_t pad_limit = 256) {
  Player player(bytes);
  InputState input;
  Gamepads pads;
  pads.max_events = pad_limit;
  PadFrames played;
  while (player.nextFrame(input, pads)) {
    played.input.push_back(stateFingerprint(input));
    played.pads.push_back(stateFingerprint(pads));
  }
  // The loop ends at a fault as well as at the end of the recording, so without this check a
  // broken recording would only look like a shorter one. The error is dereferenced only when the
  // check fails, which is when there is one.
  EXPECT_FALSE(player.summary().error) << player.summary().error->what;
  return played;
}

// Converts binary to text and back. It uses EXPECT because GoogleTest's ASSERT macros return
// without a value and so do not compile in a function that returns one; after a failure the caller
// still receives whatever bytes were packed.
Bytes throughText(const Bytes& bytes) {
  std::string text;
  EXPECT_FALSE(recordingToText(bytes, text));
  Bytes packed;
  EXPECT_FALSE(recordingFromText(text, packed));
  return packed;
}

// Records a generated session live, replays the bytes, and compares both states frame by frame;
// then sends the same bytes through the text form, and plays them once more without pads.
TEST(PadRecording, ReplaysTheLiveRunBitForBitAfterEveryFrameInBothForms) {
  struct Case {
    const char* name;
    std::vector<Record> session;
    // The same default as in runLive and replay. The first case leaves it alone, the second lowers
    // it to 2 so that the event list overflows.
    std::uint32_t pad_limit = 256;
  };
  const Case cases[] = {
      {"pads beside keys and mouse", test::padSession(6000, 5)},
      {"a pad list of two drops events", test::padSession(2000, 9), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingBuffer buffer;
    Gamepads live_pads;
    const PadFrames live = runLive(c.session, buffer, live_pads, c.pad_limit);
    // The session reaches what matters: hot-plug, stale and refused events, focus losses, drops.
    const RecordingSummary s = summarizeRecording(buffer.bytes);
    ASSERT_FALSE(s.error);
    EXPECT_EQ(s.version, 2U);
    // These lower bounds guard the test itself: if the generated session stopped producing such
    // events, the comparisons below would still pass while proving much less.
    EXPECT_GT(s.pad_events[static_cast<std::size_t>(GamepadEventKind::connected)], 2U);
    EXPECT_GT(s.pad_events[static_cast<std::size_t>(GamepadEventKind::disconnected)], 1U);
    EXPECT_GT(s.pad_events[static_cast<std::size_t>(GamepadEventKind::axis_moved)], 100U);
    EXPECT_GT(s.focus_losses, 0U);
    EXPECT_GT(live_pads.stale_events, 0U);
    EXPECT_GT(live_pads.refused_events, 0U);
    // The summary's count is not limited to pads, so equality also means that the session holds no
    // refused input of another sort.
    EXPECT_EQ(s.refused, live_pads.refused_events) << "each refused pad event counts as a refused input";
    // Checks both directions: the list of two must drop something, and the list of 256 must drop
    // nothing.
    EXPECT_EQ(live_pads.dropped_events > 0, c.pad_limit < 256);
    const PadFrames played = replay(buffer.bytes, c.pad_limit);
    // Must stop the test on a mismatch, since the loop below indexes the played lists by the live
    // run's frame count.
    ASSERT_EQ(played.input.size(), live.input.size());
    for (std::size_t f = 0; f < live.input.size(); ++f) {
      // ASSERT stops at the first frame that differs; later frames build on its state and would
      // mostly repeat the failure. Frames are numbered from 1 in the message, as in the
      // recording's own errors.
      ASSERT_EQ(played.input[f], live.input[f]) << "frame " << f + 1;
      ASSERT_EQ(played.pads[f], live.pads[f]) << "frame " << f + 1;
    }
    const Bytes packed = throughText(buffer.bytes);
    EXPECT_EQ(packed, buffer.bytes) << "binary to text and back is not the same bytes";
    // The input state alone plays as it did, the pad records read and left out.
    Player player(buffer.bytes);
    InputState input;
    // Counts the frames played and picks the live fingerprint for each one. The loop alone would
    // not notice a playback that ends early; the check of `f` after it does.
    std::size_t f = 0;
    while (player.nextFrame(input)) ASSERT_EQ(stateFingerprint(input), live.input[f++]);
    EXPECT_EQ(f, live.input.size());
    // Pad events are counted even when the caller passes no pads to apply them to.
    EXPECT_EQ(player.summary().pad_events, s.pad_events);
  }
}

// Reads in binary mode so that no platform translates line ends, as callers compare the content
// byte for byte. A file that cannot be opened fails the check and yields an empty string.
std::string readFile(const std::string& name) {
  std::ifstream in(std::string(TOVRA_INPUT_TESTDATA) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), {}};
}

// Made by the recorder before recordings held pads: the same bytes, text and end state.
TEST(PadRecording, ARecordingMadeBeforePadRecordsReadsAndPlaysAsItDid) {
  const std::string file = readFile("before_pads.tir");
  const Bytes bytes(file.begin(), file.end());
  std::string fingerprint = readFile("before_pads.fingerprint");
  // Must come before the pop_back below, which is undefined on an empty string; readFile returns
  // one when the file is missing.
  ASSERT_FALSE(fingerprint.empty());
  fingerprint.pop_back();  // its line end
  const RecordingSummary s = summarizeRecording(bytes);
  ASSERT_FALSE(s.error);
  EXPECT_EQ(s.version, 1U);
  EXPECT_EQ(s.frames, 1139U);
  // Both overloads of nextFrame have to read version 1. The pads are compared with a default
  // Gamepads after either run, so playing with pads must leave them untouched when the recording
  // holds no pad records.
  for (const bool with_pads : {false, true}) {
    SCOPED_TRACE(with_pads ? "played with pads" : "played without");
    Player player(bytes);
    InputState input;
    Gamepads pads;
    // The body is empty because only the state after the last frame is compared with the stored
    // fingerprint.
    while (with_pads ? player.nextFrame(input, pads) : player.nextFrame(input)) {
    }
    EXPECT_FALSE(player.summary().error);
    EXPECT_EQ(stateFingerprint(input), fingerprint);
    EXPECT_EQ(stateFingerprint(pads), stateFingerprint(Gamepads{}));
  }
  std::string text;
  ASSERT_FALSE(recordingToText(bytes, text));
  EXPECT_EQ(text, readFile("before_pads.txt"));
  EXPECT_EQ(throughText(bytes), bytes);
  // Recorded again today, without pads, the same session gives the same bytes.
  EXPECT_EQ(test::recordSession(test::realisticSession(4000, 18)), bytes);
}

// Records the same key press and frame twice, once with a pad event offered in between. Equal
// bytes show that a recorder built without pads leaves no trace of the event, not even in the
// refused count.
TEST(PadRecording, ARecorderWithoutPadsRefusesPadEventsAndWritesVersionOne) {
  RecordingBuffer with_call;
  RecordingBuffer without;
  for (RecordingBuffer* buffer : {&with_call, &without}) {
    InputState input;
    Recorder rec(input, *buffer);
    rec.handleEvent(InputEvent::keyPress({.key = Key::w}));
    if (buffer == &with_call) {
      EXPECT_FALSE(rec.handlePadEvent(GamepadEvent::connected(0, GamepadFamily::xbox, "pad")));
    }
    rec.endFrame(0.5);
  }
  EXPECT_EQ(with_call.bytes, without.bytes);
  // The header takes 12 bytes, so this shows that something was written after it and makes the
  // index below valid.
  ASSERT_GT(without.bytes.size(), 12U);
  // Byte 8 is the low byte of the little-endian version, which follows the eight magic bytes.
  EXPECT_EQ(without.bytes[8], 1U);
  EXPECT_EQ(summarizeRecording(without.bytes).refused, 0U);
}

// Sends nine pad events under a limit of 3 and follows each outcome into the counters, the summary
// and the replay. Three are applied, one is stale, one is dropped and four are refused; the first
// five are recorded, the refused ones only counted.
TEST(PadRecording, TheRecorderRecordsStaleAndDroppedEventsAndCountsRefusedOnes) {
  RecordingBuffer buffer;
  InputState input;
  Gamepads pads;
  // Connect, south down and the trigger move fill the three places. The stale button up between
  // them takes none, or the trigger move would already be dropped; the stick move after it is the
  // first that finds no room.
  pads.max_events = 3;
  std::string live;
  {
    Recorder rec(input, pads, buffer);
    EXPECT_TRUE(rec.handlePadEvent(GamepadEvent::connected(1, GamepadFamily::playstation, "DualSense")));
    EXPECT_TRUE(rec.handlePadEvent(GamepadEvent::buttonDown(1, GamepadButton::south)));
    EXPECT_FALSE(rec.handlePadEvent(GamepadEvent::buttonUp(1, GamepadButton::east)));  // stale
    EXPECT_TRUE(rec.handlePadEvent(GamepadEvent::axisMoved(1, GamepadAxis::right_trigger, 0.75F)));
    EXPECT_FALSE(rec.handlePadEvent(GamepadEvent::axisMoved(1, GamepadAxis::left_x, -0.5F)));    // dropped
    EXPECT_FALSE(rec.handlePadEvent(GamepadEvent::buttonDown(0, GamepadButton::south)));         // no pad
    EXPECT_FALSE(rec.handlePadEvent(GamepadEvent::axisMoved(1, GamepadAxis::left_x, 2.0F)));     // range
    EXPECT_FALSE(rec.handlePadEvent(GamepadEvent::buttonDown(1, GamepadButton::left_trigger)));  // derived
    // A negative subnormal trigger value is below 0: refused in every build, -ffast-math or not.
    EXPECT_FALSE(rec.handlePadEvent(
        GamepadEvent::axisMoved(1, GamepadAxis::left_trigger, std::bit_cast<float>(0x8000'0001U))));
    // Kept to prove that releaseAll changes the pads' fingerprint. Otherwise the comparison with
    // the replay could pass without the focus loss mattering.
    const std::string before_focus_loss = stateFingerprint(pads);
    rec.releaseAll();  // the pads' too
    EXPECT_TRUE(pads.pads[1].held.empty());
    // Taken after the last record but before endFrame, the same point at which nextFrame leaves
    // the state during a replay.
    live = stateFingerprint(pads);
    EXPECT_NE(live, before_focus_loss);
    EXPECT_TRUE(rec.endFrame(0.25));
  }
  EXPECT_EQ(pads.stale_events, 1U);
  EXPECT_EQ(pads.dropped_events, 1U);
  // The four are the event for the empty slot 0, the stick at 2.0, the derived trigger button and
  // the negative subnormal trigger.
  EXPECT_EQ(pads.refused_events, 4U);
  const RecordingSummary s = summarizeRecording(buffer.bytes);
  ASSERT_FALSE(s.error);
  EXPECT_EQ(s.padEventCount(), 5U) << "applied, stale and dropped ones";
  EXPECT_EQ(s.refused, 4U);
  EXPECT_EQ(s.focus_losses, 1U);
  Player player(buffer.bytes);
  InputState played_input;
  Gamepads played;
  // Has to equal the live limit: with more room, the stick move would be applied in the replay
  // instead of dropped, and the fingerprints would differ.
  played.max_events = 3;
  // nextFrame yields the frame's duration, here the 0.25 given to endFrame.
  ASSERT_EQ(player.nextFrame(played_input, played), 0.25);
  EXPECT_EQ(played.stale_events, 1U);
  EXPECT_EQ(played.dropped_events, 1U);
  EXPECT_TRUE(played.pads[1].held.empty()) << "the focus loss released the pad";
  EXPECT_EQ(stateFingerprint(played), live);
  EXPECT_EQ(player.refused(), 4U);
}

// Bytes of a version 2 file: the header, a frame connecting pad 0, then a
// second frame of `records` and its end.
Bytes withPadFrame(const Bytes& records) {
  Bytes out(recording_magic.begin(), recording_magic.end());
  // Version 2, little-endian, written in place: GCC 12 at -O3 misreads an
  // insert of a list here (-Warray-bounds).
  out.resize(out.size() + 4);
  out[out.size() - 4] = 2;
  // Appends one block: a two-byte little-endian payload length, the payload, then a four-byte
  // little-endian CRC-32. The sum must be right, so that a bad record is refused for its own fault
  // and not for a damaged block.
  const auto block = [&](const Bytes& payload) {
    // An index and not a pointer, because the appends that follow may reallocate `out`.
    const std::size_t start = out.size();
    out.push_back(static_cast<std::uint8_t>(payload.size()));
    out.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    out.insert(out.end(), payload.begin(), payload.end());
    // Covers the length bytes as well as the payload, and is taken before its own four bytes are
    // appended.
    const auto sum = static_cast<std::uint32_t>(crc32_z(0, &out[start], 2 + payload.size()));
    for (unsigned i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(sum >> (8 * i)));
  };
  // Kind 0x0C is a pad record. In the next byte the high four bits are the slot and the low four
  // the event kind, so 0x00 connects slot 0; then come family 1, name length 2 and the name "X1".
  // 0x08 ends the frame, followed by 0.5 as a little-endian double. That makes 15 bytes of payload
  // and a block of 2 + 15 + 4 = 21.
  block({0x0C, 0x00, 1, 2, 'X', '1', 0x08, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F});  // connected, frame 0.5
  Bytes second = records;
  // A frame end without duration bytes. In the case of the cut axis value this byte is taken as
  // the third of the four value bytes, and the block ends before the fourth.
  second.push_back(0x18);
  block(second);
  return out;
}

// Builds a seven-byte axis record from the raw bits of the float, lowest byte first. Passing bits
// rather than a float keeps NaN, infinity and subnormal values exactly as the case states them.
Bytes axis(std::uint8_t slot_kind, std::uint8_t axis, std::uint32_t bits) {
  return {0x0C,
          slot_kind,
          axis,
          static_cast<std::uint8_t>(bits),
          static_cast<std::uint8_t>(bits >> 8),
          static_cast<std::uint8_t>(bits >> 16),
          static_cast<std::uint8_t>(bits >> 24)};
}

// Puts each bad record behind a good one in the second frame, then checks that summarizeRecording
// and Player report the same fault, that the first frame still plays, and that the good record of
// the second has no effect.
TEST(PadRecording, ABadPadRecordIsRefusedByItsOffsetAndNothingOfItsFrameApplies) {
  struct Case {
    const char* name;
    Bytes records;
    const char* what;
  };
  // The second frame's first record is at byte 12 + 21 + 2 = 35.
  const Case cases[] = {
      {"slot past the last", {0x0C, 0x42, 0}, "gamepad slot is above 3: 4"},
      {"unknown kind", {0x0C, 0x05}, "gamepad event kind is above 4: 5"},
      {"unknown family", {0x0C, 0x10, 4, 0}, "gamepad family is above 3: 4"},
      {"name too long", {0x0C, 0x10, 1, 33}, "gamepad name is longer than 31 bytes: 33"},
      {"a name with no room for its end",
       {0x0C, 0x10, 1,   32,  'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a',
        'a',  'a',  'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a'},
       "gamepad name is longer than 31 bytes: 32"},
      {"a zero byte inside the name",
       {0x0C, 0x10, 1, 3, 'a', 0, 'b'},
       "gamepad name holds a zero byte at byte 1"},
      {"a zero byte ending the name", {0x0C, 0x10, 1, 2, 'a', 0}, "gamepad name holds a zero byte at byte 1"},
      {"derived trigger button",
       {0x0C, 0x02, 15},
       "gamepad button is above 14 (the trigger buttons come from the trigger axes): 15"},
      {"unknown axis", axis(0x04, 6, 0), "gamepad axis is above 5: 6"},
      {"NaN", axis(0x04, 0, 0x7FC0'0000), "gamepad axis value is not finite"},
      {"infinity", axis(0x04, 1, 0xFF80'0000), "gamepad axis value is not finite"},
      {"stick past 1", axis(0x04, 2, std::bit_cast<std::uint32_t>(1.5F)),
       "gamepad stick value is outside -1 .. 1"},
      {"trigger below 0", axis(0x04, 4, std::bit_cast<std::uint32_t>(-0.5F)),
       "gamepad trigger value is outside 0 .. 1"},
      {"trigger at a negative subnormal", axis(0x04, 5, 0x8000'0001),
       "gamepad trigger value is outside 0 .. 1"},
      {"a second pad in a taken slot", {0x0C, 0x00, 1, 0}, "gamepad slot already holds a pad: 0"},
      {"a button of a free slot", {0x0C, 0x12, 0}, "no gamepad is connected in that slot: 1"},
      {"a disconnect of a free slot", {0x0C, 0x31}, "no gamepad is connected in that slot: 3"},
      {"an axis value cut by its block's end",
       {0x0C, 0x04, 0, 0, 0},
       "record runs past the end of its block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A sound pad event before it, which must not apply either.
    Bytes records{0x0C, 0x02, 0};  // south down on pad 0
    // The case's record follows the three-byte button record, so it starts at 35 + 3 = 38, the
    // offset expected below. It points at the start of the record, not at the byte at fault inside
    // it.
    records.insert(records.end(), c.records.begin(), c.records.end());
    const Bytes bytes = withPadFrame(records);
    const RecordingSummary s = summarizeRecording(bytes);
    ASSERT_TRUE(s.error);
    EXPECT_EQ(s.error->what, c.what);
    EXPECT_EQ(s.error->offset, 38U);
    EXPECT_EQ(s.error->frame, 2U);
    // Only whole frames count, so the faulty second frame is named in the error but not included
    // here.
    EXPECT_EQ(s.frames, 1U);
    Player player(bytes);
    InputState input;
    Gamepads pads;
    ASSERT_TRUE(player.nextFrame(input, pads));
    // The state that must survive the refused frame. South down comes before the bad record, so a
    // player that applied records as it read them would change this fingerprint.
    const std::string after_first = stateFingerprint(pads);
    EXPECT_TRUE(pads.pads[0].connected);
    EXPECT_FALSE(player.nextFrame(input, pads));
    EXPECT_EQ(stateFingerprint(pads), after_first);
    EXPECT_FALSE(pads.pads[0].held.contains(GamepadButton::south));
    ASSERT_TRUE(player.summary().error);
    // Comparing the described errors covers the message and the position together, so the two
    // readers cannot drift apart in either.
    EXPECT_EQ(describe(*player.summary().error, "p.tir"), describe(*s.error, "p.tir"));
  }
  // The same record in a version 1 file is no record at all.
  Bytes v1 = withPadFrame({0x0C, 0x02, 0});
  // The block checksums do not cover the header, so the version can be changed without computing
  // them again.
  v1[8] = 1;
  const RecordingSummary s = summarizeRecording(v1);
  ASSERT_TRUE(s.error);
  // 12 header bytes plus 2 length bytes: the fault is already at the connect record of the first
  // frame, before the button record is reached.
  EXPECT_EQ(s.error->offset, 14U);
  EXPECT_EQ(s.error->what, "unknown record kind 12 (gamepad records come with format version 2)");
}

// Names in any case, escapes, a '#' inside a name, values in any spelling
// from_chars takes: each line comes back in its one written form.
TEST(PadRecording, TextLinesReadAsTheirCanonicalForm) {
  const std::string text =
      "tovra_input_recording 2\n"
      "pad_connected 2 NINTENDO \"Pro \\\"#2\\\" \\xE2\\x80\\x94 \\\\ \\x7f\"  # a comment\n"
      "pad_axis 2 LEFT_STICK_X 0.500\n"
      "pad_axis\t2 right_trigger 1E-45# subnormal\n"
      "pad_axis 2 left_trigger -0.0\n"
      "pad_down 2 PAD_DPAD_LEFT\n"
      "pad_up 2 pad_dpad_left\n"
      "pad_connected 0 other \"\"\n"
      "frame 0.5\n"
      "pad_disconnected 2\n"
      "frame 0.5\n";
  // Names are in lower case, a tab becomes one space, comments are gone, and numbers take their
  // short form: 0.500 becomes 0.5 and -0.0 becomes -0. Bytes outside printable ASCII stay escaped,
  // with lower-case hex digits.
  const std::string canonical =
      "tovra_input_recording 2\n"
      "pad_connected 2 nintendo \"Pro \\\"#2\\\" \\xe2\\x80\\x94 \\\\ \\x7f\"\n"
      "pad_axis 2 left_stick_x 0.5\n"
      "pad_axis 2 right_trigger 1e-45\n"
      "pad_axis 2 left_trigger -0\n"
      "pad_down 2 pad_dpad_left\n"
      "pad_up 2 pad_dpad_left\n"
      "pad_connected 0 other \"\"\n"
      "frame 0.5\n"
      "pad_disconnected 2\n"
      "frame 0.5\n";
  Bytes packed;
  const auto error = recordingFromText(text, packed);
  ASSERT_FALSE(error) << error->what << " at line " << error->line << ":" << error->column;
  std::string dumped;
  ASSERT_FALSE(recordingToText(packed, dumped));
  EXPECT_EQ(dumped, canonical);
  Player player(packed);
  InputState input;
  Gamepads pads;
  // Only the first frame is played, because the second one disconnects pad 2, whose state is
  // examined here.
  ASSERT_TRUE(player.nextFrame(input, pads));
  const Gamepad& pad = pads.pads[2];
  EXPECT_EQ(pad.nameView(), "Pro \"#2\" \xE2\x80\x94 \\ \x7F");
  EXPECT_EQ(pad.family, GamepadFamily::nintendo);
  // 1E-45 rounds to the smallest float above zero, whose bits are 1. Comparing bits matters here
  // and for -0, which compares equal to 0 as a float.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(pad.raw[5]), 1U) << "the subnormal kept to the bit";
  EXPECT_EQ(std::bit_cast<std::uint32_t>(pad.raw[4]), 0x8000'0000U) << "-0 kept";
  // Down and up fall in the same frame, and both edges must be visible although the button is no
  // longer held at its end.
  EXPECT_TRUE(pad.just_pressed.contains(GamepadButton::dpad_left));
  EXPECT_TRUE(pad.just_released.contains(GamepadButton::dpad_left));
  EXPECT_TRUE(pads.pads[0].connected);
}

// A bad gamepad line, after a pad in slot 0: one line naming the field at
// fault by its column, each message whole.
TEST(PadRecording, BadPadLinesNameTheFieldAndItsColumn) {
  const std::string a31(31, 'a');
  const std::string a30(30, 'a');
  // 30 letters, an escaped quote and \x41 make 32 bytes once unescaped, one too many; the limit
  // applies to the decoded name.
  const std::string long_escaped = "pad_connected 1 xbox \"" + a30 + R"(\"\x41")";
  const struct {
    std::string line;
    // Columns count from 1. In "pad_connected 1 xbox" the last field ends at column 20, so a
    // missing name is reported at 21, even when blanks and a comment follow. A fault inside a name
    // points at the byte or escape, an overlong name at its opening quote.
    const char* error;  // describe() for a file p.txt, the line being line 3
  } cases[] = {
      // The name: quoted, at most 31 bytes once unescaped, no zero or control byte.
      {"pad_connected 1 xbox", "p.txt:3:21: frame 1: missing gamepad name"},
      {"pad_connected 1 xbox   # none", "p.txt:3:21: frame 1: missing gamepad name"},
      {"pad_connected 1 xbox \"" + a31 + "a\"", "p.txt:3:22: frame 1: gamepad name is longer than 31 bytes"},
      {long_escaped, "p.txt:3:22: frame 1: gamepad name is longer than 31 bytes"},
      {R"(pad_connected 1 xbox "p\x00d")", "p.txt:3:24: frame 1: gamepad name holds a zero byte"},
      {"pad_connected 1 xbox \"p\x7f\"",
       R"(p.txt:3:24: frame 1: gamepad name holds a control byte (write it \xNN))"},
      {"pad_connected 1 xbox \"p\x1f\"",
       R"(p.txt:3:24: frame 1: gamepad name holds a control byte (write it \xNN))"},
      {"pad_connected 1 xbox \"pad", "p.txt:3:22: frame 1: gamepad name has no closing quote"},
      {R"(pad_connected 1 xbox "p\x4")",
       R"(p.txt:3:24: frame 1: bad escape in gamepad name (\\, \" or \x and two hex digits))"},
      {"pad_connected 1 xbox \"p\\x4",
       R"(p.txt:3:24: frame 1: bad escape in gamepad name (\\, \" or \x and two hex digits))"},
      {R"(pad_connected 1 xbox "p\n")",
       R"(p.txt:3:24: frame 1: bad escape in gamepad name (\\, \" or \x and two hex digits))"},
      {"pad_connected 1 xbox pad", "p.txt:3:22: frame 1: gamepad name must be in double quotes"},
      {"pad_connected 1 xbox \"p\" x", R"(p.txt:3:26: frame 1: unexpected "x" after the record)"},
      // The other fields, each by its column.
      {"pad_down", "p.txt:3:9: frame 1: missing slot"},
      {"pad_down -1 pad_south", R"(p.txt:3:10: frame 1: bad number "-1")"},
      {"pad_connected 4 xbox \"X\"", R"(p.txt:3:15: frame 1: "4" is above 3)"},
      {"pad_connected 1", "p.txt:3:16: frame 1: missing gamepad family"},
      {"pad_down 0", "p.txt:3:11: frame 1: missing gamepad button"},
      {"pad_axis 0", "p.txt:3:11: frame 1: missing gamepad axis"},
      {"pad_axis 0 left_stick_x", "p.txt:3:24: frame 1: missing axis value"},
      {"pad_axis 0 left_stick_x 0.5x", R"(p.txt:3:25: frame 1: bad number "0.5x")"},
      {"pad_axis 0 left_stick_x 1e39x", R"(p.txt:3:25: frame 1: bad number "1e39x")"},
      {"pad_axis 0 left_stick_x 1e39",
       R"(p.txt:3:25: frame 1: "1e39" is too large or too small for a float)"},
      {"pad_axis 0 left_stick_x 0.5 1", R"(p.txt:3:29: frame 1: unexpected "1" after the record)"},
      {"pad_axis 0 left_trigger 1.0000001", "p.txt:3:25: frame 1: gamepad trigger value is outside 0 .. 1"},
      {"pad_axis 0 left_stick_y -1.0000001", "p.txt:3:25: frame 1: gamepad stick value is outside -1 .. 1"},
      {"pad_axis 0 right_trigger inf", "p.txt:3:26: frame 1: gamepad axis value is not finite"},
      {"pad_disconnected 0 now", R"(p.txt:3:20: frame 1: unexpected "now" after the record)"},
      {"pad_disconnected 3", "p.txt:3:18: frame 1: no gamepad is connected in that slot: 3"},
      {"pad_connected 0 other \"\"", "p.txt:3:15: frame 1: gamepad slot already holds a pad: 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // A marker value: finding it unchanged afterwards shows that a failed conversion leaves the
    // caller's output as it was, neither cleared nor partly filled.
    Bytes out{9};
    const auto error = recordingFromText(
        "tovra_input_recording 2\npad_connected 0 xbox \"X\"\n" + c.line + "\nframe 1\n", out);
    ASSERT_TRUE(error);
    EXPECT_EQ(describe(*error, "p.txt"), c.error);
    EXPECT_EQ(out, Bytes{9}) << "nothing written";
  }
  {
    SCOPED_TRACE("a gamepad line in a version 1 text");
    Bytes out{9};
    // The first frame line is valid, so the fault belongs to frame 2, and the two leading blanks
    // put it at column 3.
    const auto error =
        recordingFromText("tovra_input_recording 1\nframe 1\n  pad_disconnected 0\nframe 1\n", out);
    ASSERT_TRUE(error);
    EXPECT_EQ(
        describe(*error, "p.txt"),
        R"(p.txt:3:3: frame 2: gamepad lines need the header "tovra_input_recording 2" (this text has version 1))");
    EXPECT_EQ(out, Bytes{9});
  }
  // Each field at its edge is taken: the last slot, a 31-byte name, the ends of the ranges.
  const std::string text = "tovra_input_recording 2\npad_connected 3 other \"" + a30 +
                           "\\x41\"\n"
                           "pad_axis 3 left_trigger 1\npad_axis 3 right_trigger 0\n"
                           "pad_axis 3 left_stick_x -1\npad_axis 3 right_stick_y 1\n"
                           "pad_down 3 pad_dpad_left\nframe 1\n";
  Bytes packed;
  // The name is 30 letters plus \x41, which is longer than 31 characters as written but exactly 31
  // bytes decoded, so it must be accepted.
  const auto error = recordingFromText(text, packed);
  ASSERT_FALSE(error) << error->what;
  std::string dumped;
  ASSERT_FALSE(recordingToText(packed, dumped));
  // Only the name changes its spelling: \x41 is a printable letter and comes back as a plain A.
  EXPECT_EQ(dumped, "tovra_input_recording 2\npad_connected 3 other \"" + a30 +
                        "A\"\n"
                        "pad_axis 3 left_trigger 1\npad_axis 3 right_trigger 0\n"
                        "pad_axis 3 left_stick_x -1\npad_axis 3 right_stick_y 1\n"
                        "pad_down 3 pad_dpad_left\nframe 1\n");
}

}  // namespace
}  // namespace tovra_input
