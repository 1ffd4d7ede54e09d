// Actions: the application's own named inputs beside the eleven intents.
// An ActionMap names each action and says what drives it (keys, mouse
// buttons, chords and gamepad buttons for a button; key directions, mouse
// motion, the wheel, sticks and triggers for an axis); an ActionState,
// updated once per frame from the InputState and the pads, says what each
// one does this frame. Both are plain records of
// fixed size: a frame allocates nothing.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <tovra_input/bindings.hpp>
#include <tovra_input/chord.hpp>
#include <tovra_input/gamepad.hpp>
#include <tovra_input/input.hpp>
#include <tovra_input/vocabulary.hpp>

namespace tovra_input {

// An action's number: 0 .. 10 are the intents (Intent's values), the
// application's take 11 .. 63 in the order they are added.
using ActionId = std::uint8_t;
// A set of actions: bit i for action i.
using ActionMask = std::uint64_t;

inline constexpr std::size_t max_actions = 64;           // intents included
inline constexpr std::size_t max_action_name_size = 31;  // characters of a name
inline constexpr std::size_t max_action_chords = 32;     // application chords with modifiers
inline constexpr std::size_t max_axis_sources = 32;      // mouse and wheel sources of all axes

// Bit `id`; 0 for an id from max_actions up.
constexpr ActionMask actionBit(ActionId id) noexcept { return id < max_actions ? ActionMask{1} << id : 0; }

enum class ActionKind : std::uint8_t {
  button = 0,   // held or not: held, justPressed, justReleased, fired
  axis = 1,     // a value in [-1, 1]: value
  axis_2d = 2,  // a vector of length at most 1: vector
};

// When a button action's fired() is true. Times are seconds of the dts
// handed to ActionState::update, never of a clock.
enum class TriggerKind : std::uint8_t {
  press = 0,       // a bound input went down (each press, as the one-shot intents)
  release = 1,     // the action went off
  tap = 2,         // the action went off within `seconds` of going on
  hold = 3,        // the action has been on for `seconds`: once a press, on the frame that time is reached
  double_tap = 4,  // the action went on a second time within `seconds` of the first
};
inline constexpr std::size_t trigger_kind_count = 5;
// Names of the trigger kinds, indexed by TriggerKind, for files and messages.
inline constexpr std::array<std::string_view, trigger_kind_count> trigger_kind_names{
    "press", "release", "tap", "hold", "double_tap"};

struct Trigger {
  TriggerKind kind = TriggerKind::press;  // when it fires
  double seconds = 0.0;                   // the time limit of tap, hold and double_tap; finite, >= 0

  friend constexpr bool operator==(const Trigger&, const Trigger&) noexcept = default;
};

// Which way along an axis a key or button pushes it. A button action's
// inputs are all `positive`.
enum class AxisDirection : std::uint8_t {
  positive = 0,    // +1 on x (a 1D axis's only one)
  negative = 1,    // -1 on x
  positive_y = 2,  // +1 on y, 2D axes only
  negative_y = 3,  // -1 on y, 2D axes only
};
inline constexpr std::size_t axis_direction_count = 4;

// The directions an action of `kind` has: 1 for a button, 2 for an axis, 4
// for a 2D axis; 0 for a kind that is none of the three.
constexpr std::size_t directionCount(ActionKind kind) noexcept {
  return kind == ActionKind::button ? 1 : kind == ActionKind::axis ? 2 : kind == ActionKind::axis_2d ? 4 : 0;
}

// What drives an axis besides keys and buttons.
enum class AxisSourceKind : std::uint8_t {
  none = 0,              // an unused slot
  mouse_motion = 1,      // this frame's mouse movement (InputState mouse.dx, dy), y down
  wheel = 2,             // this frame's scroll (mouse.scroll_x, scroll_y)
  gamepad_stick = 16,    // a stick's filtered value, summed over the pads handed to update; y down
  gamepad_trigger = 17,  // a trigger's filtered value (0 .. 1), likewise
};

// An analog source of an axis: its value times `scale` adds to the axis.
struct AxisSource {
  AxisSourceKind kind = AxisSourceKind::none;  // what it reads
  std::uint8_t device = 0;                     // always 0: every pad handed to update (or the mouse)
  // Mouse and wheel: on a 1D axis 0 reads x, 1 reads y; 0 on a 2D axis
  // (both). Gamepads: a GamepadAxis; on a 2D axis left_x or right_x, the
  // whole stick.
  std::uint8_t axis = 0;
  double scale = 1.0;  // axis units per pixel, wheel unit or full deflection; finite, negative flips

