// The text form written from the binary form.
#include <tovra_input/recording_text.hpp>

#include <tovra_input/names.hpp>

#include <bit>
#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "reader.hpp"
#include "text_packer.hpp"

namespace tovra_input {
namespace {

// Keeps subnormal values while it lives. A program linked with -ffast-math
// starts with them flushed to zero (FTZ and DAZ), and the standard library's
// to_chars then tests a subnormal equal to 0 and writes "0".
class KeepSubnormals {
 public:
  // The whole register is saved but only the flush bits are cleared, so the rounding mode and
  // exception masks stay as the program set them.
  KeepSubnormals() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    saved_ = _mm_getcsr();
    _mm_setcsr(saved_ & ~flush_bits);
#elif defined(__aarch64__)
    asm volatile("mrs %0, fpcr" : "=r"(saved_));
    asm volatile("msr fpcr, %0" : : "r"(saved_ & ~flush_bits));
#endif
  }
  // Puts back the full saved value, so flushing resumes if it was on; on x86 this also drops the
  // exception flags raised in between.
  ~KeepSubnormals() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(saved_);
#elif defined(__aarch64__)
    asm volatile("msr fpcr, %0" : : "r"(saved_));
#endif
  }
  // A copy would restore the register a second time, perhaps after something else had changed it.
  KeepSubnormals(const KeepSubnormals&) = delete;
  KeepSubnormals& operator=(const KeepSubnormals&) = delete;
  KeepSubnormals(KeepSubnormals&&) = delete;
  KeepSubnormals& operator=(KeepSubnormals&&) = delete;

 private:
#if defined(__x86_64__) || defined(__i386__)
  static constexpr unsigned flush_bits = 0x8040;  // MXCSR's FTZ and DAZ
  unsigned saved_ = 0;
#elif defined(__aarch64__)
  static constexpr std::uint64_t flush_bits = std::uint64_t{1} << 24;  // FPCR's FZ
  std::uint64_t saved_ = 0;
#endif
};

void putDouble(std::string& out, double v) {
  std::optional<KeepSubnormals> keep;
  // The guard is built only for a subnormal, sparing other values the register writes, and it
  // lives in the optional until the function returns, after to_chars has run.
  if (codec::isSubnormal(v)) keep.emplace();
  char text[32];
  // Without a precision, to_chars writes the shortest text that reads back as the same double. The
  // longest, such as -2.2250738585072014e-308, takes 24 characters, so 32 suffice and the error
  // code is not looked at.
  auto* const end = std::to_chars(text, text + sizeof text, v).ptr;
  out.append(text, end);
}

void putUnsigned(std::string& out, std::uint64_t v) {
  // The largest value, 18446744073709551615, has 20 digits.
  char text[24];
  auto* const end = std::to_chars(text, text + sizeof text, v).ptr;
  out.append(text, end);
}

// Puts a space before each value, so callers add no separator of their own.
void putDoubles(std::string& out, std::initializer_list<double> values) {
  for (const double v : values) {
    out += ' ';
    putDouble(out, v);
  }
}

void putMods(std::string& out, KeyMods mods) {
  if (mods == KeyMods::none) return;
  out += " mods=";
  out += modifiersText(mods);
}

void putEvent(std::string& out, const InputEvent& e) {
  out += codec::event_words[static_cast<std::size_t>(e.tag())];
  if (const KeyEventData* k = e.keyData()) {
    out += ' ';
    out += keyText(k->key);
    // A scancode of 0 is left out, as are empty modifiers in putMods.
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
    // Reached once the four other accessors have returned null, so the codepoint is dereferenced
    // unchecked. 0x41 gives " U+0041" and 0x1F600 gives " U+1F600"; even eight hex digits need
    // just 12 bytes with the terminator.
    char text[16];
    std::snprintf(text, sizeof text, " U+%04X", static_cast<unsigned>(*e.codepoint()));
    out += text;
  }
}

