#include "engine/item_file.hpp"

#include "engine/conversion_run.hpp"
#include "engine/engine_error.hpp"
#include "engine/files.hpp"
#include "engine/text.hpp"

#include <vector>

namespace recipe {
namespace {

void AppendItemProblem(std::u32string& problems, std::int64_t line, std::u32string_view reason) {
  problems += kItemNotLoadedStart;
  AppendNumber(problems, line);
  problems += U" not loaded: ";
  problems += reason;
  problems += U"\r\n";
}

}  // namespace

ItemLoad LoadItems(std::u32string_view path, ItemTable& table, const CodePage& code_page,
                   FileSystem& files) {
  ItemLoad load;
  if (!FileExists(path, files)) return load;
  load.found = true;
  std::u32string problems;
  InputFile file = InputFile::Open(std::u32string(path), code_page, files);
  table.BeginLoad();
  // Empty items take a position only when a non-empty one follows: blank lines at the very end
  // of the file are ignored. More than the table can hold never needs remembering.
  std::vector<std::int64_t> empty_lines;
  bool full = false;
  // Gives the item the next position; false once the table is full.
  auto place = [&](std::u32string_view item, std::int64_t line, const ItemFault& fault) {
    if (table.ItemCount() == kMaxItems) {
      AppendItemProblem(problems, line, kTableFull);
      ++load.not_loaded;
      return false;
    }
    const int position = table.NextPosition();
    try {
      if (fault) throw EngineError(fault.Reason());
      std::u32string_view from = item;
      if (TextLeft(item, 1) != U"[") {
        const TextPosition bracket = FindText(2, item, U'[');
        if (bracket == 0) {
          throw EngineError(item.empty() ? std::u32string(U"the item is empty")
                                         : U"no \"[\" in " + Quoted(item));
        }
        from = TextFrom(item, bracket);
      }
      table.StoreItem(from, position);
    } catch (const EngineError& error) {
      table.ClearSlot(position);
      AppendItemProblem(problems, line, error.Message());
      ++load.not_loaded;
    }
    return true;
  };
  while (!full && !file.AtEnd()) {
    const std::u32string_view item = ReadItem(file);
    const ItemFault fault = file.Fault();
    if (item.empty() && !fault) {
      if (empty_lines.size() <= static_cast<std::size_t>(kMaxItems)) {
        empty_lines.push_back(file.ItemLine());
      }
      continue;
    }
    for (const std::int64_t line : empty_lines) {
      if (!place(std::u32string_view(), line, ItemFault())) {
        full = true;
        break;
      }
    }
    empty_lines.clear();
    if (!full) full = !place(item, file.ItemLine(), fault);
  }
  // A load that stopped at a full table has not read the whole file.
  if (!full) file.CheckUnchanged();
  file.Close();
  load.log = NumberText(table.ItemCount()) + U" Items read.\r\n" + problems;
  return load;
}

}  // namespace recipe
