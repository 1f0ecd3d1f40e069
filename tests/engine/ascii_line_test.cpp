// Lines of plain ASCII convert from their bytes exactly as their characters do: the same line, the
// same log, and no line converted from bytes that fails as characters.

#include "engine/code_page.hpp"
#include "engine/engine_error.hpp"
#include "engine/files.hpp"
#include "engine/item_table.hpp"
#include "engine/recipe_line.hpp"
#include "engine/recording_host.hpp"
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace recipe {
namespace {

namespace fs = std::filesystem;

struct Converted {
  std::string bytes;  // the destination's bytes
  std::u32string log;
  int from_bytes = 0;  // lines the byte path converted
};

// Converts every line of the source twice: once as characters only, once the run's way (bytes
// first, characters where the byte path declines).
std::pair<Converted, Converted> ConvertBothWays(const fs::path& data, const fs::path& source,
                                                const test::TempDir& out) {
  const CodePage code_page = CodePage::System();
  RecordingHost host;
  host.data_file_path = data.u32string();
  auto table = std::make_unique<ItemTable>();
  EXPECT_EQ(LoadItems(host, *table, code_page, FileSystem::Real()), LoadOutcome::kLoaded);
  const EncodedItemNames names(*table, code_page);

  Converted as_characters;
  Converted run_way;
  OutputFile characters_out = OutputFile::Create((out / "characters.txt").u32string(), code_page);
  OutputFile run_out = OutputFile::Create((out / "run.txt").u32string(), code_page);
  InputFile input = InputFile::Open(source.u32string(), code_page);
  RecipeRecord record;
  AsciiRecipeLine ascii_line;
  while (!input.AtEnd()) {
    const std::string bytes(ReadRawItem(input));
    const std::u32string item(input.DecodeItem(bytes));
    if (item.empty()) continue;
    bool converts = true;
    std::u32string line_log;
    try {
      ConvertRecipeLine(item, characters_out, *table, line_log, record);
    } catch (const EngineError&) {
      converts = false;
      line_log.clear();
    }
    as_characters.log += line_log;

    line_log.clear();
    if (ConvertAsciiRecipeLine(bytes, run_out, *table, names, line_log, ascii_line)) {
      EXPECT_TRUE(converts) << "converted from bytes only: " << bytes;
      EXPECT_EQ(ascii_line.RecipeName, record.RecipeName);
      ++run_way.from_bytes;
    } else {
      EXPECT_TRUE(line_log.empty()) << "declined with a log: " << bytes;
      try {
        ConvertRecipeLine(item, run_out, *table, line_log, record);
      } catch (const EngineError&) {
        line_log.clear();
      }
    }
    run_way.log += line_log;
  }
  characters_out.Commit();
  run_out.Commit();
  as_characters.bytes = test::ReadBytes(out / "characters.txt").value_or("");
  run_way.bytes = test::ReadBytes(out / "run.txt").value_or("");
  return {as_characters, run_way};
}

TEST(AsciiRecipeLine, ConvertsEveryCaseLineAsItsCharactersDo) {
  for (const char* locale : {"C.UTF-8", "C"}) {
    const test::ScopedLocale scoped(locale);
    ASSERT_TRUE(scoped.ok()) << locale;
    int from_bytes = 0;
    for (const auto& folder : fs::directory_iterator(RECIPE_CASES_DIR)) {
      const fs::path data = folder.path() / "item_pch.txt";
      const fs::path source = folder.path() / "recipe_client.txt";
      if (!fs::is_regular_file(data) || !fs::is_regular_file(source)) continue;
      SCOPED_TRACE(std::string(locale) + " " + folder.path().filename().string());
      const test::TempDir out;
      const auto [as_characters, run_way] = ConvertBothWays(data, source, out);
      EXPECT_EQ(run_way.bytes, as_characters.bytes);
      EXPECT_EQ(run_way.log, as_characters.log);
      from_bytes += run_way.from_bytes;
    }
    EXPECT_GT(from_bytes, 0) << "the byte path was never taken";
  }
}

TEST(AsciiRecipeLine, DeclinesLinesItCannotWriteAsBytes) {
  const test::ScopedLocale scoped("C");
  ASSERT_TRUE(scoped.ok());
  const CodePage code_page = CodePage::System();
  auto table = std::make_unique<ItemTable>();
  table->BeginLoad();
  // A name the C locale has no byte for, as only a table filled in another code page can hold.
  table->StoreItem(U"[caf\u00e9]\t=\t1", table->NextPosition());
  const EncodedItemNames names(*table, code_page);
  const test::TempDir out;
  OutputFile destination = OutputFile::Create((out / "recipe.txt").u32string(), code_page);

  const std::string line =
      "[r]\trecipe_id=1\titem_id=2\tlevel=3\tmaterial={[1(4)]}\tproduct_id=1\tproduct_count=1\t"
      "npc_fee={}\tmp_consume=0\tsuccess_rate=100\t";
  std::u32string log = U"kept\r\n";
  AsciiRecipeLine converted;
  EXPECT_FALSE(ConvertAsciiRecipeLine(line, destination, *table, names, log, converted));
  EXPECT_EQ(log, U"kept\r\n");
  RecipeRecord record;
  try {
    ConvertRecipeLine(std::u32string(line.begin(), line.end()), destination, *table, log, record);
    ADD_FAILURE() << "converted";
  } catch (const EngineError& error) {
    EXPECT_EQ(error.Message(),
              U"the character U+00E9 cannot be written in the ANSI_X3.4-1968 code page");
  }

  // Bytes above ASCII are decoded first, whatever the code page.
  EXPECT_FALSE(ConvertAsciiRecipeLine("[\xE9]" + line.substr(3), destination, *table, names, log,
                                      converted));
  destination.Commit();
  EXPECT_EQ(test::ReadBytes(out / "recipe.txt"), "");
}

}  // namespace
}  // namespace recipe
