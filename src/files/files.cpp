#include <tovra_input/files.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovra_input {
namespace {

namespace fs = std::filesystem;

std::error_code systemError(int code = errno) noexcept { return {code, std::generic_category()}; }

// A pipe nobody reads fails open() with ENXIO, whose own text ("No such
// device or address") says nothing of a pipe.
class NoReaderCategory final : public std::error_category {
 public:
  [[nodiscard]] const char* name() const noexcept override { return "tovra_input pipe"; }
  [[nodiscard]] std::string message(int /*code*/) const override { return "no process reads the pipe"; }
  [[nodiscard]] std::error_condition default_error_condition(int code) const noexcept override {
    return std::generic_category().default_error_condition(code);
  }
};

std::error_code noReader() noexcept {
  static const NoReaderCategory category;
  return {ENXIO, category};
}

bool isFifo(const fs::path& path) noexcept {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Opens `target` to write, with `flags` added. Non-blocking to open, so that
// a pipe without a reader fails rather than waits; blocking once open.
int openWritable(const fs::path& target, int flags, std::error_code& error) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags, 0666);
  if (fd < 0) {
    error = errno == ENXIO && isFifo(target) ? noReader() : systemError();
    return -1;
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    error = systemError();
    ::close(fd);
    return -1;
  }
  return fd;
}

std::error_code writeAll(int fd, std::span<const unsigned char> bytes) noexcept {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      return systemError(ENOSPC);  // no progress: taken as a full disk rather than looped on
    } else if (errno != EINTR) {
      return systemError();
    }
  }
  return {};
}

// SplitMix64: spreads a seed into the letters of a temporary's name. The
// names need not be secret: O_EXCL makes a planted one a retry, never a
// file written through.
std::uint64_t nextRandom(std::uint64_t& state) noexcept {
  std::uint64_t z = state += 0x9e3779b97f4a7c15U;
  z = (z ^ (z >> 30U)) * 0xbf58476d1ce4e5b9U;
  z = (z ^ (z >> 27U)) * 0x94d049bb133111ebU;
  return z ^ (z >> 31U);
}

// A new file of its own beside `target`, `.NAME.XXXXXX`, created O_EXCL with
// mode 0666 so that the kernel applies the umask (and a default ACL) as to
// any new file: no umask() call, which would race with other threads.
int createBeside(const fs::path& target, std::string& name, std::error_code& error) {
  static std::atomic<std::uint64_t> calls{0};
  constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  constexpr int attempts = 100;
  constexpr std::size_t random_letters = 6;
  std::uint64_t state =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<std::uint64_t>(::getpid()) << 32U) ^ (calls.fetch_add(1) << 48U);
  std::string leaf = ".";  // piece by piece: "." + string trips GCC 12's -Wrestrict
  leaf += target.filename().string();
  leaf += '.';
  const std::string prefix = (target.parent_path() / leaf).string();
  for (int attempt = 0; attempt < attempts; ++attempt) {
    name = prefix;
    for (std::uint64_t bits = nextRandom(state), i = 0; i < random_letters; ++i, bits /= letters.size())
      name += letters[bits % letters.size()];
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) {
      error = systemError();
      return -1;
    }
  }
  error = systemError(EEXIST);
  return -1;
}

// The rename is on disk only once its directory is; a file system that
// cannot sync a directory has nothing more to do, so failures are ignored.
void syncDirectory(const fs::path& file) noexcept {
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::error_code writeDirect(const fs::path& target, std::span<const unsigned char> bytes) {
  std::error_code error;
  const int fd = openWritable(target, 0, error);
  if (fd < 0) return error;
  error = writeAll(fd, bytes);
  if (::close(fd) != 0 && !error) error = systemError();
  return error;
}

}  // namespace

std::error_code writeTarget(const fs::path& path, fs::path& target) {
  target = path;
  if (path.empty()) return systemError(ENOENT);
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT ? std::error_code() : systemError();
    if (!S_ISLNK(st.st_mode)) return {};
    if (links == max_symlinks) return systemError(ELOOP);
    std::error_code error;
    fs::path to = fs::read_symlink(target, error);
    if (error) return error;
    target = to.is_absolute() ? std::move(to) : target.parent_path() / to;
  }
}

std::error_code writeFileWhole(const fs::path& path, std::span<const unsigned char> bytes) {
  fs::path target;
  if (const std::error_code error = writeTarget(path, target)) return error;
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return systemError();
  if (exists && S_ISDIR(st.st_mode)) return systemError(EISDIR);
  if (exists && !S_ISREG(st.st_mode)) return writeDirect(target, bytes);
  std::error_code error;
  std::string temporary;
  const int fd = createBeside(target, temporary, error);
  if (fd < 0) return error;
  error = writeAll(fd, bytes);
  // A new file keeps the mode open() gave it; an existing one its own.
  if (!error && exists && ::fchmod(fd, st.st_mode & 07777U) != 0) error = systemError();
  if (!error && ::fsync(fd) != 0) error = systemError();
  if (::close(fd) != 0 && !error) error = systemError();
  if (!error && ::rename(temporary.c_str(), target.c_str()) != 0) error = systemError();
  if (error) {
    ::unlink(temporary.c_str());
    return error;
  }
  syncDirectory(target);
  return {};
}

std::error_code writeFileWhole(const fs::path& path, std::string_view bytes) {
  return writeFileWhole(path, std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

std::error_code checkWritable(const fs::path& path) {
  fs::path target;
  if (const std::error_code error = writeTarget(path, target)) return error;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return systemError(EISDIR);
    if (!S_ISREG(st.st_mode)) return ::access(target.c_str(), W_OK) == 0 ? std::error_code() : systemError();
  } else if (errno != ENOENT) {
    return systemError();
  }
  // What the write would do first: a temporary beside the target.
  std::error_code error;
  std::string temporary;
  const int fd = createBeside(target, temporary, error);
  if (fd < 0) return error;
  ::close(fd);
  ::unlink(temporary.c_str());
  return {};
}

int openForStream(const fs::path& path, std::error_code& error) {
  fs::path target;
  if ((error = writeTarget(path, target))) return -1;
  return openWritable(target, O_CREAT | O_TRUNC, error);
}

}  // namespace tovra_input
