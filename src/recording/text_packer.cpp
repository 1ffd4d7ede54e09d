// The text form read, and packed into the binary form as it is read.
#include <tovra_input/recording_text.hpp>

#include <tovra_input/names.hpp>
#include <tovra_input/recording.hpp>

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

#include "text_packer.hpp"

namespace tovra_input::codec {
namespace {

// A fault on the current line, at a 1-based column.
struct Fault {
  // Thrown by the parsing functions below and caught in TextPacker::feed, which adds the line and
  // the frame, since the parsers know only their column.
  std::string what;
  std::uint32_t column;
};

struct Token {
  // A view into the line being read, so it must not outlive that line: feed clears partial_ right
  // after the line is done.
  std::string_view text;
  std::uint32_t column = 0;  // 1-based
};

// `text` quoted for a message, escaped as quoteForMessage does; past 40 bytes
// it is cut at a character's start and "..." follows the quote, so a message
// stays one short line whatever the file holds.
std::string shown(std::string_view text) {
  constexpr std::size_t most = 40;
  if (text.size() <= most) return quoteForMessage(text);
  // text[cut] is the first byte left out. While it is a UTF-8 continuation byte, the cut moves
  // back to the character's start. With a two-byte character at 39 and 40, cut goes from 40 to 39
  // and the character is dropped whole.
  std::size_t cut = most;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) --cut;
  return quoteForMessage(text.substr(0, cut)) + "...";
}

// '\r' counts as a blank because feed splits at '\n' alone; lines ending in "\r\n" would otherwise
// carry it in their last word.
constexpr bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The words of one line, split by blanks. A '#' ends a word and starts a
// comment, wherever it stands (`frame 0.1# note`), with one exception: as
// the first character of a key field, followed by neither a blank nor
// another '#', it starts the key (`#65` is a key code).
class Words {
 public:
  explicit Words(std::string_view line) : line_(line) {}

  // Gives nothing at the line's end or at a comment, and goes on giving nothing when called again.
  [[nodiscard]] std::optional<Token> next(bool key = false) {
    while (at_ < line_.size() && blank(line_[at_])) ++at_;
    const std::size_t start = at_;
    if (at_ < line_.size() && line_[at_] == '#') {
      const bool key_code = key && at_ + 1 < line_.size() && !blank(line_[at_ + 1]) && line_[at_ + 1] != '#';
      if (!key_code) {
        at_ = line_.size();  // a comment: nothing more on this line
        return std::nullopt;
      }
      // Steps over the '#' so that the loop below does not stop on it at once. `start` stays on
      // it, so the word comes out as `#65`, not `65`.
      ++at_;
    }
    if (at_ == line_.size()) return std::nullopt;
    while (at_ < line_.size() && !blank(line_[at_]) && line_[at_] != '#') ++at_;
    // Moves only when a word is read, not over blanks or a comment, so that need() can point just
    // behind the last word.
    word_end_ = at_;
    return Token{line_.substr(start, at_ - start), static_cast<std::uint32_t>(start + 1)};
  }
  // The next word, which must be there; missing, it is reported just past the last word.
  Token need(std::string_view what, bool key = false) {
    if (auto t = next(key)) return *t;
    // at_ may already be past blanks or a comment here, hence word_end_: for `frame   # note` the
    // column is 6, right after `frame`.
    throw Fault{"missing " + std::string(what), static_cast<std::uint32_t>(word_end_ + 1)};
  }
  // Every record line has to end with this check, or with options(), which reads to the line's
  // end. A comment may still follow.
  void end() {
    if (const auto t = next()) throw Fault{"unexpected " + shown(t->text) + " after the record", t->column};
  }
  // A quoted field: '"', then bytes up to the next '"' with \\, \" and \xNN
  // escapes; at most `most` bytes, given back unescaped.
  std::string quoted(std::string_view what, std::size_t most) {
    while (at_ < line_.size() && blank(line_[at_])) ++at_;
    const auto column = [&](std::size_t at) { return static_cast<std::uint32_t>(at + 1); };
    // This field cannot go through next(), which would split it at a blank or a '#' inside the
    // quotes.
    if (at_ == line_.size() || line_[at_] != '"') {
      if (at_ == line_.size() || line_[at_] == '#')
        throw Fault{"missing " + std::string(what), column(word_end_)};
      throw Fault{std::string(what) + " must be in double quotes", column(at_)};
    }
    // Kept for faults of the field as a whole, no closing quote or too long; a bad byte or escape
    // is reported at its own column.
    const std::size_t open = at_++;
    std::string out;
    for (;;) {
      if (at_ == line_.size()) throw Fault{std::string(what) + " has no closing quote", column(open)};
      const char c = line_[at_];
      if (c == '"') break;
      if (c != '\\') {
        // A control byte stands only as an escape, as the writer puts it.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
          throw Fault{std::string(what) + R"( holds a control byte (write it \xNN))", column(at_)};
        // Bytes from 0x80 up come through here unchanged, so a name may hold plain UTF-8.
        out += c;
        ++at_;
      } else {
        // `rest` begins after the backslash, while the steps of 2 and 4 below count it: `\x41`
        // takes four bytes of the line and adds the one byte 'A'. from_chars must stop exactly
        // behind the second digit, so `\x4g` ends as a bad escape.
        const std::string_view rest = line_.substr(at_ + 1);
        unsigned value = 0;
        if (rest.starts_with('\\') || rest.starts_with('"')) {
          out += rest[0];
          at_ += 2;
        } else if (rest.size() >= 3 && rest[0] == 'x' &&
                   std::from_chars(rest.data() + 1, rest.data() + 3, value, 16).ptr == rest.data() + 3) {
          if (value == 0) throw Fault{std::string(what) + " holds a zero byte", column(at_)};
          out += static_cast<char>(value);
          at_ += 4;
        } else {
          throw Fault{"bad escape in " + std::string(what) + R"( (\\, \" or \x and two hex digits))",
                      column(at_)};
        }
      }
      // Checked after each byte added and on the unescaped length, so an escape counts as one byte
      // and `out` holds at most one byte over the limit. With a limit of 31, the 32nd byte is the
      // fault.
      if (out.size() > most)
        throw Fault{std::string(what) + " is longer than " + std::to_string(most) + " bytes", column(open)};
    }
    // Steps past the closing quote. Text directly behind it becomes the next word, which end()
    // then reports.
    word_end_ = ++at_;
    return out;
  }

