// The binary form: compactness, cuts at every byte, and each kind of bad input.
#include <tovra_input/recording.hpp>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz_checks.hpp"
#include "reader.hpp"
#include "session.hpp"

namespace tovra_input {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::realisticSession;
using test::recordSession;

// The events of the first frame, as the reader gives them.
std::vector<InputEvent> firstFrameEvents(const Bytes& bytes) {
  codec::Reader reader(bytes);
  codec::FrameChunk chunk;
  EXPECT_EQ(reader.next(chunk), codec::Got::frames) << (reader.error() ? reader.error()->what : "");
  std::vector<InputEvent> events;
  chunk.forEach(
      0, [&](const InputEvent& e) { events.push_back(e); }, [](const GamepadEvent&) {},
      [](const codec::Step&) {});
  return events;
}

// The frame stream is the core benchmark's frame (half its mouse positions
// are not whole numbers); the random session is mostly small frames.
TEST(Format, RealisticStreamsTakeAtMostSixteenBytesPerEvent) {
  const std::pair<const char*, std::vector<Record>> streams[] = {
      {"frame stream", test::frameStream(400)}, {"random session", realisticSession(100000)}};
  for (const auto& [name, session] : streams) {
    const Bytes bytes = recordSession(session);
    const RecordingSummary s = summarizeRecording(bytes);
    ASSERT_FALSE(s.error) << name;
    const auto events = static_cast<std::size_t>(std::count_if(
        session.begin(), session.end(), [](const Record& r) { return r.kind == RecordKind::event; }));
    ASSERT_EQ(s.eventCount(), events) << name;
    const double per_event = static_cast<double>(bytes.size()) / static_cast<double>(events);
    RecordProperty(std::string(name) + " bytes_per_event", std::to_string(per_event));
    std::printf("%s: %.2f bytes per event\n", name, per_event);
    EXPECT_LE(per_event, 16.0) << name;
  }
}

// The blocks carry zlib's CRC-32, computed by libdeflate: every length and
// alignment must agree with zlib, so that files stay readable by either.
TEST(Format, BlockChecksumIsZlibsCrc32) {
  Bytes data(600);  // through the 16-byte and several 64-byte folds
  std::uint32_t seed = 12345;
  for (std::uint8_t& b : data) {
    seed = seed * 1664525U + 1013904223U;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  for (std::size_t start : {0, 1, 3, 7}) {
    for (std::size_t size = 0; size + start <= data.size(); ++size) {
      const auto zlib_sum = static_cast<std::uint32_t>(crc32_z(0, data.data() + start, size));
      ASSERT_EQ(codec::checksum(data.data() + start, size), zlib_sum)
          << "start " << start << ", size " << size;
    }
  }
}

// Values every form of a pair must carry bit for bit: whole numbers,
// fractions of 1/2 to 1/256 (also at the largest magnitudes the compact form
// holds), and values that take raw doubles. -0.0 by its bits: -ffast-math
// folds the literal to +0.0.
const double odd_values[] = {0.1,
                             test::fromBits(0x8000'0000'0000'0000),
                             5e-324,
                             2.225073858507201e-308,  // the largest subnormal
                             2.2250738585072014e-308,
                             1.7976931348623157e308,
                             9007199254740993.0,
                             -9007199254740992.0,
                             35184372088831.99609375,  // 2^53 - 1 256ths, 2^61 of them from the last
                             4503599627370496.5,
                             4503599627370495.5,
                             -35184372088831.99609375,
                             1e-300,
                             123456789.0,
                             1.5,
                             -2.25,
                             0.00390625,
                             0.001953125,
                             -7.125};

// Each odd value as a move, a scroll and a button press, a frame each.
std::vector<Record> oddValueSession() {
  std::vector<Record> session;
  for (const double v : odd_values) {
    session.push_back(
        {.kind = RecordKind::event, .event = InputEvent::mouseMove({.x = v, .y = -v, .dx = v, .dy = 3})});
    session.push_back({.kind = RecordKind::event,
                       .event = InputEvent::mouseScroll({.x_offset = v, .y_offset = 0, .x = 1, .y = v})});
    session.push_back({.kind = RecordKind::event, .event = InputEvent::mousePress({.x = v, .y = v})});
    session.push_back({.kind = RecordKind::frame, .dt = std::abs(v)});
  }
  return session;
}

TEST(Format, DoublesKeepEveryBit) {
  const std::vector<Record> session = oddValueSession();
  const auto& odd = odd_values;
  const Bytes bytes = recordSession(session);
  Player player(bytes);
  ASSERT_FALSE(player.summary().error);
  InputState played;
  InputState live;
  for (std::size_t f = 0; f < std::size(odd); ++f) {
    live.endFrame();
    for (std::size_t i = 0; i < 3; ++i) live.handleEvent(session[f * 4 + i].event);
    const std::optional<double> dt = player.nextFrame(played);
    ASSERT_TRUE(dt);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(*dt), std::bit_cast<std::uint64_t>(std::abs(odd[f])));
    ASSERT_EQ(stateFingerprint(played), stateFingerprint(live)) << odd[f];
  }
}

// Which form a position pair takes: its first byte (even: whole numbers; 1:
// raw doubles; 2k + 1: fractions of 1/2^k) and its length, predicted from
// the start position (0, 0).
TEST(Format, DyadicFractionsTakeTheCompactFormAndNothingElseDoes) {
  struct Case {
    double x, y;
    std::uint8_t head;
    std::size_t size;
  };
  const Case cases[] = {
      {3, -4, 12, 2},                         // whole numbers, as before
      {0.5, 1, 3, 3},                         // x.5: steps 1 and 2 in halves
      {-0.75, 0.25, 5, 3},                    // quarters
      {1.0 / 256, 0, 17, 3},                  // the finest fraction
      {0.5, 1.0 / 256, 17, 4},                // the finer of the two decides: 128/256
      {35184372088831.99609375, -1, 17, 11},  // 2^53 - 1 256ths: the largest the writer scales
      {35184372088832.5, 0, 1, 17},           // above 2^45: raw, though it is a half
      {1.0 / 512, 0, 1, 17},                  // finer than 1/256: raw
      {0.1, 0.5, 1, 17},                      // not a fraction of a power of two
      {-0.0, 0.5, 1, 17},                     // -0.0 would read back as +0.0
      {5e-324, 0, 1, 17},                     // a denormal
      {0.5, 9007199254740992.0, 1, 17},       // 2^53 in halves does not fit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    const Record move{.kind = RecordKind::event,
                      .event = InputEvent::mouseMove({.x = c.x, .y = c.y, .dx = c.x, .dy = c.y})};
    const Bytes bytes = recordSession({move, {.kind = RecordKind::frame, .dt = 0.0}});
    // Header, block length, the move's first byte (flag A: dx and dy predicted), the
    // pair, the frame record (same dt), the checksum.
    ASSERT_EQ(bytes[14], 0x13);
    EXPECT_EQ(bytes[15], c.head);
    EXPECT_EQ(bytes.size(), 12 + 2 + 1 + c.size + 1 + 4);
    const std::vector<InputEvent> events = firstFrameEvents(bytes);
    ASSERT_EQ(events.size(), 1U);
    const MouseMoveData& m = *events[0].mouseMoveData();
    EXPECT_EQ(std::bit_cast<std::uint64_t>(m.x), std::bit_cast<std::uint64_t>(c.x));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(m.y), std::bit_cast<std::uint64_t>(c.y));
  }
  // A fraction is a step from the last position scaled alike.
  const Bytes steps = recordSession({
      {.kind = RecordKind::event, .event = InputEvent::mouseMove({.x = 100.5, .y = 200, .dx = 0, .dy = 0})},
      {.kind = RecordKind::event, .event = InputEvent::mouseMove({.x = 102, .y = 198.5, .dx = 0, .dy = 0})},
      {.kind = RecordKind::frame, .dt = 0.0},
  });
  // Each move: first byte, the pair (201 and 400 halves from 0; then steps of 3 and -3 halves),
  // dx and dy 0 0.
  EXPECT_EQ(steps.size(), 12 + 2 + (1 + 5 + 2) + (1 + 3 + 2) + 1 + 4);
  const std::vector<InputEvent> moves = firstFrameEvents(steps);
  ASSERT_EQ(moves.size(), 2U);
  EXPECT_EQ(moves[1].mouseMoveData()->x, 102);
  EXPECT_EQ(moves[1].mouseMoveData()->y, 198.5);
}

