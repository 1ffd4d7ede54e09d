/*
 * Finds the inputs that drive an intent by scanning the key and button masks, then the chords in
 * use.
 */
#include <tovra_input/bindings.hpp>

#include <algorithm>

namespace tovra_input {

std::vector<Chord> Bindings::inputsOf(Intent intent) const {
  std::vector<Chord> inputs;
  // Must precede intentBit, whose shift is undefined for values from 32 up.
  if (!isIntent(intent)) return inputs;
  const IntentMask bit = intentBit(intent);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if ((keys[k] & bit) != 0) inputs.push_back(Chord::ofKey(Key(k)));
  }
  for (std::size_t b = 0; b < buttons.size(); ++b) {
    if ((buttons[b] & bit) != 0) inputs.push_back(Chord::ofButton(MouseButton(b)));
  }
  for (std::size_t i = 0; i < chordsInUse(); ++i) {
    if (chords[i].intent == intent) inputs.push_back(chords[i].chord);
  }
  // Chords are gathered last; sorting moves ctrl+r between plain r and key 511.
  std::ranges::sort(inputs);
  return inputs;
}

}  // namespace tovra_input
