// The converter's start-up on Windows: the one window, and the message loop, which hands every
// message to the dialog manager first so that Tab and the access keys work, until the window is
// closed. --version and --help (or /?, as Windows programs are asked for their help) answer on
// standard output instead, before the window exists: into a pipe or a file when the caller
// redirected it, else into the console of the program that started this one.

#include "session/version.hpp"
#include "ui/win32/form1.hpp"
#include "ui/win32/message_loop.hpp"
#include "ui/win32/win32_api.hpp"

#include <shellapi.h>

#include <string_view>

namespace {

constexpr std::string_view kHelp =
    "Usage: recipe-converter [--help | --version]\n"
    "\n"
    "Opens the window of Tarvek's C2 Recipe converter: pick the item data file, the\n"
    "source recipe file (C2) and the destination (C1), and press GO!.\n"
    "To convert from the command line, see recipe-convert --help.\n";

// The text that the first argument asks for, or nothing.
std::string_view AskedFor() {
  int count = 0;
  LPWSTR* const arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments == nullptr) return {};
  const std::wstring_view first = count > 1 ? arguments[1] : L"";
  std::string_view text;
  if (first == L"--version") {
    text = "recipe-converter " RECIPE_VERSION_TEXT "\n";
  } else if (first == L"--help" || first == L"-h" || first == L"/?") {
    text = kHelp;
  }
  ::LocalFree(arguments);
  return text;
}

// Writes plain ASCII text to standard output, wherever the caller left it.
void WriteOutput(std::string_view text) {
  HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE console = INVALID_HANDLE_VALUE;
  if (output == nullptr || output == INVALID_HANDLE_VALUE) {
    // A program of the window subsystem gets no console of its own.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    console = ::CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr);
    output = console;
  }
  DWORD written = 0;
  if (output != INVALID_HANDLE_VALUE) {
    ::WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
  if (console != INVALID_HANDLE_VALUE) ::CloseHandle(console);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show_command) {
  if (const std::string_view text = AskedFor(); !text.empty()) {
    WriteOutput(text);
    return 0;
  }
  recipe::ui::win32::Form1 window;
  if (window.Handle() == nullptr) return 1;
  window.Show(show_command);
  return recipe::ui::win32::RunMessageLoop(window.Handle());
}
