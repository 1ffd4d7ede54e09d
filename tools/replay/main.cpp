// tovra_input_replay: info, dump, pack, verify and play for input recordings.
// Exit status: 0 done, 1 a bad or unreadable file, 2 bad usage. Every error
// is one line on stderr naming the file, where in it, the frame and what.
#include <tovra_input/actions.hpp>
#include <tovra_input/bindings_file.hpp>
#include <tovra_input/files.hpp>
#include <tovra_input/fly_camera.hpp>
#include <tovra_input/fly_camera_gamepad.hpp>
#include <tovra_input/names.hpp>
#include <tovra_input/recording.hpp>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

using tovra_input::ReadError;
using tovra_input::textForMessage;
using Bytes = std::vector<std::uint8_t>;

constexpr int exit_ok = 0;
constexpr int exit_bad_file = 1;
constexpr int exit_usage = 2;

// Begins every line on stderr, so that a script's log says whose it is.
constexpr const char* program = "tovra_input_replay: ";

constexpr std::array<const char*, 8> event_kinds{"key_press",    "key_release", "key_repeat",
                                                 "mouse_move",   "mouse_press", "mouse_release",
                                                 "mouse_scroll", "char_input"};
constexpr std::array<const char*, 5> pad_event_kinds{"pad_connected", "pad_disconnected", "pad_down",
                                                     "pad_up", "pad_axis"};

// A bad or unreadable file: the one line that says so.
struct Failure {
  std::string line;
};

Bytes readFile(const std::string& path) {
  Bytes bytes;
  if (auto error = tovra_input::readRecordingFile(path, bytes)) throw Failure{std::move(*error)};
  return bytes;
}

// The binary form of FILE: as it is, or packed from its text form.
Bytes loadRecording(const std::string& path) {
  Bytes bytes;
  if (auto error = tovra_input::loadRecording(path, bytes)) throw Failure{std::move(*error)};
  return bytes;
}

std::string number(double v) {
  char text[32];
  return {text, std::to_chars(text, text + sizeof text, v).ptr};
}

int info(const std::string& path) {
  const Bytes bytes = loadRecording(path);
  const tovra_input::RecordingSummary s = tovra_input::summarizeRecording(bytes);
  // A file with no whole frame (not a recording, a bad header) has nothing to sum up.
  if (s.error && s.frames == 0) throw Failure{describe(*s.error, textForMessage(path))};
  const std::uint64_t events = s.eventCount();
  std::printf("frames: %llu\n", static_cast<unsigned long long>(s.frames));
  std::printf("duration: %s s\n", number(s.duration).c_str());
  std::printf("events: %llu\n", static_cast<unsigned long long>(events));
  for (std::size_t k = 0; k < event_kinds.size(); ++k) {
    std::printf("  %s: %llu\n", event_kinds[k], static_cast<unsigned long long>(s.events[k]));
  }
  // Only a recording that can hold them lists pad events: version 1 output stays as it was.
  if (s.version >= 2) {
    std::printf("pad events: %llu\n", static_cast<unsigned long long>(s.padEventCount()));
    for (std::size_t k = 0; k < pad_event_kinds.size(); ++k) {
      std::printf("  %s: %llu\n", pad_event_kinds[k], static_cast<unsigned long long>(s.pad_events[k]));
    }
  }
  std::printf("focus losses: %llu\n", static_cast<unsigned long long>(s.focus_losses));
  std::printf("max_events changes: %llu\n", static_cast<unsigned long long>(s.max_events_changes));
  std::printf("refused inputs: %llu\n", static_cast<unsigned long long>(s.refused));
  std::printf("bytes: %llu\n", static_cast<unsigned long long>(s.bytes));
  // Pad events are events too, for what a recording costs.
  if (const std::uint64_t all = events + s.padEventCount(); all != 0) {
    std::printf("bytes per event: %.2f\n", static_cast<double>(s.bytes) / static_cast<double>(all));
  }
  if (s.error) throw Failure{describe(*s.error, textForMessage(path))};
  return exit_ok;
}

