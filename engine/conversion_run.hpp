#pragma once

// The conversion run, the work behind "&GO!": a request in, events out, an outcome back. The run
// loads the item table from the item data file, opens the source, logs its size and the start
// time, converts every non-empty item of the source into one destination line, logs the finishing
// time and replaces the destination. A line that cannot be converted is skipped with one log line;
// a file that cannot be opened, read or written stops the run and leaves the old destination
// exactly as it was, and so does running out of memory. The run shows nothing itself: it hands
// its log lines and its progress to an observer, asks it whether to stop, and reports how it ended
// in a RunOutcome, which whoever shows the run puts into words.

#include "engine/code_page.hpp"
#include "engine/file_system.hpp"
#include "engine/name_list.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace recipe {

// What a run is asked to do, taken when the user asks for it.
struct RunRequest {
  std::u32string data_file_path;
  std::u32string source_path;
  std::u32string dest_path;
  CodePage code_page = CodePage::System();
  FileSystem* files = &FileSystem::Real();
  // Threads that convert lines: 0 for as many as the process has processors (three at most are
  // started), 1 for none but the run's own. The result is the same for any number.
  int threads = 0;
  // Whether the outcome lists the names of the recipes converted. A caller that shows no list
  // (the command line) asks for the count alone, and the run's memory then does not grow with the
  // source.
  bool keep_names = true;
  // Whether the log has the lines of the names a converted line leaves unresolved ("No name for
  // item", "ID ... not found for", "Empty material for", "Empty npc_fee for"). A caller that shows
  // none of them (the command line with --quiet and no log file) leaves them out, and the run
  // spares writing them; the lines of lines skipped and items not loaded are logged either way.
  bool log_names = true;
};

// How far a conversion has come: bytes of the source read, of its size when it was opened, and
// recipes converted so far in this run.
struct RunProgress {
  std::int64_t bytes_read = 0;
  std::int64_t bytes_total = 0;
  std::int64_t recipes = 0;
};

// How the log lines that report an error begin: a source line skipped ("Recipe line N not
// converted: REASON") and an item line not loaded ("Item line N not loaded: REASON").
inline constexpr std::u32string_view kSkippedLineStart = U"Recipe line ";
inline constexpr std::u32string_view kItemNotLoadedStart = U"Item line ";

// What a run tells while it goes on, all on the thread that called ConversionRun. An observer that
// writes the log to a file of its own may throw FileError from ItemsLoaded, Logged and Replacing:
// the run then stops with that failure and replaces nothing.
class RunObserver {
 public:
  virtual ~RunObserver() = default;

  // The item data file is loaded: the log starts afresh with these lines (the count, then a line
  // for each item that could not be stored). Each text is one or more whole lines ending in CR LF.
  virtual void ItemsLoaded(std::u32string_view log) = 0;
  // More lines of the log.
  virtual void Logged(std::u32string_view lines) = 0;
  // Now and then while the source is converted (every few thousand lines, and once at the end).
  virtual void Progressed(const RunProgress& /*progress*/) {}
  // Asked as often, and once more just before the destination is replaced: true stops the run.
  // The old destination stays as it was, no temporary file is left, and the log ends with
  // "Conversion cancelled: " and the time.
  virtual bool StopRequested() { return false; }
  // The new destination is written, synced and named, and its last log line is logged: it is
  // about to replace the old one, and from here on the run completes whatever is asked.
  virtual void Replacing() {}
};

// Why a run stopped.
struct RunFailure {
  enum class File {
    kItems,  // the item data file
    kSource,
    kDestination,
    kOther,  // a file of the observer's own (the command line's log)
  };
  enum class Kind {
    kNotFound,    // no regular file at the path
    kCannotOpen,  // reason says why
    kCannotRead,
    kCannotWrite,
    kIsTheSource,    // the destination is the source file
    kIsTheItemFile,  // the destination is the item data file
    kOutOfMemory,
  };
  File file = File::kItems;
  Kind kind = Kind::kNotFound;
  std::u32string path;    // as the request spelt it
  std::u32string reason;  // the system's words, or the engine's; empty where the kind says all
};

struct RunOutcome {
  enum class Ending {
    kFinished,   // the source was converted; replaced says whether the destination took it
    kFailed,     // failure says why; nothing was replaced, unless replaced says so (the
                 // observer's own log failed once the destination stood in its place)
    kCancelled,  // the observer asked to stop; nothing was replaced
  };
  Ending ending = Ending::kFailed;
  RunFailure failure;
  // The names of the recipes converted, in source order; empty unless the run finished and the
  // request kept them.
  NameList names;
  std::int64_t converted = 0;
  std::int64_t skipped = 0;           // lines that could not be converted
  std::int64_t items_not_loaded = 0;  // item lines that could not be stored
  bool replaced = false;              // the destination now holds the converted lines
};

RunOutcome ConversionRun(const RunRequest& request, RunObserver& observer);

}  // namespace recipe
