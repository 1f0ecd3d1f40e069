#include "engine/conversion_run.hpp"

#include "engine/engine_error.hpp"
#include "engine/item_table.hpp"
#include "engine/text.hpp"
#include "tests/support/faulty_file_system.hpp"
#include "tests/support/recording_host.hpp"
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace recipe {
namespace {

namespace fs = std::filesystem;
using test::FaultyFileSystem;
using test::FileCall;
using test::ReadBytes;
using test::Reason;
using test::ScopedWorkingDirectory;
using test::TempDir;
using test::WriteBytes;

constexpr char kItems[] =
    "[oak_plank]\t=\t1\r\n[iron_nail]\t=\t2\r\n[glue_pot]\t=\t3\r\n[small_crate]\t=\t4\r\n"
    "[trade_coin]\t=\t5\r\n";
constexpr char kSource[] =
    "[craft_small_crate]\trecipe_id=12\titem_id=512\tlevel=1\tmaterial={[1(4)];[2(10)];[3(1)]}\t"
    "product_id=4\tproduct_count=1\tnpc_fee={[5(150)]}\tmp_consume=30\tsuccess_rate=100\t\r\n";
constexpr char kOldDestination[] = "old line 1\r\nold line 2\r\n";

// Runs in a fresh folder holding the worked example's files and an old destination.
class ConversionRunTest : public testing::Test {
 protected:
  ConversionRunTest() : in_folder_(folder_.path()) {
    WriteBytes("item_pch.txt", kItems);
    WriteBytes("recipe_client.txt", kSource);
    WriteBytes("recipe.txt", kOldDestination);
  }

  // A request for the host's paths in Latin-1 on this many threads.
  RunRequest RequestOn(int threads) const {
    RunRequest request;
    request.data_file_path = host_.data_file_path;
    request.source_path = host_.source_path;
    request.dest_path = host_.dest_path;
    request.code_page = test::Latin1();
    request.threads = threads;
    return request;
  }

  std::size_t FilesInFolder() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()));
  }

  TempDir folder_;
  ScopedWorkingDirectory in_folder_;
  test::RecordingHost host_;
  std::unique_ptr<ItemTable> table_ = std::make_unique<ItemTable>();
};

// Which call fails, and what the run must then show and keep.
struct FaultRow {
  const char* name;
  FileCall call;
  int nth;
  SystemError error;
  std::u32string_view box;  // the box's text before the system's reason
  std::u32string_view log;  // the log after the run; "kept" stands for the log before it
  bool finished = false;    // the log says the conversion finished: only the replacement failed
};

