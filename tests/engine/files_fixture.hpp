#pragma once

// The fixture of the file primitives' tests: a fresh folder, the UTF-8 code page, the system's file
// system, and a reader that gives every item of some bytes with its line.

#include "engine/code_page.hpp"
#include "engine/file_system.hpp"
#include "engine/files.hpp"
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace recipe::test {

struct Item {
  std::u32string text;
  std::int64_t line;
  bool operator==(const Item&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Item& item) {
  return out << "line " << item.line << ": " << testing::PrintToString(item.text);
}

class FilesTest : public testing::Test {
 protected:
  FilesTest() : page_(Utf8()) {}

  std::u32string PathOf(const std::string& name) const { return PathText(folder_ / name); }

  // The items of bytes, read item by item; read again as a run reads them, plain items taken
  // whole from the buffer where it holds them one at a time and in runs, which must give the same
  // items (runs keep no empty item).
  std::vector<Item> ReadAll(const std::string& bytes) {
    WriteBytes(folder_ / "input.txt", bytes);
    const std::vector<Item> items = ReadItems(Take::kItemByItem);
    EXPECT_EQ(ReadItems(Take::kPlainFirst), items) << "read as a run reads";
    std::vector<Item> kept;
    for (const Item& item : items) {
      if (!item.text.empty()) kept.push_back(item);
    }
    EXPECT_EQ(ReadItems(Take::kPlainRuns), kept) << "read in runs of plain items";
    return items;
  }

  enum class Take { kItemByItem, kPlainFirst, kPlainRuns };

  std::vector<Item> ReadItems(Take take) {
    InputFile file = InputFile::Open(PathOf("input.txt"), page_, files_);
    std::vector<Item> items;
    while (true) {
      std::string_view raw;
      if (take == Take::kPlainRuns) {
        std::vector<InputFile::PlainItem> plain;
        const std::string_view run = file.TakePlainItems(3, 1000, plain);
        for (const InputFile::PlainItem& item : plain) {
          items.push_back(
              {std::u32string(file.DecodeItem(run.substr(item.offset, item.length))), item.line});
        }
        if (!run.empty()) continue;
      } else if (take == Take::kPlainFirst && file.TakePlainItem(raw)) {
        items.push_back({std::u32string(file.DecodeItem(raw)), file.ItemLine()});
        continue;
      }
      if (file.AtEnd()) break;
      raw = ReadRawItem(file);
      if (take != Take::kPlainRuns || !raw.empty() || file.Fault()) {
        items.push_back({std::u32string(file.DecodeItem(raw)), file.ItemLine()});
      }
    }
    return items;
  }

  CodePage page_;
  FileSystem& files_ = FileSystem::Real();
  TempDir folder_;
};

}  // namespace recipe::test
