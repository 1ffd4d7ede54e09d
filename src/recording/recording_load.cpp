// Recording files read whole, in either form: a text form is packed as it comes.
#include <tovra_input/recording_text.hpp>

#include <tovra_input/names.hpp>
#include <tovra_input/recording.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "text_packer.hpp"

namespace tovra_input {
namespace {

// Takes every byte and keeps none: for reading a text only as far as its first fault.
class Discard final : public RecordingSink {
 public:
  bool append(std::span<const std::uint8_t>) noexcept override { return true; }
};

// A byte a text form's first line cannot hold: a control other than tab and CR.
constexpr bool isControl(std::uint8_t b) noexcept {
  return (b < 0x20 && b != '\t' && b != '\r') || b == 0x7F;
}

// The part of `bytes` that tells the forms apart: the first line, up to the
// longest a line of the text form may be and one byte more.
std::span<const std::uint8_t> firstLine(std::span<const std::uint8_t> bytes) noexcept {
  const auto head = bytes.first(std::min(bytes.size(), recording_text_line_max + 1));
  return {head.begin(), std::find(head.begin(), head.end(), std::uint8_t{'\n'})};
}

}  // namespace

bool isRecordingText(std::span<const std::uint8_t> bytes) noexcept {
  if (bytes.empty() || bytes[0] == recording_magic[0]) return false;
  return std::none_of(firstLine(bytes).begin(), firstLine(bytes).end(), isControl);
}

namespace {

// Where reading a file's first bytes has got to in telling its form.
struct FormWatch {
  std::size_t seen = 0;  // bytes looked at
  bool decided = false;  // the magic is whole, or the first line of text ended (or is too long for one)

  // True once `bytes` (the file so far) can be neither form, whatever follows:
  // they do not begin as the magic does, and their first line is not text.
  bool neither(std::span<const std::uint8_t> bytes) noexcept {
    if (decided || bytes.empty()) return false;
    const std::size_t n = std::min(bytes.size(), recording_magic.size());
    if (std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), recording_magic.begin())) {
      decided = n == recording_magic.size();
      return false;
    }
    if (bytes[0] == recording_magic[0]) return true;
    for (; seen < bytes.size(); ++seen) {
      const std::uint8_t b = bytes[seen];
      if (b == '\n' || seen > recording_text_line_max) {
        decided = true;
        return false;
      }
      if (isControl(b)) return true;
    }
    return false;
  }
};

std::string outOfMemory(const std::string& path) {
  return textForMessage(path) + ": cannot read: " + std::strerror(ENOMEM);
}

// Reads the file at `path` (see readRecordingFile), appending a binary form
// to `out` and handing a text form to `text` as it comes, and to `out` too
// where `keep_text`. Reading stops at the text's first fault. `is_text` says
// which form it was.
std::optional<std::string> readInto(const std::string& path, std::vector<std::uint8_t>& out,
                                    codec::TextPacker& text, bool keep_text, bool& is_text) {
  const auto failed = [&] { return textForMessage(path) + ": cannot read: " + std::strerror(errno); };
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return failed();
  // A device may never end (/dev/zero); a pipe at least ends with its writer.
  struct stat info {};
  if (::fstat(::fileno(file), &info) == 0 && (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))) {
    std::fclose(file);
    return textForMessage(path) + ": cannot read: not a regular file";
  }
  std::optional<std::string> error;
  const std::size_t start = out.size();
  FormWatch form;
  is_text = false;
  // Bytes of either form go to `out` until the first line tells which; false
  // where a text form has a fault already.
  const auto decide = [&] {
    const auto bytes = std::span(out).subspan(start);
    is_text = isRecordingText(bytes);
    if (!is_text) return true;
    const bool sound = text.feed({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    if (!keep_text) out.resize(start);
    return sound;
  };
  try {
    std::array<std::uint8_t, 1 << 16> chunk{};
    std::size_t n = 0;
    bool deciding = true;  // the first line has not told the form yet
    while ((n = std::fread(chunk.data(), 1, chunk.size(), file)) != 0) {
      if (is_text) {
        if (keep_text) out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
        // The rest cannot change the verdict: a reader reports the first fault.
        if (!text.feed({reinterpret_cast<const char*>(chunk.data()), n})) break;
        continue;
      }
      out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
      if (!deciding) continue;
      // The rest could not change the verdict (a wrong magic), and may never end.
      if (form.neither(std::span(out).subspan(start))) break;
      if (form.decided) {
        deciding = false;
        if (!decide()) break;
      }
    }
    if (std::ferror(file) != 0) {
      error = failed();
    } else if (deciding) {
      decide();  // a file shorter than its first line's end
    }
  } catch (const std::bad_alloc&) {
    error = outOfMemory(path);
  }
  std::fclose(file);
  return error;
}

}  // namespace

std::optional<std::string> readRecordingFile(const std::string& path, std::vector<std::uint8_t>& out) {
  Discard nowhere;
  codec::TextPacker check(nowhere);
  bool is_text = false;
  return readInto(path, out, check, true, is_text);
}

std::optional<std::string> loadRecording(const std::string& path, std::vector<std::uint8_t>& out) {
  const std::size_t size = out.size();
  RecordingBuffer packed;
  std::optional<ReadError> text_error;
  try {
    {
      codec::TextPacker packer(packed);
      bool is_text = false;
      // Read in place: a binary recording is used as it is, without a copy.
      if (auto error = readInto(path, out, packer, false, is_text)) {
        out.resize(size);
        return error;
      }
      if (!is_text) return std::nullopt;
      text_error = packer.finish();
    }
    if (text_error) return describe(*text_error, textForMessage(path));
    if (size == 0) {
      out = std::move(packed.bytes);
    } else {
      out.insert(out.end(), packed.bytes.begin(), packed.bytes.end());
    }
  } catch (const std::bad_alloc&) {
    out.resize(size);
    return outOfMemory(path);
  }
  return std::nullopt;
}

}  // namespace tovra_input
