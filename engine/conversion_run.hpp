#pragma once

// The conversion run behind the "&GO!" button: load the item table, open the source, log its size
// and the start time, convert every non-empty item of the source into one destination line, hand
// the converted recipes' names to the host, log the finishing time and report the count. A line
// that cannot be converted is skipped with one log line; a file that cannot be opened, read or
// written stops the run with a box and leaves the old destination exactly as it was, and so does
// running out of memory.

#include <cstdint>

namespace recipe {

class CodePage;
class FileSystem;
class ItemTable;
class RunHost;

// How a run ended, for a caller that reports more than the boxes say (the command line's exit
// status).
struct RunSummary {
  enum class Ending {
    kFinished,   // the closing box was shown
    kStopped,    // a file was missing or failed, or the destination was refused: its box was shown
    kCancelled,  // the host asked to stop
  };
  Ending ending = Ending::kStopped;
  std::int64_t converted = 0;
  std::int64_t skipped = 0;
  std::int64_t items_not_loaded = 0;  // item lines that could not be stored
  bool replaced = false;              // the destination now holds the converted lines
};

struct RunOptions {
  // Threads that convert lines: 0 for as many as the process has processors, 1 for none but the
  // caller's. The result is the same for any number.
  int threads = 0;
};

// One run in the code page given, through the file system given: the window passes the system's
// code page and FileSystem::Real().
RunSummary ConversionRun(RunHost& host, ItemTable& table, FileSystem& files,
                         const CodePage& code_page, const RunOptions& options = {});

}  // namespace recipe