TEST_F(ConversionRunTest, AFailingFileStopsTheRunAndKeepsTheDestination) {
  constexpr std::u32string_view kKept = U"kept";
  constexpr std::u32string_view kStarted =
      U"5 Items read.\r\nFile opened: recipe_client.txt (167 bytes)\r\nConversion start: ";
  // Opens: 1 the item data file, 2 the source, 3 the temporary destination. Reads: 1 and 2 the item
  // data file (its bytes, then the end), 3 the source. Closes: 1 the item data file, 2 the source,
  // 3 the destination.
  const FaultRow rows[] = {
      {"the item data file cannot be opened", FileCall::kOpen, 1, test::kAccessDenied,
       U"Cannot open item_pch.txt: ", kKept},
      {"the item data file cannot be read", FileCall::kRead, 1, test::kIoError,
       U"Cannot read item_pch.txt: ", kKept},
      {"the source cannot be opened", FileCall::kOpen, 2, test::kAccessDenied,
       U"Cannot open recipe_client.txt: ", U"5 Items read.\r\n"},
      {"the source cannot be read", FileCall::kRead, 3, test::kIoError,
       U"Cannot read recipe_client.txt: ", kStarted},
      {"the destination cannot be created", FileCall::kOpen, 3, test::kWriteProtected,
       U"Cannot write recipe.txt: ", kStarted},
      {"the destination cannot be written", FileCall::kWrite, 1, test::kDiskFull,
       U"Cannot write recipe.txt: ", kStarted},
      {"the destination cannot be synced", FileCall::kSync, 1, test::kIoError,
       U"Cannot write recipe.txt: ", kStarted},
      {"the old owner cannot be given", FileCall::kOwner, 1, test::kAccessDenied,
       U"Cannot write recipe.txt: ", kStarted},
      {"the destination cannot be named", FileCall::kKeep, 1, test::kDiskFull,
       U"Cannot write recipe.txt: ", kStarted},
      {"the destination cannot replace the old one", FileCall::kReplace, 1, test::kNotSameDevice,
       U"Cannot write recipe.txt: ", kStarted, true},
      // An I/O error was reported as "DataFile not found." or as a file that changed.
      {"the item data file cannot be looked up", FileCall::kLookUp, 1, test::kIoError,
       U"Cannot open item_pch.txt: ", kKept},
      {"the source cannot be looked at once read", FileCall::kInfo, 4, test::kIoError,
       U"Cannot read recipe_client.txt: ", kStarted},
  };
  for (const FaultRow& row : rows) {
    SCOPED_TRACE(row.name);
    host_.log = kKept;
    host_.messages.clear();
    FaultyFileSystem files(row.call, row.nth, row.error);
    test::Run(host_, test::Latin1(), files);
    EXPECT_TRUE(files.Fired());
    ASSERT_EQ(host_.messages.size(), 1U);
    EXPECT_EQ(host_.messages[0].text, std::u32string(row.box) + Reason(row.error));
    EXPECT_EQ(host_.messages[0].title, U"Error");
    EXPECT_EQ(host_.messages[0].severity, Severity::kError);
    if (row.log == kStarted) {
      EXPECT_EQ(host_.log.rfind(kStarted, 0), 0U) << testing::PrintToString(host_.log);
      EXPECT_EQ(host_.log.find(U"Conversion finished") != std::u32string::npos, row.finished);
    } else {
      EXPECT_EQ(host_.log, row.log);
    }
    EXPECT_EQ(ReadBytes("recipe.txt"), kOldDestination);
    EXPECT_EQ(FilesInFolder(), 3U) << "a temporary file was left behind";
    EXPECT_EQ(host_.RecipeCount(), 0);
  }
  // The window goes on working: the next run converts and lists the recipe.
  test::Run(host_, test::Latin1());
  EXPECT_EQ(host_.RecipeCount(), 1);
  EXPECT_EQ(host_.messages.back().text, U"Converted 1 Recipes.");
  EXPECT_NE(ReadBytes("recipe.txt"), kOldDestination);
}

// Once the new destination is in place, a failure costs nothing of it: a close that fails is
// ignored, and a folder that cannot be synced is a warning in the log.
TEST_F(ConversionRunTest, FailuresAfterTheReplacementKeepTheNewDestination) {
  const struct {
    const char* name;
    FileCall call;
    int nth;
    const char32_t* warning;
  } rows[] = {
      {"the destination cannot be closed", FileCall::kClose, 3, nullptr},
      {"its folder cannot be synced", FileCall::kSyncFolder, 1,
       U"Warning: the folder of recipe.txt could not be synced ("},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WriteBytes("recipe.txt", kOldDestination);
    host_ = test::RecordingHost();
    FaultyFileSystem files(row.call, row.nth, test::kIoError);
    const RunOutcome summary = test::Run(host_, test::Latin1(), files);
    EXPECT_TRUE(files.Fired());
    EXPECT_TRUE(summary.replaced);
    ASSERT_EQ(host_.messages.size(), 1U);
    EXPECT_EQ(host_.messages[0].text, U"Converted 1 Recipes.");
    EXPECT_NE(ReadBytes("recipe.txt"), kOldDestination);
    EXPECT_EQ(FilesInFolder(), 3U);
    const std::size_t finished = host_.log.find(U"Conversion finished: ");
    ASSERT_NE(finished, std::u32string::npos);
    const std::u32string after = host_.log.substr(host_.log.find(U"\r\n", finished) + 2);
    if (row.warning == nullptr) {
      EXPECT_EQ(after, U"");
    } else {
      EXPECT_EQ(after.rfind(row.warning, 0), 0U) << testing::PrintToString(after);
      EXPECT_NE(after.find(U"): the new file may not survive a power loss\r\n"),
                std::u32string::npos);
    }
  }
}

