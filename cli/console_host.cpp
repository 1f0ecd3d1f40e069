#include "cli/console_host.hpp"

#include "cli/progress_line.hpp"
#include "engine/engine_error.hpp"
#include "engine/text.hpp"

#include <utility>

namespace recipe::cli {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kProgressAfter{500};
constexpr milliseconds kProgressEvery{100};
// Log text held back longer than this is written at once, however long the next report takes.
constexpr std::size_t kPendingMost = std::size_t{64} << 10;

// Log lines end in CR LF; a terminal's end in LF.
void AppendTerminalText(std::u32string& out, std::u32string_view text, bool escape) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find(U"\r\n", at);
    if (end == std::u32string_view::npos) {
      AppendShown(out, text.substr(at), escape);
      return;
    }
    AppendShown(out, text.substr(at, end - at), escape);
    out += U'\n';
    at = end + 2;
  }
}

}  // namespace

ConsoleHost::ConsoleHost(Console& console, Settings settings, const CodePage& log_code_page,
                         Clock clock)
    : console_(console),
      settings_(std::move(settings)),
      log_code_page_(log_code_page),
      clock_(std::move(clock)),
      start_(clock_()),
      show_progress_(console.ErrorIsTerminal() && !settings_.quiet),
      escape_(console.ErrorIsTerminal()) {}

void ConsoleHost::ReplaceLog(std::u32string_view text) {
  log_replaced_ = true;
  // A terminal cannot take back what it shows: the new text follows what is there.
  AppendLog(text);
}

void ConsoleHost::AppendLog(std::u32string_view text) {
  if (settings_.log_file != nullptr) {
    try {
      settings_.log_file->WriteLines(ShownBytes(log_code_page_, text));
    } catch (const FileError&) {
      log_failed_ = true;  // the run stops with this error
      throw;
    }
  }
  if (settings_.quiet) return;
  AppendTerminalText(pending_, text, escape_);
  if (pending_.size() > kPendingMost) Flush();
}

void ConsoleHost::AppendRecipes(NameList&& names) {
  recipes_ += static_cast<std::int64_t>(names.Size());
}

void ConsoleHost::ShowMessage(std::u32string_view text, std::u32string_view /*title*/,
                              MessageStyle style) {
  // The closing box's words are the window's; the closing text is made from the summary.
  if (style != MessageStyle::kCritical) return;
  error_line_ = std::u32string(kProgramName) + U": " + std::u32string(text);
  // The box does not say which file it missed: before the item load it is the item data file,
  // after it the source.
  if (text == kNotFoundText) {
    error_line_ +=
        U" (" + (log_replaced_ ? settings_.source_path : settings_.data_file_path) + U")";
  }
  AppendTerminalText(pending_, error_line_, escape_);
  pending_ += U'\n';
  FlushAll();
}

void ConsoleHost::ReportProgress(const RunProgress& progress) {
  if (show_progress_) {
    const auto now = clock_();
    if (now - start_ >= kProgressAfter &&
        (status_.empty() || now - status_time_ >= kProgressEvery)) {
      status_ = ProgressLine(progress, std::chrono::duration<double>(now - start_).count());
      status_time_ = now;
      status_changed_ = true;
    }
  }
  Flush();
}

void ConsoleHost::ReplacingDestination() {
  if (settings_.log_file == nullptr) return;
  try {
    settings_.log_file->PrepareReplace();
  } catch (const FileError&) {
    log_failed_ = true;
    throw;
  }
}

void ConsoleHost::Finish(const RunSummary& summary) {
  const bool clean = summary.skipped == 0 && summary.items_not_loaded == 0;
  if (summary.ending == RunSummary::Ending::kFinished && !(settings_.quiet && clean)) {
    std::u32string text = U"Converted " + NumberText(recipes_) + U" Recipes.";
    if (summary.skipped > 0) {
      text += U"\nLines not converted: " + NumberText(summary.skipped) + U" (see the log).";
      if (summary.converted == 0) text += U"\nThe destination file was not changed.";
    }
    if (summary.items_not_loaded > 0) {
      text +=
          U"\nItem lines not loaded: " + NumberText(summary.items_not_loaded) + U" (see the log).";
    }
    AppendTerminalText(pending_, text, escape_);
    pending_ += U'\n';
  }
  FlushAll();
}

void ConsoleHost::FlushAll() {
  if (!status_.empty()) {
    status_.clear();
    status_changed_ = true;
  }
  Flush();
}

void ConsoleHost::Flush() {
  if (pending_.empty() && !status_changed_) return;
  console_.WriteError(pending_, status_);
  pending_.clear();
  status_changed_ = false;
}

}  // namespace recipe::cli
