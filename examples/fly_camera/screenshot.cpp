/*
 * Turns the rendered back buffer into an image file. The pixels are read from OpenGL, encoded by
 * stb into memory through append(), and written out only once the whole image exists, so a failed
 * encoding never touches the file. Every failure ends in cannotWrite(), which throws.
 */
#include "screenshot.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <tovra_input/files.hpp>
#include <tovra_input/names.hpp>

// stb's own file writer ignores a failed write: the image goes to memory and is written here.
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace example {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr int jpeg_quality = 90;  // of 100: no visible blocks on the scene's flat colours

// stb may call this several times for one image, so it adds to the end of the Bytes that `context`
// points to.
void append(void* context, void* data, int size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  auto& image = *static_cast<Bytes*>(context);
  image.insert(image.end(), bytes, bytes + size);
}

[[noreturn]] void cannotWrite(const std::string& path, const std::string& why) {
  throw std::runtime_error("cannot write the screenshot to " + tovra_input::textForMessage(path) + ": " +
                           why);
}

}  // namespace

std::optional<ImageFormat> screenshotFormat(std::string_view path) {
  // `shot.JPG` gives .jpg; a bare `.png` counts as a name without an extension, which also means
  // PNG.
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension.empty() || extension == ".png") return ImageFormat::png;
  if (extension == ".jpg" || extension == ".jpeg") return ImageFormat::jpeg;
  return std::nullopt;
}

void checkScreenshot(const std::string& path) {
  if (const std::error_code error = tovra_input::checkWritable(path)) cannotWrite(path, error.message());
}

// Call it with the context current and before the buffers are swapped, as a swap leaves the back
// buffer undefined.
void saveScreenshot(const std::string& path, FramebufferSize size) {
  if (size.width <= 0 || size.height <= 0) cannotWrite(path, "no frame to write");
  const auto width = static_cast<std::size_t>(size.width);
  std::vector<unsigned char> pixels(width * static_cast<std::size_t>(size.height) * 3);
  glFinish();
  glReadBuffer(GL_BACK);
  // The default alignment of 4 would pad rows: a width of 5 takes 15 bytes but would advance 16,
  // overrunning `pixels`.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, size.width, size.height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  // OpenGL's rows run bottom-up, the image's top-down.
  stbi_flip_vertically_on_write(1);
  Bytes image;
  // An empty format is not equal to jpeg, so an unsupported extension is encoded as PNG here.
  const int encoded =
      screenshotFormat(path) == ImageFormat::jpeg
          ? stbi_write_jpg_to_func(append, &image, size.width, size.height, 3, pixels.data(), jpeg_quality)
          : stbi_write_png_to_func(append, &image, size.width, size.height, 3, pixels.data(), size.width * 3);
  if (encoded == 0) cannotWrite(path, "the image could not be encoded");
  if (const std::error_code error = tovra_input::writeFileWhole(path, image))
    cannotWrite(path, error.message());
}

}  // namespace example
