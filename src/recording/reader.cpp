#include "reader.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>

namespace tovra_input::codec {
namespace {

// What is wrong with a record; named only once one is found.
enum class Fault : std::uint8_t {
  none = 0,
  past_block = 1,
  long_number = 2,
  key_code = 3,
  scancode = 4,
  button = 5,
  not_finite = 6,
  marker = 7,
  whole_range = 8,
  fraction_range = 9,
  code_point = 10,
  max_events = 11,
  refused = 12,
  move_sum = 13,
  scroll_sum = 14,
  frame_time = 15,
  bad_op = 16,
  changed = 17,
  pad = 18,           // value: the PadFault, and the number at fault shifted left by 8
  unknown_kind = 19,  // value: the first byte
};

// The reserved-bits message's name for each record kind.
constexpr std::array<const char*, op_pad + 1> kind_names{
    "key",        "key",   "key",        "mouse_move", "mouse button", "mouse button", "mouse_scroll",
    "char_input", "frame", "focus loss", "max_events", "refused",      "gamepad"};

std::string describeFault(Fault fault, std::uint64_t value) {
  const std::string v = std::to_string(value);
  switch (fault) {
    case Fault::none:
    case Fault::past_block: return "record runs past the end of its block";
    case Fault::long_number: return "number does not fit 64 bits";
    case Fault::key_code: return "key code " + v + " is 512 or more";
    case Fault::scancode: return "scancode does not fit 32 bits";
    case Fault::button: return "mouse button " + v + " is above 7";
    case Fault::not_finite: return "mouse value is not finite";
    case Fault::marker:
      return "bad number marker " + v + " (1 is raw doubles, 3 to 17 are fractions of 1/2 to 1/256)";
    case Fault::whole_range: return "whole number out of range";
    case Fault::fraction_range: return "fraction out of range";
    case Fault::code_point: return "code point " + v + " is not a Unicode scalar value";
    case Fault::max_events: return "max_events does not fit 32 bits";
    case Fault::refused: return "refused count " + v + " is not from 1 to 4294967295";
    case Fault::move_sum: return "mouse movement sum of the frame is not finite";
    case Fault::scroll_sum: return "mouse scroll sum of the frame is not finite";
    case Fault::frame_time: return "frame time is negative or not finite";
    case Fault::bad_op: {
      const std::uint64_t kind = value & op_kind_mask;
      if (kind >= kind_names.size()) return "unknown record kind " + std::to_string(kind);
      return std::string("reserved bits set in a ") + kind_names[kind] + " record";
    }
    case Fault::pad: {
      const auto f = static_cast<PadFault>(value & 0xFF);
      std::string what(pad_fault_text[static_cast<std::size_t>(f) % pad_fault_text.size()]);
      if (f == PadFault::name_zero) {
        what += " at byte " + std::to_string(value >> 8);
      } else if (f <= PadFault::axis || f >= PadFault::taken) {
        what += ": " + std::to_string(value >> 8);
      }
      return what;
    }
    case Fault::unknown_kind:
      return "unknown record kind " + std::to_string(value & op_kind_mask) +
             ((value & op_kind_mask) == op_pad ? " (gamepad records come with format version 2)" : "");
    case Fault::changed: break;
  }
  return "the recording changed after its check";
}

// Either beyond 2^53 in size, by one unsigned comparison each: a value a
// wrapping step made must not overflow a signed sum here either.
constexpr bool outOfRange(std::int64_t a, std::int64_t b) noexcept {
  constexpr auto offset = static_cast<std::uint64_t>(safe_max);
  return static_cast<std::uint64_t>(a) + offset > 2 * offset ||
         static_cast<std::uint64_t>(b) + offset > 2 * offset;
}

// base * 2^k + by, in unsigned arithmetic: a step out of range must not
// overflow a signed sum before the range check refuses it.
constexpr std::int64_t step(std::int64_t base, int k, std::int64_t by) noexcept {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(base) << k) + static_cast<std::uint64_t>(by));
}

// The most bytes one record's reading can take, however damaged: a move of
// two fraction pairs of ten-byte numbers.
constexpr std::size_t record_read_max = 61;
// Reads without a bound check of their own where at least this much is left.
constexpr std::size_t unbounded_slack = 64;
static_assert(record_read_max <= unbounded_slack);

