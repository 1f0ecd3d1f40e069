#include "engine/text.hpp"

#include "engine/engine_error.hpp"

#include <limits>

namespace recipe {
namespace {

// Longer offending texts are cut in messages so that one bad line never floods the status log.
constexpr std::size_t kQuotedMax = 60;

template <typename Int>
Int ToInt(std::wstring_view text, const ValueName& what) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == L' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == L'+' || text[i] == L'-')) {
    negative = text[i] == L'-';
    ++i;
  }
  const std::size_t digits = i;
  std::int64_t value = 0;
  bool too_large = false;
  for (; i < n && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    if (!too_large) {
      value = value * 10 + (text[i] - L'0');
      too_large = value > std::int64_t{1} << 40;
    }
  }
  const bool has_digits = i > digits;
  while (i < n && text[i] == L' ') ++i;
  if (!has_digits || i != n) {
    throw EngineError(what.Text() + L" " + Quoted(text) + L" is not a number");
  }
  if (negative) value = -value;
  constexpr Int kMin = std::numeric_limits<Int>::min();
  constexpr Int kMax = std::numeric_limits<Int>::max();
  if (too_large || value < kMin || value > kMax) {
    throw EngineError(what.Text() + L" " + Quoted(text) + L" is outside " + NumberText(kMin) +
                      L" to " + NumberText(kMax));
  }
  return static_cast<Int>(value);
}

}  // namespace

void FailStart(TextPosition start) {
  throw EngineError(L"start position " + NumberText(start) + L" is below 1");
}

void FailLength(TextPosition length, std::wstring_view what) {
  throw EngineError(std::wstring(what) + L" " + NumberText(length) + L" is below 0");
}

std::wstring ValueName::Text() const {
  std::wstring text(lead);
  if (entry >= 0) AppendNumber(text, entry);
  text.append(tail);
  return text;
}

std::int32_t text_detail::ParseInt32(std::wstring_view text, const ValueName& what) {
  return ToInt<std::int32_t>(text, what);
}

std::int16_t text_detail::ParseInt16(std::wstring_view text, const ValueName& what) {
  return ToInt<std::int16_t>(text, what);
}

void AppendNumber(std::wstring& out, std::int64_t n) {
  wchar_t digits[kNumberChars];
  out.append(digits, static_cast<std::size_t>(PutNumber(digits, n) - digits));
}

std::wstring NumberText(std::int64_t n) {
  std::wstring text;
  AppendNumber(text, n);
  return text;
}

std::wstring Quoted(std::wstring_view text) {
  std::wstring quoted = L"\"";
  if (text.size() > kQuotedMax) {
    quoted.append(text.substr(0, kQuotedMax));
    quoted.append(L"...");
  } else {
    quoted.append(text);
  }
  quoted.push_back(L'"');
  return quoted;
}

}  // namespace recipe
