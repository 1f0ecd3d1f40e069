// Child processes on POSIX systems: fork and execve, pipes for standard output and standard
// error, or a pseudo-terminal (openpty) in place of the latter; poll reads both so that neither
// can fill up and stall the program.

#include "tests/support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace recipe::test {
namespace {

std::vector<std::string> Environment(const ProcessSetup& setup) {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view entry = *variable;
    bool replaced = false;
    for (const auto& [name, value] : setup.environment) {
      // The '=' must follow at once: a change to PATH replaces "PATH=/bin" but not "PATHS=x".
      replaced = replaced || (entry.size() > name.size() && entry.substr(0, name.size()) == name &&
                              entry[name.size()] == '=');
    }
    if (!replaced) variables.emplace_back(entry);
  }
  for (const auto& [name, value] : setup.environment) {
    if (value) variables.push_back(name + "=" + *value);
  }
  return variables;
}

// The pointers lead into the strings themselves, so texts must stay alive and unchanged until
// execve has used them. The null marks the end of the array for execve.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

[[noreturn]] void Fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

struct Process::Running {
  // Back to -1 once Finish has reaped the child, so that an ID the system may reuse is not
  // signalled.
  pid_t pid = -1;
  int out = -1;  // our ends; -1 once the stream has ended
  int err = -1;
  bool keep_error = true;
};

Process::Process(const ProcessSetup& setup) : running_(std::make_unique<Running>()) {
  running_->keep_error = setup.keep_error;
  std::vector<std::string> arguments{setup.program.string()};
  arguments.insert(arguments.end(), setup.arguments.begin(), setup.arguments.end());
  // Built before fork, because the child must not allocate: another thread may have held the
  // heap's lock at that moment.
  std::vector<std::string> environment = Environment(setup);
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);
  const std::string folder = setup.working_directory.string();

  int out[2];
  int err[2];  // read end, write end
  if (::pipe2(out, O_CLOEXEC) != 0) Fail("pipe");
  if (setup.error_to_terminal) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(setup.terminal_columns);
    size.ws_row = 24;
    // openpty gives the master side first, which is our end, then the side that becomes the
    // child's standard error.
    if (::openpty(&err[0], &err[1], nullptr, nullptr, &size) != 0) Fail("openpty");
    ::fcntl(err[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(err[1], F_SETFD, FD_CLOEXEC);
  } else if (::pipe2(err, O_CLOEXEC) != 0) {
    Fail("pipe");
  }
  // Opened before the child changes folder, so a relative input path counts from the caller's
  // folder.
  const int nothing =
      ::open(setup.input.empty() ? "/dev/null" : setup.input.c_str(), O_RDONLY | O_CLOEXEC);
  if (nothing < 0) Fail("open");

  const pid_t pid = ::fork();
  if (pid < 0) Fail("fork");
  // dup2 clears close-on-exec on its copies, so descriptors 0 to 2 outlive execve while the
  // originals close. A failure in here reaches the caller as exit code 127.
  if (pid == 0) {
    // Only async-signal-safe calls from here to execve.
    if ((!folder.empty() && ::chdir(folder.c_str()) != 0) || ::dup2(nothing, 0) < 0 ||
        ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0) {
      ::_exit(127);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(nothing);
  ::close(out[1]);
  ::close(err[1]);
  // Our copies of the write ends had to be closed first, or the streams would not end when the
  // program does.
  running_->pid = pid;
  running_->out = out[0];
  running_->err = err[0];
}

Process::~Process() {
  if (running_->pid > 0) {
    ::kill(running_->pid, SIGKILL);
    ::waitpid(running_->pid, nullptr, 0);
  }
  for (const int fd : {running_->out, running_->err}) {
    if (fd >= 0) ::close(fd);
  }
}

bool Process::ReadErrorUntil(std::string_view text) { return Read(text); }

bool Process::Read(std::string_view until) {
  Running& r = *running_;
  // The whole text is searched each time, since a match may be split between two reads. With
  // keep_error off nothing is stored, so a non-empty until is not found and both streams are read
  // to their ends.
  while (until.empty() || result_.err.find(until) == std::string::npos) {
    if (r.out < 0 && r.err < 0) return false;
    // poll skips negative descriptors and leaves their revents 0, so an ended stream drops out by
    // itself.
    pollfd watched[2] = {{r.out, POLLIN, 0}, {r.err, POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      Fail("poll");
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up or error also leads to a read, which takes what is left or finds the end.
      if (watched[i].revents == 0) continue;
      int& fd = i == 0 ? r.out : r.err;
      char buffer[1 << 16];
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      // A terminal whose other side is closed reads as EIO: its end.
      if (got <= 0) {
        ::close(fd);
        fd = -1;
        continue;
      }
      if (i == 0) {
        result_.out.append(buffer, static_cast<std::size_t>(got));
      } else if (r.keep_error) {
        result_.err.append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
  return true;
}

void Process::Interrupt() {
  // The check matters: kill with -1 would signal every process the caller may signal.
  if (running_->pid > 0) ::kill(running_->pid, SIGINT);
}

ProcessResult Process::Finish() {
  // Reading comes before waiting: a program blocked on a full pipe would not end.
  Read({});
  if (running_->pid > 0) {
    int status = 0;
    while (::waitpid(running_->pid, &status, 0) < 0 && errno == EINTR) {
    }
    running_->pid = -1;
    if (WIFEXITED(status)) result_.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
  }
  return std::move(result_);
}

}  // namespace recipe::test
