#pragma once

// The run's host on the command line. The three paths come from the options; the status log goes
// to standard error as the run produces it, with the terminal's line ends, in batches (at each
// progress report, every few thousand lines, once 64 Ki characters wait, and before a message);
// an error's text follows it, prefixed with the program's name, and once the run has returned its
// closing text, made from what the run reports. On a terminal, control characters in what it
// shows are written as \r, \n, \t or \xHH. The recipe list is only counted: nobody shows it. When
// standard error is a terminal and the run has lasted half a second, a progress line under the
// log shows how far it has come, redrawn at most ten times a second and erased before the closing
// text. For --log the host writes the log, as the window would hold it and encoded in the run's
// code page, into the log's temporary file as the run goes, and has it written and synced before
// the destination is replaced. Ctrl+C, as the console reports it, is the host's request to cancel.

#include "cli/console.hpp"
#include "engine/code_page.hpp"
#include "engine/conversion_run.hpp"
#include "engine/files.hpp"
#include "engine/run_host.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace recipe::cli {

inline constexpr std::u32string_view kProgramName = U"recipe-convert";

class ConsoleHost : public RunHost {
 public:
  struct Settings {
    std::u32string data_file_path{kDefaultDataFilePath};
    std::u32string source_path{kDefaultSourcePath};
    std::u32string dest_path{kDefaultDestPath};
    bool quiet = false;  // no log lines and no closing text of a clean run; errors only
    // The --log file, or none. The run replaces the log once, at its start, before anything is
    // appended to it, so the file takes every line as it comes.
    OutputFile* log_file = nullptr;
  };
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // The run is taken to begin now, by clock.
  ConsoleHost(Console& console, Settings settings, const CodePage& log_code_page,
              Clock clock = &std::chrono::steady_clock::now);

  std::u32string DataFilePath() const override { return settings_.data_file_path; }
  std::u32string SourcePath() const override { return settings_.source_path; }
  std::u32string DestPath() const override { return settings_.dest_path; }
  void ReplaceLog(std::u32string_view text) override;
  void AppendLog(std::u32string_view text) override;
  void AppendRecipes(NameList&& names) override;
  std::int64_t RecipeCount() const override { return recipes_; }
  void ShowMessage(std::u32string_view text, std::u32string_view title,
                   MessageStyle style) override;
  void ReportProgress(const RunProgress& progress) override;
  bool CancelRequested() override { return console_.Interrupted(); }
  // The log file is written out and synced: a log that cannot be written replaces nothing.
  void ReplacingDestination() override;

  // Writes what is still pending, erases the progress line and shows the closing text of a run
  // that finished: the count, the lines skipped and the item lines not loaded. Called once the run
  // returned.
  void Finish(const RunSummary& summary);
  // The error line that standard error got, without its line end; empty when there was none.
  const std::u32string& ErrorLine() const { return error_line_; }
  // True when the log file failed during the run, which then stopped with that error.
  bool LogFailed() const { return log_failed_; }

 private:
  // Writes what is pending and erases the progress line.
  void FlushAll();
  void Flush();

  Console& console_;
  Settings settings_;
  const CodePage& log_code_page_;
  Clock clock_;
  std::chrono::steady_clock::time_point start_;
  bool show_progress_;
  bool escape_;                // standard error is a terminal: controls are shown, not sent
  bool log_replaced_ = false;  // the item load has replaced the log
  std::int64_t recipes_ = 0;
  std::u32string error_line_;
  bool log_failed_ = false;
  std::u32string pending_;  // terminal text not yet written
  std::u32string status_;   // the progress line, empty while none is shown
  std::chrono::steady_clock::time_point status_time_;
  bool status_changed_ = false;
};

}  // namespace recipe::cli
