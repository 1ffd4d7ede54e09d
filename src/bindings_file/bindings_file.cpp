#include <tovra_input/bindings_file.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <toml++/toml.h>
#include <tovra_input/chord.hpp>
#include <tovra_input/files.hpp>
#include <tovra_input/gamepad.hpp>
#include <tovra_input/names.hpp>

namespace tovra_input {
namespace {

constexpr std::string_view table_name = "bindings";

// toml++ recurses once a level of nesting, in parsing and in freeing the
// tree: the deepest text of max_bindings_file_bytes, a dotted key of 32767
// levels, takes 8.5 MiB of stack with Debian's toml++ 3.3, more than a main
// thread has by default. So each parse runs on a thread of its own with this
// much (only the pages used are touched), whatever stack the caller has.
constexpr std::size_t parse_stack_bytes = std::size_t{32} << 20U;

// Thrown inside parseBindings only, and turned into its result there.
struct Refusal {
  toml::source_position at;
  std::string what;
};

const char* typeName(toml::node_type type) noexcept {
  switch (type) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "a list";
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a number";
    case toml::node_type::boolean: return "a boolean";
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time: return "a date or time";
    case toml::node_type::none: break;
  }
  return "nothing";
}

// "a, b and c", or "a, b" with `last` ", ".
std::string joined(const std::vector<std::string_view>& names, std::string_view last = " and ") {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) list += i + 1 == names.size() ? last : ", ";
    list += names[i];
  }
  return list;
}

std::string intentList() { return joined({intent_names.begin(), intent_names.end()}, ", "); }

// What the reader binds: the intents alone (the Bindings overloads, whose
// messages speak of intents) or the application's actions too.
enum class Scope : std::uint8_t {
  intents = 0,
  actions = 1,
};

// The actions of `map` in id order, for a message: the first max_listed,
// then how many more.
std::string actionList(const ActionMap& map) {
  constexpr std::size_t max_listed = 24;
  const std::size_t count = std::min<std::size_t>(map.count, max_actions);
  std::vector<std::string_view> names;
  for (std::size_t id = 0; id < std::min(count, max_listed); ++id)
    names.push_back(map.actionName(static_cast<ActionId>(id)));
  if (count <= max_listed) return joined(names);
  return joined(names, ", ") + " and " + std::to_string(count - max_listed) + " more";
}

// The entries of `table` in the order they stand in the text (toml++ keeps
// them sorted by name), so the first error reported is the first written.
std::vector<std::pair<const toml::key*, const toml::node*>> inFileOrder(const toml::table& table) {
  std::vector<std::pair<const toml::key*, const toml::node*>> entries;
  for (const auto& [key, node] : table) entries.emplace_back(&key, &node);
  std::ranges::sort(entries, [](const auto& a, const auto& b) {
    const toml::source_position pa = a.first->source().begin;
    const toml::source_position pb = b.first->source().begin;
    return std::pair{pa.line, pa.column} < std::pair{pb.line, pb.column};
  });
  return entries;
}

// Byte offset of the character at `at` (1-based line and column, columns in
// code points) in `text`, or npos.
std::size_t offsetOf(std::string_view text, toml::source_position at) noexcept {
  // toml++ skips a byte order mark without counting it.
  std::size_t offset = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  for (toml::source_index line = 1; line < at.line; ++line) {
    offset = text.find('\n', offset);
    if (offset == std::string_view::npos) return offset;
    ++offset;
  }
  for (toml::source_index column = 1; column < at.column; ++column) {
    if (offset >= text.size() || text[offset] == '\n') return std::string_view::npos;
    ++offset;
    while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0U) == 0x80U) ++offset;
  }
  return offset;
}

std::size_t codePoints(std::string_view s) noexcept {
  return static_cast<std::size_t>(
      std::ranges::count_if(s, [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U; }));
}

// Where `offset` bytes into the string `value` (whose node starts at `at`)
// stands in `text`: exact when the string is written as is, in one line,
// without escapes; else the start of the string.
toml::source_position inside(std::string_view text, toml::source_position at, std::string_view value,
                             std::size_t offset) noexcept {
  const std::size_t quote = offsetOf(text, at);
  if (quote == std::string_view::npos || quote + value.size() + 2 > text.size()) return at;
  const char q = text[quote];
  const bool verbatim = (q == '"' || q == '\'') && text.substr(quote + 1, value.size()) == value &&
                        text[quote + 1 + value.size()] == q;
  if (!verbatim) return at;
  at.column += static_cast<toml::source_index>(1 + codePoints(value.substr(0, offset)));
  return at;
}

// An input as listed in the file.
struct Input {
  Chord chord;                         // a key, mouse button or chord, unless `pad`
  toml::source_position at;            // where it is written
  std::optional<GamepadButton> pad{};  // a pad button, by position
};

