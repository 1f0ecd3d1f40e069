// The console observer in-process, on a console that records what it is asked to write and a clock
// the test moves: when the progress line appears, how often it changes, that log lines written
// meanwhile keep it under them, and that it is gone before the closing text. The text of the line
// itself is a table.

#include "cli/console_observer.hpp"

#include "cli/command_line.hpp"
#include "cli/progress_line.hpp"
#include "engine/text.hpp"
#include "tests/support/faulty_file_system.hpp"
#include "tests/support/golden_cases.hpp"
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace recipe::cli {
namespace {

using std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

class RecordingConsole : public Console {
 public:
  struct Write {
    std::u32string text;
    std::u32string status;
  };

  explicit RecordingConsole(bool terminal, std::vector<std::string> arguments = {})
      : terminal_(terminal), arguments_(std::move(arguments)) {}

  const std::vector<std::string>& Arguments() const override { return arguments_; }
  const CodePage& ArgumentCodePage() const override { return test::Utf8(); }
  void WriteOutput(std::u32string_view /*text*/) override {}
  void WriteError(std::u32string_view text, std::u32string_view status) override {
    writes.push_back({std::u32string(text), std::u32string(status)});
  }
  bool ErrorIsTerminal() const override { return terminal_; }
  FileHandle StandardInput() const override { return kNoFile; }
  FileHandle StandardOutput() const override { return kNoFile; }
  void CatchInterrupt() override {}
  bool Interrupted() const override { return false; }

  std::vector<Write> writes;

 private:
  bool terminal_;
  std::vector<std::string> arguments_;
};

// A host whose clock stands still until the test moves it.
struct HostOnAClock {
  HostOnAClock(bool terminal, bool quiet)
      : console(terminal), host(console, Settings(quiet), test::Utf8(), [this] { return now; }) {}

  static ConsoleObserver::Settings Settings(bool quiet) {
    ConsoleObserver::Settings settings;
    settings.quiet = quiet;
    return settings;
  }
  // Moves the clock to ms after the start and reports some progress.
  void ReportAt(int ms, std::int64_t recipes) {
    now = start + milliseconds(ms);
    host.Progressed({recipes * 100, 1'000'000, recipes});
  }
  std::u32string LastStatus() const {
    return console.writes.empty() ? U"" : console.writes.back().status;
  }
  // What the log lines became on the console once a run that logged them finished.
  std::u32string LogShownAfterRun(std::u32string_view logged) {
    host.Logged(logged);
    RunOutcome outcome;
    outcome.ending = RunOutcome::Ending::kFinished;
    host.Finish(outcome);
    std::u32string written;
    for (const auto& write : console.writes) written += write.text;
    return written.substr(0, written.rfind(U"Converted"));
  }

  TimePoint start = TimePoint() + std::chrono::hours(1);
  TimePoint now = start;
  RecordingConsole console;
  ConsoleObserver host;
};

TEST(ConsoleObserver, ProgressLineAfterHalfASecondChangingAtMostTenTimesASecond) {
  HostOnAClock run(true, false);
  run.ReportAt(400, 1000);
  EXPECT_EQ(run.LastStatus(), U"");

  run.ReportAt(500, 2000);
  const std::u32string first = run.LastStatus();
  EXPECT_EQ(first, ProgressLine({200'000, 1'000'000, 2000}, 0.5));

  // Log lines before the next tenth of a second: written, with the same line kept under them.
  run.host.Logged(U"No name for item #99 (r)\r\n");
  run.ReportAt(550, 3000);
  EXPECT_EQ(run.console.writes.back().text, U"No name for item #99 (r)\n");
  EXPECT_EQ(run.LastStatus(), first);

  run.ReportAt(600, 4000);
  EXPECT_EQ(run.LastStatus(), ProgressLine({400'000, 1'000'000, 4000}, 0.6));

  RunOutcome outcome;
  outcome.ending = RunOutcome::Ending::kFinished;
  outcome.converted = 3;
  run.host.Finish(outcome);
  EXPECT_EQ(run.console.writes.back().text, U"Converted 3 Recipes.\n");
  EXPECT_EQ(run.LastStatus(), U"");
}

// A hostile file could clear the screen or draw text of its own through a recipe name or a file
// name: on a terminal control characters are shown, elsewhere the text goes as it is.
TEST(ConsoleObserver, ControlCharactersReachATerminalOnlyAsText) {
  constexpr std::u32string_view kLine = U"No name for item #1 (\x1b[2J\rfake\t\x9b\x7f)\r\n";
  const std::u32string raw_byte(1, CodePage::kRawByteBase + 0x9B);
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal);
    HostOnAClock run(terminal, false);
    run.host.Logged(std::u32string(kLine) + raw_byte + U"\r\n");
    RunOutcome outcome;
    outcome.failure = {RunFailure::File::kSource, RunFailure::Kind::kCannotOpen, U"a\nb",
                       U"reason"};
    run.host.Finish(outcome);
    std::u32string written;
    for (const auto& write : run.console.writes) written += write.text;
    EXPECT_EQ(written, terminal ? U"No name for item #1 (\\x1B[2J\\rfake\\t\\x9B\\x7F)\n\\x9B\n"
                                  U"recipe-convert: Cannot open a\\nb: reason\n"
                                : U"No name for item #1 (\x1b[2J\rfake\t\x9b\x7f)\n" + raw_byte +
                                      U"\nrecipe-convert: Cannot open a\nb: reason\n");
  }
}

// Log lines end in CR LF and nowhere else: a lone CR or LF stays inside its line, wherever it falls
// among the characters compared at once. Quiet keeps the lines of skipped lines and items only.
TEST(ConsoleObserver, LogLinesEndOnlyAtCrLf) {
  const struct {
    std::u32string_view logged;
    std::u32string_view shown;
    std::u32string_view quiet;
  } rows[] = {
      {U"ab\r\ncd\r\n", U"ab\ncd\n", U""},
      {U"Recipe line 1 x\ny\r\nItem line 2\rz\r\nNo name\r\n",
       U"Recipe line 1 x\ny\nItem line 2\rz\nNo name\n", U"Recipe line 1 x\ny\nItem line 2\rz\n"},
      {U"abc\r\r\nRecipe line 3", U"abc\r\nRecipe line 3", U"Recipe line 3\n"},
      {U"\nRecipe line 4\r\n", U"\nRecipe line 4\n", U""},
      {U"1234567\r\n\r\nItem line 5\r\n", U"1234567\n\nItem line 5\n", U"Item line 5\n"},
      {U"x\r\nItem line 6\r\n", U"x\nItem line 6\n", U"Item line 6\n"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto& row = rows[i];
    for (const bool quiet : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "row " << i << (quiet ? ", quiet" : ""));
      HostOnAClock run(false, quiet);
      EXPECT_EQ(run.LogShownAfterRun(row.logged), quiet ? row.quiet : row.shown);
    }
  }
}

TEST(ConsoleObserver, ALineEndIsFoundWhereverItStands) {
  // The search takes the text in blocks: lines of every length up to 40, a lone LF in some.
  std::u32string logged;
  std::u32string shown;
  for (std::size_t length = 0; length <= 40; ++length) {
    std::u32string line(length, U'x');
    if (length % 3 == 1) line[length / 2] = U'\n';
    logged += line + U"\r\n";
    shown += line + U"\n";
  }
  HostOnAClock run(false, false);
  EXPECT_EQ(run.LogShownAfterRun(logged), shown);
}

TEST(ConsoleObserver, QuietFindsItsLinesWhereverTheyStand) {
  // Lines of every length up to 40 before each kept one, with "R", "I" and a kept line's start
  // inside them after a lone LF or CR, which starts no line, so that the kept lines fall at every
  // place of the blocks compared.
  std::u32string logged;
  std::u32string kept;
  for (std::size_t length = 0; length <= 40; ++length) {
    std::u32string line(length, U'x');
    if (length > 2) line[length / 2] = length % 2 == 0 ? U'R' : U'I';
    if (length % 5 == 3) line.insert(1, U"\nRecipe line 0");
    if (length % 7 == 4) line.insert(1, U"\rItem line 0");
    const std::u32string error =
        (length % 2 == 0 ? U"Recipe line " : U"Item line ") + NumberText(length) + U" x";
    logged += line + U"\r\n" + error + U"\r\n";
    kept += error + U"\n";
  }
  logged += U"Item line 99";  // the last line has no CR LF
  kept += U"Item line 99\n";
  HostOnAClock run(false, true);
  EXPECT_EQ(run.LogShownAfterRun(logged), kept);
}

TEST(ConsoleObserver, ProgressLineOnlyOnATerminalAndNeverWhenQuiet) {
  const struct {
    const char* name;
    bool terminal;
    bool quiet;
    bool shown;
  } rows[] = {
      {"terminal", true, false, true},
      {"not a terminal", false, false, false},
      {"quiet terminal", true, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    HostOnAClock run(row.terminal, row.quiet);
    run.ReportAt(5000, 1000);
    run.ReportAt(6000, 2000);
    bool shown = false;
    for (const auto& write : run.console.writes) shown = shown || !write.status.empty();
    EXPECT_EQ(shown, row.shown);
  }
}

// The --log file failed after the destination had been replaced, and the exit status said that
// nothing was. Its content is written and synced before the destination is replaced: a failure up
// to then replaces nothing (3); only its own replacement comes after, with a status of its own (4).
TEST(CommandLine, TheLogIsWrittenBeforeTheDestinationIsReplaced) {
  const struct {
    const char* name;
    test::FileCall call;
    int nth;  // the destination's calls come first, then the log's
    int status;
    bool replaced;
  } rows[] = {
      {"the log cannot be written", test::FileCall::kWrite, 2, kExitStopped, false},
      {"the log cannot be synced", test::FileCall::kSync, 2, kExitStopped, false},
      {"the log cannot be named", test::FileCall::kKeep, 2, kExitStopped, false},
      {"the log cannot replace its old file", test::FileCall::kReplace, 2, kExitLogLost, true},
  };
  constexpr char kOld[] = "old\r\n";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const test::TempDir folder;
    test::CopyCaseInputs(std::filesystem::path(RECIPE_CASES_DIR) / "worked_example", folder.path());
    test::WriteBytes(folder / "recipe.txt", kOld);
    test::WriteBytes(folder / "status.log", kOld);
    const test::ScopedWorkingDirectory in_folder(folder.path());
    RecordingConsole console(false, {"--log", "status.log", "--code-page", "UTF-8"});
    test::FaultyFileSystem files(row.call, row.nth, test::kIoError);
    EXPECT_EQ(RunCommandLine(console, files), row.status);
    ASSERT_TRUE(files.Fired());
    EXPECT_NE(files.FiredPath().find(U"status.log"), std::u32string::npos);
    EXPECT_EQ(test::ReadBytes(folder / "recipe.txt") != kOld, row.replaced);
    EXPECT_EQ(test::ReadBytes(folder / "status.log"), kOld);
    EXPECT_EQ(test::LeftBehind(folder.path(), {"item_pch.txt", "recipe_client.txt"},
                               {"recipe.txt", "status.log"}),
              "");
    std::u32string written;
    for (const auto& write : console.writes) written += write.text;
    EXPECT_NE(written.find(U"recipe-convert: Cannot write status.log: "), std::u32string::npos)
        << testing::PrintToString(written);
  }
}

TEST(ProgressLine, SaysHowFarHowFastAndHowLongTheRestTakes) {
  const struct {
    const char* name;
    RunProgress progress;
    double seconds;
    std::u32string_view line;
  } rows[] = {
      {"half way", {50, 100, 1000}, 2.0, U"50%  1000 recipes  500 recipes/s  0:02 left"},
      {"the share rounded down, the time up",
       {999, 1000, 10},
       1.0,
       U"99%  10 recipes  10 recipes/s  0:01 left"},
      {"hours left", {1, 100, 3}, 40.0, U"1%  3 recipes  0 recipes/s  1:06:00 left"},
      {"nothing read yet: no time left", {0, 100, 0}, 0.5, U"0%  0 recipes  0 recipes/s"},
      {"an empty source", {0, 0, 0}, 0.5, U"100%  0 recipes  0 recipes/s"},
      {"read to the end", {300, 300, 7}, 0.5, U"100%  7 recipes  14 recipes/s  0:00 left"},
      {"standard input, of no size known", {5000, 0, 10}, 1.0, U"10 recipes  10 recipes/s"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ProgressLine(row.progress, row.seconds), row.line);
  }
}

}  // namespace
}  // namespace recipe::cli