  static constexpr AxisSource mouseMotion(std::uint8_t axis, double scale) noexcept {
    return {AxisSourceKind::mouse_motion, 0, axis, scale};
  }
  static constexpr AxisSource wheel(std::uint8_t axis, double scale) noexcept {
    return {AxisSourceKind::wheel, 0, axis, scale};
  }
  // A pad's axis: a trigger, or one stick axis on a 1D axis; on a 2D axis,
  // left_x or right_x stands for the whole stick.
  static constexpr AxisSource gamepad(GamepadAxis axis, double scale = 1.0) noexcept {
    return {isTrigger(axis) ? AxisSourceKind::gamepad_trigger : AxisSourceKind::gamepad_stick, 0,
            static_cast<std::uint8_t>(axis), scale};
  }

  friend constexpr bool operator==(const AxisSource&, const AxisSource&) noexcept = default;
};

// What the map's functions refuse, with nothing changed.
enum class ActionError : std::uint8_t {
  none = 0,
  bad_name = 1,        // empty, longer than 31, or not a lower-case letter then letters, digits and '_'
  duplicate_name = 2,  // an intent or an added action has it
  full = 3,            // max_actions actions already
  bad_kind = 4,        // none of the three ActionKinds
  bad_trigger = 5,     // an unknown kind, a time negative or not finite, or a trigger on an axis or intent
  unknown_action = 6,  // no action has this id
  wrong_kind = 7,      // a direction the action has not, or a source on a button action
  bad_input = 8,       // a chord not valid(), a button other than the three main ones, modifiers on an axis
  bad_source = 9,      // a source kind none or unknown, a device or axis out of range, a scale not finite
  table_full = 10,     // max_action_chords chords, max_axis_sources sources, or the intents' 32 chords
};

// One line for `error`, for messages: "the name is already taken", ...
std::string_view actionErrorText(ActionError error) noexcept;

// True for 1 to 31 characters: a lower-case ASCII letter, then lower-case
// letters, digits and '_'.
constexpr bool isActionName(std::string_view name) noexcept {
  const auto allowed = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; };
  return !name.empty() && name.size() <= max_action_name_size && name[0] >= 'a' && name[0] <= 'z' &&
         std::ranges::all_of(name, allowed);
}

// A chord with modifiers and the application action it drives.
struct ActionChord {
  Chord chord;        // the input and its modifiers (never none)
  ActionId action{};  // a button action from intent_count up

  // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 misreads a defaulted <=>
  friend constexpr auto operator<=>(const ActionChord&, const ActionChord&) noexcept = default;
};

// The axes an input pushes: bit i of [d] when it pushes axis i in AxisDirection d.
using AxisPushes = std::array<ActionMask, axis_direction_count>;

// An analog source and the axis it drives.
struct ActionSource {
  AxisSource source;  // what it reads
  ActionId action{};  // an axis from intent_count up

  friend constexpr bool operator==(const ActionSource&, const ActionSource&) noexcept = default;
};

// The pad buttons that drive each action, as ActionMap::pad_buttons holds
// them: bit i of [b] when button b drives action i.
using PadButtonTable = std::array<ActionMask, gamepad_button_count>;

// The fly camera's pad buttons: south resets the camera, start closes.
// Movement and look come from the sticks and triggers through
// flyCameraAnalog, so no pad button moves the camera here.
inline constexpr PadButtonTable default_pad_buttons = [] {
  PadButtonTable t{};
  t[static_cast<std::size_t>(GamepadButton::south)] = ActionMask{1}
                                                      << static_cast<unsigned>(Intent::reset_camera);
  t[static_cast<std::size_t>(GamepadButton::start)] = ActionMask{1}
                                                      << static_cast<unsigned>(Intent::should_close);
  return t;
}();

