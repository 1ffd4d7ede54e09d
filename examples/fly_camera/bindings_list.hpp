// The --show-bindings listing: each intent and application action with its
// inputs and, for keys, the labels of the user's keyboard layout.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <tovra_input/actions.hpp>
#include <tovra_input/chord.hpp>
#include <tovra_input/gamepad.hpp>

#include "window.hpp"

namespace example {

// What a chord's keys say on this layout: `Ctrl+Z` for ctrl+w on AZERTY;
// empty for a mouse button or a key without a label.
std::string keyLabel(const tovra_input::Chord& chord, const KeyLabels& labels);

// An axis's directions in the order listed, with the words the bindings file names them by.
struct DirectionName {
  tovra_input::AxisDirection direction;  // which way
  std::string_view word;                 // its name in the file; empty for a button action's one
};
// The directions an action of `kind` has, in that order.
std::span<const DirectionName> directionsOf(tovra_input::ActionKind kind) noexcept;

// One line for each action, intents first: `camera_move_forward: w [Z], up`,
// the bracket holding what the keys of a chord say on this layout, where
// they say something printable; no brackets when `labels` is empty. A
// trigger other than press follows in parentheses (`reset_hold: r [R] (hold
// 1s)`); an axis's inputs are marked with their direction (`zoom: negative
// z [W], positive x [X]`). Pad buttons follow the keys, with the label
// `pad_family`'s pads carry where one is given (`reset_camera: pad_south
// [A]`), and an axis's analog sources come last (`wheel_y 0.5`,
// `right_trigger 1`).
std::string bindingsList(const tovra_input::ActionMap& actions, const KeyLabels& labels,
                         std::optional<tovra_input::GamepadFamily> pad_family = std::nullopt);

}  // namespace example