 private:
  std::string_view line_;
  std::size_t at_ = 0;
  std::size_t word_end_ = 0;  // just past the last word read
};

// from_chars ignores the locale and takes `inf` and `nan` as numbers, so a caller that needs a
// finite value has to check the result itself.
double toDouble(const Token& t) {
  double v = 0.0;
  const char* end = t.text.data() + t.text.size();
  const auto [ptr, ec] = std::from_chars(t.text.data(), end, v);
  // Out of range counts only when the whole word was a number: `1e999` is too large, but `1e999x`
  // falls through to the bad number below.
  if (ptr == end && ec == std::errc::result_out_of_range) {
    throw Fault{shown(t.text) + " is too large or too small for a double", t.column};
  }
  if (ec != std::errc{} || ptr != end) throw Fault{"bad number " + shown(t.text), t.column};
  return v;
}

// A number field that must be finite: `what` names it in a message ("mouse position").
struct NumberField {
  std::string_view name;  // as the line's syntax names it: "x"
  std::string_view what;  // what it is: "mouse position"
};

double finite(Words& words, const NumberField& field) {
  const Token t = words.need(field.name);
  const double v = toDouble(t);
  if (!isFinite(v)) {
    throw Fault{std::string(field.what) + ' ' + std::string(field.name) + " is not finite: " + shown(t.text),
                t.column};
  }
  return v;
}

// The whole word must be digits of `base`. A sign is a bad number, as from_chars takes no minus
// for an unsigned type.
std::uint64_t toUnsigned(const Token& t, std::uint64_t max, int base = 10) {
  std::uint64_t v = 0;
  const char* end = t.text.data() + t.text.size();
  const auto [ptr, ec] = std::from_chars(t.text.data(), end, v, base);
  if (ptr != end || (ec != std::errc{} && ec != std::errc::result_out_of_range)) {
    throw Fault{"bad number " + shown(t.text), t.column};
  }
  // On overflow from_chars leaves v at 0, which would pass the comparison with max, so the error
  // code has to be asked as well.
  if (ec == std::errc::result_out_of_range || v > max) {
    throw Fault{shown(t.text) + " is above " + std::to_string(max), t.column};
  }
  return v;
}

// `0xNN`: modifier bits no name covers, one or two hex digits.
unsigned unnamedBits(const Token& t) {
  // The caller has checked that the word starts with `0x`, so there are two characters to skip.
  const std::string_view digits = t.text.substr(2);
  unsigned bits = 0;
  const char* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, bits, 16);
  if (digits.empty() || digits.size() > 2 || ec != std::errc{} || ptr != end) {
    throw Fault{"bad modifier bits " + shown(t.text) + " (0x and one or two hex digits)", t.column};
  }
  // Each named modifier has one way to be written. 0xC0 passes with both nameless bits, 0x41 is
  // refused because its lowest bit has a name, and 0 would say nothing.
  if (bits == 0 || (bits & key_mods_all) != 0) {
    throw Fault{"modifier bits " + shown(t.text) +
                    " must be bits without a name (0x40, 0x80); the others are written by name",
                t.column};
  }
  return bits;
}

