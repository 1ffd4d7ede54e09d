// tovra_input: keyboard and mouse input for a free-flying 3D camera.
//
// The window layer builds an InputEvent for each thing it reports and hands it
// to InputState::handleEvent; the application reads keys, mouse, intents and
// cameraMoveDir() every frame and calls InputState::endFrame() between frames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <tovra_input/bindings.hpp>
#include <tovra_input/vocabulary.hpp>

namespace tovra_input {

// Which payload an InputEvent carries; a 3-bit value in one byte.
enum class InputEventTag : std::uint8_t {
  key_press = 0,
  key_release = 1,
  key_repeat = 2,
  mouse_move = 3,
  mouse_press = 4,
  mouse_release = 5,
  mouse_scroll = 6,
  char_input = 7,
};

// A key going down, up or repeating.
struct KeyEventData {
  std::uint32_t scancode = 0;  // platform scancode of the physical key
  Key key{};                   // key code
  KeyMods mods{};              // modifiers in effect
};

// The cursor moving.
struct MouseMoveData {
  double x = 0.0;   // new position, horizontal
  double y = 0.0;   // new position, vertical
  double dx = 0.0;  // horizontal movement this event reports
  double dy = 0.0;  // vertical movement this event reports
};

// A mouse button going down or up.
struct MouseButtonData {
  double x = 0.0;                          // cursor position, horizontal
  double y = 0.0;                          // cursor position, vertical
  MouseButton button = MouseButton::left;  // which button
  KeyMods mods{};                          // modifiers in effect
};

// A wheel or touchpad scroll. Offsets come first, then the cursor position.
struct MouseScrollData {
  double x_offset = 0.0;  // horizontal scroll amount
  double y_offset = 0.0;  // vertical scroll amount
  double x = 0.0;         // cursor position, horizontal
  double y = 0.0;         // cursor position, vertical
};

// Unicode's replacement character, stored for code points that are not
// Unicode scalar values.
inline constexpr char32_t replacement_character = U'\uFFFD';

// True for U+0000..U+10FFFF less the surrogates U+D800..U+DFFF.
constexpr bool isScalarValue(std::uint32_t cp) noexcept {
  return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

// One input occurrence: a 32-byte payload followed by its one-byte tag, 40
// bytes in all. Built only through the named constructors, so the tag always
// matches the payload; each accessor returns nullptr unless the tag selects
// its payload.
class InputEvent {
 public:
  static constexpr InputEvent keyPress(KeyEventData d) noexcept { return {InputEventTag::key_press, d}; }
  static constexpr InputEvent keyRelease(KeyEventData d) noexcept { return {InputEventTag::key_release, d}; }
  static constexpr InputEvent keyRepeat(KeyEventData d) noexcept { return {InputEventTag::key_repeat, d}; }
  static constexpr InputEvent mouseMove(const MouseMoveData& d) noexcept { return InputEvent{d}; }
  static constexpr InputEvent mousePress(const MouseButtonData& d) noexcept {
    return {InputEventTag::mouse_press, d};
  }
  static constexpr InputEvent mouseRelease(const MouseButtonData& d) noexcept {
    return {InputEventTag::mouse_release, d};
  }
  static constexpr InputEvent mouseScroll(const MouseScrollData& d) noexcept { return InputEvent{d}; }
  // A code point that is not a Unicode scalar value is stored as U+FFFD.
  static constexpr InputEvent charInput(char32_t cp) noexcept {
    return InputEvent{isScalarValue(cp) ? cp : replacement_character};
  }

  [[nodiscard]] constexpr InputEventTag tag() const noexcept { return tag_; }

  // For key_press, key_release and key_repeat.
  [[nodiscard]] constexpr const KeyEventData* keyData() const noexcept {
    return tag_ <= InputEventTag::key_repeat ? &payload_.key : nullptr;
  }
  // For mouse_move.
  [[nodiscard]] constexpr const MouseMoveData* mouseMoveData() const noexcept {
    return tag_ == InputEventTag::mouse_move ? &payload_.move : nullptr;
  }
  // For mouse_press and mouse_release.
  [[nodiscard]] constexpr const MouseButtonData* mouseButtonData() const noexcept {
    const bool is_button = tag_ == InputEventTag::mouse_press || tag_ == InputEventTag::mouse_release;
    return is_button ? &payload_.button : nullptr;
  }
  // For mouse_scroll.
  [[nodiscard]] constexpr const MouseScrollData* mouseScrollData() const noexcept {
    return tag_ == InputEventTag::mouse_scroll ? &payload_.scroll : nullptr;
  }
  // For char_input: always a Unicode scalar value.
  [[nodiscard]] constexpr const char32_t* codepoint() const noexcept {
    return tag_ == InputEventTag::char_input ? &payload_.codepoint : nullptr;
  }

 private:
  union Payload {
    KeyEventData key;
    MouseMoveData move;
    MouseButtonData button;
    MouseScrollData scroll;
    char32_t codepoint;
    explicit constexpr Payload(KeyEventData d) noexcept : key(d) {}
    explicit constexpr Payload(const MouseMoveData& d) noexcept : move(d) {}
    explicit constexpr Payload(const MouseButtonData& d) noexcept : button(d) {}
    explicit constexpr Payload(const MouseScrollData& d) noexcept : scroll(d) {}
    explicit constexpr Payload(char32_t cp) noexcept : codepoint(cp) {}
  };

  constexpr InputEvent(InputEventTag tag, KeyEventData d) noexcept : payload_(d), tag_(tag) {}
  constexpr InputEvent(InputEventTag tag, const MouseButtonData& d) noexcept : payload_(d), tag_(tag) {}
  explicit constexpr InputEvent(const MouseMoveData& d) noexcept
      : payload_(d), tag_(InputEventTag::mouse_move) {}
  explicit constexpr InputEvent(const MouseScrollData& d) noexcept
      : payload_(d), tag_(InputEventTag::mouse_scroll) {}
  explicit constexpr InputEvent(char32_t cp) noexcept : payload_(cp), tag_(InputEventTag::char_input) {}

  Payload payload_;
  InputEventTag tag_;
};

// 512 bits, one per key code below 512: code k is bit k % 64 of word k / 64.
// Codes from 512 up are never members: contains() is false and insert() and
// erase() change nothing.
struct KeySet {
  static constexpr std::size_t size = key_code_count;  // key codes covered: 0 .. size - 1

  std::array<std::uint64_t, size / 64> words{};  // the bits

  // True when `key` has a bit here (its code is below 512).
  static constexpr bool covers(Key key) noexcept { return isKeyCode(key); }

  [[nodiscard]] constexpr bool contains(Key key) const noexcept {
    return covers(key) && (words[word(key)] & bit(key)) != 0;
  }
  // Adds `key`; true when the set changed.
  constexpr bool insert(Key key) noexcept {
    if (!covers(key) || contains(key)) return false;
    words[word(key)] |= bit(key);
    return true;
  }
  // Removes `key`; true when the set changed.
  constexpr bool erase(Key key) noexcept {
    if (!contains(key)) return false;
    words[word(key)] &= ~bit(key);
    return true;
  }
  // Adds every key of `other`.
  constexpr void insertAll(const KeySet& other) noexcept {
    for (std::size_t w = 0; w < words.size(); ++w) words[w] |= other.words[w];
  }
  // True when the two sets share a key.
  [[nodiscard]] constexpr bool intersects(const KeySet& other) const noexcept {
    for (std::size_t w = 0; w < words.size(); ++w) {
      if ((words[w] & other.words[w]) != 0) return true;
    }
    return false;
  }
  constexpr void clear() noexcept { words = {}; }
  [[nodiscard]] constexpr bool empty() const noexcept { return words == decltype(words){}; }
  friend constexpr bool operator==(const KeySet&, const KeySet&) noexcept = default;

 private:
  static constexpr std::size_t word(Key key) noexcept { return static_cast<std::size_t>(key) / 64; }
  static constexpr std::uint64_t bit(Key key) noexcept {
    return std::uint64_t{1} << (static_cast<std::size_t>(key) % 64);
  }
};

// The cursor, its movement and scroll this frame, and the three main buttons.
struct MouseState {
  double x = 0.0;               // cursor position, horizontal
  double y = 0.0;               // cursor position, vertical
  double dx = 0.0;              // horizontal movement this frame
  double dy = 0.0;              // vertical movement this frame
  double scroll_x = 0.0;        // horizontal scroll this frame
  double scroll_y = 0.0;        // vertical scroll this frame
  bool left_pressed = false;    // left button held
  bool right_pressed = false;   // right button held
  bool middle_pressed = false;  // middle button held

  // Zeroes the movement and scroll; position and buttons stay.
  constexpr void clearDeltas() noexcept {
    dx = 0.0;
    dy = 0.0;
    scroll_x = 0.0;
    scroll_y = 0.0;
  }
};

// What a UI drawn over the view claims this frame, as it says once it has
// seen the frame's events (see InputState::applyClaims and docs/ui.md).
struct UiClaims {
  bool mouse = false;     // new button presses, moves and wheel go to the UI
  bool keyboard = false;  // new key presses and characters go to the UI
  bool text = false;      // a text field takes typing: as keyboard, whatever keyboard says

  [[nodiscard]] constexpr bool any() const noexcept { return mouse || keyboard || text; }
  friend constexpr bool operator==(const UiClaims&, const UiClaims&) noexcept = default;
};

// What endFrame leaves, which applyClaims rebuilds the frame from.
struct FrameStart {
  KeySet keys_pressed;                       // keys the application held
  std::array<bool, 3> buttons{};             // left, right and middle held
  KeyMods mods{};                            // InputState::mods
  std::array<bool, intent_count> intents{};  // the intent flags, in Intent order
  IntentMask bound_held_intents = 0;         // InputState::bound_held_intents
  std::uint64_t dropped_events = 0;          // InputState::dropped_events
};

// Everything the application reads about input, updated event by event.
struct InputState {
  KeySet keys_pressed;               // keys held now
  KeySet keys_just_pressed;          // keys pressed this frame
  KeySet keys_just_released;         // keys released this frame
  MouseState mouse;                  // the mouse
  double camera_speed = 1.0;         // camera speed, in the application's units
  std::vector<InputEvent> events;    // this frame's events, oldest first, as they came
  std::uint32_t max_events = 256;    // most events queued per frame
  KeyMods mods{};                    // modifiers of the latest key or button event, undefined bits dropped
  bool camera_move_forward = false;  // move the camera forward
  bool camera_move_back = false;     // move the camera back
  bool camera_move_left = false;     // move the camera left
  bool camera_move_right = false;    // move the camera right
  bool camera_move_up = false;       // move the camera up
  bool camera_move_down = false;     // move the camera down
  bool camera_orbit = false;         // orbit the camera
  bool should_close = false;         // close the application
  bool toggle_wireframe = false;     // toggle wireframe rendering (this frame)
  bool toggle_pipeline = false;      // toggle the rendering pipeline (this frame)
  bool reset_camera = false;         // reset the camera (this frame)
  std::uint64_t dropped_events = 0;  // events not queued because the list was full
  // Held intents that bindings turned on: bit i for Intent i. A held flag
  // outside this mask was set by the application and bindings leave it alone.
  // Bits outside held_intents are never read, and the next rescan clears them.
  IntentMask bound_held_intents = 0;
  // The UI's inputs: held keys and buttons whose press a claim gave it. The
  // application's fields never show them; their releases go to the UI.
  KeySet ui_keys;                     // keys the UI holds
  std::uint8_t ui_buttons = 0;        // bit b: button b the UI holds
  std::vector<InputEvent> ui_events;  // this frame's events applyClaims withheld, oldest first
  FrameStart frame_start;             // the state as this frame began
  std::uint32_t released_all_at = 0;  // 1 + events queued when releaseAll last ran this frame; 0: it did not

  // Unit direction (right, up, forward) from the six camera_move flags, or
  // (0, 0, 0) when they cancel or none is set.
  [[nodiscard]] std::array<double, 3> cameraMoveDir() const noexcept;

  // Updates keys, mouse, mods and bound intents from `event` and queues it.
  // Returns true when the event was applied and queued. Returns false when it
  // was refused and nothing changed (a tag that is none of the eight kinds, a
  // key code from 512 up, a button above 7, a NaN or infinite mouse value or
  // a move or scroll that would make this frame's sum NaN or infinite, a
  // character that is not a Unicode scalar value) or when the list already
  // held max_events: then the state is still updated and dropped_events
  // counts the event. A held intent turns on when an input bound to it under
  // `bindings` goes down, and off at the first key or button event after
  // which nothing held is bound to it under that event's `bindings`: a table
  // swapped or edited while a key is held takes effect with the next key or
  // button event. Moves, scrolls and characters do not read the table.
  bool handleEvent(const InputEvent& event, const Bindings& bindings = default_bindings) noexcept;

  // Gives the UI what it claims of this frame: call it once a frame, after
  // the frame's events and after the UI has seen them (for Dear ImGui, after
  // ImGui::NewFrame), and before reading the state or ActionState::update,
  // with the table handed to handleEvent. Whether an input is the UI's is
  // decided when it goes down: a key or button pressed while `claims` says
  // the UI takes it is the UI's until released, one held by the application
  // stays the application's until released, whatever later claims say. Moves
  // and scrolls go with a held button (the application's first), else with
  // `claims.mouse`. The state then reads as if the UI's events had never
  // come: they move from `events` to `ui_events`, and keys, buttons, the
  // mouse's movement and scroll and the intents are rebuilt from the frame's
  // start over the rest. The cursor position and `mods` stay the latest the
  // window reported. With no claim and nothing held by the UI this returns
  // at once; when every event stays the application's it changes nothing.
  void applyClaims(const UiClaims& claims, const Bindings& bindings = default_bindings) noexcept;

  // Ends a frame: clears the just-pressed and just-released keys, the mouse
  // deltas, the one-shot intents and the event lists (keeping their
  // capacity), and notes the state applyClaims starts from.
  void endFrame() noexcept;

  // For focus loss: every held key becomes just released, buttons and held
  // modifiers are released and held intents clear; applyClaims forgets the
  // UI's held inputs from there. Queues no events.
  void releaseAll() noexcept;
};

}  // namespace tovra_input