int dump(const std::string& path) {
  // Written as it is made: the text is many times the size of the recording.
  const auto error = tovra_input::recordingToText(loadRecording(path), [](std::string_view piece) {
    std::fwrite(piece.data(), 1, piece.size(), stdout);
  });
  if (error) throw Failure{describe(*error, textForMessage(path))};
  return exit_ok;
}

int verify(const std::string& path) {
  const tovra_input::RecordingSummary s = tovra_input::summarizeRecording(loadRecording(path));
  if (s.error) throw Failure{describe(*s.error, textForMessage(path))};
  std::printf("%s: sound: %llu frames, %llu events", textForMessage(path).c_str(),
              static_cast<unsigned long long>(s.frames), static_cast<unsigned long long>(s.eventCount()));
  if (s.version >= 2) std::printf(", %llu pad events", static_cast<unsigned long long>(s.padEventCount()));
  std::printf("\n");
  return exit_ok;
}

int pack(const std::string& text_path, const std::string& out_path) {
  const Bytes text = readFile(text_path);
  if (!text.empty() && !tovra_input::isRecordingText(text)) {
    throw Failure{textForMessage(text_path) + ": not the text form but binary (dump gives its text)"};
  }
  Bytes packed;
  const std::string_view view(reinterpret_cast<const char*>(text.data()), text.size());
  if (const auto error = tovra_input::recordingFromText(view, packed))
    throw Failure{describe(*error, textForMessage(text_path))};
  // Written whole or not at all: a failure leaves OUT as it was.
  if (const std::error_code error = tovra_input::writeFileWhole(out_path, packed))
    throw Failure{textForMessage(out_path) + ": cannot write: " + error.message()};
  return exit_ok;
}

std::string heldKeys(const tovra_input::KeySet& keys) {
  std::string out;
  for (std::size_t k = 0; k < tovra_input::KeySet::size; ++k) {
    const auto key = static_cast<tovra_input::Key>(k);
    if (!keys.contains(key)) continue;
    if (!out.empty()) out += ',';
    out += tovra_input::keyText(key);
  }
  return out;
}

// The connected pads as SLOT:FAMILY, with the buttons each holds: "0:xbox+pad_south".
std::string connectedPads(const tovra_input::Gamepads& pads) {
  constexpr std::array<const char*, 4> families{"other", "xbox", "playstation", "nintendo"};
  std::string out;
  for (std::size_t slot = 0; slot < pads.pads.size(); ++slot) {
    const tovra_input::Gamepad& pad = pads.pads[slot];
    if (!pad.connected) continue;
    if (!out.empty()) out += ',';
    out += std::to_string(slot) + ':' + families[static_cast<std::size_t>(pad.family) % families.size()];
    for (std::size_t b = 0; b < tovra_input::gamepad_button_count; ++b) {
      const auto button = static_cast<tovra_input::GamepadButton>(b);
      if (pad.held.contains(button)) out += '+' + std::string(tovra_input::gamepadButtonName(button));
    }
  }
  return out;
}

// FNV-1a: a short stand-in for the whole state in the digest line.
std::uint64_t hash(std::string_view text) {
  return std::accumulate(
      text.begin(), text.end(), std::uint64_t{0xcbf29ce484222325},
      [](std::uint64_t h, char c) { return (h ^ static_cast<unsigned char>(c)) * 0x100000001b3; });
}

// What play assumes about the session, which a recording does not hold: by
// default the example's start, speed and look (examples/fly_camera), so that
// both end at the same pose for the same recording.
struct PlayOptions {
  bool allow_truncated = false;                // play the whole frames of a file cut short
  std::string bindings;                        // bindings file read over the defaults; empty: none
  std::array<double, 3> start{0.0, 1.5, 9.0};  // the camera's first position (yaw and pitch 0)
  double speed = 5.0;                          // InputState::camera_speed: units per second at factor 1
  bool capture = false;                        // the mouse always looks, as fly_camera --capture
};