// MODS: modifier names (any case) and 0xNN bits, joined by '+', no bit twice.
KeyMods toMods(const Token& t) {
  unsigned mods = 0;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t plus = t.text.find('+', begin);
    // When no '+' is left, npos as the length takes the rest of the word. The column moves with
    // the part: in `shift+foo`, `foo` is reported six columns after the word's start.
    const Token part{t.text.substr(begin, plus == std::string_view::npos ? plus : plus - begin),
                     static_cast<std::uint32_t>(t.column + begin)};
    unsigned bits = 0;
    if (const std::optional<KeyMods> flag = modifierFromName(part.text)) {
      bits = static_cast<unsigned>(*flag);
    } else if (part.text.size() >= 2 && part.text[0] == '0' && (part.text[1] == 'x' || part.text[1] == 'X')) {
      bits = unnamedBits(part);
    } else if (part.text.empty()) {
      // Comes from `mods=` with nothing behind it, from a '+' at either end and from two in a row.
      throw Fault{"empty modifier in " + shown(t.text) + " (modifiers are joined by '+', like shift+ctrl)",
                  part.column};
    } else {
      throw Fault{"unknown modifier " + shown(part.text) +
                      " (the modifiers are shift, ctrl, alt, super, caps_lock and num_lock, and 0xNN for "
                      "bits without a name)",
                  part.column};
    }
    // Compares bits, not spellings, so `0xC0+0x40` is a repeat too.
    if ((mods & bits) != 0) throw Fault{"modifier " + shown(part.text) + " given twice", part.column};
    mods |= bits;
    if (plus == std::string_view::npos) return static_cast<KeyMods>(mods);
    begin = plus + 1;
  }
}

// name=value words after a record's fixed fields.
template <class Apply>
void options(Words& words, std::initializer_list<std::string_view> names, Apply apply) {
  // One bit for each entry of `names`, by its place in the list, so a list may have at most 32
  // names.
  std::uint32_t seen = 0;
  while (const auto t = words.next()) {
    const std::size_t eq = t->text.find('=');
    bool known = false;
    for (std::size_t i = 0; i < names.size() && eq != std::string_view::npos; ++i) {
      if (t->text.substr(0, eq) != names.begin()[i]) continue;
      if ((seen & (1U << i)) != 0) throw Fault{std::string(names.begin()[i]) + " given twice", t->column};
      seen |= 1U << i;
      known = true;
      // `apply` gets the name's place in the list and the value with its own column: for
      // `mods=shift` at column 10 that is 15. An empty value is passed on, and the value's parser
      // refuses it.
      apply(i, Token{t->text.substr(eq + 1), static_cast<std::uint32_t>(t->column + eq + 1)});
    }
    // A word without '=' ends up here as well, because the loop above does not run for it.
    if (!known) throw Fault{"unknown word " + shown(t->text), t->column};
  }
}

// Why `t` names no key.
Fault badKey(const Token& t) {
  // Called once keyFromName has refused the word; what follows only picks the message that fits
  // best.
  if (!t.text.starts_with('#')) return {"unknown key " + shown(t.text), t.column};
  const std::string_view digits = t.text.substr(1);
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return {
        shown(t.text) + " is not a key name or code (a key code is '#' and one to three digits, below 512)",
        t.column};
  }
  // Skips leading zeros but keeps the last digit: for `#0000` the search finds nothing, npos loses
  // to size - 1, and the code is `0`.
  const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size() - 1);
  const std::string_view code = digits.substr(first);
  // Three digits against three digits compare as text just as they do as numbers. `#0512` becomes
  // `512` and is too high, while `#0065` becomes `65` and goes on to the message about too many
  // digits.
  if (code.size() > 3 || (code.size() == 3 && code >= "512")) {
    return {"key code " + (code.size() > 12 ? std::string(code.substr(0, 12)) + "..." : std::string(code)) +
                " is not below 512",
            t.column};
  }
  return {shown(t.text) + " has more than three digits (a key code is '#' and one to three digits, like #" +
              std::string(code) + ")",
          t.column};
}