TEST_F(ConversionRunTest, RefusesADestinationThatIsAnInputFile) {
  const struct {
    const char* name;
    std::u32string dest_path;
    std::u32string_view box;
  } rows[] = {
      {"the source", U"./recipe_client.txt",
       U"The destination file is the same as the source file."},
      {"the item data file", U"item_pch.txt",
       U"The destination file is the same as the item data file."},
      {"a hard link to the source", U"hard_link.txt",
       U"The destination file is the same as the source file."},
  };
  fs::create_hard_link("recipe_client.txt", "hard_link.txt");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    host_.messages.clear();
    host_.dest_path = row.dest_path;
    test::Run(host_, test::Latin1());
    ASSERT_EQ(host_.messages.size(), 1U);
    EXPECT_EQ(host_.messages[0].text, row.box);
    EXPECT_EQ(host_.messages[0].severity, Severity::kError);
    EXPECT_EQ(ReadBytes("recipe_client.txt"), kSource);
    EXPECT_EQ(ReadBytes("item_pch.txt"), kItems);
    EXPECT_EQ(FilesInFolder(), 4U);
    EXPECT_EQ(host_.RecipeCount(), 0);
  }
}

// Changes the source the way another program might while the run reads it.
class ChangingSource : public FaultyFileSystem {
 public:
  bool changed = false;

  explicit ChangingSource(std::function<bool()> change)
      : FaultyFileSystem(FileCall::kAny, 0, 0), change_(std::move(change)) {}
  SystemError Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) override {
    const SystemError error = FaultyFileSystem::Read(file, buffer, size, got);
    if (got > 0 && ++reads_ == 2) changed = change_();  // the item data file is read first
    return error;
  }

 private:
  std::function<bool()> change_;
  int reads_ = 0;
};

