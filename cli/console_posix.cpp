// The console on POSIX systems: arguments and output are bytes in the locale's code page, a
// terminal is what isatty says, the status line is erased with a carriage return and the ANSI
// "erase to the end of the line", and Ctrl+C is SIGINT.

#include "cli/console.hpp"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace recipe::cli {
namespace {

// Set by the SIGINT handler, which may do nothing else; the one piece of state a handler can
// reach.
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void NoteInterrupt(int /*signal_number*/) { g_interrupted.store(true); }

void WriteAll(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t put = ::write(fd, p, left);
    if (put < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to say so
    }
    p += put;
    left -= static_cast<std::size_t>(put);
  }
}

// The columns of the terminal at fd; 0 when it does not say.
std::size_t TerminalColumns(int fd) {
  winsize size{};
  return ::ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

class PosixConsole : public Console {
 public:
  PosixConsole(int argc, char** argv)
      : arguments_(argv + (argc > 0 ? 1 : 0), argv + argc),
        code_page_(CodePage::System()),
        error_is_terminal_(::isatty(STDERR_FILENO) == 1) {}

  const std::vector<std::string>& Arguments() const override { return arguments_; }
  const CodePage& ArgumentCodePage() const override { return code_page_; }

  void WriteOutput(std::u32string_view text) override {
    WriteAll(STDOUT_FILENO, ShownBytes(code_page_, text));
  }

  void WriteError(std::u32string_view text, std::u32string_view status) override {
    std::string bytes;
    if (status_shown_) bytes = "\r\x1b[K";
    bytes += ShownBytes(code_page_, text);
    status_shown_ = error_is_terminal_ && !status.empty();
    if (status_shown_) {
      // One column a character, which holds for the progress line; a line that wrapped could
      // not be erased, and the terminal echoes Ctrl+C as "^C" after it.
      const std::size_t columns = TerminalColumns(STDERR_FILENO);
      if (columns > 3 && status.size() + 3 > columns) status = status.substr(0, columns - 3);
      bytes += ShownBytes(code_page_, status);
    }
    WriteAll(STDERR_FILENO, bytes);
  }

  bool ErrorIsTerminal() const override { return error_is_terminal_; }

  FileHandle StandardInput() const override { return STDIN_FILENO; }
  FileHandle StandardOutput() const override { return STDOUT_FILENO; }

  void CatchInterrupt() override {
    struct sigaction noting {};
    noting.sa_handler = NoteInterrupt;
    sigemptyset(&noting.sa_mask);
    noting.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &noting, nullptr);
  }

  bool Interrupted() const override { return g_interrupted.load(std::memory_order_relaxed); }

 private:
  std::vector<std::string> arguments_;
  CodePage code_page_;
  bool error_is_terminal_;
  bool status_shown_ = false;
};

}  // namespace

std::unique_ptr<Console> OpenConsole(int argc, char** argv) {
  return std::make_unique<PosixConsole>(argc, argv);
}

}  // namespace recipe::cli
