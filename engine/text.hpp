#pragma once

// Text and number primitives. Positions are 1-based and count characters; a search that finds
// nothing gives 0. These are the only functions that turn 1-based positions into indices of the
// underlying string, so every caller reads like the algorithm it implements. A number primitive
// that cannot give a result for its text throws EngineError with a message that names what
// failed; a position below 1 or a negative length is the caller's mistake, never the data's (the
// conversion checks its delimiters first), and throws ProgrammingError. The position primitives
// are inline: the conversion calls them a few dozen times a line.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace recipe {

using TextPosition = std::int64_t;

// Throw the ProgrammingError of a position below 1 or a length below 0.
[[noreturn]] void FailStart(TextPosition start);
[[noreturn]] void FailLength(TextPosition length, std::u32string_view what);

namespace text_detail {

// The primitives below for characters (char32_t) and for the bytes of plain ASCII text (char),
// which the run converts without decoding them first; on ASCII both give the same positions.
template <typename Char>
using View = std::basic_string_view<Char>;

template <typename Char>
TextPosition Length(View<Char> text) {
  return static_cast<TextPosition>(text.size());
}

template <typename Char>
TextPosition Find(TextPosition start, View<Char> text, Char pattern) {
  if (start < 1) FailStart(start);
  if (start > Length(text)) return 0;
  // memchr for bytes: many times faster than a loop over the longer lists.
  const auto from = static_cast<std::size_t>(start - 1);
  const Char* const found =
      std::char_traits<Char>::find(text.data() + from, text.size() - from, pattern);
  return found == nullptr ? 0 : static_cast<TextPosition>(found - text.data()) + 1;
}

template <typename Char>
TextPosition FindFirstOf(TextPosition start, View<Char> text, Char one, Char other) {
  if (start < 1) FailStart(start);
  for (std::size_t i = static_cast<std::size_t>(start - 1); i < text.size(); ++i) {
    if (text[i] == one || text[i] == other) return static_cast<TextPosition>(i) + 1;
  }
  return 0;
}

template <typename Char>
View<Char> From(View<Char> text, TextPosition start) {
  if (start < 1) FailStart(start);
  if (start > Length(text)) return {};
  return text.substr(static_cast<std::size_t>(start - 1));
}

template <typename Char>
View<Char> From(View<Char> text, TextPosition start, TextPosition length) {
  if (start < 1) FailStart(start);
  if (length < 0) FailLength(length, U"length");
  if (start > Length(text)) return {};
  return text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length));
}

template <typename Char>
View<Char> Left(View<Char> text, TextPosition n) {
  if (n < 0) FailLength(n, U"character count");
  return text.substr(0, static_cast<std::size_t>(n));
}

}  // namespace text_detail

inline TextPosition TextLength(std::u32string_view text) { return text_detail::Length(text); }
inline TextPosition TextLength(std::string_view text) { return text_detail::Length(text); }

// Position of the first occurrence of pattern at or after start; 0 when there is none or start lies
// past the end. Fails when start is below 1.
inline TextPosition FindText(TextPosition start, std::u32string_view text,
                             std::u32string_view pattern) {
  if (start < 1) FailStart(start);
  if (start > TextLength(text)) return 0;
  const std::size_t found = text.find(pattern, static_cast<std::size_t>(start - 1));
  return found == std::u32string_view::npos ? 0 : static_cast<TextPosition>(found) + 1;
}

// The same for a pattern of one character.
inline TextPosition FindText(TextPosition start, std::u32string_view text, char32_t pattern) {
  return text_detail::Find(start, text, pattern);
}
inline TextPosition FindText(TextPosition start, std::string_view text, char pattern) {
  return text_detail::Find(start, text, pattern);
}

// Position of the first of two characters at or after start, 0 when neither stands there.
inline TextPosition FindFirstOf(TextPosition start, std::u32string_view text, char32_t one,
                                char32_t other) {
  return text_detail::FindFirstOf(start, text, one, other);
}
inline TextPosition FindFirstOf(TextPosition start, std::string_view text, char one, char other) {
  return text_detail::FindFirstOf(start, text, one, other);
}

// Up to length characters from start (all to the end without a length); empty when start lies past
// the end. Fails when start is below 1 or length below 0.
inline std::u32string_view TextFrom(std::u32string_view text, TextPosition start) {
  return text_detail::From(text, start);
}
inline std::string_view TextFrom(std::string_view text, TextPosition start) {
  return text_detail::From(text, start);
}
inline std::u32string_view TextFrom(std::u32string_view text, TextPosition start,
                                    TextPosition length) {
  return text_detail::From(text, start, length);
}
inline std::string_view TextFrom(std::string_view text, TextPosition start, TextPosition length) {
  return text_detail::From(text, start, length);
}

