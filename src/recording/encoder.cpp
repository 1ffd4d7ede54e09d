#include "encoder.hpp"

#include <bit>
#include <cstring>

namespace tovra_input::codec {

Encoder::Encoder(RecordingSink& sink, std::uint32_t version) noexcept : sink_(&sink) {
  write(header(version));
  kept_ = written_;
}

Encoder::~Encoder() {
  if (ok_ && written_ != kept_) sink_->truncate(kept_);
}

void Encoder::write(std::span<const std::uint8_t> bytes) noexcept {
  if (!ok_) return;
  ok_ = sink_->append(bytes);
  if (ok_) {
    written_ += bytes.size();
  } else {
    sink_->truncate(kept_);  // a failed write may have left part of its bytes
  }
}

void Encoder::reserve() noexcept {
  if (used_ + record_size_max > block_length_size + block_payload_max) flush();
}

void Encoder::flush() noexcept {
  const std::size_t payload = used_ - block_length_size;
  if (payload == 0) return;
  write({block_.data(), sealBlock(block_.data(), payload)});
  used_ = block_length_size;
}

namespace {

// Writes through a pointer held in a register: a store through a byte pointer
// may alias anything, so an index kept in the encoder would be reloaded after
// every byte.
class Writer {
 public:
  explicit Writer(std::uint8_t* at) noexcept : at_(at) {}
  [[nodiscard]] std::uint8_t* at() const noexcept { return at_; }

