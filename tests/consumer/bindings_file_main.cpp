// Exits 0 only when the installed reader applies a file over the defaults and
// refuses a bad one with its line and column.
#include <tovra_input/bindings_file.hpp>

#include <cstdio>

int main() {
  tovra_input::Bindings b = tovra_input::default_bindings;
  const auto ok = tovra_input::parseBindings("[bindings]\nreset_camera = [\"ctrl+r\"]\n", "ok.toml", b);
  const auto bad = tovra_input::parseBindings("[bindings]\nreset_camera = [\"ctrl+kk\"]\n", "bad.toml", b);
  if (ok || b.inputsOf(tovra_input::Intent::reset_camera).size() != 1 || !bad || bad->line != 2 ||
      bad->column != 23) {
    std::printf("consumer_bindings_file: the installed reader does not read bindings files\n");
    return 1;
  }
  return 0;
}
