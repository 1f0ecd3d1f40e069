#pragma once

// The boundary between a conversion run and whatever shows it. The run reads the three path texts,
// replaces or appends to the status log, hands over the names of the recipes it converted and reads
// how many the list holds, and shows modal messages. The window implements this with its controls;
// tests and benchmarks use RecordingHost.

#include "engine/name_list.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace recipe {

// The paths the window starts with: bare names, so they name files in the working directory.
inline constexpr std::u32string_view kDefaultDataFilePath = U"item_pch.txt";
inline constexpr std::u32string_view kDefaultSourcePath = U"recipe_client.txt";
inline constexpr std::u32string_view kDefaultDestPath = U"recipe.txt";

// The icon of a message box, by its classic style number.
enum class MessageStyle : int { kCritical = 16, kExclamation = 48, kInformation = 64 };

inline constexpr std::u32string_view kErrorTitle = U"Error";
inline constexpr std::u32string_view kProductTitle = U"Tarvek Recipe Converter";
inline constexpr std::u32string_view kNotFoundText = U"DataFile not found.";
inline constexpr std::u32string_view kOutOfMemoryText = U"Out of memory";

// How far a conversion has come: bytes of the source read, of its size when it was opened, and
// recipes converted so far in this run.
struct RunProgress {
  std::int64_t bytes_read = 0;
  std::int64_t bytes_total = 0;
  std::int64_t recipes = 0;
};

class RunHost {
 public:
  virtual ~RunHost() = default;

  virtual std::u32string DataFilePath() const = 0;
  virtual std::u32string SourcePath() const = 0;
  virtual std::u32string DestPath() const = 0;

  // The status log: text is one or more whole lines, each ending in CR LF. A host that writes the
  // log to a file may throw FileError from these and from ReplacingDestination: the run then stops
  // with that error's box and replaces nothing.
  virtual void ReplaceLog(std::u32string_view text) = 0;
  virtual void AppendLog(std::u32string_view text) = 0;

  // Adds the names at the end of the recipe list, in their order; the host may take their storage.
  virtual void AppendRecipes(NameList&& names) = 0;
  virtual std::int64_t RecipeCount() const = 0;

  // A modal message with an OK button; returns when it is closed.
  virtual void ShowMessage(std::u32string_view text, std::u32string_view title,
                           MessageStyle style) = 0;

  // Called now and then while the source is converted (every few thousand lines, and once at
  // the end), from the run's own thread; a host that shows no progress ignores it.
  virtual void ReportProgress(const RunProgress& /*progress*/) {}
  // Asked as often, and once more just before the destination is replaced: true stops the run. The
  // old destination stays as it was, no temporary file is left, no names are added, and the log
  // ends with "Conversion cancelled: " and the time, with no box.
  virtual bool CancelRequested() { return false; }
  // Called once the new destination is written, synced and named, and its last log line is logged,
  // just before it replaces the old one: from here on the run completes whatever is asked.
  virtual void ReplacingDestination() {}
};

}  // namespace recipe
