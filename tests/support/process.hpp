#pragma once

// A program run as a child process, for tests and benchmarks that check a whole program: its
// arguments, working folder and environment, standard output and standard error captured (standard
// error on a pseudo-terminal when asked, where the system has them), Ctrl+C sent to it, and how it
// ended. Each system has its own implementation (process_posix.cpp here).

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
  bool error_to_terminal = false;  // standard error is a terminal, 100 columns wide
  bool keep_error = true;          // false: standard error is read and thrown away
};

struct ProcessResult {
  int exit_code = -1;  // what the program returned; -1 when a signal ended it
  int signal = 0;      // the signal that ended it, 0 for none
  std::string out;
  std::string err;  // on a terminal: what the terminal was sent, its line ends CR LF
};

class Process {
 public:
  // Starts the program; standard input is empty.
  explicit Process(const ProcessSetup& setup);
  // A program still running is killed.
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Reads the program's output until its standard error holds text; false when it ended first.
  bool ReadErrorUntil(std::string_view text);
  // What Ctrl+C sends: SIGINT on POSIX.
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
