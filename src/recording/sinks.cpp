// The sinks this library offers: a file written as it goes, and memory.
#include <tovra_input/recording.hpp>

#include <tovra_input/files.hpp>
#include <tovra_input/names.hpp>

#include <cerrno>
#include <system_error>

#include <sys/types.h>
#include <unistd.h>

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

}  // namespace tovra_input