// Equal in any ASCII case, as names of actions and inputs are read.
bool sameName(std::string_view a, std::string_view b) noexcept {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(a, b, {}, lower, lower);
}

// "pad_south, pad_east, ...": every pad button's name.
std::string padButtonList() {
  std::vector<std::string_view> names;
  for (std::size_t b = 0; b < gamepad_button_count; ++b) names.push_back(gamepadButtonName(GamepadButton(b)));
  return joined(names);
}

// A pad button named in a list of inputs; nullopt for a name that is not
// one and does not begin with "pad_".
std::optional<GamepadButton> padButton(std::string_view spelling, toml::source_position at, Scope scope) {
  const std::optional<GamepadButton> pad = gamepadButtonFromName(spelling);
  const bool pad_like = spelling.size() >= 4 && sameName(spelling.substr(0, 4), "pad_");
  if (!pad && pad_like) {
    throw Refusal{at, "unknown gamepad button " + quoteForMessage(spelling) + " (the gamepad buttons are " +
                          padButtonList() + ")"};
  }
  if (pad && scope == Scope::intents) {
    throw Refusal{at, "cannot bind " + std::string(gamepadButtonName(*pad)) +
                          " here: gamepad buttons are bound through an ActionMap, a Bindings table holds "
                          "keys and mouse buttons"};
  }
  return pad;
}

// The inputs listed for `owner` (an action, or an action's field).
std::vector<Input> readInputs(std::string_view text, const toml::node& node, const std::string& owner,
                              Scope scope) {
  const toml::array* list = node.as_array();
  if (list == nullptr) {
    throw Refusal{node.source().begin, "expected a list of inputs for " + owner +
                                           R"(, like ["w", "ctrl+r"], not )" + typeName(node.type())};
  }
  std::vector<Input> inputs;
  for (const toml::node& element : *list) {
    const toml::source_position at = element.source().begin;
    const auto* name = element.as_string();
    if (name == nullptr) {
      throw Refusal{at, std::string("expected an input name in quotes, not ") + typeName(element.type())};
    }
    const std::string_view spelling = name->get();
    if (const std::optional<GamepadButton> pad = padButton(spelling, at, scope)) {
      if (std::ranges::find(inputs, pad, &Input::pad) != inputs.end()) {
        throw Refusal{at, quoteForMessage(spelling) + " lists " + std::string(gamepadButtonName(*pad)) +
                              " a second time for " + owner};
      }
      inputs.push_back({Chord{}, at, pad});
      continue;
    }
    const ChordParse parse = parseChord(spelling);
    if (parse.error != ChordError::none) {
      throw Refusal{inside(text, at, spelling, parse.part_begin), chordErrorText(parse, spelling)};
    }
    if (std::ranges::find_if(inputs, [&](const Input& i) { return !i.pad && i.chord == parse.chord; }) !=
        inputs.end()) {
      throw Refusal{
          at, quoteForMessage(spelling) + " lists " + chordText(parse.chord) + " a second time for " + owner};
    }
    inputs.push_back({parse.chord, at, std::nullopt});
  }
  return inputs;
}

// A field of an action's table and what it sets.
enum class Role : std::uint8_t {
  inputs = 0,   // keys, buttons and chords pushing `direction`
  trigger = 1,  // the trigger's kind
  seconds = 2,  // the trigger's time
  source = 3,   // scales of a `source` reading `axis`
};

struct Field {
  std::string_view name;                              // as written, in lower case
  ActionKind kind = ActionKind::button;               // the kind of action that has it
  Role role = Role::inputs;                           // what it sets
  AxisDirection direction = AxisDirection::positive;  // inputs: the way they push
  AxisSourceKind source = AxisSourceKind::none;       // source: what it reads
  std::uint8_t axis = 0;                              // source: x 0, y 1 (both on a 2D axis)
};

