// Gamepads: buttons and axes by position, the per-pad state of up to four
// pads, and the filtering that makes sticks rest at exactly zero.
//
// A window layer's glue turns what it reports into GamepadEvents and hands
// them to Gamepads::handleEvent; the application reads Gamepads::pads every
// frame and calls Gamepads::endFrame() between frames, as it does for
// InputState.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tovra_input {

// Buttons by position in the standard layout. The values are GLFW's
// GLFW_GAMEPAD_BUTTON_* tokens; SDL's SDL_CONTROLLER_BUTTON_* agree on the
// four face buttons only, so the SDL glue converts through a table.
// left_trigger and right_trigger are the triggers read as buttons (past
// GamepadSettings::trigger_press); the state derives them from the trigger
// axes and refuses them in a button event.
enum class GamepadButton : std::uint8_t {
  south = 0,         // A on Xbox, cross on PlayStation, B on Nintendo
  east = 1,          // B, circle, A
  west = 2,          // X, square, Y
  north = 3,         // Y, triangle, X
  left_bumper = 4,   // LB, L1, L
  right_bumper = 5,  // RB, R1, R
  back = 6,          // view, share, minus
  start = 7,         // menu, options, plus
  guide = 8,         // the logo button
  left_stick = 9,    // left stick pressed in
  right_stick = 10,  // right stick pressed in
  dpad_up = 11,
  dpad_right = 12,
  dpad_down = 13,
  dpad_left = 14,
  left_trigger = 15,   // left trigger past its press threshold (derived)
  right_trigger = 16,  // right trigger past its press threshold (derived)
};
inline constexpr std::size_t gamepad_button_count = 17;        // buttons 0 .. 16
inline constexpr std::size_t gamepad_event_button_count = 15;  // buttons a button event may carry: 0 .. 14

// Axes, values as GLFW's GLFW_GAMEPAD_AXIS_* and SDL's SDL_CONTROLLER_AXIS_*
// (the two agree). Sticks read -1 .. 1 with +x right and +y down on both
// layers; triggers read 0 at rest to 1 fully pressed.
enum class GamepadAxis : std::uint8_t {
  left_x = 0,
  left_y = 1,
  right_x = 2,
  right_y = 3,
  left_trigger = 4,
  right_trigger = 5,
};
inline constexpr std::size_t gamepad_axis_count = 6;

// True for the two trigger axes.
constexpr bool isTrigger(GamepadAxis axis) noexcept { return axis >= GamepadAxis::left_trigger; }

// Which labels a pad's buttons carry.
enum class GamepadFamily : std::uint8_t {
  other = 0,        // unknown or generic: labels name the position
  xbox = 1,         // A B X Y
  playstation = 2,  // cross circle square triangle
  nintendo = 3,     // B A Y X (A is east)
};
inline constexpr std::uint8_t gamepad_family_max = 3;  // highest valid family

// The label printed on `button` for pads of `family` ("A", "Cross", "ZL",
// "Left bumper"...); "" for a value outside the enum.
[[nodiscard]] std::string_view gamepadButtonLabel(GamepadButton button, GamepadFamily family) noexcept;

// Position names, as bindings files write them: "pad_south", "pad_east",
// ... "pad_dpad_left", "pad_left_trigger", "pad_right_trigger"; "" for a
// value outside the enum.
[[nodiscard]] std::string_view gamepadButtonName(GamepadButton button) noexcept;
// The button named `name` (as gamepadButtonName, any ASCII case).
[[nodiscard]] std::optional<GamepadButton> gamepadButtonFromName(std::string_view name) noexcept;
// Axis names: "left_stick_x", "left_stick_y", "right_stick_x",
// "right_stick_y", "left_trigger", "right_trigger"; "" outside the enum.
[[nodiscard]] std::string_view gamepadAxisName(GamepadAxis axis) noexcept;
// The axis named `name` (as gamepadAxisName, any ASCII case).
[[nodiscard]] std::optional<GamepadAxis> gamepadAxisFromName(std::string_view name) noexcept;
// A whole stick, by its x axis: "left_stick" for left_x, "right_stick" for
// right_x; "" for any other axis.
[[nodiscard]] std::string_view gamepadStickName(GamepadAxis x_axis) noexcept;
// The x axis of the stick named `name` ("left_stick", "right_stick", any case).
[[nodiscard]] std::optional<GamepadAxis> gamepadStickFromName(std::string_view name) noexcept;

