// console_helper: what the tests' child processes on Windows need done from inside a console, which
// the tests cannot do themselves without leaving their own (a process is attached to one console
// at most).
//
//   console_helper interrupt PID   sends Ctrl+Break, or Ctrl+C where that cannot be sent, to the
//                                  console of process PID, as a key press there would
//   console_helper screen PID      gives process PID a handle to the screen buffer of the console
//                                  this helper runs in, and prints the handle's value
//
// The exit status is 0, 2 for a wrong command line, or the system's code of the call that failed.

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <string>

namespace {

int LastError() {
  const DWORD error = ::GetLastError();
  return error != 0 ? static_cast<int>(error) : 1;
}

// The helper is attached to the console it interrupts, so its own Ctrl+C reaches it too.
BOOL WINAPI Ignore(DWORD /*event*/) { return TRUE; }

int Interrupt(DWORD process_id) {
  if (!::AttachConsole(process_id)) return LastError();
  ::SetConsoleCtrlHandler(Ignore, TRUE);
  // To every process of the console. Ctrl+Break first, which the program takes as Ctrl+C: a parent
  // may have switched Ctrl+C off for its children (a new process group does, and the children of
  // those children inherit it), never Ctrl+Break. Wine 8 cannot send Ctrl+Break; there the tests
  // have Ctrl+C.
  if (::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) return 0;
  return ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) ? 0 : LastError();
}

int GiveScreen(DWORD process_id) {
  const HANDLE screen =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (screen == INVALID_HANDLE_VALUE) return LastError();
  const HANDLE process = ::OpenProcess(PROCESS_DUP_HANDLE, FALSE, process_id);
  if (process == nullptr) return LastError();
  HANDLE theirs = nullptr;
  const BOOL given = ::DuplicateHandle(::GetCurrentProcess(), screen, process, &theirs, 0, TRUE,
                                       DUPLICATE_SAME_ACCESS);
  const int error = given ? 0 : LastError();
  ::CloseHandle(process);
  if (!given) return error;
  const std::string value = std::to_string(reinterpret_cast<std::uintptr_t>(theirs)) + "\n";
  DWORD put = 0;
  return ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), value.data(),
                     static_cast<DWORD>(value.size()), &put, nullptr)
             ? 0
             : LastError();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const std::wstring command = argv[1];
  const auto process_id = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
  if (command == L"interrupt") return Interrupt(process_id);
  if (command == L"screen") return GiveScreen(process_id);
  return 2;
}