// In the order a saved table writes them; a 1D axis's sources in
// (AxisSourceKind, axis) order, the order a loaded map keeps them in.
constexpr std::array<Field, 23> fields{{
    {"inputs", ActionKind::button, Role::inputs, AxisDirection::positive, AxisSourceKind::none, 0},
    {"trigger", ActionKind::button, Role::trigger, AxisDirection::positive, AxisSourceKind::none, 0},
    {"seconds", ActionKind::button, Role::seconds, AxisDirection::positive, AxisSourceKind::none, 0},
    {"negative", ActionKind::axis, Role::inputs, AxisDirection::negative, AxisSourceKind::none, 0},
    {"positive", ActionKind::axis, Role::inputs, AxisDirection::positive, AxisSourceKind::none, 0},
    {"mouse_x", ActionKind::axis, Role::source, AxisDirection::positive, AxisSourceKind::mouse_motion, 0},
    {"mouse_y", ActionKind::axis, Role::source, AxisDirection::positive, AxisSourceKind::mouse_motion, 1},
    {"wheel_x", ActionKind::axis, Role::source, AxisDirection::positive, AxisSourceKind::wheel, 0},
    {"wheel_y", ActionKind::axis, Role::source, AxisDirection::positive, AxisSourceKind::wheel, 1},
    {"left_stick_x", ActionKind::axis, Role::source, AxisDirection::positive, AxisSourceKind::gamepad_stick,
     0},
    {"left_stick_y", ActionKind::axis, Role::source, AxisDirection::positive, AxisSourceKind::gamepad_stick,
     1},
    {"right_stick_x", ActionKind::axis, Role::source, AxisDirection::positive, AxisSourceKind::gamepad_stick,
     2},
    {"right_stick_y", ActionKind::axis, Role::source, AxisDirection::positive, AxisSourceKind::gamepad_stick,
     3},
    {"left_trigger", ActionKind::axis, Role::source, AxisDirection::positive, AxisSourceKind::gamepad_trigger,
     4},
    {"right_trigger", ActionKind::axis, Role::source, AxisDirection::positive,
     AxisSourceKind::gamepad_trigger, 5},
    {"up", ActionKind::axis_2d, Role::inputs, AxisDirection::positive_y, AxisSourceKind::none, 0},
    {"down", ActionKind::axis_2d, Role::inputs, AxisDirection::negative_y, AxisSourceKind::none, 0},
    {"left", ActionKind::axis_2d, Role::inputs, AxisDirection::negative, AxisSourceKind::none, 0},
    {"right", ActionKind::axis_2d, Role::inputs, AxisDirection::positive, AxisSourceKind::none, 0},
    {"mouse", ActionKind::axis_2d, Role::source, AxisDirection::positive, AxisSourceKind::mouse_motion, 0},
    {"wheel", ActionKind::axis_2d, Role::source, AxisDirection::positive, AxisSourceKind::wheel, 0},
    {"left_stick", ActionKind::axis_2d, Role::source, AxisDirection::positive, AxisSourceKind::gamepad_stick,
     0},
    {"right_stick", ActionKind::axis_2d, Role::source, AxisDirection::positive, AxisSourceKind::gamepad_stick,
     2},
}};

// What an action is, for the reader: the intents are button actions whose
// trigger is fixed.
struct Target {
  ActionId id = 0;                       // its id in the map
  std::string_view name;                 // as registered, for messages
  ActionKind kind = ActionKind::button;  // button for an intent
  bool intent = false;                   // one of the eleven

  [[nodiscard]] bool has(const Field& f) const noexcept {
    return f.kind == kind && (!intent || f.role == Role::inputs);
  }
  [[nodiscard]] std::string described() const {
    std::string what = std::string(name) + ", ";
    if (intent) return what + "an intent";
    switch (kind) {
      case ActionKind::button: return what + "a button action";
      case ActionKind::axis: return what + "an axis";
      case ActionKind::axis_2d: return what + "a 2D axis";
    }
    return what + "an action of an unknown kind";
  }
  [[nodiscard]] std::string fieldList() const {
    std::vector<std::string_view> names;
    for (const Field& f : fields)
      if (has(f)) names.push_back(f.name);
    return names.empty() ? "none" : joined(names);
  }
};

// A number as the file writes it: the shortest text that reads back to the
// same double, always a TOML float ("1.0", not the integer "1").
std::string numberText(double v) {
  std::array<char, 32> buffer{};
  char* const end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v).ptr;
  std::string text(buffer.data(), end);
  if (text.find_first_of(".eni") == std::string::npos) text += ".0";
  return text;
}

std::optional<double> numberOf(const toml::node& node) noexcept {
  if (const auto* f = node.as_floating_point()) return f->get();
  if (const auto* i = node.as_integer()) return static_cast<double>(i->get());
  return std::nullopt;
}

// An analog source as listed in the file.
struct Source {
  AxisSource source;
  toml::source_position at;  // where its scale is written
};

// What one entry of [bindings] gives its action, read before anything is bound.
struct Entry {
  Target target;
  std::array<std::vector<Input>, axis_direction_count> inputs;  // by AxisDirection
  std::vector<Source> sources;                                  // in the order written
  std::optional<TriggerKind> trigger;                           // written, else the default's
  std::optional<double> seconds;                                // written, else the default's
  toml::source_position trigger_at;                             // where the trigger or time is written
};

