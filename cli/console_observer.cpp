#include "cli/console_observer.hpp"

#include "cli/progress_line.hpp"
#include "engine/engine_error.hpp"
#include "engine/simd.hpp"
#include "engine/text.hpp"
#include "session/defaults.hpp"
#include "session/messages.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace recipe::cli {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kProgressEvery{100};
// Log text held back longer than this is written at once, however long the next report takes.
constexpr std::size_t kPendingMost = std::size_t{64} << 10;

// The first LF in [p, end), or end: four characters at a time where the processor compares them
// at once (SSE2, which every x86-64 has). A long log shown whole is mostly looked at here.
const char32_t* FindLineFeedBy4(const char32_t* p, const char32_t* end) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi32('\n');
  for (; end - p >= 4; p += 4) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int found = _mm_movemask_epi8(_mm_cmpeq_epi32(four, lf));
    if (found != 0) return p + std::countr_zero(static_cast<unsigned>(found)) / 4;
  }
#endif
  while (p != end && *p != U'\n') ++p;
  return p;
}

#if defined(RECIPE_AVX2_DISPATCH)
// The same eight characters at a time, on a processor with AVX2.
[[gnu::target("avx2")]] const char32_t* FindLineFeedBy8(const char32_t* p, const char32_t* end) {
  const __m256i lf = _mm256_set1_epi32('\n');
  for (; end - p >= 8; p += 8) {
    const __m256i eight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const auto found = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi32(eight, lf)));
    if (found != 0) return p + std::countr_zero(found) / 4;
  }
  return FindLineFeedBy4(p, end);
}
#endif

const char32_t* FindLineFeed(const char32_t* p, const char32_t* end) {
#if defined(RECIPE_AVX2_DISPATCH)
  if (kHasAvx2) return FindLineFeedBy8(p, end);
#endif
  return FindLineFeedBy4(p, end);
}

// The first characters of the lines that quiet keeps.
constexpr char32_t kQuietFirst = kSkippedLineStart[0];
constexpr char32_t kQuietOtherFirst = kItemNotLoadedStart[0];

// The first LF in [p, end - 1) that is followed by the first character of a line that quiet keeps,
// or end: where such a line may start next. Four characters at a time with SSE2, as above.
const char32_t* FindQuietCandidateBy4(const char32_t* p, const char32_t* end) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi32('\n');
  const __m128i first = _mm_set1_epi32(static_cast<int>(kQuietFirst));
  const __m128i other = _mm_set1_epi32(static_cast<int>(kQuietOtherFirst));
  for (; end - p >= 5; p += 4) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i hit =
        _mm_and_si128(_mm_cmpeq_epi32(here, lf),
                      _mm_or_si128(_mm_cmpeq_epi32(next, first), _mm_cmpeq_epi32(next, other)));
    const int found = _mm_movemask_epi8(hit);
    if (found != 0) return p + std::countr_zero(static_cast<unsigned>(found)) / 4;
  }
#endif
  for (; end - p >= 2; ++p) {
    if (p[0] == U'\n' && (p[1] == kQuietFirst || p[1] == kQuietOtherFirst)) return p;
  }
  return end;
}

#if defined(RECIPE_AVX2_DISPATCH)
// The same sixteen characters at a time, on a processor with AVX2: a log line is some forty
// characters, so most blocks hold no LF at all, and the character after each LF is looked at
// alone.
[[gnu::target("avx2")]] const char32_t* FindQuietCandidateBy16(const char32_t* p,
                                                               const char32_t* end) {
  const __m256i lf = _mm256_set1_epi32('\n');
  for (; end - p >= 17; p += 16) {
    const __m256i low =
        _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), lf);
    const __m256i high =
        _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 8)), lf);
    if (_mm256_testz_si256(_mm256_or_si256(low, high), _mm256_or_si256(low, high)) != 0) continue;
    // Four bits a character.
    std::uint64_t found = static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
                          std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))}
                              << 32;
    while (found != 0) {
      const int bit = std::countr_zero(found);  // the lowest of the character's four
      const char32_t* const at = p + bit / 4;
      if (at[1] == kQuietFirst || at[1] == kQuietOtherFirst) return at;
      found &= ~(std::uint64_t{0xF} << bit);
    }
  }
  return FindQuietCandidateBy4(p, end);
}
#endif

const char32_t* FindQuietCandidate(const char32_t* p, const char32_t* end) {
#if defined(RECIPE_AVX2_DISPATCH)
  if (kHasAvx2) return FindQuietCandidateBy16(p, end);
#endif
  return FindQuietCandidateBy4(p, end);
}

