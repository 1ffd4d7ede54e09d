// The --show-bindings listing: each intent with its inputs and, for keys,
// the labels of the user's keyboard layout.
#pragma once

#include <string>

#include <tovra_input/bindings.hpp>

#include "window.hpp"

namespace example {

// One line for each intent: `camera_move_forward: w [Z], up`, the bracket
// holding what the keys of a chord say on this layout, where they say
// something printable; no brackets when `labels` is empty.
std::string bindingsList(const tovra_input::Bindings& bindings, const KeyLabels& labels);

}  // namespace example