void readScales(const toml::node& node, const Field& field, const std::string& owner, Entry& entry) {
  const auto scale = [&](const toml::node& value, std::string_view like) {
    const std::optional<double> v = numberOf(value);
    const toml::source_position at = value.source().begin;
    if (!v) {
      throw Refusal{at, "expected a scale for " + owner + ", a number like 0.5" + std::string(like) +
                            ", not " + typeName(value.type())};
    }
    if (!isFinite(*v)) throw Refusal{at, "the scale of " + owner + " must be finite, not " + numberText(*v)};
    const AxisSource source{field.source, 0, field.axis, *v};
    if (std::ranges::find(entry.sources, source, &Source::source) != entry.sources.end())
      throw Refusal{at, owner + " lists " + numberText(*v) + " a second time"};
    entry.sources.push_back({source, at});
  };
  if (const toml::array* list = node.as_array()) {
    for (const toml::node& element : *list) scale(element, "");
  } else {
    scale(node, " or a list of them");
  }
}

void readTrigger(const toml::node& node, const std::string& owner, Entry& entry) {
  const auto* name = node.as_string();
  if (name == nullptr) {
    throw Refusal{node.source().begin, "expected a trigger for " + owner + R"( in quotes, like "tap", not )" +
                                           typeName(node.type())};
  }
  for (std::size_t k = 0; k < trigger_kind_count; ++k) {
    if (sameName(name->get(), trigger_kind_names[k])) {
      entry.trigger = static_cast<TriggerKind>(k);
      entry.trigger_at = node.source().begin;
      return;
    }
  }
  throw Refusal{node.source().begin,
                "unknown trigger " + quoteForMessage(name->get()) + " for " + owner + " (the triggers are " +
                    joined({trigger_kind_names.begin(), trigger_kind_names.end()}) + ")"};
}

void readSeconds(const toml::node& node, const std::string& owner, Entry& entry) {
  const std::optional<double> v = numberOf(node);
  if (!v) {
    throw Refusal{node.source().begin, "expected the seconds of " + owner + " as a number, like 0.25, not " +
                                           typeName(node.type())};
  }
  if (!isFinite(*v) || *v < 0.0) {
    throw Refusal{node.source().begin,
                  "the seconds of " + owner + " must be finite and 0 or more, not " + numberText(*v)};
  }
  entry.seconds = *v;
  entry.trigger_at = node.source().begin;
}

// An action's table: its fields in the order written.
void readTable(std::string_view text, const toml::table& table, Entry& entry) {
  const Target& t = entry.target;
  std::array<std::optional<toml::source_position>, fields.size()> named{};
  for (const auto& [key, node] : inFileOrder(table)) {
    const toml::source_position at = key->source().begin;
    const std::string_view written = key->str();  // clang 14 cannot capture a structured binding
    const auto* field =
        std::ranges::find_if(fields, [&](const Field& f) { return sameName(written, f.name); });
    if (field == fields.end()) {
      throw Refusal{at, "unknown field " + quoteForMessage(key->str()) + " for " + t.described() +
                            " (its fields are " + t.fieldList() + ")"};
    }
    if (!t.has(*field)) {
      const std::string why = t.intent && field->kind == ActionKind::button
                                  ? std::string("an intent fires on press")
                                  : std::string(field->name) + " is a field of " +
                                        (field->kind == ActionKind::button ? "button actions"
                                         : field->kind == ActionKind::axis ? "axes"
                                                                           : "2D axes");
      throw Refusal{at, t.described() + ", has no " + std::string(field->name) + ": " + why +
                            " (its fields are " + t.fieldList() + ")"};
    }
    const std::string owner = std::string(t.name) + "." + std::string(field->name);
    auto& first = named[static_cast<std::size_t>(field - fields.begin())];
    if (first) {
      throw Refusal{at, owner + " is named twice (first at " + std::to_string(first->line) + ":" +
                            std::to_string(first->column) + ")"};
    }
    first = at;
    switch (field->role) {
      case Role::inputs:
        entry.inputs[static_cast<std::size_t>(field->direction)] =
            readInputs(text, *node, owner, Scope::actions);
        break;
      case Role::trigger: readTrigger(*node, std::string(t.name), entry); break;
      case Role::seconds: readSeconds(*node, std::string(t.name), entry); break;
      case Role::source: readScales(*node, *field, owner, entry); break;
    }
  }
  if (t.kind == ActionKind::button && !named[0]) {
    throw Refusal{table.source().begin,
                  "expected inputs = [...] in the table of " + std::string(t.name) + ", the inputs it gets"};
  }
}