// The next line start after the line that starts at at whose first character may begin a line that
// quiet keeps, or the text's size: the lines between are passed over without their ends being
// looked for, since a line starts wherever a CR LF ends one.
std::size_t NextQuietCandidate(std::u32string_view text, std::size_t at) {
  const char32_t* const begin = text.data();
  const char32_t* const end = begin + text.size();
  if (at + 1 >= text.size()) return text.size();
  for (const char32_t* p = begin + at + 1;; ++p) {
    p = FindQuietCandidate(p, end);
    if (p == end) return text.size();
    if (p[-1] == U'\r') return static_cast<std::size_t>(p + 1 - begin);
  }
}

// Where the next CR LF of text starts, from at on, or npos.
std::size_t FindLineEnd(std::u32string_view text, std::size_t at) {
  const char32_t* const begin = text.data();
  const char32_t* const end = begin + text.size();
  if (text.size() < 2 || at > text.size() - 2) return std::u32string_view::npos;
  for (const char32_t* p = begin + at + 1;; ++p) {
    p = FindLineFeed(p, end);
    if (p == end) return std::u32string_view::npos;
    if (p[-1] == U'\r') return static_cast<std::size_t>(p - 1 - begin);
  }
}

// Log lines end in CR LF; a terminal's end in LF.
void AppendTerminalText(std::u32string& out, std::u32string_view text, bool escape) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = FindLineEnd(text, at);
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

std::u32string ErrorLineOf(const RunFailure& failure) {
  std::u32string line = std::u32string(kProgramName) + U": " + FailureMessage(failure).text;
  if (failure.kind == RunFailure::Kind::kNotFound) line += U" (" + failure.path + U")";
  return line;
}

ConsoleObserver::ConsoleObserver(Console& console, Settings settings, const CodePage& log_code_page,
                                 Clock clock)
    : console_(console),
      settings_(settings),
      log_code_page_(log_code_page),
      clock_(std::move(clock)),
      start_(clock_()),
      show_progress_(console.ErrorIsTerminal() && !settings_.quiet),
      escape_(console.ErrorIsTerminal()) {}

void ConsoleObserver::ItemsLoaded(std::u32string_view log) {
  // A terminal cannot take back what it shows: the new log follows what is there.
  Logged(log);
}

void ConsoleObserver::Logged(std::u32string_view lines) {
  if (settings_.log_file != nullptr) {
    try {
      settings_.log_file->WriteLines(ShownBytes(log_code_page_, lines));
    } catch (const FileError&) {
      log_failed_ = true;  // the run stops with this error
      throw;
    }
  }
  if (settings_.quiet) {
    // Quiet keeps the errors among the lines: those of lines skipped and items not loaded. Only
    // their ends are looked for; the other lines are passed over.
    for (std::size_t at = 0; at < lines.size();) {
      const std::u32string_view rest = lines.substr(at);
      if (!rest.starts_with(kSkippedLineStart) && !rest.starts_with(kItemNotLoadedStart)) {
        at = NextQuietCandidate(lines, at);
        continue;
      }
      const std::size_t end = std::min(FindLineEnd(lines, at), lines.size());
      AppendShown(pending_, lines.substr(at, end - at), escape_);
      pending_ += U'\n';
      at = end + 2;
    }
  } else {
    AppendTerminalText(pending_, lines, escape_);
  }
  if (pending_.size() > kPendingMost) Flush();
}

void ConsoleObserver::Progressed(const RunProgress& progress) {
  if (show_progress_) {
    const auto now = clock_();
    if (now - start_ >= kProgressDelay &&
        (status_.empty() || now - status_time_ >= kProgressEvery)) {
      status_ = ProgressLine(progress, std::chrono::duration<double>(now - start_).count());
      status_time_ = now;
      status_changed_ = true;
    }
  }
  Flush();
}

void ConsoleObserver::Replacing() {
  if (settings_.log_file == nullptr) return;
  try {
    settings_.log_file->PrepareReplace();
  } catch (const FileError&) {
    log_failed_ = true;
    throw;
  }
}

void ConsoleObserver::Finish(const RunOutcome& outcome) {
  switch (outcome.ending) {
    case RunOutcome::Ending::kFailed:
      error_line_ = ErrorLineOf(outcome.failure);
      Show(error_line_);
      break;
    case RunOutcome::Ending::kFinished:
      if (!settings_.quiet || outcome.skipped > 0 || outcome.items_not_loaded > 0) {
        Show(ClosingText(outcome, outcome.converted, LogPlace::kLog));
      }
      break;
    case RunOutcome::Ending::kCancelled:
      break;
  }
  FlushAll();
}

void ConsoleObserver::Show(std::u32string_view text) {
  AppendTerminalText(pending_, text, escape_);
  pending_ += U'\n';
}

void ConsoleObserver::FlushAll() {
  if (!status_.empty()) {
    status_.clear();
    status_changed_ = true;
  }
  Flush();
}

void ConsoleObserver::Flush() {
  if (pending_.empty() && !status_changed_) return;
  console_.WriteError(pending_, status_);
  pending_.clear();
  status_changed_ = false;
}

}  // namespace recipe::cli
