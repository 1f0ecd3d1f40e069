// What only POSIX systems have: links, FIFOs, devices, permission bits, the system's own error
// texts, and the locale's character set as the system's code page.

#include "engine/code_page.hpp"
#include "engine/engine_error.hpp"
#include "engine/files.hpp"
#include "engine/platform.hpp"
#include "tests/engine/files_fixture.hpp"
#include "tests/support/test_support.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace recipe {
namespace {

namespace fs = std::filesystem;
using test::FilesTest;
using test::ReadBytes;
using test::ScopedLocale;
using test::WriteBytes;

TEST_F(FilesTest, FileExistsFollowsLinksAndSkipsFifos) {
  WriteBytes(folder_ / "a.txt", "x");
  fs::create_directory(folder_ / "folder");
  fs::create_symlink(folder_ / "a.txt", folder_ / "link");
  fs::create_directory_symlink(folder_ / "folder", folder_ / "folder_link");
  fs::create_symlink(folder_ / "gone.txt", folder_ / "dangling");
  ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
  const struct {
    const char* name;
    std::u32string path;
    bool exists;
  } rows[] = {
      {"a link to a regular file", PathOf("link"), true},
      {"a link to a folder", PathOf("folder_link"), false},
      {"a dangling link", PathOf("dangling"), false},
      {"a FIFO", PathOf("fifo"), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FileExists(row.path, files_), row.exists);
  }
}

TEST_F(FilesTest, OpenFailsWithTheReason) {
  fs::create_directory(folder_ / "folder");
  ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
  const struct {
    const char* name;
    std::u32string path;
    std::u32string reason;
  } rows[] = {
      {"missing", PathOf("gone.txt"), U"No such file or directory"},
      {"a directory", PathOf("folder"), U"not a regular file"},
      {"a FIFO, without waiting for a writer", PathOf("fifo"), U"not a regular file"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      InputFile::Open(row.path, page_, files_);
      ADD_FAILURE() << "opened";
    } catch (const FileError& error) {
      EXPECT_EQ(error.BoxText(), U"Cannot open " + row.path + U": " + row.reason);
    }
  }
}

TEST_F(FilesTest, OutputKeepsThePermissionBits) {
  const fs::path dest = folder_ / "recipe.txt";
  WriteBytes(dest, "old\r\n");
  ::chmod(dest.c_str(), 0640);
  OutputFile out = OutputFile::Create(PathOf("recipe.txt"), page_, files_);
  WriteLine(out, U"new");
  out.Commit();
  struct stat info {};
  ASSERT_EQ(::stat(dest.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640U);
  EXPECT_EQ(ReadBytes(dest), "new\r\n");
}

// Room on the disk is set aside ahead of the writes; the new file keeps none of it past its end,
// also where more lines follow a first PrepareReplace.
TEST_F(FilesTest, OutputKeepsNoRoomPastItsEnd) {
  const fs::path dest = folder_ / "recipe.txt";
  const std::string block(std::size_t{1} << 20, 'x');
  {
    OutputFile out = OutputFile::Create(PathOf("recipe.txt"), page_, files_);
    WriteLine(out, U"new");
    out.PrepareReplace();
    out.WriteLines(block);
    out.Commit();
  }
  EXPECT_TRUE(ReadBytes(dest) == "new\r\n" + block);
  struct stat info {};
  ASSERT_EQ(::stat(dest.c_str(), &info), 0);
  EXPECT_LE(info.st_blocks * 512, info.st_size + (64 << 10));
}

TEST_F(FilesTest, OutputThroughALinkReplacesItsTarget) {
  fs::create_directory(folder_ / "data");
  WriteBytes(folder_ / "data" / "real.txt", "old\r\n");
  fs::create_symlink("data/real.txt", folder_ / "recipe.txt");
  OutputFile out = OutputFile::Create(PathOf("recipe.txt"), page_, files_);
  WriteLine(out, U"new");
  out.Commit();
  EXPECT_TRUE(fs::is_symlink(folder_ / "recipe.txt"));
  EXPECT_EQ(ReadBytes(folder_ / "data" / "real.txt"), "new\r\n");
}

TEST_F(FilesTest, OutputRefusalsGiveTheSystemsReason) {
  fs::create_directory(folder_ / "folder");
  const struct {
    const char* name;
    std::u32string path;
    std::u32string reason;
  } rows[] = {
      {"a directory", PathOf("folder"), U"Is a directory"},
      {"a device", U"/dev/null", U"not a regular file"},
      {"a missing folder", PathOf("missing/recipe.txt"), U"No such file or directory"},
      {"the empty path", U"", U"No such file or directory"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      OutputFile::Create(row.path, page_, files_);
      ADD_FAILURE() << "created";
    } catch (const FileError& error) {
      EXPECT_EQ(error.BoxText(), U"Cannot write " + row.path + U": " + row.reason);
    }
  }
}

// Whether every page of the file at path is in the system's memory.
bool AllCached(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const auto size = static_cast<std::size_t>(fs::file_size(path));
  void* const map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return false;
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((size + page - 1) / page);
  const bool known = ::mincore(map, size, resident.data()) == 0;
  ::munmap(map, size);
  return known && std::all_of(resident.begin(), resident.end(),
                              [](unsigned char r) { return (r & 1) != 0; });
}

// A file written, synced and read back: every page of it cached.
void WriteCached(const fs::path& path) {
  WriteBytes(path, std::string(std::size_t{1} << 20, 'x'));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ::fsync(fd);
  ::close(fd);
  ASSERT_TRUE(ReadBytes(path).has_value());
}

// The hint drops the cached pages of the file the run looked at, and only those: not those of a
// file put in its place since, not through a link put there, and a FIFO there is not waited for.
TEST_F(FilesTest, DropCachedDropsOnlyTheFileItWasToldOf) {
  const fs::path looked_at = folder_ / "recipe.txt";
  WriteCached(looked_at);
  FileInfo old;
  ASSERT_EQ(files_.InfoAt(PathOf("recipe.txt"), old), 0);
  // Where the system keeps cached pages whatever it is told (a file system in memory), the hint
  // has nothing to show.
  WriteCached(folder_ / "control.txt");
  {
    const int fd = ::open((folder_ / "control.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
  if (AllCached(folder_ / "control.txt")) GTEST_SKIP() << "this file system keeps its pages";

  fs::rename(looked_at, folder_ / "kept.txt");
  const struct {
    const char* name;
    std::function<void()> put;  // what stands at the path when the hint comes
  } others[] = {
      {"another file", [&] { WriteCached(looked_at); }},
      {"a link to the file", [&] { fs::create_symlink("kept.txt", looked_at); }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(looked_at.c_str(), 0600), 0); }},
  };
  for (const auto& other : others) {
    SCOPED_TRACE(other.name);
    fs::remove(looked_at);
    other.put();
    ASSERT_TRUE(AllCached(folder_ / "kept.txt"));
    files_.DropCached(PathOf("recipe.txt"), old);
    EXPECT_TRUE(AllCached(folder_ / "kept.txt"));
    if (fs::is_regular_file(fs::symlink_status(looked_at))) {
      EXPECT_TRUE(AllCached(looked_at));
    }
  }
  fs::remove(looked_at);
  fs::rename(folder_ / "kept.txt", looked_at);
  files_.DropCached(PathOf("recipe.txt"), old);
  EXPECT_FALSE(AllCached(looked_at));
  EXPECT_EQ(ReadBytes(looked_at), std::string(std::size_t{1} << 20, 'x'));
}

// A gathered write through a pipe that a signal interrupts again and again, so that calls write
// part of what they were given, or nothing: every piece arrives whole and in order, empty ones and
// more than one call's worth of pieces included.
void Interrupted(int /*signal*/) {}

TEST_F(FilesTest, WriteGatheredWritesEveryPieceWhateverEachCallTakes) {
  std::vector<std::string> texts;
  for (int i = 0; i < 150; ++i) {
    const std::size_t length = i % 10 == 0 ? 0 : static_cast<std::size_t>(i * 997 % 40000);
    std::string& text = texts.emplace_back(length, '\0');
    for (std::size_t j = 0; j < length; ++j) {
      text[j] = static_cast<char>('a' + (static_cast<std::size_t>(i) + j * 7) % 26);
    }
  }
  const std::vector<std::string_view> pieces(texts.begin(), texts.end());
  std::string expected;
  for (const std::string& text : texts) expected += text;

  struct sigaction interrupt = {};
  interrupt.sa_handler = Interrupted;  // no SA_RESTART: a blocked call returns early
  struct sigaction before = {};
  ASSERT_EQ(::sigaction(SIGUSR1, &interrupt, &before), 0);
  int ends[2] = {-1, -1};
  ASSERT_EQ(::pipe(ends), 0);
  std::atomic<bool> done{false};
  const pthread_t writer = ::pthread_self();
  std::thread signaller([&] {
    while (!done) {
      ::pthread_kill(writer, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::string got;
  std::thread reader([&] {
    char buffer[4096];
    // Slowly, so that the writer waits on a full pipe when the signal comes.
    for (ssize_t n = 0; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
      got.append(buffer, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  });
  const SystemError error = files_.WriteGathered(ends[1], pieces);
  done = true;
  signaller.join();
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  ::sigaction(SIGUSR1, &before, nullptr);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

TEST(TimeText, IsHoursMinutesSecondsInTheCLocale) {
  ScopedLocale locale("C");
  const std::u32string time = TimeText();
  const std::string ascii(time.begin(), time.end());
  EXPECT_TRUE(std::regex_match(ascii, std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]")))
      << testing::PrintToString(time);
}

TEST(CodePage, TheSystemsIsTheLocalesCharacterSet) {
  {
    test::ScopedLocale locale("C.UTF-8");
    ASSERT_TRUE(locale.ok());
    EXPECT_EQ(CodePage::System().Name(), "UTF-8");
  }
  test::ScopedLocale locale("C");
  const CodePage page = CodePage::System();
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  EXPECT_EQ(page.Name(), "ANSI_X3.4-1968");
  // Every byte above ASCII is kept as it is.
  EXPECT_EQ(page.Decode("a\xe9"), U"a" + std::u32string(1, CodePage::kRawByteBase + 0xe9));
  EXPECT_EQ(page.Encode(page.Decode(every_byte)), every_byte);
}

TEST(CodePage, Cp1252KeepsTheBytesItLeavesUndefined) {
  EXPECT_EQ(CodePage::Named("CP1252")->Decode("\x81"),
            std::u32string(1, CodePage::kRawByteBase + 0x81));
}

}  // namespace
}  // namespace recipe
