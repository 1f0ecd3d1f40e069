#pragma once

// Code pages: how file bytes become the engine's characters and back. A run converts in one code
// page: the system's (the locale's character set on POSIX, the ANSI code page on Windows) or one
// named by the caller, with the same names on every system. UTF-8 and single-byte code pages have
// fast table-free or table-driven paths; other multi-byte code pages go through the system's
// converter. Nothing is lost: a byte that is not valid in the code page decodes to the reserved
// character kRawByteBase + byte, which encodes back to the same byte, so every file round-trips
// byte for byte. Only code pages that the item reader can split in their bytes are offered: those
// in which the bytes of a comma, CR, LF, double quote and space always stand for those characters
// and never occur inside another character.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace recipe {

// The system's conversions for a multi-byte code page other than UTF-8; each platform has its
// own. Safe to use from several threads at once.
class MultiByteConverter {
 public:
  virtual ~MultiByteConverter() = default;
  // Writes the characters of bytes at out (room for one a byte) and returns the end; a byte that
  // starts no valid character becomes the reserved character of that byte.
  virtual char32_t* Decode(std::string_view bytes, char32_t* out) const = 0;
  // Appends the bytes of text (no reserved characters in it) to out; false when a character has
  // none, with out as it was.
  virtual bool Encode(std::u32string_view text, std::string& out) const = 0;
  // True for a code page known never to put an ASCII byte below 0x40 after the first byte of a
  // character, whatever its length (the double-byte pages, EUC and GB18030); not for stateful
  // ones, whose shift sequences give ASCII bytes other meanings.
  virtual bool KeepsDelimitersOut() const = 0;
};

class CodePage {
 public:
  // Reserved characters, one per undecodable byte, above the last Unicode code point: no text in
  // any code page decodes to them.
  static constexpr char32_t kRawByteBase = 0x110000;
  static constexpr bool IsRawByte(char32_t c) {
    return c >= kRawByteBase && c <= kRawByteBase + 0xFF;
  }

  // The system's code page at the moment of the call; one the reader cannot split is taken as ASCII
  // with every other byte kept as it is.
  static CodePage System();
  // Why Named gives no code page.
  enum class Refusal { kNone, kUnknown, kUnsafe };
  // The code page of this name (UTF-8, ISO-8859-1, CP1252, CP949, EUC-JP, ...): the system's
  // converter on POSIX, the code page of that number on Windows. nullopt for a name the system
  // does not know (kUnknown) and for a code page that the reader cannot split (kUnsafe: UTF-16,
  // EBCDIC, ISO-2022-JP, ...).
  static std::optional<CodePage> Named(std::string_view name, Refusal* refusal = nullptr);
  // The bytes the reader splits items on before decoding them.
  static constexpr std::string_view kDelimiterBytes = ",\r\n\" ";

  // Appends the characters of bytes to out.
  void Decode(std::string_view bytes, std::u32string& out) const;
  std::u32string Decode(std::string_view bytes) const;
  // Writes the characters of bytes at out, which has room for one per byte (never more are
  // needed), and returns the end.
  char32_t* DecodeInto(std::string_view bytes, char32_t* out) const;

  // Appends the bytes of text to out; false (out unchanged) when a character has no bytes in the
  // code page.
  bool TryEncode(std::u32string_view text, std::string& out) const;
  // As TryEncode, but fails with EngineError naming the character.
  void Encode(std::u32string_view text, std::string& out) const;
  std::string Encode(std::u32string_view text) const;
  // The message that names the first character of text without bytes, and FailEncode throws it
  // as an EngineError.
  std::u32string EncodeFailure(std::u32string_view text) const;
  [[noreturn]] void FailEncode(std::u32string_view text) const;

  // True when every byte below 0x80 is the ASCII character of the same value and back (UTF-8 and
  // most code pages; not those that move the backslash, say): then plain ASCII text can be read
  // and written as its bytes.
  bool AsciiCompatible() const { return ascii_identity_; }
  // True when no character's bytes include one below 0x80 (UTF-8 and single-byte code pages): a
  // search for an ASCII delimiter in the bytes then never lands inside a character.
  bool AsciiNeverInsideCharacters() const { return kind_ != Kind::kMultiByte; }
  // True when the code page is UTF-8 and bytes are well-formed UTF-8: the UTF-8 of their
  // characters is then the bytes themselves.
  bool IsOwnUtf8(std::string_view bytes) const;

  // The name the code page was made with, or the system's name for it (UTF-8, CP1252,
  // ANSI_X3.4-1968).
  const std::string& Name() const { return name_; }

 private:
  enum class Kind { kUtf8, kSingleByte, kMultiByte };

  CodePage() = default;
  static CodePage Utf8(std::string name);
  // A single-byte code page from the character of each byte, kNoChar for an invalid one.
  static CodePage SingleByte(std::string name, const std::array<char32_t, 256>& chars);
  static CodePage MultiByte(std::string name, std::shared_ptr<const MultiByteConverter> converter);
  static constexpr char32_t kNoChar = 0xFFFFFFFF;
  // The platform's part of Named and System.
  static std::optional<CodePage> OpenNamed(const std::string& name);
  static std::string SystemName();
  // The ASCII page of that name, every other byte kept as it is.
  static CodePage AsciiOnly(std::string name);
  // True when every delimiter byte stands for its character, alone and after any other byte.
  bool SplitsSafely() const;

  char* EncodeSingleByte(char32_t c, char* out) const;

  Kind kind_ = Kind::kUtf8;
  std::string name_;
  std::shared_ptr<const MultiByteConverter> converter_;
  // Single-byte code pages: the character of every byte, and the bytes of every character above
  // ASCII sorted by character.
  std::array<char32_t, 256> to_char_{};
  std::vector<std::pair<char32_t, unsigned char>> from_char_;
  bool ascii_identity_ = true;
};

}  // namespace recipe
