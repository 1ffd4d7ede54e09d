// Stable names for keys, mouse buttons and intents, for settings files,
// recordings and messages. Names are lower snake case; lookups by name ignore
// ASCII case. The names are positions, like the codes: `z` is the key GLFW
// calls Z wherever a layout puts its letter.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <tovra_input/bindings.hpp>
#include <tovra_input/vocabulary.hpp>

namespace tovra_input {

// A named key: its code and its name.
struct NamedKey {
  Key key{};              // GLFW key token
  std::string_view name;  // lower snake case, unique
};

// Every GLFW key token from `space` (32) to `menu` (348) with its name, in
// code order. The names are GLFW's token names in lower case, with `ctrl` for
// CONTROL (as in Key::left_ctrl).
inline constexpr std::array<NamedKey, 120> named_keys{{
    {Key{32}, "space"},
    {Key{39}, "apostrophe"},
    {Key{44}, "comma"},
    {Key{45}, "minus"},
    {Key{46}, "period"},
    {Key{47}, "slash"},
    {Key{48}, "0"},
    {Key{49}, "1"},
    {Key{50}, "2"},
    {Key{51}, "3"},
    {Key{52}, "4"},
    {Key{53}, "5"},
    {Key{54}, "6"},
    {Key{55}, "7"},
    {Key{56}, "8"},
    {Key{57}, "9"},
    {Key{59}, "semicolon"},
    {Key{61}, "equal"},
    {Key{65}, "a"},
    {Key{66}, "b"},
    {Key{67}, "c"},
    {Key{68}, "d"},
    {Key{69}, "e"},
    {Key{70}, "f"},
    {Key{71}, "g"},
    {Key{72}, "h"},
    {Key{73}, "i"},
    {Key{74}, "j"},
    {Key{75}, "k"},
    {Key{76}, "l"},
    {Key{77}, "m"},
    {Key{78}, "n"},
    {Key{79}, "o"},
    {Key{80}, "p"},
    {Key{81}, "q"},
    {Key{82}, "r"},
    {Key{83}, "s"},
    {Key{84}, "t"},
    {Key{85}, "u"},
    {Key{86}, "v"},
    {Key{87}, "w"},
    {Key{88}, "x"},
    {Key{89}, "y"},
    {Key{90}, "z"},
    {Key{91}, "left_bracket"},
    {Key{92}, "backslash"},
    {Key{93}, "right_bracket"},
    {Key{96}, "grave_accent"},
    {Key{161}, "world_1"},
    {Key{162}, "world_2"},
    {Key{256}, "escape"},
    {Key{257}, "enter"},
    {Key{258}, "tab"},
    {Key{259}, "backspace"},
    {Key{260}, "insert"},
    {Key{261}, "delete"},
    {Key{262}, "right"},
    {Key{263}, "left"},
    {Key{264}, "down"},
    {Key{265}, "up"},
    {Key{266}, "page_up"},
    {Key{267}, "page_down"},
    {Key{268}, "home"},
    {Key{269}, "end"},
    {Key{280}, "caps_lock"},
    {Key{281}, "scroll_lock"},
    {Key{282}, "num_lock"},
    {Key{283}, "print_screen"},
    {Key{284}, "pause"},
    {Key{290}, "f1"},
    {Key{291}, "f2"},
    {Key{292}, "f3"},
    {Key{293}, "f4"},
    {Key{294}, "f5"},
    {Key{295}, "f6"},
    {Key{296}, "f7"},
    {Key{297}, "f8"},
    {Key{298}, "f9"},
    {Key{299}, "f10"},
    {Key{300}, "f11"},
    {Key{301}, "f12"},
    {Key{302}, "f13"},
    {Key{303}, "f14"},
    {Key{304}, "f15"},
    {Key{305}, "f16"},
    {Key{306}, "f17"},
    {Key{307}, "f18"},
    {Key{308}, "f19"},
    {Key{309}, "f20"},
    {Key{310}, "f21"},
    {Key{311}, "f22"},
    {Key{312}, "f23"},
    {Key{313}, "f24"},
    {Key{314}, "f25"},
    {Key{320}, "kp_0"},
    {Key{321}, "kp_1"},
    {Key{322}, "kp_2"},
    {Key{323}, "kp_3"},
    {Key{324}, "kp_4"},
    {Key{325}, "kp_5"},
    {Key{326}, "kp_6"},
    {Key{327}, "kp_7"},
    {Key{328}, "kp_8"},
    {Key{329}, "kp_9"},
    {Key{330}, "kp_decimal"},
    {Key{331}, "kp_divide"},
    {Key{332}, "kp_multiply"},
    {Key{333}, "kp_subtract"},
    {Key{334}, "kp_add"},
    {Key{335}, "kp_enter"},
    {Key{336}, "kp_equal"},
    {Key{340}, "left_shift"},
    {Key{341}, "left_ctrl"},
    {Key{342}, "left_alt"},
    {Key{343}, "left_super"},
    {Key{344}, "right_shift"},
    {Key{345}, "right_ctrl"},
    {Key{346}, "right_alt"},
    {Key{347}, "right_super"},
    {Key{348}, "menu"},
}};

// Names of mouse buttons 0 to 7, indexed by button number: button n from 3 up
// is GLFW's GLFW_MOUSE_BUTTON_<n+1>.
inline constexpr std::array<std::string_view, mouse_button_max + 1> mouse_button_names{
    "mouse_left", "mouse_right", "mouse_middle", "mouse_4", "mouse_5", "mouse_6", "mouse_7", "mouse_8",
};

// Names of the intents, indexed by Intent: the InputState field each one sets.
inline constexpr std::array<std::string_view, intent_count> intent_names{
    "camera_move_forward", "camera_move_back", "camera_move_left", "camera_move_right",
    "camera_move_up",      "camera_move_down", "camera_orbit",     "should_close",
    "toggle_wireframe",    "toggle_pipeline",  "reset_camera",
};

// The modifier flags by name, in the order they are written: the four a
// chord can require, then the two locks.
struct NamedModifier {
  KeyMods flag{};         // one flag
  std::string_view name;  // lower case
};
inline constexpr std::array<NamedModifier, 6> modifier_names{{
    {KeyMods::shift, "shift"},
    {KeyMods::control, "ctrl"},
    {KeyMods::alt, "alt"},
    {KeyMods::super, "super"},
    {KeyMods::caps_lock, "caps_lock"},
    {KeyMods::num_lock, "num_lock"},
}};

// The name of `key`; empty for a code without one (any code outside
// named_keys, including codes from 512 up).
std::string_view keyName(Key key) noexcept;

namespace detail {

// `c` in lower case, for ASCII letters.
constexpr char lowerAscii(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when `text` is `name` (lower case) in any ASCII case.
constexpr bool sameName(std::string_view text, std::string_view name) noexcept {
  if (text.size() != name.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lowerAscii(text[i]) != name[i]) return false;
  }
  return true;
}

// `#NNN`: one to three digits, below key_code_count.
constexpr std::optional<Key> rawKey(std::string_view text) noexcept {
  if (text.size() < 2 || text.size() > 4 || text[0] != '#') return std::nullopt;
  std::size_t code = 0;
  for (const char c : text.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    code = code * 10 + static_cast<std::size_t>(c - '0');
  }
  if (code >= key_code_count) return std::nullopt;
  return Key(code);
}

// Not constexpr, and never defined: keyNamed calls it for a name that names
// no key, which makes that call no constant expression, a compile error that
// shows this name.
void noKeyHasThisName();

}  // namespace detail

// keyName(key), or `#NNN` for a code without a name: what keyFromName reads
// back, for every code below 512.
std::string keyText(Key key);

// The key named `name`, in any ASCII case, or written `#NNN`: a '#' and one
// to three decimal digits (leading zeros allowed, nothing else: no sign, no
// space) giving a code below 512, so that every valid code can be written.
// Empty for anything else.
constexpr std::optional<Key> keyFromName(std::string_view name) noexcept {
  if (!name.empty() && name[0] == '#') return detail::rawKey(name);
  const auto* const named =
      std::ranges::find_if(named_keys, [name](const NamedKey& k) { return detail::sameName(name, k.name); });
  if (named == named_keys.end()) return std::nullopt;
  return named->key;
}

// The key `name` names, as keyFromName reads it, at compile time: a name
// that names no key does not compile. For keys the Key enumeration does not
// name: `constexpr Key g = keyNamed("g");`, `keyNamed("kp_enter")`, `keyNamed("#400")`.
consteval Key keyNamed(std::string_view name) {
  const std::optional<Key> key = keyFromName(name);
  if (!key) detail::noKeyHasThisName();
  return *key;
}
// A literal is read whole: a NUL inside it is part of the name (and so names
// no key), where a view made from the pointer would stop at it.
template <std::size_t n>
consteval Key keyNamed(const char (&name)[n]) {
  static_assert(n > 0);
  return keyNamed(std::string_view(name, n - 1));
}

// The name of `button`; empty for a number above 7.
std::string_view mouseButtonName(MouseButton button) noexcept;

// The button named `name` (mouse_left ... mouse_8), in any ASCII case.
std::optional<MouseButton> mouseButtonFromName(std::string_view name) noexcept;

// The name of `intent`; empty for a value that is none of the intents.
std::string_view intentName(Intent intent) noexcept;

// The intent named `name`, in any ASCII case.
std::optional<Intent> intentFromName(std::string_view name) noexcept;

// The modifier flag named `name` (shift, ctrl, alt, super, caps_lock or
// num_lock), in any ASCII case.
std::optional<KeyMods> modifierFromName(std::string_view name) noexcept;

// The flags of `mods` by name joined by '+', in modifier_names order, then any
// bits no flag defines as one `0xNN`: "shift+ctrl", "caps_lock+0x40". Empty
// for none.
std::string modifiersText(KeyMods mods);

// `text` in double quotes for a message, so the message shows exactly what
// was written and a terminal acts on nothing in it: quotes and backslashes
// get a backslash; C0 controls, DEL and the bytes of ill-formed UTF-8 become
// \xNN; C1 controls, the line and paragraph separators (U+2028, U+2029) and
// Unicode's format and default-ignorable characters (bidirectional marks,
// overrides and isolates, zero-width and invisible characters, fillers,
// variation selectors, U+FEFF, tags) become \u{NNNN}.
std::string quoteForMessage(std::string_view text);

// `text` as it is when it holds nothing a terminal acts on, else
// quoteForMessage(text): for paths and command lines, which read best bare.
std::string textForMessage(std::string_view text);

}  // namespace tovra_input