  void put(std::uint8_t b) noexcept { *at_++ = b; }
  void varint(std::uint64_t v) noexcept {
    while (v >= 0x80) {
      put(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    put(static_cast<std::uint8_t>(v));
  }
  void raw(double v) noexcept {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(at_, &bits, sizeof bits);  // one store
      at_ += sizeof bits;
    } else {
      for (std::size_t i = 0; i < 8; ++i) put(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
  }
  // A pair of whole numbers (`whole`: both are safe integers) is two
  // varints of their steps from the bases (the first shifted left, its low
  // bit 0). A pair of fractions of 1/2^k is the marker 2k + 1, then the
  // steps of both scaled by 2^k from the bases scaled alike. Anything else is
  // the marker 1 and both doubles raw. The bases become those for the next
  // pair.
  void pair(double a, double b, bool whole, std::int64_t& base_a, std::int64_t& base_b) noexcept {
    if (whole) {
      const auto whole_a = static_cast<std::int64_t>(a);
      const auto whole_b = static_cast<std::int64_t>(b);
      varint(zigzag(whole_a - base_a) << 1);
      varint(zigzag(whole_b - base_b));
      base_a = whole_a;
      base_b = whole_b;
      return;
    }
    fractionOrRaw(a, b, base_a, base_b);
  }
  void pair(double a, double b) noexcept {
    std::int64_t base_a = 0;
    std::int64_t base_b = 0;
    pair(a, b, isSafeInteger(a) && isSafeInteger(b), base_a, base_b);
  }

 private:
  // Values up to 2^45 in size take the fraction form when they are
  // multiples of 1/256: scaled by 256 they are safe integers, and the zero
  // bits they share at the bottom give the smallest k.
  void fractionOrRaw(double a, double b, std::int64_t& base_a, std::int64_t& base_b) noexcept {
    const double fine_a = a * fraction_scale[fraction_bits_max];
    const double fine_b = b * fraction_scale[fraction_bits_max];
    // A subnormal is no multiple of 1/256, and flushed to zero it would scale to one.
    if (!isSubnormal(a) && !isSubnormal(b) && isSafeInteger(fine_a) &&
        isSafeInteger(fine_b)) {  // also refuses -0.0
      const int coarser = std::countr_zero(
          static_cast<std::uint64_t>(static_cast<std::int64_t>(fine_a) | static_cast<std::int64_t>(fine_b)) |
          std::uint64_t{1} << fraction_bits_max);
      const int k = fraction_bits_max - coarser;  // at least 1: the pair is not whole
      const std::int64_t scaled_a = static_cast<std::int64_t>(fine_a) >> coarser;
      const std::int64_t scaled_b = static_cast<std::int64_t>(fine_b) >> coarser;
      put(static_cast<std::uint8_t>(k << 1 | 1));
      varint(zigzag(scaled_a - base_a * (std::int64_t{1} << k)));
      varint(zigzag(scaled_b - base_b * (std::int64_t{1} << k)));
      base_a = scaled_a >> k;  // rounded down
      base_b = scaled_b >> k;
      return;
    }
    put(1);
    raw(a);
    raw(b);
    base_a = integerBase(a);
    base_b = integerBase(b);
  }

  std::uint8_t* at_;
};

// A new position: its pair, predicted from the last one, and the context
// moved to it. Inlined, so that the writer's pointer stays in a register.
[[gnu::always_inline]] inline void placeAt(Writer& w, Context& ctx, double x, double y) noexcept {
  w.pair(x, y, isSafeInteger(x) && isSafeInteger(y), ctx.base_x, ctx.base_y);
  ctx.x = x;
  ctx.y = y;
}

}  // namespace

void Encoder::event(const InputEvent& e) noexcept {
  reserve();
  Writer w(block_.data() + used_);
  const auto tag = static_cast<std::uint8_t>(e.tag());
  // One switch on the tag: each accessor below is known to match.
  switch (e.tag()) {
    case InputEventTag::key_press:
    case InputEventTag::key_release:
    case InputEventTag::key_repeat: {
      const KeyEventData& k = *e.keyData();
      const auto code = static_cast<std::size_t>(k.key);
      const bool same_mods = k.mods == ctx_.mods;
      const bool same_scancode = k.scancode == ctx_.scancodes[code];
      ctx_.mods = k.mods;
      ctx_.scancodes[code] = k.scancode;
      w.put(tag | (same_mods ? flag_a : 0) | (same_scancode ? flag_b : 0));
      w.varint(code);
      if (!same_scancode) w.varint(k.scancode);
      if (!same_mods) w.put(static_cast<std::uint8_t>(k.mods));
      break;
    }
    case InputEventTag::mouse_move: {
      const MouseMoveData& m = *e.mouseMoveData();
      const bool predicted =
          sameBits(m.dx, exactDifference(m.x, ctx_.x)) && sameBits(m.dy, exactDifference(m.y, ctx_.y));
      w.put(tag | (predicted ? flag_a : 0));
      placeAt(w, ctx_, m.x, m.y);
      if (!predicted) w.pair(m.dx, m.dy);
      break;
    }
    case InputEventTag::mouse_press:
    case InputEventTag::mouse_release: {
      const MouseButtonData& b = *e.mouseButtonData();
      const bool same_place = sameBits(b.x, ctx_.x) && sameBits(b.y, ctx_.y);
      const bool same_mods = b.mods == ctx_.mods;
      w.put(tag | (same_place ? flag_a : 0) | (same_mods ? flag_b : 0));
      w.put(static_cast<std::uint8_t>(b.button));
      if (!same_mods) w.put(static_cast<std::uint8_t>(b.mods));
      ctx_.mods = b.mods;
      if (!same_place) placeAt(w, ctx_, b.x, b.y);
      break;
    }
    case InputEventTag::mouse_scroll: {
      const MouseScrollData& sc = *e.mouseScrollData();
      const bool same_place = sameBits(sc.x, ctx_.x) && sameBits(sc.y, ctx_.y);
      w.put(tag | (same_place ? flag_a : 0));
      w.pair(sc.x_offset, sc.y_offset);
      if (!same_place) placeAt(w, ctx_, sc.x, sc.y);
      break;
    }
    case InputEventTag::char_input:
      w.put(tag);
      w.varint(*e.codepoint());
      break;
  }
  used_ = static_cast<std::size_t>(w.at() - block_.data());
}

// The record's second byte holds the slot (high four bits) and the kind;
// then what the kind carries. Fields the kind does not use are not written.
void Encoder::padEvent(const GamepadEvent& e) noexcept {
  reserve();
  Writer w(block_.data() + used_);
  w.put(op_pad);
  w.put(static_cast<std::uint8_t>(e.slot << 4U | static_cast<std::uint8_t>(e.kind)));
  switch (e.kind) {
    case GamepadEventKind::connected: {
      const std::size_t n = nameLength(e.name);
      w.put(e.code);
      w.put(static_cast<std::uint8_t>(n));
      for (std::size_t i = 0; i < n; ++i) w.put(static_cast<std::uint8_t>(e.name[i]));
      break;
    }
    case GamepadEventKind::disconnected: break;
    case GamepadEventKind::button_down:
    case GamepadEventKind::button_up: w.put(e.code); break;
    case GamepadEventKind::axis_moved: {
      w.put(e.code);
      const auto bits = std::bit_cast<std::uint32_t>(e.value);
      for (unsigned i = 0; i < 4; ++i) w.put(static_cast<std::uint8_t>(bits >> (8 * i)));
      break;
    }
  }
  used_ = static_cast<std::size_t>(w.at() - block_.data());
}

void Encoder::focusLoss() noexcept {
  reserve();
  block_[used_++] = op_focus_loss;
}

void Encoder::counted(std::uint8_t op, std::uint32_t value) noexcept {
  reserve();
  Writer w(block_.data() + used_);
  w.put(op);
  w.varint(value);
  used_ = static_cast<std::size_t>(w.at() - block_.data());
}

void Encoder::maxEvents(std::uint32_t value) noexcept { counted(op_max_events, value); }

void Encoder::refused(std::uint32_t count) noexcept { counted(op_refused, count); }

void Encoder::frame(double dt) noexcept {
  reserve();
  const auto bits = std::bit_cast<std::uint64_t>(dt);
  const bool same = bits == ctx_.dt_bits;
  ctx_.dt_bits = bits;
  Writer w(block_.data() + used_);
  w.put(op_frame | (same ? flag_a : 0));
  if (!same) w.raw(dt);
  used_ = static_cast<std::size_t>(w.at() - block_.data());
  flush();
  kept_ = written_;
}

}  // namespace tovra_input::codec
