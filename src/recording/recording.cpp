#include <tovra_input/recording.hpp>

#include <tovra_input/files.hpp>
#include <tovra_input/names.hpp>

#include <cerrno>
#include <limits>
#include <system_error>

#include <sys/types.h>
#include <unistd.h>
#include <utility>

#include "recording_codec.hpp"

namespace tovra_input {

RecordingFile::RecordingFile(const std::string& path) {
  // Through symlinks, with a new file's mode, as every file written is; in
  // place, not through a temporary, so a killed process leaves its frames.
  std::error_code failure;
  const int fd = openForStream(path, failure);
  if (fd >= 0) {
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
      failure = std::error_code(errno, std::generic_category());
      ::close(fd);
    }
  }
  if (file_ == nullptr) throw std::system_error(failure, textForMessage(path) + ": cannot create");
  // Unbuffered: each block goes to the system at once, so a killed process
  // loses only the frame it was in, and a failed write leaves nothing in a
  // buffer to be written after a truncate.
  std::setvbuf(file_, nullptr, _IONBF, 0);
}

RecordingFile::~RecordingFile() { std::fclose(file_); }

bool RecordingFile::append(std::span<const std::uint8_t> bytes) noexcept {
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size()) return true;
  if (!error_) error_ = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
  return false;
}

bool RecordingFile::truncate(std::uint64_t size) noexcept {
  const auto end = static_cast<off_t>(size);
  return ::ftruncate(::fileno(file_), end) == 0 && ::fseeko(file_, end, SEEK_SET) == 0;
}

bool RecordingBuffer::append(std::span<const std::uint8_t> data) noexcept {
  try {
    bytes.insert(bytes.end(), data.begin(), data.end());
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool RecordingBuffer::truncate(std::uint64_t size) noexcept {
  if (size > bytes.size()) return false;
  bytes.resize(static_cast<std::size_t>(size));
  return true;
}

Recorder::Recorder(InputState& state, RecordingSink& sink)
    : state_(&state),
      encoder_(std::make_unique<codec::Encoder>(sink)),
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

void Recorder::releaseAll() noexcept {
  state_->releaseAll();
  encoder_->focusLoss();
}

bool Recorder::endFrame(double dt) noexcept {
  if (!codec::isFrameTime(dt)) return false;
  noteMaxEvents();  // the state after this frame holds it
  if (refused_ != 0) encoder_->refused(std::exchange(refused_, 0));
  encoder_->frame(dt);
  state_->endFrame();
  return true;
}

bool Recorder::ok() const noexcept { return encoder_->ok(); }

Player::Player(std::span<const std::uint8_t> bytes)
    : summary_(summarizeRecording(bytes)), replay_(std::make_unique<codec::Replay>(bytes)) {}

Player::~Player() = default;

std::uint64_t Player::refused() const noexcept { return replay_->refused(); }

std::optional<double> Player::nextFrame(InputState& state, const Bindings& bindings) noexcept {
  if (played_ == summary_.frames) return std::nullopt;
  state.endFrame();
  const std::optional<double> dt = replay_->frame(state, bindings);
  if (dt) ++played_;
  return dt;
}

}  // namespace tovra_input
