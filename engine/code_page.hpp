#pragma once

// The system code page: how file bytes become the engine's characters and back. It is the character
// set of the process's locale (LC_CTYPE) at the moment System() is called. UTF-8 and single-byte
// code pages have fast table-free or table-driven paths; any other multi-byte code page goes
// through the C library. Nothing is lost: a byte that is not valid in the code page decodes to the
// reserved character kRawByteBase + byte, which encodes back to the same byte, so every file
// round-trips byte for byte.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace recipe {

class CodePage {
 public:
  // Reserved characters U+DC00 to U+DCFF, one per undecodable byte. Valid text in any code page
  // never decodes to them (they are lone surrogates).
  static constexpr char32_t kRawByteBase = 0xDC00;

  static CodePage System();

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
  // Throws the EngineError that names the first character of text without bytes.
  [[noreturn]] void FailEncode(std::u32string_view text) const;

  // True when ASCII characters are their own bytes and every character takes at most
  // MaxBytesPerChar bytes (UTF-8 and the common single-byte code pages): then text can be encoded
  // straight into place with EncodeInto.
  bool AsciiCompatible() const;
  std::size_t MaxBytesPerChar() const;
  // Writes the bytes of text at out, which has room for MaxBytesPerChar() per character, and
  // returns the end; nullptr when a character has no bytes. Only for AsciiCompatible() pages.
  char* EncodeInto(std::u32string_view text, char* out) const;

  // The character set's name as the C library reports it, e.g. UTF-8 or ANSI_X3.4-1968.
  const std::string& Name() const { return name_; }

 private:
  enum class Kind { kUtf8, kSingleByte, kMultiByte };

  CodePage() = default;
  char* EncodeSingleByte(char32_t c, char* out) const;
  bool EncodeMultiByte(char32_t c, std::string& out) const;
  char32_t* DecodeMultiByte(std::string_view bytes, char32_t* out) const;

  Kind kind_ = Kind::kUtf8;
  std::string name_;
  // Other multi-byte code pages: the C library's conversions under a copy of the locale taken when
  // the page was made, so that later changes of the process's locale do not touch this page.
  std::shared_ptr<void> locale_;
  // Single-byte code pages: the character of every byte, and the bytes of every character above
  // ASCII sorted by character.
  std::array<char32_t, 256> to_wide_{};
  std::vector<std::pair<char32_t, unsigned char>> from_wide_;
  bool ascii_identity_ = true;
};

}  // namespace recipe
