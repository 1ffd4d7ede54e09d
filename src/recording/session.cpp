/*
 * Builds lists of records from a seed or from a fixed frame, and plays them into a Recorder. The
 * generators end each frame with a frame record, because feedSession cuts a session at those
 * records and takes the frame's dt from them. The two record functions join the ends: session in,
 * feedSession through a Recorder into a RecordingBuffer, bytes out. The order within a frame
 * matters: events first, then a focus loss if there is one, then the frame record.
 */
#include "session.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <iterator>
#include <random>

#include <tovra_testing/realistic_frame.hpp>

namespace tovra_input::test {
namespace {

// Frames last 1/60 s, every 50th 1/30 s.
double frameTime(std::size_t frame) { return frame % 50 == 0 ? 1.0 / 30 : 1.0 / 60; }

}  // namespace

// The loop stops once `events` events are made, and the frame then running still gets its frame
// record. With `events` 0 the result is empty.
std::vector<Record> realisticSession(std::size_t events, std::uint32_t seed) {
  // Keys a flying session uses, with their X scancodes.
  struct KeyCode {
    Key key;
    std::uint32_t scancode;
  };
  constexpr std::array<KeyCode, 8> keys{{{Key::w, 25},
                                         {Key::a, 38},
                                         {Key::s, 39},
                                         {Key::d, 40},
                                         {Key::e, 26},
                                         {Key::q, 24},
                                         {Key::space, 65},
                                         {Key::left_shift, 50}}};
  std::mt19937 rng(seed);
  // The standard fixes what mt19937 yields for a seed, but not what its distributions make of it.
  // Taking the remainder by hand gives the same session with each standard library.
  const auto roll = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };

  std::vector<Record> out;
  // Frames average 3.5 events, so frame records add somewhat under a third to the events; half
  // leaves room for focus losses too.
  out.reserve(events + events / 2);
  std::array<bool, keys.size()> held{};
  std::array<bool, 2> buttons{};
  double x = 320;
  double y = 240;
  std::size_t made = 0;
  for (std::size_t frame = 1; made < events; ++frame) {
    for (std::uint32_t n = roll(8); n > 0 && made < events; --n, ++made) {
      const std::uint32_t kind = roll(100);
      Record r{.kind = RecordKind::event};
      if (kind < 60) {
        // roll(11) gives 0 to 10, so each step is -5 to 5. Positions start whole and stay whole,
        // which makes dx and dy exact.
        const double nx = x + static_cast<double>(roll(11)) - 5;
        const double ny = y + static_cast<double>(roll(11)) - 5;
        r.event = InputEvent::mouseMove({.x = nx, .y = ny, .dx = nx - x, .dy = ny - y});
        x = nx;
        y = ny;
      } else if (kind < 80) {
        const std::uint32_t k = roll(keys.size());
        // held[7] is left_shift, the last entry of `keys`. It is read before the toggle below, so
        // the press of shift itself carries no modifier and its release carries shift.
        const auto mods = held[7] ? KeyMods::shift : KeyMods::none;
        const KeyEventData d{.scancode = keys[k].scancode, .key = keys[k].key, .mods = mods};
        r.event = held[k] ? InputEvent::keyRelease(d) : InputEvent::keyPress(d);
        held[k] = !held[k];
      } else if (kind < 90) {
        const std::uint32_t b = roll(2);
        const MouseButtonData d{.x = x, .y = y, .button = static_cast<MouseButton>(b)};
        r.event = buttons[b] ? InputEvent::mouseRelease(d) : InputEvent::mousePress(d);
        buttons[b] = !buttons[b];
      } else if (kind < 95) {
        r.event = InputEvent::mouseScroll({.y_offset = roll(2) == 0 ? 1.0 : -1.0, .x = x, .y = y});
      } else {
        r.event = InputEvent::charInput(static_cast<char32_t>('a' + roll(26)));
      }
      out.push_back(r);
    }
    // feedSession turns this record into releaseAll, so the model forgets what was down. Otherwise
    // the next roll of such a key would make a release instead of a press.
    if (frame % 400 == 0) {
      out.push_back({.kind = RecordKind::focus_loss});
      held = {};
      buttons = {};
    }
    out.push_back({.kind = RecordKind::frame, .dt = frameTime(frame)});
  }
  return out;
}

StreamFrame streamFrame(std::size_t n) { return {.dt = frameTime(n), .focus_loss = n % 100 == 0}; }

std::vector<Record> frameStream(std::size_t frames) {
  const std::vector<InputEvent> frame = realisticFrame();
  std::vector<Record> out;
  // Each frame adds its events, one frame record and at most one focus loss.
  out.reserve(frames * (frame.size() + 2));
  for (std::size_t n = 1; n <= frames; ++n) {
    std::transform(frame.begin(), frame.end(), std::back_inserter(out),
                   [](const InputEvent& e) { return Record{.kind = RecordKind::event, .event = e}; });
    const StreamFrame f = streamFrame(n);
    if (f.focus_loss) out.push_back({.kind = RecordKind::focus_loss});
    out.push_back({.kind = RecordKind::frame, .dt = f.dt});
  }
  return out;
}

