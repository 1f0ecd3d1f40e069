// Code pages on Windows: the system's is the ANSI code page (GetACP); a named one is the Windows
// code page of that number, found by the same names as on POSIX systems. Single-byte pages are
// read into a table once; others convert a character at a time with MultiByteToWideChar and
// WideCharToMultiByte, strictly: an invalid byte sequence is kept as its bytes, and a character
// without bytes is reported, never written as a '?'.

#include "engine/code_page.hpp"
#include "engine/utf16.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace recipe {
namespace {

struct NamedPage {
  const char* name;
  UINT number;
};

// Names other than "CP" + number (or "WINDOWS-" + number, "IBM" + number).
constexpr NamedPage kNames[] = {
    {"ANSI_X3.4-1968", 20127},
    {"US-ASCII", 20127},
    {"ASCII", 20127},
    {"ISO-8859-1", 28591},
    {"ISO-8859-2", 28592},
    {"ISO-8859-3", 28593},
    {"ISO-8859-4", 28594},
    {"ISO-8859-5", 28595},
    {"ISO-8859-6", 28596},
    {"ISO-8859-7", 28597},
    {"ISO-8859-8", 28598},
    {"ISO-8859-9", 28599},
    {"ISO-8859-13", 28603},
    {"ISO-8859-15", 28605},
    {"SHIFT_JIS", 932},
    {"SJIS", 932},
    {"GBK", 936},
    {"GB2312", 936},
    {"GB18030", 54936},
    {"BIG5", 950},
    {"EUC-KR", 51949},
    {"EUC-JP", 20932},
    {"KOI8-R", 20866},
    {"KOI8-U", 21866},
    {"LATIN1", 28591},
};

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// The code page a name stands for, 0 for none.
// The code pages whose converters cannot report bytes without a character
// (MB_ERR_INVALID_CHARS) or characters without bytes: every byte would come out as a raw byte and
// every name would fail, so they are not offered.
bool FindsInvalidBytes(UINT number) {
  return number != CP_UTF7 && number != 42 && !(number >= 50220 && number <= 50229) &&
         !(number >= 57002 && number <= 57011);
}

UINT NumberOf(std::string_view name) {
  const std::string upper = Upper(name);
  for (const NamedPage& page : kNames) {
    if (upper == page.name) return page.number;
  }
  for (const std::string_view prefix : {"CP", "WINDOWS-", "IBM"}) {
    if (upper.rfind(prefix, 0) != 0 || upper.size() == prefix.size()) continue;
    const std::string digits = upper.substr(prefix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 5) return 0;
    return static_cast<UINT>(std::strtoul(digits.c_str(), nullptr, 10));
  }
  return 0;
}

class WindowsConverter : public MultiByteConverter {
 public:
  WindowsConverter(UINT number, int longest) : number_(number), longest_(longest) {}

  // The double-byte pages of Japan, China, Korea and Taiwan, EUC-KR and GB18030, whose characters
  // hold no ASCII byte below 0x40 past their first byte. Not 20932, whose converter takes a comma
  // as the second byte of a character.
  bool KeepsDelimitersOut() const override {
    for (const UINT known : {932U, 936U, 949U, 950U, 1361U, 20936U, 51949U, 54936U}) {
      if (number_ == known) return true;
    }
    return false;
  }

  char32_t* Decode(std::string_view bytes, char32_t* out) const override {
    std::size_t i = 0;
    while (i < bytes.size()) {
      // The shortest sequence at i that is a valid character; none: the byte is kept as it is.
      int used = 0;
      wchar_t units[2];
      int count = 0;
      const int most = static_cast<int>(
          std::min<std::size_t>(static_cast<std::size_t>(longest_), bytes.size() - i));
      for (int length = 1; length <= most && count == 0; ++length) {
        count = ::MultiByteToWideChar(number_, MB_ERR_INVALID_CHARS, bytes.data() + i, length,
                                      units, 2);
        used = length;
      }
      const std::u32string c =
          count == 1 || count == 2
              ? FromUtf16(std::wstring_view(units, static_cast<std::size_t>(count)))
              : std::u32string();
      if (c.size() == 1) {
        *out++ = c[0];
        i += static_cast<std::size_t>(used);
      } else {
        // Not one character (two units that make no pair): the byte is kept as it is.
        *out++ = CodePage::kRawByteBase + static_cast<unsigned char>(bytes[i]);
        ++i;
      }
    }
    return out;
  }

  bool Encode(std::u32string_view text, std::string& out) const override {
    const std::size_t base = out.size();
    std::wstring units;
    for (const char32_t c : text) {
      units.clear();
      char bytes[8];
      BOOL used_default = FALSE;
      const int length = AppendUtf16(std::u32string_view(&c, 1), units)
                             ? ::WideCharToMultiByte(number_, WC_NO_BEST_FIT_CHARS, units.data(),
                                                     static_cast<int>(units.size()), bytes,
                                                     sizeof bytes, nullptr, &used_default)
                             : 0;
      if (length <= 0 || used_default) {
        out.resize(base);
        return false;
      }
      out.append(bytes, static_cast<std::size_t>(length));
    }
    return true;
  }

 private:
  UINT number_;
  int longest_;
};

}  // namespace

std::string CodePage::SystemName() {
  const UINT number = ::GetACP();
  return number == CP_UTF8 ? "UTF-8" : "CP" + std::to_string(number);
}

std::optional<CodePage> CodePage::OpenNamed(const std::string& name) {
  const UINT number = NumberOf(name);
  CPINFOEXW info{};
  if (number == 0 || !FindsInvalidBytes(number) || !::IsValidCodePage(number) ||
      !::GetCPInfoExW(number, 0, &info)) {
    return std::nullopt;
  }
  if (number == CP_UTF8) return Utf8(name);
  if (info.MaxCharSize > 1) {
    return MultiByte(
        name, std::make_shared<WindowsConverter>(number, static_cast<int>(info.MaxCharSize)));
  }
  std::array<char32_t, 256> chars{};
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    wchar_t unit = 0;
    chars[static_cast<std::size_t>(b)] =
        ::MultiByteToWideChar(number, MB_ERR_INVALID_CHARS, &byte, 1, &unit, 1) == 1
            ? static_cast<char32_t>(unit)
            : kNoChar;
  }
  return SingleByte(name, chars);
}

}  // namespace recipe
