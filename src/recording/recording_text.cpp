/*
 * Converts input recordings between their binary form and a text form with one record per line, in
 * both directions. Going to text, a decoder hands out one Record at a time and the put helpers
 * append its line, which reaches the caller only once its frame is complete. Going back, each line
 * is split into words with column positions, parsed into a Record and passed straight to an
 * encoder. Parsing helpers signal bad input by throwing a Fault, which the top-level reader turns
 * into a ReadError. Both directions share the same word tables, so a change to a table changes
 * what is written and what is accepted.
 */
#include <tovra_input/recording_text.hpp>

#include <tovra_input/names.hpp>
#include <tovra_input/recording.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "recording_codec.hpp"

namespace tovra_input {
namespace {

// Line words for the event kinds, indexed by InputEventTag.
constexpr std::array<std::string_view, 8> event_words{"key_press",    "key_release", "key_repeat",
                                                      "mouse_move",   "mouse_press", "mouse_release",
                                                      "mouse_scroll", "char_input"};

// Table order is also the order in which putMods prints the names. toMods searches the same table,
// so the order within an input word does not matter.
constexpr std::array<std::pair<KeyMods, std::string_view>, 6> mod_names{{{KeyMods::shift, "shift"},
                                                                         {KeyMods::control, "control"},
                                                                         {KeyMods::alt, "alt"},
                                                                         {KeyMods::super, "super"},
                                                                         {KeyMods::caps_lock, "caps_lock"},
                                                                         {KeyMods::num_lock, "num_lock"}}};

// ---- writing

void putDouble(std::string& out, double v) {
  char text[32];
  auto* const end = std::to_chars(text, text + sizeof text, v).ptr;
  out.append(text, end);
}

// The largest 64-bit value has 20 digits, so 24 characters are enough.
void putUnsigned(std::string& out, std::uint64_t v) {
  char text[24];
  auto* const end = std::to_chars(text, text + sizeof text, v).ptr;
  out.append(text, end);
}

void putDoubles(std::string& out, std::initializer_list<double> values) {
  for (const double v : values) {
    out += ' ';
    putDouble(out, v);
  }
}

// Shift and control together give " mods=shift+control". With no modifiers the whole word is left
// out, because toMods rejects an empty part.
void putMods(std::string& out, KeyMods mods) {
  if (mods == KeyMods::none) return;
  out += " mods=";
  auto rest = static_cast<unsigned>(mods);
  bool first = true;
  for (const auto& [flag, name] : mod_names) {
    const auto bit = static_cast<unsigned>(flag);
    if ((rest & bit) == 0) continue;
    if (!first) out += '+';
    out += name;
    first = false;
    // Clearing each named bit leaves only the unnamed ones for the hex part below.
    rest &= ~bit;
  }
  if (rest != 0) {  // bits without a name
    char text[16];
    std::snprintf(text, sizeof text, "%s0x%02X", first ? "" : "+", rest);
    out += text;
  }
}

// The order of the numbers here must match the order in which event() and keyEvent() read them.
// The last branch dereferences the code point, so it relies on every other kind of event having
// been taken by an earlier branch.
void putEvent(std::string& out, const InputEvent& e) {
  out += event_words[static_cast<std::size_t>(e.tag())];
  if (const KeyEventData* k = e.keyData()) {
    out += ' ';
    // A key without a name is written as '#' and its code. The reader accepts that form only where
    // it asks for a key, since '#' starts a comment elsewhere.
    if (const std::string_view name = keyName(k->key); !name.empty()) {
      out += name;
    } else {
      out += '#';
      putUnsigned(out, static_cast<std::uint64_t>(k->key));
    }
    // Zero is not written; keyEvent leaves the field alone when the word is absent.
    if (k->scancode != 0) {
      out += " scancode=";
      putUnsigned(out, k->scancode);
    }
    putMods(out, k->mods);
  } else if (const MouseMoveData* m = e.mouseMoveData()) {
    putDoubles(out, {m->x, m->y, m->dx, m->dy});
  } else if (const MouseButtonData* b = e.mouseButtonData()) {
    out += ' ';
    out += mouseButtonName(b->button);
    putDoubles(out, {b->x, b->y});
    putMods(out, b->mods);
  } else if (const MouseScrollData* s = e.mouseScrollData()) {
    putDoubles(out, {s->x_offset, s->y_offset, s->x, s->y});
  } else {
    char text[16];
    // At least four hex digits: 0x41 becomes U+0041, while 0x1F600 becomes U+1F600.
    std::snprintf(text, sizeof text, " U+%04X", static_cast<unsigned>(*e.codepoint()));
    out += text;
  }
}

void putRecord(std::string& out, const Record& r) {
  switch (r.kind) {
    case RecordKind::event: putEvent(out, r.event); break;
    case RecordKind::focus_loss: out += "focus_loss"; break;
    case RecordKind::max_events:
      out += "max_events ";
      putUnsigned(out, r.max_events);
      break;
    case RecordKind::frame:
      out += "frame ";
      putDouble(out, r.dt);
      break;
    case RecordKind::refused:
      out += "refused ";
      putUnsigned(out, r.refused);
      break;
  }
  out += '\n';
}

// ---- reading

// A fault on the current line, at a 1-based column.
struct Fault {
  std::string what;
  std::uint32_t column;
};

// The text is a view into the input. The column travels with it so that a piece cut from a word
// can still be reported at its own place.
struct Token {
  std::string_view text;
  std::uint32_t column = 0;  // 1-based
};

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The words of one line. A word starting with '#' begins a comment, except
// where a key is expected (#NNN is a key code).
class Words {
 public:
  explicit Words(std::string_view line) : line_(line) {}