// The result of ActionMap::add.
struct AddedAction {
  ActionId id = 0;                        // the new action's id when error is none
  ActionError error = ActionError::none;  // why it was refused
};

// The actions and what drives them. The rules of the intents' table hold
// for the application's button actions on their own table (see Bindings):
// the most specific binding wins, a chord needs exactly its modifiers, a
// held action turns off at the first key or button event after which
// nothing held is bound to it. Each table follows them apart: a chord of the
// application's does not hide an intent's plain binding of the same key, as
// the InputState, which sees only `intents`, could not follow that. An
// axis's keys and buttons (plain, no modifiers) hold its directions by the
// same rules. Every table is indexed by the input, as in Bindings; the
// inputs on axes are marked, so that an event of another looks no further.
// Pad buttons (pad_buttons) drive button actions and intents by position on
// any pad handed to ActionState::update; sticks and triggers are sources.
//
// Fields written directly are safe whatever their values: bits and ids of
// actions that are not of the kind a field is for are ignored, counts are
// read up to their arrays' sizes, and a NaN trigger time never fires. As a
// chord is found through its input's mark, an action's kind and trigger
// kind are found, a frame at a time, through kind_masks and trigger_masks,
// which add and setTrigger keep beside kinds and triggers.
struct ActionMap {
  Bindings intents = default_bindings;          // ids 0 .. 10; hand the same table to InputState::handleEvent
  std::uint8_t count = intent_count;            // actions: ids 0 .. count - 1
  std::array<ActionKind, max_actions> kinds{};  // each action's kind; the intents' are button
  std::array<Trigger, max_actions> triggers{};  // each button action's trigger; the intents' are press
  std::array<std::array<char, max_action_name_size + 1>, max_actions> names{};  // from id 11: NUL-padded
  std::array<ActionMask, key_code_count> keys{};        // application button actions each key drives plainly
  std::array<ActionMask, 3> buttons{};                  // the same for left, right and middle
  std::array<ActionChord, max_action_chords> chords{};  // chords with modifiers, sorted; the rest zero
  std::uint8_t chord_count = 0;                         // chords in use
  std::array<std::uint64_t, key_code_count / 64>
      chorded_keys{};                                 // bit k % 64 of word k / 64: key k has a chord
  std::uint8_t chorded_buttons = 0;                   // bit b: button b has a chord
  std::array<AxisPushes, key_code_count> key_axes{};  // axes each key pushes; read for keys in axis_keys only
  std::array<AxisPushes, 3> button_axes{};            // the same for left, right and middle
  std::array<std::uint64_t, key_code_count / 64>
      axis_keys{};                                       // bit k % 64 of word k / 64: key k pushes an axis
  std::uint8_t axis_buttons = 0;                         // bit b: button b pushes an axis
  std::array<ActionSource, max_axis_sources> sources{};  // mouse and wheel sources, in the order bound
  std::uint8_t source_count = 0;                         // sources in use
  std::array<ActionMask, 3> kind_masks{};                // bit i of [k]: added action i is of ActionKind k
  std::array<ActionMask, trigger_kind_count>
      trigger_masks{};                               // bit i of [t]: added button action i has TriggerKind t
  PadButtonTable pad_buttons = default_pad_buttons;  // button actions and intents each pad button drives

  // Adds an action named `name` (see isActionName). Refused, changing
  // nothing, in this order: bad_name, duplicate_name, bad_kind, bad_trigger
  // (a trigger other than press on an axis, or a bad time), full.
  AddedAction add(std::string_view name, ActionKind kind, Trigger trigger = {}) noexcept;

  // Sets a button action's trigger. Refused: unknown_action, bad_trigger
  // (an intent's, or an axis's, or a bad kind or time).
  ActionError setTrigger(ActionId id, Trigger trigger) noexcept;