// The rest of a number longer than one byte, read out of line. It takes and
// gives back the place by value, so the caller's reader stays in registers.
struct LongVarint {
  std::uint64_t value = 0;
  std::size_t at = 0;         // where the number ends
  Fault fault = Fault::none;  // the first, if any
};
template <bool bounded>
[[gnu::noinline]] LongVarint longVarint(const std::uint8_t* data, std::size_t at, std::size_t end,
                                        std::uint64_t v) noexcept {
  LongVarint r{.value = v & 0x7F};
  const auto fault = [&](Fault f) {
    if (r.fault == Fault::none) r.fault = f;
  };
  for (unsigned shift = 7; shift < 64; shift += 7) {
    std::uint8_t b = 0;
    if (!bounded || at < end) {
      b = data[at++];
    } else {
      fault(Fault::past_block);
    }
    if (shift == 63 && b > 1) fault(Fault::long_number);
    r.value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if (b < 0x80) {
      r.at = at;
      return r;
    }
  }
  fault(Fault::long_number);
  r.at = at;
  return r;
}

// Reads one block's records through locals, away from the stores into the
// chunk that could alias members. Bounded, a read past the block gives zeros
// and the fault; unbounded, reads may pass the block (never the bytes: the
// caller leaves enough slack), which the caller finds after the record. The
// first fault is kept.
template <bool bounded>
class In {
 public:
  In(const std::uint8_t* data, std::size_t at, std::size_t end) noexcept : data_(data), at_(at), end_(end) {}
  [[nodiscard]] std::size_t at() const noexcept { return at_; }
  void rewind(std::size_t at) noexcept { at_ = at; }
  [[nodiscard]] bool bad() const noexcept { return fault_ != Fault::none; }
  [[nodiscard]] Fault fault() const noexcept { return fault_; }
  [[nodiscard]] std::uint64_t value() const noexcept { return value_; }

  [[gnu::always_inline]] void fault(Fault f, std::uint64_t value = 0) noexcept {
    if (fault_ != Fault::none) return;
    fault_ = f;
    value_ = value;
  }

  [[gnu::always_inline]] std::uint8_t byte() noexcept {
    if (!bounded || at_ < end_) return data_[at_++];
    fault(Fault::past_block);
    return 0;
  }
  [[gnu::always_inline]] std::uint64_t varint() noexcept {
    std::uint64_t v = byte();
    if (v < 0x80) return v;  // most numbers take one byte
    const LongVarint r = longVarint<bounded>(data_, at_, end_, v);
    at_ = r.at;
    if (r.fault != Fault::none) fault(r.fault);
    return r.value;
  }
  [[gnu::always_inline]] double raw() noexcept {
    if (bounded && end_ - at_ < 8) {
      fault(Fault::past_block);
      at_ = end_;
      return 0.0;
    }
    std::uint64_t bits = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&bits, data_ + at_, sizeof bits);
    } else {
      for (std::size_t i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(data_[at_ + i]) << (8 * i);
    }
    at_ += 8;
    return std::bit_cast<double>(bits);
  }
  // A pair as the encoder writes it, stepping from `base_a` and `base_b`,
  // which it replaces with the bases for the next pair. Bases stay within
  // 2^53, so a step beyond 2^54 for whole numbers or 2^62 for fractions
  // lands out of range too, also where the sum wraps: one range check
  // covers both.
  [[gnu::always_inline]] void pair(double& a, double& b, std::int64_t& base_a,
                                   std::int64_t& base_b) noexcept {
    const std::uint64_t head = varint();
    if ((head & 1) == 0) {  // whole numbers, the usual case
      base_a = step(base_a, 0, unzigzag(head >> 1));
      base_b = step(base_b, 0, unzigzag(varint()));
      if (outOfRange(base_a, base_b)) fault(Fault::whole_range);
      a = static_cast<double>(base_a);
      b = static_cast<double>(base_b);
      return;
    }
    if (head == 1) {
      a = raw();
      b = raw();
      // Mouse values are the only pairs: raw ones must be finite for handleEvent to apply them.
      if (!isFinite(a) || !isFinite(b)) fault(Fault::not_finite);
      base_a = integerBase(a);
      base_b = integerBase(b);
      return;
    }
    fraction(head, a, b, base_a, base_b);
  }
  [[gnu::always_inline]] void fraction(std::uint64_t head, double& a, double& b, std::int64_t& base_a,
                                       std::int64_t& base_b) noexcept {
    int k = static_cast<int>(head >> 1 & 0xF);
    if (head >> 1 > fraction_bits_max) {
      fault(Fault::marker, head);
      k = 1;
    }
    const std::int64_t scaled_a = step(base_a, k, unzigzag(varint()));
    const std::int64_t scaled_b = step(base_b, k, unzigzag(varint()));
    if (outOfRange(scaled_a, scaled_b)) fault(Fault::fraction_range);
    // Exact: a safe integer over a power of two.
    a = static_cast<double>(scaled_a) * fraction_unscale[static_cast<std::size_t>(k)];
    b = static_cast<double>(scaled_b) * fraction_unscale[static_cast<std::size_t>(k)];
    base_a = scaled_a >> k;  // rounded down
    base_b = scaled_b >> k;
  }
  [[gnu::always_inline]] void zeroBasedPair(double& a, double& b) noexcept {
    std::int64_t base_a = 0;
    std::int64_t base_b = 0;
    pair(a, b, base_a, base_b);
  }

 private:
  const std::uint8_t* data_;
  std::size_t at_;
  std::size_t end_;
  Fault fault_ = Fault::none;
  std::uint64_t value_ = 0;
};