// The family of pads made by USB vendor `vendor` (Microsoft, Sony, Nintendo);
// other for any other vendor.
[[nodiscard]] constexpr GamepadFamily gamepadFamilyFromVendor(std::uint16_t vendor) noexcept {
  switch (vendor) {
    case 0x045E: return GamepadFamily::xbox;         // Microsoft
    case 0x054C: return GamepadFamily::playstation;  // Sony
    case 0x057E: return GamepadFamily::nintendo;     // Nintendo
    default: return GamepadFamily::other;
  }
}

inline constexpr std::size_t gamepad_slots = 4;       // pads connected at once
inline constexpr std::size_t gamepad_name_size = 32;  // bytes of a name, its NUL included

// A pad's name: UTF-8, NUL-terminated, zero-filled after the NUL.
using GamepadName = std::array<char, gamepad_name_size>;

// `name` cut to fit a GamepadName, never inside a UTF-8 sequence, and
// zero-filled; a NUL in `name` ends it.
[[nodiscard]] GamepadName makeGamepadName(std::string_view name) noexcept;

// What a GamepadEvent reports.
enum class GamepadEventKind : std::uint8_t {
  connected = 0,     // a pad took `slot`; `code` is its family, `name` its name
  disconnected = 1,  // the pad in `slot` went away
  button_down = 2,   // `code` is a GamepadButton below gamepad_event_button_count
  button_up = 3,     // likewise
  axis_moved = 4,    // `code` is a GamepadAxis, `value` its new raw value
};
inline constexpr std::uint8_t gamepad_event_kind_max = 4;  // highest valid kind

// One gamepad occurrence, 40 bytes. Build it with the named constructors;
// handleEvent refuses one whose fields do not fit its kind.
struct GamepadEvent {
  GamepadEventKind kind = GamepadEventKind::connected;  // what happened
  std::uint8_t slot = 0;                                // which pad: 0 .. gamepad_slots - 1
  std::uint8_t code = 0;                                // the family, button or axis, by kind; 0 otherwise
  std::uint8_t unused = 0;                              // always 0, so equal events have equal bytes
  float value = 0.0F;  // axis_moved: raw value, sticks -1 .. 1, triggers 0 .. 1; 0 otherwise
  GamepadName name{};  // connected: the pad's name; all zero otherwise

  static GamepadEvent connected(std::uint8_t slot, GamepadFamily family, std::string_view name) noexcept {
    return {.kind = GamepadEventKind::connected,
            .slot = slot,
            .code = static_cast<std::uint8_t>(family),
            .name = makeGamepadName(name)};
  }
  static constexpr GamepadEvent disconnected(std::uint8_t slot) noexcept {
    return {.kind = GamepadEventKind::disconnected, .slot = slot};
  }
  static constexpr GamepadEvent buttonDown(std::uint8_t slot, GamepadButton button) noexcept {
    return {.kind = GamepadEventKind::button_down, .slot = slot, .code = static_cast<std::uint8_t>(button)};
  }
  static constexpr GamepadEvent buttonUp(std::uint8_t slot, GamepadButton button) noexcept {
    return {.kind = GamepadEventKind::button_up, .slot = slot, .code = static_cast<std::uint8_t>(button)};
  }
  static constexpr GamepadEvent axisMoved(std::uint8_t slot, GamepadAxis axis, float value) noexcept {
    return {.kind = GamepadEventKind::axis_moved,
            .slot = slot,
            .code = static_cast<std::uint8_t>(axis),
            .value = value};
  }
  friend bool operator==(const GamepadEvent&, const GamepadEvent&) noexcept = default;
};

