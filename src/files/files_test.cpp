#include <tovra_input/files.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tovra_input {
namespace {

namespace fs = std::filesystem;

// A fresh directory of its own, removed with what it holds.
class TempDir {
 public:
  TempDir() {
    std::string name = (fs::temp_directory_path() / "tovra_files_XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = name;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  [[nodiscard]] fs::path operator/(std::string_view name) const { return path_ / name; }
  // Every name in it, hidden ones too.
  [[nodiscard]] std::vector<std::string> names() const {
    std::vector<std::string> out;
    std::transform(fs::directory_iterator(path_), fs::directory_iterator(), std::back_inserter(out),
                   [](const fs::directory_entry& entry) { return entry.path().filename().string(); });
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  fs::path path_;
};

// Sets the umask for one test.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

mode_t modeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777U;
}

TEST(Files, NewAndExistingFiles) {
  const TempDir dir;
  const Umask mask(027);
  ASSERT_FALSE(writeFileWhole(dir / "new", "one"));
  EXPECT_EQ(readFile(dir / "new"), "one");
  EXPECT_EQ(modeOf(dir / "new"), 0640U) << "a new file gets 0666 less the umask";

  ::chmod((dir / "new").c_str(), 0604);
  ASSERT_FALSE(writeFileWhole(dir / "new", "two"));
  EXPECT_EQ(readFile(dir / "new"), "two");
  EXPECT_EQ(modeOf(dir / "new"), 0604U) << "an existing file keeps its mode";

  const unsigned char bytes[] = {0, 255, 10};
  ASSERT_FALSE(writeFileWhole(dir / "bytes", bytes));
  EXPECT_EQ(readFile(dir / "bytes"), std::string("\0\xff\n", 3));
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"bytes", "new"})) << "a temporary left";
}

// Links stay links, whether their targets exist or not, through relative
// chains across directories; the file at the end of the chain is written.
TEST(Files, SymlinksStayAndTheirTargetsAreWritten) {
  const TempDir dir;
  fs::create_directory(dir / "real");
  fs::create_directory(dir / "other");
  fs::create_symlink("../real/file", dir / "other" / "hop");  // relative to other/
  fs::create_symlink("other/hop", dir / "start");             // relative to dir
  fs::create_symlink(dir / "start", dir / "absolute");
  struct Case {
    fs::path link;
    std::string_view text;
  };
  for (const Case& c : {Case{dir / "start", "dangling"}, Case{dir / "absolute", "existing"}}) {
    ASSERT_FALSE(writeFileWhole(c.link, c.text)) << c.link;
    EXPECT_EQ(readFile(dir / "real" / "file"), c.text) << c.link;
    for (const char* link : {"start", "absolute", "other/hop"})
      EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
    EXPECT_EQ(fs::read_symlink(dir / "start"), "other/hop");
  }
  fs::path target;
  ASSERT_FALSE(writeTarget(dir / "absolute", target));
  EXPECT_EQ(target, dir / "other" / ".." / "real" / "file");

  // A streamed file follows the same chain, and creates the target of a dangling one.
  fs::remove(dir / "real" / "file");
  std::error_code error;
  const int fd = openForStream(dir / "start", error);
  ASSERT_GE(fd, 0) << error.message();
  ASSERT_EQ(::write(fd, "stream", 6), 6);
  ::close(fd);
  EXPECT_EQ(readFile(dir / "real" / "file"), "stream");
  EXPECT_TRUE(fs::is_symlink(dir / "start"));
}

TEST(Files, LinkLoopsAndLongChainsAreRefused) {
  const TempDir dir;
  fs::create_symlink("b", dir / "a");
  fs::create_symlink("a", dir / "b");
  // Chain n's link i, c<n>_<i>; built by appending: "c" + string trips GCC 12's -Wrestrict at -O3.
  const auto link = [](int chain, int i) {
    std::string name = "c";
    name.append(std::to_string(chain)).append("_").append(std::to_string(i));
    return name;
  };
  // c<n>_0 -> c<n>_1 -> ... -> c<n>_<n>, the file
  const auto chain = [&](int links) {
    for (int i = 0; i < links; ++i) fs::create_symlink(link(links, i + 1), dir / link(links, i));
    return dir / link(links, 0);
  };
  const fs::path longest = chain(max_symlinks);
  const fs::path too_long = chain(max_symlinks + 1);
  for (const fs::path& path : {dir / "a", too_long}) {
    EXPECT_EQ(writeFileWhole(path, "x"), std::errc::too_many_symbolic_link_levels) << path;
    EXPECT_EQ(checkWritable(path), std::errc::too_many_symbolic_link_levels) << path;
    std::error_code error;
    EXPECT_EQ(openForStream(path, error), -1);
    EXPECT_EQ(error, std::errc::too_many_symbolic_link_levels);
  }
  EXPECT_FALSE(fs::exists(dir / link(max_symlinks + 1, max_symlinks + 1)));
  ASSERT_FALSE(writeFileWhole(longest, "x"));
  EXPECT_EQ(readFile(dir / link(max_symlinks, max_symlinks)), "x");
}

