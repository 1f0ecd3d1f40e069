// Child processes on Windows: CreateProcessW with a UTF-16 command line and environment block made
// from the setup's UTF-8, and named pipes for standard output and standard error whose ends here
// are read overlapped. Only Read waits on them, for whichever has data first, so neither can fill
// up and stall the program while it is read; between reads the program waits for its reader, as on
// POSIX. Each program gets a console of its own without a window, as if started from one: Ctrl+C
// (or Ctrl+Break) goes to that console through console_helper, which attaches to it, since the
// tests stay in their own. For a terminal the console is a pseudo console, 100 columns by 24 rows:
// what it draws takes the place of standard error's pipe, and standard error is its screen buffer,
// opened from inside it by console_helper.

#include "tests/support/process.hpp"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cwchar>
#include <stdexcept>
#include <thread>

namespace recipe::test {
namespace {

constexpr DWORD kPipeSize = 1 << 16;
constexpr SHORT kConsoleRows = 24;

[[noreturn]] void Fail(const std::string& what, DWORD error = ::GetLastError()) {
  throw std::runtime_error(what + ": system error " + std::to_string(error));
}

// Owns a handle and closes it.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() { Close(); }
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void Close() {
    if (handle_ != nullptr) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

std::wstring Wide(std::string_view utf8) {
  const int size = static_cast<int>(utf8.size());
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  wide.resize(static_cast<std::size_t>(
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), size)));
  return wide;
}

std::string Utf8(std::wstring_view wide) {
  const int size = static_cast<int>(wide.size());
  std::string utf8(wide.size() * 3, '\0');
  utf8.resize(static_cast<std::size_t>(
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(),
                            static_cast<int>(utf8.size()), nullptr, nullptr)));
  return utf8;
}

// One argument, quoted so that CommandLineToArgvW and the C runtime split it off again as it is.
void AppendArgument(std::wstring& line, std::wstring_view argument) {
  line += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count double before a quote, which itself takes one; elsewhere they are plain.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    line += c;
    backslashes = 0;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// A variable's name in an environment entry; a drive's current folder is kept as "=C:=C:\...".
std::wstring_view NameOf(std::wstring_view entry) { return entry.substr(0, entry.find(L'=', 1)); }

int CompareNames(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE);
}

// The caller's environment with the setup's changes, sorted by name without regard to case as
// Windows keeps it; each entry ends in a NUL, the block in one more.
std::wstring EnvironmentBlock(const ProcessSetup& setup) {
  std::vector<std::wstring> entries;
  wchar_t* const strings = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    bool replaced = false;
    for (const auto& [name, value] : setup.environment) {
      replaced = replaced || CompareNames(NameOf(entry), Wide(name)) == CSTR_EQUAL;
    }
    if (!replaced) entries.emplace_back(entry);
  }
  ::FreeEnvironmentStringsW(strings);
  for (const auto& [name, value] : setup.environment) {
    if (value) entries.push_back(Wide(name) + L"=" + Wide(*value));
  }
  std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    return CompareNames(NameOf(a), NameOf(b)) == CSTR_LESS_THAN;
  });
  std::wstring block;
  for (const std::wstring& entry : entries) {
    block += entry;
    block += L'\0';
  }
  block += L'\0';
  if (entries.empty()) block += L'\0';
  return block;
}

// A pipe from a child to here: ours is the read end, opened for overlapped reads; the child gets
// the write end, which it may inherit.
void MakePipe(Handle& ours, Handle& theirs, bool inheritable) {
  static std::atomic<unsigned> made{0};
  const std::wstring name = L"\\\\.\\pipe\\recipe-test-" +
                            std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(made++);
  ours = Handle(::CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, kPipeSize,
      0, nullptr));
  if (!ours) Fail("CreateNamedPipeW");
  SECURITY_ATTRIBUTES security{sizeof security, nullptr, inheritable ? TRUE : FALSE};
  theirs =
      Handle(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &security, OPEN_EXISTING, 0, nullptr));
  if (!theirs) Fail("CreateFileW of a pipe");
}

// What a child is started with. Only the standard handles are inherited, so that a child never
// holds another's pipe open.
struct Launch {
  std::wstring program;
  std::wstring command_line;
  const wchar_t* environment = nullptr;  // a block; nullptr: the caller's
  const wchar_t* folder = nullptr;       // nullptr: the caller's
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  HANDLE error = nullptr;
  DWORD flags = 0;
  HPCON console = nullptr;  // a pseudo console to attach to
};

