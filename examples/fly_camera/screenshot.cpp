#include "screenshot.hpp"

#include <epoxy/gl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>  // std::rename
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

// stb's own file writer ignores a failed write: the PNG goes to memory and is written here.
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace example {
namespace {

using Bytes = std::vector<unsigned char>;

void append(void* context, void* data, int size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  auto& png = *static_cast<Bytes*>(context);
  png.insert(png.end(), bytes, bytes + size);
}

// False when a write fails.
bool writeAll(int fd, const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A regular file, or a new one, is written beside `path` under a temporary
// name and renamed over it, so a failed write leaves nothing half-written
// under either name. Anything else, a device or a pipe, is written in place.
bool writeFile(const std::string& path, const Bytes& bytes) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = writeAll(fd, bytes);
    return ::close(fd) == 0 && written;
  }
  // Through symbolic links, so that the rename replaces the file, not the link.
  std::error_code error;
  const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
  if (error) return false;
  std::string name = ".";  // piece by piece: "." + string trips GCC 12's -Wrestrict at -O2
  name += target.filename().string();
  name += ".XXXXXX";
  std::string temporary = (target.parent_path() / name).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  // mkstemp makes the file private; a screenshot gets the mode a new file would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const bool written = ::fchmod(fd, 0666 & ~mask) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
  const bool ok = ::close(fd) == 0 && written && std::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

}  // namespace

void saveScreenshot(const std::string& path, FramebufferSize size) {
  if (size.width <= 0 || size.height <= 0) throw std::runtime_error("no frame to write to " + path);
  const auto width = static_cast<std::size_t>(size.width);
  std::vector<unsigned char> pixels(width * static_cast<std::size_t>(size.height) * 3);
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, size.width, size.height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  // OpenGL's rows run bottom-up, PNG's top-down.
  stbi_flip_vertically_on_write(1);
  Bytes png;
  if (stbi_write_png_to_func(append, &png, size.width, size.height, 3, pixels.data(), size.width * 3) == 0 ||
      !writeFile(path, png)) {
    throw std::runtime_error("cannot write the screenshot to " + path);
  }
}

}  // namespace example