// Where each block ends, walking the documented layout: a 12-byte header,
// then blocks of a 2-byte length, the payload and a 4-byte checksum.
std::vector<std::size_t> blockEnds(const Bytes& bytes) {
  std::vector<std::size_t> ends;
  for (std::size_t at = 12; at < bytes.size();) {
    at += 2 + (bytes[at] | static_cast<std::size_t>(bytes[at + 1]) << 8) + 4;
    ends.push_back(at);
  }
  return ends;
}

TEST(Format, ACutAtAnyByteKeepsTheWholeFramesBeforeIt) {
  const Bytes full = recordSession(realisticSession(60));
  const std::vector<std::size_t> ends = blockEnds(full);  // each block here holds one whole frame
  std::vector<std::string> states;
  {
    Player player(full);
    InputState s;
    while (player.nextFrame(s)) states.push_back(stateFingerprint(s));
  }
  ASSERT_EQ(states.size(), ends.size());
  for (std::size_t n = 0; n <= full.size(); ++n) {
    SCOPED_TRACE("cut at " + std::to_string(n));
    const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    const auto whole = static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), n) - ends.begin());
    Player player(cut);
    InputState played;
    for (std::size_t f = 0; f < whole; ++f) {
      ASSERT_TRUE(player.nextFrame(played));
      ASSERT_EQ(stateFingerprint(played), states[f]);
    }
    EXPECT_FALSE(player.nextFrame(played));
    EXPECT_EQ(stateFingerprint(played), whole == 0 ? stateFingerprint(InputState{}) : states[whole - 1])
        << "the frame the cut runs through is not applied";
    for (const RecordingSummary& s : {player.summary(), summarizeRecording(cut)}) {
      ASSERT_EQ(s.frames, whole);
      const bool clean = n == 12 || std::binary_search(ends.begin(), ends.end(), n);
      ASSERT_EQ(!s.error, clean);
      if (s.error) {
        EXPECT_TRUE(s.error->truncated) << s.error->what;
        EXPECT_EQ(s.error->frame, whole + 1);
      }
    }
  }
}