// A failure leaves the old file whole and no temporary behind, and is named
// by the system's text.
TEST(Files, FailuresLeaveTheOldFile) {
  const TempDir dir;
  writeFile(dir / "kept", "old");
  fs::create_directory(dir / "folder");
  const std::string long_name(250, 'n');  // its temporary's name, 9 more, is too long
  writeFile(dir / long_name, "old");
  struct Case {
    fs::path path;
    std::string_view message;
  };
  const Case cases[] = {
      {dir / "folder", "Is a directory"},
      {dir / long_name, "File name too long"},
      {dir / "missing" / "file", "No such file or directory"},
      {"", "No such file or directory"},
  };
  for (const Case& c : cases) {
    const std::error_code error = writeFileWhole(c.path, "new");
    EXPECT_EQ(error.message(), c.message) << c.path;
    EXPECT_EQ(checkWritable(c.path).message(), c.message) << c.path;
  }
  EXPECT_EQ(readFile(dir / long_name), "old");

  // A write cut short past the temporary's creation: here by a file size
  // limit, with its signal ignored, as on a full disk.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit limit = old_limit;
  limit.rlim_cur = 2;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const std::error_code error = writeFileWhole(dir / "kept", "longer than two bytes");
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(error, std::errc::file_too_large);
  EXPECT_EQ(readFile(dir / "kept"), "old");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"folder", "kept", long_name})) << "a temporary left";
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

TEST(Files, DevicesAndPipesAreWrittenDirectly) {
  if (::access("/dev/full", W_OK) == 0) {
    EXPECT_EQ(writeFileWhole("/dev/full", "x").message(), "No space left on device");
    EXPECT_FALSE(checkWritable("/dev/full")) << "a device that takes the name";
  }
  ASSERT_FALSE(writeFileWhole("/dev/null", "x"));

  const TempDir dir;
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("fifo", dir / "link");
  // Nobody reads it: an error at once, not a wait.
  EXPECT_EQ(writeFileWhole(dir / "link", "x").message(), "no process reads the pipe");
  std::error_code error;
  EXPECT_EQ(openForStream(fifo, error), -1);
  EXPECT_EQ(error.message(), "no process reads the pipe");
  EXPECT_EQ(error, std::errc::no_such_device_or_address);
  EXPECT_STREQ(error.category().name(), "tovra_input pipe");

  // With a reader, through the link: the bytes arrive and the pipe stays a pipe.
  // The test holds a writer of its own open too, so that a read made before
  // the write starts waits for its bytes instead of seeing the end at once
  // (the order of the two threads is the scheduler's); a wait is bounded.
  const std::string sent = "through the pipe";
  std::string got;
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int keeper = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(keeper, 0);
  std::thread drain([&] {
    char buffer[64];
    pollfd readable{.fd = reader, .events = POLLIN, .revents = 0};
    while (got.size() < sent.size() && ::poll(&readable, 1, 30'000) > 0) {
      const ssize_t n = ::read(reader, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, std::size_t(n));
    }
  });
  const std::error_code written = writeFileWhole(dir / "link", sent);
  drain.join();
  ::close(keeper);
  ::close(reader);
  EXPECT_FALSE(written) << written.message();
  EXPECT_EQ(got, sent);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"fifo", "link"}));
}

