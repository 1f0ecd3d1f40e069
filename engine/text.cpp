/*
 * Turns text into 32-bit or 16-bit integers and builds the wording of the messages that report a
 * failure. One template does the parsing and leaves a reason in the caller's string; the ToInt32
 * and ToInt16 overloads turn that reason into an EngineError. Reasons are assembled by appending,
 * through the same number and quoting helpers that callers can use directly, so offending input
 * appears shortened and with its control characters spelled out.
 */
#include "engine/text.hpp"

#include "engine/engine_error.hpp"

#include <limits>
#include <utility>

namespace recipe {
namespace {

// Longer offending texts are cut in messages so that one bad line never floods the status log.
constexpr std::size_t kQuotedMax = 60;

// Accepts spaces, one optional sign, decimal digits, then spaces, and nothing else. On failure
// result keeps its old value and reason is replaced; on success reason is left alone.
template <typename Int>
bool ParseInt(std::u32string_view text, const ValueName& what, Int& result,
              std::u32string& reason) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == U' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == U'+' || text[i] == U'-')) {
    negative = text[i] == U'-';
    ++i;
  }
  const std::size_t digits = i;
  std::int64_t value = 0;
  bool too_large = false;
  for (; i < n && text[i] >= U'0' && text[i] <= U'9'; ++i) {
    if (!too_large) {
      value = value * 10 + (text[i] - U'0');
      // Past 2^40 the value stops growing, which rules out overflow, yet the loop still consumes
      // digits. Thirty nines are therefore reported as outside the range, not as no number.
      too_large = value > std::int64_t{1} << 40;
    }
  }
  const bool has_digits = i > digits;
  while (i < n && text[i] == U' ') ++i;
  // The reason is written into the caller's string, which keeps its room from line to line.
  auto what_and_text = [&] {
    reason.clear();
    what.AppendTo(reason);
    reason += U' ';
    AppendQuoted(reason, text);
  };
  // Empty text, a lone "-", "1.5" and "1 2" all end here: either no digit was read or something
  // follows the trailing spaces.
  if (!has_digits || i != n) {
    what_and_text();
    reason += U" is not a number";
    return false;
  }
  // Negated before the range check, so -32768 passes for 16 bits while 32768 fails.
  if (negative) value = -value;
  constexpr Int kMin = std::numeric_limits<Int>::min();
  constexpr Int kMax = std::numeric_limits<Int>::max();
  if (too_large || value < kMin || value > kMax) {
    what_and_text();
    reason += U" is outside ";
    AppendNumber(reason, kMin);
    reason += U" to ";
    AppendNumber(reason, kMax);
    return false;
  }
  result = static_cast<Int>(value);
  return true;
}

// The throwing form: the width of Int picks the reader, and its reason becomes the exception's
// text.
template <typename Int, typename Text>
Int ToInt(Text text, const ValueName& what) {
  Int value = 0;
  std::u32string reason;
  bool read = false;
  if constexpr (sizeof(Int) == 4) {
    read = ReadInt32(text, what, value, reason);
  } else {
    read = ReadInt16(text, what, value, reason);
  }
  if (!read) throw EngineError(std::move(reason));
  return value;
}

}  // namespace

void FailStart(TextPosition start) {
  throw ProgrammingError(U"start position " + NumberText(start) + U" is below 1");
}

void FailLength(TextPosition length, std::u32string_view what) {
  throw ProgrammingError(std::u32string(what) + U" " + NumberText(length) + U" is below 0");
}

void ValueName::AppendTo(std::u32string& out) const {
  out.append(lead);
  // A negative entry means there is no number to show; entry 0 is written.
  if (entry >= 0) AppendNumber(out, entry);
  out.append(tail);
}

std::u32string ValueName::Text() const {
  std::u32string text;
  AppendTo(text);
  return text;
}

bool text_detail::ParseInt32(std::u32string_view text, const ValueName& what, std::int32_t& value,
                             std::u32string& reason) {
  return ParseInt(text, what, value, reason);
}

bool text_detail::ParseInt16(std::u32string_view text, const ValueName& what, std::int16_t& value,
                             std::u32string& reason) {
  return ParseInt(text, what, value, reason);
}

std::int32_t ToInt32(std::u32string_view text, const ValueName& what) {
  return ToInt<std::int32_t>(text, what);
}
std::int32_t ToInt32(std::string_view text, const ValueName& what) {
  return ToInt<std::int32_t>(text, what);
}
std::int16_t ToInt16(std::u32string_view text, const ValueName& what) {
  return ToInt<std::int16_t>(text, what);
}
std::int16_t ToInt16(std::string_view text, const ValueName& what) {
  return ToInt<std::int16_t>(text, what);
}

void AppendNumber(std::u32string& out, std::int64_t n) {
  char32_t digits[kNumberChars];
  // PutNumber returns the end of what it wrote, so the difference is the length.
  out.append(digits, static_cast<std::size_t>(PutNumber(digits, n) - digits));
}

std::u32string NumberText(std::int64_t n) {
  std::u32string text;
  AppendNumber(text, n);
  return text;
}

// The named escapes are tested before the control range that contains them; otherwise a tab would
// come out as \x09.
void AppendShownCharacter(std::u32string& out, char32_t c) {
  if (c == U'\r') {
    out += U"\\r";
  } else if (c == U'\n') {
    out += U"\\n";
  } else if (c == U'\t') {
    out += U"\\t";
  } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
    AppendByteCode(out, static_cast<unsigned>(c));
  } else {
    out += c;
  }
}

// Writes exactly two digits from the low eight bits: 0x1F gives \x1F.
void AppendByteCode(std::u32string& out, unsigned byte) {
  static constexpr char32_t kHex[] = U"0123456789ABCDEF";
  out += U"\\x";
  out += kHex[(byte >> 4) & 0xF];
  out += kHex[byte & 0xF];
}

void AppendQuoted(std::u32string& out, std::u32string_view text) {
  // Decided before text is shortened, as the dots depend on it later. Sixty characters stay whole;
  // 61 become the first 60 and dots inside the quotes. Escapes can make the output longer.
  const bool cut = text.size() > kQuotedMax;
  if (cut) text = text.substr(0, kQuotedMax);
  out += U'"';
  // Control characters are shown by name or number, so that the message stays one line.
  for (const char32_t c : text) AppendShownCharacter(out, c);
  if (cut) out += U"...";
  out += U'"';
}

std::u32string Quoted(std::u32string_view text) {
  std::u32string quoted;
  AppendQuoted(quoted, text);
  return quoted;
}

}  // namespace recipe
