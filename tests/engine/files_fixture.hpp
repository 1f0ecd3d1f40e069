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
  // whole from the buffer where it holds them, which must give the same items.
  std::vector<Item> ReadAll(const std::string& bytes) {
    WriteBytes(folder_ / "input.txt", bytes);
    const std::vector<Item> items = ReadItems(false);
    EXPECT_EQ(ReadItems(true), items) << "read as a run reads";
    return items;
  }

  std::vector<Item> ReadItems(bool plain_first) {
    InputFile file = InputFile::Open(PathOf("input.txt"), page_, files_);
    std::vector<Item> items;
    while (true) {
      std::string_view raw;
      if (!plain_first || !file.TakePlainItem(raw)) {
        if (file.AtEnd()) break;
        raw = ReadRawItem(file);
      }
      items.push_back({std::u32string(file.DecodeItem(raw)), file.ItemLine()});
    }
    return items;
  }

  CodePage page_;
  FileSystem& files_ = FileSystem::Real();
  TempDir folder_;
};

}  // namespace recipe::test