// A pipe is opened without waiting for a reader, but written as a blocking
// file: a write larger than the pipe holds waits for its reader to drain it
// rather than failing part way. The reader drains only once the pipe is full.
TEST(Files, AWriteLargerThanAPipeWaitsForItsReader) {
  const TempDir dir;
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  const std::string sent(std::size_t{1} << 20, 'x');
  std::size_t got = 0;
  std::thread drain([&] {
    pollfd readable{.fd = reader, .events = POLLIN, .revents = 0};
    int held = 0;
    for (int waited = 0; waited < 30'000 && ::ioctl(reader, FIONREAD, &held) == 0 && held < capacity;
         ++waited)
      ::poll(nullptr, 0, 1);  // the writer has not filled the pipe yet
    char buffer[4096];
    while (got < sent.size() && ::poll(&readable, 1, 30'000) > 0) {
      const ssize_t n = ::read(reader, buffer, sizeof buffer);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  });
  const std::error_code written = writeFileWhole(fifo, sent);
  drain.join();
  ::close(reader);
  EXPECT_FALSE(written) << written.message();
  EXPECT_EQ(got, sent.size());
}

TEST(Files, CheckingChangesNothing) {
  const TempDir dir;
  writeFile(dir / "kept", "old");
  fs::create_symlink("missing/file", dir / "dangling_into_nothing");
  fs::create_symlink("new", dir / "dangling");
  EXPECT_FALSE(checkWritable(dir / "kept"));
  EXPECT_FALSE(checkWritable(dir / "fresh"));
  EXPECT_FALSE(checkWritable(dir / "dangling"));
  EXPECT_EQ(checkWritable(dir / "dangling_into_nothing"), std::errc::no_such_file_or_directory);
  EXPECT_EQ(readFile(dir / "kept"), "old");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"dangling", "dangling_into_nothing", "kept"}));
  if (::geteuid() != 0) {  // root writes anywhere
    ::chmod((dir / "").c_str(), 0500);
    EXPECT_EQ(checkWritable(dir / "fresh"), std::errc::permission_denied);
    ::chmod((dir / "").c_str(), 0700);
  }
}

// A pipe or device is written in place, so the check asks whether it may be
// written: one nobody may write is refused before anything would be. Root
// may write anything, so the check runs as nobody, in a child of its own.
TEST(Files, CheckingRefusesAPipeThatMayNotBeWritten) {
  const TempDir dir;
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0444), 0);
  ASSERT_EQ(::chmod((dir / "").c_str(), 0755), 0);  // open to the user the check runs as
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    ::_exit(checkWritable(fifo) == std::errc::permission_denied ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "root, and no other user to be";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a pipe nobody may write was taken as writable";
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// A stream empties an existing file in place, keeping its mode; a new one
// gets the umask's mode; a directory is refused.
TEST(Files, StreamsOpenInPlace) {
  const TempDir dir;
  const Umask mask(022);
  writeFile(dir / "kept", "an earlier recording");
  ::chmod((dir / "kept").c_str(), 0600);
  std::error_code error;
  for (const char* name : {"kept", "new"}) {
    const int fd = openForStream(dir / name, error);
    ASSERT_GE(fd, 0) << name << ": " << error.message();
    EXPECT_EQ(readFile(dir / name), "") << name;
    ASSERT_EQ(::write(fd, "frames", 6), 6);
    ::close(fd);
    EXPECT_EQ(readFile(dir / name), "frames");
  }
  EXPECT_EQ(modeOf(dir / "kept"), 0600U);
  EXPECT_EQ(modeOf(dir / "new"), 0644U);
  fs::create_directory(dir / "folder");
  EXPECT_EQ(openForStream(dir / "folder", error), -1);
  EXPECT_EQ(error.message(), "Is a directory");
}

// The temporary a whole write goes through is hidden beside its target:
// ".NAME." and six letters or digits. Seen through inotify, as it is gone
// by the time the call returns.
TEST(Files, TheTemporaryIsAHiddenNameBesideTheTarget) {
  const TempDir dir;
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, (dir / "").c_str(), IN_CREATE), 0);
  ASSERT_FALSE(writeFileWhole(dir / "out.tir", "x"));
  ASSERT_FALSE(checkWritable(dir / "b"));
  std::vector<std::string> created;
  alignas(inotify_event) std::array<char, 4096> buffer{};
  const ssize_t n = ::read(watch, buffer.data(), buffer.size());
  ::close(watch);
  for (ssize_t at = 0; at < n;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
    created.emplace_back(event->name);
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  ASSERT_EQ(created.size(), 2U);
  const std::regex out(R"(\.out\.tir\.[A-Za-z0-9]{6})");
  const std::regex b(R"(\.b\.[A-Za-z0-9]{6})");
  EXPECT_TRUE(std::regex_match(created[0], out)) << created[0];
  EXPECT_TRUE(std::regex_match(created[1], b)) << created[1];
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out.tir"});
}

}  // namespace
}  // namespace tovra_input
