/*
 * Fills the item table during a load, answers look-ups by ID and encodes the loaded names into
 * code page bytes. A load needs BeginLoad first, then NextPosition for each item, with StoreItem
 * or ClearSlot for the position it returned. Names share a few large blocks, and a slot refers to
 * its name by block number and offset, while a separate index leads from an ID to its first
 * position. EncodedItemNames takes its bytes from the finished table once, when it is constructed.
 */
#include "engine/item_table.hpp"

#include "engine/code_page.hpp"
#include "engine/engine_error.hpp"
#include "engine/text.hpp"

#include <algorithm>
#include <iterator>

namespace recipe {
namespace {

std::size_t Slot(int position) { return static_cast<std::size_t>(position); }

// The characters of a block of names, but for a name longer than that, which takes a block of its
// own.
constexpr std::size_t kNameBlock = std::size_t{1} << 14;

}  // namespace

ItemTable::ItemTable() = default;

void ItemTable::BeginLoad() {
  // Only the last load's slots hold anything; the first block of names keeps its storage for the
  // next load.
  for (int position = 1; position <= item_count_; ++position) {
    const std::size_t slot = Slot(position);
    // The index entry is found through the slot's ID, so it is reset before that ID is zeroed. A
    // slot without a stored item has ID 0 and merely resets the entry of ID 0, which must end up
    // empty anyway.
    first_position_[static_cast<std::size_t>(item_ids_[slot] + kIdOffset)] = 0;
    name_spans_[slot] = NameSpan();
    item_ids_[slot] = 0;
    stored_[slot] = false;
  }
  if (names_.size() > 1) names_.resize(1);
  if (!names_.empty()) names_.front().clear();
  item_count_ = 0;
}

int ItemTable::NextPosition() {
  // Throws before counting, so the count never passes 10000.
  if (item_count_ >= kMaxItems) throw EngineError(std::u32string(kTableFull));
  return ++item_count_;
}

void ItemTable::StoreItem(std::u32string_view item, int position) {
  // Places count from 1: in "[Iron] = 5" the "]" is at 6, so the name is the 4 characters from 2
  // and the ID starts at 10.
  const TextPosition p = FindText(2, item, U']');
  if (p == 0) throw EngineError(U"no \"]\" after the \"[\" in " + Quoted(item));
  // The three characters after the "]" are skipped unread; the ID starts at the fourth.
  const std::u32string_view id_text = TextFrom(item, p + 4);
  const std::u32string_view name = TextFrom(item, 2, p - 2);
  // This can throw, so it comes before the first change to the table.
  const std::int16_t id = ToInt16(id_text, U"ID");
  std::u32string* block = names_.empty() ? nullptr : &names_.back();
  // A block is not grown to fit a name, since that would move characters that views from
  // ItemNameAt may point to; its remaining room is left unused.
  if (block == nullptr || block->capacity() - block->size() < name.size()) {
    block = &names_.emplace_back();
    block->reserve(std::max(kNameBlock, name.size()));
  }
  name_spans_[Slot(position)] = {static_cast<std::uint32_t>(names_.size() - 1),
                                 static_cast<std::uint32_t>(name.size()), block->size()};
  block->append(name);
  item_ids_[Slot(position)] = id;
  stored_[Slot(position)] = true;
  std::uint16_t& first = first_position_[static_cast<std::size_t>(id + kIdOffset)];
  // With one ID at positions 3 and 7, the entry keeps 3, because 3 is stored first.
  if (first == 0) first = static_cast<std::uint16_t>(position);
}

void ItemTable::ClearSlot(int position) {
  name_spans_[Slot(position)] = NameSpan();
  item_ids_[Slot(position)] = 0;
  stored_[Slot(position)] = false;
}

namespace {

template <typename Name>
void AppendNoName(std::int32_t id, Name recipe_name, std::u32string& log) {
  constexpr std::size_t kWords = std::size(U"No name for item # ()\r\n") - 1;
  LogLine(log, kWords + kNumberChars + recipe_name.size())
      << U"No name for item #" << std::int64_t{id} << U" (" << recipe_name << U")\r\n";
}

}  // namespace

void ItemTable::LogNoName(std::int32_t id, std::u32string_view recipe_name, std::u32string& log) {
  AppendNoName(id, recipe_name, log);
}
void ItemTable::LogNoName(std::int32_t id, AsciiText recipe_name, std::u32string& log) {
  AppendNoName(id, recipe_name, log);
}

void ItemTable::FindItemName(std::int32_t id, std::u32string_view recipe_name, std::u32string& log,
                             std::u32string& name) const {
  const int position = FirstPosition(id);
  if (position != 0) {
    name = ItemNameAt(position);
  } else {
    name.clear();
  }
  // Also true for a stored item whose brackets are empty: its position is found, but it has no
  // name to give.
  if (name.empty()) {
    LogNoName(id, recipe_name, log);
    name = U"NONAME";
    AppendNumber(name, id);
  }
}

std::u32string ItemTable::FindItemName(std::int32_t id, std::u32string_view recipe_name,
                                       std::u32string& log) const {
  std::u32string name;
  FindItemName(id, recipe_name, log, name);
  return name;
}

void ItemTable::FailPosition(std::int32_t position) {
  throw EngineError(U"position " + NumberText(position) + U" is outside the item table");
}

EncodedItemNames::EncodedItemNames(const ItemTable& table, const CodePage& code_page)
    : table_(table), code_page_(code_page), by_position_(kItemSlots) {
  for (int position = 0; position < kItemSlots; ++position) {
    const std::size_t offset = bytes_.size();
    if (code_page.TryEncode(table.ItemNameAt(position), bytes_)) {
      by_position_[Slot(position)] = {static_cast<std::uint32_t>(offset),
                                      static_cast<std::int32_t>(bytes_.size() - offset)};
      most_bytes_ = std::max(most_bytes_, bytes_.size() - offset);
    }
  }
  // Lets the last name be read in whole 16-byte blocks without leaving the buffer.
  bytes_.append(kReadPast, '\0');
  static_assert(sizeof(ShortName) >= kReadPast);
  short_names_.resize(kItemSlots + 1);
  for (int position = 0; position < kItemSlots; ++position) {
    const Span span = by_position_[Slot(position)];
    // These slots keep the length kLong, which sends PutAt to by_position_ for the long name or
    // the -1.
    if (span.length < 0 || span.length > kShortMost) continue;
    ShortName& slot = short_names_[Slot(position)];
    slot.length = static_cast<std::uint8_t>(span.length);
    std::copy_n(bytes_.data() + span.offset, span.length, slot.bytes);
  }
}

void EncodedItemNames::FailEncode(int position) const {
  code_page_.FailEncode(table_.ItemNameAt(position));
}

}  // namespace recipe
