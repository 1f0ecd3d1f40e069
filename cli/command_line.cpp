#include "cli/command_line.hpp"

#include "cli/check_file_system.hpp"
#include "cli/console_host.hpp"
#include "cli/options.hpp"
#include "engine/code_page.hpp"
#include "engine/engine_error.hpp"
#include "engine/file_system.hpp"
#include "engine/files.hpp"
#include "engine/item_table.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace recipe::cli {
namespace {

constexpr std::u32string_view kHint = U"Try 'recipe-convert --help' for more information.\n";

void ShowError(Console& console, std::u32string_view text) {
  console.WriteError(std::u32string(kProgramName) + U": " + std::u32string(text) + U"\n");
}

// The log file must not take the place of one of the run's files, even of a destination that
// does not exist yet.
std::u32string LogClash(const std::u32string& log_path, const ConsoleHost& host) {
  FileSystem& files = FileSystem::Real();
  if (SamePlace(log_path, host.SourcePath(), files)) {
    return U"The log file is the same as the source file.";
  }
  if (SamePlace(log_path, host.DataFilePath(), files)) {
    return U"The log file is the same as the item data file.";
  }
  if (SamePlace(log_path, host.DestPath(), files)) {
    return U"The log file is the same as the destination file.";
  }
  return {};
}

// Writes the log, whose lines end in CR LF already.
void WriteLog(OutputFile& file, std::string_view bytes) {
  file.WriteLines(bytes);
  file.Commit();
}

}  // namespace

int ExitStatus(const RunSummary& summary) {
  switch (summary.ending) {
    case RunSummary::Ending::kFinished:
      return summary.skipped > 0 ? kExitSkipped : kExitConverted;
    case RunSummary::Ending::kCancelled:
      return kExitCancelled;
    case RunSummary::Ending::kStopped:
      break;
  }
  return kExitStopped;
}

int RunCommandLine(Console& console) {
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

  ConsoleHost::Settings settings;
  settings.data_file_path = options.data_file_path;
  settings.source_path = options.source_path;
  settings.dest_path = options.dest_path;
  settings.quiet = options.quiet;
  settings.keep_log = options.log_path.has_value();
  ConsoleHost host(console, settings, code_page);

  // The log's temporary file is made first, so that a log that cannot be written stops the run
  // before it has replaced anything.
  std::optional<OutputFile> log_file;
  if (options.log_path) {
    if (const std::u32string clash = LogClash(*options.log_path, host); !clash.empty()) {
      ShowError(console, clash);
      return kExitStopped;
    }
    try {
      log_file.emplace(OutputFile::Create(*options.log_path, code_page, FileSystem::Real()));
    } catch (const FileError& error) {
      ShowError(console, error.BoxText());
      return kExitStopped;
    }
  }

  const auto table = std::make_unique<ItemTable>();
  CheckFileSystem check;
  FileSystem& files = options.check ? check : FileSystem::Real();
  const RunSummary summary = ConversionRun(host, *table, files, code_page);
  host.Finish();
  int status = ExitStatus(summary);

  if (log_file) {
    try {
      WriteLog(*log_file, host.LogBytes());
    } catch (const FileError& error) {
      ShowError(console, error.BoxText());
      status = kExitStopped;
    }
  }
  return status;
}

}  // namespace recipe::cli
