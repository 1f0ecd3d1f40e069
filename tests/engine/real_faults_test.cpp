// Real faults of the machine, where it allows them: a full file system, folders that are missing or
// read-only, inputs that are not regular files, a destination that is a link, a source that
// vanishes just after the existence test. Each test says why it skips where it cannot run.

#include "cli/check_file_system.hpp"
#include "engine/code_page.hpp"
#include "engine/conversion_run.hpp"
#include "engine/file_system.hpp"
#include "engine/item_table.hpp"
#include "tests/support/faulty_file_system.hpp"
#include "tests/support/recording_host.hpp"
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace recipe {
namespace {

namespace fs = std::filesystem;

using test::kItems;
using test::kLine;
using test::kOldDestination;

std::size_t FilesIn(const fs::path& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class RealFaultsTest : public testing::Test {
 protected:
  RealFaultsTest() : in_folder_(folder_.path()) {
    test::WriteBytes("item_pch.txt", kItems);
    test::WriteBytes("recipe_client.txt", kLine);
  }

  // Runs and returns the text of the one box the run must end with.
  std::u32string RunForBox() {
    test::Run(host_);
    EXPECT_EQ(host_.messages.size(), 1U);
    return host_.messages.empty() ? U"" : host_.messages.back().text;
  }

  // The same as a user whom permission bits bind: root runs it as the nobody user, in a child
  // process, after prepare (which limits what the child may do) and with options. nullopt when it
  // cannot become nobody.
  // With check, through the file system of --check, which writes nothing.
  std::optional<std::u32string> RunForBoxAsAnOrdinaryUser(const std::function<bool()>& prepare = {},
                                                          int threads = 0, bool check = false) {
    if (::geteuid() != 0) {
      if (prepare) return std::nullopt;
      return RunForBox();
    }
    constexpr uid_t kNobody = 65534;
    if (::chmod(folder_.path().c_str(), 0777) != 0) return std::nullopt;
    int report[2];
    if (::pipe(report) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
      ::close(report[0]);
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
      if (prepare && !prepare()) ::_exit(2);
      test::RecordingHost host = host_;
      cli::CheckFileSystem check_files;
      // The child never returns into the test program, which would go on with the other tests.
      try {
        test::Run(host, test::Utf8(), check ? check_files : FileSystem::Real(), threads);
      } catch (...) {
        ::_exit(4);
      }
      const std::string box =
          host.messages.size() == 1 ? test::Utf8().Encode(host.messages[0].text) : "";
      const ssize_t written = ::write(report[1], box.data(), box.size());
      ::_exit(written == static_cast<ssize_t>(box.size()) ? 0 : 3);
    }
    ::close(report[1]);
    std::string box;
    char buffer[256];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
      box.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ADD_FAILURE() << "the run as nobody ended with wait status " << status;
      return U"";
    }
    return test::Utf8().Decode(box);
  }

  test::TempDir folder_;
  test::ScopedWorkingDirectory in_folder_;
  test::RecordingHost host_;
  std::unique_ptr<ItemTable> table_ = std::make_unique<ItemTable>();
};

TEST_F(RealFaultsTest, AFullFileSystemKeepsTheOldDestination) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  fs::create_directory("small");
  if (::mount("tmpfs", "small", "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  struct Unmount {
    ~Unmount() { ::umount("small"); }
  } unmount;
  test::WriteBytes("small/recipe.txt", kOldDestination);
  std::string source;
  for (int i = 0; i < 2000; ++i) source += kLine;  // far more than 64 KiB of destination lines
  test::WriteBytes("recipe_client.txt", source);
  host_.dest_path = U"small/recipe.txt";
  EXPECT_EQ(RunForBox(), U"Cannot write small/recipe.txt: No space left on device");
  EXPECT_EQ(test::ReadBytes("small/recipe.txt"), kOldDestination);
  EXPECT_EQ(FilesIn("small"), 1U) << "a temporary file was left behind";
  EXPECT_EQ(host_.names.Size(), 0U);
}

TEST_F(RealFaultsTest, AMissingDestinationFolderIsReported) {
  host_.dest_path = U"missing/recipe.txt";
  EXPECT_EQ(RunForBox(), U"Cannot write missing/recipe.txt: No such file or directory");
  EXPECT_FALSE(fs::exists("missing"));
}

TEST_F(RealFaultsTest, AReadOnlyDestinationFolderIsReported) {
  fs::create_directory("locked");
  test::WriteBytes("locked/recipe.txt", kOldDestination);
  ::chmod("locked", 0555);
  host_.dest_path = U"locked/recipe.txt";
  const std::optional<std::u32string> box = RunForBoxAsAnOrdinaryUser();
  ::chmod("locked", 0755);
  if (!box) GTEST_SKIP() << "cannot become the nobody user here";
  EXPECT_EQ(*box, U"Cannot write locked/recipe.txt: Permission denied");
  EXPECT_EQ(test::ReadBytes("locked/recipe.txt"), kOldDestination);
  EXPECT_EQ(FilesIn("locked"), 1U);
}

// A destination the user may not write was replaced without a word.
TEST_F(RealFaultsTest, AReadOnlyDestinationIsNotReplaced) {
  test::WriteBytes("recipe.txt", kOldDestination);
  ::chmod("recipe.txt", 0444);
  ::chmod(folder_.path().c_str(), 0777);  // the folder is writable: only the file is protected
  const std::optional<std::u32string> box = RunForBoxAsAnOrdinaryUser();
  if (!box) GTEST_SKIP() << "cannot become the nobody user here";
  EXPECT_EQ(*box, U"Cannot write recipe.txt: Permission denied");
  EXPECT_EQ(test::ReadBytes("recipe.txt"), kOldDestination);
  EXPECT_EQ(FilesIn("."), 3U) << "a temporary file was left behind";
}

// A file the user may write in a folder they may not: the message blamed the file, and --check
// found nothing.
TEST_F(RealFaultsTest, AFolderThatMayNotBeWrittenIsNamed) {
  fs::create_directory("locked");
  test::WriteBytes("locked/recipe.txt", kOldDestination);
  ::chmod("locked/recipe.txt", 0666);
  host_.dest_path = U"locked/recipe.txt";
  const std::u32string folder = test::PathText(fs::current_path() / "locked");
  for (const bool check : {false, true}) {
    SCOPED_TRACE(check ? "--check" : "a run");
    const std::optional<std::u32string> box = RunForBoxAsAnOrdinaryUser({}, {}, check);
    if (!box || ::geteuid() != 0) GTEST_SKIP() << "needs root, to become the nobody user";
    EXPECT_EQ(*box, U"Cannot write locked/recipe.txt: the folder " + folder +
                        U" is not writable (Permission denied)");
    EXPECT_EQ(test::ReadBytes("locked/recipe.txt"), kOldDestination);
    EXPECT_EQ(FilesIn("locked"), 1U);
  }
}

// A folder on the way that may not be searched made the item data file "not found".
TEST_F(RealFaultsTest, AnInputThatCannotBeLookedUpGivesTheSystemsReason) {
  fs::create_directory("private");
  test::WriteBytes("private/item_pch.txt", kItems);
  ::chmod("private", 0700);
  host_.data_file_path = U"private/item_pch.txt";
  const std::optional<std::u32string> box = RunForBoxAsAnOrdinaryUser();
  if (!box || ::geteuid() != 0) GTEST_SKIP() << "needs root, to become the nobody user";
  EXPECT_EQ(*box, U"Cannot open private/item_pch.txt: Permission denied");
  EXPECT_FALSE(fs::exists("recipe.txt"));
}

// Another user's link in a shared, sticky folder such as /tmp was followed, by root too, and the
// file it led to was replaced. The links the kernel itself follows are followed.
TEST_F(RealFaultsTest, ALinkOfAnotherUserInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  constexpr uid_t kNobody = 65534;
  const struct {
    const char* name;
    mode_t folder_mode;
    uid_t folder_owner;
    uid_t link_owner;
    bool followed;
  } rows[] = {
      {"another user's link in a sticky folder everybody writes", 01777, 0, kNobody, false},
      {"this user's own link there", 01777, 0, 0, true},
      {"a link of the folder's owner", 01777, kNobody, kNobody, true},
      {"another user's link in a folder without the sticky bit", 0777, 0, kNobody, true},
  };
  fs::create_directory("victim");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all("shared");
    fs::create_directory("shared");
    ASSERT_EQ(::chmod("shared", row.folder_mode), 0);
    ASSERT_EQ(::chown("shared", row.folder_owner, row.folder_owner), 0);
    test::WriteBytes("victim/notes", kOldDestination);
    fs::create_symlink("../victim/notes", "shared/recipe.txt");
    ASSERT_EQ(::lchown("shared/recipe.txt", row.link_owner, row.link_owner), 0);
    host_ = test::RecordingHost();
    host_.dest_path = U"shared/recipe.txt";
    if (row.followed) {
      EXPECT_EQ(RunForBox(), U"Converted 1 Recipes.");
      EXPECT_NE(test::ReadBytes("victim/notes"), kOldDestination);
    } else {
      EXPECT_EQ(RunForBox(), U"Cannot write shared/recipe.txt: Permission denied");
      EXPECT_EQ(test::ReadBytes("victim/notes"), kOldDestination);
    }
    EXPECT_TRUE(fs::is_symlink("shared/recipe.txt"));
    EXPECT_EQ(FilesIn("victim"), 1U);
    EXPECT_EQ(FilesIn("shared"), 1U);
  }
}

// A system that lets the program start fewer threads than it asks for gets the same run. The
// limit on processes binds only users other than root, hence nobody; it counts every process and
// thread of the user, so the child can start one thread at most.
TEST_F(RealFaultsTest, ThreadsThatCannotBeStartedLeaveTheRunToOneThread) {
  const std::optional<std::u32string> box = RunForBoxAsAnOrdinaryUser(
      [] {
        const rlimit one_more = {2, 2};
        return ::setrlimit(RLIMIT_NPROC, &one_more) == 0;
      },
      4);
  if (!box) GTEST_SKIP() << "cannot become the nobody user here";
  EXPECT_EQ(*box, U"Converted 1 Recipes.");
  EXPECT_EQ(test::ReadBytes("recipe.txt"),
            "recipe_begin\t[craft]\t1\tlevel=3\tmaterial={{[oak_plank];4}}\tcatalyst={}\t"
            "product={{[oak_plank];1}}\tnpc_fee={{[trade_coin];5}}\tmp_consume=6\t"
            "success_rate=7\titem_id=2\trecipe_end\r\n");
  EXPECT_EQ(FilesIn("."), 3U) << "a temporary file was left behind";
}

// Converting as root into another user's file made root its owner.
TEST_F(RealFaultsTest, AReplacedDestinationKeepsItsOwnerGroupAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  constexpr uid_t kNobody = 65534;
  test::WriteBytes("recipe.txt", kOldDestination);
  ASSERT_EQ(::chown("recipe.txt", kNobody, kNobody), 0);
  ASSERT_EQ(::chmod("recipe.txt", 0640), 0);
  EXPECT_EQ(RunForBox(), U"Converted 1 Recipes.");
  struct stat info {};
  ASSERT_EQ(::stat("recipe.txt", &info), 0);
  EXPECT_EQ(info.st_uid, kNobody);
  EXPECT_EQ(info.st_gid, kNobody);
  EXPECT_EQ(info.st_mode & 07777, 0640U);
  EXPECT_NE(test::ReadBytes("recipe.txt"), kOldDestination);
}

// Another user's set-user-ID file, writable by all, was replaced by a set-user-ID file of the user
// who ran the conversion.
TEST_F(RealFaultsTest, ADestinationWhoseOwnerCannotBeKeptLosesItsSetIdBits) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  constexpr uid_t kOther = 4242;
  constexpr uid_t kNobody = 65534;
  test::WriteBytes("recipe.txt", kOldDestination);
  ASSERT_EQ(::chown("recipe.txt", kOther, kOther), 0);
  ASSERT_EQ(::chmod("recipe.txt", 06777), 0);
  const std::optional<std::u32string> box = RunForBoxAsAnOrdinaryUser();
  if (!box) GTEST_SKIP() << "cannot become the nobody user here";
  EXPECT_EQ(*box, U"Converted 1 Recipes.");
  struct stat info {};
  ASSERT_EQ(::stat("recipe.txt", &info), 0);
  EXPECT_EQ(info.st_uid, kNobody);
  EXPECT_EQ(info.st_mode & 07777, 0777U);
  EXPECT_NE(test::ReadBytes("recipe.txt"), kOldDestination);
}