// "X,Y,Z", three finite numbers; empty for anything else.
std::optional<std::array<double, 3>> parsePoint(std::string_view text) {
  std::array<double, 3> point{};
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  for (std::size_t i = 0; i < point.size(); ++i) {
    if (i > 0 && (at == end || *at++ != ',')) return std::nullopt;
    const auto [next, error] = std::from_chars(at, end, point[i]);
    if (error != std::errc{} || !tovra_input::isFinite(point[i])) return std::nullopt;
    at = next;
  }
  if (at != end) return std::nullopt;
  return point;
}

// A bindings file that is bad fails before anything is played.
int play(const std::string& path, const PlayOptions& options) {
  // The stock map: the intents' bindings, and pad buttons as the example has
  // them (south resets, start closes), which the file may change.
  tovra_input::ActionMap map;
  if (!options.bindings.empty()) {
    if (const auto error = tovra_input::loadBindings(options.bindings, map, tovra_input::ActionMap{}))
      throw Failure{error->message()};
  }
  const Bytes bytes = loadRecording(path);
  tovra_input::Player player(bytes);
  tovra_input::InputState input;
  tovra_input::Gamepads pads;
  input.camera_speed = options.speed;
  tovra_input::FlyCameraSettings settings;
  settings.cursor_captured = options.capture;
  const auto& [x, y, z] = options.start;
  tovra_input::FlyCamera camera({x, y, z}, 0.0, 0.0, settings);
  std::uint64_t refused = 0;  // updates the camera turned down (none for a sound recording)
  // The pads fly the camera as the example's default gamepad bindings do;
  // their buttons reach the intents through the actions.
  tovra_input::ActionState actions;
  while (const auto dt = player.nextFrame(input, pads, map.intents)) {
    actions.update(input, map, *dt, pads);
    actions.applyIntents(input);
    refused += camera.update(input, *dt, tovra_input::flyCameraAnalog(pads)) ? 0 : 1;
  }
  // The player finds a fault as it comes to it; nothing is printed but the fault unless it is a cut.
  if (const auto& error = player.summary().error) {
    if (!error->truncated || !options.allow_truncated) throw Failure{describe(*error, textForMessage(path))};
    std::fprintf(stderr, "%s%s (playing the %llu whole frames before it)\n", program,
                 describe(*error, textForMessage(path)).c_str(),
                 static_cast<unsigned long long>(player.played()));
  }
  const auto p = camera.position();
  std::printf(
      "frames=%llu events=%llu dropped=%llu held=[%s] state=%016llx position=(%s,%s,%s) yaw=%s pitch=%s "
      "speed_factor=%s speed=%s/s camera_refused=%llu",
      static_cast<unsigned long long>(player.played()),
      static_cast<unsigned long long>(player.summary().eventCount()),
      static_cast<unsigned long long>(input.dropped_events), heldKeys(input.keys_pressed).c_str(),
      static_cast<unsigned long long>(hash(tovra_input::stateFingerprint(input))), number(p.x).c_str(),
      number(p.y).c_str(), number(p.z).c_str(), number(camera.yaw()).c_str(), number(camera.pitch()).c_str(),
      number(camera.speedFactor()).c_str(), number(input.camera_speed * camera.speedFactor()).c_str(),
      static_cast<unsigned long long>(refused));
  // A recording that can hold pads adds theirs; a version 1 line stays as it was.
  if (player.summary().version >= 2) {
    std::printf(" pad_events=%llu pads=[%s] pads_state=%016llx",
                static_cast<unsigned long long>(player.summary().padEventCount()),
                connectedPads(pads).c_str(),
                static_cast<unsigned long long>(hash(tovra_input::stateFingerprint(pads))));
  }
  std::printf("\n");
  return exit_ok;
}

}  // namespace