PROCESS_INFORMATION Start(Launch launch) {
  std::vector<HANDLE> inherited;
  for (const HANDLE handle : {launch.input, launch.output, launch.error}) {
    if (handle != nullptr &&
        std::find(inherited.begin(), inherited.end(), handle) == inherited.end()) {
      inherited.push_back(handle);
    }
  }
  const DWORD attributes = (inherited.empty() ? 0 : 1) + (launch.console != nullptr ? 1 : 0);
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, attributes, 0, &size);
  std::vector<char> list(size);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = launch.input;
  startup.StartupInfo.hStdOutput = launch.output;
  startup.StartupInfo.hStdError = launch.error;
  startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
  if (!::InitializeProcThreadAttributeList(startup.lpAttributeList, attributes, 0, &size)) {
    Fail("InitializeProcThreadAttributeList");
  }
  if (!inherited.empty() &&
      !::UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   inherited.data(), inherited.size() * sizeof(HANDLE), nullptr,
                                   nullptr)) {
    Fail("UpdateProcThreadAttribute");
  }
  if (launch.console != nullptr &&
      !::UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE,
                                   launch.console, sizeof launch.console, nullptr, nullptr)) {
    Fail("UpdateProcThreadAttribute");
  }
  PROCESS_INFORMATION started{};
  const BOOL ok = ::CreateProcessW(
      launch.program.c_str(), launch.command_line.data(), nullptr, nullptr,
      inherited.empty() ? FALSE : TRUE,
      launch.flags | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
      const_cast<wchar_t*>(launch.environment), launch.folder, &startup.StartupInfo, &started);
  const DWORD error = ::GetLastError();
  ::DeleteProcThreadAttributeList(startup.lpAttributeList);
  if (!ok) Fail("CreateProcessW " + Utf8(launch.program), error);
  ::CloseHandle(started.hThread);
  return started;
}

// Runs console_helper with its command and process ID to its end, in the pseudo console when one
// is given, else without a console; returns what it printed.
std::string RunHelper(const std::wstring& command, DWORD process_id, HPCON console = nullptr) {
  Handle ours;
  Handle theirs;
  SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, &security, 0)) Fail("CreatePipe");
  ours = Handle(read_end);
  theirs = Handle(write_end);
  ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

  Launch launch;
  launch.program = std::filesystem::absolute(RECIPE_CONSOLE_HELPER).wstring();
  launch.command_line =
      L"\"" + launch.program + L"\" " + command + L" " + std::to_wstring(process_id);
  launch.output = theirs.get();
  launch.error = theirs.get();
  launch.flags = console != nullptr ? 0 : DETACHED_PROCESS;
  launch.console = console;
  const PROCESS_INFORMATION started = Start(launch);
  const Handle helper(started.hProcess);
  theirs.Close();

  std::string printed;
  char buffer[256];
  DWORD got = 0;
  while (::ReadFile(ours.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    printed.append(buffer, got);
  }
  ::WaitForSingleObject(helper.get(), INFINITE);
  DWORD status = 1;
  ::GetExitCodeProcess(helper.get(), &status);
  if (status != 0) Fail("console_helper " + Utf8(command), status);
  return printed;
}

// The rows of a screen buffer, their trailing blanks cut, without the empty rows at its end.
std::string ScreenText(HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(screen, &info)) Fail("GetConsoleScreenBufferInfo");
  std::string text;
  std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
  for (SHORT y = 0; y < info.dwSize.Y; ++y) {
    DWORD got = 0;
    if (!::ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(row.size()),
                                       COORD{0, y}, &got)) {
      Fail("ReadConsoleOutputCharacterW");
    }
    std::wstring_view shown(row.data(), got);
    shown = shown.substr(0, shown.find_last_not_of(L' ') + 1);
    text += Utf8(shown) + "\n";
  }
  text.erase(text.find_last_not_of('\n') + 1);
  return text.empty() ? text : text + "\n";
}

// Our end of one of the program's output pipes, read overlapped with one read in flight at most.
struct Stream {
  Handle pipe;
  Handle event{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  OVERLAPPED overlapped{};
  std::vector<char> buffer = std::vector<char>(kPipeSize);
  std::string* into = nullptr;  // nullptr: read and thrown away
  bool reading = false;
  bool ended = false;

  void StartRead() {
    if (reading || ended) return;
    overlapped = OVERLAPPED{};
    overlapped.hEvent = event.get();
    // Done at once or later, the read signals the event.
    if (::ReadFile(pipe.get(), buffer.data(), kPipeSize, nullptr, &overlapped) ||
        ::GetLastError() == ERROR_IO_PENDING) {
      reading = true;
    } else {
      ended = true;  // the program's end of the pipe is closed
    }
  }

  // Takes in the read in flight if it is done.
  void Collect() {
    if (!reading) return;
    DWORD got = 0;
    if (::GetOverlappedResult(pipe.get(), &overlapped, &got, FALSE)) {
      if (into != nullptr) into->append(buffer.data(), got);
    } else if (::GetLastError() == ERROR_IO_INCOMPLETE) {
      return;
    } else {
      ended = true;
    }
    reading = false;
  }

  void Cancel() {
    if (!reading) return;
    DWORD got = 0;
    ::CancelIoEx(pipe.get(), &overlapped);
    ::GetOverlappedResult(pipe.get(), &overlapped, &got, TRUE);
    reading = false;
  }
};

}  // namespace

struct Process::Running {
  Handle process;
  DWORD id = 0;
  bool exited = false;
  Stream out;
  Stream err;  // on a pseudo console, what it draws
  HPCON console = nullptr;
  Handle console_input;  // nothing is typed, but the console ends with its input
  Handle screen;

