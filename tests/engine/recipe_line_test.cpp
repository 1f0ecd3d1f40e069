/*
 * Checks how one TAB-separated client line becomes a RecipeRecord and then a destination line.
 * ParseClientLine reads the text against an ItemTable that the fixture fills with five items, and
 * ComposeDestinationLine writes the record out with item names in its lists. Other tests go a
 * level lower: TakeField and TakeItemList cut text from the front of a view, so a misjudged field
 * shows up in the one after it. The failing lines are mostly kExampleLine with one piece swapped,
 * and each must end in an EngineError with an exact message.
 */
#include "engine/recipe_line.hpp"

#include "engine/engine_error.hpp"
#include "engine/item_table.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace recipe {
namespace {

// The worked example's line: pieces separated by TAB, a TAB after the last field.
constexpr std::u32string_view kExampleLine =
    U"[craft_small_crate]\trecipe_id=12\titem_id=512\tlevel=1\t"
    U"material={[1(4)];[2(10)];[3(1)]}\tproduct_id=4\tproduct_count=1\tnpc_fee={[5(150)]}\t"
    U"mp_consume=30\tsuccess_rate=100\t";

// GoogleTest builds a new fixture for each TEST_F, so the table and the log start afresh and
// nothing stored by one test reaches another.
class RecipeLineTest : public testing::Test {
 protected:
  RecipeLineTest() {
    // The last field is the item's ID: 1 to 3 are the example's materials, 4 its product and 5 its
    // fee item. The line's item_id, 512, is not stored, and the conversion still succeeds with
    // that number written as it is.
    const char32_t* const items[] = {U"[oak_plank]\t=\t1", U"[iron_nail]\t=\t2",
                                     U"[glue_pot]\t=\t3", U"[small_crate]\t=\t4",
                                     U"[trade_coin]\t=\t5"};
    table_->BeginLoad();
    for (const char32_t* item : items) table_->StoreItem(item, table_->NextPosition());
  }

  // The line with one piece replaced.
  static std::u32string ExampleWith(std::u32string_view piece, std::u32string_view replacement) {
    std::u32string line(kExampleLine);
    // Only the first occurrence is replaced. For a piece that the line lacks, find gives npos and
    // replace throws std::out_of_range, so a mistyped piece fails the test instead of leaving the
    // example unchanged.
    return line.replace(line.find(piece), piece.size(), replacement);
  }

