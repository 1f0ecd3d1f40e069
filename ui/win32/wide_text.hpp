#pragma once

// Between the engine's text (std::u32string, a code point per element) and the wide strings of
// the Win32 API (UTF-16), at the window's boundary. A character without a UTF-16 form (one of the
// reserved characters of undecodable bytes) shows as U+FFFD.

#include "engine/utf16.hpp"

#include <string>
#include <string_view>

namespace recipe::ui::win32 {

inline void AppendWide(std::u32string_view text, std::wstring& out) {
  if (AppendUtf16(text, out)) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!AppendUtf16(text.substr(i, 1), out)) out.push_back(L'\uFFFD');
  }
}

inline std::wstring ToWide(std::u32string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  AppendWide(text, wide);
  return wide;
}

inline std::u32string FromWide(std::wstring_view text) { return FromUtf16(text); }

}  // namespace recipe::ui::win32