// A source shortened by another program during a run was committed and reported a success.
TEST_F(ConversionRunTest, ASourceThatChangesWhileItIsReadStopsTheRun) {
  const struct {
    const char* name;
    std::function<bool()> change;  // false when the system does not allow the change
  } rows[] = {
      {"shortened",
       [] {
         fs::resize_file("recipe_client.txt", 10);
         return true;
       }},
      {"grown",
       [] {
         std::ofstream("recipe_client.txt", std::ios::app) << kSource;
         return true;
       }},
      {"replaced by another file of the same size",
       [] {
         WriteBytes("other.txt", kSource);
         return test::ReplaceFile("other.txt", "recipe_client.txt");
       }},
      // The destination mixed both versions, and the run reported a success.
      {"edited in place, its size kept",
       [] {
         std::fstream file("recipe_client.txt", std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(1);
         file.put('X');
         return static_cast<bool>(file);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WriteBytes("recipe_client.txt", kSource);
    // Written long ago, as a user's file is: the edit's time differs whatever the clock's grain.
    fs::last_write_time("recipe_client.txt",
                        fs::file_time_type::clock::now() - std::chrono::hours(1));
    // A row whose change the system refused ran to its end: each row starts afresh.
    WriteBytes("recipe.txt", kOldDestination);
    host_ = test::RecordingHost();
    ChangingSource files(row.change);
    test::Run(host_, test::Latin1(), files);
    fs::remove("other.txt");
    if (!files.changed) continue;  // a file in use cannot be replaced on Windows
    ASSERT_EQ(host_.messages.size(), 1U);
    EXPECT_EQ(host_.messages[0].text,
              U"Cannot read recipe_client.txt: the file changed while it was read");
    EXPECT_EQ(ReadBytes("recipe.txt"), kOldDestination);
    EXPECT_EQ(FilesInFolder(), 3U);
    EXPECT_EQ(host_.RecipeCount(), 0);
  }
}

// Records the progress reports and asks to stop at the report given (0: never).
class CancellingHost : public test::RecordingHost {
 public:
  explicit CancellingHost(std::size_t stop_at) : stop_at_(stop_at) {}
  void Progressed(const RunProgress& progress) override { reports.push_back(progress); }
  bool StopRequested() override { return stop_at_ != 0 && reports.size() >= stop_at_; }

  std::vector<RunProgress> reports;

 private:
  std::size_t stop_at_;
};

TEST_F(ConversionRunTest, ReportsProgressAndStopsWhenAskedWithNothingReplaced) {
  std::string source;
  for (int i = 0; i < 10000; ++i) source += kSource;
  WriteBytes("recipe_client.txt", source);
  const auto size = static_cast<std::int64_t>(source.size());

  CancellingHost watched(0);
  const RunOutcome finished = test::Run(watched, test::Latin1());
  EXPECT_EQ(finished.ending, RunOutcome::Ending::kFinished);
  EXPECT_EQ(finished.converted, 10000);
  EXPECT_TRUE(finished.replaced);
  ASSERT_EQ(watched.reports.size(), 3U);  // every 4096 lines, and at the end
  EXPECT_GT(watched.reports[0].bytes_read, 0);
  EXPECT_LT(watched.reports[0].bytes_read, watched.reports[1].bytes_read);
  EXPECT_EQ(watched.reports[2].bytes_read, size);
  EXPECT_EQ(watched.reports[2].bytes_total, size);
  EXPECT_EQ(watched.reports[2].recipes, 10000);

  WriteBytes("recipe.txt", kOldDestination);
  CancellingHost cancelling(1);
  cancelling.log = U"kept\r\n";
  const RunOutcome cancelled = test::Run(cancelling, test::Latin1());
  EXPECT_EQ(cancelled.ending, RunOutcome::Ending::kCancelled);
  EXPECT_TRUE(cancelling.messages.empty());
  EXPECT_EQ(cancelling.RecipeCount(), 0);
  EXPECT_EQ(ReadBytes("recipe.txt"), kOldDestination);
  EXPECT_EQ(FilesInFolder(), 3U);
  const std::size_t last_line = cancelling.log.rfind(U"\r\n", cancelling.log.size() - 3);
  EXPECT_EQ(cancelling.log.substr(last_line + 2, 22), U"Conversion cancelled: ");
  EXPECT_EQ(cancelling.log.find(U"Conversion finished"), std::u32string::npos);
}

// Ctrl+C during the final sync was ignored: the run went on and replaced the destination.
TEST_F(ConversionRunTest, AStopAskedForDuringTheFinalSyncIsHeeded) {
  struct SyncWatch : FaultyFileSystem {
    SyncWatch() : FaultyFileSystem(FileCall::kAny, 0, 0) {}
    SystemError Sync(FileHandle file) override {
      synced = true;
      return FaultyFileSystem::Sync(file);
    }
    bool synced = false;
  } files;
  struct StopAfterSync : test::RecordingHost {
    explicit StopAfterSync(const SyncWatch& watch) : watch_(watch) {}
    bool StopRequested() override { return watch_.synced; }
    const SyncWatch& watch_;
  } host(files);
  const RunOutcome summary = test::Run(host, test::Latin1(), files);
  EXPECT_TRUE(files.synced);
  EXPECT_EQ(summary.ending, RunOutcome::Ending::kCancelled);
  EXPECT_FALSE(summary.replaced);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(ReadBytes("recipe.txt"), kOldDestination);
  EXPECT_EQ(FilesInFolder(), 3U) << "a temporary file was left behind";
  EXPECT_NE(host.log.find(U"Conversion cancelled: "), std::u32string::npos);
}

// An allocation that failed aborted the program.
TEST_F(ConversionRunTest, RunningOutOfMemoryStopsTheRunWithNothingReplaced) {
  struct OutOfMemory : FaultyFileSystem {
    OutOfMemory() : FaultyFileSystem(FileCall::kAny, 0, 0) {}
    SystemError Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) override {
      if (++reads == 3) throw std::bad_alloc();  // the source's first: after the item data file
      return FaultyFileSystem::Read(file, buffer, size, got);
    }
    int reads = 0;
  };
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    host_ = test::RecordingHost();
    OutOfMemory files;
    test::Run(host_, test::Latin1(), files, threads);
    ASSERT_EQ(host_.messages.size(), 1U);
    EXPECT_EQ(host_.messages[0].text, U"Out of memory");
    EXPECT_EQ(host_.messages[0].severity, Severity::kError);
    EXPECT_EQ(ReadBytes("recipe.txt"), kOldDestination);
    EXPECT_EQ(FilesInFolder(), 3U) << "a temporary file was left behind";
    EXPECT_EQ(host_.RecipeCount(), 0);
  }
}

// A mistake of the program is no bad line: nothing in the run takes it for one, on one thread or
// on several, so it never reaches a user as "Recipe line N not converted".
TEST_F(ConversionRunTest, AProgrammingErrorIsNotTakenForABadLine) {
  struct Mistaken : FaultyFileSystem {
    Mistaken() : FaultyFileSystem(FileCall::kAny, 0, 0) {}
    SystemError Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) override {
      if (++reads == 3) TextFrom(std::u32string_view(U"abc"), 0);  // the source's first read
      return FaultyFileSystem::Read(file, buffer, size, got);
    }
    int reads = 0;
  };
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    Mistaken files;
    EXPECT_THROW(test::Run(host_, test::Latin1(), files, threads), ProgrammingError);
    EXPECT_EQ(ReadBytes("recipe.txt"), kOldDestination);
  }
}