  // Binds a key, a button or a chord to action `id`, pushing it in
  // `direction`: a button action or intent takes `positive` only and any
  // chord; an axis takes keys and buttons without modifiers in its
  // directions (x only for a 1D axis). Binding what is bound already
  // changes nothing and succeeds. Refused: unknown_action, wrong_kind,
  // bad_input, table_full (the chords of either table).
  ActionError bind(ActionId id, const Chord& input,
                   AxisDirection direction = AxisDirection::positive) noexcept;
  // Adds an analog source to axis `id`; the same source twice is bound once.
  // A 2D axis takes the mouse, the wheel or a whole stick; a 1D axis one
  // of their axes or a trigger. Refused: unknown_action, wrong_kind (not an
  // axis), bad_source, table_full.
  ActionError bind(ActionId id, const AxisSource& source) noexcept;
  // Binds a pad button, by position on any pad handed to update, to button
  // action or intent `id`. Refused: unknown_action, wrong_kind (an axis),
  // bad_input (a value outside GamepadButton).
  ActionError bind(ActionId id, GamepadButton button) noexcept;
  // Removes a pad button or a source from `id`; what is not bound stays
  // unbound and succeeds. Refused as the matching bind.
  ActionError unbind(ActionId id, GamepadButton button) noexcept;
  ActionError unbind(ActionId id, const AxisSource& source) noexcept;
  // True when pad button `button` is bound to `id`.
  [[nodiscard]] bool isBound(ActionId id, GamepadButton button) const noexcept;
  // The pad buttons bound to `id`, in GamepadButton order.
  [[nodiscard]] std::vector<GamepadButton> padButtonsOf(ActionId id) const;

  // Removes every input, pad button and source bound to `id` (for an
  // intent, as Bindings::unbindAll and its pad buttons).
  void unbindAll(ActionId id) noexcept;
  // Removes `input` from `id` in `direction`; what is not bound there stays
  // unbound and succeeds. Refused: unknown_action, wrong_kind, bad_input
  // (as bind).
  ActionError unbind(ActionId id, const Chord& input,
                     AxisDirection direction = AxisDirection::positive) noexcept;
  // True when `input` is bound to `id` in `direction`: exactly this key or
  // button with exactly these modifiers.
  [[nodiscard]] bool isBound(ActionId id, const Chord& input,
                             AxisDirection direction = AxisDirection::positive) const noexcept;
  // The kind of action `id`: an intent's is button; nullopt for an id no
  // action has.
  [[nodiscard]] std::optional<ActionKind> kindOf(ActionId id) const noexcept;

  // The inputs bound to `id` in `direction`, in Chord order.
  [[nodiscard]] std::vector<Chord> inputsOf(ActionId id,
                                            AxisDirection direction = AxisDirection::positive) const;
  // The analog sources of axis `id`, in the order bound.
  [[nodiscard]] std::vector<AxisSource> sourcesOf(ActionId id) const;

  // The name of action `id` (an intent's is intentName's); empty for an id
  // no action has.
  [[nodiscard]] std::string_view actionName(ActionId id) const noexcept;
  // The action named `name`, in any ASCII case.
  [[nodiscard]] std::optional<ActionId> actionFromName(std::string_view name) const noexcept;

  // The actions of `kind`, as a mask.
  [[nodiscard]] ActionMask ofKind(ActionKind kind) const noexcept;

  friend bool operator==(const ActionMap&, const ActionMap&) noexcept = default;
};

// What each action does this frame. update() takes in a frame; the rest
// reads it. Reading is a load and a test.
struct ActionState {
  ActionMask on = 0;         // button actions held
  ActionMask pressed = 0;    // button actions that went on this frame
  ActionMask released = 0;   // button actions that went off this frame
  ActionMask triggered = 0;  // button actions whose trigger fired this frame
  std::array<ActionMask, axis_direction_count>
      directions{};  // axes each way a held key pushes, by AxisDirection
  std::array<std::array<double, 2>, max_actions> values{};  // axes' (x, y); a 1D axis's y is 0
  double time = 0.0;                                        // seconds: the sum of the dts taken
  std::array<double, max_actions> went_on_at{};             // when each button action last went on
  ActionMask hold_done = 0;    // hold triggers that fired since their action went on
  ActionMask tap_pending = 0;  // double_tap actions that went on once, waiting for a second
  KeySet keys;                 // keys held, as the events taken in say
  std::uint8_t buttons = 0;    // bit b: button b (left, right, middle) held, likewise
  std::array<std::uint32_t, gamepad_slots> pad_held{};  // each pad's buttons held, as last taken in
  ActionMask pad_on = 0;                                // button actions a held pad button drives
  ActionMask pad_pressed = 0;     // button actions a pad button's press drove this frame
  std::uint16_t pad_intents = 0;  // held intent flags applyIntents set (bit i: Intent i)

