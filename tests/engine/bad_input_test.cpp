// The catalogue of bad input: every line that cannot be converted and every item that cannot be
// stored gives its one log line while every other line converts, and inputs of other kinds (NUL
// bytes, a huge line, other line ends, bytes that are not UTF-8, a byte-order mark) neither crash
// nor lose a line.

#include "engine/conversion_run.hpp"
#include "engine/item_table.hpp"
#include "engine/text.hpp"
#include "tests/support/recording_host.hpp"
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace recipe {
namespace {

// Each item's ID equals its place, 1 to 5, and recipe lines refer to items by number: [2(10)] in
// kGood becomes {[iron_nail];10} in kGoodOut.
constexpr char kItems[] =
    "[oak_plank]\t=\t1\r\n[iron_nail]\t=\t2\r\n[glue_pot]\t=\t3\r\n[small_crate]\t=\t4\r\n"
    "[trade_coin]\t=\t5\r\n";
// The worked example, and its line in the destination.
constexpr char kGood[] =
    "[craft_small_crate]\trecipe_id=12\titem_id=512\tlevel=1\tmaterial={[1(4)];[2(10)];[3(1)]}\t"
    "product_id=4\tproduct_count=1\tnpc_fee={[5(150)]}\tmp_consume=30\tsuccess_rate=100\t";
// The fields are not in the source's order: item_id moves behind success_rate, an empty catalyst
// list is added, and the recipe ID stands without its field name.
constexpr char kGoodOut[] =
    "recipe_begin\t[craft_small_crate]\t12\tlevel=1\t"
    "material={{[oak_plank];4};{[iron_nail];10};{[glue_pot];1}}\tcatalyst={}\t"
    "product={{[small_crate];1}}\tnpc_fee={{[trade_coin];150}}\tmp_consume=30\t"
    "success_rate=100\titem_id=512\trecipe_end\r\n";

// The good line with one piece replaced.
std::string GoodWith(const std::string& piece, const std::string& replacement) {
  std::string line = kGood;
  // Only the first occurrence is replaced. The piece must occur in kGood, or replace throws
  // std::out_of_range.
  return line.replace(line.find(piece), piece.size(), replacement);
}

// One run's two input files, byte for byte, and what it must give. An empty log_lines asks nothing
// of the log.
struct Row {
  const char* name;
  std::string items;
  std::string source;
  std::vector<std::u32string> log_lines;  // each must stand in the log as a line of its own
  // Counts every line that converts, also one that caused a log line, such as an ID without a
  // name.
  std::size_t converted;
};

class BadInputTest : public testing::Test {
 protected:
  BadInputTest() : in_folder_(folder_.path()) {}

  // Writes both inputs into the working directory and runs the conversion there. Each call
  // replaces the inputs, so one test can go through many rows, and recipe.txt stays for the test
  // to read.
  test::RecordingHost Run(const Row& row) {
    test::WriteBytes("item_pch.txt", row.items);
    test::WriteBytes("recipe_client.txt", row.source);
    test::RecordingHost host;
    // The qualification is needed: inside the class, plain Run would find this member function.
    test::Run(host);
    return host;
  }

  void Check(const Row& row) {
    SCOPED_TRACE(row.name);
    const test::RecordingHost host = Run(row);
    for (const std::u32string& line : row.log_lines) {
      // The line end before and after the text makes it match whole lines only, so "5 Items read."
      // is not found in "15 Items read.". The one put before the log lets its first line match
      // too.
      EXPECT_NE((U"\n" + host.log).find(U"\n" + line + U"\r\n"), std::u32string::npos)
          << testing::PrintToString(line) << " not in " << testing::PrintToString(host.log);
    }
    EXPECT_EQ(host.names.Size(), row.converted);
    // Stops here when there is no message, as back() on an empty vector is undefined.
    ASSERT_FALSE(host.messages.empty());
    // Just the beginning is compared, and "Converted 1" also begins "Converted 10", so the exact
    // count rests on the check of the names above.
    EXPECT_EQ(host.messages.back().text.rfind(U"Converted " + NumberText(row.converted), 0), 0U);
  }

  // The order of these two matters: in_folder_ is constructed from folder_'s path, and is
  // destroyed before it.
  test::TempDir folder_;
  test::ScopedWorkingDirectory in_folder_;
};

// A bad line between two good ones: the good ones convert, the bad one logs its reason.
Row Between(const char* name, const std::string& bad, const std::u32string& reason) {
  // The bad line is always the second, which fixes the number in the message, and the good line
  // after it shows that the run goes on.
  return {name,
          kItems,
          std::string(kGood) + "\r\n" + bad + "\r\n" + kGood + "\r\n",
          {U"Recipe line 2 not converted: " + reason},
          2};
}

TEST_F(BadInputTest, EachLineThatCannotBeConvertedIsSkippedWithItsReason) {
  // The range rows use the first value outside: 2147483648 for item_id, -32769 for level. As
  // sizeof counts the closing NUL, sizeof kGood - 2 leaves out the last TAB as well. The raw
  // string with "~" is needed where the message itself holds a parenthesis and quote that would
  // end a plain one.
  const Row rows[] = {
      Between("no ]", "[craft\trecipe_id=12\titem_id=512\t", UR"(no "]" in the line)"),
      Between("no TAB after a field", "[r]\trecipe_id=12", UR"(no TAB after the recipe_id field)"),
      Between("no TAB after the last field", std::string(kGood).substr(0, sizeof kGood - 2),
              UR"(no TAB after the success_rate field)"),
      Between("recipe_id not a number", GoodWith("recipe_id=12", "recipe_id=1 2"),
              UR"(recipe_id value "1 2" is not a number)"),
      Between("item_id out of range", GoodWith("item_id=512", "item_id=2147483648"),
              UR"(item_id value "2147483648" is outside -2147483648 to 2147483647)"),
      Between("level out of range", GoodWith("level=1", "level=-32769"),
              UR"(level value "-32769" is outside -32768 to 32767)"),
      Between("product_id not a number", GoodWith("product_id=4", "product_id=0x4"),
              UR"(product_id value "0x4" is not a number)"),
      Between("product_count empty", GoodWith("product_count=1", "product_count="),
              UR"(product_count value "" is not a number)"),
      Between("mp_consume out of range", GoodWith("mp_consume=30", "mp_consume=32768"),
              UR"(mp_consume value "32768" is outside -32768 to 32767)"),
      Between("success_rate a fraction", GoodWith("success_rate=100", "success_rate=99.5"),
              UR"(success_rate value "99.5" is not a number)"),
      Between("no } anywhere", "[r]\trecipe_id=1\titem_id=2\tlevel=3\tmaterial={[1(1)]\t",
              UR"(no "}" after the material list)"),
      Between("no } after the npc fees", GoodWith("{[5(150)]}", "{[5(150)]"),
              UR"(no "}" after the npc_fee list)"),
      Between("an entry without (", GoodWith("[3(1)]", "[3]"),
              UR"(material entry 3 "[3]" has no "(")"),
      Between("an entry without )", GoodWith("[5(150)]", "[5(150]"),
              UR"~(npc_fee entry 1 "[5(150]" has no ")" after its "(")~"),
      Between("an ID that is no number", GoodWith("[1(4)]", "[one(4)]"),
              UR"(material entry 1 ID "one" is not a number)"),
      Between("an amount out of range", GoodWith("[5(150)]", "[5(-2147483649)]"),
              UR"(npc_fee entry 1 amount "-2147483649" is outside -2147483648 to 2147483647)"),
      Between("a [ that opens no entry", GoodWith("[5(150)]", "[5(150)]["),
              UR"(npc_fee entry 2 "[" has no "(")"),
  };
  for (const Row& row : rows) Check(row);
}

TEST_F(BadInputTest, IdsWithoutASlotAreLoggedButConvert) {
  // Here a log line does not mean a skipped line: the first line logs two fee IDs and the second
  // its product ID, yet both are counted as converted.
  Check({"npc fee and product IDs outside the slots",
         kItems,
         GoodWith("[5(150)]", "[20000(150)];[-1(1)]") + "\r\n" +
             GoodWith("product_id=4", "product_id=10001") + "\r\n",
         {U"ID 20000 not found for craft_small_crate", U"ID -1 not found for craft_small_crate",
          U"ID 10001 not found for craft_small_crate"},
         2});
}

TEST_F(BadInputTest, EachItemThatCannotBeStoredIsReportedWithItsLine) {
  // The bad item stands after the good ones, so the good ones keep their positions.
  const struct {
    const char* name;
    std::string item;
    std::u32string reason;
  } rows[] = {
      {"no [", "oak_plank\t=\t6", UR"(no "[" in "oak_plank\t=\t6")"},
      {"no ]", "[oak_plank\t=\t6", UR"(no "]" after the "[" in "[oak_plank\t=\t6")"},
      {"no ID", "[oak_plank]\t=\t", UR"(ID "" is not a number)"},
      {"an ID that is no number", "[oak_plank]\t=\tsix", UR"(ID "six" is not a number)"},
      {"an ID out of range", "[oak_plank]\t=\t32768", UR"(ID "32768" is outside -32768 to 32767)"},
  };
  for (const auto& row : rows) {
    Check({row.name,
           std::string(kItems) + row.item + "\r\n[last]\t=\t7\r\n",
           std::string(kGood) + "\r\n",
           {U"Item line 6 not loaded: " + row.reason},
           1});
  }
  Check({"a blank line between items",
         std::string(kItems) + "\r\n[last]\t=\t7\r\n",
         std::string(kGood) + "\r\n",
         {U"7 Items read.", U"Item line 6 not loaded: the item is empty"},
         1});
}

TEST_F(BadInputTest, OtherInputsNeitherCrashNorLoseALine) {
  const std::string good = kGood;
  // 10 << 20 is 10485760 bytes, ten times the 1 MiB a line may have.
  const std::string huge(10 << 20, 'x');
  // Strings with a NUL are given their length, 11 and 8 bytes, since a plain literal would be cut
  // at the NUL. In the row of mixed line ends the CR after the CR LF ends an empty line, which is
  // neither converted nor counted, so four good lines remain.
  const Row rows[] = {
      {"NUL bytes in a name and a number",
       kItems,
       GoodWith("craft_small", std::string("craft\0small", 11)) + "\r\n" +
           GoodWith("level=1", std::string("level=1\0", 8)) + "\r\n" + good + "\r\n",
       {UR"(Recipe line 2 not converted: level value "1\x00" is not a number)"},
       2},
      {"a 10 MB line without a line end",
       kItems,
       good + "\r\n" + huge,
       {UR"(Recipe line 2 not converted: the line is longer than 1 MiB)"},
       1},
      {"a source of only commas", kItems, std::string(1000, ','), {U"5 Items read."}, 0},
      {"an item data file of only commas",
       std::string(1000, ','),
       good + "\r\n",
       {U"0 Items read.", U"No name for item #1 (craft_small_crate)"},
       1},
      {"CR-only and mixed line ends",
       kItems,
       good + "\r" + good + "\n" + good + "\r\n\r" + good,
       {},
       4},
      {"bytes that are not UTF-8",
       kItems,
       GoodWith("craft",
                "cr\xff\xc3"
                "aft") +
           "\r\n",
       {},
       1},
      {"a byte-order mark before each file",
       "\xef\xbb\xbf" + std::string(kItems),
       "\xef\xbb\xbf" + good + "\r\n",
       {},
       1},
  };
  for (const Row& row : rows) Check(row);
}

TEST_F(BadInputTest, ABomAndBadBytesLeaveTheLineAsItWas) {
  // Run is called without Check, because this test looks at the destination's bytes and not at the
  // log or the count.
  Run({"",
       "\xef\xbb\xbf" + std::string(kItems),
       "\xef\xbb\xbf" +
           GoodWith("craft",
                    "cr\xff"
                    "aft") +
           "\r\n",
       {},
       1});
  std::string expected = kGoodOut;
  // The literal is split after \xff because a hex escape takes in every hex digit that follows,
  // and the "a" and "f" of "aft" are such digits.
  expected.replace(expected.find("craft"), 5,
                   "cr\xff"
                   "aft");
  // The whole file is compared, so the 0xff must come back as the same single byte, and a
  // byte-order mark carried over from the source would fail the test.
  EXPECT_EQ(test::ReadBytes("recipe.txt"), expected);
}

}  // namespace
}  // namespace recipe
