// Rebinding in the running application: the next input the user gives is
// bound to an action. A key or button held when the capture starts is
// passed over until released; an input the action cannot take is passed
// over; a cancel input ends the capture; an input another action has is a
// conflict the application settles (swap, unbind the other, or cancel).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <tovra_input/actions.hpp>
#include <tovra_input/chord.hpp>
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
struct Capture {
  CaptureStatus status = CaptureStatus::idle;  // where it is
  ActionBinding target;                        // what is being rebound
  CaptureOptions options;                      // as start() was given them
  Chord input;                                 // the input captured, when captured or conflict
  std::vector<ActionBinding> conflicts;        // the other actions `input` is bound to, in id order
  KeySet ignored_keys;                         // held at the start, passed over until released
  std::uint8_t ignored_buttons = 0;            // bit b: button b, likewise
  std::optional<Key> modifier_down;            // a modifier key pressed alone, captured on its release

  // Starts capturing an input for `target`, passing over what `input` holds
  // (the application's keys and buttons and the UI's). Refused, the capture
  // left as it was: unknown_action, wrong_kind (a direction the action has
  // not), bad_input (`replacing` is not bound to the target).
  ActionError start(const ActionMap& map, ActionBinding target, const InputState& input,
                    const CaptureOptions& options = {});

  // Takes the events of `input.events` in order while waiting; see feed().
  void take(const InputState& input, const ActionMap& map);
  // One event while waiting; true when it ended the wait (captured,
  // conflict or cancelled).
  bool feed(const InputEvent& event, const ActionMap& map);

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

}  // namespace tovra_input
