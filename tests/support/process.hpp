#pragma once

// A program run as a child process, for tests and benchmarks that check a whole program: its
// arguments, working folder and environment, standard output and standard error captured (standard
// error on a terminal when asked: a pseudo-terminal on POSIX, a pseudo console on Windows), Ctrl+C
// sent to it, and how it ended. Each system has its own implementation (process_posix.cpp,
// process_windows.cpp). Texts are bytes on POSIX; on Windows, where the system takes UTF-16,
// arguments and environment variables are UTF-8.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace recipe::test {

struct ProcessSetup {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  std::filesystem::path working_directory;  // empty: the caller's
  // Variables set (a value) or removed (none) in a copy of the caller's environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  bool error_to_terminal = false;  // standard error is a terminal, of 24 rows
  int terminal_columns = 100;      // and so many columns
  bool keep_error = true;          // false: standard error is read and thrown away
  std::filesystem::path input;     // the file that is standard input; empty: nothing
};

struct ProcessResult {
  int exit_code = -1;  // what the program returned; -1 when a signal ended it
  int signal = 0;      // the signal that ended it, 0 for none
  std::string out;
  // On a terminal: what the terminal was sent, its line ends CR LF. A Windows console draws what
  // it is sent in its own way: then this is what it drew, and screen what it showed at the end.
  std::string err;
  std::string screen;  // Windows console: its rows, UTF-8, blanks at their ends cut
};

class Process {
 public:
  // Starts the program; standard input is the setup's file, or empty.
  explicit Process(const ProcessSetup& setup);
  // A program still running is killed.
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Reads the program's output until its standard error holds text; false when it ended first.
  bool ReadErrorUntil(std::string_view text);
  // What Ctrl+C sends: SIGINT on POSIX; on Windows Ctrl+Break (Ctrl+C where that cannot be sent,
  // as under Wine 8) to the console the program runs in, one of its own.
  void Interrupt();
  // Reads everything the program writes until it ends, and how it ended.
  ProcessResult Finish();

 private:
  struct Running;
  // Reads both streams until standard error holds until, or to their ends when it is empty; false
  // when they ended first.
  bool Read(std::string_view until);

  std::unique_ptr<Running> running_;
  ProcessResult result_;
};

// Runs the program to its end.
inline ProcessResult RunProcess(const ProcessSetup& setup) { return Process(setup).Finish(); }

}  // namespace recipe::test
