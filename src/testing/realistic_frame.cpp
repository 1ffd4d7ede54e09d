/*
 * Builds a fixed-size stream of mixed input events for measuring. It first lists event kinds in
 * set proportions, shuffles that list, then walks it once, turning each kind into an event. The
 * cursor position and the key and button counters carry over between events, so presses pair with
 * releases whatever the shuffle did.
 */
#include <tovra_testing/realistic_frame.hpp>

#include <cstdint>
#include <iterator>
#include <random>
#include <utility>

namespace tovra_input::test {

std::vector<InputEvent> realisticFrame() {
  enum Kind : std::uint8_t { move, key, button, scroll, character };
  std::vector<Kind> kinds;
  // The counts add up to 256; key and button counts must stay even, or the last press would have
  // no release.
  const std::pair<Kind, int> mix[] = {{move, 152}, {key, 52}, {button, 26}, {scroll, 13}, {character, 13}};
  for (const auto& [kind, count] : mix) kinds.insert(kinds.end(), static_cast<std::size_t>(count), kind);
  std::mt19937 random(8);  // a fixed seed: the same frame on every run
  // Fisher-Yates from the back. The distribution's algorithm is left to the standard library, so
  // another library may give another order.
  for (std::size_t i = kinds.size() - 1; i > 0; --i) {
    std::swap(kinds[i], kinds[std::uniform_int_distribution<std::size_t>(0, i)(random)]);
  }

  // Bound and unbound keys alternate; each key goes down, then the previous one comes up.
  constexpr Key keys[] = {Key::w, Key::f3, Key::a,  Key::z,     Key::s,    Key::tab, Key::d,
                          Key::x, Key::e,  Key(71), Key::space, Key::left, Key::q,   Key(78)};
  constexpr MouseButton buttons[] = {MouseButton::right, MouseButton::left, MouseButton::middle,
                                     MouseButton{4}};
  std::vector<InputEvent> frame;
  std::size_t keys_done = 0;
  std::size_t buttons_done = 0;
  double x = 400;
  for (const Kind kind : kinds) {
    switch (kind) {
      case move:
        // Both coordinates follow from x, keeping positions consistent with the deltas: the first
        // move gives x 401.5, y -101.5.
        x += 1.5;
        frame.push_back(InputEvent::mouseMove({.x = x, .y = 300 - x, .dx = 1.5, .dy = -1.5}));
        break;
      case key: {
        // Two successive key events share a pair: events 28 and 29 give pair 14, which wraps to
        // Key::w.
        const std::size_t pair = keys_done / 2;
        const Key k = keys[pair % std::size(keys)];
        frame.push_back(keys_done % 2 == 0 ? InputEvent::keyPress({.scancode = 25, .key = k})
                                           : InputEvent::keyRelease({.scancode = 25, .key = k}));
        ++keys_done;
        break;
      }
      case button: {
        // The 4 must match the length of buttons.
        const tovra_input::MouseButtonData d{.x = x, .y = 300 - x, .button = buttons[(buttons_done / 2) % 4]};
        frame.push_back(buttons_done % 2 == 0 ? InputEvent::mousePress(d) : InputEvent::mouseRelease(d));
        ++buttons_done;
        break;
      }
      case scroll:
        frame.push_back(InputEvent::mouseScroll({.x_offset = 0, .y_offset = 1, .x = x, .y = 0}));
        break;
      case character:
        frame.push_back(InputEvent::charInput(U'a' + static_cast<char32_t>(frame.size() % 26)));
        break;
    }
  }
  return frame;
}

}  // namespace tovra_input::test
