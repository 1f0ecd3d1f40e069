#include "engine/code_page.hpp"

#include "engine/engine_error.hpp"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace recipe {
namespace {

char32_t RawByte(unsigned char byte) {
  return static_cast<char32_t>(CodePage::kRawByteBase + byte);
}

bool IsRawByte(char32_t c) {
  return c >= CodePage::kRawByteBase && c <= CodePage::kRawByteBase + 0xFF;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at bytes[i], 0 when there is none (overlong forms,
// surrogates and values above U+10FFFF are not well-formed).
std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t left) {
  const unsigned char lead = p[0];
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left < length || p[1] < low || p[1] > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (!IsContinuation(p[k])) return 0;
  }
  return length;
}

char32_t* DecodeUtf8(std::string_view bytes, char32_t* w) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time: the common case of recipe text.
    while (i + 8 <= n) {
      std::uint64_t word = 0;
      std::memcpy(&word, p + i, 8);
      if ((word & 0x8080808080808080ULL) != 0) break;
      for (std::size_t k = 0; k < 8; ++k) w[k] = static_cast<char32_t>(p[i + k]);
      w += 8;
      i += 8;
    }
    if (i == n) break;
    const unsigned char lead = p[i];
    if (lead < 0x80) {
      *w++ = static_cast<char32_t>(lead);
      ++i;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(p + i, n - i);
    if (length == 0) {
      *w++ = RawByte(lead);
      ++i;
      continue;
    }
    char32_t value = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) value = (value << 6) | (p[i + k] & 0x3F);
    *w++ = static_cast<char32_t>(value);
    i += length;
  }
  return w;
}

// Writes the UTF-8 bytes of c at out (room for 4); nullptr when c has none.
char* EncodeUtf8(char32_t c, char* out) {
  const auto value = static_cast<char32_t>(c);
  if (value < 0x80) {
    *out++ = static_cast<char>(value);
  } else if (IsRawByte(c)) {
    *out++ = static_cast<char>(value & 0xFF);
  } else if (value < 0x800) {
    *out++ = static_cast<char>(0xC0 | (value >> 6));
    *out++ = static_cast<char>(0x80 | (value & 0x3F));
  } else if (value >= 0xD800 && value <= 0xDFFF) {
    return nullptr;
  } else if (value < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (value >> 12));
    *out++ = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (value & 0x3F));
  } else if (value <= 0x10FFFF) {
    *out++ = static_cast<char>(0xF0 | (value >> 18));
    *out++ = static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (value & 0x3F));
  } else {
    return nullptr;
  }
  return out;
}

// Narrows a run of ASCII characters at the front of text to out, eight at a time where it can;
// returns how many it wrote.
std::size_t NarrowAscii(std::u32string_view text, char* out) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint32_t bits = 0;
    for (std::size_t k = 0; k < 8; ++k) bits |= static_cast<std::uint32_t>(text[i + k]);
    if (bits >= 0x80) break;
    for (std::size_t k = 0; k < 8; ++k) out[i + k] = static_cast<char>(text[i + k]);
  }
  for (; i < text.size() && static_cast<std::uint32_t>(text[i]) < 0x80; ++i) {
    out[i] = static_cast<char>(text[i]);
  }
  return i;
}

// U+ and the code point in at least four hexadecimal digits, e.g. U+00E9.
std::u32string CodePointText(char32_t c) {
  static constexpr char32_t kHex[] = U"0123456789ABCDEF";
  std::u32string digits;
  for (auto value = static_cast<std::uint32_t>(c); value != 0 || digits.size() < 4; value >>= 4) {
    digits.insert(digits.begin(), kHex[value & 0xF]);
  }
  return U"U+" + digits;
}

}  // namespace

CodePage CodePage::System() {
  CodePage page;
  const char* codeset = nl_langinfo(CODESET);
  page.name_ = codeset != nullptr ? codeset : "";
  if (page.name_ == "UTF-8" || page.name_ == "utf8") {
    page.kind_ = Kind::kUtf8;
    return page;
  }
  if (MB_CUR_MAX > 1) {
    page.kind_ = Kind::kMultiByte;
    page.locale_ = std::shared_ptr<void>(::duplocale(LC_GLOBAL_LOCALE), [](void* locale) {
      if (locale != nullptr) ::freelocale(static_cast<locale_t>(locale));
    });
    return page;
  }
  page.kind_ = Kind::kSingleByte;
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    const auto ub = static_cast<unsigned char>(b);
    wchar_t c = 0;
    std::mbstate_t state{};
    const std::size_t used = std::mbrtowc(&c, &byte, 1, &state);
    page.to_wide_[ub] = used <= 1 ? static_cast<char32_t>(c) : RawByte(ub);  // used 0: the NUL byte
    if (b < 0x80 && page.to_wide_[ub] != static_cast<char32_t>(b)) page.ascii_identity_ = false;
  }
  // With ASCII in place only the upper half needs a lookup; rare code pages that move ASCII look
  // every character up.
  for (int b = page.ascii_identity_ ? 0x80 : 0; b < 256; ++b) {
    const auto ub = static_cast<unsigned char>(b);
    if (!IsRawByte(page.to_wide_[ub])) page.from_wide_.emplace_back(page.to_wide_[ub], ub);
  }
  std::sort(page.from_wide_.begin(), page.from_wide_.end());
  return page;
}