  // A program still running is killed.
  ~Running() {
    if (process && !exited) {
      ::TerminateProcess(process.get(), 1);
      ::WaitForSingleObject(process.get(), INFINITE);
    }
    out.Cancel();
    err.Cancel();
    // With our end of what it draws closed, the console cannot wait for a reader while it closes.
    err.pipe.Close();
    screen.Close();
    if (console != nullptr) ::ClosePseudoConsole(console);
  }

  // Waits until a read is done (or the program has ended, with watch_exit) and takes it in;
  // false when there is nothing left to wait for.
  bool ReadSome(bool watch_exit) {
    out.StartRead();
    err.StartRead();
    HANDLE waits[3];
    DWORD count = 0;
    for (const Stream* stream : {&out, &err}) {
      if (stream->reading) waits[count++] = stream->event.get();
    }
    if (watch_exit && !exited) waits[count++] = process.get();
    if (count == 0) return false;
    if (::WaitForMultipleObjects(count, waits, FALSE, INFINITE) >= WAIT_OBJECT_0 + count) {
      Fail("WaitForMultipleObjects");
    }
    out.Collect();
    err.Collect();
    exited = exited || ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
    return true;
  }
};

Process::Process(const ProcessSetup& setup) : running_(std::make_unique<Running>()) {
  Running& r = *running_;
  r.out.into = &result_.out;
  r.err.into = setup.keep_error ? &result_.err : nullptr;

  Launch launch;
  if (setup.error_to_terminal) {
    // Made before any handle a child could inherit, so that the console's own process holds none.
    HANDLE input_read = nullptr;
    HANDLE input_write = nullptr;
    if (!::CreatePipe(&input_read, &input_write, nullptr, 0)) Fail("CreatePipe");
    const Handle input(input_read);
    r.console_input = Handle(input_write);
    Handle drawn;
    MakePipe(r.err.pipe, drawn, false);
    const HRESULT made =
        ::CreatePseudoConsole(COORD{static_cast<SHORT>(setup.terminal_columns), kConsoleRows},
                              input.get(), drawn.get(), 0, &r.console);
    if (FAILED(made)) Fail("CreatePseudoConsole", static_cast<DWORD>(made));
    const std::string screen = RunHelper(L"screen", ::GetCurrentProcessId(), r.console);
    r.screen = Handle(reinterpret_cast<HANDLE>(std::stoull(screen)));
    launch.error = r.screen.get();
    launch.console = r.console;
  } else {
    launch.flags = CREATE_NO_WINDOW;
  }

  Handle out_write;
  MakePipe(r.out.pipe, out_write, true);
  Handle err_write;
  if (!setup.error_to_terminal) {
    MakePipe(r.err.pipe, err_write, true);
    launch.error = err_write.get();
  }
  SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
  const std::wstring input = setup.input.empty() ? L"NUL" : setup.input.wstring();
  const Handle nothing(::CreateFileW(input.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, &security, OPEN_EXISTING,
                                     0, nullptr));
  if (!nothing) Fail("CreateFileW for standard input");

  launch.program = std::filesystem::absolute(setup.program).wstring();
  launch.command_line = L"\"" + launch.program + L"\"";
  for (const std::string& argument : setup.arguments) {
    AppendArgument(launch.command_line, Wide(argument));
  }
  const std::wstring environment = EnvironmentBlock(setup);
  launch.environment = environment.c_str();
  std::wstring folder;
  if (!setup.working_directory.empty()) {
    folder = std::filesystem::absolute(setup.working_directory).wstring();
    launch.folder = folder.c_str();
  }
  launch.input = nothing.get();
  launch.output = out_write.get();
  const PROCESS_INFORMATION started = Start(launch);
  r.process = Handle(started.hProcess);
  r.id = started.dwProcessId;
}

Process::~Process() = default;

bool Process::ReadErrorUntil(std::string_view text) { return Read(text); }

bool Process::Read(std::string_view until) {
  Running& r = *running_;
  while (until.empty() || result_.err.find(until) == std::string::npos) {
    // A console draws as long as it is open: once the program and its standard output have ended,
    // nothing more is to come.
    if (r.console != nullptr && r.exited && r.out.ended) return false;
    if (!r.ReadSome(r.console != nullptr)) return false;
  }
  return true;
}

void Process::Interrupt() {
  if (running_->process && !running_->exited) {
    RunHelper(L"interrupt", running_->id);
  }
}

ProcessResult Process::Finish() {
  Running& r = *running_;
  Read({});
  if (r.console != nullptr) {
    result_.screen = ScreenText(r.screen.get());
    r.screen.Close();
    // Closing waits until the console has drawn its last, which is read meanwhile.
    std::thread closing([console = r.console] { ::ClosePseudoConsole(console); });
    r.console = nullptr;
    while (r.ReadSome(false)) {
    }
    closing.join();
  }
  if (r.process) {
    ::WaitForSingleObject(r.process.get(), INFINITE);
    r.exited = true;
    DWORD code = 0;
    if (::GetExitCodeProcess(r.process.get(), &code)) result_.exit_code = static_cast<int>(code);
  }
  return std::move(result_);
}

}  // namespace recipe::test
