// Fuzz target: arbitrary bytes become two bindings tables (plain or chords), event sequences
// (built through the constructors or copied in as raw bytes), table switches,
// frame boundaries and focus losses. A model kept apart from the module, with
// its own record of what was bound, predicts after every step the key sets,
// buttons, mods, position, movement and scroll sums, every intent flag, the
// queue, dropped_events and each call's result. At each frame's end an
// ActionState takes the frame in under an ActionMap of the active table: the
// held intents mirrored as application actions bound to the same inputs,
// each with a trigger, and two axes; the checks compare the mirrors with
// their intents, the intents with the state's flags, the triggers with what
// went on and off, and the axes with the model's held keys and sums. A pad
// in slot 0 comes and goes and presses its buttons (op bytes from 208 up):
// an action on its east button follows a model of that button, one on the
// trigger read as a button and an axis on the trigger follow the pad state.
// Built for libFuzzer with clang, or with a small main that replays files.
#include <tovra_input/actions.hpp>
#include <tovra_input/gamepad.hpp>
#include <tovra_input/input.hpp>
#include <tovra_testing/fuzz_main.hpp>  // main, without libFuzzer

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

namespace {

using tovra_input::Bindings;
using tovra_input::InputEvent;
using tovra_input::InputEventTag;
using tovra_input::InputState;
using tovra_input::Intent;
using tovra_input::Key;
using tovra_input::KeyMods;
using tovra_input::MouseButton;

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  [[nodiscard]] bool done() const { return at_ >= bytes_.size(); }
  template <class T>
  T take() {
    T v{};
    unsigned char raw[sizeof(T)] = {};
    for (unsigned char& b : raw) b = done() ? 0 : bytes_[at_++];
    std::memcpy(static_cast<void*>(&v), raw, sizeof v);
    return v;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

using Words = std::array<std::uint64_t, 8>;  // a key set, as the model keeps it

constexpr bool has(const Words& w, unsigned code) { return ((w[code / 64] >> (code % 64)) & 1U) != 0; }
constexpr void put(Words& w, unsigned code) { w[code / 64] |= std::uint64_t{1} << (code % 64); }
constexpr void drop(Words& w, unsigned code) { w[code / 64] &= ~(std::uint64_t{1} << (code % 64)); }

// Its own bit test: the replay is built under -ffast-math too, where std::isfinite folds.
constexpr bool finite(double v) {
  return (std::bit_cast<std::uint64_t>(v) & 0x7FF0'0000'0000'0000) != 0x7FF0'0000'0000'0000;
}

constexpr unsigned intent_count = 11;
constexpr unsigned held_intent_count = 7;  // forward .. orbit
constexpr unsigned close = 7;

// What the model knows was bound: keys and buttons by intent, the other way
// round from the module's table, and the chords with modifiers as a list.
struct TableModel {
  struct ChordEntry {
    bool button;      // else a key
    unsigned code;    // key code or button number
    unsigned mods;    // shift 1, ctrl 2, alt 4, super 8; never 0
    unsigned intent;  // below intent_count
  };
  std::array<Words, intent_count> keys{};
  std::array<std::uint8_t, intent_count> buttons{};  // bit b: button b
  std::vector<ChordEntry> chords;                    // each once, at most 32

  // What bind must do with these values: true and recorded, or false.
  bool bindKey(unsigned code, unsigned intent) {
    if (code >= 512 || intent >= intent_count) return false;
    put(keys[intent], code);
    return true;
  }
  bool bindButton(unsigned button, unsigned intent) {
    if (button > 2 || intent >= intent_count) return false;
    buttons[intent] = static_cast<std::uint8_t>(buttons[intent] | (1U << button));
    return true;
  }
  // What bind(Chord) must do: without modifiers, as bindKey or bindButton;
  // with, refuse what is not a key below 512 or left, right or middle, lock
  // or unknown modifier bits, a raw intent past the eleven, or a new chord
  // past 32.
  bool bindChord(bool button, unsigned code, unsigned mods, unsigned intent) {
    if (mods == 0) return button ? bindButton(code, intent) : bindKey(code, intent);
    if ((button ? code > 2 : code >= 512) || (mods & ~0x0FU) != 0 || intent >= intent_count) return false;
    // Left Shift (340) to Right Super (347) take no modifiers: their own event counts them held.
    if (!button && code >= 340 && code <= 347) return false;
    const auto same = [&](const ChordEntry& c) {
      return c.button == button && c.code == code && c.mods == mods && c.intent == intent;
    };
    if (std::any_of(chords.begin(), chords.end(), same)) return true;
    if (chords.size() == 32) return false;
    chords.push_back({button, code, mods, intent});
    return true;
  }
  // Intents a press of this input sets with the chord modifiers `mods` held:
  // those of its chords with exactly these modifiers where it has one, else
  // its plain ones.
  [[nodiscard]] unsigned ofPress(bool button, unsigned code, unsigned mods) const {
    const auto add = [&](unsigned m, const ChordEntry& c) {
      return c.button == button && c.code == code && c.mods == mods ? m | 1U << c.intent : m;
    };
    const unsigned chorded = std::accumulate(chords.begin(), chords.end(), 0U, add);
    if (chorded != 0) return chorded;
    return button ? ofButton(code) : ofKey(code);
  }
  // Intents that a press of this key or button sets, plain bindings only.
  [[nodiscard]] unsigned ofKey(unsigned code) const {
    unsigned m = 0;
    for (unsigned i = 0; i < intent_count; ++i) m |= has(keys[i], code) ? 1U << i : 0U;
    return m;
  }
  [[nodiscard]] unsigned ofButton(unsigned button) const {
    unsigned m = 0;
    for (unsigned i = 0; i < intent_count; ++i) m |= ((buttons[i] >> button) & 1U) << i;
    return m;
  }
};

// The stock layout, written out again here rather than read from the module.
TableModel defaultTable() {
  TableModel t;
  const std::pair<unsigned, unsigned> keys[] = {{87, 0}, {83, 1},  {65, 2},  {68, 3},  {69, 4},  {32, 4},
                                                {81, 5}, {341, 5}, {256, 7}, {290, 8}, {291, 9}, {82, 10}};
  for (const auto& [code, intent] : keys) t.bindKey(code, intent);
  t.bindButton(1, 6);
  return t;
}

struct Model {
  Words held{}, just_pressed{}, just_released{};
  std::array<bool, 3> buttons{};
  std::uint8_t mods = 0;
  double x = 0, y = 0, dx = 0, dy = 0, scroll_x = 0, scroll_y = 0;
  unsigned driven = 0;      // held intents on because a bound input went down and is held
  unsigned chord_mods = 0;  // shift, ctrl, alt and super held after the latest key or button event
  unsigned one_shot = 0;    // one-shot intents set this frame, and should_close
  std::size_t queued = 0;
  std::uint64_t dropped = 0;
  const TableModel* last_table = nullptr;  // the table of the latest key or button event

  // Held intents some held input is bound to under `t`: plain whatever the
  // modifiers, chords while exactly their modifiers are held.
  [[nodiscard]] unsigned boundHeld(const TableModel& t) const {
    unsigned m = 0;
    for (const TableModel::ChordEntry& c : t.chords) {
      const bool down = c.button ? buttons[c.code] : has(held, c.code);
      if (down && c.mods == chord_mods && c.intent < held_intent_count) m |= 1U << c.intent;
    }
    for (unsigned i = 0; i < held_intent_count; ++i) {
      bool bound = false;
      for (std::size_t w = 0; w < held.size(); ++w) bound = bound || (t.keys[i][w] & held[w]) != 0;
      for (unsigned b = 0; b < 3; ++b) bound = bound || (buttons[b] && ((t.buttons[i] >> b) & 1U) != 0);
      m |= bound ? 1U << i : 0U;
    }
    return m;
  }
  // The chord modifiers after a key event: the event's, with a modifier
  // key's own flag set while it goes down or repeats and cleared as it goes
  // up, unless its twin on the other side is still held.
  void keyChordMods(unsigned tag, unsigned code, unsigned event_mods) {
    chord_mods = event_mods & 0x0FU;
    if (code < 340 || code > 347) return;
    constexpr unsigned flags[8] = {1, 2, 4, 8, 1, 2, 4, 8};  // left shift, ctrl, alt, super, then right
    const unsigned twin = code < 344 ? code + 4 : code - 4;
    if (tag != 1 || has(held, twin)) {
      chord_mods |= flags[code - 340];
    } else {
      chord_mods &= ~flags[code - 340];
    }
  }
  // After a key or button event under `t`; `down` holds the intents of an
  // input that went down, `holds` whether that input has a held state.
  void drive(const TableModel& t, unsigned down, bool holds) {
    constexpr unsigned held_mask = (1U << held_intent_count) - 1;
    if (driven != 0) driven &= boundHeld(t);
    driven |= holds ? down & held_mask : 0U;
    one_shot |= down & ~held_mask;
    last_table = &t;
  }
  void accept() {
    if (queued < max_events) {
      ++queued;
    } else {
      ++dropped;
    }
  }
  std::uint32_t max_events = 256;
};

// What the module must do with `e`: the model's reading of it, by its bytes.
// Returns whether the event is accepted.
bool predict(Model& m, const InputEvent& e, const TableModel& t) {
  unsigned char bytes[sizeof(InputEvent)];
  std::memcpy(bytes, static_cast<const void*>(&e), sizeof bytes);
  const unsigned tag = bytes[32];
  const auto f64 = [&](std::size_t at) {
    double v = 0;
    std::memcpy(&v, bytes + at, sizeof v);
    return v;
  };
  if (tag <= 2) {  // key press, release, repeat: scancode (4 bytes), key (2), mods (1)
    std::uint16_t code = 0;
    std::memcpy(&code, bytes + 4, sizeof code);
    if (code >= 512) return false;
    m.mods = bytes[6] & 0x3FU;  // bits no flag defines are dropped
    if (tag == 0) {
      put(m.held, code);
      put(m.just_pressed, code);
    } else if (tag == 1 && has(m.held, code)) {
      drop(m.held, code);
      put(m.just_released, code);
    }
    m.keyChordMods(tag, code, bytes[6]);
    m.drive(t, tag == 0 ? t.ofPress(false, code, m.chord_mods) : 0U, true);
    return true;
  }
  if (tag == 3 || tag == 6) {  // move: x, y, dx, dy; scroll: x_offset, y_offset, x, y
    const double v[4] = {f64(0), f64(8), f64(16), f64(24)};
    if (!finite(v[0]) || !finite(v[1]) || !finite(v[2]) || !finite(v[3])) return false;
    // A step that would make the frame's sum infinite is refused.
    if (tag == 3) {
      if (!finite(m.dx + v[2]) || !finite(m.dy + v[3])) return false;
      m.x = v[0], m.y = v[1], m.dx += v[2], m.dy += v[3];
    } else {
      if (!finite(m.scroll_x + v[0]) || !finite(m.scroll_y + v[1])) return false;
      m.scroll_x += v[0], m.scroll_y += v[1], m.x = v[2], m.y = v[3];
    }
    return true;
  }
  if (tag == 4 || tag == 5) {  // button press, release: x, y, button (1), mods (1)
    const unsigned button = bytes[16];
    const double bx = f64(0);
    const double by = f64(8);
    if (button > 7 || !finite(bx) || !finite(by)) return false;
    m.mods = bytes[17] & 0x3FU;
    m.x = bx, m.y = by;
    if (button < 3) m.buttons[button] = tag == 4;
    m.chord_mods = bytes[17] & 0x0FU;
    m.drive(t, tag == 4 ? t.ofPress(true, button, m.chord_mods) : 0U, button < 3);
    return true;
  }
  if (tag == 7) {
    std::uint32_t cp = 0;
    std::memcpy(&cp, bytes, sizeof cp);
    return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
  }
  return false;  // none of the eight kinds
}

void checkInvariants(const InputState& s, const Model& m) {
  require(s.keys_pressed.words == m.held, "held keys differ from the events");
  require(s.keys_just_pressed.words == m.just_pressed, "just-pressed keys differ from the events");
  require(s.keys_just_released.words == m.just_released, "just-released keys differ from the events");
  require(s.mouse.left_pressed == m.buttons[0] && s.mouse.right_pressed == m.buttons[1] &&
              s.mouse.middle_pressed == m.buttons[2],
          "button flags differ from the events");
  require(static_cast<std::uint8_t>(s.mods) == m.mods, "mods differ from the latest key or button event");
  require(s.mouse.x == m.x && s.mouse.y == m.y, "position differs from the latest event");
  require(s.mouse.dx == m.dx && s.mouse.dy == m.dy, "movement differs from the sum of the moves");
  require(s.mouse.scroll_x == m.scroll_x && s.mouse.scroll_y == m.scroll_y, "scroll differs from the sum");
  require(s.events.size() == m.queued, "queue length differs from accepted events");
  require(s.events.size() <= s.max_events, "more events queued than max_events");
  require(s.dropped_events == m.dropped, "dropped_events differs from events past max_events");

  const bool flags[intent_count] = {
      s.camera_move_forward, s.camera_move_back, s.camera_move_left, s.camera_move_right,
      s.camera_move_up,      s.camera_move_down, s.camera_orbit,     s.should_close,
      s.toggle_wireframe,    s.toggle_pipeline,  s.reset_camera,
  };
  const unsigned expected = m.driven | m.one_shot;
  for (unsigned i = 0; i < intent_count; ++i)
    require(flags[i] == (((expected >> i) & 1U) != 0), "intent differs");
  if (m.driven != 0) {
    require((m.driven & ~m.boundHeld(*m.last_table)) == 0, "held intent on with nothing held bound to it");
  }
  require(s.bound_held_intents == m.driven, "bound_held_intents differs");

  const auto dir = s.cameraMoveDir();
  const double len_sq = dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2];
  require(finite(len_sq), "cameraMoveDir not finite");
  require(len_sq == 0.0 || std::abs(len_sq - 1.0) < 1e-12, "cameraMoveDir neither zero nor unit");
}

// Bindings from the input: up to seven (key or button, raw intent) pairs, or
// with `chords` (key or button, raw intent, raw modifiers) triples, each
// bind's result checked against the model's. None: the stock layout.
void readTable(Reader& in, unsigned count, bool chords, Bindings& table, TableModel& model) {
  if (count == 0) {
    table = tovra_input::default_bindings;
    model = defaultTable();
    return;
  }
  for (unsigned i = 0; i < count; ++i) {
    const auto input = in.take<std::uint16_t>();
    const auto intent = in.take<std::uint8_t>();  // raw: values past the eleven must be refused
    if (chords) {
      const auto mods = in.take<std::uint8_t>();  // raw: lock and unknown bits must be refused
      const bool button = (input & 0x8000U) != 0;
      const unsigned code = button ? input & 0xFFU : input & 0x7FFFU;
      const tovra_input::Chord chord{
          button ? tovra_input::ChordInput::mouse_button : tovra_input::ChordInput::key,
          static_cast<std::uint16_t>(code), KeyMods(mods)};
      require(table.bind(chord, Intent(intent)) == model.bindChord(button, code, mods, intent),
              "bind(Chord) result differs");
    } else if ((input & 0x8000U) != 0) {
      const unsigned button = input & 0xFFU;
      require(table.bind(MouseButton(button), Intent(intent)) == model.bindButton(button, intent),
              "bind(MouseButton) result differs");
    } else {
      require(table.bind(Key(input), Intent(intent)) == model.bindKey(input, intent),
              "bind(Key) result differs");
    }
  }
}

// The held intents mirrored as application actions 11 .. 17, each bound
// through ActionMap::bind to exactly the inputs the model says the intent
// has (chords too), with a trigger of each kind; a 1D axis on Q and E and
// the wheel's y, a 2D axis on W, A, S, D and the mouse's movement; the
// one-shot intents' chords on one more button action.
constexpr tovra_input::ActionId mirror = 11;
constexpr tovra_input::ActionId zoom = 18;
constexpr tovra_input::ActionId walk = 19;
constexpr tovra_input::ActionId shots = 20;
constexpr tovra_input::ActionId pad_east = 21;     // east on any pad, press trigger
constexpr tovra_input::ActionId pad_trigger = 22;  // the right trigger read as a button
constexpr tovra_input::ActionId throttle = 23;     // the right trigger as an axis
constexpr double zoom_wheel = 0.25;
constexpr double walk_mouse = 0.01;

tovra_input::ActionMap actionMap(const Bindings& table, const TableModel& model) {
  using tovra_input::ActionKind;
  using tovra_input::AxisDirection;
  using tovra_input::Chord;
  using tovra_input::TriggerKind;
  tovra_input::ActionMap map;
  map.intents = table;
  const tovra_input::Trigger triggers[held_intent_count] = {
      {TriggerKind::press},     {TriggerKind::release},         {TriggerKind::tap, 0.25},
      {TriggerKind::hold, 0.5}, {TriggerKind::double_tap, 0.5}, {TriggerKind::hold, 0},
      {TriggerKind::tap, 0},
  };
  const auto bound = [&](tovra_input::ActionId id, const Chord& c) {
    require(map.bind(id, c) == tovra_input::ActionError::none,
            "an input an intent takes refused for its mirror");
  };
  for (unsigned i = 0; i < held_intent_count; ++i) {
    const char name[] = {'m', static_cast<char>('0' + i), '\0'};
    require(map.add(name, ActionKind::button, triggers[i]).id == mirror + i, "mirror not given the next id");
    for (unsigned code = 0; code < 512; ++code) {
      if (has(model.keys[i], code))
        bound(static_cast<tovra_input::ActionId>(mirror + i), Chord::ofKey(Key(code)));
    }
    for (unsigned b = 0; b < 3; ++b) {
      if (((model.buttons[i] >> b) & 1U) != 0) {
        bound(static_cast<tovra_input::ActionId>(mirror + i), Chord::ofButton(MouseButton(b)));
      }
    }
  }
  require(map.add("zoom", ActionKind::axis).id == zoom && map.add("walk", ActionKind::axis_2d).id == walk &&
              map.add("shots", ActionKind::button).id == shots,
          "axes not given the next ids");
  // The one-shots' chords too, on an action of their own: a chord hides the
  // plain bindings of its input in its own table only.
  for (const TableModel::ChordEntry& c : model.chords) {
    const Chord chord{c.button ? tovra_input::ChordInput::mouse_button : tovra_input::ChordInput::key,
                      static_cast<std::uint16_t>(c.code), KeyMods(c.mods)};
    bound(c.intent < held_intent_count ? static_cast<tovra_input::ActionId>(mirror + c.intent) : shots,
          chord);
  }
  const std::pair<Key, AxisDirection> keys[] = {
      {Key::q, AxisDirection::negative},   {Key::e, AxisDirection::positive},
      {Key::a, AxisDirection::negative},   {Key::d, AxisDirection::positive},
      {Key::s, AxisDirection::negative_y}, {Key::w, AxisDirection::positive_y}};
  for (std::size_t k = 0; k < std::size(keys); ++k) {
    require(map.bind(k < 2 ? zoom : walk, Chord::ofKey(keys[k].first), keys[k].second) ==
                tovra_input::ActionError::none,
            "axis key refused");
  }
  require(map.bind(zoom, tovra_input::AxisSource::wheel(1, zoom_wheel)) == tovra_input::ActionError::none &&
              map.bind(walk, tovra_input::AxisSource::mouseMotion(0, walk_mouse)) ==
                  tovra_input::ActionError::none,
          "axis source refused");
  // Pads: no intent, so the intents' flags stay the keys' alone.
  map.pad_buttons = {};
  require(map.add("pad_east", ActionKind::button).id == pad_east &&
              map.add("pad_trigger", ActionKind::button).id == pad_trigger &&
              map.add("throttle", ActionKind::axis).id == throttle,
          "pad actions not given the next ids");
  require(map.bind(pad_east, tovra_input::GamepadButton::east) == tovra_input::ActionError::none &&
              map.bind(pad_trigger, tovra_input::GamepadButton::right_trigger) ==
                  tovra_input::ActionError::none &&
              map.bind(throttle, tovra_input::AxisSource::gamepad(tovra_input::GamepadAxis::right_trigger)) ==
                  tovra_input::ActionError::none,
          "pad binding refused");
  return map;
}

// The pad's east button as the model sees it.
struct PadModel {
  bool connected = false;  // slot 0 holds a pad
  bool held = false;       // east held
  bool pressed = false;    // went down this frame
  bool released = false;   // went up this frame
};

void checkPads(const tovra_input::ActionState& a, const tovra_input::Gamepads& pads, const PadModel& p) {
  require(a.held(pad_east) == p.held && a.justPressed(pad_east) == p.pressed &&
              a.justReleased(pad_east) == p.released && a.fired(pad_east) == p.pressed,
          "the pad's east action differs from the model of its button");
  const tovra_input::Gamepad& pad = pads.pads[0];
  require(pad.held.contains(tovra_input::GamepadButton::east) == p.held,
          "the pad state differs from the model");
  const auto trigger = tovra_input::GamepadButton::right_trigger;
  require(a.held(pad_trigger) == pad.held.contains(trigger) &&
              a.justPressed(pad_trigger) == pad.just_pressed.contains(trigger) &&
              a.justReleased(pad_trigger) == pad.just_released.contains(trigger),
          "the trigger's button action differs from the pad's trigger button");
  require(a.value(throttle) == static_cast<double>(pad.axis(tovra_input::GamepadAxis::right_trigger)),
          "the trigger axis differs from the pad's filtered trigger");
}

// After ActionState::update at a frame's end. `clean`: the frame had no
// table switch, no focus loss and no event dropped, so the intents' view must
// be the state's flags.
void checkActions(const tovra_input::ActionState& a, const InputState& s, const Model& m, bool clean) {
  for (unsigned i = 0; i < held_intent_count; ++i) {
    const auto intent = static_cast<tovra_input::ActionId>(i);
    const auto copy = static_cast<tovra_input::ActionId>(mirror + i);
    require(a.held(copy) == a.held(intent) && a.justPressed(copy) == a.justPressed(intent) &&
                a.justReleased(copy) == a.justReleased(intent),
            "an application action differs from the intent bound to the same inputs");
    require(!a.justPressed(intent) || a.fired(intent), "an intent went on without its press firing");
  }
  const auto id = [](unsigned i) { return static_cast<tovra_input::ActionId>(mirror + i); };
  require(a.fired(id(0)) == a.fired(0), "a press trigger differs from the intent's press");
  require(a.fired(id(1)) == a.justReleased(id(1)),
          "a release trigger fired other than as the action went off");
  require(!a.fired(id(2)) || a.justReleased(id(2)), "a tap fired without a release");
  require(!a.fired(id(4)) || a.justPressed(id(4)), "a double tap fired without a press");
  require(a.fired(id(5)) == a.justPressed(id(5)), "a hold of no time fired other than with its press");
  require(!a.fired(id(6)) || (a.justPressed(id(6)) && a.justReleased(id(6))),
          "a tap of no time fired without both");
  require(a.held(id(6)) || !a.justPressed(id(6)) || !a.justReleased(id(6)) || a.fired(id(6)),
          "a press and release in one frame missed a tap of no time");
  if (clean) {
    const bool flags[intent_count] = {
        s.camera_move_forward, s.camera_move_back, s.camera_move_left, s.camera_move_right,
        s.camera_move_up,      s.camera_move_down, s.camera_orbit,     s.should_close,
        s.toggle_wireframe,    s.toggle_pipeline,  s.reset_camera,
    };
    for (unsigned i = 0; i < held_intent_count; ++i) {
      require(a.held(static_cast<tovra_input::ActionId>(i)) == flags[i],
              "a held intent differs from its flag");
    }
    for (unsigned i = close + 1; i < intent_count; ++i) {
      require(a.fired(static_cast<tovra_input::ActionId>(i)) == flags[i],
              "a one-shot intent differs from its flag");
    }
    require(!a.fired(close) || s.should_close, "should_close fired without the flag");
  }
  // The axes' keys never change binding, so a direction is on while its key is held.
  const auto key = [&](Key k) { return has(m.held, static_cast<unsigned>(k)) ? 1.0 : 0.0; };
  const double z = std::clamp(key(Key::e) - key(Key::q) + m.scroll_y * zoom_wheel, -1.0, 1.0);
  require(a.value(zoom) == z, "the 1D axis differs from its keys and the wheel");
  double x = key(Key::d) - key(Key::a);
  double y = key(Key::w) - key(Key::s);
  if (x != 0 && y != 0) {
    x /= std::sqrt(2.0);
    y /= std::sqrt(2.0);
  }
  x += m.dx * walk_mouse;
  y += m.dy * walk_mouse;
  const double len = std::hypot(x, y);  // a copied move's squares may overflow; the library saturates
  if (len > 1.0) {
    x /= len;
    y /= len;
  }
  const auto v = a.vector(walk);
  require(std::abs(v[0] - x) <= 1e-12 && std::abs(v[1] - y) <= 1e-12,
          "the 2D axis differs from its keys and the mouse");
  require(v[0] * v[0] + v[1] * v[1] <= 1.0 + 1e-12, "a 2D axis longer than 1");
}

void runOne(std::span<const std::uint8_t> bytes) {
  Reader in(bytes);
  std::array<Bindings, 2> tables{};
  std::array<TableModel, 2> models{};
  // Counts of the two tables' bindings in bits 0-2 and 3-5; bit 6: they are chords.
  const auto counts = in.take<std::uint8_t>();
  const bool chords = (counts & 0x40U) != 0;
  readTable(in, counts % 8U, chords, tables[0], models[0]);
  readTable(in, (counts / 8U) % 8U, chords, tables[1], models[1]);
  std::size_t active = 0;
  const std::array<tovra_input::ActionMap, 2> maps{actionMap(tables[0], models[0]),
                                                   actionMap(tables[1], models[1])};
  tovra_input::ActionState actions;
  bool clean = true;  // no table switch, focus loss or dropped event this frame

  InputState s;
  Model m;
  tovra_input::Gamepads pads;
  PadModel pm;
  std::uint64_t dropped_at_frame = 0;
  // Inputs held at the end of a frame that was not clean, until released:
  // the state took their events under one table and the actions under the
  // map of that frame's end, so the two may differ while these are held.
  Words tainted{};
  std::array<bool, 3> tainted_buttons{};
  while (!in.done()) {
    const auto op_byte = in.take<std::uint8_t>();
    const auto op = op_byte % 13;
    std::vector<InputEvent> events;  // at most one; an event has no default value
    if (op_byte >= 208) {
      using tovra_input::GamepadButton;
      using tovra_input::GamepadEvent;
      const bool room = pads.events.size() < pads.max_events;  // else applied but not queued: false
      switch ((op_byte - 208) % 4) {
        case 0:
        case 1: {
          const bool down = op_byte % 2 == 0;
          GamepadEvent e = down ? GamepadEvent::buttonDown(0, GamepadButton::east)
                                : GamepadEvent::buttonUp(0, GamepadButton::east);
          // A field a button event does not use, set: refused, nothing changes.
          const bool junk = op_byte >= 248;
          if (junk && op_byte < 252) e.value = 1.0F;
          if (junk && op_byte >= 252) e.name.back() = 'x';
          const bool applied = pads.handleEvent(e);
          const bool changes = !junk && pm.connected && pm.held != down;
          require(applied == (changes && room), "a pad event's result differs");
          if (changes) {
            pm.held = down;
            (down ? pm.pressed : pm.released) = true;
          }
          break;
        }
        case 2:
          pads.handleEvent(GamepadEvent::axisMoved(0, tovra_input::GamepadAxis::right_trigger,
                                                   static_cast<float>(in.take<std::uint8_t>()) / 255.0F));
          break;
        default:
          if (pm.connected) {
            require(pads.handleEvent(GamepadEvent::disconnected(0)) == room, "a disconnect refused");
            pm.released = pm.released || pm.held;
            pm.held = false;
          } else {
            require(
                pads.handleEvent(GamepadEvent::connected(0, tovra_input::GamepadFamily::xbox, "pad")) == room,
                "a connection refused");
          }
          pm.connected = !pm.connected;
      }
    } else if (op <= 2) {
      const auto code = in.take<std::uint16_t>();
      const auto mods = KeyMods(in.take<std::uint8_t>());
      const tovra_input::KeyEventData d{.scancode = in.take<std::uint32_t>(), .key = Key(code), .mods = mods};
      events.push_back(op == 0   ? InputEvent::keyPress(d)
                       : op == 1 ? InputEvent::keyRelease(d)
                                 : InputEvent::keyRepeat(d));
    } else if (op <= 6) {
      const auto a = in.take<double>();
      const auto b = in.take<double>();
      const double c = in.take<std::int8_t>();  // small amounts keep most sums exact
      const double d = in.take<std::int8_t>();
      const MouseButton button{in.take<std::uint8_t>()};
      const auto mods = KeyMods(in.take<std::uint8_t>());
      events.push_back(op == 3   ? InputEvent::mouseMove({.x = a, .y = b, .dx = c, .dy = d})
                       : op == 4 ? InputEvent::mousePress({.x = a, .y = b, .button = button, .mods = mods})
                       : op == 5 ? InputEvent::mouseRelease({.x = a, .y = b, .button = button, .mods = mods})
                                 : InputEvent::mouseScroll({.x_offset = c, .y_offset = d, .x = a, .y = b}));
    } else if (op == 7) {
      events.push_back(InputEvent::charInput(in.take<char32_t>()));
      require(tovra_input::isScalarValue(*events.back().codepoint()),
              "constructor stored a non-scalar value");
    } else if (op == 8 || op == 10) {
      clean = clean && s.dropped_events == m.dropped && m.dropped == dropped_at_frame;
      bool any_tainted = false;
      for (std::size_t w = 0; w < tainted.size(); ++w) {
        tainted[w] &= m.held[w];
        any_tainted = any_tainted || tainted[w] != 0;
      }
      for (std::size_t b = 0; b < 3; ++b) {
        tainted_buttons[b] = tainted_buttons[b] && m.buttons[b];
        any_tainted = any_tainted || tainted_buttons[b];
      }
      require(actions.update(s, maps[active], 0.25, pads), "a good dt refused");
      checkActions(actions, s, m, clean && !any_tainted);
      checkPads(actions, pads, pm);
      pads.endFrame();
      pm.pressed = pm.released = false;
      if (!clean) {
        tainted = m.held;
        tainted_buttons = m.buttons;
      }
      clean = true;
      dropped_at_frame = m.dropped;
      s.endFrame();
      m.just_pressed = {};
      m.just_released = {};
      m.dx = m.dy = m.scroll_x = m.scroll_y = 0;
      m.one_shot &= 1U << close;
      m.queued = 0;
      if (op == 10) s.max_events = m.max_events = in.take<std::uint8_t>();
    } else if (op == 9) {
      clean = false;
      s.releaseAll();
      pads.releaseAll();
      pm.released = pm.released || pm.held;
      pm.held = false;
      for (std::size_t w = 0; w < m.held.size(); ++w) m.just_released[w] |= m.held[w];
      m.held = {};
      m.buttons = {};
      m.mods &= static_cast<std::uint8_t>(KeyMods::caps_lock | KeyMods::num_lock);
      m.driven = 0;
      m.chord_mods = 0;
    } else if (op == 11) {
      active ^= 1U;  // a settings menu swaps layouts, perhaps while keys are held
      clean = false;
    } else {
      // Bytes copied in, as from a recording: any tag, any payload.
      events.push_back(InputEvent::charInput(0));
      const auto raw = in.take<std::array<std::uint8_t, sizeof(InputEvent)>>();
      std::memcpy(static_cast<void*>(&events.back()), raw.data(), raw.size());
    }
    if (!events.empty()) {
      const bool accepted = predict(m, events.back(), models[active]);
      const std::uint64_t dropped_before = m.dropped;
      if (accepted) m.accept();
      const bool queued = accepted && m.dropped == dropped_before;
      require(s.handleEvent(events.back(), tables[active]) == queued, "result differs from the model");
      if (queued) {
        // The payload and the tag; the bytes after the tag are padding.
        require(std::memcmp(static_cast<const void*>(&s.events.back()),
                            static_cast<const void*>(&events.back()), 33) == 0,
                "queued event differs from the one handed in");
      }
    }
    checkInvariants(s, m);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  runOne({data, size});
  return 0;
}
