// No temporary file outlives the program: not when it is killed, not when a signal ends it, and
// a later run removes the stale ones that a killed program left, but never a file in use or one
// that is not this program's.

#include "engine/file_system.hpp"
#include "engine/item_table.hpp"
#include "tests/support/faulty_file_system.hpp"
#include "tests/support/recording_host.hpp"
#include "tests/support/test_support.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace recipe {
namespace {

namespace fs = std::filesystem;

using test::kItems;
using test::kLine;
using test::kOldDestination;

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Sends the process a signal at a chosen call of the destination's: the first write, or the
// replacement that comes once the temporary file has its name.
class SignallingFileSystem : public test::FaultyFileSystem {
 public:
  SignallingFileSystem(test::FileCall call, int signal_number, FileSystem& inner)
      : FaultyFileSystem(test::FileCall::kAny, 0, 0, inner), call_(call), signal_(signal_number) {}

  SystemError Write(FileHandle file, const char* bytes, std::size_t size) override {
    if (call_ == test::FileCall::kWrite) ::raise(signal_);
    return FaultyFileSystem::Write(file, bytes, size);
  }
  SystemError Replace(const TemporaryFile& temp, std::u32string_view target) override {
    if (call_ == test::FileCall::kReplace) ::raise(signal_);
    return FaultyFileSystem::Replace(temp, target);
  }

 private:
  test::FileCall call_;
  int signal_;
};

class TemporaryFilesTest : public testing::Test {
 protected:
  TemporaryFilesTest() : in_folder_(folder_.path()) {
    test::WriteBytes("item_pch.txt", kItems);
    test::WriteBytes("recipe_client.txt", kLine);
    test::WriteBytes("recipe.txt", kOldDestination);
  }

  // Runs in a child process that the signal ends at the call; true when it ended by the signal.
  static bool RunUntilSignal(test::FileCall call, int signal_number,
                             FileSystem& inner = FileSystem::Real()) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::signal(signal_number, SIG_DFL);
      SignallingFileSystem files(call, signal_number, inner);
      test::RecordingHost host;
      test::Run(host, test::Utf8(), files);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == signal_number;
  }

  test::TempDir folder_;
  test::ScopedWorkingDirectory in_folder_;
  const std::set<std::string> inputs_{"item_pch.txt", "recipe.txt", "recipe_client.txt"};
};

// Killed during a long run, the program left hidden temporary files of hundreds of megabytes.
TEST_F(TemporaryFilesTest, AKilledRunLeavesNoTemporaryFile) {
  ASSERT_TRUE(RunUntilSignal(test::FileCall::kWrite, SIGKILL));
  EXPECT_EQ(Names("."), inputs_);
  EXPECT_EQ(test::ReadBytes("recipe.txt"), kOldDestination);
}

TEST_F(TemporaryFilesTest, ASignalRemovesTheNamedTemporaryFile) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    ASSERT_TRUE(RunUntilSignal(test::FileCall::kReplace, signal_number));
    EXPECT_EQ(Names("."), inputs_);
    EXPECT_EQ(test::ReadBytes("recipe.txt"), kOldDestination);
    // Where the file has its name from the start: while it is written, and once it is finished.
    for (const test::FileCall call : {test::FileCall::kWrite, test::FileCall::kReplace}) {
      ASSERT_TRUE(RunUntilSignal(call, signal_number, NamedTemporariesFileSystem()));
      EXPECT_EQ(Names("."), inputs_);
      EXPECT_EQ(test::ReadBytes("recipe.txt"), kOldDestination);
    }
  }
}

// Where the file system has no unnamed files, the new content lay in a file of mode 0666 less the
// umask: under umask 000 any user could read and change it until the replacement.
TEST_F(TemporaryFilesTest, OnlyTheOwnerMayReadATemporaryFileUntilItsFinalMode) {
  struct ModeWatch : test::FaultyFileSystem {
    explicit ModeWatch(FileSystem& inner) : FaultyFileSystem(test::FileCall::kAny, 0, 0, inner) {}
    SystemError Write(FileHandle file, const char* bytes, std::size_t size) override {
      struct stat info {};
      if (::fstat(static_cast<int>(file), &info) == 0) modes.insert(info.st_mode & 07777);
      return FaultyFileSystem::Write(file, bytes, size);
    }
    std::set<mode_t> modes;
  };
  const mode_t umask_before = ::umask(0);
  const struct {
    const char* name;
    bool old_destination;
    mode_t final_mode;
  } rows[] = {
      {"a new destination: what a new file gets", false, 0666},
      {"a replaced destination: its mode", true, 0604},
  };
  for (FileSystem* way : test::TemporaryFileWays()) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.name);
      fs::remove("recipe.txt");
      if (row.old_destination) {
        test::WriteBytes("recipe.txt", kOldDestination);
        ::chmod("recipe.txt", 0604);
      }
      ModeWatch files(*way);
      test::RecordingHost host;
      test::Run(host, test::Utf8(), files);
      EXPECT_EQ(files.modes, std::set<mode_t>{0600});
      struct stat info {};
      ASSERT_EQ(::stat("recipe.txt", &info), 0);
      EXPECT_EQ(info.st_mode & 07777, row.final_mode);
    }
  }
  ::umask(umask_before);
}

TEST_F(TemporaryFilesTest, ARunRemovesOnlyStaleTemporaryFilesOfItsOwn) {
  const std::string stale = ".recipe.txt.converting-0123456789ab.tmp";
  const std::string in_use = ".recipe.txt.converting-ba9876543210.tmp";
  const std::string others[] = {".recipe.txt.converting-0123.tmp", ".recipe.txt.other.tmp",
                                ".other.txt.converting-0123456789ab.tmp"};
  for (const std::string& name : others) test::WriteBytes(name, "not ours");
  test::WriteBytes(stale, "left by a killed run");
  // Any stale file that the user may remove was removed, another user's too.
  const std::string another_users = ".recipe.txt.converting-00000000abcd.tmp";
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    test::WriteBytes(another_users, "left by another user's run");
    ASSERT_EQ(::chown(another_users.c_str(), 65534, 65534), 0);
  }
  test::WriteBytes(in_use, "held by a running program");
  const int held = ::open(in_use.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  test::RecordingHost host;
  test::Run(host);
  ::close(held);
  ASSERT_EQ(host.messages.size(), 1U);
  EXPECT_EQ(host.messages[0].text, U"Converted 1 Recipes.");
  std::set<std::string> expected = inputs_;
  expected.insert(in_use);
  expected.insert(std::begin(others), std::end(others));
  if (as_root) expected.insert(another_users);
  EXPECT_EQ(Names("."), expected);
}

}  // namespace
}  // namespace recipe
