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
constexpr std::wstring_view kExampleLine =
    L"[craft_small_crate]\trecipe_id=12\titem_id=512\tlevel=1\t"
    L"material={[1(4)];[2(10)];[3(1)]}\tproduct_id=4\tproduct_count=1\tnpc_fee={[5(150)]}\t"
    L"mp_consume=30\tsuccess_rate=100\t";

class RecipeLineTest : public testing::Test {
 protected:
  RecipeLineTest() {
    const wchar_t* const items[] = {L"[oak_plank]\t=\t1", L"[iron_nail]\t=\t2", L"[glue_pot]\t=\t3",
                                    L"[small_crate]\t=\t4", L"[trade_coin]\t=\t5"};
    table_->BeginLoad();
    for (const wchar_t* item : items) table_->StoreItem(item, table_->NextPosition());
  }

  // The line with one piece replaced.
  static std::wstring ExampleWith(std::wstring_view piece, std::wstring_view replacement) {
    std::wstring line(kExampleLine);
    return line.replace(line.find(piece), piece.size(), replacement);
  }

  std::unique_ptr<ItemTable> table_ = std::make_unique<ItemTable>();
  std::wstring log_;
};

TEST_F(RecipeLineTest, ConvertsTheWorkedExample) {
  const RecipeRecord record = ParseClientLine(kExampleLine, *table_, log_);
  EXPECT_EQ(record.RecipeName, L"craft_small_crate");
  EXPECT_EQ(record.RecipeId, 12);
  EXPECT_EQ(record.ItemId, 512);
  EXPECT_EQ(record.Level, 1);
  ASSERT_EQ(record.Materials.size(), 3U);
  EXPECT_EQ(record.Materials[1].Id, 2);
  EXPECT_EQ(record.Materials[1].Name, L"iron_nail");
  EXPECT_EQ(record.Materials[1].Amount, 10);
  EXPECT_EQ(record.ProductId, 4);
  EXPECT_EQ(record.ProductCount, 1);
  ASSERT_EQ(record.NpcFees.size(), 1U);
  EXPECT_EQ(record.NpcFees[0].Name, L"trade_coin");
  EXPECT_EQ(record.NpcFees[0].Amount, 150);
  EXPECT_EQ(record.MpConsume, 30);
  EXPECT_EQ(record.SuccessRate, 100);
  EXPECT_EQ(ComposeDestinationLine(record, *table_, log_),
            L"recipe_begin\t[craft_small_crate]\t12\tlevel=1\t"
            L"material={{[oak_plank];4};{[iron_nail];10};{[glue_pot];1}}\tcatalyst={}\t"
            L"product={{[small_crate];1}}\tnpc_fee={{[trade_coin];150}}\tmp_consume=30\t"
            L"success_rate=100\titem_id=512\trecipe_end");
  EXPECT_EQ(log_, L"");
}

// A record reused from line to line must hold only the new line's entries.
TEST_F(RecipeLineTest, AReusedRecordHoldsOnlyTheNewLinesEntries) {
  RecipeRecord record;
  ParseClientLine(kExampleLine, *table_, log_, record);
  ParseClientLine(ExampleWith(L"[1(4)];[2(10)];[3(1)]", L"[5(2)]"), *table_, log_, record);
  ASSERT_EQ(record.Materials.size(), 1U);
  EXPECT_EQ(RenderItemList(record.Materials), L"{[trade_coin];2}");
  ParseClientLine(ExampleWith(L"[5(150)]", L""), *table_, log_, record);
  EXPECT_TRUE(record.NpcFees.empty());
  EXPECT_EQ(RenderItemList(record.Materials), L"{[oak_plank];4};{[iron_nail];10};{[glue_pot];1}");
}

TEST(RenderItemList, PutsSemicolonsOnlyBetweenEntries) {
  EXPECT_EQ(RenderItemList({}), L"");
  EXPECT_EQ(RenderItemList({{1, L"oak_plank", 2}}), L"{[oak_plank];2}");
  EXPECT_EQ(RenderItemList({{1, L"a", 2}, {7, L"", -3}}), L"{[a];2};{[];-3}");
}