// A field that names one of a set, looked up by `from_name`; the column is the field's.
template <class FromName>
auto named(Words& words, std::string_view what, FromName from_name, std::string_view choices) {
  const Token t = words.need(what);
  const auto value = from_name(t.text);
  if (!value)
    throw Fault{"unknown " + std::string(what) + ' ' + shown(t.text) + " (" + std::string(choices) + ')',
                t.column};
  // The column goes along so that padEvent can point at the field if the value is refused later.
  return std::pair{*value, t.column};
}

InputEvent keyEvent(InputEventTag tag, Words& words) {
  // `true` lets a word begin with '#', so `#65` is read as a key here and not as a comment.
  const Token name = words.need("key", true);
  const std::optional<Key> key = keyFromName(name.text);
  if (!key) throw badKey(name);
  KeyEventData d{.key = *key};
  // `i` follows the order of the list: 0 is the scancode, 1 the modifiers. Changing the list means
  // changing the branches. A field left out keeps its default.
  options(words, {"scancode", "mods"}, [&](std::size_t i, const Token& v) {
    if (i == 0) {
      d.scancode = static_cast<std::uint32_t>(toUnsigned(v, std::numeric_limits<std::uint32_t>::max()));
    } else {
      d.mods = toMods(v);
    }
  });
  return tag == InputEventTag::key_press     ? InputEvent::keyPress(d)
         : tag == InputEventTag::key_release ? InputEvent::keyRelease(d)
                                             : InputEvent::keyRepeat(d);
}

// Four finite numbers that end the line, as a move or a scroll has.
std::array<double, 4> fourNumbers(Words& words, const std::array<NumberField, 4>& fields) {
  std::array<double, 4> v{};
  // Read from left to right, so the first bad field is the one reported and `fields` must stand in
  // the order of the line.
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = finite(words, fields[i]);
  words.end();
  return v;
}

constexpr NumberField position_x{"x", "mouse position"};
constexpr NumberField position_y{"y", "mouse position"};

InputEvent event(InputEventTag tag, Words& words) {
  switch (tag) {
    case InputEventTag::key_press:
    case InputEventTag::key_release:
    case InputEventTag::key_repeat: return keyEvent(tag, words);
    case InputEventTag::mouse_move: {
      const auto [x, y, dx, dy] =
          fourNumbers(words, {position_x, position_y, {"dx", "mouse movement"}, {"dy", "mouse movement"}});
      return InputEvent::mouseMove({.x = x, .y = y, .dx = dx, .dy = dy});
    }
    case InputEventTag::mouse_press:
    case InputEventTag::mouse_release: {
      const auto [button, column] = named(words, "mouse button", mouseButtonFromName,
                                          "mouse_left, mouse_right, mouse_middle, mouse_4 ... mouse_8");
      MouseButtonData d{.button = button};
      d.x = finite(words, position_x);
      d.y = finite(words, position_y);
      options(words, {"mods"}, [&](std::size_t, const Token& v) { d.mods = toMods(v); });
      return tag == InputEventTag::mouse_press ? InputEvent::mousePress(d) : InputEvent::mouseRelease(d);
    }
    case InputEventTag::mouse_scroll: {
      const auto [x_offset, y_offset, x, y] = fourNumbers(
          words,
          {NumberField{"x_offset", "scroll offset"}, {"y_offset", "scroll offset"}, position_x, position_y});
      return InputEvent::mouseScroll({.x_offset = x_offset, .y_offset = y_offset, .x = x, .y = y});
    }
    // Leaves the switch for the code point below; the other tags have returned by then.
    case InputEventTag::char_input: break;
  }
  const Token cp = words.need("code point");
  // Allows one to six digits after `U+`, so the value stays below 2^24 and the limit given to
  // toUnsigned is not reached. `U+41` is 'A'; `U+D800`, a surrogate, passes here and is refused as
  // no scalar value.
  if (!cp.text.starts_with("U+") || cp.text.size() < 3 || cp.text.size() > 8) {
    throw Fault{"bad code point " + shown(cp.text) + " (U+ and hex digits)", cp.column};
  }
  const auto value =
      static_cast<std::uint32_t>(toUnsigned({cp.text.substr(2), cp.column + 2}, 0xFFFFFFFF, 16));
  if (!isScalarValue(value)) throw Fault{shown(cp.text) + " is not a Unicode scalar value", cp.column};
  words.end();
  return InputEvent::charInput(value);
}

