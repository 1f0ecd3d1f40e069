/*
 * Pins down the text helpers: searching and cutting by position, strict conversion of decimal text
 * to integers, and the writing of numbers and quoted values for messages. Positions count
 * characters from 1, which leaves 0 free to mean "not found". Two kinds of failure are kept apart:
 * bad data throws EngineError and a caller's wrong argument throws ProgrammingError. FailureOf and
 * MistakeOf run a callable and hand back the message of the kind they expect, so that a test can
 * compare it as a plain value.
 */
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
std::u32string FailureOf(Fn fn) {
  try {
    // Only EngineError is caught; another exception passes through and fails the test in
    // GoogleTest itself.
    fn();
  } catch (const EngineError& error) {
    return error.Message();
  }
  // Reached only when fn returned normally. The empty text returned next then also fails the
  // caller's comparison with a message.
  ADD_FAILURE() << "no EngineError";
  return {};
}

// The message of the ProgrammingError that fn throws.
template <typename Fn>
std::string MistakeOf(Fn fn) {
  try {
    fn();
  } catch (const EngineError&) {
    // After this failure control falls through to the one at the end, so a wrong kind of exception
    // is reported twice.
    ADD_FAILURE() << "an EngineError, which a line's handler would take for bad data";
  } catch (const ProgrammingError& error) {
    return error.what();
  }
  ADD_FAILURE() << "no ProgrammingError";
  return {};
}

// The result counts from the beginning of the text and not from start: searching "abcabc" for "b"
// from 3 gives 5. A start past the end is no error and gives 0, like any absent pattern.
TEST(FindText, FindsFromStartAndGivesZeroWhenAbsent) {
  const struct {
    const char* name;
    TextPosition start;
    std::u32string_view text;
    std::u32string_view pattern;
    TextPosition expected;
  } rows[] = {
      {"first occurrence", 1, U"abcabc", U"b", 2},
      {"at or after start", 3, U"abcabc", U"b", 5},
      {"at start itself", 2, U"abc", U"b", 2},
      {"longer pattern", 1, U"a]xyz5", U"]x", 2},
      {"absent", 1, U"abc", U"x", 0},
      {"start past the end", 4, U"abc", U"a", 0},
      {"empty text", 1, U"", U"[", 0},
      {"case-sensitive", 1, U"abc", U"B", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FindText(row.start, row.text, row.pattern), row.expected);
  }
}

TEST(TextFromAndLeft, TakeCharactersByPosition) {
  EXPECT_EQ(TextFrom(U"abc", 4), U"");  // start past the end
  EXPECT_EQ(TextFrom(U"abc", 2), U"bc");
  EXPECT_EQ(TextFrom(U"abc", 3), U"c");
  EXPECT_EQ(TextFrom(U"abc", 2, 1), U"b");
  // A length that runs past the end is cut to what is there, so callers need not work out the
  // remaining length first.
  EXPECT_EQ(TextFrom(U"abc", 2, 10), U"bc");  // length past the end
  EXPECT_EQ(TextFrom(U"abc", 1, 0), U"");
  EXPECT_EQ(TextFrom(U"", 1), U"");
  EXPECT_EQ(TextFrom(U"abc", 9, 2), U"");
  EXPECT_EQ(TextLeft(U"abc", 0), U"");
  EXPECT_EQ(TextLeft(U"abc", 2), U"ab");
  EXPECT_EQ(TextLeft(U"abc", 5), U"abc");
  EXPECT_EQ(TextLength(U"\u00e9p\u00e9e"), 4);  // characters, not bytes
}

// A position below 1 is the program's mistake, not the data's: it is no EngineError, which the
// handler of a line would report as a line that cannot be converted.
TEST(TextPrimitives, FailOnPositionsBelowOneAndNegativeLengths) {
  EXPECT_EQ(MistakeOf([] { FindText(0, U"abc", U"a"); }), "start position 0 is below 1");
  // The position is checked even when the text is empty, where position 1 is still allowed.
  EXPECT_EQ(MistakeOf([] { TextFrom(U"", 0); }), "start position 0 is below 1");
  EXPECT_EQ(MistakeOf([] { TextFrom(U"abc", -1, 2); }), "start position -1 is below 1");
  EXPECT_EQ(MistakeOf([] { TextFrom(U"abc", 1, -1); }), "length -1 is below 0");
  // A search result 0 minus 1.
  EXPECT_EQ(MistakeOf([] { TextLeft(U"abc", -1); }), "character count -1 is below 0");
}

