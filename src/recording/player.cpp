#include <tovra_input/recording.hpp>

#include <new>
#include <utility>

#include "reader.hpp"

namespace tovra_input {
namespace {

// Where a player without pads sends pad events: nowhere, at no cost.
struct NoPads {
  static constexpr void handleEvent(const GamepadEvent&) noexcept {}
  static constexpr void releaseAll() noexcept {}
  static constexpr void endFrame() noexcept {}
};

}  // namespace

Player::Player(std::span<const std::uint8_t> bytes)
    : reader_(std::make_unique<codec::Reader>(bytes)),
      chunk_(std::make_unique<codec::FrameChunk>()),
      rest_(std::make_unique<codec::FrameChunk>()) {
  summary_.bytes = bytes.size();
  summary_.version = reader_->version();
  // Damaged framing is known now: read up to it once, to name the first
  // fault and its frame before anything plays.
  if (!reader_->framingSound()) summary_.error = summarizeRecording(bytes).error;
}

Player::~Player() = default;

template <class Pads>
void Player::apply(const codec::FrameChunk& chunk, std::size_t frame, InputState& state, Pads& pads,
                   const Bindings& bindings) noexcept {
  chunk.forEach(
      frame,
      [&](const InputEvent& e) {
        state.handleEvent(e, bindings);
        codec::count(summary_, e);
      },
      [&](const GamepadEvent& e) {
        pads.handleEvent(e);
        codec::count(summary_, e);
      },
      [&](const codec::Step& step) {
        if (step.kind == RecordKind::focus_loss) {
          state.releaseAll();
          pads.releaseAll();
        }
        if (step.kind == RecordKind::max_events) state.max_events = step.value;
        codec::count(summary_, step);
      });
}

std::optional<double> Player::stop() noexcept {
  try {
    summary_.error = reader_->error();
  } catch (const std::bad_alloc&) {
    summary_.error.emplace();  // without its text, but still telling the place
    summary_.error->offset = reader_->error()->offset;
    summary_.error->frame = reader_->error()->frame;
    summary_.error->truncated = reader_->error()->truncated;
  }
  return std::nullopt;
}

template <class Pads>
std::optional<double> Player::play(InputState& state, Pads& pads, const Bindings& bindings) noexcept {
  if (next_ == chunk_->frames.size()) {
    const codec::Got got = reader_->next(*chunk_);
    next_ = 0;
    if (got == codec::Got::part) return longFrame(state, pads, bindings);
    if (got == codec::Got::end) return stop();
  }
  state.endFrame();
  pads.endFrame();
  apply(*chunk_, next_, state, pads, bindings);
  const double dt = chunk_->frames[next_++].dt;
  codec::addFrame(summary_, dt);
  return dt;
}

// A frame longer than a chunk: its rest is read through before anything is
// applied, then read again from where the first part ended.
template <class Pads>
std::optional<double> Player::longFrame(InputState& state, Pads& pads, const Bindings& bindings) noexcept {
  const codec::Reader::Position resume = reader_->position();
  codec::Got got = codec::Got::part;
  while (got == codec::Got::part) got = reader_->next(*rest_);
  if (got == codec::Got::end) {
    chunk_->clear();
    return stop();
  }
  state.endFrame();
  pads.endFrame();
  apply(*chunk_, chunk_->frames.size(), state, pads, bindings);
  reader_->seek(resume);
  while ((got = reader_->next(*rest_)) == codec::Got::part) apply(*rest_, 0, state, pads, bindings);
  if (got != codec::Got::frames) return stop();  // only where the bytes changed under the player
  // The frame's end, and the whole frames after it, to play next.
  std::swap(chunk_, rest_);
  apply(*chunk_, 0, state, pads, bindings);
  next_ = 1;
  const double dt = chunk_->frames[0].dt;
  codec::addFrame(summary_, dt);
  return dt;
}

std::optional<double> Player::nextFrame(InputState& state, const Bindings& bindings) noexcept {
  NoPads none;
  return play(state, none, bindings);
}

std::optional<double> Player::nextFrame(InputState& state, Gamepads& pads,
                                        const Bindings& bindings) noexcept {
  return play(state, pads, bindings);
}

}  // namespace tovra_input
