// Event intake against a naive state on the same realistic frame, intake
// with twenty application actions taken in after it, the frame boundary and
// cameraMoveDir. After the runs it prints the ratios of intake time to the
// naive state's and of intake with actions to intake alone.
// count_instructions.sh counts instructions per call of the same functions
// under callgrind.
#include <tovra_input/actions.hpp>
#include <tovra_input/input.hpp>
#include <tovra_testing/realistic_frame.hpp>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using tovra_input::ActionKind;
using tovra_input::ActionMap;
using tovra_input::AxisDirection;
using tovra_input::AxisSource;
using tovra_input::Chord;
using tovra_input::InputEvent;
using tovra_input::InputEventTag;
using tovra_input::InputState;
using tovra_input::Key;
using tovra_input::MouseButton;
using tovra_input::test::realisticFrame;

// What a first attempt looks like: a bool per key code, a switch on the tag,
// the default layout written out as ifs, no refusals but the key range.
struct NaiveState {
  bool held[512] = {};
  bool just_pressed[512] = {};
  bool just_released[512] = {};
  tovra_input::MouseState mouse;
  std::vector<InputEvent> events;
  tovra_input::KeyMods mods{};
  bool forward = false, back = false, left = false, right = false, up = false, down = false;
  bool orbit = false, close = false, wireframe = false, pipeline = false, reset = false;

  NaiveState() { events.reserve(256); }

  void endFrame() {
    for (bool& b : just_pressed) b = false;
    for (bool& b : just_released) b = false;
    mouse.clearDeltas();
    wireframe = pipeline = reset = false;
    events.clear();
  }

  void motion(double x, double y, double& sum_a, double a, double& sum_b, double b) {
    mouse.x = x;
    mouse.y = y;
    sum_a += a;
    sum_b += b;
  }

  [[gnu::noinline]] void handleEvent(const InputEvent& e) {
    switch (e.tag()) {
      case InputEventTag::key_press:
      case InputEventTag::key_release:
      case InputEventTag::key_repeat: {
        const auto& k = *e.keyData();
        const auto code = static_cast<std::size_t>(k.key);
        if (code >= 512) return;
        mods = k.mods;
        if (e.tag() == InputEventTag::key_press) {
          held[code] = just_pressed[code] = true;
        } else if (e.tag() == InputEventTag::key_release) {
          just_released[code] = held[code];
          held[code] = false;
        }
        if (e.tag() == InputEventTag::key_repeat) break;
        const bool pressed = e.tag() == InputEventTag::key_press;
        if (k.key == Key::w) {
          forward = pressed;
        } else if (k.key == Key::s) {
          back = pressed;
        } else if (k.key == Key::a) {
          left = pressed;
        } else if (k.key == Key::d) {
          right = pressed;
        } else if (k.key == Key::e || k.key == Key::space) {
          up = held[static_cast<int>(Key::e)] || held[static_cast<int>(Key::space)];
        } else if (k.key == Key::q || k.key == Key::left_ctrl) {
          down = held[static_cast<int>(Key::q)] || held[static_cast<int>(Key::left_ctrl)];
        } else if (pressed && k.key == Key::escape) {
          close = true;
        } else if (pressed && k.key == Key::f1) {
          wireframe = true;
        } else if (pressed && k.key == Key::f2) {
          pipeline = true;
        } else if (pressed && k.key == Key::r) {
          reset = true;
        }
        break;
      }
      case InputEventTag::mouse_move: {
        const auto& m = *e.mouseMoveData();
        motion(m.x, m.y, mouse.dx, m.dx, mouse.dy, m.dy);
        break;
      }
      case InputEventTag::mouse_press:
      case InputEventTag::mouse_release: {
        const auto& m = *e.mouseButtonData();
        const bool pressed = e.tag() == InputEventTag::mouse_press;
        mods = m.mods;
        mouse.x = m.x;
        mouse.y = m.y;
        if (m.button == MouseButton::left) mouse.left_pressed = pressed;
        if (m.button == MouseButton::right) mouse.right_pressed = orbit = pressed;
        if (m.button == MouseButton::middle) mouse.middle_pressed = pressed;
        break;
      }
      case InputEventTag::mouse_scroll: {
        const auto& m = *e.mouseScrollData();
        motion(m.x, m.y, mouse.scroll_x, m.x_offset, mouse.scroll_y, m.y_offset);
        break;
      }
      case InputEventTag::char_input: break;
    }
    events.push_back(e);
  }
};