// Two runs into one folder: the second run's sweep, just before the first one's replacement, took
// the first run's finished file for a stale one, and the first run failed.
TEST_F(ConversionRunTest, AnotherRunsSweepLeavesAFinishedTemporaryFileAlone) {
  struct SweepBeforeReplace : FaultyFileSystem {
    explicit SweepBeforeReplace(FileSystem& inner)
        : FaultyFileSystem(FileCall::kAny, 0, 0, inner) {}
    SystemError Replace(const TemporaryFile& temp, std::u32string_view target) override {
      TemporaryFile other;
      if (Inner().CreateTemporary(target, other) == 0) {  // sweeps the folder first
        Inner().Close(other.handle);
        if (!other.name.empty()) Inner().Remove(other.name);
      }
      return FaultyFileSystem::Replace(temp, target);
    }
  };
  for (FileSystem* way : test::TemporaryFileWays()) {
    WriteBytes("recipe.txt", kOldDestination);
    host_ = test::RecordingHost();
    SweepBeforeReplace files(*way);
    test::Run(host_, test::Latin1(), files);
    ASSERT_EQ(host_.messages.size(), 1U);
    EXPECT_EQ(host_.messages[0].text, U"Converted 1 Recipes.");
    EXPECT_NE(ReadBytes("recipe.txt"), kOldDestination);
    EXPECT_EQ(FilesInFolder(), 3U);
  }
}

TEST_F(ConversionRunTest, CountsEveryRecipeOfEveryRun) {
  std::string source;
  for (int i = 0; i < 17000; ++i) source += kSource;  // two runs hold more than 16 bits count
  WriteBytes("recipe_client.txt", source);
  test::Run(host_, test::Latin1());
  test::Run(host_, test::Latin1());
  ASSERT_EQ(host_.messages.size(), 2U);
  EXPECT_EQ(host_.messages[1].text, U"Converted 34000 Recipes.");
  EXPECT_EQ(host_.names.Size(), 34000U);
  EXPECT_EQ(host_.names.At(33999), U"craft_small_crate");
}

TEST_F(ConversionRunTest, ARunThatKeepsNoNamesCountsThemAndWritesTheSame) {
  std::string source;
  for (int i = 0; i < 9000; ++i) source += i % 3 == 0 ? "[bad]\trecipe_id=x\r\n" : kSource;
  WriteBytes("recipe_client.txt", source);
  test::Run(host_, test::Latin1());
  const std::optional<std::string> kept = ReadBytes("recipe.txt");
  ASSERT_TRUE(kept.has_value());
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    WriteBytes("recipe.txt", kOldDestination);
    RunRequest request = RequestOn(threads);
    request.keep_names = false;
    test::RecordingHost counted;
    const RunOutcome outcome = ConversionRun(request, counted);
    EXPECT_EQ(outcome.ending, RunOutcome::Ending::kFinished);
    EXPECT_EQ(outcome.converted, 6000);
    EXPECT_EQ(outcome.skipped, 3000);
    EXPECT_TRUE(outcome.names.Empty());
    EXPECT_EQ(ReadBytes("recipe.txt"), kept);
  }
}

// The log's lines other than those that tell the time, which differs from run to run, and, with
// drop_names, other than those of names left unresolved.
std::u32string LinesOf(std::u32string_view log, bool drop_names) {
  std::u32string kept;
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = std::min(log.find(U"\r\n", at), log.size() - 2) + 2;
    const std::u32string_view line = log.substr(at, end - at);
    at = end;
    bool dropped = line.starts_with(U"Conversion ");
    for (const std::u32string_view name_line :
         {U"No name for item #", U"ID ", U"Empty material for ", U"Empty npc_fee for "}) {
      dropped = dropped || (drop_names && line.starts_with(name_line));
    }
    if (!dropped) kept += line;
  }
  return kept;
}

