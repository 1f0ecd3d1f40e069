#include "engine/conversion_run.hpp"

#include "engine/engine_error.hpp"
#include "engine/files.hpp"
#include "engine/item_file.hpp"
#include "engine/item_table.hpp"
#include "engine/platform.hpp"
#include "engine/recipe_line.hpp"
#include "engine/source_conversion.hpp"
#include "engine/text.hpp"

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace recipe {
namespace {

std::u32string TimeLine(std::u32string_view what) {
  return std::u32string(what) + TimeText() + U"\r\n";
}

// Ends a run early: the failure that stopped it.
struct Stopped {
  RunFailure failure;
};

[[noreturn]] void Stop(RunFailure::File file, RunFailure::Kind kind, std::u32string path,
                       std::u32string reason = {}) {
  throw Stopped{{file, kind, std::move(path), std::move(reason)}};
}

// The failure a FileError stands for: what could not be done, to which of the request's files.
RunFailure FailureOf(const FileError& error, const RunRequest& request) {
  RunFailure failure;
  failure.path = error.Path();
  failure.reason = error.Reason();
  const auto role = [&](const std::u32string& path, RunFailure::File file) {
    return error.Path() == path ? file : RunFailure::File::kOther;
  };
  switch (error.Operation()) {
    case FileOperation::kWrite:
      failure.kind = RunFailure::Kind::kCannotWrite;
      failure.file = role(request.dest_path, RunFailure::File::kDestination);
      return failure;
    case FileOperation::kOpen:
      failure.kind = RunFailure::Kind::kCannotOpen;
      break;
    case FileOperation::kRead:
      failure.kind = RunFailure::Kind::kCannotRead;
      break;
  }
  failure.file = role(request.source_path, RunFailure::File::kSource);
  if (failure.file == RunFailure::File::kOther) {
    failure.file = role(request.data_file_path, RunFailure::File::kItems);
  }
  return failure;
}

// The steps from the item load to the replacement of the destination; throws Stopped, FileError
// or std::bad_alloc when the run cannot go on.
void ConvertAll(const RunRequest& request, RunObserver& observer, RunOutcome& outcome,
                ConvertedSource& converted) {
  FileSystem& files = *request.files;
  // The run's own table: nothing of an earlier run's items is left in it.
  const auto table = std::make_unique<ItemTable>();
  const ItemLoad load = LoadItems(request.data_file_path, *table, request.code_page, files);
  if (!load.found) {
    Stop(RunFailure::File::kItems, RunFailure::Kind::kNotFound, request.data_file_path);
  }
  outcome.items_not_loaded = load.not_loaded;
  observer.ItemsLoaded(load.log);

  const std::u32string& source_path = request.source_path;
  if (!FileExists(source_path, files)) {
    Stop(RunFailure::File::kSource, RunFailure::Kind::kNotFound, source_path);
  }
  InputFile source = InputFile::Open(source_path, request.code_page, files);
  observer.Logged(U"File opened: " + source_path + U" (" + NumberText(OpenFileLength(source)) +
                  U" bytes)\r\n");
  observer.Logged(TimeLine(U"Conversion start: "));

  const std::u32string& dest_path = request.dest_path;
  if (SameFile(dest_path, source_path, files)) {
    Stop(RunFailure::File::kDestination, RunFailure::Kind::kIsTheSource, dest_path);
  }
  if (SameFile(dest_path, request.data_file_path, files)) {
    Stop(RunFailure::File::kDestination, RunFailure::Kind::kIsTheItemFile, dest_path);
  }
  OutputFile destination = OutputFile::Create(dest_path, request.code_page, files);

  const int threads = request.threads > 0 ? request.threads : UsableProcessors();
  // Writing is the run's own thread's work, and the bound on many processors: the file calls that
  // need not be made there go to a thread of their own where there are processors to spare.
  if (threads > 1) destination.StartHelper();

  const EncodedItemNames names(*table, request.code_page);
  ConvertSource(
      source, destination, names, observer,
      {.threads = threads, .keep_names = request.keep_names, .log_names = request.log_names},
      converted);
  destination.StopHelper();
  if (converted.cancelled) return;  // the destination is discarded: nothing is replaced
  source.Close();
  observer.Progressed({source.Length(), source.Length(), converted.converted});
  if (observer.StopRequested()) {
    converted.cancelled = true;
    return;
  }
  // A run that converted nothing but skipped lines leaves the old destination as it was: the
  // source is most likely not a recipe file at all.
  if (converted.converted == 0 && converted.skipped > 0) {
    observer.Logged(TimeLine(U"Conversion finished: "));
    return;
  }
  // The sync takes a while with a large file: a wish to stop that came meanwhile is heeded. Past
  // this point the run completes.
  destination.PrepareReplace();
  if (observer.StopRequested()) {
    converted.cancelled = true;
    return;
  }
  observer.Logged(TimeLine(U"Conversion finished: "));
  observer.Replacing();
  const SystemError unsynced = destination.Replace();
  outcome.replaced = true;
  if (unsynced != 0) {
    observer.Logged(U"Warning: the folder of " + dest_path + U" could not be synced (" +
                    files.ErrorText(unsynced) +
                    U"): the new file may not survive a power loss\r\n");
  }
}

}  // namespace

RunOutcome ConversionRun(const RunRequest& request, RunObserver& observer) {
  RunOutcome outcome;
  ConvertedSource converted;
  try {
    ConvertAll(request, observer, outcome, converted);
  } catch (const Stopped& stopped) {
    outcome.failure = stopped.failure;
    return outcome;
  } catch (const FileError& error) {
    outcome.failure = FailureOf(error, request);
    return outcome;
  } catch (const std::bad_alloc&) {
    // The files of the run are closed by now, the temporary one removed; the names go too.
    converted = ConvertedSource();
    outcome.failure = {RunFailure::File::kOther, RunFailure::Kind::kOutOfMemory, {}, {}};
    return outcome;
  }
  outcome.skipped = converted.skipped;
  if (converted.cancelled) {
    observer.Logged(TimeLine(U"Conversion cancelled: "));
    outcome.ending = RunOutcome::Ending::kCancelled;
    return outcome;
  }
  outcome.ending = RunOutcome::Ending::kFinished;
  outcome.converted = converted.converted;
  outcome.names = std::move(converted.names);
  return outcome;
}

}  // namespace recipe