// Spaces around the number, a plus sign and leading zeros are accepted, and zeros do not count
// towards the range. The smallest value has a magnitude one above the largest, so it cannot be
// read as a positive 32-bit number and then negated.
TEST(ToInt, ConvertsStrictDecimalText) {
  const struct {
    std::u32string_view text;
    std::int32_t expected;
  } rows[] = {
      {U"0", 0},
      {U"12", 12},
      {U"012", 12},
      {U"-2", -2},
      {U"+5", 5},
      {U"  7  ", 7},
      {U" -0 ", 0},
      {U"2147483647", 2147483647},
      {U"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {U"00000000000000000000042", 42},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.expected);
    EXPECT_EQ(ToInt32(row.text), row.expected);
  }
  EXPECT_EQ(ToInt16(U"32767"), 32767);
  EXPECT_EQ(ToInt16(U"-32768"), -32768);
}

// Spaces are trimmed but a TAB is not, and the message quotes the text as it was given, spaces
// included. Digits too many even for 64 bits must still be reported as out of range and not as
// "not a number".
TEST(ToInt, RejectsAnythingElseNamingTheValue) {
  const struct {
    std::u32string_view text;
    bool is16;
    std::u32string_view message;
  } rows[] = {
      {U"", false, UR"(number "" is not a number)"},
      {U"   ", false, UR"(number "   " is not a number)"},
      {U"-", false, UR"(number "-" is not a number)"},
      {U"1x", false, UR"(number "1x" is not a number)"},
      {U"1.5", false, UR"(number "1.5" is not a number)"},
      {U"1e3", false, UR"(number "1e3" is not a number)"},
      {U"0x10", false, UR"(number "0x10" is not a number)"},
      {U"1,000", false, UR"(number "1,000" is not a number)"},
      {U"1 2", false, UR"(number "1 2" is not a number)"},
      {U"- 1", false, UR"(number "- 1" is not a number)"},
      {U"\t1", false, UR"(number "\t1" is not a number)"},
      {U"\u0661", false, UR"(number "١" is not a number)"},  // only ASCII digits count
      {U"2147483648", false, UR"(number "2147483648" is outside -2147483648 to 2147483647)"},
      {U"-2147483649", false, UR"(number "-2147483649" is outside -2147483648 to 2147483647)"},
      {U"99999999999999999999999", false,
       UR"(number "99999999999999999999999" is outside -2147483648 to 2147483647)"},
      {U"32768", true, UR"(number "32768" is outside -32768 to 32767)"},
      {U"-32769", true, UR"(number "-32769" is outside -32768 to 32767)"},
  };
  for (const auto& row : rows) {
    // The rows have no names, so the trace gives the index, which the reference into the array
    // yields by pointer subtraction.
    SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
    EXPECT_EQ(FailureOf([&] { row.is16 ? ToInt16(row.text) : ToInt32(row.text); }), row.message);
  }
  // The second argument replaces the default word "number" in the message; ValueName joins its
  // parts into such a name, here "material entry 2 ID".
  EXPECT_EQ(FailureOf([] { ToInt16(U"1x", U"level value"); }),
            UR"(level value "1x" is not a number)");
  EXPECT_EQ(FailureOf([] { ToInt32(U"", ValueName(U"material entry ", 2, U" ID")); }),
            UR"(material entry 2 ID "" is not a number)");
}

TEST(NumberText, WritesPlainDecimal) {
  EXPECT_EQ(NumberText(0), U"0");
  EXPECT_EQ(NumberText(-5), U"-5");
  EXPECT_EQ(NumberText(150), U"150");
  // The magnitude of this value does not fit in a signed 64-bit integer, so negating it first
  // would overflow.
  EXPECT_EQ(NumberText(std::numeric_limits<std::int64_t>::min()), U"-9223372036854775808");
  EXPECT_EQ(NumberText(std::numeric_limits<std::int64_t>::max()), U"9223372036854775807");
  // Each number of digits is counted apart: both sides of every power of ten.
  std::int64_t power = 1;
  // The first round checks 9, 10, -10 and -9. The loop ends at 10 to the 18th, because one more
  // multiplication by ten would overflow std::int64_t.
  for (int digits = 1; digits <= 18; ++digits) {
    power *= 10;
    for (const std::int64_t n : {power - 1, power, -power, 1 - power}) {
      const std::string text = std::to_string(n);
      EXPECT_EQ(NumberText(n), std::u32string(text.begin(), text.end())) << n;
    }
  }
}

TEST(Quoted, CutsLongTextsShortAndShowsControlCharacters) {
  EXPECT_EQ(Quoted(U"1x"), U"\"1x\"");
  // The explicit length of 12 keeps the text from ending at its embedded zero character. \x85 is a
  // control character too and is escaped, while é is printed as it is.
  EXPECT_EQ(Quoted(std::u32string(U"a\r\nb\tc\0d\x1b\x7f\x85\u00e9", 12)),
            UR"("a\r\nb\tc\x00d\x1B\x7F\x85é")");
  const std::u32string quoted = Quoted(std::u32string(10'000'000, U'7'));
  // Of ten million digits 60 are kept, and the dots stand inside the closing quote, so a huge
  // value adds 65 characters to a message.
  EXPECT_EQ(quoted, U"\"" + std::u32string(60, U'7') + U"...\"");
}

}  // namespace
}  // namespace recipe