constexpr std::uint32_t u32_max = std::numeric_limits<std::uint32_t>::max();

// A gamepad record, read past its first byte.
struct PadRead {
  GamepadEvent event;
  std::size_t at = 0;         // where the record ends
  Fault fault = Fault::none;  // the first, if any
  std::uint64_t value = 0;    // the fault's
};

// Reads a gamepad record out of line, its place passed by value, so that
// code the loop seldom runs takes none of its registers. `connected`: the
// slots that hold a pad before it.
template <bool bounded>
[[gnu::noinline]] PadRead readPad(const std::uint8_t* data, std::size_t at, std::size_t end,
                                  std::uint8_t connected) noexcept {
  In<bounded> in(data, at, end);
  GamepadEvent e;
  const std::uint8_t head = in.byte();
  e.slot = static_cast<std::uint8_t>(head >> 4U);
  e.kind = static_cast<GamepadEventKind>(head & 0x0FU);
  std::uint64_t number = head & 0x0FU;  // what a fault names
  switch (e.kind) {
    case GamepadEventKind::connected: {
      e.code = in.byte();
      // At most 31 bytes, none of them zero: a name as the pads take it
      // (its NUL and the zeros after it are not written).
      const std::uint8_t n = in.byte();
      if (n >= e.name.size()) in.fault(Fault::pad, n << 8U | static_cast<unsigned>(PadFault::name_length));
      for (std::size_t i = 0; i < n && i < e.name.size(); ++i) {
        e.name[i] = static_cast<char>(in.byte());
        if (e.name[i] == '\0') in.fault(Fault::pad, i << 8U | static_cast<unsigned>(PadFault::name_zero));
      }
      number = e.code;
      break;
    }
    case GamepadEventKind::disconnected: break;
    case GamepadEventKind::button_down:
    case GamepadEventKind::button_up:
    case GamepadEventKind::axis_moved: {
      e.code = in.byte();
      number = e.code;
      if (e.kind != GamepadEventKind::axis_moved) break;
      std::uint32_t bits = 0;
      for (unsigned i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(in.byte()) << (8 * i);
      e.value = std::bit_cast<float>(bits);
      break;
    }
    default: break;  // padFault names the kind
  }
  const PadFault f = padFault(e, connected);
  if (f == PadFault::slot || f >= PadFault::taken) number = e.slot;
  if (f != PadFault::none) in.fault(Fault::pad, number << 8U | static_cast<unsigned>(f));
  return {.event = e, .at = in.at(), .fault = in.fault(), .value = in.value()};
}

constexpr bool allFinite(const FrameSums& s) noexcept {
  return isFinite(s.dx) && isFinite(s.dy) && isFinite(s.scroll_x) && isFinite(s.scroll_y);
}

}  // namespace

Reader::Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes), framing_(checkFraming(bytes)) {
  if (framing_.sound_end < header_size) endAt(framing_.sound_end);  // the header's own fault
}

Got Reader::endAt(std::size_t at) noexcept {
  pos_.done = true;
  pos_.at = pos_.block_end = pos_.next_block = at;
  if (!framing_.fault && !pos_.in_frame) return Got::end;
  error_.emplace();
  error_->offset = at;
  error_->frame = pos_.frames + 1;
  error_->truncated = framing_.fault ? framing_.fault->truncated : true;
  try {
    error_->what = framing_.fault ? framing_.fault->what : "file ends inside a frame";
  } catch (const std::bad_alloc&) {
    // The place is still told.
  }
  return Got::end;
}

