// One client recipe line's bytes through ConvertRecipeLine: whatever the line, it converts or fails
// with EngineError, and a converted record holds what the line lists. The same bytes go through
// ConvertAsciiRecipeLine, which must decline them or convert them as their characters convert.

#include "engine/code_page.hpp"
#include "engine/engine_error.hpp"
#include "engine/files.hpp"
#include "engine/item_table.hpp"
#include "engine/recipe_line.hpp"
#include "fuzz/fuzz_support.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace {

struct State {
  recipe::CodePage code_page = recipe::CodePage::System();
  std::unique_ptr<recipe::ItemTable> table = std::make_unique<recipe::ItemTable>();
  std::unique_ptr<recipe::EncodedItemNames> names;
  std::unique_ptr<recipe::OutputFile> destination;
  int lines = 0;
};

State& Shared() {
  static State state = [] {
    State made;
    const char32_t* const items[] = {U"[oak_plank]\t=\t1", U"[iron_nail]\t=\t2",
                                     U"[glue_pot]\t=\t3",  U"[small_crate]\t=\t4",
                                     U"[]\t=\t5",          U"[dup]\t=\t1"};
    made.table->BeginLoad();
    for (const char32_t* item : items) made.table->StoreItem(item, made.table->NextPosition());
    made.names = std::make_unique<recipe::EncodedItemNames>(*made.table, made.code_page);
    return made;
  }();
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  recipe::fuzz::StartUp();
  Shared();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace recipe;
  State& state = Shared();
  // A fresh destination now and then, so that the lines written never fill the disk; it is never
  // committed, so its temporary file goes with it.
  if (!state.destination || ++state.lines % 100000 == 0) {
    state.destination.reset();
    state.destination = std::make_unique<OutputFile>(
        OutputFile::Create((fuzz::WorkFolder() / "recipe.txt").u32string(), state.code_page));
  }
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::u32string line = state.code_page.Decode(bytes);

  std::u32string ascii_log = U"before\r\n";
  AsciiRecipeLine ascii_line;
  const bool from_bytes = ConvertAsciiRecipeLine(bytes, *state.destination, *state.table,
                                                 *state.names, ascii_log, ascii_line);
  fuzz::Require(from_bytes || ascii_log == U"before\r\n");  // a declined line logs nothing

  std::u32string log = U"before\r\n";
  RecipeRecord record;
  try {
    ConvertRecipeLine(line, *state.destination, *state.table, log, record);
  } catch (const EngineError& error) {
    fuzz::Require(!error.Message().empty());
    fuzz::Require(!from_bytes);  // converted from bytes what fails as characters
    return 0;
  }
  fuzz::Require(!from_bytes || (ascii_log == log && ascii_line.RecipeName == record.RecipeName));
  for (const ItemAmount& entry : record.Materials) {
    fuzz::Require(!entry.Name.empty());  // a material always has a name
  }
  return 0;
}
