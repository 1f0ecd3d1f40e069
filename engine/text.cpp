#include "engine/text.hpp"

#include "engine/engine_error.hpp"

#include <limits>

namespace recipe {
namespace {

// Longer offending texts are cut in messages so that one bad line never floods the status log.
constexpr std::size_t kQuotedMax = 60;

void RequireStart(TextPosition start) {
  if (start < 1) throw EngineError(L"start position " + NumberText(start) + L" is below 1");
}

void RequireLength(TextPosition length, const wchar_t* what) {
  if (length < 0)
    throw EngineError(std::wstring(what) + L" " + NumberText(length) + L" is below 0");
}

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

TextPosition FindText(TextPosition start, std::wstring_view text, std::wstring_view pattern) {
  RequireStart(start);
  if (start > TextLength(text)) return 0;
  const std::size_t found = text.find(pattern, static_cast<std::size_t>(start - 1));
  return found == std::wstring_view::npos ? 0 : static_cast<TextPosition>(found) + 1;
}

std::wstring_view TextFrom(std::wstring_view text, TextPosition start) {
  RequireStart(start);
  if (start > TextLength(text)) return {};
  return text.substr(static_cast<std::size_t>(start - 1));
}

std::wstring_view TextFrom(std::wstring_view text, TextPosition start, TextPosition length) {
  RequireStart(start);
  RequireLength(length, L"length");
  if (start > TextLength(text)) return {};
  return text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length));
}

std::wstring_view TextLeft(std::wstring_view text, TextPosition n) {
  RequireLength(n, L"character count");
  return text.substr(0, static_cast<std::size_t>(n));
}

TextPosition TextLength(std::wstring_view text) { return static_cast<TextPosition>(text.size()); }

std::wstring ValueName::Text() const {
  std::wstring text(lead);
  if (entry >= 0) AppendNumber(text, entry);
  text.append(tail);
  return text;
}

std::int32_t ToInt32(std::wstring_view text, const ValueName& what) {
  return ToInt<std::int32_t>(text, what);
}

std::int16_t ToInt16(std::wstring_view text, const ValueName& what) {
  return ToInt<std::int16_t>(text, what);
}

void AppendNumber(std::wstring& out, std::int64_t n) {
  wchar_t digits[24];
  std::size_t count = 0;
  // Work on the negative value so that the smallest 64-bit number needs no special case.
  std::int64_t rest = n < 0 ? n : -n;
  do {
    digits[count++] = static_cast<wchar_t>(L'0' - rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (n < 0) out.push_back(L'-');
  while (count > 0) out.push_back(digits[--count]);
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
