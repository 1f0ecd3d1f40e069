#include "engine/code_page.hpp"

#include "engine/engine_error.hpp"
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace recipe {
namespace {

// The reserved character of an undecodable byte.
std::u32string Raw(unsigned char byte) { return std::u32string(1, CodePage::kRawByteBase + byte); }

std::string EveryByte() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

CodePage Named(const char* name) {
  const std::optional<CodePage> page = CodePage::Named(name);
  EXPECT_TRUE(page.has_value()) << name;
  return page.value_or(test::Utf8());
}

TEST(CodePage, Utf8DecodesCharactersAndKeepsInvalidBytes) {
  const CodePage& page = test::Utf8();
  EXPECT_EQ(page.Name(), "UTF-8");
  EXPECT_TRUE(page.AsciiCompatible());
  const struct {
    const char* name;
    std::string bytes;
    std::u32string text;
  } rows[] = {
      {"ASCII", "[oak_plank]\t=\t1", U"[oak_plank]\t=\t1"},
      {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
       U"\u00e9\u20ac\U0001F600"},
      {"a byte that is never UTF-8", "a\xff", U"a" + Raw(0xff)},
      {"a sequence cut short", "x\xc3", U"x" + Raw(0xc3)},
      {"a lead byte without continuation", "\xc3(", Raw(0xc3) + U"("},
      {"an overlong form", "\xc0\xaf", Raw(0xc0) + Raw(0xaf)},
      {"an overlong three-byte form", "\xe0\x80\x80", Raw(0xe0) + Raw(0x80) + Raw(0x80)},
      {"an encoded surrogate", "\xed\xa0\x80", Raw(0xed) + Raw(0xa0) + Raw(0x80)},
      {"above U+10FFFF", "\xf4\x90\x80\x80", Raw(0xf4) + Raw(0x90) + Raw(0x80) + Raw(0x80)},
      {"a lone continuation byte", "\x80", Raw(0x80)},
      {"NUL", std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(page.Decode(row.bytes), row.text);
    EXPECT_EQ(page.Encode(row.text), row.bytes);  // byte for byte back
  }
}

TEST(CodePage, EncodesAndDecodesTheAsciiAroundACharacterWhereverItStands) {
  // ASCII is counted, narrowed and widened in blocks, and a long text counted first: texts of
  // every length up to 100, another character at each place.
  const CodePage& utf8 = test::Utf8();
  const CodePage latin1 = Named("ISO-8859-1");
  const struct {
    char32_t c;
    std::string utf8;
  } others[] = {{U'\u0080', "\xc2\x80"},
                {U'\u00e9', "\xc3\xa9"},
                {U'\u20ac', "\xe2\x82\xac"},
                {U'\U0001F600', "\xf0\x9f\x98\x80"},
                {CodePage::kRawByteBase + 0xff, "\xff"}};
  for (std::size_t length = 1; length <= 100; ++length) {
    const std::u32string ascii(length, U'a');
    EXPECT_EQ(utf8.Encode(ascii), std::string(length, 'a')) << length;
    EXPECT_EQ(utf8.Decode(std::string(length, 'a')), ascii) << length;
    for (std::size_t at = 0; at < length; ++at) {
      for (const auto& other : others) {
        std::u32string text = ascii;
        text[at] = other.c;
        std::string expected(length, 'a');
        expected.replace(at, 1, other.utf8);
        EXPECT_EQ(utf8.Encode(text), expected) << length << " " << at;
        EXPECT_EQ(utf8.Decode(expected), text) << length << " " << at;
      }
      std::u32string text = ascii;
      text[at] = U'\u00e9';
      std::string expected(length, 'a');
      expected[at] = '\xe9';
      EXPECT_EQ(latin1.Encode(text), expected) << length << " " << at;
      // A surrogate has no bytes: nothing is written.
      text[at] = char32_t{0xD800};
      std::string out = "kept";
      EXPECT_FALSE(utf8.TryEncode(text, out)) << length << " " << at;
      EXPECT_EQ(out, "kept");
    }
  }
}

TEST(CodePage, SingleBytePagesMapEveryByteAndRoundTrip) {
  const CodePage latin1 = Named("ISO-8859-1");
  const std::u32string text = latin1.Decode(EveryByte());
  ASSERT_EQ(text.size(), 256U);  // one character per byte
  for (char32_t b = 0; b < 256; ++b) EXPECT_EQ(text[b], b);
  EXPECT_EQ(latin1.Encode(text), EveryByte());

  const CodePage cp1252 = Named("CP1252");
  EXPECT_TRUE(cp1252.AsciiCompatible());
  EXPECT_EQ(cp1252.Decode("\xe9p\xe9"
                          "e \x80"),
            U"\u00e9p\u00e9e \u20ac");
  EXPECT_EQ(cp1252.Encode(U"\u00e9p\u00e9e \u20ac"),
            "\xe9p\xe9"
            "e \x80");
  EXPECT_EQ(cp1252.Encode(cp1252.Decode(EveryByte())), EveryByte());
  std::string out;
  EXPECT_FALSE(cp1252.TryEncode(U"\u0100", out));
}

TEST(CodePage, MultiByteCodePagesGoThroughTheSystemsConverter) {
  const CodePage gbk = Named("GBK");
  EXPECT_TRUE(gbk.AsciiCompatible());
  // Two characters of two bytes each, then a lead byte without its second byte.
  const std::string bytes = "[\xa4\xa2\xa4\xa4]\xa4";
  EXPECT_EQ(gbk.Decode(bytes), U"[\u3042\u3044]" + Raw(0xa4));
  EXPECT_EQ(gbk.Encode(gbk.Decode(bytes)), bytes);

  const CodePage cp949 = Named("CP949");
  EXPECT_EQ(cp949.Decode("\xc7\xd1\xb1\xdb"), U"\ud55c\uae00");
  // An unassigned pair, which a converter skipped before it said so, and the bytes were lost.
  EXPECT_EQ(cp949.Decode("\xa2\xe8,"), Raw(0xa2) + Raw(0xe8) + U",");
  // The same pair at the end of the bytes: the converter stepped past their end, and the decoder
  // read on beyond it.
  EXPECT_EQ(cp949.Decode("\xa2\xe8"), Raw(0xa2) + Raw(0xe8));
  EXPECT_EQ(cp949.Decode("\xc7\xd1\xa2\xe8"), U"\ud55c" + Raw(0xa2) + Raw(0xe8));
  EXPECT_EQ(cp949.Encode(U"\ud55c\uae00"), "\xc7\xd1\xb1\xdb");
  std::string out = "kept";
  EXPECT_FALSE(cp949.TryEncode(U"\u00e9\U0001F600", out));
  EXPECT_EQ(out, "kept");
}

TEST(CodePage, UnknownNamesGiveNoCodePage) {
  EXPECT_FALSE(CodePage::Named("NO-SUCH-CODE-PAGE").has_value());
  EXPECT_EQ(Named("utf-8").Name(), "utf-8");
}

// Code pages whose bytes for a comma, quote, space or line end are not those characters, or can be
// part of other characters, were accepted, and the reader, which splits items in the bytes, cut
// their text apart: UTF-16 and EBCDIC files were misread, and CP20932 on Windows can hold a comma
// inside a character. Only pages that the reader can split are offered.
TEST(CodePage, OnlyCodePagesWhoseDelimiterBytesStandAloneAreOffered) {
  const std::vector<std::string> offered = {
    "UTF-8",
    "ISO-8859-1",
    "ISO-8859-15",
    "CP1252",
    "CP1251",
    "KOI8-R",
    "ANSI_X3.4-1968",
#if !defined(__EMSCRIPTEN__)  // in a browser's module only from tables (code_page_web_test.cpp)
    "SHIFT_JIS",
    "CP932",
    "GBK",
    "CP936",
    "GB18030",
    "CP949",
    "EUC-KR",
    "BIG5",
    "CP950",
#endif
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
    "EUC-JP",
    "EUC-TW",
    "BIG5-HKSCS",
    "JOHAB",
#endif
  };
  for (const std::string& name : offered) {
    SCOPED_TRACE(name);
    CodePage::Refusal refusal = CodePage::Refusal::kNone;
    const std::optional<CodePage> page = CodePage::Named(name, &refusal);
    // Offered where the system has them: Wine 8 has no GB18030 and no EUC-KR (51949).
    if (!page && refusal == CodePage::Refusal::kUnknown &&
        (name == "GB18030" || name == "EUC-KR")) {
      continue;
    }
    ASSERT_TRUE(page.has_value()) << "refusal " << static_cast<int>(refusal);
    const std::string_view delimiters = CodePage::kDelimiterBytes;
    // Every delimiter byte is its character, alone and after any one or two other bytes.
    for (const char d : delimiters) {
      const auto c = static_cast<char32_t>(d);
      EXPECT_EQ(page->Decode(std::string(1, d)), std::u32string(1, c));
      for (int first = 0x80; first < 0x100; ++first) {
        std::string bytes = {static_cast<char>(first), d};
        ASSERT_EQ(page->Decode(bytes).back(), c) << "after byte " << first;
        bytes.insert(1, 1, '\0');
        for (int second = 0; second < 0x100; ++second) {
          bytes[1] = static_cast<char>(second);
          ASSERT_EQ(page->Decode(bytes).back(), c) << "after bytes " << first << ", " << second;
        }
      }
    }
    // No character's bytes hold a delimiter byte but the delimiter's own.
    std::string bytes;
    for (char32_t c = 0x80; c < 0x30000; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      bytes.clear();
      if (!page->TryEncode(std::u32string_view(&c, 1), bytes)) continue;
      ASSERT_EQ(bytes.find_first_of(delimiters), std::string::npos)
          << "U+" << std::hex << static_cast<std::uint32_t>(c);
    }
  }

  const struct {
    const char* name;
    CodePage::Refusal refusal;
  } refused[] = {
#if defined(_WIN32)
    {"IBM037", CodePage::Refusal::kUnsafe},  // EBCDIC: ',' is 0x6B
    {"EUC-JP", CodePage::Refusal::kUnsafe},  // CP20932
    {"CP20932", CodePage::Refusal::kUnsafe},
    {"CP1200", CodePage::Refusal::kUnknown},   // UTF-16, which no converter here takes
    {"CP65000", CodePage::Refusal::kUnknown},  // UTF-7
    {"CP50220", CodePage::Refusal::kUnknown},  // ISO-2022-JP
#elif defined(__EMSCRIPTEN__)
    {"UTF-16", CodePage::Refusal::kUnknown},  // no converter but the tables
    {"ISO-2022-JP", CodePage::Refusal::kUnknown},
#else
    {"UTF-16", CodePage::Refusal::kUnsafe},
    {"UTF-16LE", CodePage::Refusal::kUnsafe},
    {"UCS-2", CodePage::Refusal::kUnsafe},
    {"UTF-32", CodePage::Refusal::kUnsafe},
    {"ISO-2022-JP", CodePage::Refusal::kUnsafe},
    {"ISO-2022-KR", CodePage::Refusal::kUnsafe},
    {"UTF-7", CodePage::Refusal::kUnsafe},
    {"IBM037", CodePage::Refusal::kUnsafe},
#endif
    {"NO-SUCH-CODE-PAGE", CodePage::Refusal::kUnknown},
  };
  for (const auto& row : refused) {
    SCOPED_TRACE(row.name);
    CodePage::Refusal refusal = CodePage::Refusal::kNone;
    EXPECT_FALSE(CodePage::Named(row.name, &refusal).has_value());
    EXPECT_EQ(refusal, row.refusal);
  }
}

TEST(CodePage, CharactersWithoutBytesFailAndWriteNothing) {
  const CodePage ascii = Named("ANSI_X3.4-1968");
  std::string out = "kept";
  EXPECT_FALSE(ascii.TryEncode(U"ab\u00e9", out));
  EXPECT_EQ(out, "kept");
  try {
    ascii.Encode(U"\u00e9");
    ADD_FAILURE() << "no EngineError";
  } catch (const EngineError& error) {
    EXPECT_EQ(error.Message(),
              U"the character U+00E9 cannot be written in the ANSI_X3.4-1968 code page");
  }
  out.clear();
  EXPECT_FALSE(test::Utf8().TryEncode(U"\xd800", out));  // a surrogate that no byte decodes to
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace recipe
