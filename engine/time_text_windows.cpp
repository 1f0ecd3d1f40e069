/*
 * Has Windows format the current local time as UTF-16, then decodes that into code points.
 */
#include "engine/time_text.hpp"
#include "engine/utf16.hpp"

#include <windows.h>

namespace recipe {

std::u32string TimeText() {
  wchar_t text[128];
  // A failed call returns 0 and yields empty text; "14:05:09" returns 9, of which 8 are kept.
  const int length = ::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, nullptr, nullptr, text,
                                       static_cast<int>(std::size(text)));
  // The length counts the terminating NUL.
  return FromUtf16(std::wstring_view(text, length > 0 ? static_cast<std::size_t>(length - 1) : 0));
}

}  // namespace recipe
