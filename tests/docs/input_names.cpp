// Prints the Markdown lists of every key, mouse button, modifier, intent and
// gamepad name, asking the module's own name functions, for docs/bindings.md. The
// test tovra_input_docs_input_names fails when the page's lists differ.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <tovra_input/chord.hpp>
#include <tovra_input/gamepad.hpp>
#include <tovra_input/names.hpp>

namespace {

namespace ti = tovra_input;

// Each pair fills two table columns, so 4 pairs make a row of 8.
constexpr std::size_t keys_per_row = 4;  // name and code pairs a row: the list stays a page long

// Collects the cells before printing, because the heading gives their count. Codes without a name
// are skipped, so the count is of named keys, not of codes tried.
void printKeys() {
  std::vector<std::string> cells;
  for (std::size_t code = 0; code < ti::key_code_count; ++code) {
    const std::string_view name = ti::keyName(static_cast<ti::Key>(code));
    // Appended piece by piece: GCC 12 at -O3 misreads "..." + a temporary string (-Wrestrict).
    if (!name.empty())
      cells.push_back(std::string("`").append(name).append("` | ").append(std::to_string(code)));
  }
  std::printf("%zu keys, in code order (the code is GLFW's `GLFW_KEY_*` value):\n\n", cells.size());
  for (std::size_t i = 0; i < keys_per_row; ++i) std::printf("| Name | Code ");
  std::printf("|\n");
  for (std::size_t i = 0; i < keys_per_row; ++i) std::printf("|---|---:");
  std::printf("|\n");
  for (std::size_t row = 0; row < cells.size(); row += keys_per_row) {
    // A cell already holds the bar between its name and code, so the filler for a missing cell
    // brings its own. With 10 keys the last row has cells 8 and 9 and two blank pairs, and still 8
    // columns.
    for (std::size_t i = row; i < row + keys_per_row; ++i)
      std::printf("| %s ", i < cells.size() ? cells[i].c_str() : " | ");
    std::printf("|\n");
  }
}

void printButtons() {
  std::printf("\nMouse buttons (the number is GLFW's; 3 to 7 have no held state, only events):\n\n");
  std::printf("| Name | Number |\n|---|---:|\n");
  // The bound is the last button itself, not a count, hence `<=`.
  for (unsigned button = 0; button <= ti::mouse_button_max; ++button) {
    const std::string_view name = ti::mouseButtonName(static_cast<ti::MouseButton>(button));
    // A string_view need not end in a null, so the length is passed as the precision, which printf
    // takes as an int.
    std::printf("| `%.*s` | %u |\n", static_cast<int>(name.size()), name.data(), button);
  }
}

void printModifiers() {
  std::printf("\nModifiers (`KeyMods` flags, as `modifiersText` writes them):\n\n");
  std::printf("| Name | Flag | In a chord |\n|---|---|---|\n");
  // Tries each single bit of a byte, from 0x01 to 0x80, and keeps those whose text reads back as a
  // modifier name.
  for (unsigned bit = 0; bit < 8; ++bit) {
    const auto flag = static_cast<ti::KeyMods>(1U << bit);
    const std::string name = ti::modifiersText(flag);
    if (!ti::modifierFromName(name)) continue;  // a bit no flag defines
    // Asks the chord parser itself, with the key a after the modifier's name, so the column
    // follows what the parser accepts.
    const bool in_chord = ti::parseChord(name + "+a").error == ti::ChordError::none;
    std::printf("| `%s` | 0x%02x | %s |\n", name.c_str(), 1U << bit,
                in_chord ? "yes" : "no: a state, never required");
  }
}

void printIntents() {
  std::printf("\nIntents (`Intent`; the `InputState` field each sets):\n\n");
  std::printf("| Name | Value |\n|---|---:|\n");
  // The loop index is both the enum value and the printed number, so this relies on intents
  // numbered from 0 without gaps.
  for (std::size_t i = 0; i < ti::intent_count; ++i) {
    const std::string_view name = ti::intentName(static_cast<ti::Intent>(i));
    std::printf("| `%.*s` | %zu |\n", static_cast<int>(name.size()), name.data(), i);
  }
}

void printGamepad() {
  std::printf(
      "\nGamepad buttons, by position on any pad (`GamepadButton`; the label on an Xbox,\n"
      "PlayStation and Nintendo pad), in lists of button actions and intents:\n\n");
  std::printf("| Name | Value | Xbox | PlayStation | Nintendo |\n|---|---:|---|---|---|\n");
  for (std::size_t b = 0; b < ti::gamepad_button_count; ++b) {
    const auto button = static_cast<ti::GamepadButton>(b);
    const std::string_view name = ti::gamepadButtonName(button);
    // The row is left open here; the loop below adds a label for each family, in the order of the
    // header's columns.
    std::printf("| `%.*s` | %zu", static_cast<int>(name.size()), name.data(), b);
    for (const ti::GamepadFamily family :
         {ti::GamepadFamily::xbox, ti::GamepadFamily::playstation, ti::GamepadFamily::nintendo}) {
      const std::string_view label = ti::gamepadButtonLabel(button, family);
      std::printf(" | %.*s", static_cast<int>(label.size()), label.data());
    }
    std::printf(" |\n");
  }
  std::printf(
      "\nGamepad axes (`GamepadAxis`), scaled sources of a 1D axis; a whole stick, of a 2D axis:\n\n");
  std::printf("| Name | Value | Reads |\n|---|---:|---|\n");
  for (std::size_t a = 0; a < ti::gamepad_axis_count; ++a) {
    const auto axis = static_cast<ti::GamepadAxis>(a);
    const std::string_view name = ti::gamepadAxisName(axis);
    std::printf("| `%.*s` | %zu | %s |\n", static_cast<int>(name.size()), name.data(), a,
                ti::isTrigger(axis) ? "0 at rest .. 1 pressed" : "-1 .. 1, +x right, +y down");
  }
  // A stick is named through its x axis. The second number is x + 1, which holds only while each y
  // axis directly follows its x in GamepadAxis: an x of 2 prints "2, 3".
  for (const ti::GamepadAxis x : {ti::GamepadAxis::left_x, ti::GamepadAxis::right_x}) {
    const std::string_view name = ti::gamepadStickName(x);
    std::printf("| `%.*s` | %u, %u | (x, y), on a 2D axis |\n", static_cast<int>(name.size()), name.data(),
                static_cast<unsigned>(x), static_cast<unsigned>(x) + 1);
  }
}

}  // namespace

// The sections come out in the order of these calls, and each one after the keys begins with a
// blank line to part it from the table before.
int main() {
  printKeys();
  printButtons();
  printModifiers();
  printIntents();
  printGamepad();
  // Output is buffered, so a write can fail as late as the flush; ferror also catches earlier
  // failures. Either gives status 1, so a list cut short does not pass for a whole one.
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}
