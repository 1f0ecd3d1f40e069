// A line that can be read as its bytes converts exactly as its characters do: every such line of
// every case, read both ways, gives the same numbers and name or fails with the same message, and
// converts to the same destination bytes, log and recipe name.

#include "engine/code_page.hpp"
#include "engine/engine_error.hpp"
#include "engine/files.hpp"
#include "engine/item_file.hpp"
#include "engine/item_table.hpp"
#include "engine/line_buffer.hpp"
#include "engine/recipe_line.hpp"
#include "engine/text.hpp"
#include "tests/support/recording_host.hpp"
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>

namespace recipe {
namespace {

namespace fs = std::filesystem;

// What reading a line gives: its name and numbers, or the failure's message.
template <typename Char>
std::u32string ReadResult(std::basic_string_view<Char> text) {
  // The line is filled in place by ReadClientLine, and whatever it held when that threw is
  // dropped, so a failing line gives its message alone.
  ClientLine<Char> line;
  try {
    ReadClientLine(text, line);
  } catch (const EngineError& error) {
    return U"fails: " + error.Message();
  }
  // Both readings must end as UTF-32 to be compared. For char32_t this line merely narrows each
  // character, and the next one replaces that result with the name itself.
  std::u32string result =
      test::Utf8().Decode(std::string(line.RecipeName.begin(), line.RecipeName.end()));
  if constexpr (std::is_same_v<Char, char32_t>) result = line.RecipeName;
  // An initializer list needs one type, so every number is widened to 64 bits before the loop.
  for (const std::int64_t n :
       {std::int64_t{line.RecipeId}, std::int64_t{line.ItemId}, std::int64_t{line.Level},
        std::int64_t{line.ProductId}, std::int64_t{line.ProductCount}, std::int64_t{line.MpConsume},
        std::int64_t{line.SuccessRate}}) {
    result += U" " + NumberText(n);
  }
  // The bar is added even for an empty list, so an entry read into the wrong list changes the
  // text: material={[1(4)]} and npc_fee={[1(2)]} give " | 1(4) | 1(2)".
  for (const auto* list : {&line.Materials, &line.NpcFees}) {
    result += U" |";
    for (const EntryNumbers& entry : *list) {
      result += U" " + NumberText(entry.Id) + U"(" + NumberText(entry.Amount) + U")";
    }
  }
  return result;
}

// Each case folder is converted twice in one pass over its source, line by line, with one
// destination file for each reading. Name, log and failure are compared after each line, the
// destination bytes once the folder is done.
TEST(AsciiRecipeLine, EveryCaseLineReadAsBytesReadsAndConvertsAsItsCharactersDo) {
  const CodePage& code_page = test::Utf8();
  FileSystem& files = FileSystem::Real();
  int byte_lines = 0;
  for (const auto& folder : fs::directory_iterator(RECIPE_CASES_DIR)) {
    const fs::path data = folder.path() / "item_pch.txt";
    const fs::path source = folder.path() / "recipe_client.txt";
    // The iterator also gives plain files and folders that lack one of the inputs; none of these
    // has both paths as regular files.
    if (!fs::is_regular_file(data) || !fs::is_regular_file(source)) continue;
    SCOPED_TRACE(folder.path().filename().string());
    auto table = std::make_unique<ItemTable>();
    ASSERT_TRUE(LoadItems(test::PathText(data), *table, code_page, files).found);
    const EncodedItemNames names(*table, code_page);

    // Declared before the files created in it, so it is destroyed after them.
    const test::TempDir out;
    OutputFile as_bytes = OutputFile::Create(test::PathText(out / "bytes.txt"), code_page, files);
    OutputFile as_text = OutputFile::Create(test::PathText(out / "text.txt"), code_page, files);
    InputFile input = InputFile::Open(test::PathText(source), code_page, files);
    // Shared by both conversions of every line, so results must be copied out before the next
    // call, and leftovers of an earlier line must not show in a later one.
    LineScratch scratch;
    while (!input.AtEnd()) {
      const std::string bytes(ReadRawItem(input));
      // A line that ReadsAsBytes turns down is not read as bytes here, so it has nothing to be
      // compared with.
      if (bytes.empty() || !ReadsAsBytes(bytes, code_page)) continue;
      ++byte_lines;
      const std::u32string text(input.DecodeItem(bytes));
      SCOPED_TRACE(bytes);
      // Reading is compared by itself first, which tells a difference in parsing from one in
      // writing.
      EXPECT_EQ(ReadResult(std::string_view(bytes)), ReadResult(std::u32string_view(text)));

      // These start empty for each line, so a line that fails in one reading and converts in the
      // other shows up as a message against an empty string.
      std::u32string bytes_log;
      std::u32string text_log;
      std::u32string bytes_failure;
      std::u32string text_failure;
      std::u32string bytes_name;
      if (ConvertRecipeLine(std::string_view(bytes), as_bytes.Lines(), names, bytes_log, scratch)) {
        // Copied now, because the conversion of the characters below works in the same scratch.
        bytes_name = scratch.name;
      } else {
        bytes_failure = scratch.failure;
      }
      if (ConvertRecipeLine(std::u32string_view(text), as_text.Lines(), names, text_log, scratch)) {
        EXPECT_EQ(bytes_name, scratch.name);
      } else {
        text_failure = scratch.failure;
      }
      EXPECT_EQ(bytes_failure, text_failure);
      EXPECT_EQ(bytes_log, text_log);
    }
    // Both files are committed before they are read back, and their whole contents are compared,
    // so the order of lines counts too.
    as_bytes.Commit();
    as_text.Commit();
    EXPECT_EQ(test::ReadBytes(out / "bytes.txt"), test::ReadBytes(out / "text.txt"));
  }
  // The count runs over all folders: with the case data gone or its lines turned down, the test
  // fails instead of passing with nothing compared.
  EXPECT_GT(byte_lines, 30);
}

TEST(AsciiRecipeLine, AByteAbove127AnywhereAfterTheNameKeepsTheLineFromItsBytes) {
  // The check takes the bytes in blocks; lines of every length up to 100, the byte at each place.
  const CodePage& code_page = test::Utf8();
  for (std::size_t length = 1; length <= 100; ++length) {
    const std::string line = "[r]" + std::string(length, 'a');
    EXPECT_TRUE(ReadsAsBytes(line, code_page)) << length;
    // Places 0 to 2 are "[r]", so the marked byte starts at 3. At length 1 that is the single
    // place tried; at length 100 it runs from 3 to 102.
    for (std::size_t at = 3; at < line.size(); ++at) {
      std::string marked = line;
      marked[at] = '\xe9';
      EXPECT_FALSE(ReadsAsBytes(marked, code_page)) << length << " " << at;
    }
  }
}

TEST(AsciiRecipeLine, TheNameEndsAtItsFirstBracketWhateverItsLength) {
  // The name's "]" is looked for in blocks; names of every length up to 40, a "]" later in the
  // line.
  auto table = std::make_unique<ItemTable>();
  // BeginLoad comes before the first StoreItem. One item is enough, since the line's material,
  // product and fee all use ID 1.
  table->BeginLoad();
  table->StoreItem(U"[thing]\t=\t1", table->NextPosition());
  const EncodedItemNames names(*table, test::Utf8());
  LineScratch scratch;
  // Length 0 is the empty name "[]", and the lists later in the line hold further brackets that a
  // search going too far would stop at.
  for (std::size_t length = 0; length <= 40; ++length) {
    SCOPED_TRACE(length);
    const std::string name(length, 'n');
    const std::string line = "[" + name +
                             "]\trecipe_id=1\titem_id=2\tlevel=3\tmaterial={[1(4)]}\tproduct_id=1\t"
                             "product_count=1\tnpc_fee={[1(2)]}\tmp_consume=0\tsuccess_rate=100\t";
    // New buffers each round, so that Bytes() begins with this round's line.
    LineBuffer from_bytes;
    LineBuffer from_text;
    std::u32string bytes_log;
    std::u32string text_log;
    ASSERT_TRUE(ConvertRecipeLine(std::string_view(line), from_bytes, names, bytes_log, scratch));
    // Widening char by char gives the right characters because the line is all ASCII.
    ASSERT_TRUE(ConvertRecipeLine(std::u32string(line.begin(), line.end()), from_text, names,
                                  text_log, scratch));
    EXPECT_EQ(from_bytes.Bytes(), from_text.Bytes());
    // Equal output alone would also pass if both readings ended the name at the same wrong
    // bracket. At length 2 the line must begin with "[nn]", then the 1 of recipe_id.
    EXPECT_EQ(from_bytes.Bytes().rfind("recipe_begin\t[" + name + "]\t1\t", 0), 0U);
    EXPECT_EQ(bytes_log, text_log);
  }
}

TEST(AsciiRecipeLine, ANameWithoutBytesFailsAndLogsNothing) {
  const CodePage ascii = *CodePage::Named("ANSI_X3.4-1968");
  auto table = std::make_unique<ItemTable>();
  table->BeginLoad();
  // A name the code page has no byte for, as only a table filled in another code page can hold.
  table->StoreItem(U"[caf\u00e9]\t=\t1", table->NextPosition());
  // Encoding the table's names does not fail here; the failure comes when a line uses the name
  // without bytes.
  const EncodedItemNames names(*table, ascii);
  const test::TempDir out;
  OutputFile destination =
      OutputFile::Create(test::PathText(out / "recipe.txt"), ascii, FileSystem::Real());
  const std::string line =
      "[r]\trecipe_id=1\titem_id=2\tlevel=3\tmaterial={[1(4)]}\tproduct_id=1\tproduct_count=1\t"
      "npc_fee={}\tmp_consume=0\tsuccess_rate=100\t";
  LineScratch scratch;
  for (const bool from_bytes : {true, false}) {
    SCOPED_TRACE(from_bytes);
    // The log starts with text, which shows that a failed line neither adds to it nor clears it.
    std::u32string log = U"kept\r\n";
    const bool converted = from_bytes ? ConvertRecipeLine(std::string_view(line),
                                                          destination.Lines(), names, log, scratch)
                                      : ConvertRecipeLine(std::u32string(line.begin(), line.end()),
                                                          destination.Lines(), names, log, scratch);
    EXPECT_FALSE(converted);
    EXPECT_EQ(scratch.failure,
              U"the character U+00E9 cannot be written in the ANSI_X3.4-1968 code page");
    EXPECT_EQ(log, U"kept\r\n");
  }
  // Both readings wrote to this one destination, so an empty file proves that neither left the
  // beginning of a line behind.
  destination.Commit();
  EXPECT_EQ(test::ReadBytes(out / "recipe.txt"), "");
}

}  // namespace
}  // namespace recipe
