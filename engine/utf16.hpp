#pragma once

// Between the engine's text (a code point per char32_t) and UTF-16 (Windows' wide strings, Qt's
// QString): one place for surrogate pairs. Generic over the unit type (char16_t, or wchar_t where
// it is 16 bits).

#include <string>
#include <string_view>

namespace recipe {

// True for a character with a UTF-16 form: no surrogate, and none of the reserved characters of
// undecodable bytes.
inline bool HasUtf16Form(char32_t c) { return !(c >= 0xD800 && c <= 0xDFFF) && c <= 0x10FFFF; }

// Writes the units of a character that has a UTF-16 form at out (room for 2) and returns the end.
template <typename Unit>
Unit* PutUtf16(char32_t c, Unit* out) {
  if (c < 0x10000) {
    *out++ = static_cast<Unit>(c);
  } else {
    *out++ = static_cast<Unit>(0xD800 + ((c - 0x10000) >> 10));
    *out++ = static_cast<Unit>(0xDC00 + ((c - 0x10000) & 0x3FF));
  }
  return out;
}

// Appends text as UTF-16 to out; false (out unchanged) when a character has no UTF-16 form.
template <typename Unit>
bool AppendUtf16(std::u32string_view text, std::basic_string<Unit>& out) {
  const std::size_t base = out.size();
  out.resize(base + 2 * text.size());
  Unit* put = out.data() + base;
  for (const char32_t c : text) {
    if (!HasUtf16Form(c)) {
      out.resize(base);
      return false;
    }
    put = PutUtf16(c, put);
  }
  out.resize(static_cast<std::size_t>(put - out.data()));
  return true;
}

// The code points of UTF-16 units; a lone surrogate stays as it is.
template <typename Unit>
std::u32string FromUtf16(std::basic_string_view<Unit> units) {
  std::u32string text;
  text.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const auto unit = static_cast<char32_t>(units[i]);
    const auto next = i + 1 < units.size() ? static_cast<char32_t>(units[i + 1]) : 0;
    if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
      text.push_back(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
      ++i;
    } else {
      text.push_back(unit);
    }
  }
  return text;
}

}  // namespace recipe
