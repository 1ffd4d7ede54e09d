// Rebinding in the running application: the next input the user gives is
// bound to an action. A key or button held when the capture starts is
// passed over until released; an input the action cannot take is passed
// over; a cancel input ends the capture; an input another action has is a
// conflict the application settles (swap, unbind the other, or cancel).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <tovra_input/actions.hpp>
#include <tovra_input/chord.hpp>
#include <tovra_input/gamepad.hpp>
#include <tovra_input/input.hpp>

namespace tovra_input {

enum class CaptureStatus : std::uint8_t {
  idle = 0,       // no capture running
  waiting = 1,    // waiting for an input
  captured = 2,   // `input` is free: apply() binds it
  conflict = 3,   // `input` is another action's (`conflicts`): apply() with a choice
  cancelled = 4,  // the cancel input came, or cancel() was called: nothing to apply
};

// How apply() settles a conflict.
enum class ConflictChoice : std::uint8_t {
  swap = 0,          // the others take the replaced input (or lose the captured one if none is replaced)
  unbind_other = 1,  // the others lose the captured input
  cancel = 2,        // nothing changes
};

// An action and a direction of it an input is bound in.
struct ActionBinding {
  ActionId action = 0;                                // the action
  AxisDirection direction = AxisDirection::positive;  // its direction (positive for a button action)

  friend constexpr bool operator==(const ActionBinding&, const ActionBinding&) noexcept = default;
};

// How a capture starts. The cancel input cannot be captured while it
// cancels; to bind it, start a capture with another cancel input or none
// and offer a cancel button that calls Capture::cancel() (the second route).
struct CaptureOptions {
  std::optional<Chord> replacing;  // the binding the captured input replaces; none: added
  std::optional<Chord> cancel = Chord::ofKey(Key::escape);  // cancels the capture; none: only cancel() does
  std::optional<GamepadButton> pad_cancel{};                // a pad button that cancels; none by default
  float pad_threshold = 0.5F;  // filtered deflection past which a stick or trigger is captured: (0, 1]
};

// One capture at a time, a plain record. Feed it the window's events in
// order: take(input) after the frame's events and before
// InputState::applyClaims, which takes them apart; while it waits, claim
// the keyboard and the mouse for the UI, so the input being captured moves
// nothing. A modifier key alone is captured on its release, if nothing was
// captured while it was held; any other key or button on its press, with
// exactly the chord modifiers then held (a chord) when the action takes
// chords, and passed over when it takes none (an axis). Only keys and the
// left, right and middle buttons are captured: what ActionMap::bind takes.
//
// Pads, through takePads(pads) once a frame: a pad button pressed is
// captured for a button action or intent (pad_button); a stick or trigger
// pushed past options.pad_threshold for an axis (source): on a 1D axis the
// pad axis pushed furthest, its scale 1 or -1 so that the way it was pushed
// drives the target's direction; on a 2D axis the whole stick as it reads,
// scale 1, whichever way it was pushed (one scale turns both axes). A
// button held or an axis pushed past the threshold when the capture starts
// (or, without pads handed to start, when takePads first sees it) is passed
// over until let go, as a held key is; let go and pressed again within a
// frame, it is pressed.
struct Capture {
  CaptureStatus status = CaptureStatus::idle;  // where it is
  ActionBinding target;                        // what is being rebound
  CaptureOptions options;                      // as start() was given them
  Chord input;                                 // the input captured, when captured or conflict
  std::vector<ActionBinding> conflicts;        // the other actions `input` is bound to, in id order
  KeySet ignored_keys;                         // held at the start, passed over until released
  std::uint8_t ignored_buttons = 0;            // bit b: button b, likewise
  std::optional<Key> modifier_down;            // a modifier key pressed alone, captured on its release
  std::optional<GamepadButton> pad_button{};   // captured instead of `input`: a pad button
  std::optional<AxisSource> source{};          // captured instead of `input`: a stick or trigger
  std::array<std::uint32_t, gamepad_slots> ignored_pad_buttons{};  // bit b: held at the start, passed over
  std::array<std::uint32_t, gamepad_slots>
      pad_repressed_at_start{};                                // bit b: let go and pressed again before start
  std::array<std::uint8_t, gamepad_slots> pad_axes_at_rest{};  // bit a: axis a seen within the threshold
  bool pads_seen = false;  // takePads or start has read the pads since start

  // Starts capturing an input for `what`, passing over what `held` holds
  // (the application's keys and buttons and the UI's) and, given `pads`, the
  // pad buttons held and the axes pushed there. Refused, the capture left as
  // it was: unknown_action, wrong_kind (a direction the action has not),
  // bad_input (`opts.replacing` is not bound to `what`, `opts.pad_threshold`
  // is not a number in (0, 1] (NaN, infinite, 0, negative, subnormal or past
  // 1), or `opts.pad_cancel` is no GamepadButton).
  ActionError start(const ActionMap& map, ActionBinding what, const InputState& held,
                    const CaptureOptions& opts = {}, std::span<const Gamepad> pads = {});

  // Takes the events of `input.events` in order while waiting; see feed().
  void take(const InputState& input, const ActionMap& map);
  // One event while waiting; true when it ended the wait (captured,
  // conflict or cancelled).
  bool feed(const InputEvent& event, const ActionMap& map);
  // This frame's pads while waiting (Gamepads::pads, or one of them); true
  // when it ended the wait. Call it once a frame, before Gamepads::endFrame.
  bool takePads(std::span<const Gamepad> pads, const ActionMap& map);

  // Ends the capture without binding anything.
  void cancel() noexcept;

  // Binds a captured input in place of `replacing` and settles a conflict
  // by `choice`; then the capture is idle. Returns none when the map
  // changed as asked (or nothing was asked: cancel) and the ActionMap::bind
  // error that refused it otherwise, the map unchanged: a swap whose
  // replaced input another action cannot take is refused with that action's
  // error. Nothing to apply (not captured, not a conflict): unknown_action.
  ActionError apply(ActionMap& map, ConflictChoice choice = ConflictChoice::cancel);
};

// Every action and direction `input` is bound in under `map`, in id order.
std::vector<ActionBinding> bindingsOf(const ActionMap& map, const Chord& input);
// Every action pad button `button` is bound to, in id order.
std::vector<ActionBinding> bindingsOf(const ActionMap& map, GamepadButton button);
// Every axis that reads what `source`, bound on an axis of `kind`, reads (at
// any scale), in id order: the same pad axis, mouse or wheel axis; where
// either is on a 2D axis, any axis of the same stick (a whole stick and one
// of its axes are the same stick) or of the mouse or wheel.
std::vector<ActionBinding> bindingsOf(const ActionMap& map, const AxisSource& source,
                                      ActionKind kind = ActionKind::axis);

}  // namespace tovra_input