// Without the lines of unresolved names, a run logs the rest as it would and writes the same, the
// lines read in one pass (plain, and a name not in ASCII) and those read by the general reader (a
// line too long for the one pass) alike.
TEST_F(ConversionRunTest, ARunThatLogsNoNamesLogsTheRestAndWritesTheSame) {
  std::string materials;
  for (int i = 0; i < 700; ++i)
    materials += std::string(i == 0 ? "[" : ";[") + (i == 350 ? "6" : "1") + "(1)]";
  const std::string source =
      "[plain]\trecipe_id=1\titem_id=2\tlevel=3\tmaterial={[9(1)]}\tproduct_id=40000\t"
      "product_count=1\tnpc_fee={}\tmp_consume=1\tsuccess_rate=1\t\r\n"
      "[bad]\trecipe_id=x\r\n"
      "[\xE9t\xE9]\trecipe_id=2\titem_id=2\tlevel=3\tmaterial={}\tproduct_id=4\t"
      "product_count=1\tnpc_fee={[7(5)]}\tmp_consume=1\tsuccess_rate=1\t\r\n"
      "[long]\trecipe_id=3\titem_id=2\tlevel=3\tmaterial={" +
      materials +
      "}\tproduct_id=4\t"
      "product_count=1\tnpc_fee={[8(5)]}\tmp_consume=1\tsuccess_rate=1\t\r\n";
  WriteBytes("recipe_client.txt", source);
  test::Run(host_, test::Latin1());
  const std::optional<std::string> full_destination = ReadBytes("recipe.txt");
  ASSERT_TRUE(full_destination.has_value());
  ASSERT_NE(host_.log.find(U"No name for item #9 (plain)"), std::u32string::npos);
  ASSERT_NE(host_.log.find(U"ID 7 not found for \u00e9t\u00e9"), std::u32string::npos);
  ASSERT_NE(host_.log.find(U"No name for item #6 (long)"), std::u32string::npos);
  const std::u32string rest = LinesOf(host_.log, true);
  ASSERT_NE(rest.find(U"Recipe line 2 not converted: "), std::u32string::npos);
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    WriteBytes("recipe.txt", kOldDestination);
    RunRequest request = RequestOn(threads);
    request.log_names = false;
    test::RecordingHost host;
    const RunOutcome outcome = ConversionRun(request, host);
    EXPECT_EQ(outcome.converted, 3);
    EXPECT_EQ(outcome.skipped, 1);
    EXPECT_EQ(LinesOf(host.log, false), rest);
    EXPECT_EQ(ReadBytes("recipe.txt"), full_destination);
  }
}

// Records the gathered writes, as the real file system makes them: the pieces of each call and
// their bytes.
class GatheredWrites : public ForwardingFileSystem {
 public:
  GatheredWrites() : ForwardingFileSystem(FileSystem::Real()) {}
  SystemError WriteGathered(FileHandle file, std::span<const std::string_view> pieces) override {
    std::size_t bytes = 0;
    for (const std::string_view piece : pieces) bytes += piece.size();
    calls.push_back({pieces.size(), bytes});
    return Inner().WriteGathered(file, pieces);
  }
  struct Call {
    std::size_t pieces = 0;
    std::size_t bytes = 0;
  };
  std::vector<Call> calls;
};