Got Reader::fail(std::size_t offset, std::uint8_t fault, std::uint64_t value) noexcept {
  pos_.done = true;
  error_.emplace();
  error_->offset = offset;
  error_->frame = pos_.frames + 1;
  try {
    error_->what = describeFault(static_cast<Fault>(fault), value);
  } catch (const std::bad_alloc&) {
    // The place is still told.
  }
  return Got::end;
}

Got Reader::next(FrameChunk& chunk) noexcept {
  chunk.clear();
  if (pos_.done) return Got::end;
  Got got = Got::end;
  if (read<false>(chunk, got)) return got;
  takeBack();
  chunk.clear();
  read<true>(chunk, got);
  return got;
}

void Reader::takeBack() noexcept {
  while (undo_count_ != 0) {
    const ScancodeChange& change = undo_[--undo_count_];
    pos_.ctx.scancodes[change.code] = change.scancode;
  }
  pos_.ctx.pads = pads_committed_;
}

template <bool strict>
bool Reader::read(FrameChunk& chunk, Got& got) noexcept {
  Position& p = pos_;
  const std::uint8_t* const data = bytes_.data();
  const std::size_t size = bytes_.size();
  // The running state in locals, moved into `p` where the chunk ends (and,
  // strict, at each whole frame, for a fault after it to go back to).
  std::size_t block_end = p.block_end;
  std::size_t next_block = p.next_block;
  double x = p.ctx.x;
  double y = p.ctx.y;
  std::int64_t base_x = p.ctx.base_x;
  std::int64_t base_y = p.ctx.base_y;
  KeyMods mods = p.ctx.mods;
  std::uint64_t dt_bits = p.ctx.dt_bits;
  // The pad slots change in place, kept out of the loop's registers: pad
  // records are rare. takeBack() puts them back as they were at the last commit.
  pads_committed_ = p.ctx.pads;
  FrameSums sums = p.sums;
  bool in_frame = p.in_frame;
  std::uint64_t frames_read = 0;  // whole frames read since the last commit
  std::array<std::uint32_t, KeySet::size>& scancodes = p.ctx.scancodes;
  InputEvent* const first = chunk.slots.data();
  InputEvent* out = first;
  InputEvent* const out_end = first + FrameChunk::event_capacity;
  InputEvent* frame_start = out;  // where the running frame's events begin
  std::ptrdiff_t largest = 0;     // events of the largest whole frame so far
  // Unbounded reads past a record's start stay inside the bytes; the last ones are read strictly.
  if (!strict && block_end + unbounded_slack > size) return false;
  In<strict> in(data, p.at, block_end);
  const auto commit = [&] {
    p.at = in.at();
    p.block_end = block_end;
    p.next_block = next_block;
    p.frames += std::exchange(frames_read, 0);
    p.ctx.x = x;
    p.ctx.y = y;
    p.ctx.base_x = base_x;
    p.ctx.base_y = base_y;
    p.ctx.mods = mods;
    p.ctx.dt_bits = dt_bits;
    pads_committed_ = p.ctx.pads;
    p.sums = sums;
    p.in_frame = in_frame;
    undo_count_ = 0;
    chunk.event_count = static_cast<std::size_t>(out - first);
  };
  // Where reading cannot go on: strict, the chunk keeps its whole frames
  // (true: the reader stands after them, and the next call comes back here),
  // if any; fast, the strict pass reads the chunk again.
  const auto whole_frames = [&] {
    if (!strict || chunk.frames.empty()) return false;
    takeBack();
    chunk.event_count = chunk.frames.back().events;
    chunk.steps.resize(chunk.frames.back().steps);
    got = Got::frames;
    return true;
  };
  // A fault in the record at `offset`: whole frames first, then (strict) the fault named.
  const auto fault = [&](std::size_t offset, Fault f, std::uint64_t value) {
    if (whole_frames()) return true;
    if (!strict) return false;
    got = fail(offset, static_cast<std::uint8_t>(f), value);
    return true;
  };
  bool steps_full = false;  // the chunk's steps are all taken
  const auto add_step = [&](RecordKind kind, std::uint64_t value) {
    chunk.steps.push_back({.before = static_cast<std::uint32_t>(out - first),
                           .kind = kind,
                           .value = static_cast<std::uint32_t>(value)});
    steps_full = chunk.steps.size() == FrameChunk::step_capacity;
  };
  const auto add_event = [&](const InputEvent& e) { *out++ = e; };
  // A move's or a scroll's share of the frame's sums. A sum of finite steps
  // that is not finite stays so to the frame's end, where the fast pass
  // checks it; flushed subnormals cannot change that.
  const auto add_to_sums = [&](double& a, double& b, double by_a, double by_b, Fault fault) {
    if constexpr (strict) {
      if (!FrameSums::add(a, b, by_a, by_b)) in.fault(fault);
    } else {
      a += by_a;
      b += by_b;
    }
  };
  for (;;) {
    if (in.at() >= block_end) {
      if (!strict && in.at() > block_end) return false;  // the last record ran past its block
      const std::size_t at = next_block;
      if (at == framing_.sound_end) {
        if (!in_frame) {
          commit();
          if (!chunk.frames.empty()) {
            got = Got::frames;
            return true;
          }
          got = endAt(at);
          return true;
        }
        if (whole_frames()) return true;
        if (!strict) return false;  // a fault in the cut frame may come first
        commit();
        got = endAt(at);
        return true;
      }
      // The framing was checked whole; bytes changed since then must not lead a read astray.
      const std::size_t left = framing_.sound_end - at;
      const std::size_t length = left < block_length_size ? 0 : blockLength(data + at);
      if (length == 0 || left < block_length_size + length + block_sum_size)
        return fault(at, Fault::changed, 0);
      block_end = at + block_length_size + length;
      next_block = block_end + block_sum_size;
      // Unbounded reads past a record's start stay inside the bytes; the last ones are read strictly.
      if (!strict && block_end + unbounded_slack > size) return false;
      in = In<strict>(data, at + block_length_size, block_end);
    }
    const std::size_t record_at = in.at();
    const std::uint8_t op = in.byte();
    const auto kind = static_cast<std::uint8_t>(op & op_kind_mask);
    // An event with its slots full, or a step with its list full (a frame's end takes neither).
    if ((out == out_end || steps_full) &&
        (kind < op_frame ? out == out_end : kind > op_frame && steps_full)) {
      if (whole_frames()) return true;
      // A frame longer than a chunk: its first part, up to this record.
      if (!strict && (!chunk.frames.empty() || !allFinite(sums))) return false;
      in.rewind(record_at);
      commit();
      got = Got::part;
      return true;
    }
    // One jump on the whole first byte: its kind, and only the flags that kind may carry.
    switch (op) {
      case 0x00:
      case 0x10:
      case 0x20:
      case 0x30:
      case 0x01:
      case 0x11:
      case 0x21:
      case 0x31:
      case 0x02:
      case 0x12:
      case 0x22:
      case 0x32: {
        std::uint64_t code = in.varint();
        if (code >= KeySet::size) {
          in.fault(Fault::key_code, code);
          code = 0;
        }
        KeyEventData d{.scancode = scancodes[code], .key = static_cast<Key>(code), .mods = mods};
        if ((op & flag_b) == 0) {
          const std::uint64_t scancode = in.varint();
          if (scancode > u32_max) in.fault(Fault::scancode);
          d.scancode = static_cast<std::uint32_t>(scancode);
          // Kept to take back: records read again must find the table as it was.
          undo_[undo_count_++] = {.code = static_cast<std::uint16_t>(code), .scancode = scancodes[code]};
          scancodes[code] = d.scancode;
        }
        if ((op & flag_a) == 0) d.mods = static_cast<KeyMods>(in.byte());
        mods = d.mods;
        add_event(kind == 0   ? InputEvent::keyPress(d)
                  : kind == 1 ? InputEvent::keyRelease(d)
                              : InputEvent::keyRepeat(d));
        break;
      }
      case 0x03:
      case 0x13: {
        MouseMoveData d;
        in.pair(d.x, d.y, base_x, base_y);
        if ((op & flag_a) != 0) {
          d.dx = exactDifference(d.x, x);
          d.dy = exactDifference(d.y, y);
          // Two finite values can still be a whole range apart. Unchecked
          // here, that makes a sum of the frame infinite: checked at its end.
          if (strict && (!isFinite(d.dx) || !isFinite(d.dy))) in.fault(Fault::not_finite);
        } else {
          in.zeroBasedPair(d.dx, d.dy);
        }
        x = d.x;
        y = d.y;
        add_to_sums(sums.dx, sums.dy, d.dx, d.dy, Fault::move_sum);
        add_event(InputEvent::mouseMove(d));
        break;
      }
      case 0x04:
      case 0x14:
      case 0x24:
      case 0x34:
      case 0x05:
      case 0x15:
      case 0x25:
      case 0x35: {
        const std::uint8_t button = in.byte();
        if (button > mouse_button_max) in.fault(Fault::button, button);
        MouseButtonData d{.x = x, .y = y, .button = static_cast<MouseButton>(button), .mods = mods};
        if ((op & flag_b) == 0) d.mods = static_cast<KeyMods>(in.byte());
        if ((op & flag_a) == 0) {
          in.pair(d.x, d.y, base_x, base_y);
          x = d.x;
          y = d.y;
        }
        mods = d.mods;
        add_event(kind == 4 ? InputEvent::mousePress(d) : InputEvent::mouseRelease(d));
        break;
      }
      case 0x06:
      case 0x16: {
        MouseScrollData d{.x = x, .y = y};
        in.zeroBasedPair(d.x_offset, d.y_offset);
        if ((op & flag_a) == 0) {
          in.pair(d.x, d.y, base_x, base_y);
          x = d.x;
          y = d.y;
        }
        add_to_sums(sums.scroll_x, sums.scroll_y, d.x_offset, d.y_offset, Fault::scroll_sum);
        add_event(InputEvent::mouseScroll(d));
        break;
      }
      case 0x07: {
        const std::uint64_t cp = in.varint();
        if (cp > u32_max || !isScalarValue(static_cast<std::uint32_t>(cp))) in.fault(Fault::code_point, cp);
        add_event(InputEvent::charInput(static_cast<char32_t>(cp)));
        break;
      }
      case 0x08:
      case 0x18: {
        std::uint64_t bits = dt_bits;
        if ((op & flag_a) == 0) bits = std::bit_cast<std::uint64_t>(in.raw());
        if (!isFrameTime(std::bit_cast<double>(bits))) in.fault(Fault::frame_time);
        // Each sum is finite where their sum is.
        if (!strict &&
            (in.bad() || in.at() > block_end || !isFinite(sums.dx + sums.dy + sums.scroll_x + sums.scroll_y)))
          return false;
        if (in.bad()) return fault(record_at, in.fault(), in.value());
        dt_bits = bits;
        sums = {};
        in_frame = false;
        ++frames_read;
        chunk.frames.push_back({.events = static_cast<std::uint32_t>(out - first),
                                .steps = static_cast<std::uint32_t>(chunk.steps.size()),
                                .dt = std::bit_cast<double>(bits)});
        if (strict) commit();
        // Stops where a frame twice the size of the largest so far might not fit.
        largest = std::max(largest, out - frame_start);
        if (chunk.frames.size() == FrameChunk::frame_capacity || out_end - out < 2 * largest) {
          commit();
          got = Got::frames;
          return true;
        }
        frame_start = out;
        continue;
      }
      case 0x09: add_step(RecordKind::focus_loss, 0); break;
      case 0x0A: {
        const std::uint64_t v = in.varint();
        if (v > u32_max) in.fault(Fault::max_events);
        add_step(RecordKind::max_events, v);
        break;
      }
      case 0x0B: {
        const std::uint64_t v = in.varint();
        if (v == 0 || v > u32_max) in.fault(Fault::refused, v);
        add_step(RecordKind::refused, v);
        break;
      }
      case 0x0C: {
        if (framing_.version < 2) return fault(record_at, Fault::unknown_kind, op);
        const PadRead r = readPad<strict>(data, in.at(), block_end, p.ctx.pads);
        in.rewind(r.at);
        if (r.fault != Fault::none) in.fault(r.fault, r.value);
        p.ctx.pads = padsAfter(r.event, p.ctx.pads);
        chunk.pads.push_back(r.event);
        add_step(RecordKind::pad_event, chunk.pads.size() - 1);
        break;
      }
      default: {
        const bool known = kind < op_pad || (kind == op_pad && framing_.version >= 2);
        return fault(record_at, known ? Fault::bad_op : Fault::unknown_kind, op);
      }
    }
    if (!strict && in.bad()) return false;
    if (in.bad()) return fault(record_at, in.fault(), in.value());
    in_frame = true;
  }
}

}  // namespace tovra_input::codec
