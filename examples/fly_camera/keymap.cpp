// For the end-to-end tests: puts each keysym named on the command line onto
// a key code that has none, and leaves it there. xdotool then types the
// character with a key of the keyboard map; for a character the map lacks it
// maps a key for the keystroke and unmaps it at once, and an application
// that looks the key up after that (a loaded machine) sees no character.
// Usage: fly_camera_keymap KEYSYM...   (X11 names: eacute, or U20AC for €, as
// xdotool looks characters past Latin-1 up by their Unicode keysym). Run it
// with Xvfb -noreset: a server that resets when its last client leaves
// forgets the map.
#include <X11/Xlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "fly_camera_keymap: cannot open the display\n");
    return 1;
  }
  int first = 0;
  int last = 0;
  XDisplayKeycodes(display, &first, &last);
  int per_code = 0;
  KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &per_code);
  if (map == nullptr) {
    std::fprintf(stderr, "fly_camera_keymap: cannot read the keyboard map\n");
    XCloseDisplay(display);
    return 1;
  }
  const auto unused = [&](int code) {
    const KeySym* syms = map + static_cast<std::ptrdiff_t>(code - first) * per_code;
    return std::all_of(syms, syms + per_code, [](KeySym s) { return s == NoSymbol; });
  };
  int status = 0;
  int code = first;
  for (int i = 1; i < argc && status == 0; ++i) {
    KeySym sym = XStringToKeysym(argv[i]);
    while (code <= last && !unused(code)) ++code;
    if (sym == NoSymbol) {
      std::fprintf(stderr, "fly_camera_keymap: no keysym is named %s\n", argv[i]);
      status = 1;
    } else if (code > last) {
      std::fprintf(stderr, "fly_camera_keymap: no key code is free for %s\n", argv[i]);
      status = 1;
    } else {
      XChangeKeyboardMapping(display, code++, 1, &sym, 1);
    }
  }
  XFree(map);
  XSync(display, False);
  XCloseDisplay(display);
  return status;
}
