#include "engine/item_table.hpp"

#include "engine/code_page.hpp"
#include "engine/engine_error.hpp"
#include "engine/file_system.hpp"
#include "engine/item_file.hpp"
#include "engine/text.hpp"
#include "tests/support/recording_host.hpp"
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace recipe {
namespace {

using test::TempDir;
using test::WriteBytes;

class ItemTableTest : public testing::Test {
 protected:
  ItemTableTest() : page_(test::Utf8()) {}

  // Loads the table from a data file holding these bytes; true when it was found. The log the load
  // starts replaces log.
  bool Load(const std::string& bytes) {
    WriteBytes(folder_ / "item_pch.txt", bytes);
    return LoadFrom(folder_ / "item_pch.txt");
  }
  bool LoadFrom(const std::filesystem::path& path) {
    const ItemLoad load = LoadItems(path.u32string(), *table_, page_, FileSystem::Real());
    if (load.found) log = load.log;
    return load.found;
  }

  std::u32string Find(std::int32_t id, std::u32string_view recipe_name = U"r") {
    log_.clear();
    return table_->FindItemName(id, recipe_name, log_);
  }

  CodePage page_;
  TempDir folder_;
  std::u32string log;
  std::unique_ptr<ItemTable> table_ = std::make_unique<ItemTable>();
  std::u32string log_;
};

TEST_F(ItemTableTest, StoresNameAndIdAfterAnySeparator) {
  const struct {
    const char* name;
    std::u32string_view item;
    std::u32string_view stored_name;
    std::int16_t id;
  } rows[] = {
      {"three separator characters skipped", U"[Copper Ore]xyz57", U"Copper Ore", 57},
      {"TAB = TAB", U"[Copper Ore]\t=\t57", U"Copper Ore", 57},
      {"a name holding [", U"[a[b]xyz5", U"a[b", 5},
      {"an empty name", U"[]xyz57", U"", 57},
      {"the smallest ID", U"[x]abc-32768", U"x", -32768},
      {"blanks around the ID", U"[x]abc 12 ", U"x", 12},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    table_->BeginLoad();
    const int position = table_->NextPosition();
    table_->StoreItem(row.item, position);
    EXPECT_EQ(table_->ItemNameAt(1), row.stored_name);
    EXPECT_EQ(table_->ItemIds()[1], row.id);
    EXPECT_TRUE(table_->IsStored(1));
  }
}

TEST_F(ItemTableTest, RejectsItemsItCannotStore) {
  const struct {
    std::u32string_view item;
    std::u32string_view message;
  } rows[] = {
      {U"[abc", UR"(no "]" after the "[" in "[abc")"},
      {U"[a]xy", UR"(ID "" is not a number)"},
      {U"[a]xyz", UR"(ID "" is not a number)"},
      {U"[a]xyz1x", UR"(ID "1x" is not a number)"},
      {U"[a]xyz32768", UR"(ID "32768" is outside -32768 to 32767)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::u32string(row.item)));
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
  ASSERT_TRUE(
      Load("[a]\t=\t1\r\n[b]\t=\t2\r\n[first57]\t=\t57\r\n[zero]\t=\t0\r\n[]\t=\t58\r\n"
           "[x]\t=\t6\r\n[y]\t=\t7\r\n[second57]\t=\t57\r\n[]\t=\t59\r\n[late59]\t=\t59\r\n"));
  EXPECT_EQ(log, U"10 Items read.\r\n");
  EXPECT_EQ(Find(57), U"first57");
  EXPECT_EQ(log_, U"");
  EXPECT_EQ(Find(0), U"zero");                   // an ID 0 is found by ID...
  EXPECT_EQ(table_->ItemNameAt(0), U"");         // ...but slot 0 always holds the empty name
  EXPECT_EQ(table_->ItemNameAt(3), U"first57");  // by position, whatever the ID
  EXPECT_EQ(table_->ItemNameAt(10000), U"");

  const struct {
    std::int32_t id;
    std::u32string_view recipe_name;
    std::u32string_view name;
    std::u32string_view log;
  } unnamed[] = {
      {58, U"r", U"NONAME58", U"No name for item #58 (r)\r\n"},  // an empty name
      {59, U"r", U"NONAME59", U"No name for item #59 (r)\r\n"},  // the first, empty, wins
      {57, U"", U"first57", U""},
      {99, U"", U"NONAME99", U"No name for item #99 ()\r\n"},
      {32768, U"r", U"NONAME32768", U"No name for item #32768 (r)\r\n"},
      {-32769, U"r", U"NONAME-32769", U"No name for item #-32769 (r)\r\n"},
  };
  for (const auto& row : unnamed) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(Find(row.id, row.recipe_name), row.name);
    EXPECT_EQ(log_, row.log);
  }
  EXPECT_THROW(table_->ItemNameAt(-1), EngineError);
  EXPECT_THROW(table_->ItemNameAt(10001), EngineError);
}

// A second load from a shorter file held the first file's names above its count.
TEST_F(ItemTableTest, EveryLoadStartsFromAnEmptyTable) {
  ASSERT_TRUE(Load("[a]\t=\t1\r\n[b]\t=\t2\r\n[c]\t=\t3\r\n[d]\t=\t4\r\n[e]\t=\t5\r\n"));
  ASSERT_TRUE(Load("[A]\t=\t1\r\n[B]\t=\t2\r\n[C]\t=\t3\r\n"));
  EXPECT_EQ(log, U"3 Items read.\r\n");
  EXPECT_EQ(table_->ItemCount(), 3);
  EXPECT_EQ(Find(3), U"C");
  EXPECT_EQ(Find(4), U"NONAME4");
  EXPECT_EQ(table_->ItemNameAt(4), U"");
  EXPECT_EQ(table_->ItemNameAt(5), U"");

  // An item that cannot be stored leaves its slot with the empty name, not the old one.
  ASSERT_TRUE(Load("[A]\t=\t1\r\n[broken\t=\t2\r\n"));
  EXPECT_EQ(log,
            UR"(2 Items read.)"
            U"\r\n"
            UR"(Item line 2 not loaded: no "]" after the "[" in "[broken\t=\t2")"
            U"\r\n");
  EXPECT_EQ(table_->ItemNameAt(2), U"");
  EXPECT_EQ(table_->ItemNameAt(3), U"");
}

// The table keeps its names side by side in blocks of some thousands of characters: names that
// fill one exactly, run past its end or are longer than a block each keep their own characters,
// load after load.
TEST_F(ItemTableTest, KeepsEveryNameWhateverTheLengthsAroundIt) {
  const std::size_t lengths[] = {0, 1, 16383, 1, 5000, 16384, 20000, 3, 40000, 2, 16385, 7};
  auto name = [](std::size_t i, std::size_t length) {
    return std::u32string(length, static_cast<char32_t>(U'a' + i % 26));
  };
  for (const std::size_t loads : {std::size(lengths), std::size_t{5}}) {
    SCOPED_TRACE(loads);
    table_->BeginLoad();
    for (std::size_t i = 0; i < loads; ++i) {
      table_->StoreItem(
          U"[" + name(i, lengths[i]) + U"]xyz" + NumberText(static_cast<std::int64_t>(i)),
          table_->NextPosition());
    }
    for (std::size_t i = 0; i < loads; ++i) {
      ASSERT_EQ(table_->ItemNameAt(static_cast<std::int32_t>(i + 1)), name(i, lengths[i])) << i;
    }
    EXPECT_EQ(table_->ItemNameAt(static_cast<std::int32_t>(loads + 1)), U"");
  }
}

TEST_F(ItemTableTest, AnEmptyDataFileLoadsNothing) {
  log = U"an earlier, long log\r\n";
  ASSERT_TRUE(Load(""));
  EXPECT_EQ(log, U"0 Items read.\r\n");
  EXPECT_EQ(Find(1), U"NONAME1");
  EXPECT_EQ(log_, U"No name for item #1 (r)\r\n");
}

TEST_F(ItemTableTest, AMissingDataFileChangesNothing) {
  ASSERT_TRUE(Load("[a]\t=\t1\r\n"));
  log = U"typed by the user";
  EXPECT_FALSE(LoadFrom(folder_ / "gone.txt"));
  EXPECT_EQ(log, U"typed by the user");
  EXPECT_EQ(table_->ItemCount(), 1);
  EXPECT_EQ(Find(1), U"a");
}

TEST_F(ItemTableTest, HoldsAtMost10000Items) {
  std::string items;
  for (int i = 1; i <= 10000; ++i)
    items += "[n" + std::to_string(i) + "]\t=\t" + std::to_string(i) + "\r\n";
  ASSERT_TRUE(Load(items + "\r\n\r\n"));  // trailing blank lines are no items
  EXPECT_EQ(log, U"10000 Items read.\r\n");
  EXPECT_EQ(table_->ItemNameAt(10000), U"n10000");

  ASSERT_TRUE(Load(items + "[n10001]\t=\t10001\r\n[n10002]\t=\t10002\r\n"));
  EXPECT_EQ(log,
            U"10000 Items read.\r\n"
            U"Item line 10001 not loaded: the item table holds at most 10000 items\r\n");
  EXPECT_EQ(Find(10001), U"NONAME10001");

  // Blank lines in the middle take positions; here they push the last item over the limit.
  ASSERT_TRUE(Load("\r\n" + items));
  EXPECT_EQ(log,
            U"10000 Items read.\r\nItem line 1 not loaded: the item is empty\r\n"
            U"Item line 10001 not loaded: the item table holds at most 10000 items\r\n");
  EXPECT_EQ(table_->ItemNameAt(2), U"n1");
}

// The index must give exactly what a scan from position 1 gives, on tables full of duplicates,
// empty names and unstorable items, and after reloads from shorter files.
TEST_F(ItemTableTest, IndexAgreesWithALinearScan) {
  std::mt19937 random(20261222);
  auto scan = [&](std::int32_t id) {
    std::u32string name;
    for (int position = 1; position <= table_->ItemCount(); ++position) {
      if (table_->IsStored(position) &&
          table_->ItemIds()[static_cast<std::size_t>(position)] == id) {
        name = table_->ItemNameAt(position);
        break;
      }
    }
    return name.empty() ? U"NONAME" + NumberText(id) : name;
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
    ASSERT_TRUE(Load(items));
    for (const std::int32_t id : ids) {
      SCOPED_TRACE(testing::Message() << "load " << load << ", ID " << id);
      const std::u32string expected = scan(id);
      EXPECT_EQ(Find(id), expected);
      EXPECT_EQ(log_.empty(), expected.rfind(U"NONAME", 0) != 0);
    }
  }
}

TEST_F(ItemTableTest, EncodedNamesGiveEachSlotsBytesWhateverTheirLength) {
  // Short names are kept apart from long ones; lengths on both sides of the limit, an empty slot
  // and a name without bytes in the code page.
  table_->BeginLoad();
  for (std::size_t length = 1; length <= 40; ++length) {
    table_->StoreItem(U"[" + std::u32string(length, static_cast<char32_t>(U'a' + length % 26)) +
                          U"]\t=\t" + NumberText(static_cast<std::int64_t>(length)),
                      table_->NextPosition());
  }
  table_->StoreItem(U"[caf\u00e9]\t=\t41", table_->NextPosition());
  const CodePage ascii = *CodePage::Named("ANSI_X3.4-1968");
  const EncodedItemNames names(*table_, ascii);
  for (int position = 0; position <= 42; ++position) {
    SCOPED_TRACE(position);
    // The bytes are put at out; nothing is written past the room the call may use.
    std::string out(64 + EncodedItemNames::kPutPast, '#');
    const int length = names.PutAt(position, out.data());
    EXPECT_EQ(length < 0, position == 41);
    if (length < 0) continue;
    const std::string_view bytes(out.data(), static_cast<std::size_t>(length));
    EXPECT_EQ(bytes, names.At(position));
    const std::u32string_view name = table_->ItemNameAt(position);
    EXPECT_EQ(bytes, std::string(name.begin(), name.end()));
    EXPECT_EQ(out.find_first_not_of('#', bytes.size() + EncodedItemNames::kPutPast),
              std::string::npos);
  }
}

}  // namespace
}  // namespace recipe