// One entry of [bindings]: a list of inputs, or (for the application's
// actions) a table of fields.
Entry readEntry(std::string_view text, const toml::node& node, const Target& target, Scope scope) {
  Entry entry{.target = target, .inputs = {}, .sources = {}, .trigger = {}, .seconds = {}, .trigger_at = {}};
  const std::string name(target.name);
  const toml::table* table = node.as_table();
  if (target.kind == ActionKind::button && (scope == Scope::intents || table == nullptr)) {
    if (scope == Scope::actions && !target.intent && node.as_array() == nullptr) {
      throw Refusal{node.source().begin, "expected a list of inputs for " + name +
                                             R"(, like ["w", "ctrl+r"], or a table with its trigger, like )"
                                             R"({ inputs = ["h"], trigger = "tap", seconds = 0.25 }, not )" +
                                             typeName(node.type())};
    }
    entry.inputs[0] = readInputs(text, node, name, scope);
    return entry;
  }
  if (table == nullptr) {
    const std::string like =
        target.kind == ActionKind::axis
            ? R"({ negative = ["minus"], positive = ["equal"], wheel_y = 0.5 })"
            : R"({ up = ["i"], down = ["k"], left = ["j"], right = ["l"], mouse = 0.002 })";
    throw Refusal{node.source().begin, "expected a table for " + target.described() + ", like " + like +
                                           ", not " + typeName(node.type())};
  }
  readTable(text, *table, entry);
  return entry;
}

// Why ActionMap::bind refused an input that parseChord read.
std::string cannotBind(const Chord& chord, const Target& t, ActionError error) {
  const std::string what = "cannot bind " + chordText(chord) + " to " + std::string(t.name) + ": ";
  if (chord.input == ChordInput::mouse_button && !Bindings::isBindable(MouseButton(chord.code))) {
    return what + "only mouse_left, mouse_right and mouse_middle can be bound";
  }
  if (error == ActionError::bad_input && t.kind != ActionKind::button)
    return what + "an axis takes keys and mouse buttons without modifiers";
  if (error != ActionError::table_full) return what + std::string(actionErrorText(error));
  if (t.intent)
    return what + "a table holds at most " + std::to_string(max_chord_bindings) + " chords with modifiers";
  if (t.kind == ActionKind::button) {
    return what + "the application's actions hold at most " + std::to_string(max_action_chords) +
           " chords with modifiers";
  }
  return what + "no room for another key or button on the axes";
}

// Groups the sources by action, then by field: the order formatBindings
// writes them in, so a map loaded from any file (an empty one too) writes
// and reads back the same.
void groupSources(ActionMap& result) {
  const auto used = static_cast<std::ptrdiff_t>(std::min<std::size_t>(result.source_count, max_axis_sources));
  std::stable_sort(result.sources.begin(), result.sources.begin() + used,
                   [](const ActionSource& a, const ActionSource& b) {
                     return std::tuple{a.action, a.source.kind, a.source.axis} <
                            std::tuple{b.action, b.source.kind, b.source.axis};
                   });
}

// Applies the entries over `result`: all or, on a refusal, a half-done map
// the caller drops.
void applyEntries(const std::vector<Entry>& entries, ActionMap& result) {
  // Every named action is cleared before any is bound, so only the final
  // map counts against the tables' limits, whatever order the file is in.
  for (const Entry& e : entries) result.unbindAll(e.target.id);
  for (const Entry& e : entries) {
    const Target& t = e.target;
    if (e.trigger || e.seconds) {
      const Trigger trigger{.kind = e.trigger.value_or(result.triggers[t.id].kind),
                            .seconds = e.seconds.value_or(result.triggers[t.id].seconds)};
      // Checked as read: only defaults with a bad trigger written in directly refuse.
      if (const ActionError error = result.setTrigger(t.id, trigger); error != ActionError::none)
        throw Refusal{e.trigger_at, "cannot set the trigger of " + std::string(t.name) + ": " +
                                        std::string(actionErrorText(error))};
    }
    for (std::size_t d = 0; d < axis_direction_count; ++d) {
      for (const Input& input : e.inputs[d]) {
        if (input.pad) {
          if (result.bind(t.id, *input.pad) != ActionError::none) {
            throw Refusal{input.at, "cannot bind " + std::string(gamepadButtonName(*input.pad)) + " to " +
                                        std::string(t.name) +
                                        ": an axis takes keys and mouse buttons; a pad drives it through "
                                        "its sticks and triggers"};
          }
          continue;
        }
        const ActionError error = result.bind(t.id, input.chord, static_cast<AxisDirection>(d));
        if (error != ActionError::none) throw Refusal{input.at, cannotBind(input.chord, t, error)};
      }
    }
    for (const Source& s : e.sources) {
      const ActionError error = result.bind(t.id, s.source);
      if (error == ActionError::table_full) {
        throw Refusal{s.at, "cannot bind another source to " + std::string(t.name) +
                                ": the axes hold at most " + std::to_string(max_axis_sources) +
                                " analog sources"};
      }
      if (error != ActionError::none)
        throw Refusal{s.at, "cannot bind the source to " + std::string(t.name) + ": " +
                                std::string(actionErrorText(error))};
    }
  }
}

