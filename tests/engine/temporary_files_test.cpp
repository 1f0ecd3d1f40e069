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

// Sends the process a signal at a chosen call of the destination's: the first write, or the close
// that comes once the temporary file has its name.
class SignallingFileSystem : public test::FaultyFileSystem {
 public:
  SignallingFileSystem(test::FileCall call, int signal_number)
      : FaultyFileSystem(test::FileCall::kAny, 0, 0), call_(call), signal_(signal_number) {}

  SystemError Write(FileHandle file, const char* bytes, std::size_t size) override {
    if (call_ == test::FileCall::kWrite) ::raise(signal_);
    return FaultyFileSystem::Write(file, bytes, size);
  }
  SystemError Close(FileHandle file) override {
    if (call_ == test::FileCall::kClose && kept_) ::raise(signal_);
    return FaultyFileSystem::Close(file);
  }
  SystemError KeepTemporary(TemporaryFile& temp) override {
    kept_ = true;
    return FaultyFileSystem::KeepTemporary(temp);
  }

 private:
  test::FileCall call_;
  int signal_;
  bool kept_ = false;
};

class TemporaryFilesTest : public testing::Test {
 protected:
  TemporaryFilesTest() : in_folder_(folder_.path()) {
    test::WriteBytes("item_pch.txt", kItems);
    test::WriteBytes("recipe_client.txt", kLine);
    test::WriteBytes("recipe.txt", kOldDestination);
  }

  // Runs in a child process that the signal ends at the call; true when it ended by the signal.
  static bool RunUntilSignal(test::FileCall call, int signal_number) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::signal(signal_number, SIG_DFL);
      SignallingFileSystem files(call, signal_number);
      test::RecordingHost host;
      test::Run(host, *std::make_unique<ItemTable>(), test::Utf8(), files);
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
    ASSERT_TRUE(RunUntilSignal(test::FileCall::kClose, signal_number));
    EXPECT_EQ(Names("."), inputs_);
    EXPECT_EQ(test::ReadBytes("recipe.txt"), kOldDestination);
  }
}

TEST_F(TemporaryFilesTest, ARunRemovesOnlyStaleTemporaryFilesOfItsOwn) {
  const std::string stale = ".recipe.txt.converting-0123456789ab.tmp";
  const std::string in_use = ".recipe.txt.converting-ba9876543210.tmp";
  const std::string others[] = {".recipe.txt.converting-0123.tmp", ".recipe.txt.other.tmp",
                                ".other.txt.converting-0123456789ab.tmp"};
  for (const std::string& name : others) test::WriteBytes(name, "not ours");
  test::WriteBytes(stale, "left by a killed run");
  test::WriteBytes(in_use, "held by a running program");
  const int held = ::open(in_use.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  test::RecordingHost host;
  test::Run(host, *std::make_unique<ItemTable>());
  ::close(held);
  ASSERT_EQ(host.messages.size(), 1U);
  EXPECT_EQ(host.messages[0].text, U"Converted 1 Recipes.");
  std::set<std::string> expected = inputs_;
  expected.insert(in_use);
  expected.insert(std::begin(others), std::end(others));
  EXPECT_EQ(Names("."), expected);
}

}  // namespace
}  // namespace recipe
