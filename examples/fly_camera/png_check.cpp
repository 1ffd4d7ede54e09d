// fly_camera_png_check FILE R G B LEFT TOP RIGHT BOTTOM
// Prints the share (0 to 1) of the pixels in a region of a PNG or JPEG whose
// colour is within 6 of R G B in each channel. The region's edges are
// fractions of the width and height, from the top left. Exits 2, saying why,
// on bad arguments or an unreadable file.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#include <tovra_input/names.hpp>

namespace {

constexpr int tolerance = 6;  // per channel, of 255

bool number(const char* text, double low, double high, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0' && out >= low && out <= high;
}

}  // namespace

int main(int argc, char** argv) {
  double v[7];
  bool ok = argc == 9;
  for (int i = 0; ok && i < 7; ++i) ok = number(argv[i + 2], 0.0, i < 3 ? 255.0 : 1.0, v[i]);
  if (!ok || v[3] >= v[5] || v[4] >= v[6]) {
    std::fprintf(stderr,
                 "usage: fly_camera_png_check FILE R G B LEFT TOP RIGHT BOTTOM (colour 0-255, edges 0-1)\n");
    return 2;
  }
  int width = 0;
  int height = 0;
  int channels = 0;
  const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load(argv[1], &width, &height, &channels, 3),
                                                         stbi_image_free);
  if (!pixels) {
    std::fprintf(stderr, "fly_camera_png_check: cannot read %s: %s\n",
                 tovra_input::textForMessage(argv[1]).c_str(), stbi_failure_reason());
    return 2;
  }
  const int x0 = static_cast<int>(v[3] * width);
  const int y0 = static_cast<int>(v[4] * height);
  const int x1 = static_cast<int>(v[5] * width);
  const int y1 = static_cast<int>(v[6] * height);
  long matching = 0;
  long total = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const stbi_uc* p = pixels.get() + (static_cast<long>(y) * width + x) * 3;
      bool near = true;
      for (int c = 0; c < 3; ++c) near = near && std::abs(p[c] - static_cast<int>(v[c])) <= tolerance;
      matching += near ? 1 : 0;
      ++total;
    }
  }
  std::printf("%.4f\n", total == 0 ? 0.0 : static_cast<double>(matching) / static_cast<double>(total));
  return 0;
}