namespace {

// What is wrong with the command line, on one line: a command it does not
// know is named as such, rather than as a missing one.
std::string usageError(const CLI::App& app, const CLI::ParseError& e, int argc, char** argv) {
  if (app.get_subcommands().empty()) {
    const std::string commands = "info, dump, pack, verify and play";
    if (argc < 2) return "a command is required: " + commands;
    const std::string word = tovra_input::quoteForMessage(argv[1]);
    if (argv[1][0] == '-') return "unknown option " + word + ": a command comes first: " + commands;
    return "unknown command " + word + ": the commands are " + commands;
  }
  return textForMessage(e.what());  // CLI11 repeats what was typed: escaped, it stays one line
}

int run(int argc, char** argv) {
  CLI::App app{"Inspect, convert, check and play tovra_input recordings (binary, or their text form)",
               "tovra_input_replay"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("tovra_input_replay ") + TOVRA_INPUT_VERSION,
                       "Print the version and exit");
  std::string file;
  std::string out;
  PlayOptions play_options;
  // An empty name names no file: a usage error, not a file that cannot be read (or the default bindings).
  const CLI::Validator named(
      [](const std::string& name) {
        return name.empty() ? std::string("the file name is empty") : std::string();
      },
      "FILE");
  CLI::App* info_cmd = app.add_subcommand("info", "frames, events by kind, duration, bytes per event");
  info_cmd->add_option("FILE", file, "recording")->required()->check(named);
  CLI::App* dump_cmd = app.add_subcommand("dump", "the text form on stdout");
  dump_cmd->add_option("FILE", file, "recording")->required()->check(named);
  CLI::App* pack_cmd = app.add_subcommand("pack", "text form to binary, written whole or not at all");
  pack_cmd->add_option("TEXT", file, "text form")->required()->check(named);
  pack_cmd->add_option("OUT", out, "binary recording to write")->required()->check(named);
  CLI::App* verify_cmd = app.add_subcommand("verify", "check every block and record");
  verify_cmd->add_option("FILE", file, "recording")->required()->check(named);
  CLI::App* play_cmd = app.add_subcommand("play", "replay through InputState and FlyCamera; print a digest");
  play_cmd->add_option("FILE", file, "recording")->required()->check(named);
  play_cmd->add_flag("--allow-truncated", play_options.allow_truncated,
                     "play the whole frames of a recording cut short");
  play_cmd
      ->add_option("--bindings", play_options.bindings,
                   "play with the bindings of this TOML file, over the defaults")
      ->check(named);
  // The session's start and speed are not in the recording; the defaults are fly_camera's.
  play_cmd
      ->add_option_function<std::string>(
          "--start",
          [&](const std::string& text) {
            const auto point = parsePoint(text);
            if (!point) throw CLI::ValidationError("--start", "expected X,Y,Z, three finite numbers");
            play_options.start = *point;
          },
          "the camera's first position, X,Y,Z, looking along -Z (default 0,1.5,9, as fly_camera)")
      ->type_name("X,Y,Z");
  play_cmd
      ->add_option_function<std::string>(
          "--speed",
          [&](const std::string& text) {
            double speed = 0.0;
            const char* end = text.data() + text.size();
            const auto [at, error] = std::from_chars(text.data(), end, speed);
            if (text.empty() || error != std::errc{} || at != end || !tovra_input::isFinite(speed) ||
                speed < 0)
              throw CLI::ValidationError("--speed",
                                         "expected a finite number of units per second, 0 or more");
            play_options.speed = speed;
          },
          "camera_speed, units per second at speed factor 1 (default 5, as fly_camera)")
      ->type_name("UNITS");
  play_cmd->add_flag("--capture", play_options.capture,
                     "the mouse always looks, not only with the right button (as fly_camera --capture)");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "%s%s (see --help)\n", program, usageError(app, e, argc, argv).c_str());
    return exit_usage;
  }

  try {
    const int status = *info_cmd     ? info(file)
                       : *dump_cmd   ? dump(file)
                       : *pack_cmd   ? pack(file, out)
                       : *verify_cmd ? verify(file)
                                     : play(file, play_options);
    // Output that never arrived (a full disk, a closed pipe) is a failure, not a success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
      throw Failure{"standard output: cannot write: " + std::string(std::strerror(errno))};
    return status;
  } catch (const Failure& f) {
    std::fprintf(stderr, "%s%s\n", program, f.line.c_str());
    return exit_bad_file;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s%s: %s\n", program, textForMessage(file).c_str(),
                 textForMessage(e.what()).c_str());
    return exit_bad_file;
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {  // out of memory while setting up
    std::fprintf(stderr, "%s%s\n", program, textForMessage(e.what()).c_str());
    return exit_bad_file;
  }
}