char32_t* CodePage::DecodeInto(std::string_view bytes, char32_t* out) const {
  switch (kind_) {
    case Kind::kUtf8:
      return DecodeUtf8(bytes, out);
    case Kind::kSingleByte:
      for (const char byte : bytes) *out++ = to_wide_[static_cast<unsigned char>(byte)];
      return out;
    case Kind::kMultiByte:
      return DecodeMultiByte(bytes, out);
  }
  return out;
}

void CodePage::Decode(std::string_view bytes, std::u32string& out) const {
  const std::size_t base = out.size();
  out.resize(base + bytes.size());
  const char32_t* const end = DecodeInto(bytes, out.data() + base);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

std::u32string CodePage::Decode(std::string_view bytes) const {
  std::u32string text;
  Decode(bytes, text);
  return text;
}

// Makes the calling thread use a locale for one scope.
class ScopedThreadLocale {
 public:
  explicit ScopedThreadLocale(void* locale)
      : previous_(locale != nullptr ? ::uselocale(static_cast<locale_t>(locale)) : nullptr) {}
  ~ScopedThreadLocale() {
    if (previous_ != nullptr) ::uselocale(previous_);
  }
  ScopedThreadLocale(const ScopedThreadLocale&) = delete;
  ScopedThreadLocale& operator=(const ScopedThreadLocale&) = delete;

 private:
  locale_t previous_;
};

char32_t* CodePage::DecodeMultiByte(std::string_view bytes, char32_t* out) const {
  const ScopedThreadLocale in_locale(locale_.get());
  std::mbstate_t state{};
  std::size_t i = 0;
  while (i < bytes.size()) {
    wchar_t c = 0;
    const std::size_t used = std::mbrtowc(&c, bytes.data() + i, bytes.size() - i, &state);
    if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
      *out++ = RawByte(static_cast<unsigned char>(bytes[i]));
      state = std::mbstate_t{};
      ++i;
    } else {
      *out++ = static_cast<char32_t>(c);
      i += used == 0 ? 1 : used;
    }
  }
  return out;
}

char* CodePage::EncodeSingleByte(char32_t c, char* out) const {
  if (IsRawByte(c)) {
    *out = static_cast<char>(c - kRawByteBase);
    return out + 1;
  }
  const auto found =
      std::lower_bound(from_wide_.begin(), from_wide_.end(), c,
                       [](const auto& entry, char32_t key) { return entry.first < key; });
  if (found == from_wide_.end() || found->first != c) return nullptr;
  *out = static_cast<char>(found->second);
  return out + 1;
}

bool CodePage::AsciiCompatible() const {
  return kind_ == Kind::kUtf8 || (kind_ == Kind::kSingleByte && ascii_identity_);
}

std::size_t CodePage::MaxBytesPerChar() const { return kind_ == Kind::kUtf8 ? 4 : 1; }

char* CodePage::EncodeInto(std::u32string_view text, char* out) const {
  while (!text.empty()) {
    if (ascii_identity_) {
      const std::size_t ascii = NarrowAscii(text, out);
      out += ascii;
      text.remove_prefix(ascii);
      if (text.empty()) break;
    }
    out =
        kind_ == Kind::kUtf8 ? EncodeUtf8(text.front(), out) : EncodeSingleByte(text.front(), out);
    if (out == nullptr) return nullptr;
    text.remove_prefix(1);
  }
  return out;
}

bool CodePage::EncodeMultiByte(char32_t c, std::string& out) const {
  if (IsRawByte(c)) {
    out.push_back(static_cast<char>(c - kRawByteBase));
    return true;
  }
  const ScopedThreadLocale in_locale(locale_.get());
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  const std::size_t used = std::wcrtomb(bytes, static_cast<wchar_t>(c), &state);
  if (used == static_cast<std::size_t>(-1)) return false;
  out.append(bytes, used);
  return true;
}

bool CodePage::TryEncode(std::u32string_view text, std::string& out) const {
  const std::size_t base = out.size();
  if (kind_ == Kind::kMultiByte) {
    for (const char32_t c : text) {
      if (!EncodeMultiByte(c, out)) {
        out.resize(base);
        return false;
      }
    }
    return true;
  }
  out.resize(base + text.size() * MaxBytesPerChar());
  const char* const end = EncodeInto(text, out.data() + base);
  out.resize(end == nullptr ? base : static_cast<std::size_t>(end - out.data()));
  return end != nullptr;
}

void CodePage::FailEncode(std::u32string_view text) const {
  for (const char32_t c : text) {
    std::string scratch;
    if (!TryEncode(std::u32string_view(&c, 1), scratch)) {
      throw EngineError(U"the character " + CodePointText(c) + U" cannot be written in the " +
                        Decode(name_) + U" code page");
    }
  }
  throw EngineError(U"the text cannot be written in the " + Decode(name_) + U" code page");
}

void CodePage::Encode(std::u32string_view text, std::string& out) const {
  if (!TryEncode(text, out)) FailEncode(text);
}

std::string CodePage::Encode(std::u32string_view text) const {
  std::string bytes;
  Encode(text, bytes);
  return bytes;
}

}  // namespace recipe
