// --screenshot: the frame in the back buffer as a PNG or JPEG file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "window.hpp"

namespace example {

enum class ImageFormat : std::uint8_t {
  png = 0,
  jpeg = 1,
};

// What a screenshot named `path` is written as, by its extension in any case:
// .png PNG, .jpg or .jpeg JPEG, none (a device, a pipe) PNG; empty for any
// other extension, which would name a format it does not write.
[[nodiscard]] std::optional<ImageFormat> screenshotFormat(std::string_view path);

// Throws std::runtime_error, `cannot write the screenshot to PATH: REASON`,
// when `path` cannot be written now (a directory, a missing directory, no
// permission), so that the session does not run for nothing. Changes nothing.
void checkScreenshot(const std::string& path);

// Writes the current framebuffer's back buffer, `size` pixels, to `path` in
// screenshotFormat(path), RGB, as tovra_input::writeFileWhole writes a file.
// Throws std::runtime_error, `cannot write the screenshot to PATH: REASON`
// with the name escaped, when it cannot.
void saveScreenshot(const std::string& path, FramebufferSize size);

}  // namespace example
