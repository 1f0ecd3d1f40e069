#include "engine/code_page.hpp"

#include "engine/engine_error.hpp"
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace recipe {
namespace {

using test::ScopedLocale;

TEST(CodePage, Utf8DecodesCharactersAndKeepsInvalidBytes) {
  ScopedLocale locale("C.UTF-8");
  ASSERT_TRUE(locale.ok());
  const CodePage page = CodePage::System();
  EXPECT_EQ(page.Name(), "UTF-8");

  const struct {
    const char* name;
    std::string bytes;
    std::u32string text;
  } rows[] = {
      {"ASCII", "[oak_plank]\t=\t1", U"[oak_plank]\t=\t1"},
      {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
       U"\u00e9\u20ac\U0001F600"},
      {"a byte that is never UTF-8",
       "a\xff"
       "b",
       U"a\xdcff"
       U"b"},
      {"a sequence cut short", "x\xc3", U"x\xdcc3"},
      {"a lead byte without continuation", "\xc3(", U"\xdcc3("},
      {"an overlong form", "\xc0\xaf", U"\xdcc0\xdcaf"},
      {"an overlong three-byte form", "\xe0\x80\x80", U"\xdce0\xdc80\xdc80"},
      {"an encoded surrogate", "\xed\xa0\x80", U"\xdced\xdca0\xdc80"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", U"\xdcf4\xdc90\xdc80\xdc80"},
      {"a lone continuation byte", "\x80", U"\xdc80"},
      {"NUL", std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(page.Decode(row.bytes), row.text);
    EXPECT_EQ(page.Encode(row.text), row.bytes);  // byte for byte back
  }
}

TEST(CodePage, CLocaleIsSingleByteAndRoundTripsEveryByte) {
  ScopedLocale locale("C");
  ASSERT_TRUE(locale.ok());
  const CodePage page = CodePage::System();
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  const std::u32string text = page.Decode(every_byte);
  ASSERT_EQ(text.size(), 256U);  // one character per byte
  EXPECT_EQ(text[0x41], U'A');
  EXPECT_EQ(text[0xe9], static_cast<char32_t>(CodePage::kRawByteBase + 0xe9));
  EXPECT_EQ(page.Encode(text), every_byte);
}

TEST(CodePage, Cp1252MapsUpperHalfToCharacters) {
  std::optional<CodePage> page;
  {
    test::ScopedCompiledLocale locale("en_US", "CP1252");
    if (!locale.ok()) GTEST_SKIP() << "localedef cannot build en_US.CP1252";
    page = CodePage::System();
  }
  EXPECT_EQ(page->Name(), "CP1252");
  EXPECT_EQ(page->Decode("\xe9p\xe9"
                         "e \x80"),
            U"\u00e9p\u00e9e \u20ac");
  EXPECT_EQ(page->Encode(U"\u00e9p\u00e9e \u20ac"),
            "\xe9p\xe9"
            "e \x80");
  EXPECT_EQ(page->Decode("\x81"), U"\xdc81");  // a byte the code page leaves undefined
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  EXPECT_EQ(page->Encode(page->Decode(every_byte)), every_byte);
  std::string out;
  EXPECT_FALSE(page->TryEncode(U"\u0100", out));
}

TEST(CodePage, OtherMultiByteCodePagesGoThroughTheCLibrary) {
  std::optional<CodePage> page;
  {
    test::ScopedCompiledLocale locale("ja_JP", "EUC-JP");
    if (!locale.ok()) GTEST_SKIP() << "localedef cannot build ja_JP.EUC-JP";
    page = CodePage::System();
  }
  EXPECT_EQ(page->Name(), "EUC-JP");
  EXPECT_FALSE(page->AsciiCompatible());
  // Two characters of two bytes each, then a lead byte without its second byte.
  const std::string bytes = "[\xa4\xa2\xa4\xa4]\xa4";
  EXPECT_EQ(page->Decode(bytes), U"[\u3042\u3044]\xdca4");
  EXPECT_EQ(page->Encode(page->Decode(bytes)), bytes);
}

TEST(CodePage, CharactersWithoutBytesFailAndWriteNothing) {
  {
    ScopedLocale locale("C");
    const CodePage page = CodePage::System();
    std::string out = "kept";
    EXPECT_FALSE(page.TryEncode(U"ab\u00e9", out));
    EXPECT_EQ(out, "kept");
    try {
      page.Encode(U"\u00e9");
      ADD_FAILURE() << "no EngineError";
    } catch (const EngineError& error) {
      EXPECT_EQ(error.Message(),
                U"the character U+00E9 cannot be written in the ANSI_X3.4-1968 code page");
    }
  }
  ScopedLocale locale("C.UTF-8");
  const CodePage page = CodePage::System();
  std::string out;
  EXPECT_FALSE(page.TryEncode(U"\xd800", out));  // a surrogate that no byte decodes to
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace recipe