// A set of GamepadButtons, one bit each: button b is bit b.
struct GamepadButtons {
  std::uint32_t bits = 0;  // the set

  [[nodiscard]] constexpr bool contains(GamepadButton b) const noexcept {
    return static_cast<std::size_t>(b) < gamepad_button_count && (bits & bit(b)) != 0;
  }
  constexpr void insert(GamepadButton b) noexcept {
    if (static_cast<std::size_t>(b) < gamepad_button_count) bits |= bit(b);
  }
  constexpr void erase(GamepadButton b) noexcept { bits &= ~bit(b); }
  [[nodiscard]] constexpr bool empty() const noexcept { return bits == 0; }
  friend constexpr bool operator==(GamepadButtons, GamepadButtons) noexcept = default;

 private:
  static constexpr std::uint32_t bit(GamepadButton b) noexcept {
    return std::uint32_t{1} << (static_cast<unsigned>(b) & 31U);
  }
};

// Sticks' deadzone shape.
enum class StickDeadzone : std::uint8_t {
  radial = 0,  // on the stick's distance from centre: diagonals keep their direction
  axial = 1,   // on each axis alone: small off-axis drift is cut, diagonals bend towards the axes
};

// How one pad's raw axes become filtered ones. Every value is checked by
// Gamepads::setSettings (see validGamepadSettings).
struct GamepadSettings {
  StickDeadzone stick_deadzone = StickDeadzone::radial;  // deadzone shape
  float stick_inner = 0.15F;                             // deflection up to which a stick reads exactly 0
  float stick_outer = 0.95F;                             // deflection from which it reads full (length 1)
  float stick_exponent = 1.0F;                           // response curve: >1 finer near centre, 1 linear
  float trigger_inner = 0.05F;                           // travel up to which a trigger reads exactly 0
  float trigger_outer = 0.95F;                           // travel from which it reads 1
  float trigger_exponent = 1.0F;                         // the triggers' response curve
  float trigger_press = 0.5F;    // filtered value at or above which the trigger button goes down
  float trigger_release = 0.4F;  // filtered value below which it comes up again
};

// True when 0 <= inner < outer <= 1 for sticks and triggers, both exponents
// are within [0.1, 10], 0 <= trigger_release <= trigger_press <= 1 with
// trigger_press > 0, nothing is NaN or subnormal (refused by its bits, so
// alike in builds with -ffast-math) and the shape is radial or axial.
[[nodiscard]] bool validGamepadSettings(const GamepadSettings& s) noexcept;

// A stick's filtered value from its raw (x, y): (0, 0) while its deflection
// (distance from centre, or each axis alone when axial) is at most
// stick_inner; past it rises from 0, reaching full at stick_outer, and is
// shaped by stick_exponent. The result is never longer than 1, so a diagonal
// is never faster than straight; a result below the smallest normal float
// reads exactly 0 (in every build). Raw values must be finite.
[[nodiscard]] std::array<float, 2> filterStick(float x, float y, const GamepadSettings& s) noexcept;
// A trigger's filtered value from its raw travel 0 .. 1, likewise.
[[nodiscard]] float filterTrigger(float v, const GamepadSettings& s) noexcept;

// One pad slot.
struct Gamepad {
  bool connected = false;                        // a pad holds this slot
  bool just_connected = false;                   // it connected this frame
  bool just_disconnected = false;                // a pad left this slot this frame
  GamepadFamily family = GamepadFamily::other;   // label family of the pad here (kept after it leaves)
  GamepadName name{};                            // its name (kept after it leaves)
  GamepadButtons held;                           // buttons held now
  GamepadButtons just_pressed;                   // buttons pressed this frame
  GamepadButtons just_released;                  // buttons released this frame
  std::array<float, gamepad_axis_count> raw{};   // axes as reported (0 while not connected)
  std::array<float, gamepad_axis_count> axes{};  // axes filtered by the slot's settings