// Applies the [bindings] table over `result`.
void applyTable(std::string_view text, const toml::table& root, Scope scope, ActionMap& result) {
  for (const auto& [key, node] : inFileOrder(root)) {
    if (key->str() != table_name) {
      throw Refusal{key->source().begin, "unknown table " + quoteForMessage(key->str()) +
                                             " (a bindings file holds only [bindings])"};
    }
  }
  const toml::node* table_node = root.get(table_name);
  if (table_node == nullptr) return;  // nothing to change
  const toml::table* table = table_node->as_table();
  if (table == nullptr) {
    throw Refusal{table_node->source().begin,
                  std::string("expected [bindings] to be a table, not ") + typeName(table_node->type())};
  }
  std::array<std::optional<toml::source_position>, max_actions> named{};
  std::vector<Entry> entries;
  for (const auto& [key, node] : inFileOrder(*table)) {
    const toml::source_position at = key->source().begin;
    std::optional<ActionId> id;
    if (scope == Scope::actions) {
      id = result.actionFromName(key->str());
    } else if (const std::optional<Intent> intent = intentFromName(key->str())) {
      id = static_cast<ActionId>(*intent);
    }
    if (!id && scope == Scope::intents) {
      throw Refusal{
          at, "unknown intent " + quoteForMessage(key->str()) + " (the intents are " + intentList() + ")"};
    }
    if (!id) {
      throw Refusal{at, "unknown action " + quoteForMessage(key->str()) + " (the actions are " +
                            actionList(result) + ")"};
    }
    const Target target{.id = *id,
                        .name = result.actionName(*id),
                        .kind = *id < intent_count ? ActionKind::button : result.kinds[*id],
                        .intent = *id < intent_count};
    auto& first = named[*id];
    if (first) {
      throw Refusal{at, std::string(target.name) + " is named twice (first at line " +
                            std::to_string(first->line) + ")"};
    }
    first = at;
    entries.push_back(readEntry(text, *node, target, scope));
  }
  applyEntries(entries, result);
}

BindingsFileError fileError(const std::filesystem::path& path, std::string what) {
  return {.file = path.string(), .line = 0, .column = 0, .what = std::move(what)};
}

BindingsFileError tooLarge(std::string_view file) {
  return {.file = std::string(file),
          .line = 0,
          .column = 0,
          .what = "larger than " + std::to_string(max_bindings_file_bytes) +
                  " bytes, the most a bindings file may hold"};
}

// One parse, handed to the thread that runs it.
struct Parse {
  std::string_view text;                   // the file's text
  std::string_view file;                   // its name, for errors
  Scope scope = Scope::intents;            // what it may bind
  ActionMap result;                        // the defaults, then the file applied over them
  std::optional<BindingsFileError> error;  // why the file was refused
  std::exception_ptr failure;              // anything else thrown (out of memory), for the caller
};

void* runParse(void* job) noexcept {
  Parse& parse = *static_cast<Parse*>(job);
  const auto refuse = [&](toml::source_position at, std::string_view what) {
    parse.error = BindingsFileError{
        .file = std::string(parse.file), .line = at.line, .column = at.column, .what = std::string(what)};
  };
  try {
    try {
      // Parsed, applied and freed here, on this thread's stack.
      const toml::table root = toml::parse(parse.text, std::string(parse.file));
      applyTable(parse.text, root, parse.scope, parse.result);
      groupSources(parse.result);
    } catch (const toml::parse_error& e) {
      refuse(e.source().begin, e.description());
    } catch (const Refusal& r) {
      refuse(r.at, r.what);
    } catch (const std::bad_alloc&) {
      // A deep key within the cap can need far more memory than its text.
      parse.error = BindingsFileError{
          .file = std::string(parse.file), .line = 0, .column = 0, .what = "cannot be read: out of memory"};
    }
  } catch (...) {
    parse.failure = std::current_exception();
  }
  return nullptr;
}

// Runs `parse` on a thread with parse_stack_bytes of stack; 0, or why no
// thread could run it.
int runOnLargeStack(Parse& parse) noexcept {
  pthread_attr_t attributes;
  int error = ::pthread_attr_init(&attributes);
  if (error != 0) return error;
  error = ::pthread_attr_setstacksize(&attributes, parse_stack_bytes);
  pthread_t thread{};
  if (error == 0) error = ::pthread_create(&thread, &attributes, runParse, &parse);
  ::pthread_attr_destroy(&attributes);
  if (error == 0) error = ::pthread_join(thread, nullptr);
  return error;
}

