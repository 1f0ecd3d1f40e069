#pragma once

// The item name table: the names and 16-bit IDs read from the item data file, slot n holding the
// n-th item of the load. A run has a table of its own, and each load starts from an empty table,
// so no slot holds a name of an earlier, longer data file. Materials get
// their names by ID (FindItemName: the first matching position wins), npc fees and the product by
// position (ItemNameAt). An index from ID to its first position, rebuilt by each load, makes the
// search by ID constant-time while giving exactly the result of a scan from position 1.

#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace recipe {

struct AsciiText;
class CodePage;

inline constexpr int kItemSlots = 10001;  // slots 0 to 10000; slot 0 is never written
inline constexpr int kMaxItems = kItemSlots - 1;
// Why an item past the 10000th cannot be stored.
inline constexpr std::u32string_view kTableFull = U"the item table holds at most 10000 items";

class ItemTable {
 public:
  ItemTable();

  const std::array<std::int16_t, kItemSlots>& ItemIds() const { return item_ids_; }
  int ItemCount() const { return item_count_; }
  // False for a slot whose item could not be stored: FindItemName never matches it.
  bool IsStored(int position) const { return stored_[static_cast<std::size_t>(position)]; }

  static bool HasSlot(std::int64_t position) { return position >= 0 && position < kItemSlots; }

  // Starts a load: every slot is emptied, the count goes to 0 and the ID index is emptied.
  void BeginLoad();
  // Takes the next position of the current load (at most kMaxItems) and returns it.
  int NextPosition();
  // Stores an item that begins with "[" at a position of the current load: the name up to the
  // first "]" after it, the ID from the fourth character after that "]". Positions are stored in
  // ascending order. EngineError when the item has no "]" or its ID is not 16-bit decimal text; the
  // slot is then untouched.
  void StoreItem(std::u32string_view item, int position);
  // Leaves a position of the current load with the empty name, never matched by ID.
  void ClearSlot(int position);

  // The name of the first item of the current load with this ID. When there is none, or its name
  // is empty, appends "No name for item #" + ID + " (" + recipe name + ")" to log and gives
  // "NONAME" + ID.
  std::u32string FindItemName(std::int32_t id, std::u32string_view recipe_name,
                              std::u32string& log) const;
  // The same, into name, reusing its storage.
  void FindItemName(std::int32_t id, std::u32string_view recipe_name, std::u32string& log,
                    std::u32string& name) const;
  // The position of the first item of the current load with this ID, the one FindItemName names;
  // 0 when there is none.
  int FirstPosition(std::int32_t id) const {
    if (id < -kIdOffset || id >= kIdOffset) return 0;
    return first_position_[static_cast<std::size_t>(id + kIdOffset)];
  }
  // Appends the log line of an ID that FindItemName finds no name for.
  static void LogNoName(std::int32_t id, std::u32string_view recipe_name, std::u32string& log);
  static void LogNoName(std::int32_t id, AsciiText recipe_name, std::u32string& log);
  // The name in a slot (0 to 10000), by position, whatever its ID. EngineError outside the slots.
  std::u32string_view ItemNameAt(std::int32_t position) const {
    if (!HasSlot(position)) FailPosition(position);
    const NameSpan span = name_spans_[static_cast<std::size_t>(position)];
    if (span.length == 0) return {};
    return {names_[span.block].data() + span.offset, span.length};
  }

 private:
  static constexpr std::int32_t kIdOffset = 32768;

  [[noreturn]] static void FailPosition(std::int32_t position);

  // Where a slot's name is: its block of names_ and its place there.
  struct NameSpan {
    std::uint32_t block = 0;
    std::uint32_t length = 0;
    std::size_t offset = 0;
  };

  // Every name of the load side by side, in the order stored, in blocks that are never made
  // larger: a name is no allocation of its own, and a large load copies nothing as it grows.
  std::vector<std::u32string> names_;
  std::array<NameSpan, kItemSlots> name_spans_{};
  std::array<std::int16_t, kItemSlots> item_ids_{};
  std::bitset<kItemSlots> stored_;
  int item_count_ = 0;
  // The first position of the current load holding each ID (offset by 32768), 0 for none.
  std::array<std::uint16_t, 65536> first_position_{};
};

// Every slot's name encoded in the run's code page, side by side in one buffer: a run writes
// names as bytes, encoding each once, and reads them from a few hundred kilobytes of bytes rather
// than from the table's characters. Built after a load; the table must not be loaded again while it
// is in use.
class EncodedItemNames {
 public:
  EncodedItemNames(const ItemTable& table, const CodePage& code_page);

  const ItemTable& Table() const { return table_; }
  const CodePage& Code() const { return code_page_; }

  // The bytes of a slot's name (0 to 10000). EngineError, naming the character, for a name that
  // has a character without bytes in the code page.
  std::string_view At(int position) const {
    const Span span = by_position_[static_cast<std::size_t>(position)];
    if (span.length < 0) FailEncode(position);
    return {bytes_.data() + span.offset, static_cast<std::size_t>(span.length)};
  }
  // The same without a failure, the bytes copied to out: their number, or -1 for a name that has
  // no bytes in the code page. Up to kPutPast bytes past the name's end may be written. A short
  // name is copied from its slot's own bytes whatever its length, with no branch on it, so that
  // copying a name never waits on the slot's length being read: one look-up, most often one cache
  // line. Always built into the caller: a line copies several names.
  [[gnu::always_inline]] int PutAt(int position, char* out) const {
    const ShortName& slot = short_names_[static_cast<std::size_t>(position)];
    if (slot.length <= kShortMost) [[likely]] {
      std::memcpy(out, slot.bytes, 16);
      std::memcpy(out + 15, slot.bytes + 15, 16);
      return slot.length;
    }
    const Span span = by_position_[static_cast<std::size_t>(position)];
    for (std::int32_t i = 0; i < span.length; i += kReadPast) {
      std::memcpy(out + i, bytes_.data() + span.offset + i, kReadPast);
    }
    return span.length;
  }
  // How far past a name's end PutAt may write.
  static constexpr std::size_t kPutPast = 31;
  // The length of the longest name's bytes.
  std::size_t MostBytes() const { return most_bytes_; }
  // Every name's bytes may be read this far past their end, so that they can be copied in whole
  // blocks of this size.
  static constexpr std::size_t kReadPast = 16;

 private:
  struct Span {
    std::uint32_t offset = 0;
    std::int32_t length = -1;  // -1: the name has no bytes in the code page
  };

  // A slot's name when it has at most kShortMost bytes; kLong for any other name.
  static constexpr std::uint8_t kShortMost = 31;
  static constexpr std::uint8_t kLong = 255;
  struct alignas(32) ShortName {
    std::uint8_t length = kLong;
    char bytes[kShortMost] = {};
  };

  [[noreturn]] void FailEncode(int position) const;

  const ItemTable& table_;
  const CodePage& code_page_;
  std::string bytes_;
  std::vector<Span> by_position_;
  // One more than the slots, so that the last one's bytes too may be read kReadPast past their end.
  std::vector<ShortName> short_names_;
  std::size_t most_bytes_ = 0;
};

}  // namespace recipe
