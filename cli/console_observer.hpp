#pragma once

// The run as the command line shows it. The status log goes to standard error as the run
// produces it, with the terminal's line ends, in batches (at each progress report, every few
// thousand lines and once 64 Ki characters wait); once the run has returned, its ending follows:
// the error, prefixed with the program's name, or the closing text, both in the words the windows'
// boxes use. On a terminal, control characters in what it shows are written as \r, \n, \t or
// \xHH. When standard error is a terminal and the run has lasted half a second, a progress line
// under the log shows how far it has come, redrawn at most ten times a second and erased before
// the ending. For --log the observer writes the log, as the window would hold it and encoded in
// the run's code page, into the log's temporary file as the run goes, and has it written and
// synced before the destination is replaced. Ctrl+C, as the console reports it, is the wish to
// stop.

#include "cli/console.hpp"
#include "engine/code_page.hpp"
#include "engine/conversion_run.hpp"
#include "engine/files.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace recipe::cli {

inline constexpr std::u32string_view kProgramName = U"recipe-convert";

class ConsoleObserver : public RunObserver {
 public:
  struct Settings {
    // Only the errors: the log lines of lines skipped and items not loaded, the error, and the
    // closing text of a run that had such lines.
    bool quiet = false;
    // The --log file, or none. The run replaces the log once, at its start, before anything is
    // appended to it, so the file takes every line as it comes.
    OutputFile* log_file = nullptr;
  };
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // The run is taken to begin now, by clock.
  ConsoleObserver(Console& console, Settings settings, const CodePage& log_code_page,
                  Clock clock = &std::chrono::steady_clock::now);

  void ItemsLoaded(std::u32string_view log) override;
  void Logged(std::u32string_view lines) override;
  void Progressed(const RunProgress& progress) override;
  bool StopRequested() override { return console_.Interrupted(); }
  // The log file is written out and synced: a log that cannot be written replaces nothing.
  void Replacing() override;

  // Writes what is still pending, erases the progress line and shows how the run ended: its error
  // line, or the closing text of a run that finished (the recipes converted, the lines skipped and
  // the item lines not loaded; with --quiet only when there were such lines).
  void Finish(const RunOutcome& outcome);
  // The error line that standard error got, without its line end; empty when there was none.
  const std::u32string& ErrorLine() const { return error_line_; }
  // True when the log file failed during the run, which then stopped with that error.
  bool LogFailed() const { return log_failed_; }

 private:
  // Writes what is pending and erases the progress line.
  void FlushAll();
  void Flush();
  void Show(std::u32string_view text);

  Console& console_;
  Settings settings_;
  const CodePage& log_code_page_;
  Clock clock_;
  std::chrono::steady_clock::time_point start_;
  bool show_progress_;
  bool escape_;  // standard error is a terminal: controls are shown, not sent
  std::u32string error_line_;
  bool log_failed_ = false;
  std::u32string pending_;  // terminal text not yet written
  std::u32string status_;   // the progress line, empty while none is shown
  std::chrono::steady_clock::time_point status_time_;
  bool status_changed_ = false;
};

// The error line of a failed run: the program's name, then the box's text; a file that is not
// there is named, as the box does not say which it missed.
std::u32string ErrorLineOf(const RunFailure& failure);

}  // namespace recipe::cli
