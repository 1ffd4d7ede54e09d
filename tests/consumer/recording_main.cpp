// Exits 0 only when the installed recorder writes a file (through the files
// library the package links privately) that reads back with its frame.
#include <tovra_input/recording.hpp>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const std::string path = std::string(argc > 1 ? argv[1] : ".") + "/consumer.tir";
  {
    tovra_input::RecordingFile file(path);
    tovra_input::InputState input;
    tovra_input::Recorder rec(input, file);
    rec.handleEvent(tovra_input::InputEvent::keyPress({.key = tovra_input::Key::w}));
    rec.endFrame(0.5);
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  const tovra_input::RecordingSummary s = tovra_input::summarizeRecording(bytes);
  std::remove(path.c_str());
  if (s.error || s.frames != 1 || s.eventCount() != 1) {
    std::printf("consumer_recording: the installed recorder did not write its frame\n");
    return 1;
  }
  return 0;
}