  // In "  frame 0.5" the first word starts at index 2 and gets column 3, the second gets column 9.
  // '\r' counts as a blank, so lines ending in CRLF read the same. At a comment or the line's end
  // the position stays put, so calling again gives nothing again.
  [[nodiscard]] std::optional<Token> next(bool key = false) {
    while (at_ < line_.size() && (line_[at_] == ' ' || line_[at_] == '\t' || line_[at_] == '\r')) ++at_;
    // Only a '#' at the start of a word counts; one inside a word is part of it.
    if (at_ == line_.size() || (line_[at_] == '#' && !key)) return std::nullopt;
    const std::size_t start = at_;
    while (at_ < line_.size() && line_[at_] != ' ' && line_[at_] != '\t' && line_[at_] != '\r') ++at_;
    word_end_ = at_;
    return Token{line_.substr(start, at_ - start), static_cast<std::uint32_t>(start + 1)};
  }
  // The next word, which must be there; missing, it is reported just past the last word.
  Token need(std::string_view what, bool key = false) {
    if (auto t = next(key)) return *t;
    // For a lone "frame" followed by spaces this gives column 6, right after the word, not the end
    // of the blanks.
    throw Fault{"missing " + std::string(what), static_cast<std::uint32_t>(word_end_ + 1)};
  }
  void end() {
    if (const auto t = next()) throw Fault{"unexpected " + quoted(t->text) + " after the record", t->column};
  }

