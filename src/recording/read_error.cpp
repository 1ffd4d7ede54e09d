/*
 * Formats a read error as one line of text, placed by line and column or else by byte offset.
 */
#include <tovra_input/recording_format.hpp>

#include <string>

namespace tovra_input {

std::string describe(const ReadError& error, std::string_view file) {
  std::string line(file);
  if (error.line != 0) {
    line += ':' + std::to_string(error.line) + ':' + std::to_string(error.column) + ": ";
  } else {
    line += ": byte " + std::to_string(error.offset) + ", ";
  }
  line += "frame " + std::to_string(error.frame) + ": " + error.what;
  return line;
}

}  // namespace tovra_input