// Applies `text` over `map`, which holds the defaults; on any error `map`
// is left as it was.
std::optional<BindingsFileError> parseOver(std::string_view text, std::string_view file, Scope scope,
                                           ActionMap& map) {
  if (text.size() > max_bindings_file_bytes) return tooLarge(file);
  Parse parse{.text = text, .file = file, .scope = scope, .result = map, .error = {}, .failure = {}};
  if (const int error = runOnLargeStack(parse); error != 0) {
    return BindingsFileError{
        .file = std::string(file),
        .line = 0,
        .column = 0,
        .what = std::string("cannot be read: no thread to parse it on: ") + std::strerror(error)};
  }
  if (parse.failure) std::rethrow_exception(parse.failure);
  if (parse.error) return parse.error;
  map = parse.result;
  return std::nullopt;
}

// The file at `path` into `text`, if it is a regular file within the cap.
std::optional<BindingsFileError> readCapped(const std::filesystem::path& path, std::string& text) {
  // Non-blocking, so that opening a fifo does not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fileError(path, std::string("cannot be read: ") + std::strerror(errno));
  class Closer {
   public:
    explicit Closer(int fd) noexcept : fd_(fd) {}
    Closer(const Closer&) = delete;
    Closer& operator=(const Closer&) = delete;
    ~Closer() { ::close(fd_); }

   private:
    int fd_;
  } const closer(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fileError(path, std::string("cannot be read: ") + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return fileError(path, "cannot be read: is a directory");
  if (!S_ISREG(st.st_mode)) return fileError(path, "cannot be read: not a regular file");
  if (static_cast<std::uintmax_t>(st.st_size) > max_bindings_file_bytes) return tooLarge(path.string());
  // One byte more than allowed, to see a file that grew since fstat.
  text.assign(max_bindings_file_bytes + 1, '\0');
  std::size_t size = 0;
  while (size < text.size()) {
    const ssize_t got = ::read(fd, text.data() + size, text.size() - size);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return fileError(path, std::string("cannot be read: ") + std::strerror(errno));
    }
    size += static_cast<std::size_t>(got);
  }
  if (size > max_bindings_file_bytes) return tooLarge(path.string());
  text.resize(size);
  return std::nullopt;
}

// Writes `text` unless it is more than a load would read (only an action
// map with hundreds of keys on each button action gets there).
std::optional<BindingsFileError> save(const std::filesystem::path& path, const std::string& text) {
  if (text.size() > max_bindings_file_bytes) {
    return fileError(path, "cannot be written: " + std::to_string(text.size()) + " bytes, more than the " +
                               std::to_string(max_bindings_file_bytes) + " a bindings file may hold");
  }
  if (const std::error_code error = writeFileWhole(path, text))
    return fileError(path, "cannot be written: " + error.message());
  return std::nullopt;
}

// `["w", "ctrl+r", "pad_south"]`: the chords, then the pad buttons.
void appendList(std::string& out, const std::vector<Chord>& chords,
                const std::vector<GamepadButton>& pads = {}) {
  out += '[';
  for (std::size_t c = 0; c < chords.size(); ++c) {
    if (c != 0) out += ", ";
    out += '"' + chordText(chords[c]) + '"';  // names need no escapes: letters, digits, '_', '+', '#'
  }
  for (std::size_t p = 0; p < pads.size(); ++p) {
    if (p != 0 || !chords.empty()) out += ", ";
    out.append("\"").append(gamepadButtonName(pads[p])).append("\"");
  }
  out += ']';
}

// The scales of `id`'s sources that `f` writes, in the order bound.
std::vector<double> scalesOf(const ActionMap& map, ActionId id, const Field& f) {
  std::vector<double> scales;
  for (const AxisSource& s : map.sourcesOf(id))
    if (s.kind == f.source && s.axis == f.axis) scales.push_back(s.scale);
  return scales;
}

// `name = { field = value, ... }` for an axis, or nothing when it has the defaults' bindings.
std::string axisLine(const ActionMap& actions, const ActionMap& defaults, ActionId id, ActionKind kind) {
  std::string line;
  bool differs = false;
  for (const Field& f : fields) {
    if (f.kind != kind) continue;
    if (f.role == Role::inputs) {
      const std::vector<Chord> inputs = actions.inputsOf(id, f.direction);
      differs = differs || inputs != defaults.inputsOf(id, f.direction);
      if (inputs.empty()) continue;
      line += line.empty() ? " " : ", ";
      line.append(f.name).append(" = ");
      appendList(line, inputs);
      continue;
    }
    const std::vector<double> scales = scalesOf(actions, id, f);
    differs = differs || scales != scalesOf(defaults, id, f);
    if (scales.empty()) continue;
    line += line.empty() ? " " : ", ";
    line.append(f.name).append(" = ");
    if (scales.size() > 1) line += '[';
    for (std::size_t i = 0; i < scales.size(); ++i)
      line.append(i == 0 ? "" : ", ").append(numberText(scales[i]));
    if (scales.size() > 1) line += ']';
  }
  if (!differs) return {};
  return std::string(actions.actionName(id)) + " = {" + line + (line.empty() ? "}\n" : " }\n");
}

// `name = [...]` or `name = { inputs = [...], trigger = ..., seconds = ... }`
// for a button action or intent, or nothing when it has the defaults' bindings and trigger.
std::string buttonLine(const ActionMap& actions, const ActionMap& defaults, ActionId id) {
  const std::vector<Chord> inputs = actions.inputsOf(id);
  const std::vector<GamepadButton> pads = actions.padButtonsOf(id);
  const bool intent = id < intent_count;
  const Trigger trigger = intent ? Trigger{} : actions.triggers[id];
  const Trigger default_trigger = intent ? Trigger{} : defaults.triggers[id];
  if (inputs == defaults.inputsOf(id) && pads == defaults.padButtonsOf(id) && trigger == default_trigger)
    return {};
  std::string line(actions.actionName(id));
  line += " = ";
  if (trigger == default_trigger) {
    appendList(line, inputs, pads);
    return line + '\n';
  }
  line += "{ inputs = ";
  appendList(line, inputs, pads);
  if (trigger.kind != default_trigger.kind) {
    const auto kind = static_cast<std::size_t>(trigger.kind);
    line.append(", trigger = \"")
        .append(kind < trigger_kind_count ? trigger_kind_names[kind] : std::string_view("?"))
        .append("\"");
  }
  if (trigger.seconds != default_trigger.seconds)
    line.append(", seconds = ").append(numberText(trigger.seconds));
  return line + " }\n";
}

}  // namespace