// The lines of a few batches are written in one call, calls ending where the file reaches a whole
// number of MiB where the lines held reach that far, and the file comes out the same on one thread
// and on several: nothing held back is lost, nothing written twice, a batch written in part
// included.
TEST_F(ConversionRunTest, WritesTheLinesOfAFewBatchesInOneCall) {
  std::string source;
  for (int i = 0; i < 30000; ++i) source += i % 5 == 0 ? "[bad]\trecipe_id=x\r\n" : kSource;
  WriteBytes("recipe_client.txt", source);
  std::string expected;
  for (int i = 0; i < 24000; ++i) {
    expected +=
        "recipe_begin\t[craft_small_crate]\t12\tlevel=1\tmaterial={{[oak_plank];4};{[iron_nail];10}"
        ";"
        "{[glue_pot];1}}\tcatalyst={}\tproduct={{[small_crate];1}}\tnpc_fee={{[trade_coin];150}}\t"
        "mp_consume=30\tsuccess_rate=100\titem_id=512\trecipe_end\r\n";
  }
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    WriteBytes("recipe.txt", kOldDestination);
    GatheredWrites files;
    test::RecordingHost host;
    EXPECT_EQ(test::Run(host, test::Latin1(), files, threads).converted, 24000);
    const std::optional<std::string> written = ReadBytes("recipe.txt");
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->size(), expected.size());
    EXPECT_TRUE(*written == expected);
    std::size_t bytes = 0;
    std::size_t most = 0;
    std::size_t on_a_mebibyte = 0;
    for (const GatheredWrites::Call& call : files.calls) {
      bytes += call.bytes;
      most = std::max(most, call.pieces);
      if (bytes % (std::size_t{1} << 20) == 0) ++on_a_mebibyte;
    }
    EXPECT_GT(most, 1U);
    EXPECT_LE(most, 7U);  // a batch written in part, then up to six more
    EXPECT_GE(on_a_mebibyte, 3U);
    EXPECT_LE(bytes, expected.size());
    EXPECT_GT(bytes, expected.size() / 2);
  }
}

TEST_F(ConversionRunTest, ConvertsInAMultiByteCodePageOtherThanUtf8) {
  const std::optional<CodePage> gbk = CodePage::Named("GBK");
  ASSERT_TRUE(gbk.has_value());
  WriteBytes("item_pch.txt", "[\xa4\xa2]\t=\t1\r\n");
  WriteBytes("recipe_client.txt",
             "[\xa4\xa4]\trecipe_id=1\titem_id=2\tlevel=3\tmaterial={[1(4)]}\tproduct_id=1\t"
             "product_count=5\tnpc_fee={[1(6)]}\tmp_consume=7\tsuccess_rate=8\t\r\n");
  test::Run(host_, *gbk);
  EXPECT_EQ(ReadBytes("recipe.txt"),
            "recipe_begin\t[\xa4\xa4]\t1\tlevel=3\tmaterial={{[\xa4\xa2];4}}\tcatalyst={}\t"
            "product={{[\xa4\xa2];5}}\tnpc_fee={{[\xa4\xa2];6}}\tmp_consume=7\tsuccess_rate=8\t"
            "item_id=2\trecipe_end\r\n");
  ASSERT_EQ(host_.names.Size(), 1U);
  EXPECT_EQ(host_.names.At(0), U"\u3044");
}

TEST_F(ConversionRunTest, KeepsTheNamesOfAUtf8FileAsTheirCharacters) {
  WriteBytes("item_pch.txt", "[thing]\t=\t1\r\n");
  auto line = [](const std::string& name, const std::string& materials) {
    return "[" + name + "]\trecipe_id=1\titem_id=2\tlevel=3\tmaterial={" + materials +
           "}\tproduct_id=1\tproduct_count=5\tnpc_fee={[1(6)]}\tmp_consume=7\tsuccess_rate=8\t\r\n";
  };
  // Well-formed UTF-8 with and without log lines, a byte that is no UTF-8, and a surrogate's form.
  WriteBytes("recipe_client.txt", line("plain", "[1(4)]") +
                                      line("\xc3\xa9p\xc3\xa9"
                                           "e",
                                           "[1(4)]") +
                                      line("\xc3\xa9t\xc3\xa9", "") + line("caf\xe9", "[1(4)]") +
                                      line("\xed\xa0\x80", "[1(4)]"));
  test::Run(host_, test::Utf8());
  const std::u32string expected[] = {
      U"plain",
      U"\u00e9p\u00e9e",
      U"\u00e9t\u00e9",
      std::u32string(U"caf") + char32_t{CodePage::kRawByteBase + 0xe9},
      {CodePage::kRawByteBase + 0xed, CodePage::kRawByteBase + 0xa0,
       CodePage::kRawByteBase + 0x80}};
  ASSERT_EQ(host_.names.Size(), std::size(expected));
  for (std::size_t i = 0; i < host_.names.Size(); ++i)
    EXPECT_EQ(host_.names.At(i), expected[i]) << i;
  EXPECT_NE(host_.log.find(U"Empty material for \u00e9t\u00e9\r\n"), std::u32string::npos);
}

}  // namespace
}  // namespace recipe
