#include <tovra_input/bindings_file.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <toml++/toml.h>
#include <tovra_input/chord.hpp>
#include <tovra_input/files.hpp>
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

std::string intentList() {
  std::string list;
  for (const std::string_view name : intent_names) {
    if (!list.empty()) list += ", ";
    list += name;
  }
  return list;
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
  Chord chord;
  toml::source_position at;  // where it is written
};

// The inputs listed for one intent.
std::vector<Input> readInputs(std::string_view text, const toml::node& node, Intent intent) {
  const toml::array* list = node.as_array();
  if (list == nullptr) {
    throw Refusal{node.source().begin, "expected a list of inputs for " + std::string(intentName(intent)) +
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
    const ChordParse parse = parseChord(spelling);
    if (parse.error != ChordError::none) {
      throw Refusal{inside(text, at, spelling, parse.part_begin), chordErrorText(parse, spelling)};
    }
    if (std::ranges::find(inputs, parse.chord, &Input::chord) != inputs.end()) {
      throw Refusal{at, quoteForMessage(spelling) + " lists " + chordText(parse.chord) +
                            " a second time for " + std::string(intentName(intent))};
    }
    inputs.push_back({parse.chord, at});
  }
  return inputs;
}

// Why Bindings::bind refused a chord that parseChord read.
std::string cannotBind(const Chord& chord, Intent intent) {
  std::string what = "cannot bind " + chordText(chord) + " to " + std::string(intentName(intent));
  if (chord.input == ChordInput::mouse_button && !Bindings::isBindable(MouseButton(chord.code))) {
    return what + ": only mouse_left, mouse_right and mouse_middle can be bound";
  }
  return what + ": a table holds at most " + std::to_string(max_chord_bindings) + " chords with modifiers";
}

// Applies the [bindings] table over `result`.
void applyTable(std::string_view text, const toml::table& root, Bindings& result) {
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
  std::array<std::optional<toml::source_position>, intent_count> named{};
  std::vector<std::pair<Intent, std::vector<Input>>> lists;
  for (const auto& [key, node] : inFileOrder(*table)) {
    const toml::source_position at = key->source().begin;
    const std::optional<Intent> intent = intentFromName(key->str());
    if (!intent)
      throw Refusal{
          at, "unknown intent " + quoteForMessage(key->str()) + " (the intents are " + intentList() + ")"};
    auto& first = named[static_cast<std::size_t>(*intent)];
    if (first) {
      throw Refusal{at, std::string(intentName(*intent)) + " is named twice (first at line " +
                            std::to_string(first->line) + ")"};
    }
    first = at;
    lists.emplace_back(*intent, readInputs(text, *node, *intent));
  }
  // Every named intent is cleared before any is bound, so only the final
  // table counts against the chord limit, whatever order the file is in.
  for (const auto& [intent, inputs] : lists) result.unbindAll(intent);
  for (const auto& [intent, inputs] : lists) {
    const Intent to = intent;  // clang 14 cannot capture a structured binding
    const auto refused =
        std::ranges::find_if(inputs, [&](const Input& input) { return !result.bind(input.chord, to); });
    if (refused != inputs.end()) throw Refusal{refused->at, cannotBind(refused->chord, to)};
  }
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
  Bindings result;                         // the defaults, then the file applied over them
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
      applyTable(parse.text, root, parse.result);
    } catch (const toml::parse_error& e) {
      refuse(e.source().begin, e.description());
    } catch (const Refusal& r) {
      refuse(r.at, r.what);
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

}  // namespace

std::string BindingsFileError::message() const {
  // A name may hold what a terminal acts on, a newline or an escape: shown escaped.
  const std::string shown = textForMessage(file);
  if (line == 0) return shown + ": " + what;
  return shown + ':' + std::to_string(line) + ':' + std::to_string(column) + ": " + what;
}

std::optional<BindingsFileError> parseBindings(std::string_view text, std::string_view file,
                                               Bindings& bindings, const Bindings& defaults) {
  if (text.size() > max_bindings_file_bytes) return tooLarge(file);
  Parse parse{.text = text, .file = file, .result = defaults, .error = {}, .failure = {}};
  if (const int error = runOnLargeStack(parse); error != 0) {
    return BindingsFileError{
        .file = std::string(file),
        .line = 0,
        .column = 0,
        .what = std::string("cannot be read: no thread to parse it on: ") + std::strerror(error)};
  }
  if (parse.failure) std::rethrow_exception(parse.failure);
  if (parse.error) return parse.error;
  bindings = parse.result;
  return std::nullopt;
}

std::optional<BindingsFileError> loadBindings(const std::filesystem::path& path, Bindings& bindings,
                                              const Bindings& defaults) {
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
  std::string text(max_bindings_file_bytes + 1, '\0');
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
  return parseBindings(text, path.string(), bindings, defaults);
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
    out += " = [";
    for (std::size_t c = 0; c < chords.size(); ++c) {
      if (c != 0) out += ", ";
      out += '"' + chordText(chords[c]) + '"';  // names need no escapes: letters, digits, '_', '+', '#'
    }
    out += "]\n";
  }
  return out;
}

std::optional<BindingsFileError> saveBindings(const std::filesystem::path& path, const Bindings& bindings,
                                              const Bindings& defaults) {
  if (const std::error_code error = writeFileWhole(path, formatBindings(bindings, defaults)))
    return fileError(path, "cannot be written: " + error.message());
  return std::nullopt;
}

}  // namespace tovra_input
