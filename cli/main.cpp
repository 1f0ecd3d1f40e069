// recipe-convert: one conversion run from the command line, for scripts, servers and CI.

#include "cli/command_line.hpp"
#include "cli/console.hpp"
#include "engine/platform.hpp"

#include <clocale>
#include <cstdio>
#include <new>

int main(int argc, char** argv) {
  // Before anything is opened, the locale's files included: nowhere to say it when it fails.
  if (!recipe::PrepareProcess()) return recipe::cli::kExitStopped;
  try {
    // The locale's code page for arguments, paths and messages, its time format for the log.
    std::setlocale(LC_ALL, "");
    const auto console = recipe::cli::OpenConsole(argc, argv);
    return recipe::cli::RunCommandLine(*console);
  } catch (const std::bad_alloc&) {
    // A run that runs out of memory says so itself; this is what is left before and after it.
    std::fputs("recipe-convert: Out of memory\n", stderr);
    return recipe::cli::kExitStopped;
  }
}