// The first n characters, all of them when n reaches past the end. Fails when n is below 0.
inline std::u32string_view TextLeft(std::u32string_view text, TextPosition n) {
  return text_detail::Left(text, n);
}
inline std::string_view TextLeft(std::string_view text, TextPosition n) {
  return text_detail::Left(text, n);
}

// What a number conversion names in its failure message: lead, then the entry number when there is
// one, then tail ("material entry " 2 " ID"). Kept as pieces so that nothing is built unless the
// conversion fails.
struct ValueName {
  constexpr ValueName(std::u32string_view lead_text) : lead(lead_text) {}  // NOLINT: implicit
  template <std::size_t N>
  constexpr ValueName(const char32_t (&literal)[N]) : lead(literal, N - 1) {}  // NOLINT: implicit
  constexpr ValueName(std::u32string_view lead_text, std::int64_t entry_number,
                      std::u32string_view tail_text)
      : lead(lead_text), entry(entry_number), tail(tail_text) {}
  std::u32string Text() const;
  void AppendTo(std::u32string& out) const;

  std::u32string_view lead;
  std::int64_t entry = -1;
  std::u32string_view tail;
};

// The characters of plain ASCII bytes; characters are given back as they are.
inline std::u32string Widen(std::string_view ascii) {
  return std::u32string(ascii.begin(), ascii.end());
}
inline std::u32string_view Widen(std::u32string_view text) { return text; }

namespace text_detail {

// The general conversions behind ReadInt32 and ReadInt16.
bool ParseInt32(std::u32string_view text, const ValueName& what, std::int32_t& value,
                std::u32string& reason);
bool ParseInt16(std::u32string_view text, const ValueName& what, std::int16_t& value,
                std::u32string& reason);

// The value of one to nine plain digits, the common case; -1 for any other text.
template <typename Char>
std::int32_t PlainDigits(View<Char> text) {
  if (text.empty() || text.size() > 9) return -1;
  std::int32_t value = 0;
  for (const Char c : text) {
    const auto digit = static_cast<std::uint32_t>(c) - static_cast<std::uint32_t>('0');
    if (digit > 9) return -1;
    value = value * 10 + static_cast<std::int32_t>(digit);
  }
  return value;
}

// Plain digits are read on the spot; any other text takes the general conversion.
template <typename Char>
bool ReadInt32(View<Char> text, const ValueName& what, std::int32_t& value,
               std::u32string& reason) {
  const std::int32_t plain = PlainDigits(text);
  if (plain < 0) return ParseInt32(Widen(text), what, value, reason);
  value = plain;
  return true;
}
template <typename Char>
bool ReadInt16(View<Char> text, const ValueName& what, std::int16_t& value,
               std::u32string& reason) {
  const std::int32_t plain = PlainDigits(text);
  if (plain < 0 || plain > 32767) return ParseInt16(Widen(text), what, value, reason);
  value = static_cast<std::int16_t>(plain);
  return true;
}

}  // namespace text_detail

// Strict decimal conversion: optional spaces, an optional sign, one or more digits, optional
// spaces. Anything else, and a value out of range, fails: false, and reason is the message, in
// which what names the value ("level value" gives: level value "1x" is not a number). The same
// for plain ASCII bytes. A line that fails costs no exception.
inline bool ReadInt32(std::u32string_view text, const ValueName& what, std::int32_t& value,
                      std::u32string& reason) {
  return text_detail::ReadInt32(text, what, value, reason);
}
inline bool ReadInt32(std::string_view text, const ValueName& what, std::int32_t& value,
                      std::u32string& reason) {
  return text_detail::ReadInt32(text, what, value, reason);
}
inline bool ReadInt16(std::u32string_view text, const ValueName& what, std::int16_t& value,
                      std::u32string& reason) {
  return text_detail::ReadInt16(text, what, value, reason);
}
inline bool ReadInt16(std::string_view text, const ValueName& what, std::int16_t& value,
                      std::u32string& reason) {
  return text_detail::ReadInt16(text, what, value, reason);
}

// The same conversions, failing with EngineError and that message.
std::int32_t ToInt32(std::u32string_view text, const ValueName& what = U"number");
std::int32_t ToInt32(std::string_view text, const ValueName& what = U"number");
std::int16_t ToInt16(std::u32string_view text, const ValueName& what = U"number");
std::int16_t ToInt16(std::string_view text, const ValueName& what = U"number");

