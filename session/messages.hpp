#pragma once

// Every word a box says, once, for every front end: the text, title and severity of the box that
// ends a run, made from how the run ended. Each toolkit maps the severity to its own icons; the
// command line prints the text.

#include "engine/conversion_run.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace recipe {

inline constexpr std::u32string_view kProductTitle = U"Tarvek Recipe Converter";
inline constexpr std::u32string_view kErrorTitle = U"Error";
inline constexpr std::u32string_view kNotFoundText = U"DataFile not found.";

enum class Severity { kError, kWarning, kInformation };

struct Message {
  std::u32string text;  // lines broken with '\n'
  std::u32string_view title;
  Severity severity = Severity::kInformation;
};

// Where the closing text sends a reader for the lines skipped: the window's Status box, or the
// log of the command line, whose closing text also counts the item lines not loaded.
enum class LogPlace { kStatusBox, kLog };

// The box of a run that failed: "DataFile not found." (for either input), "Cannot open PATH:
// reason", "The destination file is the same as the source file.", "Out of memory", ...
Message FailureMessage(const RunFailure& failure);

// The closing text of a finished run: "Converted " + the number of names listed + " Recipes.",
// and the lines skipped, when there were any.
std::u32string ClosingText(const RunOutcome& outcome, std::int64_t listed, LogPlace place);
// The window's closing box: that text, the product title, a warning when lines were skipped.
Message ClosingMessage(const RunOutcome& outcome, std::int64_t listed);

}  // namespace recipe
