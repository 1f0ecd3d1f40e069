#include "cli/command_line.hpp"

#include "cli/check_file_system.hpp"
#include "cli/console_observer.hpp"
#include "cli/options.hpp"
#include "cli/standard_streams.hpp"
#include "engine/code_page.hpp"
#include "engine/engine_error.hpp"
#include "engine/file_system.hpp"
#include "engine/files.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace recipe::cli {
namespace {

constexpr std::u32string_view kHint = U"Try 'recipe-convert --help' for more information.\n";

void ShowError(Console& console, std::u32string_view text) {
  std::u32string line = std::u32string(kProgramName) + U": ";
  AppendShown(line, text, console.ErrorIsTerminal());
  console.WriteError(line + U"\n");
}

// The log file must not take the place of one of the run's files, even of a destination that
// does not exist yet.
std::u32string LogClash(const std::u32string& log_path, const Options& options, FileSystem& files) {
  if (SamePlace(log_path, options.source_path, files)) {
    return U"The log file is the same as the source file.";
  }
  if (SamePlace(log_path, options.data_file_path, files)) {
    return U"The log file is the same as the item data file.";
  }
  if (SamePlace(log_path, options.dest_path, files)) {
    return U"The log file is the same as the destination file.";
  }
  return {};
}

// Puts the log in place once the run has returned: the error line of a run that stopped ends it.
// The exit status of the whole: the run's, 3 when the log failed while nothing was replaced, 4
// when the destination was replaced but the log could not be.
int FinishLog(Console& console, OutputFile& log_file, const ConsoleObserver& observer,
              const CodePage& code_page, const RunOutcome& outcome, int status,
              const FileSystem& files) {
  if (observer.LogFailed()) return outcome.replaced ? kExitLogLost : kExitStopped;
  try {
    if (!observer.ErrorLine().empty()) {
      log_file.WriteLines(ShownBytes(code_page, observer.ErrorLine() + U"\r\n"));
    }
    if (const SystemError unsynced = log_file.Commit(); unsynced != 0) {
      ShowError(console, U"Warning: the folder of " + log_file.Path() + U" could not be synced (" +
                             files.ErrorText(unsynced) +
                             U"): the log may not survive a power loss");
    }
  } catch (const FileError& error) {
    ShowError(console, error.BoxText());
    return outcome.replaced ? kExitLogLost : kExitStopped;
  }
  return status;
}

}  // namespace

int ExitStatus(const RunOutcome& outcome) {
  switch (outcome.ending) {
    case RunOutcome::Ending::kFinished:
      return outcome.skipped > 0 || outcome.items_not_loaded > 0 ? kExitSkipped : kExitConverted;
    case RunOutcome::Ending::kCancelled:
      return kExitCancelled;
    case RunOutcome::Ending::kFailed:
      break;
  }
  // Only the log of the command line can fail once the destination is in place.
  return outcome.replaced ? kExitLogLost : kExitStopped;
}

int RunCommandLine(Console& console, FileSystem& system_files) {
  const ParsedArguments parsed = ParseArguments(console.Arguments(), console.ArgumentCodePage());
  if (parsed.outcome == ParsedArguments::Outcome::kAnswer) {
    console.WriteOutput(parsed.text);
    return kExitConverted;
  }
  if (parsed.outcome == ParsedArguments::Outcome::kUsageError) {
    ShowError(console, parsed.text);
    console.WriteError(kHint);
    return kExitUsage;
  }
  const Options& options = parsed.options;
  const CodePage code_page = options.code_page ? *options.code_page : CodePage::System();
  // Before anything is opened: the engine leaves SIGINT to a program that handles it.
  console.CatchInterrupt();

  // "-" is standard input or output; --check writes nothing but the log.
  StandardStreamsFileSystem streams(system_files, console.StandardInput(),
                                    console.StandardOutput());
  CheckFileSystem check(streams);
  FileSystem& files = options.check ? static_cast<FileSystem&>(check) : streams;

  // The log's temporary file is made first, so that a log that cannot be written stops the run
  // before it has replaced anything.
  std::optional<OutputFile> log_file;
  if (options.log_path) {
    if (const std::u32string clash = LogClash(*options.log_path, options, streams);
        !clash.empty()) {
      ShowError(console, clash);
      return kExitStopped;
    }
    try {
      log_file.emplace(OutputFile::Create(*options.log_path, code_page, streams));
    } catch (const FileError& error) {
      ShowError(console, error.BoxText());
      return kExitStopped;
    }
  }

  ConsoleObserver::Settings settings;
  settings.quiet = options.quiet;
  settings.log_file = log_file ? &*log_file : nullptr;
  ConsoleObserver observer(console, settings, code_page);

  RunRequest request;
  request.data_file_path = options.data_file_path;
  request.source_path = options.source_path;
  request.dest_path = options.dest_path;
  request.code_page = code_page;
  request.files = &files;
  // The command line shows the count of recipes, never their list.
  request.keep_names = false;
  // Quiet shows only the lines of lines skipped and items not loaded; a log file takes them all.
  request.log_names = !options.quiet || log_file.has_value();
  const RunOutcome outcome = ConversionRun(request, observer);
  observer.Finish(outcome);
  const int status = ExitStatus(outcome);
  return log_file ? FinishLog(console, *log_file, observer, code_page, outcome, status, streams)
                  : status;
}

}  // namespace recipe::cli