 private:
  std::string_view line_;
  std::size_t at_ = 0;
  std::size_t word_end_ = 0;  // just past the last word read
};

// The whole word must be a number, so "1.5x" fails, as do an empty word and a leading '+'.
// Infinity and NaN spellings do pass std::from_chars, so a caller that needs a finite value must
// check for itself.
double toDouble(const Token& t) {
  double v = 0.0;
  const char* end = t.text.data() + t.text.size();
  const auto [ptr, ec] = std::from_chars(t.text.data(), end, v);
  if (ec != std::errc{} || ptr != end) throw Fault{"bad number " + quoted(t.text), t.column};
  return v;
}

// A minus sign, an empty word, trailing characters and 64-bit overflow all fail. Callers pass the
// limit of their narrower type as max, which makes their casts lossless. Base 16 takes bare
// digits, so a "0x" or "U+" prefix has to be cut off first.
std::uint64_t toUnsigned(const Token& t, std::uint64_t max, int base = 10) {
  std::uint64_t v = 0;
  const char* end = t.text.data() + t.text.size();
  const auto [ptr, ec] = std::from_chars(t.text.data(), end, v, base);
  if (ec != std::errc{} || ptr != end || v > max) throw Fault{"bad number " + quoted(t.text), t.column};
  return v;
}

// Splits at each '+' and joins the parts' bits, so a repeated name changes nothing. An empty part,
// as in "shift+", matches no name and is a fault.
KeyMods toMods(const Token& t) {
  unsigned mods = 0;
  std::string_view rest = t.text;
  while (true) {
    const std::size_t plus = rest.find('+');
    const std::string_view part = rest.substr(0, plus);
    // Each part is a view into the same word, so the pointer difference is its offset. With
    // "shift+0x40" at column 25, the second part is reported at column 31.
    const auto column = static_cast<std::uint32_t>(t.column + (part.data() - t.text.data()));
    unsigned bits = 0;
    for (const auto& [flag, name] : mod_names) {
      if (part == name) bits = static_cast<unsigned>(flag);
    }
    if (bits == 0 && part.starts_with("0x") && part.size() > 2) {
      bits = static_cast<unsigned>(toUnsigned({part.substr(2), column}, 0xFF, 16));
    }
    // Zero bits stands for "not recognised", so "0x00" is rejected here too.
    if (bits == 0) throw Fault{"unknown modifier " + quoted(part), column};
    mods |= bits;
    if (plus == std::string_view::npos) break;
    rest = rest.substr(plus + 1);
  }
  return static_cast<KeyMods>(mods);
}

// name=value words after a record's fixed fields.
template <class Apply>
void options(Words& words, std::initializer_list<std::string_view> names, Apply apply) {
  // One bit per entry of names, used to catch a word given twice; the list therefore must not
  // exceed 32 entries.
  std::uint32_t seen = 0;
  while (const auto t = words.next()) {
    const std::size_t eq = t->text.find('=');
    bool known = false;
    // A word without '=' skips the loop entirely and is reported as unknown.
    for (std::size_t i = 0; i < names.size() && eq != std::string_view::npos; ++i) {
      if (t->text.substr(0, eq) != names.begin()[i]) continue;
      if ((seen & (1U << i)) != 0) throw Fault{std::string(names.begin()[i]) + " given twice", t->column};
      seen |= 1U << i;
      known = true;
      // For "mods=shift" at column 20, eq is 4 and the value gets column 25. "mods=" passes an
      // empty value on, which the value parsers reject.
      apply(i, Token{t->text.substr(eq + 1), static_cast<std::uint32_t>(t->column + eq + 1)});
    }
    if (!known) throw Fault{"unknown word " + quoted(t->text), t->column};
  }
}

InputEvent keyEvent(InputEventTag tag, Words& words) {
  const Token name = words.need("key", true);
  const std::optional<Key> key = keyFromName(name.text);
  if (!key) {
    if (name.text.starts_with('#') && name.text.size() > 1) {
      throw Fault{"key code " + std::string(name.text.substr(1)) + " is not below 512", name.column};
    }
    throw Fault{"unknown key " + quoted(name.text), name.column};
  }
  KeyEventData d{.key = *key};
  // The index follows the list of names, so the list and these branches must keep the same order.
  options(words, {"scancode", "mods"}, [&](std::size_t i, const Token& v) {
    if (i == 0) {
      d.scancode = static_cast<std::uint32_t>(toUnsigned(v, std::numeric_limits<std::uint32_t>::max()));
    } else {
      d.mods = toMods(v);
    }
  });
  // event() sends only the three key tags here, so the last case can only be a repeat.
  return tag == InputEventTag::key_press     ? InputEvent::keyPress(d)
         : tag == InputEventTag::key_release ? InputEvent::keyRelease(d)
                                             : InputEvent::keyRepeat(d);
}

// Four numbers that end the line, as a move or a scroll has.
std::array<double, 4> fourNumbers(Words& words, const std::array<std::string_view, 4>& names) {
  std::array<double, 4> v{};
  // Values are read in the order of names, and callers unpack them in that order, so both must
  // list the fields alike. The name is used when a number is missing.
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = toDouble(words.need(names[i]));
  words.end();
  return v;
}

// Each case returns except char_input, which breaks out to the code point parsing below.
InputEvent event(InputEventTag tag, Words& words) {
  switch (tag) {
    case InputEventTag::key_press:
    case InputEventTag::key_release:
    case InputEventTag::key_repeat: return keyEvent(tag, words);
    case InputEventTag::mouse_move: {
      const auto [x, y, dx, dy] = fourNumbers(words, {"x", "y", "dx", "dy"});
      return InputEvent::mouseMove({.x = x, .y = y, .dx = dx, .dy = dy});
    }
    case InputEventTag::mouse_press:
    case InputEventTag::mouse_release: {
      const Token name = words.need("mouse button");
      const std::optional<MouseButton> button = mouseButtonFromName(name.text);
      if (!button) throw Fault{"unknown mouse button " + quoted(name.text), name.column};
      MouseButtonData d{.button = *button};
      d.x = toDouble(words.need("x"));
      d.y = toDouble(words.need("y"));
      options(words, {"mods"}, [&](std::size_t, const Token& v) { d.mods = toMods(v); });
      return tag == InputEventTag::mouse_press ? InputEvent::mousePress(d) : InputEvent::mouseRelease(d);
    }
    case InputEventTag::mouse_scroll: {
      const auto [x_offset, y_offset, x, y] = fourNumbers(words, {"x_offset", "y_offset", "x", "y"});
      return InputEvent::mouseScroll({.x_offset = x_offset, .y_offset = y_offset, .x = x, .y = y});
    }
    case InputEventTag::char_input: break;
  }
  const Token cp = words.need("code point");
  // Three to eight characters means one to six hex digits after "U+", enough for the highest code
  // point, U+10FFFF.
  if (!cp.text.starts_with("U+") || cp.text.size() < 3 || cp.text.size() > 8) {
    throw Fault{"bad code point " + quoted(cp.text) + " (U+ and hex digits)", cp.column};
  }
  const auto value =
      static_cast<std::uint32_t>(toUnsigned({cp.text.substr(2), cp.column + 2}, 0xFFFFFFFF, 16));
  // Well-formed digits are not enough: U+D800 gets this far but is a surrogate.
  if (!isScalarValue(value)) throw Fault{quoted(cp.text) + " is not a Unicode scalar value", cp.column};
  words.end();
  return InputEvent::charInput(value);
}

// The record on one line (not blank, not a comment).
Record record(const Token& word, Words& words) {
  Record r;
  if (word.text == "frame") {
    r.kind = RecordKind::frame;
    const Token t = words.need("frame time");
    r.dt = toDouble(t);
    if (!std::isfinite(r.dt) || r.dt < 0.0)
      throw Fault{"frame time must be finite and not negative", t.column};
  } else if (word.text == "focus_loss") {
    r.kind = RecordKind::focus_loss;
  } else if (word.text == "max_events") {
    r.kind = RecordKind::max_events;
    r.max_events = static_cast<std::uint32_t>(
        toUnsigned(words.need("limit"), std::numeric_limits<std::uint32_t>::max()));
  } else if (word.text == "refused") {
    r.kind = RecordKind::refused;
    const Token t = words.need("count");
    r.refused = static_cast<std::uint32_t>(toUnsigned(t, std::numeric_limits<std::uint32_t>::max()));
    if (r.refused == 0) throw Fault{"refused count must be 1 or more", t.column};
  } else {
    // The index found in event_words becomes the tag, so the table must stay in InputEventTag
    // order.
    std::size_t tag = 0;
    while (tag < event_words.size() && event_words[tag] != word.text) ++tag;
    if (tag == event_words.size()) throw Fault{"unknown word " + quoted(word.text), word.column};
    r.kind = RecordKind::event;
    r.event = event(static_cast<InputEventTag>(tag), words);
    // Checked once the whole event is built, so the fault points at the event word and not at a
    // single value.
    if (const std::string_view why = refusalReason(r.event); !why.empty())
      throw Fault{std::string(why), word.column};
  }
  // Rejects leftovers after the short records. Event parsers have already read to the end of the
  // line, and asking again there is harmless.
  words.end();
  return r;
}

void checkHeader(const Token& word, Words& words) {
  // Takes the header up to its first space, so the name and the version are checked apart and an
  // older version, from 1 up, is still accepted.
  constexpr std::string_view name = recording_text_header.substr(0, recording_text_header.find(' '));
  if (word.text != name) {
    throw Fault{"expected " + quoted(recording_text_header) + " before the first record", word.column};
  }
  const Token version = words.need("version");
  const std::uint64_t v = toUnsigned(version, std::numeric_limits<std::uint32_t>::max());
  if (v == 0 || v > recording_version) {
    throw Fault{"text version " + std::to_string(v) + " is not one this reader knows", version.column};
  }
  words.end();
}

}  // namespace

// Appends to out. If decoding stops on an error, out keeps the header and every whole frame before
// it, and the lines of the unfinished frame are dropped.
std::optional<ReadError> recordingToText(std::span<const std::uint8_t> recording, std::string& out) {
  codec::Decoder decoder(recording);
  std::string frame;  // the running frame's lines: only whole frames reach `out`
  Record r;
  out += recording_text_header;
  out += '\n';
  while (decoder.next(r)) {
    putRecord(frame, r);
    // A frame record closes the records before it, and its own line is already in the buffer when
    // it is flushed.
    if (r.kind == RecordKind::frame) {
      out += frame;
      frame.clear();
    }
  }
  return decoder.error();
}

// Encodes into a local buffer and appends to out only at the very end, so every error return
// leaves out unchanged.
std::optional<ReadError> recordingFromText(std::string_view text, std::vector<std::uint8_t>& out) {
  RecordingBuffer buffer;
  codec::Encoder encoder(buffer);
  std::uint32_t line_no = 0;
  std::uint64_t frames = 0;
  std::uint32_t open_line = 0;  // first line of a frame without its frame line
  try {
    bool header = false;
    while (!text.empty()) {
      // Counts blank and comment lines too, so reported numbers match the text as an editor shows
      // it.
      ++line_no;
      const std::size_t newline = text.find('\n');
      Words words(text.substr(0, newline));
      // A last line without '\n' is still read, and a final '\n' does not produce an extra empty
      // line.
      text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
      const auto word = words.next();
      if (!word) continue;
      if (!header) {
        checkHeader(*word, words);
        header = true;
        continue;
      }
      const Record r = record(*word, words);
      switch (r.kind) {
        case RecordKind::event: encoder.event(r.event); break;
        case RecordKind::focus_loss: encoder.focusLoss(); break;
        case RecordKind::max_events: encoder.maxEvents(r.max_events); break;
        case RecordKind::refused: encoder.refused(r.refused); break;
        case RecordKind::frame:
          encoder.frame(r.dt);
          ++frames;
          open_line = 0;
          // Goes on to the next line, skipping the check after the switch, which would otherwise
          // mark this frame line as the start of an open frame.
          continue;
      }
      if (open_line == 0) open_line = line_no;
    }
    if (!header) throw Fault{"expected " + quoted(recording_text_header) + " before the first record", 1};
  } catch (const Fault& fault) {
    // Empty text never enters the loop, so the line number is raised from 0 to 1. Adding 1 to the
    // completed frames gives the number of the frame being read.
    return ReadError{
        .what = fault.what, .line = std::max(line_no, 1U), .column = fault.column, .frame = frames + 1};
  }
  if (open_line != 0) {
    return ReadError{.what = "the records from here on have no frame line after them",
                     .line = open_line,
                     .column = 1,
                     .frame = frames + 1,
                     .truncated = true};
  }
  // The encoder's state is asked once, after all records and before anything is copied out.
  if (!encoder.ok()) return ReadError{.what = "out of memory", .line = line_no, .frame = frames + 1};
  out.insert(out.end(), buffer.bytes.begin(), buffer.bytes.end());
  return std::nullopt;
}

}  // namespace tovra_input
