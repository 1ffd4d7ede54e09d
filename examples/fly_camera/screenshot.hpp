// --screenshot: the frame in the back buffer as a PNG file.
#pragma once

#include <string>

#include "window.hpp"

namespace example {

// Writes the current framebuffer's back buffer, `size` pixels, to `path` as
// an RGB PNG. Throws std::runtime_error naming the path when it cannot.
void saveScreenshot(const std::string& path, FramebufferSize size);

}  // namespace example
