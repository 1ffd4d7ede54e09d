/*
 * Answers whether an event may be taken: an empty view means yes, anything else is the message
 * saying why not. It asks the event for one kind of data after another, and the first kind it
 * holds decides. A fault in a text line or a made-up event can thus be reported with the same
 * words.
 */
#include <tovra_input/recording_format.hpp>

#include <algorithm>
#include <initializer_list>

namespace tovra_input {

std::string_view refusalReason(const InputEvent& event) noexcept {
  const auto finite = [](std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return isFinite(v); });
  };
  if (const KeyEventData* k = event.keyData()) {
    return KeySet::covers(k->key) ? "" : "key code is 512 or more";
  }
  if (const MouseButtonData* b = event.mouseButtonData()) {
    if (static_cast<unsigned>(b->button) > mouse_button_max) return "mouse button is above 7";
    return finite({b->x, b->y}) ? "" : "mouse position is not finite";
  }
  if (const MouseMoveData* m = event.mouseMoveData()) {
    return finite({m->x, m->y, m->dx, m->dy}) ? "" : "mouse movement is not finite";
  }
  if (const MouseScrollData* s = event.mouseScrollData()) {
    return finite({s->x_offset, s->y_offset, s->x, s->y}) ? "" : "mouse scroll is not finite";
  }
  const char32_t* cp = event.codepoint();
  // Reached with none of the four kinds above.
  if (cp == nullptr) return "unknown event kind";
  return isScalarValue(*cp) ? "" : "code point is not a Unicode scalar value";
}

}  // namespace tovra_input