bool sameWord(std::string_view a, std::string_view b) {
  // Folds ASCII letters only, so the locale has no say in it.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // The lengths go first: std::equal is given no end for `b` and would read past a shorter one.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// A gamepad line of kind `kind`, checked against the slots of `connected`.
GamepadEvent padEvent(GamepadEventKind kind, Words& words, std::uint8_t connected) {
  GamepadEvent e{.kind = kind};
  const Token slot = words.need("slot");
  e.slot = static_cast<std::uint8_t>(toUnsigned(slot, gamepad_slots - 1));
  // Starts at the slot, which is what a taken or empty slot is about, and moves to the button or
  // the axis value when that is what padFault will refuse.
  std::uint32_t column = slot.column;  // of the field a refusal names
  switch (kind) {
    case GamepadEventKind::connected: {
      const auto family = [](std::string_view name) -> std::optional<std::uint8_t> {
        // The place in family_names is the number stored in the event, so the order of that table
        // matters.
        for (std::size_t f = 0; f < family_names.size(); ++f)
          if (sameWord(family_names[f], name)) return static_cast<std::uint8_t>(f);
        return std::nullopt;
      };
      e.code = named(words, "gamepad family", family, "other, xbox, playstation, nintendo").first;
      // At most 31 bytes, none of them zero, as the pads take a name.
      const std::string name = words.quoted("gamepad name", gamepad_name_size - 1);
      // The length limit leaves at least the last byte of the array unwritten.
      std::copy(name.begin(), name.end(), e.name.begin());
      break;
    }
    case GamepadEventKind::disconnected: break;
    case GamepadEventKind::button_down:
    case GamepadEventKind::button_up: {
      const auto [button, at] =
          named(words, "gamepad button", gamepadButtonFromName, "pad_south, pad_east ... pad_dpad_left");
      e.code = static_cast<std::uint8_t>(button);
      // A trigger button has a name and is found, but an event may not carry it; padFault refuses
      // it below.
      if (e.code >= gamepad_event_button_count) column = at;
      break;
    }
    case GamepadEventKind::axis_moved: {
      const auto axis = named(words, "gamepad axis", gamepadAxisFromName,
                              "left_stick_x, left_stick_y, right_stick_x, right_stick_y, left_trigger, "
                              "right_trigger")
                            .first;
      e.code = static_cast<std::uint8_t>(axis);
      const Token value = words.need("axis value");
      const char* end = value.text.data() + value.text.size();
      // Read straight as a float, so the range is a float's: `1e39` would fit a double but is too
      // large here. `nan` and `inf` are read and left to padFault.
      const auto [ptr, ec] = std::from_chars(value.text.data(), end, e.value);
      if (ptr != end || (ec != std::errc{} && ec != std::errc::result_out_of_range))
        throw Fault{"bad number " + shown(value.text), value.column};
      if (ec == std::errc::result_out_of_range)
        throw Fault{shown(value.text) + " is too large or too small for a float", value.column};
      if (padValueFault(axis, e.value) != PadFault::none) column = value.column;
      break;
    }
  }
  words.end();
  // Comes after words.end(), so a stray word is reported before a refused event.
  if (const PadFault f = padFault(e, connected); f != PadFault::none) {
    std::string what(pad_fault_text[static_cast<std::size_t>(f)]);
    // Relies on the order of PadFault: the faults about whether the slot is in use come last, and
    // their text needs the number, as in "gamepad slot already holds a pad: 2".
    if (f >= PadFault::taken) what += ": " + std::to_string(e.slot);
    throw Fault{what, column};
  }
  return e;
}

// The record on one line (not blank, not a comment), in a text of format
// `version` whose slots of `connected` hold pads.
Record record(const Token& word, Words& words, std::uint32_t version, std::uint8_t connected) {
  Record r;
  if (const auto* pad = std::find(pad_words.begin(), pad_words.end(), word.text); pad != pad_words.end()) {
    if (version < 2) {
      throw Fault{"gamepad lines need the header " + quoteForMessage(textHeader(2)) +
                      " (this text has version " + std::to_string(version) + ")",
                  word.column};
    }
    r.kind = RecordKind::pad_event;
    // The place in pad_words is the event kind. padEvent ends the line itself, so this branch
    // returns without the end() below.
    r.pad = padEvent(static_cast<GamepadEventKind>(pad - pad_words.begin()), words, connected);
    return r;
  }
  if (word.text == "frame") {
    r.kind = RecordKind::frame;
    const Token t = words.need("frame time");
    // Not read with finite(), because a frame time may not be negative either and has one message
    // for both.
    r.dt = toDouble(t);
    if (!codec::isFrameTime(r.dt))
      throw Fault{"frame time must be finite and not negative: " + shown(t.text), t.column};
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
    // The place in event_words is the event's tag, so the two must keep the same order.
    std::size_t tag = 0;
    while (tag < event_words.size() && event_words[tag] != word.text) ++tag;
    if (tag == event_words.size()) throw Fault{"unknown word " + shown(word.text), word.column};
    r.kind = RecordKind::event;
    r.event = event(static_cast<InputEventTag>(tag), words);
    // The numbers have been checked field by field with their own columns. This asks the rule for
    // whole events as well, and can point only at the record's first word.
    if (const std::string_view why = refusalReason(r.event); !why.empty())
      throw Fault{std::string(why), word.column};
  }
  // Events have already read their line to the end; a second call finds nothing and does no harm.
  words.end();
  return r;
}

// The header's version.
std::uint32_t checkHeader(const Token& word, Words& words) {
  // The part of the header before its space; the version behind it is read as a number, so other
  // known versions are accepted.
  constexpr std::string_view name = recording_text_header.substr(0, recording_text_header.find(' '));
  if (word.text != name) {
    throw Fault{"expected " + quoteForMessage(recording_text_header) + " before the first record",
                word.column};
  }
  const Token version = words.need("version");
  const std::uint64_t v = toUnsigned(version, std::numeric_limits<std::uint32_t>::max());
  if (v == 0 || v > recording_version) {
    throw Fault{"text version " + std::to_string(v) + " is not one this reader knows", version.column};
  }
  words.end();
  return static_cast<std::uint32_t>(v);
}

}  // namespace

