// Fuzz target: arbitrary bytes become event sequences, frame boundaries and
// focus losses; the state's invariants are checked after every step.
// Built for libFuzzer with clang, or with a small main that replays files.
#include <tovra_input/input.hpp>

#include <bitset>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

namespace {

using tovra_input::Bindings;
using tovra_input::InputEvent;
using tovra_input::InputState;
using tovra_input::Key;
using tovra_input::KeyMods;
using tovra_input::KeySet;
using tovra_input::MouseButton;

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  [[nodiscard]] bool done() const { return at_ >= bytes_.size(); }
  template <class T>
  T take() {
    T v{};
    unsigned char raw[sizeof(T)] = {};
    for (unsigned char& b : raw) b = done() ? 0 : bytes_[at_++];
    std::memcpy(&v, raw, sizeof v);
    return v;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// What the key sets must hold, kept apart from the module.
struct KeyModel {
  std::bitset<KeySet::size> held, just_pressed, just_released;
};

bool same(const KeySet& set, const std::bitset<KeySet::size>& model) {
  for (std::size_t k = 0; k < KeySet::size; ++k) {
    if (set.contains(Key(k)) != model[k]) return false;
  }
  return true;
}

bool boundHeld(const InputState& s, const Bindings& b, std::size_t intent) {
  for (std::size_t k = 0; k < KeySet::size; ++k) {
    if (((b.keys[k] >> intent) & 1U) != 0 && s.keys_pressed.contains(Key(k))) return true;
  }
  const bool buttons[3] = {s.mouse.left_pressed, s.mouse.right_pressed, s.mouse.middle_pressed};
  for (unsigned i = 0; i < 3; ++i) {
    if (buttons[i] && ((b.buttons[i] >> intent) & 1U) != 0) return true;
  }
  return false;
}

void checkInvariants(const InputState& s, const KeyModel& m, const Bindings& b) {
  require(s.events.size() <= s.max_events, "more events queued than max_events");
  require(same(s.keys_pressed, m.held), "held keys differ from the events");
  require(same(s.keys_just_pressed, m.just_pressed), "just-pressed keys differ from the events");
  require(same(s.keys_just_released, m.just_released), "just-released keys differ from the events");
  const bool held_intents[7] = {s.camera_move_forward, s.camera_move_back, s.camera_move_left,
                                s.camera_move_right,   s.camera_move_up,   s.camera_move_down,
                                s.camera_orbit};
  for (std::size_t i = 0; i < 7; ++i) require(held_intents[i] == boundHeld(s, b, i), "held intent differs");
  const auto dir = s.cameraMoveDir();
  const double len_sq = dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2];
  require(std::isfinite(len_sq), "cameraMoveDir not finite");
  require(len_sq == 0.0 || std::abs(len_sq - 1.0) < 1e-12, "cameraMoveDir neither zero nor unit");
}

void runOne(std::span<const std::uint8_t> bytes) {
  Reader in(bytes);
  // A prefix picks the bindings: none means the defaults.
  Bindings bindings = tovra_input::default_bindings;
  if (const unsigned count = in.take<std::uint8_t>() % 8U; count != 0) {
    bindings = Bindings{};
    for (unsigned i = 0; i < count; ++i) {
      const auto key = in.take<std::uint16_t>();
      const auto intent =
          static_cast<tovra_input::Intent>(in.take<std::uint8_t>() % tovra_input::intent_count);
      if ((key & 0x8000U) != 0) {
        bindings.bind(MouseButton(key & 0xFFU), intent);
      } else {
        bindings.bind(Key(key), intent);
      }
    }
  }

  InputState s;
  KeyModel m;
  std::uint64_t queued = 0;
  while (!in.done()) {
    const auto op = in.take<std::uint8_t>() % 11;
    if (op <= 2) {
      const auto code = in.take<std::uint16_t>();
      const auto mods = KeyMods(in.take<std::uint8_t>());
      const tovra_input::KeyEventData d{.scancode = in.take<std::uint8_t>(), .key = Key(code), .mods = mods};
      const InputEvent e = op == 0   ? InputEvent::keyPress(d)
                           : op == 1 ? InputEvent::keyRelease(d)
                                     : InputEvent::keyRepeat(d);
      const std::size_t before = s.events.size();
      const bool ok = s.handleEvent(e, bindings);
      require(ok == (s.events.size() == before + 1), "result disagrees with the queue");
      if (code < KeySet::size) {
        require(s.mods == mods, "mods do not follow the key event");
        if (op == 0) {
          m.held.set(code);
          m.just_pressed.set(code);
        } else if (op == 1 && m.held[code]) {
          m.held.reset(code);
          m.just_released.set(code);
        }
      } else {
        require(!ok, "out-of-range key accepted");
      }
      queued += ok ? 1 : 0;
    } else if (op <= 6) {
      const auto a = in.take<double>();
      const auto b = in.take<double>();
      const double c = in.take<std::int8_t>();  // small movements keep the sums finite
      const double d = in.take<std::int8_t>();
      const MouseButton button{in.take<std::uint8_t>()};
      const InputEvent e = op == 3   ? InputEvent::mouseMove({.x = a, .y = b, .dx = c, .dy = d})
                           : op == 4 ? InputEvent::mousePress({.x = a, .y = b, .button = button})
                           : op == 5
                               ? InputEvent::mouseRelease({.x = a, .y = b, .button = button})
                               : InputEvent::mouseScroll({.x_offset = c, .y_offset = d, .x = a, .y = b});
      const bool ok = s.handleEvent(e, bindings);
      queued += ok ? 1 : 0;
      if (ok) require(s.mouse.x == a && s.mouse.y == b, "position not taken from the event");
    } else if (op == 7) {
      const bool ok = s.handleEvent(InputEvent::charInput(in.take<char32_t>()), bindings);
      require(!ok || tovra_input::isScalarValue(*s.events.back().codepoint()), "stored a non-scalar value");
      queued += ok ? 1 : 0;
    } else if (op == 8) {
      s.endFrame();
      m.just_pressed.reset();
      m.just_released.reset();
      require(s.events.empty() && s.mouse.dx == 0 && s.mouse.dy == 0 && s.mouse.scroll_x == 0 &&
                  s.mouse.scroll_y == 0,
              "endFrame left deltas or events");
      require(!s.toggle_wireframe && !s.toggle_pipeline && !s.reset_camera, "endFrame left a one-shot set");
      queued = 0;
    } else if (op == 9) {
      s.releaseAll();
      m.just_released |= m.held;
      m.held.reset();
      require(!s.mouse.left_pressed && !s.mouse.right_pressed && !s.mouse.middle_pressed, "button stuck");
    } else {
      // A new frame with another event limit.
      s.endFrame();
      m.just_pressed.reset();
      m.just_released.reset();
      queued = 0;
      s.max_events = in.take<std::uint8_t>();
    }
    require(s.events.size() == queued, "queue length differs from accepted events");
    checkInvariants(s, m, bindings);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  runOne({data, size});
  return 0;
}

#ifndef TOVRA_INPUT_LIBFUZZER
// Without libFuzzer: replay the files named on the command line.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    runOne(bytes);
  }
  std::printf("replayed %d inputs\n", argc - 1);
  return 0;
}
#endif