  [[nodiscard]] constexpr float axis(GamepadAxis a) const noexcept {
    return static_cast<std::size_t>(a) < gamepad_axis_count ? axes[static_cast<std::size_t>(a)] : 0.0F;
  }
  [[nodiscard]] constexpr std::string_view nameView() const noexcept {
    std::size_t n = 0;
    while (n < name.size() && name[n] != '\0') ++n;
    return {name.data(), n};
  }
};

// Every pad the application sees, updated event by event.
class Gamepads {
 public:
  std::array<Gamepad, gamepad_slots> pads{};  // slot i is pads[i]
  std::vector<GamepadEvent> events;           // this frame's events, oldest first
  std::uint32_t max_events = 256;             // most events queued per frame
  std::uint64_t dropped_events = 0;           // applied but not queued because the list was full
  std::uint64_t refused_events = 0;           // refused by handleEvent (nothing changed)
  std::uint64_t stale_events = 0;  // a down for a held button or an up for a free one (changes nothing)
  std::uint64_t refused_connections = 0;  // connect() with every slot taken

  // Updates the pad in the event's slot and queues the event. Returns true
  // when it was applied and queued, false otherwise:
  //  - refused (refused_events counts it; nothing changes): a kind, slot,
  //    family, button or axis outside its enum, a button event for the
  //    derived trigger buttons, a connected for a taken slot or any other
  //    kind for a free one, an axis value that is NaN, infinite, or outside
  //    -1 .. 1 for a stick or 0 .. 1 for a trigger (-0 is taken; checked on
  //    the float's bits, so a negative subnormal trigger value is refused in
  //    a program built with -ffast-math too), a field the kind does not use
  //    that is not zero (`unused` always, `value` but for axis_moved, `code`
  //    of disconnected, `name` but for connected), or a connected pad's name
  //    with no NUL or bytes other than 0 after its first NUL;
  //  - stale (stale_events counts it; nothing changes): a down for a button
  //    already held, or an up for one not held, as after a focus loss;
  //  - applied but not queued because the list held max_events
  //    (dropped_events counts it).
  // A press and a release in one frame are both seen: just_pressed and
  // just_released both hold the button. A trigger axis also moves its
  // derived button, with hysteresis between trigger_release and trigger_press.
  // A disconnect releases everything the pad held (just released this frame),
  // zeroes its axes and frees the slot.
  bool handleEvent(const GamepadEvent& event) noexcept;

  // The slot a new pad would take: the lowest free slot not freed this frame
  // (so a leaving pad's releases are read before another pad takes its
  // place), else the lowest free slot; nullopt when all are taken.
  [[nodiscard]] std::optional<std::uint8_t> freeSlot() const noexcept;
  // Connects a pad in freeSlot() through handleEvent; the slot, or nullopt
  // when every slot is taken (refused_connections counts it).
  std::optional<std::uint8_t> connect(GamepadFamily family, std::string_view name) noexcept;

  // Changes the filtering of `slot` at once: the filtered axes follow, and the
  // trigger buttons with them. False, changing nothing, for a slot past the
  // last or settings that validGamepadSettings refuses.
  bool setSettings(std::size_t slot, const GamepadSettings& wanted) noexcept;
  // The filtering of `slot` (kept across connections); the defaults for a
  // slot past the last.
  [[nodiscard]] const GamepadSettings& settings(std::size_t slot) const noexcept;

  // Ends a frame: clears every pad's just-pressed, just-released,
  // just-connected and just-disconnected flags and the event list (keeping
  // its capacity).
  void endFrame() noexcept;

  // For focus loss: every pad's held buttons become just released and its
  // axes read 0 until they next move. Queues no events; pads stay connected.
  void releaseAll() noexcept;

 private:
  std::array<GamepadSettings, gamepad_slots> settings_{};  // each slot's filtering
};

}  // namespace tovra_input
