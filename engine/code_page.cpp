#include "engine/code_page.hpp"

#include "engine/engine_error.hpp"
#include "engine/text.hpp"
#include "engine/utf8.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace recipe {
namespace {

char32_t RawByte(unsigned char byte) {
  return static_cast<char32_t>(CodePage::kRawByteBase + byte);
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

// How many of the n bytes at p are ASCII before the first that is not: sixteen at a time where the
// processor tests them at once (SSE2, which every x86-64 has), then eight.
std::size_t AsciiPrefix(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    if (high != 0)
      return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(high)));
  }
#endif
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p + i, 8);
    if (const std::uint64_t high = word & 0x8080808080808080ULL; high != 0) {
      return i + static_cast<std::size_t>(std::countr_zero(high) / 8);
    }
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

char32_t* DecodeUtf8(std::string_view bytes, char32_t* w) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // A run of ASCII, the common case of recipe text, widened in blocks.
    const std::size_t ascii = AsciiPrefix(p + i, n - i);
    w = PutWidened(w, bytes.substr(i, ascii));
    i += ascii;
    if (i == n) break;
    const unsigned char lead = p[i];
    const std::size_t length = Utf8SequenceLength(p + i, n - i);
    if (length == 0) {
      *w++ = RawByte(lead);
      ++i;
      continue;
    }
    *w++ = Utf8FormValue(p + i, length);
    i += length;
  }
  return w;
}

// A surrogate or anything else above U+10FFFF that is not a reserved character: no file holds
// its UTF-8.
bool HasNoUtf8Form(char32_t c) { return (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF; }

// Writes the UTF-8 bytes of c at out (room for 4): a reserved character as its byte, nullptr for a
// character that has none (HasNoUtf8Form).
char* EncodeUtf8(char32_t c, char* out) {
  if (CodePage::IsRawByte(c)) {
    *out++ = static_cast<char>(c & 0xFF);
    return out;
  }
  if (HasNoUtf8Form(c)) return nullptr;
  return PutUtf8(c, out);
}

#if defined(__SSE2__)
// Whether the four characters of any, the OR of the blocks of characters tested, are ASCII: then
// every character of those blocks is.
inline bool AllAscii(__m128i any) {
  return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(any, _mm_set1_epi32(~0x7F)),
                                           _mm_setzero_si128())) == 0xFFFF;
}

// Whether the 16 characters at p are all ASCII, the four blocks they were loaded in given back.
inline bool AsciiBlock(const char32_t* p, __m128i (&blocks)[4]) {
  const auto* const at = reinterpret_cast<const __m128i*>(p);
  for (int k = 0; k < 4; ++k) blocks[k] = _mm_loadu_si128(at + k);
  return AllAscii(
      _mm_or_si128(_mm_or_si128(blocks[0], blocks[1]), _mm_or_si128(blocks[2], blocks[3])));
}
#endif

// The number of bytes EncodeUtf8 writes for text, or npos when a character has none: counted
// first, so that the text's room is made at its size, not at four bytes a character. ASCII is
// counted sixteen characters at a time where the processor compares them at once (SSE2).
std::size_t Utf8Length(std::u32string_view text) {
  std::size_t length = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t block_end = text.size();
#if defined(__SSE2__)
    if (i + 16 <= text.size()) {
      __m128i blocks[4];
      if (AsciiBlock(text.data() + i, blocks)) {
        length += 16;
        i += 16;
        continue;
      }
      block_end = i + 16;  // a block with other characters is counted one by one
    }
#endif
    for (; i < block_end; ++i) {
      const char32_t c = text[i];
      if (c < 0x80 || CodePage::IsRawByte(c)) {
        length += 1;
      } else if (HasNoUtf8Form(c)) {
        return std::u32string_view::npos;
      } else {
        length += Utf8Size(c);
      }
    }
  }
  return length;
}

#if defined(__SSE2__)
// Writes the bytes of the 8 characters at p to out when they are all ASCII; false, with nothing
// written, when they are not.
inline bool NarrowEight(const char32_t* p, char* out) {
  const auto* const at = reinterpret_cast<const __m128i*>(p);
  const __m128i low = _mm_loadu_si128(at);
  const __m128i high = _mm_loadu_si128(at + 1);
  if (!AllAscii(_mm_or_si128(low, high))) return false;
  const __m128i words = _mm_packs_epi32(low, high);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
  return true;
}
#endif