std::string textHeader(std::uint32_t version) {
  const std::string_view name = recording_text_header.substr(0, recording_text_header.find(' '));
  // Version 0 is written as the version without pads, since checkHeader takes no 0.
  return std::string(name) + ' ' + std::to_string(version == 0 ? recording_version_without_pads : version);
}

void putQuotedBytes(std::string& out, std::string_view bytes) {
  // Writes what Words::quoted reads back, but not the quotes around it. Bytes outside printable
  // ASCII become escapes, so the two bytes C3 A9 come out as `\xc3\xa9`. A zero byte becomes
  // `\x00`, which quoted() refuses.
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      constexpr std::string_view hex = "0123456789abcdef";
      out += "\\x";
      out += hex[b >> 4U];
      out += hex[b & 0xFU];
    }
  }
}

// Pieces may be cut anywhere, even within a word: what follows the last '\n' waits in partial_ for
// the next piece. After a fault the packer takes nothing more, and finish() gives the same fault
// again.
bool TextPacker::feed(std::string_view piece) {
  if (error_) return false;
  try {
    while (!piece.empty()) {
      const std::size_t newline = piece.find('\n');
      const std::string_view part = piece.substr(0, newline);
      // Checked before anything is appended, so partial_ stays within the limit even when no '\n'
      // ever comes.
      if (partial_.size() + part.size() > recording_text_line_max) tooLong();
      if (newline == std::string_view::npos) {
        partial_ += part;
        return true;
      }
      piece.remove_prefix(newline + 1);
      // A line that lies whole in the piece is parsed in place, without a copy.
      if (partial_.empty()) {
        line(part);
      } else {
        partial_ += part;
        line(partial_);
        partial_.clear();
      }
      // The encoder's calls in line() return nothing that is looked at, so its state is asked
      // after each line, while the line number still fits.
      if (encoder_ && !encoder_->ok()) throw Fault{"out of memory", 1};
    }
  } catch (const Fault& fault) {
    // frames_ counts the frames already ended, so the fault lies in the one after them.
    error_ = ReadError{
        .what = fault.what, .line = std::max(line_no_, 1U), .column = fault.column, .frame = frames_ + 1};
    return false;
  }
  return true;
}

