#pragma once

// recipe-convert from its arguments to its exit status: parse the options, answer --help and
// --version, then make one conversion run, the window's GO! with a fresh item table, through the
// console observer, and put the --log file in place. The exit status says how the run ended.

#include "cli/console.hpp"
#include "engine/conversion_run.hpp"
#include "engine/file_system.hpp"

namespace recipe::cli {

inline constexpr int kExitConverted = 0;    // every line converted
inline constexpr int kExitSkipped = 1;      // the run finished, but lines were skipped
inline constexpr int kExitUsage = 2;        // the command line is wrong: nothing was run
inline constexpr int kExitStopped = 3;      // a file failed or was refused: nothing was replaced
inline constexpr int kExitLogLost = 4;      // the destination was replaced; the log was not written
inline constexpr int kExitCancelled = 130;  // Ctrl+C, as a shell reports SIGINT

int ExitStatus(const RunOutcome& outcome);

// files: the system's, or a stand-in of the tests.
int RunCommandLine(Console& console, FileSystem& files = FileSystem::Real());

}  // namespace recipe::cli