  std::unique_ptr<ItemTable> table_ = std::make_unique<ItemTable>();
  std::u32string log_;
};

TEST_F(RecipeLineTest, ConvertsTheWorkedExample) {
  const RecipeRecord record = ParseClientLine(kExampleLine, *table_, log_);
  EXPECT_EQ(record.RecipeName, U"craft_small_crate");
  EXPECT_EQ(record.RecipeId, 12);
  EXPECT_EQ(record.ItemId, 512);
  EXPECT_EQ(record.Level, 1);
  // ASSERT ends the test here on a wrong size, before the indexing below could read past the list.
  ASSERT_EQ(record.Materials.size(), 3U);
  EXPECT_EQ(record.Materials[1].Id, 2);
  EXPECT_EQ(record.Materials[1].Name, U"iron_nail");
  EXPECT_EQ(record.Materials[1].Amount, 10);
  EXPECT_EQ(record.ProductId, 4);
  EXPECT_EQ(record.ProductCount, 1);
  ASSERT_EQ(record.NpcFees.size(), 1U);
  EXPECT_EQ(record.NpcFees[0].Name, U"trade_coin");
  EXPECT_EQ(record.NpcFees[0].Amount, 150);
  EXPECT_EQ(record.MpConsume, 30);
  EXPECT_EQ(record.SuccessRate, 100);
  // The client line has no catalyst, which comes out as an empty list, and item_id moves from
  // third place to just before recipe_end. product_id=4 and product_count=1 join into the
  // one-entry list {[small_crate];1}.
  EXPECT_EQ(ComposeDestinationLine(record, *table_),
            U"recipe_begin\t[craft_small_crate]\t12\tlevel=1\t"
            U"material={{[oak_plank];4};{[iron_nail];10};{[glue_pot];1}}\tcatalyst={}\t"
            U"product={{[small_crate];1}}\tnpc_fee={{[trade_coin];150}}\tmp_consume=30\t"
            U"success_rate=100\titem_id=512\trecipe_end");
  EXPECT_EQ(log_, U"");
}

// A line read reused from line to line must hold only the new line's entries.
TEST_F(RecipeLineTest, AReusedLineHoldsOnlyTheNewLinesEntries) {
  ClientLine<char32_t> line;
  ReadClientLine(kExampleLine, line);
  // Materials go from three entries to one and back to three, and the fees from one to none, so
  // entries left from an earlier read would change a size. Empty braces, npc_fee={}, count as an
  // empty list and not as an error.
  const std::u32string shorter = ExampleWith(U"[1(4)];[2(10)];[3(1)]", U"[5(2)]");
  ReadClientLine(shorter, line);
  ASSERT_EQ(line.Materials.size(), 1U);
  EXPECT_EQ(line.Materials[0].Id, 5);
  EXPECT_EQ(line.Materials[0].Amount, 2);
  const std::u32string no_fees = ExampleWith(U"[5(150)]", U"");
  ReadClientLine(no_fees, line);
  EXPECT_TRUE(line.NpcFees.empty());
  EXPECT_EQ(line.Materials.size(), 3U);
}

TEST(RenderItemList, PutsSemicolonsOnlyBetweenEntries) {
  // No outer braces are added here: an empty list gives empty text. The ID is not written either,
  // while an empty name and a negative amount pass through as they are.
  EXPECT_EQ(RenderItemList({}), U"");
  EXPECT_EQ(RenderItemList({{1, U"oak_plank", 2}}), U"{[oak_plank];2}");
  EXPECT_EQ(RenderItemList({{1, U"a", 2}, {7, U"", -3}}), U"{[a];2};{[];-3}");
}

// The search for = does not stop at the field's own TAB. In "a1", TAB, "b=2" the first = belongs
// to the second field, so the value is empty, yet the rest still moves on to "b=2".
TEST(TakeField, SearchesTheFirstEqualsSignOfTheWholeRest) {
  const struct {
    const char* name;
    std::u32string_view rest;
    std::u32string_view value;
    std::u32string_view left;
  } rows[] = {
      {"key and value", U"a=1\tb=2\t", U"1", U"b=2\t"},
      {"no = in the field, one later", U"a1\tb=2\t", U"", U"b=2\t"},
      {"no = anywhere: the whole field", U"12\t34\t", U"12", U"34\t"},
      {"the first = of the field", U"k=v=w\tx", U"v=w", U"x"},
      {"an empty key", U"=5\t", U"5", U""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // TakeField moves the view it is given past the field, so it gets a copy and the row stays as
    // written.
    std::u32string_view rest = row.rest;
    EXPECT_EQ(TakeField(rest, U"f"), row.value);
    EXPECT_EQ(rest, row.left);
  }
  // A field must be closed by a TAB; the end of the text does not do instead.
  std::u32string_view rest = U"a=1";
  EXPECT_THROW(TakeField(rest, U"f"), EngineError);
}

TEST_F(RecipeLineTest, TakeItemListResumesByTheKeyLength) {
  std::u32string_view rest = U"material={[1(4)];[2(10)]}\tproduct_id=4\t";
  BasicItemList<EntryNumbers> list;
  TakeItemList(rest, kMaterialResume, ListKind::kMaterial, list);
  ASSERT_EQ(list.size(), 2U);
  EXPECT_EQ(list[1].Id, 2);
  EXPECT_EQ(list[1].Amount, 10);
  EXPECT_EQ(rest, U"product_id=4\t");
  // A key one character short drops the first character of the next field.
  rest = U"npc_fe={[5(1)]}\tmp_consume=30\t";
  // "npc_fe" has six characters where "npc_fee" has seven, so reading resumes one character too
  // far and the m of mp_consume is lost.
  TakeItemList(rest, kNpcFeeResume, ListKind::kNpcFee, list);
  EXPECT_EQ(rest, U"p_consume=30\t");
}

TEST_F(RecipeLineTest, LinesThatCannotBeConvertedSayWhy) {
  // An entry's first character is skipped unchecked, so "x[1(4)]" gives the ID "[1". Its ( may be
  // found in a later entry: after "[2]" the next one is in "[3(1)]", which makes the ID "2];[3".
  // The last entry "[3]" has none after it in the list, and the ( in npc_fee does not count. With
  // "materials=" reading resumes one character early, on the TAB, so product_id looks empty.
  const struct {
    const char* name;
    // The row without any } is written out in full, because the example holds a second } that
    // closes npc_fee.
    std::u32string line;
    std::u32string_view message;
  } rows[] = {
      {"no ]", U"craft\trecipe_id=12\t", UR"(no "]" in the line)"},
      {"a second TAB after the ]", ExampleWith(U"\trecipe_id", U"\t\trecipe_id"),
       UR"(recipe_id value "" is not a number)"},
      {"a field without =", ExampleWith(U"item_id=512", U"512"),
       UR"(item_id value "" is not a number)"},
      {"a value that is no number", ExampleWith(U"level=1", U"level=1x"),
       UR"(level value "1x" is not a number)"},
      {"a 16-bit value out of range", ExampleWith(U"level=1", U"level=32768"),
       UR"(level value "32768" is outside -32768 to 32767)"},
      {"a 32-bit value out of range", ExampleWith(U"product_count=1", U"product_count=2147483648"),
       UR"(product_count value "2147483648" is outside -2147483648 to 2147483647)"},
      {"no } at all", U"[r]\trecipe_id=1\titem_id=2\tlevel=3\tmaterial={[1(4)]\t",
       UR"(no "}" after the material list)"},
      {"an entry without (", ExampleWith(U"[3(1)]", U"[3]"),
       UR"(material entry 3 "[3]" has no "(")"},
      {"a ( searched past its entry", ExampleWith(U"[2(10)]", U"[2]"),
       UR"(material entry 2 ID "2];[3" is not a number)"},
      {"an entry without )", ExampleWith(U"[3(1)]", U"[3(1]"),
       UR"~(material entry 3 "[3(1]" has no ")" after its "(")~"},
      {"an ID that is no number", ExampleWith(U"[1(4)]", U"[x(4)]"),
       UR"(material entry 1 ID "x" is not a number)"},
      {"an amount out of range", ExampleWith(U"[1(4)]", U"[1(99999999999)]"),
       UR"(material entry 1 amount "99999999999" is outside -2147483648 to 2147483647)"},
      {"a [ that opens no entry", ExampleWith(U"[3(1)]", U"[3(1)]["),
       UR"(material entry 4 "[" has no "(")"},
      {"a list text not starting with [", ExampleWith(U"{[1(4)]", U"{x[1(4)]"),
       UR"(material entry 1 ID "[1" is not a number)"},
      {"an npc-fee entry", ExampleWith(U"[5(150)]", U"[5(15x)]"),
       UR"(npc_fee entry 1 amount "15x" is not a number)"},
      {"a material key one longer shifts the fields", ExampleWith(U"material=", U"materials="),
       UR"(product_id value "" is not a number)"},
      {"no TAB after success_rate", std::u32string(kExampleLine.substr(0, kExampleLine.size() - 1)),
       UR"(no TAB after the success_rate field)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      // A line that converts runs on into ADD_FAILURE. An exception of another type is not caught
      // below, so it leaves the loop and GoogleTest reports it.
      ParseClientLine(row.line, *table_, log_);
      ADD_FAILURE() << "converted";
    } catch (const EngineError& error) {
      EXPECT_EQ(error.Message(), row.message);
    }
  }
}

}  // namespace
}  // namespace recipe
