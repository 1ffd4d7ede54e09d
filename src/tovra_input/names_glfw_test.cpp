// Compiles only if the name tables match GLFW's header: every GLFW_KEY_*
// token (read from the header by CMake into glfw_tokens.inc) is named after
// its token, lower case with CONTROL as ctrl, at its value, and no other code
// has a name; every mouse button GLFW numbers has a name.
#include <tovra_input/names.hpp>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace tovra_input {
namespace {

struct Token {
  int value;              // the token's value
  std::string_view name;  // what follows GLFW_KEY_ or GLFW_MOUSE_BUTTON_
};

#define TOVRA_INPUT_GLFW_KEY(name) Token{GLFW_KEY_##name, #name},
#define TOVRA_INPUT_GLFW_MOUSE_BUTTON(name)
constexpr std::array key_tokens{
#include "glfw_tokens.inc"
};
#undef TOVRA_INPUT_GLFW_KEY
#undef TOVRA_INPUT_GLFW_MOUSE_BUTTON

#define TOVRA_INPUT_GLFW_KEY(name)
#define TOVRA_INPUT_GLFW_MOUSE_BUTTON(name) Token{GLFW_MOUSE_BUTTON_##name, #name},
constexpr std::array button_tokens{
#include "glfw_tokens.inc"
};
#undef TOVRA_INPUT_GLFW_KEY
#undef TOVRA_INPUT_GLFW_MOUSE_BUTTON

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True when `name` is `prefix` followed by `token` in lower case, CONTROL spelt ctrl.
constexpr bool spells(std::string_view name, std::string_view prefix, std::string_view token) {
  if (!name.starts_with(prefix)) return false;
  name.remove_prefix(prefix.size());
  while (!token.empty()) {
    if (token.starts_with("CONTROL")) {
      if (!name.starts_with("ctrl")) return false;
      token.remove_prefix(7);
      name.remove_prefix(4);
    } else {
      if (name.empty() || name[0] != lower(token[0])) return false;
      token.remove_prefix(1);
      name.remove_prefix(1);
    }
  }
  return name.empty();
}

constexpr bool keyTokenNamed(const Token& t) {
  return std::ranges::any_of(named_keys, [&](const NamedKey& k) {
    return static_cast<int>(k.key) == t.value && spells(k.name, "", t.name);
  });
}

constexpr bool codesAscend() {
  return std::ranges::adjacent_find(named_keys, [](const NamedKey& a, const NamedKey& b) {
           return a.key >= b.key;
         }) == named_keys.end();
}

// GLFW_MOUSE_BUTTON_1 to _3 are the left, right and middle buttons under
// their other tokens; every other token spells its name.
constexpr bool buttonTokenNamed(const Token& t) {
  if (t.value < 0 || t.value > mouse_button_max) return false;
  const bool alias = t.name.size() == 1 && t.value < 3;
  return alias || spells(mouse_button_names[static_cast<std::size_t>(t.value)], "mouse_", t.name);
}

static_assert(key_tokens.size() == named_keys.size(),
              "a name for a code GLFW has no token for, or a token missed");
static_assert(codesAscend(), "named_keys is in code order, each code once");
static_assert(std::ranges::all_of(key_tokens, keyTokenNamed), "a GLFW key token without its name");
static_assert(static_cast<int>(named_keys.front().key) == GLFW_KEY_SPACE);
static_assert(static_cast<int>(named_keys.back().key) == GLFW_KEY_LAST);
static_assert(button_tokens.size() == 11, "GLFW_MOUSE_BUTTON_1 to _8 and LEFT, RIGHT, MIDDLE");
static_assert(std::ranges::all_of(button_tokens, buttonTokenNamed),
              "a GLFW mouse button token without its name");
static_assert(mouse_button_names.size() == GLFW_MOUSE_BUTTON_LAST + 1);

}  // namespace
}  // namespace tovra_input
