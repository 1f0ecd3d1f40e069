// Code pages in a browser's module: the built-in single-byte tables under their names and
// aliases, and double-byte pages from tables handed in at run time, which decode, encode and are
// refused as the system's converters are.

#include "engine/code_page_web.hpp"

#include "engine/code_page.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace recipe {
namespace {

std::u32string Raw(unsigned char byte) { return std::u32string(1, CodePage::kRawByteBase + byte); }

// ASCII, and the pairs 0xB0 0xA1..0xA3 as three Hangul syllables; 0x80 alone is the euro sign.
std::vector<std::uint32_t> SmallTable() {
  std::vector<std::uint32_t> table(kDoubleByteTableSize, kNoTableChar);
  for (std::uint32_t b = 0; b < 0x80; ++b) table[b] = b;
  table[0x80] = 0x20AC;
  table[256 + 0xB0A1] = 0xAC00;
  table[256 + 0xB0A2] = 0xAC01;
  table[256 + 0xB0A3] = 0xAC04;
  table[256 + 0xB0A4] = 0xAC00;  // a second pair of the same character: never written
  return table;
}

TEST(WebCodePage, DoubleBytePagesDecodeAndEncodeByTheirTable) {
  ASSERT_TRUE(AddDoubleByteTable("test-949", SmallTable()));
  const std::optional<CodePage> page = CodePage::Named("TEST_949");
  ASSERT_TRUE(page.has_value());
  EXPECT_TRUE(page->AsciiCompatible());
  EXPECT_FALSE(page->AsciiNeverInsideCharacters());
  const struct {
    const char* name;
    std::string bytes;
    std::u32string text;
  } rows[] = {
      {"pairs and ASCII", "[\xb0\xa1\xb0\xa3]=1", U"[\uac00\uac04]=1"},
      {"a single byte of its own", "\x80", U"\u20ac"},
      {"a lead byte at the end", "a\xb0", U"a" + Raw(0xb0)},
      {"a pair the table lacks", "\xb0\xff,", Raw(0xb0) + Raw(0xff) + U","},
      {"a lead byte before a delimiter", "\xb0,", Raw(0xb0) + U","},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(page->Decode(row.bytes), row.text);
    EXPECT_EQ(page->Encode(row.text), row.bytes);
  }
  // The character of two pairs is written as the lower one.
  EXPECT_EQ(page->Decode("\xb0\xa4"), U"\uac00");
  EXPECT_EQ(page->Encode(U"\uac00"), "\xb0\xa1");
  std::string out = "kept";
  EXPECT_FALSE(page->TryEncode(U"\u00e9", out));
  EXPECT_EQ(out, "kept");
}

TEST(WebCodePage, TablesThatTheReaderCannotSplitAreRefused) {
  const struct {
    const char* name;
    std::size_t entry;  // set in a table that is otherwise SmallTable()
    std::uint32_t c;
  } rows[] = {
      {"comma after a lead byte", 256 + 0xB02C, 0xAC10},
      {"a quote that is no quote", '"', 0x201D},
      {"a space that is no space", ' ', 0x3000},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::uint32_t> table = SmallTable();
    table[row.entry] = row.c;
    ASSERT_TRUE(AddDoubleByteTable(row.name, table));
    CodePage::Refusal refusal = CodePage::Refusal::kNone;
    EXPECT_FALSE(CodePage::Named(row.name, &refusal).has_value());
    EXPECT_EQ(refusal, CodePage::Refusal::kUnsafe);
  }
  EXPECT_FALSE(AddDoubleByteTable("short", std::vector<std::uint32_t>(256, 0)));
  CodePage::Refusal refusal = CodePage::Refusal::kNone;
  EXPECT_FALSE(CodePage::Named("short", &refusal).has_value());
  EXPECT_EQ(refusal, CodePage::Refusal::kUnknown);
}

TEST(WebCodePage, SingleBytePagesAnswerToTheirAliases) {
  const struct {
    const char* name;
    std::string bytes;
    std::u32string text;
  } rows[] = {
      {"windows-1252", "\x80\xe9", U"\u20ac\u00e9"},
      {"latin1", "\x80\xe9", U"\u0080\u00e9"},
      {"iso8859-15", "\xa4", U"\u20ac"},
      {"koi8-r", "\xc1", U"\u0430"},
      {"IBM866", "\x80", U"\u0410"},
      {"CP1252", "\x81", Raw(0x81)},  // a byte the page does not define is kept as it is
      {"US-ASCII", "\xe9", Raw(0xe9)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<CodePage> page = CodePage::Named(row.name);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->Decode(row.bytes), row.text);
    EXPECT_EQ(page->Encode(row.text), row.bytes);
  }
  EXPECT_EQ(CodePage::System().Name(), "UTF-8");
}

}  // namespace
}  // namespace recipe
