// The item data file's bytes through LoadItems, then every ID from -32769 to 32768 looked up: the
// index must give what a scan from position 1 gives, and every lookup a name.

#include "engine/code_page.hpp"
#include "engine/file_system.hpp"
#include "engine/item_table.hpp"
#include "engine/text.hpp"
#include "fuzz/fuzz_support.hpp"
#include "tests/support/recording_host.hpp"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using recipe::fuzz::Require;

// Looks up every ID from -32769 to 32768 and checks each result against the first position that
// a scan finds. Kept out of the fuzzer's coverage: these 65538 rounds teach it nothing, and their
// comparisons would cost most of its time.
__attribute__((no_sanitize("coverage"))) void CheckEveryId(const recipe::ItemTable& table,
                                                           const std::vector<int>& first) {
  using namespace recipe;
  std::u32string log;
  std::u32string name;
  std::u32string unnamed;
  for (std::int32_t id = -32769; id <= 32768; ++id) {
    log.clear();
    table.FindItemName(id, U"r", log, name);
    const int position =
        id >= -32768 && id <= 32767 ? first[static_cast<std::size_t>(id + 32768)] : 0;
    const std::u32string* expected =
        position == 0 ? nullptr : &table.ItemNames()[static_cast<std::size_t>(position)];
    if (expected == nullptr || expected->empty()) {
      unnamed.assign(U"NONAME");
      AppendNumber(unnamed, id);
      Require(name == unnamed);
      Require(log.size() > 24 && log.compare(0, 18, U"No name for item #") == 0 &&
              log.compare(log.size() - 6, 6, U" (r)\r\n") == 0);
    } else {
      Require(name == *expected && log.empty());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  recipe::fuzz::StartUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace recipe;
  const auto path = fuzz::WorkFolder() / "item_pch.txt";
  fuzz::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
  test::RecordingHost host;
  host.data_file_path = path.u32string();
  auto table = std::make_unique<ItemTable>();
  static const CodePage code_page = *CodePage::Named("UTF-8");
  Require(LoadItems(host, *table, code_page, FileSystem::Real()) == LoadOutcome::kLoaded);
  Require(host.log.rfind(NumberText(table->ItemCount()) + U" Items read.\r\n", 0) == 0);
  Require(table->ItemCount() >= 0 && table->ItemCount() <= kMaxItems);

  // The first position of each ID, as a scan from position 1 finds it.
  std::vector<int> first(65536, 0);
  for (int position = table->ItemCount(); position >= 1; --position) {
    if (table->IsStored(position)) {
      first[static_cast<std::size_t>(table->ItemIds()[static_cast<std::size_t>(position)] +
                                     32768)] = position;
    }
  }
  CheckEveryId(*table, first);
  for (std::int32_t position = 0; position < kItemSlots; ++position) table->ItemNameAt(position);
  Require(table->ItemNameAt(0).empty());
  return 0;
}