// A dangling link was replaced by a regular file and its target never created.
TEST_F(RealFaultsTest, ADanglingDestinationLinkCreatesItsTarget) {
  fs::create_directory("data");
  fs::create_symlink("data/new.txt", "recipe.txt");
  EXPECT_EQ(RunForBox(), U"Converted 1 Recipes.");
  EXPECT_TRUE(fs::is_symlink("recipe.txt"));
  ASSERT_TRUE(fs::is_regular_file("data/new.txt"));
  EXPECT_EQ(FilesIn("data"), 1U);
}

TEST_F(RealFaultsTest, InputsThatAreNoRegularFilesAreNotFound) {
  fs::create_directory("folder");
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  fs::create_symlink("gone.txt", "dangling");
  for (const char32_t* path : {U"folder", U"fifo", U"dangling"}) {
    SCOPED_TRACE(testing::PrintToString(std::u32string(path)));
    for (const bool as_source : {true, false}) {
      host_ = test::RecordingHost();
      (as_source ? host_.source_path : host_.data_file_path) = path;
      EXPECT_EQ(RunForBox(), U"DataFile not found.");
      EXPECT_FALSE(fs::exists("recipe.txt"));
    }
  }
}

TEST_F(RealFaultsTest, ADestinationLinkKeepsBeingALink) {
  fs::create_directory("data");
  test::WriteBytes("data/real.txt", kOldDestination);
  fs::create_symlink("data/real.txt", "recipe.txt");
  EXPECT_EQ(RunForBox(), U"Converted 1 Recipes.");
  EXPECT_TRUE(fs::is_symlink("recipe.txt"));
  EXPECT_NE(test::ReadBytes("data/real.txt"), kOldDestination);
  EXPECT_EQ(FilesIn("data"), 1U);
}

// Removes the source just before it is opened, as another program might right after the
// existence test.
class VanishingSource : public test::FaultyFileSystem {
 public:
  VanishingSource() : FaultyFileSystem(test::FileCall::kAny, 0, 0) {}
  SystemError OpenForReading(std::u32string_view path, FileHandle& file) override {
    if (path == U"recipe_client.txt") fs::remove("recipe_client.txt");
    return FaultyFileSystem::OpenForReading(path, file);
  }
};

TEST_F(RealFaultsTest, ASourceThatVanishesAfterTheTestIsReported) {
  test::WriteBytes("recipe.txt", kOldDestination);
  VanishingSource files;
  test::Run(host_, test::Utf8(), files);
  ASSERT_EQ(host_.messages.size(), 1U);
  EXPECT_EQ(host_.messages[0].text, U"Cannot open recipe_client.txt: No such file or directory");
  EXPECT_EQ(test::ReadBytes("recipe.txt"), kOldDestination);
}

}  // namespace
}  // namespace recipe