Bytes header(std::uint32_t version = recording_version_without_pads) {
  Bytes b(recording_magic.begin(), recording_magic.end());
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(version >> (8 * i)));
  return b;
}

// A block around `payload`, with a right checksum.
Bytes block(const Bytes& payload) {
  // Sized once and filled in place (GCC 12 -O2 misreads an insert after a two-byte list as out of bounds).
  Bytes b(2 + payload.size() + 4);
  b[0] = static_cast<std::uint8_t>(payload.size() & 0xFF);
  b[1] = static_cast<std::uint8_t>(payload.size() >> 8);
  std::copy(payload.begin(), payload.end(), b.begin() + 2);
  const auto sum = static_cast<std::uint32_t>(crc32_z(0, b.data(), 2 + payload.size()));
  for (std::size_t i = 0; i < 4; ++i) b[2 + payload.size() + i] = static_cast<std::uint8_t>(sum >> (8 * i));
  return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A double's bits as a raw value.
Bytes raw(double v) {
  Bytes b(8);
  for (std::size_t i = 0; i < 8; ++i)
    b[i] = static_cast<std::uint8_t>(std::bit_cast<std::uint64_t>(v) >> (8 * i));
  return b;
}

// A move to (0, 0) by (DBL_MAX, 0), and a scroll by (DBL_MAX, 0) where the
// cursor was: each is finite, two in a frame make its sum infinite.
const Bytes max_move = cat({{0x03, 0x00, 0x00, 0x01}, raw(1.7976931348623157e308), raw(0)});
const Bytes max_scroll = cat({{0x16, 0x01}, raw(1.7976931348623157e308), raw(0)});

// One whole frame of dt 0 with nothing in it (kind 8, "same dt as before" set).
const Bytes empty_frame = block({0x18});
constexpr std::size_t second_record = 12 + 7 + 2;  // header, the empty frame's block, a length

struct BadCase {
  const char* name;
  Bytes bytes;
  const char* what;  // the message
  std::uint64_t offset;
  std::uint64_t frames;  // whole frames before the fault
  bool truncated;
};

// A frame with a fault in it is not applied, not even its records before
// the fault, and the frames before it are: a short frame, and frames longer
// than the player reads ahead at once, whose fault lies past their first
// part. The state stays as the last whole frame left it.
TEST(Format, AFrameWithAFaultIsNotAppliedAtAll) {
  // Frame 1: a key press; frame 2: `moves` moves to the right, then a press
  // of the left button where the cursor is, its last record before the frame's end.
  const auto recording = [](int moves) {
    std::vector<Record> session{{.kind = RecordKind::event, .event = InputEvent::keyPress({.key = Key::w})},
                                {.kind = RecordKind::frame, .dt = 0.5}};
    for (int i = 1; i <= moves; ++i) {
      session.push_back({.kind = RecordKind::event,
                         .event = InputEvent::mouseMove({.x = 1.0 * i, .y = 0, .dx = 1, .dy = 0})});
    }
    session.push_back(
        {.kind = RecordKind::event,
         .event = InputEvent::mousePress({.x = 1.0 * moves, .y = 0, .button = MouseButton::left})});
    session.push_back({.kind = RecordKind::frame, .dt = 0.5});
    return recordSession(session);
  };
  struct Case {
    const char* name;
    int moves;
    bool cut;  // cut after the long frame's first block, else its button made 9
    const char* what;
  };
  const Case cases[] = {
      {"a short frame", 3, false, "mouse button 9 is above 7"},
      {"a frame longer than the player reads at once", 3000, false, "mouse button 9 is above 7"},
      {"a long frame cut after its first block", 3000, true, "file ends inside a frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = recording(c.moves);
    const std::vector<std::size_t> ends = blockEnds(bytes);
    if (c.cut) {
      ASSERT_GT(ends.size(), 2U) << "the long frame spans blocks";
      bytes.resize(ends[1]);
    } else {
      // The press with the last position and mods (flags A and B), button 0, then the frame's end (same dt).
      ASSERT_EQ(Bytes(bytes.end() - 7, bytes.end() - 4), (Bytes{0x34, 0x00, 0x18}));
      bytes[bytes.size() - 6] = 9;
      bytes = fuzz::withRightChecksums(bytes);
    }
    Player player(bytes);
    InputState s;
    ASSERT_TRUE(player.nextFrame(s));
    const std::string after_first = stateFingerprint(s);
    for (int again = 0; again < 2; ++again) {
      EXPECT_FALSE(player.nextFrame(s));
      EXPECT_EQ(stateFingerprint(s), after_first) << "nothing of frame 2 is applied, nor its endFrame";
    }
    EXPECT_EQ(player.played(), 1U);
    EXPECT_EQ(player.summary().eventCount(), 1U);
    ASSERT_TRUE(player.summary().error);
    EXPECT_NE(player.summary().error->what.find(c.what), std::string::npos) << player.summary().error->what;
    EXPECT_EQ(player.summary().error->frame, 2U);
    EXPECT_EQ(player.summary().error->truncated, c.cut);
    EXPECT_EQ(fuzz::summariesDiffer(player.summary(), summarizeRecording(bytes)), "");
  }
}

// A frame read once and left for a fault after it is read again from its
// start: a key's scancode that a later record changed must read as it was
// before. Frame 1 presses key 0 with the scancode as before (0); frame 2
// gives it 3075, then a button above 7. A block after them keeps them from
// the end of the bytes, where they would be read only once.
TEST(Format, RecordsReadAgainFindTheScancodesAsTheyWere) {
  const Bytes bytes = cat({header(), block({0x30, 0x00, 0x18}),
                           block({0x10, 0x00, 0x83, 0x18, 0x34, 0x09, 0x18}), block(Bytes(80, 0x18))});
  Player player(bytes);
  InputState s;
  ASSERT_TRUE(player.nextFrame(s));
  ASSERT_EQ(s.events.size(), 1U);
  EXPECT_EQ(s.events[0].keyData()->scancode, 0U);
  EXPECT_FALSE(player.nextFrame(s));
  ASSERT_TRUE(player.summary().error);
  EXPECT_NE(player.summary().error->what.find("mouse button 9 is above 7"), std::string::npos);
  std::string text;
  ASSERT_TRUE(recordingToText(bytes, text));
  EXPECT_NE(text.find("key_press #0\nframe 0\n"), std::string::npos) << text;
}

// Bytes changed after the check break the caller's promise; they may play
// wrong, but the player stays inside them and stops. The sanitizers watch.
TEST(Format, BytesChangedAfterTheCheckAreNeverReadOutOfBounds) {
  const Bytes original = recordSession(realisticSession(60));
  const std::uint64_t whole = summarizeRecording(original).frames;
  for (unsigned fill = 0; fill < 256; ++fill) {
    SCOPED_TRACE("fill " + std::to_string(fill));
    Bytes bytes = original;
    Player player(bytes);
    ASSERT_FALSE(player.summary().error);
    std::fill(bytes.begin() + 12, bytes.end(), static_cast<std::uint8_t>(fill));
    InputState s;
    std::uint64_t frames = 0;
    while (player.nextFrame(s)) ++frames;
    EXPECT_LE(frames, whole);
    EXPECT_EQ(player.played(), frames);
    EXPECT_FALSE(player.nextFrame(s));
  }
}

TEST(Format, BadInputGetsAClearErrorAndKeepsTheFramesBeforeIt) {
  const Bytes good = recordSession(realisticSession(40));
  Bytes flipped = good;
  flipped[good.size() - 6] ^= 0x01U;  // inside the last block's payload
  const std::vector<std::size_t> ends = blockEnds(good);
  const std::size_t last_block = ends[ends.size() - 2];
  const Bytes nan_bits{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x7F};
  Bytes nan_move{0x03, 0x01};  // a move, raw doubles: NaN, 0, then dx dy 0 0
  nan_move.insert(nan_move.end(), nan_bits.begin(), nan_bits.end());
  nan_move.insert(nan_move.end(), 8, 0);
  nan_move.insert(nan_move.end(), {0x00, 0x00, 0x18});
  Bytes nan_y_move{0x03, 0x01};  // a move, raw doubles: 0, NaN, then dx dy 0 0
  nan_y_move.insert(nan_y_move.end(), 8, 0);
  nan_y_move.insert(nan_y_move.end(), nan_bits.begin(), nan_bits.end());
  nan_y_move.insert(nan_y_move.end(), {0x00, 0x00, 0x18});
  Bytes nan_frame{0x08};
  nan_frame.insert(nan_frame.end(), nan_bits.begin(), nan_bits.end());
  Bytes huge{0x30};  // key press, then a number of eleven bytes
  huge.insert(huge.end(), 10, 0xFF);
  huge.push_back(0x01);
  // The last block cut 3 bytes short: its length and checksum take 6 bytes.
  const std::size_t last_size = good.size() - last_block;
  const std::string cut_block =
      "block of " + std::to_string(last_size) + " bytes (payload " + std::to_string(last_size - 6) +
      ") runs past the end of the file: " + std::to_string(last_size - 3) + " bytes left from its start";
  const auto hex32 = [](std::uint32_t v) {
    std::array<char, 9> text{};
    std::snprintf(text.data(), text.size(), "%08x", static_cast<unsigned>(v));
    return std::string(text.data());
  };
  std::uint32_t stored = 0;
  for (std::size_t i = 0; i < 4; ++i) stored |= std::uint32_t{flipped[flipped.size() - 4 + i]} << (8 * i);
  const std::string mismatch =
      "checksum mismatch (stored " + hex32(stored) + ", computed " +
      hex32(static_cast<std::uint32_t>(crc32_z(0, flipped.data() + last_block, last_size - 4))) + ")";

  const BadCase cases[] = {
      {"empty file", {}, "empty file", 0, 0, true},
      {"wrong magic",
       {'#', ' ', 'n', 'o', 't', ' ', 'a', ' ', 'r', 'e', 'c', 'o', 'r', 'd', 'i', 'n', 'g'},
       "not a tovra_input recording (wrong magic)",
       0,
       0,
       false},
      {"newer version", cat({header(3), empty_frame}),
       "format version 3 is newer than this reader, which reads up to version 2", 8, 0, false},
      {"cut inside the header", Bytes(recording_magic.begin(), recording_magic.end()),
       "file ends inside the header", 8, 0, true},
      {"cut inside a block", Bytes(good.begin(), good.end() - 3), cut_block.c_str(), last_block,
       ends.size() - 1, true},
      {"a frame without its end", cat({header(), empty_frame, block({0x30, 87})}), "file ends inside a frame",
       12 + 7 + 8, 1, true},
      {"unknown record kind", cat({header(), empty_frame, block({0x0C})}),
       "unknown record kind 12 (gamepad records come with format version 2)", second_record, 1, false},
      {"reserved bits", cat({header(), empty_frame, block({0x19, 0x18})}),
       "reserved bits set in a focus loss record", second_record, 1, false},
      {"key code of 512 or more", cat({header(), empty_frame, block({0x30, 0xD8, 0x04, 0x18})}),
       "key code 600 is 512 or more", second_record, 1, false},
      {"key code of exactly 512", cat({header(), empty_frame, block({0x30, 0x80, 0x04, 0x18})}),
       "key code 512 is 512 or more", second_record, 1, false},
      {"scancode above 32 bits",
       cat({header(), empty_frame, block({0x10, 0x41, 0x80, 0x80, 0x80, 0x80, 0x10, 0x18})}),
       "scancode does not fit 32 bits", second_record, 1, false},
      // Ten bytes hold 64 bits and one more: the tenth byte may be 0 or 1.
      {"number of ten bytes past 64 bits",
       cat({header(), empty_frame,
            block({0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x18})}),
       "number does not fit 64 bits", second_record, 1, false},
      {"number of ten bytes, the largest",
       cat({header(), empty_frame,
            block({0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x18})}),
       "key code 18446744073709551615 is 512 or more", second_record, 1, false},
      {"max_events above 32 bits",
       cat({header(), empty_frame, block({0x0A, 0x80, 0x80, 0x80, 0x80, 0x10, 0x18})}),
       "max_events does not fit 32 bits", second_record, 1, false},
      {"button above 7", cat({header(), empty_frame, block({0x34, 9, 0x18})}), "mouse button 9 is above 7",
       second_record, 1, false},
      {"NaN mouse position", cat({header(), empty_frame, block(nan_move)}), "mouse value is not finite",
       second_record, 1, false},
      {"NaN mouse position y", cat({header(), empty_frame, block(nan_y_move)}), "mouse value is not finite",
       second_record, 1, false},
      {"NaN frame time", cat({header(), empty_frame, block(nan_frame)}),
       "frame time is negative or not finite", second_record, 1, false},
      {"surrogate code point", cat({header(), empty_frame, block({0x07, 0x80, 0xB0, 0x03, 0x18})}),
       "code point 55296 is not a Unicode scalar value", second_record, 1, false},
      {"code point past 32 bits",  // 2^32 + 0x41: its low bits alone would read as 'A'
       cat({header(), empty_frame, block({0x07, 0xC1, 0x80, 0x80, 0x80, 0x10, 0x18})}),
       "code point 4294967361 is not a Unicode scalar value", second_record, 1, false},
      {"number of eleven bytes", cat({header(), empty_frame, block(huge)}), "number does not fit 64 bits",
       second_record, 1, false},
      {"record past its block", cat({header(), empty_frame, block({0x03})}),
       "record runs past the end of its block", second_record, 1, false},
      {"checksum mismatch", flipped, mismatch.c_str(), last_block, ends.size() - 1, false},
      {"version 0", cat({header(0), empty_frame}), "format version 0 does not exist (versions start at 1)", 8,
       0, false},
      {"length far beyond the file", cat({header(), empty_frame, {0xFF, 0xFF, 0x18, 0, 0, 0, 0}}),
       "block length 65535 is above 4096, the most a writer makes", 12 + 7, 1, false},
      {"length above the writer's longest, frames after it",
       cat({header(), empty_frame, {0x01, 0x10, 0x18, 0, 0, 0, 0}, empty_frame, empty_frame}),
       "block length 4097 is above 4096, the most a writer makes", 12 + 7, 1, false},
      {"longest length, cut short", cat({header(), empty_frame, {0x00, 0x10, 0x18, 0, 0}}),
       "block of 4102 bytes (payload 4096) runs past the end of the file: 5 bytes left from its start",
       12 + 7, 1, true},
      {"empty block", cat({header(), empty_frame, block({})}), "empty block", 12 + 7, 1, false},
      {"cut inside a block's length", cat({header(), empty_frame, {0x05}}),
       "file ends inside a block's length", 12 + 7, 1, true},
      {"whole number beyond 2^53",  // x: a step of 2^53 + 1 from 0
       cat({header(), empty_frame,
            block({0x13, 0x84, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x40, 0x00, 0x18})}),
       "whole number out of range", second_record, 1, false},
      {"whole number beyond -2^53",
       cat({header(), empty_frame,
            block({0x13, 0x00, 0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x20, 0x18})}),
       "whole number out of range", second_record, 1, false},
      {"refused count of 0", cat({header(), empty_frame, block({0x0B, 0x00, 0x18})}),
       "refused count 0 is not from 1 to 4294967295", second_record, 1, false},
      {"refused count above 32 bits",
       cat({header(), empty_frame, block({0x0B, 0x80, 0x80, 0x80, 0x80, 0x10, 0x18})}),
       "refused count 4294967296 is not from 1 to 4294967295", second_record, 1, false},
      {"number marker above 17", cat({header(), empty_frame, block({0x13, 19, 0x00, 0x00, 0x18})}),
       "bad number marker 19 (1 is raw doubles, 3 to 17 are fractions of 1/2 to 1/256)", second_record, 1,
       false},
      {"number marker of two bytes",
       cat({header(), empty_frame, block({0x13, 0x81, 0x01, 0x00, 0x00, 0x18})}),
       "bad number marker 129 (1 is raw doubles, 3 to 17 are fractions of 1/2 to 1/256)", second_record, 1,
       false},
      {"fraction beyond 2^53 halves",  // x: a step of 2^53 + 1 halves from 0
       cat({header(), empty_frame,
            block({0x13, 0x03, 0x82, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x20, 0x00, 0x18})}),
       "fraction out of range", second_record, 1, false},
      {"reserved bits in a refused record", cat({header(), empty_frame, block({0x1B, 0x01, 0x18})}),
       "reserved bits set in a refused record", second_record, 1, false},
      {"movement sum of a frame overflows",
       cat({header(), empty_frame, block(cat({max_move, max_move, {0x18}}))}),
       "mouse movement sum of the frame is not finite", second_record + max_move.size(), 1, false},
      {"scroll sum of a frame overflows",
       cat({header(), empty_frame, block(cat({max_scroll, max_scroll, {0x18}}))}),
       "mouse scroll sum of the frame is not finite", second_record + max_scroll.size(), 1, false},
      {"a focus loss keeps the frame's sums",
       cat({header(), empty_frame, block(cat({max_move, {0x09}, max_move, {0x18}}))}),
       "mouse movement sum of the frame is not finite", second_record + max_move.size() + 1, 1, false},
      {"sums overflow across blocks of one frame",
       cat({header(), empty_frame, block(max_scroll), block(cat({max_scroll, {0x18}}))}),
       "mouse scroll sum of the frame is not finite", second_record + max_scroll.size() + 4 + 2, 1, false},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Player player(c.bytes);
    InputState played;
    std::uint64_t frames = 0;
    while (player.nextFrame(played)) ++frames;
    EXPECT_EQ(frames, c.frames);
    const RecordingSummary& s = player.summary();
    EXPECT_EQ(fuzz::summariesDiffer(s, summarizeRecording(c.bytes)), "");
    ASSERT_TRUE(s.error);
    EXPECT_EQ(s.error->what, c.what);
    EXPECT_EQ(s.error->offset, c.offset);
    EXPECT_EQ(s.frames, c.frames);
    EXPECT_EQ(s.error->frame, c.frames + 1);
    EXPECT_EQ(s.error->truncated, c.truncated);
    EXPECT_EQ(describe(*s.error, "x.tir"), "x.tir: byte " + std::to_string(c.offset) + ", frame " +
                                               std::to_string(c.frames + 1) + ": " + c.what);
  }
}

// Damaged framing (the header, a block's length or checksum, a cut inside a
// block) is known as soon as the player is made: its summary names the
// fault as summarizeRecording does before any frame plays, and the frames
// before the fault still play.
TEST(Format, APlayerKnowsDamagedFramingBeforeItPlays) {
  const Bytes good = recordSession(realisticSession(40));
  Bytes flipped = good;
  flipped[good.size() - 6] ^= 0x01U;
  const std::pair<const char*, Bytes> cases[] = {
      {"empty file", {}},
      {"wrong magic", {'n', 'o', 't', ' ', 'a', ' ', 'r', 'e', 'c', 'o', 'r', 'd', 'i', 'n', 'g'}},
      {"newer version", cat({header(3), empty_frame})},
      {"cut inside a block", Bytes(good.begin(), good.end() - 3)},
      {"checksum mismatch", flipped},
      {"length far beyond the file", cat({header(), empty_frame, {0xFF, 0xFF, 0x18, 0, 0, 0, 0}})},
      {"empty block", cat({header(), empty_frame, block({})})},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const RecordingSummary whole = summarizeRecording(bytes);
    ASSERT_TRUE(whole.error);
    Player player(bytes);
    ASSERT_TRUE(player.summary().error) << "known before the first frame";
    EXPECT_EQ(describe(*player.summary().error, "x.tir"), describe(*whole.error, "x.tir"));
    EXPECT_EQ(player.summary().error->truncated, whole.error->truncated);
    EXPECT_EQ(player.played(), 0U);
    InputState played;
    std::uint64_t frames = 0;
    while (player.nextFrame(played)) ++frames;
    EXPECT_EQ(frames, whole.frames);
  }
}

// The largest value of each bounded field reads and plays: key code 511
// with a scancode of 2^32 - 1, and a max_events and a refused count of
// 2^32 - 1.
TEST(Format, EachBoundedFieldTakesItsLargestValue) {
  const Bytes bytes = cat(
      {header(), empty_frame, block({0x10, 0xFF, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F,  // key 511, its scancode
                                     0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F,              // max_events
                                     0x0B, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x18})});    // refused, frame end
  Player player(bytes);
  InputState played;
  ASSERT_TRUE(player.nextFrame(played));
  ASSERT_TRUE(player.nextFrame(played));
  EXPECT_FALSE(player.nextFrame(played));
  const RecordingSummary& s = player.summary();
  ASSERT_FALSE(s.error) << s.error->what;
  EXPECT_EQ(s.frames, 2U);
  EXPECT_TRUE(played.keys_pressed.contains(static_cast<Key>(511)));
  EXPECT_EQ(played.max_events, 4294967295U);
  EXPECT_EQ(s.max_events_changes, 1U);
  EXPECT_EQ(s.refused, 4294967295U);
  EXPECT_EQ(fuzz::summariesDiffer(s, summarizeRecording(bytes)), "");
  std::string text;
  ASSERT_FALSE(recordingToText(bytes, text));
  EXPECT_NE(text.find("key_press #511 scancode=4294967295\n"), std::string::npos) << text;
}

// The flags each record kind may carry, read from the table in
// docs/recording-format.md: kind numbers ("0, 1, 2", "12 to 15") against "A,
// B" or "none".
std::array<std::optional<std::uint8_t>, 16> documentedFlags() {
  std::ifstream doc(TOVRA_INPUT_FORMAT_DOC);
  std::string line;
  while (std::getline(doc, line) && line != "| Kind | Flags it may carry |") {
  }
  std::getline(doc, line);  // |---|---|
  std::array<std::optional<std::uint8_t>, 16> table{};
  while (std::getline(doc, line) && line.starts_with("| ")) {
    const std::size_t bar = line.find(" | ");
    std::string kinds = line.substr(2, bar - 2);
    const std::string flags = line.substr(bar + 3, line.size() - bar - 5);
    std::uint8_t bits = 0;
    if (flags.starts_with("A")) bits |= 0x10;
    if (flags.find('B') != std::string::npos && !flags.starts_with("none")) bits |= 0x20;
    for (std::size_t open = kinds.find('('); open != std::string::npos; open = kinds.find('('))
      kinds.erase(open, kinds.find(')', open) - open + 1);
    std::replace(kinds.begin(), kinds.end(), ',', ' ');
    std::istringstream words(kinds);
    std::string word;
    int last = -1;
    bool range = false;
    while (words >> word) {
      if (word == "to") {
        range = true;
        continue;
      }
      const int kind = std::stoi(word);
      for (int k = range ? last + 1 : kind; k <= kind; ++k) table.at(static_cast<std::size_t>(k)) = bits;
      last = kind;
      range = false;
    }
  }
  return table;
}

// A reader written from the document must refuse what this one refuses:
// each kind with each of the 16 flag nibbles, its bytes otherwise sound
// (built as if a flag the kind may not carry meant nothing), is read as the
// table says, in both versions: kind 12 is a gamepad record from version 2 on.
TEST(Format, EachRecordKindCarriesOnlyTheFlagsTheDocumentGivesIt) {
  const std::array<std::optional<std::uint8_t>, 16> documented = documentedFlags();
  for (std::size_t kind = 0; kind < documented.size(); ++kind)
    ASSERT_TRUE(documented[kind]) << "kind " << kind;
  constexpr std::uint8_t flag_a = 0x10;
  constexpr std::uint8_t flag_b = 0x20;
  // How a fault in the flags names each known kind.
  constexpr std::array<const char*, 13> kind_names{
      "key",        "key",   "key",        "mouse_move", "mouse button", "mouse button", "mouse_scroll",
      "char_input", "frame", "focus loss", "max_events", "refused",      "gamepad"};
  for (const std::uint32_t version : {1U, 2U})
    for (std::uint8_t kind = 0; kind < 16; ++kind) {
      for (unsigned nibble = 0; nibble < 16; ++nibble) {
        const auto flags = static_cast<std::uint8_t>(nibble << 4U);
        const bool known = kind < (version == 1 ? 12 : 13);
        const bool allowed = known && (flags & ~*documented[kind]) == 0;
        const std::uint8_t used = flags & *documented[kind];
        SCOPED_TRACE("version " + std::to_string(version) + ", kind " + std::to_string(kind) + ", flags " +
                     std::to_string(flags));
        Bytes record{static_cast<std::uint8_t>(kind | flags)};
        const auto add = [&](const Bytes& more) { record.insert(record.end(), more.begin(), more.end()); };
        switch (kind) {
          case 0:
          case 1:
          case 2:  // key code 87; scancode 25 unless B; mods unless A
            add({87});
            if ((used & flag_b) == 0) add({25});
            if ((used & flag_a) == 0) add({0x01});
            break;
          case 3:  // position (2, 2); movement (1, 1) unless A
            add({8, 4});
            if ((used & flag_a) == 0) add({4, 2});
            break;
          case 4:
          case 5:  // left button; mods unless B; position unless A
            add({0});
            if ((used & flag_b) == 0) add({0x01});
            if ((used & flag_a) == 0) add({8, 4});
            break;
          case 6:  // offsets (1, 1); position unless A
            add({4, 2});
            if ((used & flag_a) == 0) add({8, 4});
            break;
          case 7: add({65}); break;
          case 8:
            if ((used & flag_a) == 0) add(raw(0.5));
            break;
          case 10: add({5}); break;
          case 11: add({1}); break;
          case 12:  // slot 0 connected, an Xbox pad, its name "P"
            if (version == 2) add({0x00, 1, 1, 'P'});
            break;
          default: break;  // a focus loss, and the unknown kinds, have nothing more
        }
        if (kind != 8) add({0x18});
        const Bytes bytes = cat({header(version), block(record)});
        const RecordingSummary s = summarizeRecording(bytes);
        EXPECT_EQ(!s.error, allowed);
        if (s.error) {
          EXPECT_EQ(s.error->offset, 14U);
          std::string want = "unknown record kind " + std::to_string(kind);
          if (kind == 12) want.append(" (gamepad records come with format version 2)");
          if (known) want = std::string("reserved bits set in a ").append(kind_names[kind]).append(" record");
          EXPECT_EQ(s.error->what, want);
        } else {
          EXPECT_EQ(s.frames, 1U);
        }
      }
    }
}

// A program linked with -ffast-math flushes subnormal operands and results
// to zero. The codec's sums and differences round as IEEE-754 does in every
// build: bits in, bits out, each operand made out of the optimiser's sight.
TEST(Format, SumsAndDifferencesKeepSubnormalsInEveryBuild) {
  struct Case {
    std::uint64_t a, b, sum;
  };
  const Case cases[] = {
      {0x0000'0000'0000'0001, 0x0000'0000'0000'0001, 0x0000'0000'0000'0002},  // 5e-324 twice
      {0x0010'0000'0000'0000, 0x800F'FFFF'FFFF'FFFF,
       0x0000'0000'0000'0001},  // smallest normal - largest subnormal
      {0x0018'0000'0000'0000, 0x8010'0000'0000'0000,
       0x0008'0000'0000'0000},  // two normals, a subnormal apart
      {0x8000'0000'0000'0000, 0x8000'0000'0000'0000, 0x8000'0000'0000'0000},  // -0 + -0
      {0x0000'0000'0000'0000, 0x8000'0000'0000'0000, 0x0000'0000'0000'0000},  // +0 + -0
      {0x0000'0000'0000'0001, 0x8000'0000'0000'0001, 0x0000'0000'0000'0000},  // x - x is +0
      {0x0350'0000'0000'0000, 0x0008'0000'0000'0000,
       0x0350'0000'0000'0000},  // 2^-970 + half its ulp: to even
      {0x0350'0000'0000'0001, 0x0008'0000'0000'0000, 0x0350'0000'0000'0002},  // odd: the tie rounds up
      {0x0350'0000'0000'0000, 0x000C'0000'0000'0000, 0x0350'0000'0000'0001},  // three quarters of an ulp
      {0x0370'0000'0000'0000, 0x0000'0000'0000'0001, 0x0370'0000'0000'0000},  // 2^-968 and 5e-324
      {0x0400'0000'0000'0000, 0x8000'0000'0000'0001, 0x0400'0000'0000'0000},  // 2^-959 and -5e-324
      {0x3FF0'0000'0000'0000, 0x800F'FFFF'FFFF'FFFF, 0x3FF0'0000'0000'0000},  // 1 and a subnormal
      {0x7FEF'FFFF'FFFF'FFFF, 0x7FEF'FFFF'FFFF'FFFF, 0x7FF0'0000'0000'0000},  // overflows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " + " + std::to_string(c.b));
    const double a = test::fromBits(c.a);
    const double b = test::fromBits(c.b);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(codec::exactSum(a, b)), c.sum);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(codec::exactSum(b, a)), c.sum);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(codec::exactDifference(a, -b)), c.sum);
  }
}

// A move whose dx is its step from the last position takes flag A, and the
// reader computes dx again: both exactly, also where the step is subnormal,
// so a recording reads the same in every build.
TEST(Format, APredictedMovementIsExactWhereItIsSubnormal) {
  const double x1 = test::fromBits(0x0010'0000'0000'0000);  // the smallest normal
  const double x2 = test::fromBits(0x0018'0000'0000'0000);
  const double step = test::fromBits(0x0008'0000'0000'0000);  // x2 - x1, subnormal
  const double zero = test::fromBits(0);
  const Bytes expected = cat(
      {header(), block(cat({{0x13, 0x01}, raw(x1), raw(zero), {0x13, 0x01}, raw(x2), raw(zero), {0x18}}))});
  const Bytes recorded = recordSession({
      {.kind = RecordKind::event, .event = InputEvent::mouseMove({.x = x1, .y = zero, .dx = x1, .dy = zero})},
      {.kind = RecordKind::event,
       .event = InputEvent::mouseMove({.x = x2, .y = zero, .dx = step, .dy = zero})},
      {.kind = RecordKind::frame, .dt = zero},
  });
  EXPECT_EQ(recorded, expected) << "both moves predicted";
  const std::vector<InputEvent> moves = firstFrameEvents(expected);
  ASSERT_EQ(moves.size(), 2U);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(moves[1].mouseMoveData()->dx), 0x0008'0000'0000'0000U);
  // The player's own pass reads it alike: the event is queued as it was read.
  Player player(expected);
  InputState s;
  ASSERT_TRUE(player.nextFrame(s));
  ASSERT_EQ(s.events.size(), 2U);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(s.events[1].mouseMoveData()->dx), 0x0008'0000'0000'0000U);
}

}  // namespace
}  // namespace tovra_input
