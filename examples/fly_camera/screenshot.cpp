#include "screenshot.hpp"

#include <epoxy/gl.h>

#include <cstddef>
#include <stdexcept>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace example {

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
  if (stbi_write_png(path.c_str(), size.width, size.height, 3, pixels.data(), size.width * 3) == 0) {
    throw std::runtime_error("cannot write the screenshot to " + path);
  }
}

}  // namespace example
