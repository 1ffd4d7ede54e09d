#include <tovra_input/recording.hpp>

#include <limits>
#include <utility>

#include "encoder.hpp"

namespace tovra_input {

Recorder::Recorder(InputState& state, RecordingSink& sink)
    : state_(&state),
      encoder_(std::make_unique<codec::Encoder>(sink, recording_version_without_pads)),
      max_events_(InputState{}.max_events) {}

Recorder::Recorder(InputState& state, Gamepads& pads, RecordingSink& sink)
    : state_(&state),
      pads_(&pads),
      encoder_(std::make_unique<codec::Encoder>(sink, recording_version)),
      max_events_(InputState{}.max_events) {}

Recorder::~Recorder() = default;

void Recorder::noteMaxEvents() noexcept {
  if (state_->max_events == max_events_) return;
  max_events_ = state_->max_events;
  encoder_->maxEvents(max_events_);
}

bool Recorder::handleEvent(const InputEvent& event, const Bindings& bindings) noexcept {
  noteMaxEvents();
  // False with dropped_events unchanged is a refusal: nothing changed, nothing to record.
  const std::uint64_t dropped = state_->dropped_events;
  const bool queued = state_->handleEvent(event, bindings);
  if (queued || state_->dropped_events != dropped) {
    encoder_->event(event);
  } else {
    refused();
  }
  return queued;
}

void Recorder::refused(std::uint32_t count) noexcept {
  if (count > std::numeric_limits<std::uint32_t>::max() - refused_) {  // a record holds 32 bits
    encoder_->refused(refused_);
    refused_ = 0;
  }
  refused_ += count;
}

bool Recorder::handlePadEvent(const GamepadEvent& event) noexcept {
  if (pads_ == nullptr) return false;
  std::uint8_t connected = 0;
  for (std::size_t i = 0; i < gamepad_slots; ++i)
    connected |= static_cast<std::uint8_t>(pads_->pads[i].connected ? 1U << i : 0U);
  // What a reader would refuse is refused here too, also where a build with
  // -ffast-math would let the state take it (a negative subnormal trigger
  // value), so that every recording reads back.
  if (codec::padFault(event, connected) != codec::PadFault::none) {
    ++pads_->refused_events;
    refused();
    return false;
  }
  const std::uint64_t refused_before = pads_->refused_events;
  const bool queued = pads_->handleEvent(event);
  if (pads_->refused_events == refused_before) {
    encoder_->padEvent(event);
  } else {
    refused();
  }
  return queued;
}

void Recorder::releaseAll() noexcept {
  state_->releaseAll();
  if (pads_ != nullptr) pads_->releaseAll();
  encoder_->focusLoss();
}

bool Recorder::endFrame(double dt) noexcept {
  if (!codec::isFrameTime(dt)) return false;
  noteMaxEvents();  // the state after this frame holds it
  if (refused_ != 0) encoder_->refused(std::exchange(refused_, 0));
  encoder_->frame(dt);
  state_->endFrame();
  if (pads_ != nullptr) pads_->endFrame();
  return true;
}

bool Recorder::ok() const noexcept { return encoder_->ok(); }

}  // namespace tovra_input