// Plain decimal digits with a minus sign before negatives.
std::u32string NumberText(std::int64_t n);
void AppendNumber(std::u32string& out, std::int64_t n);
// Writes the digits at out, which has room for kNumberChars, and returns the end.
inline constexpr std::size_t kNumberChars = 20;
template <typename Char>
Char* PutNumber(Char* out, std::int64_t n) {
  // Two digits at a time from this table, straight into place from the last digit back.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  if (n < 0) *out++ = static_cast<Char>('-');
  // The magnitude as unsigned, so that the smallest 64-bit number needs no special case.
  std::uint64_t rest = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  // Most numbers of a recipe line are amounts and levels of one or two digits.
  if (rest < 10) {
    *out = static_cast<Char>('0' + rest);
    return out + 1;
  }
  if (rest < 100) {
    out[0] = static_cast<Char>(kPairs[rest * 2]);
    out[1] = static_cast<Char>(kPairs[rest * 2 + 1]);
    return out + 2;
  }
  // Three digits at least from here; IDs have four or five.
  int digits = 3;
  for (std::uint64_t bound = 1000; digits < 20 && rest >= bound; bound *= 10) ++digits;
  Char* const end = out + digits;
  Char* first = end;
  while (rest >= 100) {
    const auto pair = static_cast<std::size_t>(rest % 100) * 2;
    rest /= 100;
    *--first = static_cast<Char>(kPairs[pair + 1]);
    *--first = static_cast<Char>(kPairs[pair]);
  }
  if (rest >= 10) {
    const auto pair = static_cast<std::size_t>(rest) * 2;
    *--first = static_cast<Char>(kPairs[pair + 1]);
    *--first = static_cast<Char>(kPairs[pair]);
  } else {
    *--first = static_cast<Char>('0' + rest);
  }
  return end;
}

// A name whose bytes are all ASCII, each byte its character: written to a log without being
// widened first.
struct AsciiText {
  std::string_view bytes;
  std::size_t size() const { return bytes.size(); }
};

// Writes each ASCII byte as its character at out, which has room for them, and returns the end:
// eight at a time where the processor widens them at once (SSE2, which every x86-64 has), the last
// eight read again where they overlap those before.
inline char32_t* PutWidened(char32_t* out, std::string_view ascii) {
  const char* const from = ascii.data();
  const std::size_t n = ascii.size();
#if defined(__SSE2__)
  if (n >= 8) {
    const __m128i zero = _mm_setzero_si128();
    auto put_eight = [&](std::size_t at) {
      const __m128i eight =
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + at)), zero);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_unpacklo_epi16(eight, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + 4), _mm_unpackhi_epi16(eight, zero));
    };
    for (std::size_t at = 0; at + 8 <= n; at += 8) put_eight(at);
    put_eight(n - 8);
    return out + n;
  }
#endif
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(from[i]);
  return out + n;
}

// One line appended to a log of many: room for its longest is made at once, its pieces and numbers
// are written straight in, and what it did not use is given back when it ends. Cheaper than an
// append for each piece, which checks the room and calls a copy each time.
class LogLine {
 public:
  LogLine(std::u32string& log, std::size_t most) : log_(log) {
    const std::size_t start = log.size();
    log.resize(start + most);
    next_ = log.data() + start;
  }
  LogLine(const LogLine&) = delete;
  LogLine& operator=(const LogLine&) = delete;
  ~LogLine() { log_.resize(static_cast<std::size_t>(next_ - log_.data())); }

  // Constant text, copied as one block of its known size.
  template <std::size_t N>
  LogLine& operator<<(const char32_t (&text)[N]) {
    std::memcpy(next_, text, (N - 1) * sizeof(char32_t));
    next_ += N - 1;
    return *this;
  }
  LogLine& operator<<(std::u32string_view text) {
    for (const char32_t c : text) *next_++ = c;
    return *this;
  }
  LogLine& operator<<(AsciiText text) {
    next_ = PutWidened(next_, text.bytes);
    return *this;
  }
  LogLine& operator<<(std::int64_t n) {
    next_ = PutNumber(next_, n);
    return *this;
  }

 private:
  std::u32string& log_;
  char32_t* next_;
};

// The text in double quotes for a message, cut short when it is long, its control characters
// written \r, \n, \t or \xHH so that the message is one line.
std::u32string Quoted(std::u32string_view text);
// The same, appended to out.
void AppendQuoted(std::u32string& out, std::u32string_view text);
// Appends c as Quoted shows it: a control character (C0, DEL, C1) as \r, \n, \t or \xHH, any
// other character as it is.
void AppendShownCharacter(std::u32string& out, char32_t c);
// Appends \x and the byte's two hexadecimal digits, e.g. \x1B.
void AppendByteCode(std::u32string& out, unsigned byte);

}  // namespace recipe