std::string BindingsFileError::message() const {
  // A name may hold what a terminal acts on, a newline or an escape: shown escaped.
  const std::string shown = textForMessage(file);
  if (line == 0) return shown + ": " + what;
  return shown + ':' + std::to_string(line) + ':' + std::to_string(column) + ": " + what;
}

std::optional<BindingsFileError> parseBindings(std::string_view text, std::string_view file,
                                               Bindings& bindings, const Bindings& defaults) {
  ActionMap map;
  map.intents = defaults;
  auto error = parseOver(text, file, Scope::intents, map);
  if (!error) bindings = map.intents;
  return error;
}

std::optional<BindingsFileError> parseBindings(std::string_view text, std::string_view file,
                                               ActionMap& actions, const ActionMap& defaults) {
  ActionMap map = defaults;
  auto error = parseOver(text, file, Scope::actions, map);
  if (!error) actions = map;
  return error;
}

std::optional<BindingsFileError> loadBindings(const std::filesystem::path& path, Bindings& bindings,
                                              const Bindings& defaults) {
  std::string text;
  if (auto error = readCapped(path, text)) return error;
  return parseBindings(text, path.string(), bindings, defaults);
}

std::optional<BindingsFileError> loadBindings(const std::filesystem::path& path, ActionMap& actions,
                                              const ActionMap& defaults) {
  std::string text;
  if (auto error = readCapped(path, text)) return error;
  return parseBindings(text, path.string(), actions, defaults);
}

std::string formatBindings(const Bindings& bindings, const Bindings& defaults) {
  std::string out =
      "# Inputs that differ from the defaults. An intent not listed keeps its default inputs;\n"
      "# an empty list unbinds it.\n[bindings]\n";
  for (std::size_t i = 0; i < intent_count; ++i) {
    const auto intent = static_cast<Intent>(i);
    const std::vector<Chord> chords = bindings.inputsOf(intent);
    if (chords == defaults.inputsOf(intent)) continue;
    out += intentName(intent);
    out += " = ";
    appendList(out, chords);
    out += '\n';
  }
  return out;
}

std::string formatBindings(const ActionMap& actions, const ActionMap& defaults) {
  std::string out =
      "# Bindings that differ from the defaults. An action not listed keeps its default bindings;\n"
      "# one listed gets exactly those written (an empty list unbinds it).\n[bindings]\n";
  for (std::size_t i = 0; i < std::min<std::size_t>(actions.count, max_actions); ++i) {
    const auto id = static_cast<ActionId>(i);
    const ActionKind kind = i < intent_count ? ActionKind::button : actions.kinds[i];
    out += kind == ActionKind::button ? buttonLine(actions, defaults, id)
                                      : axisLine(actions, defaults, id, kind);
  }
  return out;
}

std::optional<BindingsFileError> saveBindings(const std::filesystem::path& path, const Bindings& bindings,
                                              const Bindings& defaults) {
  return save(path, formatBindings(bindings, defaults));
}

std::optional<BindingsFileError> saveBindings(const std::filesystem::path& path, const ActionMap& actions,
                                              const ActionMap& defaults) {
  return save(path, formatBindings(actions, defaults));
}

}  // namespace tovra_input
