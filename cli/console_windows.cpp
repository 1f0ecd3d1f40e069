// The console on Windows. The arguments come from the UTF-16 command line (GetCommandLineW), made
// UTF-8, so that a file name outside the ANSI code page passes whole; main()'s argv, which the C
// runtime made in the ANSI code page, is not used. Standard output and standard error take UTF-16
// through WriteConsoleW when they are a console, and otherwise bytes in the ANSI code page, as
// Windows programs write to pipes and files. A console is what GetConsoleMode accepts. The status
// line is erased with a carriage return, spaces and a carriage return, which every console
// understands without a change of its mode. Ctrl+C and Ctrl+Break reach a handler that the system
// runs on a thread of its own.

#include "cli/console.hpp"
#include "engine/utf16.hpp"

#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <string_view>

namespace recipe::cli {
namespace {

// Set by the control handler, which runs on another thread while the run goes on.
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

BOOL WINAPI NoteInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  g_interrupted.store(true);
  return TRUE;
}

// Units handed to one WriteConsoleW: older consoles refuse much longer writes.
constexpr std::size_t kConsoleChunk = 8192;

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// The arguments after the program's name, UTF-8 made from the UTF-16 command line. "/?", the way
// Windows programs are asked for their help, is --help.
std::vector<std::string> CommandLineArguments(const CodePage& utf8) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** const argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (argv == nullptr) return arguments;
  for (int i = 1; i < count; ++i) {
    if (std::wstring_view(argv[i]) == L"/?") {
      arguments.emplace_back("--help");
      continue;
    }
    // A lone surrogate, which no UTF-8 holds, becomes "?"; no path of the engine can hold one.
    arguments.push_back(ShownBytes(utf8, FromUtf16(std::wstring_view(argv[i]))));
  }
  ::LocalFree(argv);
  return arguments;
}

// The text as UTF-16, a character that has none (a byte the files' code page could not read) shown
// as "?".
void AppendShownUnits(std::u32string_view text, std::wstring& out) {
  if (AppendUtf16(text, out)) return;
  for (const char32_t c : text) {
    if (!AppendUtf16(std::u32string_view(&c, 1), out)) out += L'?';
  }
}

void WriteAll(HANDLE handle, const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    DWORD put = 0;
    const auto size = static_cast<DWORD>(std::min<std::size_t>(left, 1 << 20));
    if (!::WriteFile(handle, p, size, &put, nullptr) || put == 0) return;  // nowhere to say so
    p += put;
    left -= put;
  }
}

void WriteConsoleAll(HANDLE handle, std::wstring_view units) {
  while (!units.empty()) {
    std::size_t size = std::min(units.size(), kConsoleChunk);
    // A surrogate pair stays in one write.
    if (size < units.size() && units[size - 1] >= 0xD800 && units[size - 1] <= 0xDBFF) --size;
    DWORD put = 0;
    if (!::WriteConsoleW(handle, units.data(), static_cast<DWORD>(size), &put, nullptr) ||
        put == 0) {
      return;
    }
    units.remove_prefix(put);
  }
}

// The columns of the console window at handle; 0 when it does not say.
std::size_t ConsoleColumns(HANDLE handle) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(handle, &info)) return 0;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? static_cast<std::size_t>(columns) : 0;
}

class WindowsConsole : public Console {
 public:
  WindowsConsole()
      : utf8_(*CodePage::Named("UTF-8")),
        arguments_(CommandLineArguments(utf8_)),
        ansi_(CodePage::System()),
        output_(::GetStdHandle(STD_OUTPUT_HANDLE)),
        error_(::GetStdHandle(STD_ERROR_HANDLE)),
        output_is_console_(IsConsole(output_)),
        error_is_console_(IsConsole(error_)) {}

  const std::vector<std::string>& Arguments() const override { return arguments_; }
  const CodePage& ArgumentCodePage() const override { return utf8_; }

  void WriteOutput(std::u32string_view text) override {
    if (output_is_console_) {
      std::wstring units;
      AppendShownUnits(text, units);
      WriteConsoleAll(output_, units);
    } else {
      WriteAll(output_, ShownBytes(ansi_, text));
    }
  }

  void WriteError(std::u32string_view text, std::u32string_view status) override {
    if (!error_is_console_) {
      WriteAll(error_, ShownBytes(ansi_, text));
      return;
    }
    std::wstring units;
    if (status_width_ > 0) {
      units += L'\r';
      units.append(status_width_, L' ');
      units += L'\r';
    }
    AppendShownUnits(text, units);
    status_width_ = 0;
    if (!status.empty()) {
      // One column a unit, which holds for the progress line; a line that wrapped could not be
      // erased.
      const std::size_t columns = ConsoleColumns(error_);
      if (columns > 3 && status.size() + 3 > columns) status = status.substr(0, columns - 3);
      const std::size_t before = units.size();
      AppendShownUnits(status, units);
      status_width_ = units.size() - before;
    }
    WriteConsoleAll(error_, units);
  }

  bool ErrorIsTerminal() const override { return error_is_console_; }

  FileHandle StandardInput() const override {
    return reinterpret_cast<FileHandle>(::GetStdHandle(STD_INPUT_HANDLE));
  }
  FileHandle StandardOutput() const override { return reinterpret_cast<FileHandle>(output_); }

  void CatchInterrupt() override { ::SetConsoleCtrlHandler(NoteInterrupt, TRUE); }

  bool Interrupted() const override { return g_interrupted.load(std::memory_order_relaxed); }

 private:
  CodePage utf8_;
  std::vector<std::string> arguments_;
  CodePage ansi_;
  HANDLE output_;
  HANDLE error_;
  bool output_is_console_;
  bool error_is_console_;
  std::size_t status_width_ = 0;  // columns of the status line shown last, 0 for none
};

}  // namespace

std::unique_ptr<Console> OpenConsole(int /*argc*/, char** /*argv*/) {
  return std::make_unique<WindowsConsole>();
}

}  // namespace recipe::cli
