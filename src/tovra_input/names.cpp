#include <tovra_input/names.hpp>

#include <tovra_input/utf8.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>

namespace tovra_input {
namespace {

constexpr std::size_t last_named_code = static_cast<std::size_t>(named_keys.back().key);

// For each code up to the last named one, 1 + its row in named_keys, or 0.
constexpr std::array<std::uint8_t, last_named_code + 1> keyRows() noexcept {
  std::array<std::uint8_t, last_named_code + 1> rows{};
  for (std::size_t i = 0; i < named_keys.size(); ++i) {
    rows[static_cast<std::size_t>(named_keys[i].key)] = static_cast<std::uint8_t>(i + 1);
  }
  return rows;
}
constexpr auto key_rows = keyRows();
static_assert(named_keys.size() < 255, "rows fit a byte");

// The entry of `names` whose name (through `name_of`) `text` spells, or end.
template <class Names, class NameOf = std::identity>
constexpr auto findName(const Names& names, std::string_view text, NameOf name_of = {}) noexcept {
  return std::ranges::find_if(
      names, [&](std::string_view name) { return detail::sameName(text, name); }, name_of);
}

// For enumerations numbered 0..n-1 with a name each: the name of `value`, or empty.
template <class E, std::size_t n>
constexpr std::string_view nameOf(const std::array<std::string_view, n>& names, E value) noexcept {
  const auto i = static_cast<std::size_t>(value);
  return i < n ? names[i] : std::string_view{};
}
// The value whose name `text` spells, if any.
template <class E, std::size_t n>
constexpr std::optional<E> valueOf(const std::array<std::string_view, n>& names,
                                   std::string_view text) noexcept {
  const auto* const it = findName(names, text);
  if (it == names.end()) return std::nullopt;
  return E(it - names.begin());
}

// For tables of rows with a name and a value: the value of the row `text` names.
template <class Row, std::size_t n, class Value>
constexpr std::optional<Value> valueOfRow(const std::array<Row, n>& rows, std::string_view text,
                                          std::string_view Row::*name, Value Row::*value) noexcept {
  const auto* const it = findName(rows, text, name);
  if (it == rows.end()) return std::nullopt;
  return (*it).*value;
}

// Appends `text` to `out` escaped as quoteForMessage describes; true when
// anything beyond a quote or a backslash needed it.
bool appendEscaped(std::string& out, std::string_view text) {
  // Code points a terminal acts on, or that show nothing: the C1 controls,
  // the line and paragraph separators (which break a line), and Unicode's
  // format characters and default-ignorable ones (bidirectional marks,
  // overrides and isolates, zero-width and invisible characters, fillers,
  // variation selectors, the byte order mark, tags), which reorder or hide
  // what is around them.
  struct Range {
    char32_t first;
    char32_t last;
  };
  static constexpr Range hidden[] = {
      {0x0080, 0x009F},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},   {0x061C, 0x061C},
      {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x115F, 0x1160},
      {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x206F},
      {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},
      {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
      {0xE0000, 0xE0FFF},
  };
  const auto acts = [](char32_t cp) {
    return std::any_of(std::begin(hidden), std::end(hidden),
                       [cp](const Range& r) { return cp >= r.first && cp <= r.last; });
  };
  bool escaped_any = false;
  while (!text.empty()) {
    const Utf8Step step = decodeUtf8(text);
    const std::string_view part = text.substr(0, step.length);
    text.remove_prefix(step.length);
    const bool ill_formed = step.codepoint == replacement_character && part != "\xEF\xBF\xBD";
    std::array<char, 16> escaped{};
    if (ill_formed || step.codepoint < 0x20 || step.codepoint == 0x7F) {
      for (const char c : part) {
        std::snprintf(escaped.data(), escaped.size(), "\\x%02X", static_cast<unsigned char>(c));
        out += escaped.data();
      }
      escaped_any = true;
    } else if (acts(step.codepoint)) {
      std::snprintf(escaped.data(), escaped.size(), "\\u{%04X}", static_cast<unsigned>(step.codepoint));
      out += escaped.data();
      escaped_any = true;
    } else {
      if (step.codepoint == '"' || step.codepoint == '\\') out += '\\';
      out += part;
    }
  }
  return escaped_any;
}

}  // namespace

std::string_view keyName(Key key) noexcept {
  const auto code = static_cast<std::size_t>(key);
  if (code >= key_rows.size() || key_rows[code] == 0) return {};
  return named_keys[key_rows[code] - 1U].name;
}

std::string keyText(Key key) {
  if (const std::string_view name = keyName(key); !name.empty()) return std::string(name);
  // Appended rather than "#" + ...: GCC 12 gives a false -Wrestrict on that at -O2.
  std::string text{"#"};
  text += std::to_string(static_cast<unsigned>(key));
  return text;
}

std::string_view mouseButtonName(MouseButton button) noexcept { return nameOf(mouse_button_names, button); }

std::optional<MouseButton> mouseButtonFromName(std::string_view name) noexcept {
  return valueOf<MouseButton>(mouse_button_names, name);
}

std::string_view intentName(Intent intent) noexcept { return nameOf(intent_names, intent); }

std::optional<Intent> intentFromName(std::string_view name) noexcept {
  return valueOf<Intent>(intent_names, name);
}

std::optional<KeyMods> modifierFromName(std::string_view name) noexcept {
  return valueOfRow(modifier_names, name, &NamedModifier::name, &NamedModifier::flag);
}

std::string modifiersText(KeyMods mods) {
  std::string text;
  // Kept at KeyMods' width: the bits left over are one byte, two hex digits.
  auto rest = static_cast<std::uint8_t>(mods);
  for (const NamedModifier& m : modifier_names) {
    const auto bit = static_cast<std::uint8_t>(m.flag);
    if ((rest & bit) == 0) continue;
    if (!text.empty()) text += '+';
    text += m.name;
    rest = static_cast<std::uint8_t>(rest & ~bit);
  }
  if (rest != 0) {
    if (!text.empty()) text += '+';
    std::array<char, 5> hex{};  // "0xNN" and the NUL
    std::snprintf(hex.data(), hex.size(), "0x%02X", static_cast<unsigned>(rest));
    text += hex.data();
  }
  return text;
}

std::string quoteForMessage(std::string_view text) {
  std::string out{'"'};
  appendEscaped(out, text);
  out += '"';
  return out;
}

std::string textForMessage(std::string_view text) {
  std::string out{'"'};
  if (!appendEscaped(out, text)) return std::string(text);
  out += '"';
  return out;
}

}  // namespace tovra_input
