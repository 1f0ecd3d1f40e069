// The console host in-process, on a console that records what it is asked to write and a clock
// the test moves: when the progress line appears, how often it changes, that log lines written
// meanwhile keep it under them, and that it is gone before the closing text. The text of the line
// itself is a table.

#include "cli/console_host.hpp"

#include "cli/progress_line.hpp"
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

  explicit RecordingConsole(bool terminal) : terminal_(terminal) {}

  const std::vector<std::string>& Arguments() const override { return arguments_; }
  const CodePage& ArgumentCodePage() const override { return test::Utf8(); }
  void WriteOutput(std::u32string_view /*text*/) override {}
  void WriteError(std::u32string_view text, std::u32string_view status) override {
    writes.push_back({std::u32string(text), std::u32string(status)});
  }
  bool ErrorIsTerminal() const override { return terminal_; }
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

  static ConsoleHost::Settings Settings(bool quiet) {
    ConsoleHost::Settings settings;
    settings.quiet = quiet;
    return settings;
  }
  // Moves the clock to ms after the start and reports some progress.
  void ReportAt(int ms, std::int64_t recipes) {
    now = start + milliseconds(ms);
    host.ReportProgress({recipes * 100, 1'000'000, recipes});
  }
  std::u32string LastStatus() const {
    return console.writes.empty() ? U"" : console.writes.back().status;
  }

  TimePoint start = TimePoint() + std::chrono::hours(1);
  TimePoint now = start;
  RecordingConsole console;
  ConsoleHost host;
};

TEST(ConsoleHost, ProgressLineAfterHalfASecondChangingAtMostTenTimesASecond) {
  HostOnAClock run(true, false);
  run.ReportAt(400, 1000);
  EXPECT_EQ(run.LastStatus(), U"");

  run.ReportAt(500, 2000);
  const std::u32string first = run.LastStatus();
  EXPECT_EQ(first, ProgressLine({200'000, 1'000'000, 2000}, 0.5));

  // Log lines before the next tenth of a second: written, with the same line kept under them.
  run.host.AppendLog(U"No name for item #99 (r)\r\n");
  run.ReportAt(550, 3000);
  EXPECT_EQ(run.console.writes.back().text, U"No name for item #99 (r)\n");
  EXPECT_EQ(run.LastStatus(), first);

  run.ReportAt(600, 4000);
  EXPECT_EQ(run.LastStatus(), ProgressLine({400'000, 1'000'000, 4000}, 0.6));

  run.host.ShowMessage(U"Converted 4000 Recipes.", kProductTitle, MessageStyle::kInformation);
  EXPECT_EQ(run.console.writes.back().text, U"Converted 4000 Recipes.\n");
  EXPECT_EQ(run.LastStatus(), U"");
}

TEST(ConsoleHost, ProgressLineOnlyOnATerminalAndNeverWhenQuiet) {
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
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ProgressLine(row.progress, row.seconds), row.line);
  }
}

}  // namespace
}  // namespace recipe::cli
