#pragma once

// The UTF-8 form of a code point, written and read in one place. PutUtf8 writes any value below
// 0x200000 in the one to four bytes of its form; the code page's UTF-8 checks what may be written
// to a file first (no surrogates, no reserved characters), while the name list keeps every
// character it is given, the reserved ones included, and reads back only what it wrote.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace recipe {

// Writes c's bytes at out (room for 4) and returns the end.
inline char* PutUtf8(char32_t c, char* out) {
  const auto value = static_cast<std::uint32_t>(c);
  if (value < 0x80) {
    *out++ = static_cast<char>(value);
  } else if (value < 0x800) {
    *out++ = static_cast<char>(0xC0 | (value >> 6));
    *out++ = static_cast<char>(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (value >> 12));
    *out++ = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (value & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | ((value >> 18) & 0x07));
    *out++ = static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (value & 0x3F));
  }
  return out;
}

// The number of bytes PutUtf8 writes for c.
inline std::size_t Utf8Size(char32_t c) {
  const auto value = static_cast<std::uint32_t>(c);
  return value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
}

// The number of bytes of the form that lead begins, as PutUtf8 writes it; 1 for ASCII.
inline std::size_t Utf8FormLength(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The code point of the form of that length at bytes, its bytes not checked.
inline char32_t Utf8FormValue(const unsigned char* bytes, std::size_t length) {
  std::uint32_t value = length == 1 ? bytes[0] : bytes[0] & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) value = (value << 6) | (bytes[k] & 0x3F);
  return static_cast<char32_t>(value);
}

// Appends the characters of bytes that PutUtf8 wrote, each form read back as it was written.
inline void AppendUtf8Forms(std::string_view bytes, std::u32string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = Utf8FormLength(p[i]);
    out.push_back(Utf8FormValue(p + i, length));
    i += length;
  }
}

}  // namespace recipe
