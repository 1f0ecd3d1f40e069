#pragma once

// Helpers shared by the test suites: a locale and a working directory set for one scope, a
// temporary folder removed afterwards, whole-file reads and writes of raw bytes, the code pages
// the tests convert in, a run with the system's file system, and error codes of the system.

#include "engine/code_page.hpp"
#include "engine/conversion_run.hpp"
#include "engine/file_system.hpp"
#include "tests/support/recording_host.hpp"
#if !defined(_WIN32)
#include "engine/file_system_posix.hpp"
#endif

#include <stdlib.h>
#if defined(_WIN32)
#include <windows.h>
#endif

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace recipe::test {

// The files of a small run: two items, one recipe line that converts with both, and an old
// destination that a run either leaves as it was or replaces.
inline constexpr char kItems[] = "[oak_plank]\t=\t1\r\n[trade_coin]\t=\t2\r\n";
inline constexpr char kLine[] =
    "[craft]\trecipe_id=1\titem_id=2\tlevel=3\tmaterial={[1(4)]}\tproduct_id=1\t"
    "product_count=1\tnpc_fee={[2(5)]}\tmp_consume=6\tsuccess_rate=7\t\r\n";
inline constexpr char kOldDestination[] = "an old destination line\r\n";

// False where a thread cannot be started (WebAssembly without shared memory).
inline bool ThreadsAvailable() {
  static const bool available = [] {
    try {
      std::thread([] {}).join();
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }();
  return available;
}

inline const CodePage& Utf8() {
  static const CodePage page = *CodePage::Named("UTF-8");
  return page;
}
// One byte, one character: every file's bytes convert as they are.
inline const CodePage& Latin1() {
  static const CodePage page = *CodePage::Named("ISO-8859-1");
  return page;
}

// The system's file system in each of the ways it makes temporary files: unnamed where it can, and
// on POSIX named from the start, as on a file system without unnamed files.
inline std::vector<FileSystem*> TemporaryFileWays() {
#if defined(_WIN32)
  return {&FileSystem::Real()};
#else
  return {&FileSystem::Real(), &NamedTemporariesFileSystem()};
#endif
}

// A whole run as the window makes it, in the code page given.
inline RunOutcome Run(RecordingHost& host, const CodePage& code_page = Utf8(),
                      FileSystem& files = FileSystem::Real(), int threads = 0) {
  return RunRecorded(host, code_page, files, threads);
}

// The system's words for an error code, as a box shows them.
inline std::u32string Reason(SystemError error) { return FileSystem::Real().ErrorText(error); }

// Errors for the tests to inject or expect, the same kinds on every system.
#if defined(_WIN32)
inline constexpr SystemError kFolderMissing = 3;    // ERROR_PATH_NOT_FOUND
inline constexpr SystemError kIoError = 1117;       // ERROR_IO_DEVICE
inline constexpr SystemError kAccessDenied = 5;     // ERROR_ACCESS_DENIED
inline constexpr SystemError kDiskFull = 112;       // ERROR_DISK_FULL
inline constexpr SystemError kWriteProtected = 19;  // ERROR_WRITE_PROTECT
inline constexpr SystemError kNotSameDevice = 17;   // ERROR_NOT_SAME_DEVICE
#else
inline constexpr SystemError kFolderMissing = ENOENT;
inline constexpr SystemError kIoError = EIO;
inline constexpr SystemError kAccessDenied = EACCES;
inline constexpr SystemError kDiskFull = ENOSPC;
inline constexpr SystemError kWriteProtected = EROFS;
inline constexpr SystemError kNotSameDevice = EXDEV;
#endif

// Puts the file from in to's place in one step, as another program replacing a file would; false
// when the system does not allow it (Windows, while to is open).
inline bool ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
#if defined(_WIN32)
  return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  std::error_code error;
  std::filesystem::rename(from, to, error);
  return !error;
#endif
}

// The text of a path, for the engine.
inline std::u32string PathText(const std::filesystem::path& path) { return path.u32string(); }

// The file an argument of a child process names: its bytes on POSIX, UTF-8 on Windows, as
// tests/support/process.hpp takes them.
inline std::filesystem::path ArgumentPath(const std::string& argument) {
#if defined(_WIN32)
  return std::filesystem::path(std::u8string(argument.begin(), argument.end()));
#else
  return std::filesystem::path(argument);
#endif
}

// Sets the locale for one scope and restores the previous one afterwards.
class ScopedLocale {
 public:
  explicit ScopedLocale(const std::string& name) : previous_(std::setlocale(LC_ALL, nullptr)) {
    ok_ = std::setlocale(LC_ALL, name.c_str()) != nullptr;
  }
  ~ScopedLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string previous_;
  bool ok_ = false;
};

class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::filesystem::path& path)
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~ScopedWorkingDirectory() { std::filesystem::current_path(previous_); }
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

// A fresh folder in the system's temporary folder, removed with everything in it at the end of
// the scope.
class TempDir {
 public:
  TempDir() {
    std::random_device device;
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::filesystem::path candidate =
          base / ("recipe-test-" + std::to_string(device()) + std::to_string(device() % 1000));
      if (std::filesystem::create_directory(candidate, error)) path_ = candidate;
    }
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::optional<std::string> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace recipe::test
