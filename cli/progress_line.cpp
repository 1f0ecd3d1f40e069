/*
 * Builds the line from left to right, share, recipes, pace and time left, leaving out a part whose
 * figures would divide by zero or make no sense.
 */
#include "cli/progress_line.hpp"

#include "engine/text.hpp"

#include <cmath>
#include <cstdint>

namespace recipe::cli {
namespace {

// M:SS, or H:MM:SS from an hour on.
void AppendDuration(std::u32string& out, std::int64_t seconds) {
  // Right for 0 to 99 only; the callers pass remainders of 60.
  auto two_digits = [&out](std::int64_t n) {
    out += static_cast<char32_t>(U'0' + n / 10);
    out += static_cast<char32_t>(U'0' + n % 10);
  };
  // 3725 seconds give 1, 62 % 60 = 2 and 5, so 1:02:05; 125 give 2:05.
  if (seconds >= 3600) {
    AppendNumber(out, seconds / 3600);
    out += U':';
    two_digits(seconds / 60 % 60);
  } else {
    AppendNumber(out, seconds / 60);
  }
  out += U':';
  two_digits(seconds % 60);
}

}  // namespace

std::u32string ProgressLine(const RunProgress& progress, double seconds) {
  std::u32string line;
  // Standard input has no size beforehand: more is read than it had, and no share is shown.
  if (progress.bytes_read <= progress.bytes_total || progress.bytes_read == 0) {
    // Multiplying first keeps the integer share: 999 of 1000 bytes give 99. A total of zero is not
    // divided by.
    const std::int64_t percent =
        progress.bytes_total > 0 ? progress.bytes_read * 100 / progress.bytes_total : 100;
    line = NumberText(percent) + U"%  ";
  }
  AppendNumber(line, progress.recipes);
  line += U" recipes";
  if (seconds > 0) {
    line += U"  ";
    AppendNumber(line, static_cast<std::int64_t>(static_cast<double>(progress.recipes) / seconds));
    line += U" recipes/s";
  }
  if (progress.bytes_read > 0 && progress.bytes_read <= progress.bytes_total) {
    const double rest = static_cast<double>(progress.bytes_total - progress.bytes_read);
    line += U"  ";
    // With 30 of 100 bytes read in 2 seconds, 2 * 70 / 30 is 4.67, shown as 0:05.
    AppendDuration(line, static_cast<std::int64_t>(
                             std::ceil(seconds * rest / static_cast<double>(progress.bytes_read))));
    line += U" left";
  }
  return line;
}

}  // namespace recipe::cli
