#include "engine/conversion_run.hpp"

#include "engine/code_page.hpp"
#include "engine/engine_error.hpp"
#include "engine/files.hpp"
#include "engine/item_table.hpp"
#include "engine/name_list.hpp"
#include "engine/recipe_line.hpp"
#include "engine/run_host.hpp"
#include "engine/source_conversion.hpp"
#include "engine/text.hpp"
#include "engine/time_text.hpp"

#include <cstdint>
#include <new>
#include <string>
#include <utility>

namespace recipe {
namespace {

std::u32string TimeLine(std::u32string_view what) {
  return std::u32string(what) + TimeText() + U"\r\n";
}

// Steps from opening the source to replacing the destination. Returns false when the run stopped
// with a box of its own.
bool ConvertFile(RunHost& host, const ItemTable& table, const CodePage& code_page,
                 FileSystem& files, const RunOptions& options, const std::u32string& source_path,
                 ConvertedSource& converted, bool& replaced) {
  InputFile source = InputFile::Open(source_path, code_page, files);
  host.AppendLog(U"File opened: " + source_path + U" (" + NumberText(OpenFileLength(source)) +
                 U" bytes)\r\n");
  host.AppendLog(TimeLine(U"Conversion start: "));

  const std::u32string dest_path = host.DestPath();
  const char32_t* clash = nullptr;
  if (SameFile(dest_path, source_path, files)) {
    clash = U"The destination file is the same as the source file.";
  } else if (SameFile(dest_path, host.DataFilePath(), files)) {
    clash = U"The destination file is the same as the item data file.";
  }
  if (clash != nullptr) {
    host.ShowMessage(clash, kErrorTitle, MessageStyle::kCritical);
    return false;
  }
  OutputFile destination = OutputFile::Create(dest_path, code_page, files);

  const EncodedItemNames names(table, code_page);
  const int threads = options.threads > 0 ? options.threads : UsableProcessors();
  ConvertSource(source, destination, names, host, threads, converted);
  if (converted.cancelled) return true;  // the destination is discarded: nothing is replaced
  source.Close();
  host.ReportProgress(
      {source.Length(), source.Length(), static_cast<std::int64_t>(converted.names.Size())});
  if (host.CancelRequested()) {
    converted.cancelled = true;
    return true;
  }
  // A run that converted nothing but skipped lines leaves the old destination as it was: the
  // source is most likely not a recipe file at all.
  if (converted.names.Empty() && converted.skipped > 0) {
    host.AppendLog(TimeLine(U"Conversion finished: "));
    return true;
  }
  // The sync takes a while with a large file: a wish to stop that came meanwhile is heeded. Past
  // this point the run completes.
  destination.PrepareReplace();
  if (host.CancelRequested()) {
    converted.cancelled = true;
    return true;
  }
  host.AppendLog(TimeLine(U"Conversion finished: "));
  host.ReplacingDestination();
  const SystemError unsynced = destination.Replace();
  replaced = true;
  if (unsynced != 0) {
    host.AppendLog(U"Warning: the folder of " + dest_path + U" could not be synced (" +
                   files.ErrorText(unsynced) + U"): the new file may not survive a power loss\r\n");
  }
  return true;
}

}  // namespace

RunSummary ConversionRun(RunHost& host, ItemTable& table, FileSystem& files,
                         const CodePage& code_page, const RunOptions& options) {
  RunSummary summary;
  ConvertedSource counts;
  bool replaced = false;
  try {
    if (LoadItems(host, table, code_page, files, &summary.items_not_loaded) !=
        LoadOutcome::kLoaded) {
      return summary;
    }
    const std::u32string source_path = host.SourcePath();
    if (!FileExists(source_path, files)) {
      host.ShowMessage(kNotFoundText, kErrorTitle, MessageStyle::kCritical);
      return summary;
    }
    if (!ConvertFile(host, table, code_page, files, options, source_path, counts, replaced)) {
      return summary;
    }
  } catch (const FileError& error) {
    host.ShowMessage(error.BoxText(), kErrorTitle, MessageStyle::kCritical);
    return summary;
  } catch (const std::bad_alloc&) {
    // The files of the run are closed by now, the temporary one removed; the names go too.
    counts = ConvertedSource();
    host.ShowMessage(kOutOfMemoryText, kErrorTitle, MessageStyle::kCritical);
    return summary;
  }

  summary.converted = static_cast<std::int64_t>(counts.names.Size());
  summary.skipped = counts.skipped;
  if (counts.cancelled) {
    host.AppendLog(TimeLine(U"Conversion cancelled: "));
    summary.ending = RunSummary::Ending::kCancelled;
    summary.converted = 0;
    return summary;
  }
  const bool converted_none = counts.names.Empty();
  summary.ending = RunSummary::Ending::kFinished;
  summary.replaced = replaced;
  // Names are listed only once their lines are safely in the destination.
  host.AppendRecipes(std::move(counts.names));

  std::u32string text = U"Converted " + NumberText(host.RecipeCount()) + U" Recipes.";
  MessageStyle style = MessageStyle::kInformation;
  if (counts.skipped > 0) {
    text += U"\nLines not converted: " + NumberText(counts.skipped) + U" (see Status).";
    if (converted_none) text += U"\nThe destination file was not changed.";
    style = MessageStyle::kExclamation;
  }
  host.ShowMessage(text, kProductTitle, style);
  return summary;
}

}  // namespace recipe
