// The --show-bindings listing: each intent and application action with its
// inputs and, for keys, the labels of the user's keyboard layout.
#pragma once

#include <string>

#include <tovra_input/actions.hpp>

#include "window.hpp"

namespace example {

// One line for each action, intents first: `camera_move_forward: w [Z], up`,
// the bracket holding what the keys of a chord say on this layout, where
// they say something printable; no brackets when `labels` is empty. A
// trigger other than press follows in parentheses (`reset_hold: r [R] (hold
// 1s)`); an axis's inputs are marked with their direction (`zoom: negative
// z [W], positive x [X]`) and its analog sources follow (`wheel_y 0.5`).
std::string bindingsList(const tovra_input::ActionMap& actions, const KeyLabels& labels);

}  // namespace example
