#include <tovra_input/gamepad.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <tovra_input/vocabulary.hpp>

namespace tovra_input {
namespace {

using Labels = std::array<std::string_view, gamepad_button_count>;

// Labels by family, in GamepadFamily order; each row in GamepadButton order.
constexpr std::array<Labels, gamepad_family_max + 1> labels{{
    {"South", "East", "West", "North", "Left bumper", "Right bumper", "Back", "Start", "Guide", "Left stick",
     "Right stick", "D-pad up", "D-pad right", "D-pad down", "D-pad left", "Left trigger", "Right trigger"},
    {"A", "B", "X", "Y", "LB", "RB", "View", "Menu", "Xbox", "LS", "RS", "D-pad up", "D-pad right",
     "D-pad down", "D-pad left", "LT", "RT"},
    {"Cross", "Circle", "Square", "Triangle", "L1", "R1", "Share", "Options", "PS", "L3", "R3", "D-pad up",
     "D-pad right", "D-pad down", "D-pad left", "L2", "R2"},
    {"B", "A", "Y", "X", "L", "R", "Minus", "Plus", "Home", "Left stick", "Right stick", "D-pad up",
     "D-pad right", "D-pad down", "D-pad left", "ZL", "ZR"},
}};

// Position names, in GamepadButton order, and axis names, in GamepadAxis order.
constexpr std::array<std::string_view, gamepad_button_count> button_names{
    "pad_south",        "pad_east",         "pad_west",       "pad_north",     "pad_left_bumper",
    "pad_right_bumper", "pad_back",         "pad_start",      "pad_guide",     "pad_left_stick",
    "pad_right_stick",  "pad_dpad_up",      "pad_dpad_right", "pad_dpad_down", "pad_dpad_left",
    "pad_left_trigger", "pad_right_trigger"};
constexpr std::array<std::string_view, gamepad_axis_count> axis_names{
    "left_stick_x", "left_stick_y", "right_stick_x", "right_stick_y", "left_trigger", "right_trigger"};

bool sameName(std::string_view a, std::string_view b) noexcept {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

template <class E, std::size_t N>
std::optional<E> fromName(const std::array<std::string_view, N>& names, std::string_view name) noexcept {
  for (std::size_t i = 0; i < N; ++i) {
    if (sameName(names[i], name)) return static_cast<E>(i);
  }
  return std::nullopt;
}

// The derived button of trigger axis `axis`.
constexpr GamepadButton triggerButton(GamepadAxis axis) noexcept {
  return axis == GamepadAxis::left_trigger ? GamepadButton::left_trigger : GamepadButton::right_trigger;
}

// 0 .. 1 from a deflection `a` past `inner`, full at `outer`, shaped by `exponent`.
double rescale(double a, double inner, double outer, double exponent) noexcept {
  if (a <= inner) return 0.0;
  const double t = std::min((a - inner) / (outer - inner), 1.0);
  return exponent == 1.0 ? t : std::pow(t, exponent);
}

// `v` as a float, 0 where that is subnormal (told by its bits): a program
// built with -ffast-math flushes those to 0, so every build reads the same.
float normalFloat(double v) noexcept {
  const auto f = static_cast<float>(v);
  return (std::bit_cast<std::uint32_t>(f) & 0x7F80'0000U) == 0 ? 0.0F : f;
}

// (x, y), at most length 1, as floats no longer than 1: rounding to float may
// lengthen a unit vector by an ulp, which a step or two towards zero takes back.
std::array<float, 2> atMostUnit(double x, double y) noexcept {
  auto fx = normalFloat(x);
  auto fy = normalFloat(y);
  auto length2 = [&] {
    return static_cast<double>(fx) * static_cast<double>(fx) +
           static_cast<double>(fy) * static_cast<double>(fy);
  };
  for (int step = 0; step < 4 && length2() > 1.0; ++step) {
    fx = std::nextafter(fx, 0.0F);
    fy = std::nextafter(fy, 0.0F);
  }
  return {fx, fy};
}

// Whether `v` is a raw value axis `axis` can take, by its bits: a comparison
// would let a program's -ffast-math (subnormals read as zero) take a negative
// subnormal trigger value that a plain build refuses.
bool inRange(GamepadAxis axis, float v) noexcept {
  const auto bits = std::bit_cast<std::uint32_t>(v);
  constexpr std::uint32_t one = 0x3F80'0000U;                       // 1.0F; NaN and infinity are above it
  if (isTrigger(axis)) return bits <= one || bits == 0x8000'0000U;  // 0 .. 1 or -0
  return (bits & 0x7FFF'FFFFU) <= one;
}

// Whether the fields `event`'s kind does not use are zero, and a connected
// pad's name ends in a NUL with only zeros after it: a recording keeps only
// the fields in use, so anything else would replay as another event.
bool unusedFieldsZero(const GamepadEvent& event) noexcept {
  const GamepadName& n = event.name;
  const bool axis_event = event.kind == GamepadEventKind::axis_moved;
  if (event.unused != 0 || (!axis_event && std::bit_cast<std::uint32_t>(event.value) != 0)) return false;
  if (event.kind == GamepadEventKind::disconnected && event.code != 0) return false;
  const auto* nul =
      event.kind == GamepadEventKind::connected ? std::find(n.begin(), n.end(), '\0') : n.begin();
  return nul != n.end() && std::all_of(nul, n.end(), [](char c) { return c == '\0'; });
}

void press(Gamepad& pad, GamepadButton b) noexcept {
  pad.held.insert(b);
  pad.just_pressed.insert(b);
}

void release(Gamepad& pad, GamepadButton b) noexcept {
  pad.held.erase(b);
  pad.just_released.insert(b);
}

// Everything held becomes just released; every axis reads 0.
void letGo(Gamepad& pad) noexcept {
  pad.just_released.bits |= pad.held.bits;
  pad.held = {};
  pad.raw = {};
  pad.axes = {};
}

// The trigger's filtered value and its derived button, with hysteresis.
void updateTrigger(Gamepad& pad, GamepadAxis axis, const GamepadSettings& s) noexcept {
  const auto i = static_cast<std::size_t>(axis);
  pad.axes[i] = filterTrigger(pad.raw[i], s);
  const GamepadButton b = triggerButton(axis);
  if (!pad.held.contains(b) && pad.axes[i] >= s.trigger_press) press(pad, b);
  if (pad.held.contains(b) && pad.axes[i] < s.trigger_release) release(pad, b);
}

// The stick of `axis` filtered again from its raw values.
void updateStick(Gamepad& pad, GamepadAxis axis, const GamepadSettings& s) noexcept {
  const std::size_t x = static_cast<std::size_t>(axis) & ~std::size_t{1};  // left_x or right_x
  const std::array<float, 2> f = filterStick(pad.raw[x], pad.raw[x + 1], s);
  pad.axes[x] = f[0];
  pad.axes[x + 1] = f[1];
}

}  // namespace

std::string_view gamepadButtonLabel(GamepadButton button, GamepadFamily family) noexcept {
  const auto b = static_cast<std::size_t>(button);
  const auto f = static_cast<std::size_t>(family);
  if (b >= gamepad_button_count || f >= labels.size()) return {};
  return labels[f][b];
}

std::string_view gamepadButtonName(GamepadButton button) noexcept {
  const auto b = static_cast<std::size_t>(button);
  return b < button_names.size() ? button_names[b] : std::string_view{};
}

std::optional<GamepadButton> gamepadButtonFromName(std::string_view name) noexcept {
  return fromName<GamepadButton>(button_names, name);
}

std::string_view gamepadAxisName(GamepadAxis axis) noexcept {
  const auto a = static_cast<std::size_t>(axis);
  return a < axis_names.size() ? axis_names[a] : std::string_view{};
}

std::optional<GamepadAxis> gamepadAxisFromName(std::string_view name) noexcept {
  return fromName<GamepadAxis>(axis_names, name);
}

std::string_view gamepadStickName(GamepadAxis x_axis) noexcept {
  if (x_axis == GamepadAxis::left_x) return "left_stick";
  if (x_axis == GamepadAxis::right_x) return "right_stick";
  return {};
}

std::optional<GamepadAxis> gamepadStickFromName(std::string_view name) noexcept {
  if (sameName(name, "left_stick")) return GamepadAxis::left_x;
  if (sameName(name, "right_stick")) return GamepadAxis::right_x;
  return std::nullopt;
}

GamepadName makeGamepadName(std::string_view name) noexcept {
  GamepadName out{};
  std::size_t n = std::min(name.find('\0'), name.size());
  if (n >= out.size()) {
    // Cut before the first byte left out, stepping back over continuation bytes (10xxxxxx).
    n = out.size() - 1;
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0U) == 0x80U) --n;
  }
  std::copy_n(name.begin(), n, out.begin());
  return out;
}

bool validGamepadSettings(const GamepadSettings& s) noexcept {
  // Subnormals are refused by their bits: -ffast-math reads them as 0, which
  // would make a test pass there that fails in a plain build, or the reverse.
  const std::array<float, 8> values{s.stick_inner,   s.stick_outer,      s.stick_exponent, s.trigger_inner,
                                    s.trigger_outer, s.trigger_exponent, s.trigger_press,  s.trigger_release};
  const auto subnormal = [](float v) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    return (bits & 0x7F80'0000U) == 0 && (bits & 0x007F'FFFFU) != 0;
  };
  if (std::ranges::any_of(values, subnormal)) return false;
  // Written so that NaN fails every test.
  auto limits = [](float inner, float outer) { return inner >= 0.0F && inner < outer && outer <= 1.0F; };
  auto exponent = [](float e) { return e >= 0.1F && e <= 10.0F; };
  const bool shape = s.stick_deadzone == StickDeadzone::radial || s.stick_deadzone == StickDeadzone::axial;
  return shape && limits(s.stick_inner, s.stick_outer) && limits(s.trigger_inner, s.trigger_outer) &&
         exponent(s.stick_exponent) && exponent(s.trigger_exponent) && s.trigger_press > 0.0F &&
         s.trigger_press <= 1.0F && s.trigger_release >= 0.0F && s.trigger_release <= s.trigger_press;
}

std::array<float, 2> filterStick(float x, float y, const GamepadSettings& s) noexcept {
  const double inner = s.stick_inner;
  const double outer = s.stick_outer;
  const double exponent = s.stick_exponent;
  const auto dx = static_cast<double>(x);
  const auto dy = static_cast<double>(y);
  if (s.stick_deadzone == StickDeadzone::axial) {
    const double fx = std::copysign(rescale(std::fabs(dx), inner, outer, exponent), dx);
    const double fy = std::copysign(rescale(std::fabs(dy), inner, outer, exponent), dy);
    const double length = std::hypot(fx, fy);
    // Both axes full is a corner: back onto the unit circle.
    return length > 1.0 ? atMostUnit(fx / length, fy / length) : atMostUnit(fx, fy);
  }
  const double r = std::hypot(dx, dy);
  const double t = rescale(r, inner, outer, exponent);
  if (t == 0.0) return {0.0F, 0.0F};
  return atMostUnit(dx * (t / r), dy * (t / r));
}

float filterTrigger(float v, const GamepadSettings& s) noexcept {
  return normalFloat(rescale(static_cast<double>(v), s.trigger_inner, s.trigger_outer, s.trigger_exponent));
}

bool Gamepads::handleEvent(const GamepadEvent& event) noexcept {
  const auto refuse = [this] {
    ++refused_events;
    return false;
  };
  if (event.slot >= gamepad_slots) return refuse();
  Gamepad& pad = pads[event.slot];
  const GamepadSettings& s = settings_[event.slot];
  if (event.kind == GamepadEventKind::connected) {
    if (pad.connected || event.code > gamepad_family_max) return refuse();
  } else if (!pad.connected || static_cast<std::uint8_t>(event.kind) > gamepad_event_kind_max) {
    return refuse();
  }
  if (!unusedFieldsZero(event)) return refuse();
  const auto button = static_cast<GamepadButton>(event.code);
  const auto axis = static_cast<GamepadAxis>(event.code);
  switch (event.kind) {
    case GamepadEventKind::connected:
      // A slot freed this frame keeps its just_released buttons, so the leaving pad's releases are read.
      pad.connected = true;
      pad.just_connected = true;
      pad.family = static_cast<GamepadFamily>(event.code);
      pad.name = event.name;
      pad.held = {};
      pad.raw = {};
      pad.axes = {};
      break;
    case GamepadEventKind::disconnected:
      letGo(pad);
      pad.connected = false;
      pad.just_disconnected = true;
      break;
    case GamepadEventKind::button_down:
    case GamepadEventKind::button_up: {
      if (event.code >= gamepad_event_button_count) return refuse();
      const bool down = event.kind == GamepadEventKind::button_down;
      if (pad.held.contains(button) == down) {
        ++stale_events;
        return false;
      }
      if (down) {
        press(pad, button);
      } else {
        release(pad, button);
      }
      break;
    }
    case GamepadEventKind::axis_moved:
      if (event.code >= gamepad_axis_count || !inRange(axis, event.value)) return refuse();
      pad.raw[event.code] = event.value;
      if (isTrigger(axis)) {
        updateTrigger(pad, axis, s);
      } else {
        updateStick(pad, axis, s);
      }
      break;
  }
  if (events.size() >= max_events) {
    ++dropped_events;
    return false;
  }
  events.push_back(event);
  return true;
}

std::optional<std::uint8_t> Gamepads::freeSlot() const noexcept {
  std::optional<std::uint8_t> freed_this_frame;
  for (std::size_t i = 0; i < gamepad_slots; ++i) {
    if (pads[i].connected) continue;
    if (!pads[i].just_disconnected) return static_cast<std::uint8_t>(i);
    if (!freed_this_frame) freed_this_frame = static_cast<std::uint8_t>(i);
  }
  return freed_this_frame;
}

std::optional<std::uint8_t> Gamepads::connect(GamepadFamily family, std::string_view name) noexcept {
  const std::optional<std::uint8_t> slot = freeSlot();
  if (!slot) {
    ++refused_connections;
    return std::nullopt;
  }
  handleEvent(GamepadEvent::connected(*slot, family, name));
  return slot;
}

bool Gamepads::setSettings(std::size_t slot, const GamepadSettings& wanted) noexcept {
  if (slot >= gamepad_slots || !validGamepadSettings(wanted)) return false;
  settings_[slot] = wanted;
  Gamepad& pad = pads[slot];
  updateStick(pad, GamepadAxis::left_x, wanted);
  updateStick(pad, GamepadAxis::right_x, wanted);
  updateTrigger(pad, GamepadAxis::left_trigger, wanted);
  updateTrigger(pad, GamepadAxis::right_trigger, wanted);
  return true;
}

const GamepadSettings& Gamepads::settings(std::size_t slot) const noexcept {
  static constexpr GamepadSettings defaults{};
  if (slot < gamepad_slots) return settings_[slot];
  return defaults;
}

void Gamepads::endFrame() noexcept {
  for (Gamepad& pad : pads) {
    pad.just_pressed = {};
    pad.just_released = {};
    pad.just_connected = false;
    pad.just_disconnected = false;
  }
  events.clear();
}

void Gamepads::releaseAll() noexcept {
  for (Gamepad& pad : pads) letGo(pad);
}

}  // namespace tovra_input