void putPadEvent(std::string& out, const GamepadEvent& e) {
  out += codec::pad_words[static_cast<std::size_t>(e.kind) % codec::pad_words.size()];
  out += ' ';
  putUnsigned(out, e.slot);
  // The meaning of e.code depends on the kind: a family index, a button or an axis.
  switch (e.kind) {
    case GamepadEventKind::connected: {
      out += ' ';
      out += codec::family_names[e.code % codec::family_names.size()];
      out += " \"";
      codec::putQuotedBytes(out, {e.name.data(), codec::nameLength(e.name)});
      out += '"';
      break;
    }
    case GamepadEventKind::disconnected: break;
    case GamepadEventKind::button_down:
    case GamepadEventKind::button_up:
      out += ' ';
      out += gamepadButtonName(static_cast<GamepadButton>(e.code));
      break;
    case GamepadEventKind::axis_moved: {
      out += ' ';
      out += gamepadAxisName(static_cast<GamepadAxis>(e.code));
      out += ' ';
      std::optional<KeepSubnormals> keep;
      // Tests the exponent bits as an integer, since a float comparison could itself treat a
      // subnormal as 0. 1.0f is 0x3F800000 and leaves a nonzero result; 1e-40f leaves 0. Zero also
      // passes, at the cost of the register writes alone.
      if ((std::bit_cast<std::uint32_t>(e.value) & 0x7F80'0000U) == 0) keep.emplace();
      char text[32];
      auto* const end = std::to_chars(text, text + sizeof text, e.value).ptr;
      out.append(text, end);
      break;
    }
  }
}

void putRecord(std::string& out, const Record& r) {
  switch (r.kind) {
    case RecordKind::pad_event: putPadEvent(out, r.pad); break;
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

}  // namespace

// Appends to out without clearing it. On an error, out still receives the whole frames read before
// it.
std::optional<ReadError> recordingToText(std::span<const std::uint8_t> recording, std::string& out) {
  return recordingToText(recording, [&](std::string_view piece) { out += piece; });
}

// The view given to write points into a buffer that is reused, so write must use or copy it before
// returning. Pieces may already have been handed on when an error is returned.
std::optional<ReadError> recordingToText(std::span<const std::uint8_t> recording,
                                         const std::function<void(std::string_view)>& write) {
  // Checked only at a frame's end, so a piece can be longer: 65,500 bytes plus a 200-byte frame go
  // out as 65,700.
  constexpr std::size_t piece_size = 1 << 16;  // whole frames gathered up to this before they are handed on
  std::string text;                            // whole frames not yet handed on
  std::uint32_t version = 0;                   // the header's, known before the first record
  std::size_t whole = 0;                       // text's length up to the last frame line
  bool headed = false;                         // the header line is in
  // Runs from each callback because version is filled in by readRecords; only the first call adds
  // the line.
  const auto head = [&] {
    if (std::exchange(headed, true)) return;
    text += codec::textHeader(version);
    text += '\n';
    // Counts the header as finished text, so the final resize keeps it even if no frame ends.
    whole = text.size();
  };
  std::optional<ReadError> error = codec::readRecords(
      recording,
      [&](const InputEvent& e) {
        head();
        putRecord(text, {.kind = RecordKind::event, .event = e});
      },
      [&](const GamepadEvent& e) {
        head();
        putRecord(text, {.kind = RecordKind::pad_event, .pad = e});
      },
      [&](const codec::Step& s) {
        head();
        // Both fields get the same value; putRecord reads the one that s.kind selects, or neither
        // for focus_loss.
        putRecord(text, {.kind = s.kind, .max_events = s.value, .refused = s.value});
      },
      [&](double dt) {
        head();
        putRecord(text, {.kind = RecordKind::frame, .dt = dt});
        // The frame line closes its frame, so the event lines before it now count as whole too.
        whole = text.size();
        if (whole >= piece_size) {
          write(text);
          text.clear();
          whole = 0;
        }
      },
      &version);
  // If the last frame line ended at 120 and a 30-byte event line followed, text shrinks from 150
  // to 120.
  text.resize(whole);  // the lines of a frame that did not end
  // Input that gave no records still yields a header line.
  if (!headed) head();
  if (!text.empty()) write(text);
  return error;
}

}  // namespace tovra_input
