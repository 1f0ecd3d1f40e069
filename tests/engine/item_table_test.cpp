#include "engine/item_table.hpp"

#include "engine/code_page.hpp"
#include "engine/engine_error.hpp"
#include "engine/file_system.hpp"
#include "engine/recording_host.hpp"
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace recipe {
namespace {

using test::ScopedLocale;
using test::TempDir;
using test::WriteBytes;

class ItemTableTest : public testing::Test {
 protected:
  ItemTableTest() : locale_("C.UTF-8"), page_(CodePage::System()) {
    host_.data_file_path = (folder_ / "item_pch.txt").wstring();
  }

  // Loads the table from a data file holding these bytes.
  LoadOutcome Load(const std::string& bytes) {
    WriteBytes(folder_ / "item_pch.txt", bytes);
    return LoadItems(host_, *table_, page_, FileSystem::Real());
  }

  std::wstring Find(std::int32_t id, std::wstring_view recipe_name = L"r") {
    log_.clear();
    return table_->FindItemName(id, recipe_name, log_);
  }

  ScopedLocale locale_;
  CodePage page_;
  TempDir folder_;
  RecordingHost host_;
  std::unique_ptr<ItemTable> table_ = std::make_unique<ItemTable>();
  std::wstring log_;
};

TEST_F(ItemTableTest, StoresNameAndIdAfterAnySeparator) {
  const struct {
    const char* name;
    std::wstring_view item;
    std::wstring_view stored_name;
    std::int16_t id;
  } rows[] = {
      {"three separator characters skipped", L"[Copper Ore]xyz57", L"Copper Ore", 57},
      {"TAB = TAB", L"[Copper Ore]\t=\t57", L"Copper Ore", 57},
      {"a name holding [", L"[a[b]xyz5", L"a[b", 5},
      {"an empty name", L"[]xyz57", L"", 57},
      {"the smallest ID", L"[x]abc-32768", L"x", -32768},
      {"blanks around the ID", L"[x]abc 12 ", L"x", 12},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    table_->BeginLoad();
    const int position = table_->NextPosition();
    table_->StoreItem(row.item, position);
    EXPECT_EQ(table_->ItemNames()[1], row.stored_name);
    EXPECT_EQ(table_->ItemIds()[1], row.id);
    EXPECT_TRUE(table_->IsStored(1));
  }
}

TEST_F(ItemTableTest, RejectsItemsItCannotStore) {
  const struct {
    std::wstring_view item;
    std::wstring_view message;
  } rows[] = {
      {L"[abc", LR"(no "]" after the "[" in "[abc")"},
      {L"[a]xy", LR"(ID "" is not a number)"},
      {L"[a]xyz", LR"(ID "" is not a number)"},
      {L"[a]xyz1x", LR"(ID "1x" is not a number)"},
      {L"[a]xyz32768", LR"(ID "32768" is outside -32768 to 32767)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(row.item)));
    table_->BeginLoad();
    const int position = table_->NextPosition();
    try {
      table_->StoreItem(row.item, position);
      ADD_FAILURE() << "stored";
    } catch (const EngineError& error) {
      EXPECT_EQ(error.Message(), row.message);
    }
  }
}

TEST_F(ItemTableTest, FindsTheFirstMatchingPositionByIdAndLogsWhatItCannotName) {
  ASSERT_EQ(Load("[a]\t=\t1\r\n[b]\t=\t2\r\n[first57]\t=\t57\r\n[zero]\t=\t0\r\n[]\t=\t58\r\n"
                 "[x]\t=\t6\r\n[y]\t=\t7\r\n[second57]\t=\t57\r\n[]\t=\t59\r\n[late59]\t=\t59\r\n"),
            LoadOutcome::kLoaded);
  EXPECT_EQ(host_.log, L"10 Items read.\r\n");
  EXPECT_EQ(Find(57), L"first57");
  EXPECT_EQ(log_, L"");
  EXPECT_EQ(Find(0), L"zero");                   // an ID 0 is found by ID...
  EXPECT_EQ(table_->ItemNameAt(0), L"");         // ...but slot 0 always holds the empty name
  EXPECT_EQ(table_->ItemNameAt(3), L"first57");  // by position, whatever the ID
  EXPECT_EQ(table_->ItemNameAt(10000), L"");

  const struct {
    std::int32_t id;
    std::wstring_view recipe_name;
    std::wstring_view name;
    std::wstring_view log;
  } unnamed[] = {
      {58, L"r", L"NONAME58", L"No name for item #58 (r)\r\n"},  // an empty name
      {59, L"r", L"NONAME59", L"No name for item #59 (r)\r\n"},  // the first, empty, wins
      {57, L"", L"first57", L""},
      {99, L"", L"NONAME99", L"No name for item #99 ()\r\n"},
      {32768, L"r", L"NONAME32768", L"No name for item #32768 (r)\r\n"},
      {-32769, L"r", L"NONAME-32769", L"No name for item #-32769 (r)\r\n"},
  };
  for (const auto& row : unnamed) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(Find(row.id, row.recipe_name), row.name);
    EXPECT_EQ(log_, row.log);
  }
  EXPECT_THROW(table_->ItemNameAt(-1), EngineError);
  EXPECT_THROW(table_->ItemNameAt(10001), EngineError);
}

TEST_F(ItemTableTest, AShorterSecondLoadLeavesTheOldSlotsReadableByPosition) {
  ASSERT_EQ(Load("[a]\t=\t1\r\n[b]\t=\t2\r\n[c]\t=\t3\r\n[d]\t=\t4\r\n[e]\t=\t5\r\n"),
            LoadOutcome::kLoaded);
  ASSERT_EQ(Load("[A]\t=\t1\r\n[B]\t=\t2\r\n[C]\t=\t3\r\n"), LoadOutcome::kLoaded);
  EXPECT_EQ(host_.log, L"3 Items read.\r\n");
  EXPECT_EQ(table_->ItemCount(), 3);
  EXPECT_EQ(Find(3), L"C");
  EXPECT_EQ(Find(4), L"NONAME4");  // only the new items are searched
  EXPECT_EQ(table_->ItemNameAt(4), L"d");
  EXPECT_EQ(table_->ItemNameAt(5), L"e");

  // An item that cannot be stored leaves its slot with the empty name, not the old one.
  ASSERT_EQ(Load("[A]\t=\t1\r\n[broken\t=\t2\r\n"), LoadOutcome::kLoaded);
  EXPECT_EQ(host_.log,
            L"2 Items read.\r\nItem line 2 not loaded: no \"]\" after the \"[\" in "
            L"\"[broken\t=\t2\"\r\n");
  EXPECT_EQ(table_->ItemNameAt(2), L"");
  EXPECT_EQ(table_->ItemNameAt(3), L"C");
}

TEST_F(ItemTableTest, AnEmptyDataFileLoadsNothing) {
  host_.log = L"an earlier, long log\r\n";
  ASSERT_EQ(Load(""), LoadOutcome::kLoaded);
  EXPECT_EQ(host_.log, L"0 Items read.\r\n");
  EXPECT_EQ(Find(1), L"NONAME1");
  EXPECT_EQ(log_, L"No name for item #1 (r)\r\n");
}

TEST_F(ItemTableTest, AMissingDataFileChangesNothing) {
  ASSERT_EQ(Load("[a]\t=\t1\r\n"), LoadOutcome::kLoaded);
  host_.log = L"typed by the user";
  host_.data_file_path = (folder_ / "gone.txt").wstring();
  EXPECT_EQ(LoadItems(host_, *table_, page_, FileSystem::Real()), LoadOutcome::kNotFound);
  EXPECT_EQ(host_.log, L"typed by the user");
  ASSERT_EQ(host_.messages.size(), 1U);
  EXPECT_EQ(host_.messages[0].text, L"DataFile not found.");
  EXPECT_EQ(host_.messages[0].title, L"Error");
  EXPECT_EQ(host_.messages[0].style, MessageStyle::kCritical);
  EXPECT_EQ(table_->ItemCount(), 1);
  EXPECT_EQ(Find(1), L"a");
}

TEST_F(ItemTableTest, HoldsAtMost10000Items) {
  std::string items;
  for (int i = 1; i <= 10000; ++i)
    items += "[n" + std::to_string(i) + "]\t=\t" + std::to_string(i) + "\r\n";
  ASSERT_EQ(Load(items + "\r\n\r\n"), LoadOutcome::kLoaded);  // trailing blank lines are no items
  EXPECT_EQ(host_.log, L"10000 Items read.\r\n");
  EXPECT_EQ(table_->ItemNameAt(10000), L"n10000");

  ASSERT_EQ(Load(items + "[n10001]\t=\t10001\r\n[n10002]\t=\t10002\r\n"), LoadOutcome::kLoaded);
  EXPECT_EQ(host_.log,
            L"10000 Items read.\r\n"
            L"Item line 10001 not loaded: the item table holds at most 10000 items\r\n");
  EXPECT_EQ(Find(10001), L"NONAME10001");

  // Blank lines in the middle take positions; here they push the last item over the limit.
  ASSERT_EQ(Load("\r\n" + items), LoadOutcome::kLoaded);
  EXPECT_EQ(host_.log,
            L"10000 Items read.\r\nItem line 1 not loaded: the item is empty\r\n"
            L"Item line 10001 not loaded: the item table holds at most 10000 items\r\n");
  EXPECT_EQ(table_->ItemNameAt(2), L"n1");
}

// The index must give exactly what a scan from position 1 gives, on tables full of duplicates,
// empty names and unstorable items, and after reloads from shorter files.
TEST_F(ItemTableTest, IndexAgreesWithALinearScan) {
  std::mt19937 random(20261222);
  auto scan = [&](std::int32_t id) {
    std::wstring name;
    for (int position = 1; position <= table_->ItemCount(); ++position) {
      if (table_->IsStored(position) &&
          table_->ItemIds()[static_cast<std::size_t>(position)] == id) {
        name = table_->ItemNames()[static_cast<std::size_t>(position)];
        break;
      }
    }
    return name.empty() ? L"NONAME" + std::to_wstring(id) : name;
  };
  const std::vector<std::int32_t> bounds = {-32769, -32768, -32767, -1, 0, 1, 32766, 32767, 32768};
  for (int load = 0; load < 30; ++load) {
    const int count = std::uniform_int_distribution<int>(0, load % 3 == 0 ? 10000 : 300)(random);
    // A few IDs, often repeated, including the 16-bit bounds.
    std::vector<std::int32_t> ids = bounds;
    for (int i = 0; i < 20; ++i) ids.push_back(std::uniform_int_distribution<int>(-40, 40)(random));
    std::string items;
    for (int i = 0; i < count; ++i) {
      const std::int32_t id =
          ids[std::uniform_int_distribution<std::size_t>(0, ids.size() - 1)(random)];
      const int kind = std::uniform_int_distribution<int>(0, 9)(random);
      if (kind == 0) {
        items += "[]\t=\t" + std::to_string(id) + "\r\n";  // empty name
      } else if (kind == 1) {
        items += "[bad\t=\t" + std::to_string(id) + "\r\n";  // cannot be stored
      } else {
        items += "[n" + std::to_string(i) + "]\t=\t" + std::to_string(id) + "\r\n";
      }
    }
    ASSERT_EQ(Load(items), LoadOutcome::kLoaded);
    for (const std::int32_t id : ids) {
      SCOPED_TRACE(testing::Message() << "load " << load << ", ID " << id);
      const std::wstring expected = scan(id);
      EXPECT_EQ(Find(id), expected);
      EXPECT_EQ(log_.empty(), expected.rfind(L"NONAME", 0) != 0);
    }
  }
}

}  // namespace
}  // namespace recipe