TEST(TakeField, SearchesTheFirstEqualsSignOfTheWholeRest) {
  const struct {
    const char* name;
    std::wstring_view rest;
    std::wstring_view value;
    std::wstring_view left;
  } rows[] = {
      {"key and value", L"a=1\tb=2\t", L"1", L"b=2\t"},
      {"no = in the field, one later", L"a1\tb=2\t", L"", L"b=2\t"},
      {"no = anywhere: the whole field", L"12\t34\t", L"12", L"34\t"},
      {"the first = of the field", L"k=v=w\tx", L"v=w", L"x"},
      {"an empty key", L"=5\t", L"5", L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::wstring_view rest = row.rest;
    EXPECT_EQ(TakeField(rest, L"f"), row.value);
    EXPECT_EQ(rest, row.left);
  }
  std::wstring_view rest = L"a=1";
  EXPECT_THROW(TakeField(rest, L"f"), EngineError);
}

TEST_F(RecipeLineTest, TakeItemListResumesByTheKeyLength) {
  std::wstring_view rest = L"material={[1(4)];[2(10)]}\tproduct_id=4\t";
  const ItemList list =
      TakeItemList(rest, kMaterialResume, ListKind::kMaterial, *table_, L"r", log_);
  ASSERT_EQ(list.size(), 2U);
  EXPECT_EQ(list[1].Name, L"iron_nail");
  EXPECT_EQ(rest, L"product_id=4\t");
  // A key one character short drops the first character of the next field.
  rest = L"npc_fe={[5(1)]}\tmp_consume=30\t";
  TakeItemList(rest, kNpcFeeResume, ListKind::kNpcFee, *table_, L"r", log_);
  EXPECT_EQ(rest, L"p_consume=30\t");
}

TEST_F(RecipeLineTest, LinesThatCannotBeConvertedSayWhy) {
  const struct {
    const char* name;
    std::wstring line;
    std::wstring_view message;
  } rows[] = {
      {"no ]", L"craft\trecipe_id=12\t", LR"(no "]" in the line)"},
      {"a second TAB after the ]", ExampleWith(L"\trecipe_id", L"\t\trecipe_id"),
       LR"(recipe_id value "" is not a number)"},
      {"a field without =", ExampleWith(L"item_id=512", L"512"),
       LR"(item_id value "" is not a number)"},
      {"a value that is no number", ExampleWith(L"level=1", L"level=1x"),
       LR"(level value "1x" is not a number)"},
      {"a 16-bit value out of range", ExampleWith(L"level=1", L"level=32768"),
       LR"(level value "32768" is outside -32768 to 32767)"},
      {"a 32-bit value out of range", ExampleWith(L"product_count=1", L"product_count=2147483648"),
       LR"(product_count value "2147483648" is outside -2147483648 to 2147483647)"},
      {"no } at all", L"[r]\trecipe_id=1\titem_id=2\tlevel=3\tmaterial={[1(4)]\t",
       LR"(no "}" after the material list)"},
      {"an entry without (", ExampleWith(L"[3(1)]", L"[3]"),
       LR"(material entry 3 "[3]" has no "(")"},
      {"a ( searched past its entry", ExampleWith(L"[2(10)]", L"[2]"),
       LR"(material entry 2 ID "2];[3" is not a number)"},
      {"an entry without )", ExampleWith(L"[3(1)]", L"[3(1]"),
       LR"~(material entry 3 "[3(1]" has no ")" after its "(")~"},
      {"an ID that is no number", ExampleWith(L"[1(4)]", L"[x(4)]"),
       LR"(material entry 1 ID "x" is not a number)"},
      {"an amount out of range", ExampleWith(L"[1(4)]", L"[1(99999999999)]"),
       LR"(material entry 1 amount "99999999999" is outside -2147483648 to 2147483647)"},
      {"a [ that opens no entry", ExampleWith(L"[3(1)]", L"[3(1)]["),
       LR"(material entry 4 "[" has no "(")"},
      {"a list text not starting with [", ExampleWith(L"{[1(4)]", L"{x[1(4)]"),
       LR"(material entry 1 ID "[1" is not a number)"},
      {"an npc-fee entry", ExampleWith(L"[5(150)]", L"[5(15x)]"),
       LR"(npc_fee entry 1 amount "15x" is not a number)"},
      {"a material key one longer shifts the fields", ExampleWith(L"material=", L"materials="),
       LR"(product_id value "" is not a number)"},
      {"no TAB after success_rate", std::wstring(kExampleLine.substr(0, kExampleLine.size() - 1)),
       LR"(no TAB after the success_rate field)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      ParseClientLine(row.line, *table_, log_);
      ADD_FAILURE() << "converted";
    } catch (const EngineError& error) {
      EXPECT_EQ(error.Message(), row.message);
    }
  }
}

}  // namespace
}  // namespace recipe