std::optional<ReadError> TextPacker::finish() {
  if (!partial_.empty()) feed("\n");  // the last line, which had no line end
  if (error_) return error_;
  // An empty text gets here with line_no_ still 0, as does one of blank lines and comments with a
  // higher count; the reported line is at least 1.
  if (!header_) {
    return ReadError{
        .what = "expected " + quoteForMessage(recording_text_header) + " before the first record",
        .line = std::max(line_no_, 1U),
        .column = 1,
        .frame = 1};
  }
  // Not 0 when records follow the last frame line. The error names the first of them and is marked
  // truncated, which sets a text that stops early apart from a malformed one.
  if (open_line_ != 0) {
    return ReadError{.what = "the records from here on have no frame line after them",
                     .line = open_line_,
                     .column = 1,
                     .frame = frames_ + 1,
                     .truncated = true};
  }
  // header_ is set right after the encoder is made, so past the check above encoder_ holds one.
  if (!encoder_->ok())
    return ReadError{.what = "out of memory", .line = line_no_, .column = 1, .frame = frames_ + 1};
  return std::nullopt;
}

void TextPacker::tooLong() {
  // line() does not run for this line, so it is counted here; otherwise the fault would name the
  // line before.
  ++line_no_;
  throw Fault{"line is longer than " + std::to_string(recording_text_line_max) + " bytes",
              static_cast<std::uint32_t>(recording_text_line_max + 1)};
}

void TextPacker::line(std::string_view text) {
  ++line_no_;
  // Columns on this line are then counted from behind the mark.
  if (line_no_ == 1 && text.starts_with("\xEF\xBB\xBF"))
    text.remove_prefix(3);  // a byte order mark some editors write
  Words words(text);
  const auto word = words.next();
  // Blank lines and comments count as lines but do nothing else, so they may also stand before the
  // header.
  if (!word) return;
  if (!header_) {
    version_ = checkHeader(*word, words);
    encoder_.emplace(*sink_, version_);
    header_ = true;
    return;
  }
  const Record r = record(*word, words, version_, pads_);
  switch (r.kind) {
    case RecordKind::event:
      // Each event can be finite by itself and the sum still not: two moves with a dx of 1e308 in
      // one frame are refused at the second.
      if (const std::string_view why = sums_.add(r.event); !why.empty())
        throw Fault{std::string(why), word->column};
      encoder_->event(r.event);
      break;
    case RecordKind::pad_event:
      encoder_->padEvent(r.pad);
      // The next line is checked against this. padsAfter needs an event that padFault has passed,
      // and padEvent has seen to that.
      pads_ = padsAfter(r.pad, pads_);
      break;
    case RecordKind::focus_loss: encoder_->focusLoss(); break;
    case RecordKind::max_events: encoder_->maxEvents(r.max_events); break;
    case RecordKind::refused: encoder_->refused(r.refused); break;
    case RecordKind::frame:
      encoder_->frame(r.dt);
      // The sums belong to one frame; without the reset, a long text could be refused for movement
      // spread over many frames.
      sums_ = {};
      ++frames_;
      open_line_ = 0;
      return;
  }
  // Keeps the first record since the last frame line, not the latest. The frame case returns
  // before this, so a frame line opens nothing.
  if (open_line_ == 0) open_line_ = line_no_;
}

}  // namespace tovra_input::codec

namespace tovra_input {

// Appends to `out`, and only once the whole text has packed; on a fault `out` is left as it was.
std::optional<ReadError> recordingFromText(std::string_view text, std::vector<std::uint8_t>& out) {
  RecordingBuffer buffer;
  std::optional<ReadError> error;
  {
    codec::TextPacker packer(buffer);
    // The result can be ignored, because finish() returns the fault that feed kept.
    packer.feed(text);
    error = packer.finish();
  }
  if (error) return error;
  out.insert(out.end(), buffer.bytes.begin(), buffer.bytes.end());
  return std::nullopt;
}

}  // namespace tovra_input
