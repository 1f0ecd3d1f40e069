// recipe-convert: one conversion run from the command line, for scripts, servers and CI.

#include "cli/command_line.hpp"
#include "cli/console.hpp"

#include <clocale>

int main(int argc, char** argv) {
  // The locale's code page for arguments, paths and messages, its time format for the log.
  std::setlocale(LC_ALL, "");
  const auto console = recipe::cli::OpenConsole(argc, argv);
  return recipe::cli::RunCommandLine(*console);
}
