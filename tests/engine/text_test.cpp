#include "engine/text.hpp"

#include "engine/engine_error.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace recipe {
namespace {

// The message of the EngineError that fn throws; fails the test when it throws none.
template <typename Fn>
std::wstring FailureOf(Fn fn) {
  try {
    fn();
  } catch (const EngineError& error) {
    return error.Message();
  }
  ADD_FAILURE() << "no EngineError";
  return {};
}

TEST(FindText, FindsFromStartAndGivesZeroWhenAbsent) {
  const struct {
    const char* name;
    TextPosition start;
    std::wstring_view text;
    std::wstring_view pattern;
    TextPosition expected;
  } rows[] = {
      {"first occurrence", 1, L"abcabc", L"b", 2},
      {"at or after start", 3, L"abcabc", L"b", 5},
      {"at start itself", 2, L"abc", L"b", 2},
      {"longer pattern", 1, L"a]xyz5", L"]x", 2},
      {"absent", 1, L"abc", L"x", 0},
      {"start past the end", 4, L"abc", L"a", 0},
      {"empty text", 1, L"", L"[", 0},
      {"case-sensitive", 1, L"abc", L"B", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FindText(row.start, row.text, row.pattern), row.expected);
  }
}

TEST(TextFromAndLeft, TakeCharactersByPosition) {
  EXPECT_EQ(TextFrom(L"abc", 4), L"");  // start past the end
  EXPECT_EQ(TextFrom(L"abc", 2), L"bc");
  EXPECT_EQ(TextFrom(L"abc", 3), L"c");
  EXPECT_EQ(TextFrom(L"abc", 2, 1), L"b");
  EXPECT_EQ(TextFrom(L"abc", 2, 10), L"bc");  // length past the end
  EXPECT_EQ(TextFrom(L"abc", 1, 0), L"");
  EXPECT_EQ(TextFrom(L"", 1), L"");
  EXPECT_EQ(TextFrom(L"abc", 9, 2), L"");
  EXPECT_EQ(TextLeft(L"abc", 0), L"");
  EXPECT_EQ(TextLeft(L"abc", 2), L"ab");
  EXPECT_EQ(TextLeft(L"abc", 5), L"abc");
  EXPECT_EQ(TextLength(L"\u00e9p\u00e9e"), 4);  // characters, not bytes
}

TEST(TextPrimitives, FailOnPositionsBelowOneAndNegativeLengths) {
  EXPECT_EQ(FailureOf([] { FindText(0, L"abc", L"a"); }), L"start position 0 is below 1");
  EXPECT_EQ(FailureOf([] { TextFrom(L"", 0); }), L"start position 0 is below 1");
  EXPECT_EQ(FailureOf([] { TextFrom(L"abc", -1, 2); }), L"start position -1 is below 1");
  EXPECT_EQ(FailureOf([] { TextFrom(L"abc", 1, -1); }), L"length -1 is below 0");
  // A search result 0 minus 1.
  EXPECT_EQ(FailureOf([] { TextLeft(L"abc", -1); }), L"character count -1 is below 0");
}

TEST(ToInt, ConvertsStrictDecimalText) {
  const struct {
    std::wstring_view text;
    std::int32_t expected;
  } rows[] = {
      {L"0", 0},
      {L"12", 12},
      {L"012", 12},
      {L"-2", -2},
      {L"+5", 5},
      {L"  7  ", 7},
      {L" -0 ", 0},
      {L"2147483647", 2147483647},
      {L"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {L"00000000000000000000042", 42},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.expected);
    EXPECT_EQ(ToInt32(row.text), row.expected);
  }
  EXPECT_EQ(ToInt16(L"32767"), 32767);
  EXPECT_EQ(ToInt16(L"-32768"), -32768);
}

TEST(ToInt, RejectsAnythingElseNamingTheValue) {
  const struct {
    std::wstring_view text;
    bool is16;
    std::wstring_view message;
  } rows[] = {
      {L"", false, LR"(number "" is not a number)"},
      {L"   ", false, LR"(number "   " is not a number)"},
      {L"-", false, LR"(number "-" is not a number)"},
      {L"1x", false, LR"(number "1x" is not a number)"},
      {L"1.5", false, LR"(number "1.5" is not a number)"},
      {L"1e3", false, LR"(number "1e3" is not a number)"},
      {L"0x10", false, LR"(number "0x10" is not a number)"},
      {L"1,000", false, LR"(number "1,000" is not a number)"},
      {L"1 2", false, LR"(number "1 2" is not a number)"},
      {L"- 1", false, LR"(number "- 1" is not a number)"},
      {L"\t1", false, LR"(number "	1" is not a number)"},
      {L"\u0661", false, LR"(number "١" is not a number)"},  // only ASCII digits count
      {L"2147483648", false, LR"(number "2147483648" is outside -2147483648 to 2147483647)"},
      {L"-2147483649", false, LR"(number "-2147483649" is outside -2147483648 to 2147483647)"},
      {L"99999999999999999999999", false,
       LR"(number "99999999999999999999999" is outside -2147483648 to 2147483647)"},
      {L"32768", true, LR"(number "32768" is outside -32768 to 32767)"},
      {L"-32769", true, LR"(number "-32769" is outside -32768 to 32767)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
    EXPECT_EQ(FailureOf([&] { row.is16 ? ToInt16(row.text) : ToInt32(row.text); }), row.message);
  }
  EXPECT_EQ(FailureOf([] { ToInt16(L"1x", L"level value"); }),
            LR"(level value "1x" is not a number)");
  EXPECT_EQ(FailureOf([] { ToInt32(L"", ValueName(L"material entry ", 2, L" ID")); }),
            LR"(material entry 2 ID "" is not a number)");
}

TEST(NumberText, WritesPlainDecimal) {
  EXPECT_EQ(NumberText(0), L"0");
  EXPECT_EQ(NumberText(-5), L"-5");
  EXPECT_EQ(NumberText(150), L"150");
  EXPECT_EQ(NumberText(std::numeric_limits<std::int64_t>::min()), L"-9223372036854775808");
  EXPECT_EQ(NumberText(std::numeric_limits<std::int64_t>::max()), L"9223372036854775807");
}

TEST(Quoted, CutsLongTextsShort) {
  EXPECT_EQ(Quoted(L"1x"), L"\"1x\"");
  const std::wstring quoted = Quoted(std::wstring(10'000'000, L'7'));
  EXPECT_EQ(quoted, L"\"" + std::wstring(60, L'7') + L"...\"");
}

}  // namespace
}  // namespace recipe