void feedSession(Recorder& rec, InputState& input, const std::vector<Record>& session,
                 const Bindings& bindings, const std::function<void(double)>& after_frame) {
  auto begin = session.begin();
  while (begin != session.end()) {
    const auto end =
        std::find_if(begin, session.end(), [](const Record& r) { return r.kind == RecordKind::frame; });
    // Records after the last frame record still form a frame, ended here with a dt of 0. A session
    // that ends with a frame record gets no such extra frame.
    const double dt = end == session.end() ? 0.0 : end->dt;
    for (auto r = begin; r != end; ++r) {
      switch (r->kind) {
        case RecordKind::event: rec.handleEvent(r->event, bindings); break;
        case RecordKind::focus_loss: rec.releaseAll(); break;
        case RecordKind::max_events: input.max_events = r->max_events; break;
        case RecordKind::refused: rec.refused(r->refused); break;
        case RecordKind::pad_event: rec.handlePadEvent(r->pad); break;
        case RecordKind::frame: break;
      }
    }
    if (after_frame) after_frame(dt);
    rec.endFrame(dt);
    begin = end == session.end() ? end : end + 1;
  }
}

std::vector<Record> padSession(std::size_t events, std::uint32_t seed) {
  const std::vector<Record> base = realisticSession(events, seed);
  // A generator of its own, so the pads' rolls do not disturb the keys and mouse: the base
  // session's records pass through unchanged and in order.
  std::mt19937 rng(seed + 1000);
  const auto roll = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
  // A stick or trigger value as SDL's glue makes it, now and then an end,
  // -0.0, the smallest subnormal or (for the refusals) one out of range.
  const auto value = [&](bool trigger) {
    const std::uint32_t pick = roll(40);
    if (pick == 0) return trigger ? 1.0F : -1.0F;
    if (pick == 1) return -0.0F;
    if (pick == 2) return std::bit_cast<float>(std::uint32_t{1});
    if (pick == 3) return 1.5F;
    const auto raw = static_cast<float>(roll(32768));
    // raw is 0 to 32767, so the quotient spans 0 to 1 and both ends can occur; 16384 gives about
    // 0.50002. Half of the stick values are negated, trigger values are not.
    return (trigger || roll(2) == 0 ? raw : -raw) / 32767.0F;
  };
  std::vector<Record> out;
  out.reserve(base.size() * 2);
  std::array<bool, 2> connected{};
  std::array<std::uint32_t, 2> held{};  // buttons 0 .. 14, bit each
  std::size_t frame = 0;
  for (const Record& r : base) {
    if (r.kind != RecordKind::frame) {
      out.push_back(r);
      continue;
    }
    ++frame;
    for (std::uint8_t slot = 0; slot < 2; ++slot) {
      const auto add = [&](const GamepadEvent& e) {
        out.push_back({.kind = RecordKind::pad_event, .pad = e});
      };
      if (!connected[slot]) {
        // One chance in 3 each frame for pad 0, one in 40 for pad 1. A pad that has just connected
        // sends nothing more until the next frame.
        if (roll(slot == 0 ? 3 : 40) == 0) {
          add(GamepadEvent::connected(
              slot, slot == 0 ? GamepadFamily::xbox : GamepadFamily::nintendo,
              slot == 0 ? "Xbox 360 Controller" : "Nintendo Switch Pro \"Controller\""));
          connected[slot] = true;
        }
        continue;
      }
      for (std::uint32_t n = roll(5); n > 0; --n) {
        const std::uint32_t kind = roll(100);
        if (kind < 60) {
          const auto axis = static_cast<GamepadAxis>(roll(gamepad_axis_count));
          add(GamepadEvent::axisMoved(slot, axis, value(isTrigger(axis))));
        } else if (kind < 97) {
          const auto b = static_cast<std::uint8_t>(roll(gamepad_event_button_count));
          const bool down =
              roll(8) == 0 ? (held[slot] >> b & 1U) != 0 : (held[slot] >> b & 1U) == 0;  // some stale
          add(down ? GamepadEvent::buttonDown(slot, static_cast<GamepadButton>(b))
                   : GamepadEvent::buttonUp(slot, static_cast<GamepadButton>(b)));
          // A stale event leaves the bit as it was: pressing button 3 while bit 3 is set ors in
          // the same bit.
          held[slot] = down ? held[slot] | 1U << b : held[slot] & ~(1U << b);
        } else {
          // The break drops the rest of this frame's events for the slot, since events other than
          // a connect are refused for an empty slot. It may connect again from the next frame on.
          add(GamepadEvent::disconnected(slot));
          connected[slot] = false;
          held[slot] = 0;
          break;
        }
      }
    }
    if (frame % 97 == 0) {
      out.push_back({.kind = RecordKind::focus_loss});
      held = {};
    }
    out.push_back(r);
  }
  return out;
}

double fromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

std::vector<std::uint8_t> recordSession(const std::vector<Record>& session) {
  RecordingBuffer buffer;
  InputState input;
  Recorder rec(input, buffer);
  feedSession(rec, input, session);
  // A member of a local is not moved implicitly on return; without std::move the bytes would be
  // copied.
  return std::move(buffer.bytes);
}

std::vector<std::uint8_t> recordPadSession(const std::vector<Record>& session) {
  RecordingBuffer buffer;
  InputState input;
  Gamepads pads;
  Recorder rec(input, pads, buffer);
  feedSession(rec, input, session);
  return std::move(buffer.bytes);
}

}  // namespace tovra_input::test
