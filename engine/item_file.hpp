#pragma once

// Reading the item data file into an item table: one item per line (a comma starts another), the
// n-th item at position n. An item that cannot be stored keeps its position, with the empty name,
// and gets a log line; blank lines at the very end of the file take no position.

#include "engine/code_page.hpp"
#include "engine/file_system.hpp"
#include "engine/item_table.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace recipe {

struct ItemLoad {
  bool found = false;  // false: no regular file at the path; the table is untouched
  // The log the load starts: "N Items read." and a line for each item that could not be stored
  // ("Item line N not loaded: reason"), each ending in CR LF.
  std::u32string log;
  std::int64_t not_loaded = 0;  // those lines
};

// Loads table from the file at path. FileError (open, read) when the file cannot be looked up,
// opened or read, or changes while it is read.
ItemLoad LoadItems(std::u32string_view path, ItemTable& table, const CodePage& code_page,
                   FileSystem& files);

}  // namespace recipe