// Event intake: a frame boundary plus the 256 events, counted per event.
template <class State>
void intake(benchmark::State& state) {
  const std::vector<InputEvent> frame = realisticFrame();
  State is;
  for (auto _ : state) {
    is.endFrame();
    for (const InputEvent& e : frame) is.handleEvent(e);
    benchmark::DoNotOptimize(is.events.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}
BENCHMARK_TEMPLATE(intake, InputState)->Name("intake");
BENCHMARK_TEMPLATE(intake, NaiveState)->Name("intake_naive");

// Intake as above, then the claims of a UI over the view: claiming nothing,
// the frame a UI draws and takes nothing of, must cost what intake does; a
// mouse claim takes the frame's moves, so the frame is taken in twice.
void intakeClaims(benchmark::State& state, tovra_input::UiClaims claims) {
  const std::vector<InputEvent> frame = realisticFrame();
  InputState is;
  for (auto _ : state) {
    is.endFrame();
    for (const InputEvent& e : frame) is.handleEvent(e);
    is.applyClaims(claims);
    benchmark::DoNotOptimize(is.events.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}
BENCHMARK_CAPTURE(intakeClaims, none, tovra_input::UiClaims{})->Name("intake_claims_none");
BENCHMARK_CAPTURE(intakeClaims, mouse, tovra_input::UiClaims{.mouse = true})->Name("intake_claims_mouse");

// Twenty application actions beside the default intents, as an
// application binds them, each input to one action but for chords with
// modifiers: buttons with each trigger on keys the intents leave free and
// on the left and middle buttons, chords on the camera's S and on Z, 1D
// axes from key pairs and the wheel, 2D axes from the arrow keys and the
// mouse, a 1D axis from the mouse. All seven keys the realistic frame
// presses beyond the camera's (F3, Z, Tab, X, G, Left, N) drive one, and
// both buttons it presses but the right: more than most frames reach.
// Empty when a binding is refused.
std::optional<ActionMap> twentyActions() {
  ActionMap map;
  bool bound = true;
  const auto check = [&bound](tovra_input::ActionError e) {
    bound = bound && e == tovra_input::ActionError::none;
  };
  const auto button = [&](const char* name, Chord input, tovra_input::Trigger trigger = {}) {
    const auto added = map.add(name, ActionKind::button, trigger);
    check(added.error);
    check(map.bind(added.id, input));
  };
  using tovra_input::KeyMods;
  using tovra_input::TriggerKind;
  button("select", Chord::ofButton(MouseButton::left));
  button("context", Chord::ofButton(MouseButton::middle), {TriggerKind::release});
  button("debug", Chord::ofKey(Key::f3), {TriggerKind::tap, 0.25});
  button("undo", Chord::ofKey(Key::z, KeyMods::control));
  button("zoom_in", Chord::ofKey(Key(86)), {TriggerKind::hold, 0.5});  // v
  button("cut", Chord::ofKey(Key::x), {TriggerKind::double_tap, 0.3});
  button("menu", Chord::ofKey(Key::tab));
  button("grab", Chord::ofKey(Key(71)), {TriggerKind::hold, 0.25});
  button("next", Chord::ofKey(Key(78)));
  button("inventory", Chord::ofKey(Key(73)));
  button("map", Chord::ofKey(Key(77)));
  button("use", Chord::ofKey(Key(70)), {TriggerKind::tap, 0.2});
  button("save", Chord::ofKey(Key::s, KeyMods::control));
  button("sprint", Chord::ofKey(Key::left_shift));
  const auto axis = [&](const char* name, ActionKind kind) {
    const auto added = map.add(name, kind);
    check(added.error);
    return added.id;
  };
  const auto zoom = axis("zoom", ActionKind::axis);
  check(map.bind(zoom, Chord::ofKey(Key(45)), AxisDirection::negative));  // minus
  check(map.bind(zoom, Chord::ofKey(Key(61)), AxisDirection::positive));  // equal
  check(map.bind(zoom, AxisSource::wheel(1, 0.25)));
  const auto lean = axis("lean", ActionKind::axis);
  check(map.bind(lean, Chord::ofKey(Key(90)), AxisDirection::negative));  // z
  check(map.bind(lean, Chord::ofKey(Key(67)), AxisDirection::positive));  // c
  const auto pan = axis("pan", ActionKind::axis_2d);
  check(map.bind(pan, Chord::ofKey(Key::up), AxisDirection::positive_y));
  check(map.bind(pan, Chord::ofKey(Key::down), AxisDirection::negative_y));
  check(map.bind(pan, Chord::ofKey(Key::left), AxisDirection::negative));
  check(map.bind(pan, Chord::ofKey(Key::right), AxisDirection::positive));
  check(map.bind(axis("look", ActionKind::axis_2d), AxisSource::mouseMotion(0, 0.002)));
  check(map.bind(axis("scroll", ActionKind::axis), AxisSource::wheel(0, 0.5)));
  check(map.bind(axis("turn", ActionKind::axis), AxisSource::mouseMotion(0, 0.01)));
  if (!bound || map.count != tovra_input::intent_count + 20) return std::nullopt;
  return map;
}

// Intake as above, then the actions take in the frame.
void intakeActions(benchmark::State& state) {
  const std::vector<InputEvent> frame = realisticFrame();
  const std::optional<ActionMap> twenty = twentyActions();
  if (!twenty) {
    state.SkipWithError("a binding of the twenty actions was refused");
    return;
  }
  const ActionMap& map = *twenty;
  InputState is;
  tovra_input::ActionState actions;
  for (auto _ : state) {
    is.endFrame();
    for (const InputEvent& e : frame) is.handleEvent(e, map.intents);
    actions.update(is, map, 1.0 / 64);
    benchmark::DoNotOptimize(actions.triggered);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}
BENCHMARK(intakeActions)->Name("intake_actions");

// cppcheck-suppress constParameterCallback ; the loop over state needs it mutable
void endFrame(benchmark::State& state) {
  InputState is;
  for (auto _ : state) {
    is.endFrame();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(endFrame);

// cppcheck-suppress constParameterCallback
void cameraMoveDir(benchmark::State& state) {
  constexpr bool InputState::*flags[] = {&InputState::camera_move_forward, &InputState::camera_move_back,
                                         &InputState::camera_move_left,    &InputState::camera_move_right,
                                         &InputState::camera_move_up,      &InputState::camera_move_down};
  InputState is;
  unsigned bits = 0;
  for (auto _ : state) {
    for (unsigned i = 0; i < 6; ++i) is.*flags[i] = ((bits >> i) & 1U) != 0;
    benchmark::DoNotOptimize(is.cameraMoveDir());
    bits = (bits + 1) % 64;
  }
}
BENCHMARK(cameraMoveDir);

// The console report, without colours (it ends up in logs), then intake's
// CPU time over the naive state's: CPU time, as CI machines are shared.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // With --benchmark_repetitions the median comes last and stands.
      if (run.run_type != Run::RT_Iteration && run.aggregate_name != "median") continue;
      if (run.run_name.function_name == "intake") intake_ = run.GetAdjustedCPUTime();
      if (run.run_name.function_name == "intake_naive") naive_ = run.GetAdjustedCPUTime();
      if (run.run_name.function_name == "intake_actions") actions_ = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void printRatio() const {
    if (intake_ > 0 && naive_ > 0) std::printf("intake / intake_naive CPU time: %.2f\n", intake_ / naive_);
    if (intake_ > 0 && actions_ > 0)
      std::printf("intake_actions / intake CPU time: %.2f\n", actions_ / intake_);
  }

 private:
  double intake_ = 0;
  double naive_ = 0;
  double actions_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio();
  benchmark::Shutdown();
  return 0;
}
