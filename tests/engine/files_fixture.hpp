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

  std::vector<Item> ReadAll(const std::string& bytes) {
    WriteBytes(folder_ / "input.txt", bytes);
    InputFile file = InputFile::Open(PathOf("input.txt"), page_, files_);
    std::vector<Item> items;
    while (!file.AtEnd()) {
      const std::u32string text(ReadItem(file));
      items.push_back({text, file.ItemLine()});
    }
    return items;
  }

  CodePage page_;
  FileSystem& files_ = FileSystem::Real();
  TempDir folder_;
};

}  // namespace recipe::test