  // Takes in the frame `input` holds, under `map`: call it once per frame,
  // after the frame's events and focus loss and before input.endFrame().
  // It walks input.events in order as handleEvent applied them (presses and
  // releases by the chord rules; moves, scrolls and characters skipped),
  // then follows what `input` says is held, which covers focus loss
  // (releaseAll queues nothing) and events dropped from a full list: a key
  // or button held there and not here goes down, one held here and not
  // there goes up, a key pressed this frame whose press was not queued goes
  // down (and up again if no longer held). Keys held before this state saw
  // them turn nothing on. The frame's events happen at `time` + `dt`; then
  // hold triggers whose time is reached fire and the axes are computed.
  // Returns false, taking in the frame but leaving time as it was, for a
  // dt that is negative or not finite, or that would make time infinite. A
  // subnormal dt or trigger time counts as 0 (told by its bits, so builds
  // with -ffast-math fire on the same frames).
  //
  // `pads` (Gamepads::pads, or one pad of it for a player of its own; the
  // first gamepad_slots are read) drive pad buttons and sticks: their
  // buttons go down and up after the frame's key and button events, each
  // press and release of the frame seen (both, for a tap inside it), from
  // what Gamepad's held, just_pressed and just_released say, so a focus
  // loss (Gamepads::releaseAll) or a disconnect releases them. A button
  // held when this state first sees it turns nothing on. A pad with
  // connected false holds nothing and its axes read 0 (its just_pressed and
  // just_released are still read). Pads not handed in any more are let go:
  // with no pads nothing of them is read, and what they held is let go.
  bool update(const InputState& input, const ActionMap& map, double dt,
              std::span<const Gamepad> pads = {}) noexcept;
  bool update(const InputState& input, const ActionMap& map, double dt, const Gamepads& pads) noexcept {
    return update(input, map, dt, std::span<const Gamepad>(pads.pads));
  }

  // Gives `input` the intents pad buttons drove this frame, for what reads
  // the InputState's flags (the fly camera): call it after update, before
  // those are read. A pad press sets should_close and the one-shot
  // intents; a held intent is set while a pad button holds it and cleared
  // when none does any more, unless a binding of the state's table holds it
  // (bound_held_intents). The keys' flags, set by handleEvent, stay as they are.
  void applyIntents(InputState& input) noexcept;

  // A button action: held now; went on this frame; went off this frame;
  // its trigger fired this frame. False for an id from max_actions up.
  [[nodiscard]] constexpr bool held(ActionId id) const noexcept { return (on & actionBit(id)) != 0; }
  [[nodiscard]] constexpr bool justPressed(ActionId id) const noexcept {
    return (pressed & actionBit(id)) != 0;
  }
  [[nodiscard]] constexpr bool justReleased(ActionId id) const noexcept {
    return (released & actionBit(id)) != 0;
  }
  [[nodiscard]] constexpr bool fired(ActionId id) const noexcept { return (triggered & actionBit(id)) != 0; }
  // An axis's value, in [-1, 1]; 0 for an id from max_actions up.
  [[nodiscard]] constexpr double value(ActionId id) const noexcept {
    return id < max_actions ? values[id][0] : 0.0;
  }
  // A 2D axis's vector (x, y), of length at most 1.
  [[nodiscard]] constexpr std::array<double, 2> vector(ActionId id) const noexcept {
    return id < max_actions ? values[id] : std::array<double, 2>{};
  }
};

}  // namespace tovra_input
