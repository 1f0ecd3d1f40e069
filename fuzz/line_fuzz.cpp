// One client recipe line's bytes through the conversion: whatever the line, it converts or fails
// with a reason, having logged and written nothing; a converted line names every material; and a
// plain-ASCII line reads and converts from its bytes (through the one-pass reader of plain lines
// where it applies) exactly as from its characters: the same log, the same destination line, the
// same failure.

#include "engine/code_page.hpp"
#include "engine/file_system.hpp"
#include "engine/files.hpp"
#include "engine/item_table.hpp"
#include "engine/recipe_line.hpp"
#include "fuzz/fuzz_support.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace {

struct State {
  recipe::CodePage code_page = *recipe::CodePage::Named("UTF-8");
  std::unique_ptr<recipe::ItemTable> table = std::make_unique<recipe::ItemTable>();
  std::unique_ptr<recipe::EncodedItemNames> names;
  std::unique_ptr<recipe::OutputFile> destination;
  recipe::LineScratch scratch;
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

bool IsPlainAscii(std::string_view bytes) {
  for (const char byte : bytes) {
    if (static_cast<unsigned char>(byte) >= 0x80) return false;
  }
  return true;
}

// Past the last character: no log and no line holds it.
constexpr char32_t kLineMark = 0x110000;

// The log of a conversion and its line, or the failure's message after a mark no log holds.
template <typename Line>
std::u32string Converted(Line line, State& state) {
  std::u32string log;
  if (!recipe::ConvertRecipeLine(line, state.destination->Lines(), *state.names, log,
                                 state.scratch)) {
    // Nothing logged or written for a line that fails, and always a reason.
    recipe::fuzz::Require(log.empty() && state.destination->Lines().Bytes().empty());
    recipe::fuzz::Require(!state.scratch.failure.empty());
    return U"\n" + state.scratch.failure;
  }
  const std::string_view written = state.destination->Lines().Bytes();
  log += kLineMark;
  log.append(written.begin(), written.end());
  state.destination->Lines().Clear();
  return log;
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
    state.destination = std::make_unique<OutputFile>(OutputFile::Create(
        (fuzz::WorkFolder() / "recipe.txt").u32string(), state.code_page, FileSystem::Real()));
  }
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::u32string line = state.code_page.Decode(bytes);

  const std::u32string from_text = Converted(std::u32string_view(line), state);
  if (IsPlainAscii(bytes)) {
    fuzz::Require(Converted(bytes, state) == from_text);
  }
  if (from_text.empty() || from_text[0] != U'\n') {
    std::u32string log;
    const RecipeRecord record = ParseClientLine(line, *state.table, log);
    fuzz::Require(log == from_text.substr(0, from_text.find(kLineMark)));
    for (const ItemAmount& entry : record.Materials) {
      fuzz::Require(!entry.Name.empty());  // a material always has a name
    }
  }
  return 0;
}
