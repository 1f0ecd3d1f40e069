// peak_memory REPORT PROGRAM [ARGUMENTS...]: runs the program as a child of this small process,
// with the same standard streams, and writes the largest resident set it reached, in KiB, to the
// file REPORT. A child forked from a large process (a benchmark holding its data) would count that
// process's pages as its own; a child of this one starts from a few hundred KiB. Exits with the
// program's status, or 128 plus the signal that ended it.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: peak_memory REPORT PROGRAM [ARGUMENTS...]\n", stderr);
    return 2;
  }
  const pid_t child = ::fork();
  if (child < 0) return 127;
  if (child == 0) {
    ::execv(argv[2], argv + 2);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 127;
  }
  if (std::FILE* report = std::fopen(argv[1], "w")) {
    std::fprintf(report, "%ld\n", usage.ru_maxrss);
    std::fclose(report);
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