// Narrows a run of ASCII characters at the front of text to out, sixteen at a time where the
// processor packs them at once (SSE2, which every x86-64 has), then eight; returns how many it
// wrote. A log is mostly ASCII, and is written out through here, and so is every item name.
std::size_t NarrowAscii(std::u32string_view text, char* out) {
  std::size_t i = 0;
  const std::size_t n = text.size();
#if defined(__SSE2__)
  for (__m128i blocks[4]; i + 16 <= n && AsciiBlock(text.data() + i, blocks); i += 16) {
    // Every character is below 0x80, so neither packing saturates.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packus_epi16(_mm_packs_epi32(blocks[0], blocks[1]),
                                      _mm_packs_epi32(blocks[2], blocks[3])));
  }
  for (; i + 8 <= n && NarrowEight(text.data() + i, out + i); i += 8) {
  }
  // Fewer than eight left, all of them ASCII if the text's last eight are: those are written again,
  // over the bytes already there.
  if (i + 8 > n && i < n && n >= 8 && NarrowEight(text.data() + n - 8, out + n - 8)) return n;
#endif
  for (; i + 8 <= n; i += 8) {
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

CodePage CodePage::Utf8(std::string name) {
  CodePage page;
  page.kind_ = Kind::kUtf8;
  page.name_ = std::move(name);
  return page;
}

CodePage CodePage::SingleByte(std::string name, const std::array<char32_t, 256>& chars) {
  CodePage page;
  page.kind_ = Kind::kSingleByte;
  page.name_ = std::move(name);
  for (int b = 0; b < 256; ++b) {
    const auto ub = static_cast<unsigned char>(b);
    page.to_char_[ub] = chars[ub] == kNoChar ? RawByte(ub) : chars[ub];
    if (b < 0x80 && page.to_char_[ub] != static_cast<char32_t>(b)) page.ascii_identity_ = false;
  }
  // With ASCII in place only the upper half needs a lookup; rare code pages that move ASCII look
  // every character up.
  for (int b = page.ascii_identity_ ? 0x80 : 0; b < 256; ++b) {
    const auto ub = static_cast<unsigned char>(b);
    if (!IsRawByte(page.to_char_[ub])) page.from_char_.emplace_back(page.to_char_[ub], ub);
  }
  std::sort(page.from_char_.begin(), page.from_char_.end());
  return page;
}

CodePage CodePage::MultiByte(std::string name,
                             std::shared_ptr<const MultiByteConverter> converter) {
  CodePage page;
  page.kind_ = Kind::kMultiByte;
  page.name_ = std::move(name);
  page.converter_ = std::move(converter);
  for (int b = 0; b < 0x80 && page.ascii_identity_; ++b) {
    const char byte = static_cast<char>(b);
    char32_t c = 0;
    std::string back;
    page.ascii_identity_ = page.converter_->Decode(std::string_view(&byte, 1), &c) == &c + 1 &&
                           c == static_cast<char32_t>(b) &&
                           page.converter_->Encode(std::u32string_view(&c, 1), back) &&
                           back == std::string_view(&byte, 1);
  }
  return page;
}

bool CodePage::SplitsSafely() const {
  if (kind_ == Kind::kUtf8) return true;
  if (kind_ == Kind::kMultiByte && !converter_->KeepsDelimitersOut()) return false;
  for (const char delimiter : kDelimiterBytes) {
    const auto c = static_cast<char32_t>(delimiter);
    std::string back;
    if (Decode(std::string_view(&delimiter, 1)) != std::u32string(1, c) ||
        !TryEncode(std::u32string_view(&c, 1), back) || back != std::string_view(&delimiter, 1)) {
      return false;
    }
    if (kind_ != Kind::kMultiByte) continue;
    // Not the second byte of a character, whatever byte comes first.
    for (int b = 0; b < 256; ++b) {
      const char pair[2] = {static_cast<char>(b), delimiter};
      const std::u32string decoded = Decode(std::string_view(pair, 2));
      if (decoded.empty() || decoded.back() != c ||
          decoded.substr(0, decoded.size() - 1) != Decode(std::string_view(pair, 1))) {
        return false;
      }
    }
  }
  return true;
}

std::optional<CodePage> CodePage::Named(std::string_view name, Refusal* refusal) {
  if (refusal != nullptr) *refusal = Refusal::kNone;
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (upper == "UTF-8" || upper == "UTF8") return Utf8(std::string(name));
  std::optional<CodePage> page = OpenNamed(std::string(name));
  if (page && !page->SplitsSafely()) {
    if (refusal != nullptr) *refusal = Refusal::kUnsafe;
    return std::nullopt;
  }
  if (!page && refusal != nullptr) *refusal = Refusal::kUnknown;
  return page;
}

CodePage CodePage::AsciiOnly(std::string name) {
  std::array<char32_t, 256> chars{};
  for (int b = 0; b < 256; ++b)
    chars[static_cast<std::size_t>(b)] = b < 0x80 ? static_cast<char32_t>(b) : kNoChar;
  return SingleByte(std::move(name), chars);
}

CodePage CodePage::System() {
  const std::string name = SystemName();
  if (std::optional<CodePage> page = Named(name)) return *std::move(page);
  // A character set the system cannot convert, or one the reader cannot split.
  return AsciiOnly(name);
}

bool CodePage::IsOwnUtf8(std::string_view bytes) const {
  if (kind_ != Kind::kUtf8) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(p + i, n - i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

char32_t* CodePage::DecodeInto(std::string_view bytes, char32_t* out) const {
  switch (kind_) {
    case Kind::kUtf8:
      return DecodeUtf8(bytes, out);
    case Kind::kSingleByte:
      for (const char byte : bytes) *out++ = to_char_[static_cast<unsigned char>(byte)];
      return out;
    case Kind::kMultiByte:
      return converter_->Decode(bytes, out);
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

char* CodePage::EncodeSingleByte(char32_t c, char* out) const {
  if (IsRawByte(c)) {
    *out = static_cast<char>(c - kRawByteBase);
    return out + 1;
  }
  const auto found =
      std::lower_bound(from_char_.begin(), from_char_.end(), c,
                       [](const auto& entry, char32_t key) { return entry.first < key; });
  if (found == from_char_.end() || found->first != c) return nullptr;
  *out = static_cast<char>(found->second);
  return out + 1;
}

bool CodePage::TryEncode(std::u32string_view text, std::string& out) const {
  const std::size_t base = out.size();
  if (kind_ == Kind::kMultiByte) {
    // The converter takes the runs between reserved characters; those are their bytes.
    while (!text.empty()) {
      const auto raw = std::find_if(text.begin(), text.end(), IsRawByte);
      const auto run = static_cast<std::size_t>(raw - text.begin());
      if (run > 0 && !converter_->Encode(text.substr(0, run), out)) {
        out.resize(base);
        return false;
      }
      text.remove_prefix(run);
      if (!text.empty()) {
        out.push_back(static_cast<char>(text.front() - kRawByteBase));
        text.remove_prefix(1);
      }
    }
    return true;
  }
  // A long text's room is made at its size; a short one, most often a name, gets room for its
  // longest at once, since counting it first would cost more than the filling it spares.
  constexpr std::size_t kCountedFrom = 64;
  if (kind_ == Kind::kUtf8 && text.size() >= kCountedFrom) {
    const std::size_t length = Utf8Length(text);
    if (length == std::u32string_view::npos) return false;
    out.resize(base + length);
  } else {
    out.resize(base + text.size() * (kind_ == Kind::kUtf8 ? 4 : 1));
  }
  char* p = out.data() + base;
  while (!text.empty()) {
    if (ascii_identity_) {
      const std::size_t ascii = NarrowAscii(text, p);
      p += ascii;
      text.remove_prefix(ascii);
      if (text.empty()) break;
    }
    p = kind_ == Kind::kUtf8 ? EncodeUtf8(text.front(), p) : EncodeSingleByte(text.front(), p);
    if (p == nullptr) {
      out.resize(base);
      return false;
    }
    text.remove_prefix(1);
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
  return true;
}

std::u32string CodePage::EncodeFailure(std::u32string_view text) const {
  const std::u32string page_name(name_.begin(), name_.end());
  for (const char32_t c : text) {
    std::string scratch;
    if (!TryEncode(std::u32string_view(&c, 1), scratch)) {
      return U"the character " + CodePointText(c) + U" cannot be written in the " + page_name +
             U" code page";
    }
  }
  return U"the text cannot be written in the " + page_name + U" code page";
}

void CodePage::FailEncode(std::u32string_view text) const {
  throw EngineError(EncodeFailure(text));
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
