// The item data file's bytes through LoadItems, then a sample of IDs looked up: every ID the
// table holds and its neighbours, the ends of the 16-bit range and just beyond, and a few drawn
// from the input. The index must give what a scan from position 1 gives, and every lookup a name.

#include "engine/code_page.hpp"
#include "engine/file_system.hpp"
#include "engine/item_file.hpp"
#include "engine/item_table.hpp"
#include "engine/text.hpp"
#include "fuzz/fuzz_support.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using recipe::fuzz::Require;

// Checks each ID against the first position a scan from position 1 finds for it.
void CheckIds(const recipe::ItemTable& table, const std::set<std::int32_t>& ids) {
  using namespace recipe;
  std::map<std::int32_t, int> first;
  for (int position = table.ItemCount(); position >= 1; --position) {
    const std::int32_t id = table.ItemIds()[static_cast<std::size_t>(position)];
    if (table.IsStored(position) && ids.count(id) != 0) first[id] = position;
  }
  std::u32string log;
  for (const std::int32_t id : ids) {
    log.clear();
    const std::u32string name = table.FindItemName(id, U"r", log);
    const auto found = first.find(id);
    const std::u32string_view expected =
        found == first.end() ? std::u32string_view() : table.ItemNameAt(found->second);
    if (expected.empty()) {
      Require(name == U"NONAME" + NumberText(id));
      Require(log == U"No name for item #" + NumberText(id) + U" (r)\r\n");
    } else {
      Require(name == expected && log.empty());
    }
  }
}

// Positions above the count hold no name of an earlier input. Kept out of the fuzzer's coverage:
// ten thousand rounds teach it nothing.
__attribute__((no_sanitize("coverage"))) void CheckEmptyAboveCount(const recipe::ItemTable& table) {
  for (int position = table.ItemCount() + 1; position < recipe::kItemSlots; ++position) {
    Require(table.ItemNameAt(position).empty());
  }
  Require(table.ItemNameAt(0).empty());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  recipe::fuzz::StartUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace recipe;
  static const CodePage code_page = *CodePage::Named("UTF-8");
  const auto path = fuzz::WorkFolder() / "item_pch.txt";
  fuzz::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
  // Reused: each load must start from an empty table, whatever the one before left.
  static auto table = std::make_unique<ItemTable>();
  const ItemLoad load = LoadItems(path.u32string(), *table, code_page, FileSystem::Real());
  Require(load.found);
  Require(load.log.rfind(NumberText(table->ItemCount()) + U" Items read.\r\n", 0) == 0);
  Require(table->ItemCount() >= 0 && table->ItemCount() <= kMaxItems);

  std::set<std::int32_t> ids = {-32769, -32768, -32767, -1, 0, 1, 32766, 32767, 32768};
  for (int position = 1; position <= table->ItemCount(); ++position) {
    const std::int32_t id = table->ItemIds()[static_cast<std::size_t>(position)];
    ids.insert({id - 1, id, id + 1});
  }
  std::uint32_t drawn = 2166136261U;  // FNV-1a over the input: the same input, the same IDs
  for (std::size_t i = 0; i < size; ++i) drawn = (drawn ^ data[i]) * 16777619U;
  for (int i = 0; i < 8; ++i) {
    drawn = drawn * 1103515245U + 12345U;
    ids.insert(static_cast<std::int32_t>(drawn % 65538U) - 32769);
  }
  CheckIds(*table, ids);

  CheckEmptyAboveCount(*table);
  return 0;
}
