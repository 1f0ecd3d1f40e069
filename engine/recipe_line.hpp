#pragma once

// One recipe from the client layout to the destination layout. ParseClientLine takes the fields of
// a client line by their order, finding them only by their delimiters, into a RecipeRecord and
// looks the items' names up in the item table; ComposeDestinationLine writes the record as the
// twelve TAB-separated pieces of a destination line; ConvertRecipeLine does both and writes the
// line. Every name that cannot be resolved adds a line to the recipe's log text; a line that cannot
// be converted at all fails with EngineError before anything is written.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace recipe {

class EncodedItemNames;
class ItemTable;
class OutputFile;

struct ItemAmount {
  std::int32_t Id = 0;
  std::u32string Name;
  std::int32_t Amount = 0;
};

// An entry named by the slot of the item table that holds its name, which is not copied. A material
// with no name there is written as "NONAME" and its ID, as ItemAmount holds it.
struct ItemReference {
  std::int32_t Id = 0;
  std::int32_t Amount = 0;
  // Where the name's bytes are (see EncodedItemNames); without them, the slot of its characters.
  std::uint32_t Offset = 0;
  std::int32_t Length = 0;
  int Position = -1;  // -1 for none: an npc fee outside the slots has the empty name
  bool NoName = false;
};

// The entries of a material or npc-fee list, in line order. Entries dropped by a shorter list keep
// their storage for the next longer one, so a record reused from line to line costs no allocation
// per entry.
template <typename Entry>
class BasicItemList {
 public:
  BasicItemList() = default;
  BasicItemList(std::initializer_list<Entry> entries) : entries_(entries), count_(entries.size()) {}

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  Entry& operator[](std::size_t index) { return entries_[index]; }
  const Entry& operator[](std::size_t index) const { return entries_[index]; }
  const Entry* begin() const { return entries_.data(); }
  const Entry* end() const { return entries_.data() + count_; }

  // Makes the list hold count entries; those it gains hold whatever the storage held before.
  void Resize(std::size_t count) {
    if (entries_.size() < count) entries_.resize(count);
    count_ = count;
  }

 private:
  std::vector<Entry> entries_;
  std::size_t count_ = 0;
};

using ItemList = BasicItemList<ItemAmount>;

// The recipe name is kept as characters, or as the bytes of a line of plain ASCII.
template <typename Char, typename Entry>
struct BasicRecipeRecord {
  std::basic_string<Char> RecipeName;
  std::int32_t RecipeId = 0;
  std::int32_t ItemId = 0;
  std::int16_t Level = 0;
  BasicItemList<Entry> Materials;
  std::int32_t ProductId = 0;
  std::int32_t ProductCount = 0;
  BasicItemList<Entry> NpcFees;
  std::int16_t MpConsume = 0;
  std::int16_t SuccessRate = 0;
};

using RecipeRecord = BasicRecipeRecord<char32_t, ItemAmount>;

// What ConvertAsciiRecipeLine fills, reused from line to line.
struct AsciiRecipeLine {
  BasicRecipeRecord<char, ItemReference> Record;
  std::u32string RecipeName;  // the record's recipe name as characters
};

enum class ListKind { kMaterial, kNpcFee };

// Where the field after a list starts, counted from the end of the list text: a key of 8
// ("material") or 7 ("npc_fee") characters, "=", the opening brace, the list text, "}" and one
// separator.
inline constexpr int kMaterialResume = 13;
inline constexpr int kNpcFeeResume = 12;

// Parses the line, composes its destination line and writes it; record is filled afresh and the
// caller reads it afterwards. Lines for unresolved names are appended to log. EngineError when the
// line cannot be converted, before anything is written. A record reused from one line to the next
// keeps its storage, which spares the run an allocation per name.
void ConvertRecipeLine(std::u32string_view line, OutputFile& destination, const ItemTable& table,
                       std::u32string& log, RecipeRecord& record);

// ConvertRecipeLine for a line given as its bytes, the common case made cheap: a line of plain
// ASCII for a destination whose code page keeps ASCII as it is (UTF-8 and most single-byte code
// pages) is parsed and written without decoding or encoding it, with the same result as
// ConvertRecipeLine on its characters. False, with nothing written and log as it was, for any other
// line and for a line that cannot be converted: ConvertRecipeLine on its characters then gives the
// result or the failure message.
// names are the table's names encoded in the destination's code page.
bool ConvertAsciiRecipeLine(std::string_view line, OutputFile& destination, const ItemTable& table,
                            const EncodedItemNames& names, std::u32string& log,
                            AsciiRecipeLine& converted);

void ParseClientLine(std::u32string_view line, const ItemTable& table, std::u32string& log,
                     RecipeRecord& record);
RecipeRecord ParseClientLine(std::u32string_view line, const ItemTable& table, std::u32string& log);

// The value text of the first key-value field of rest, which loses the field and its TAB. field
// names it in messages.
std::u32string_view TakeField(std::u32string_view& rest, std::u32string_view field);

// The entries of the list field at the front of rest, which loses the field and its separator.
void TakeItemList(std::u32string_view& rest, int resume, ListKind kind, const ItemTable& table,
                  std::u32string_view recipe_name, std::u32string& log, ItemList& entries);
ItemList TakeItemList(std::u32string_view& rest, int resume, ListKind kind, const ItemTable& table,
                      std::u32string_view recipe_name, std::u32string& log);

// "{[name];amount}" for each entry, ";" between two.
std::u32string RenderItemList(const ItemList& list);

// The destination line, without its CR LF, into line.
void ComposeDestinationLine(const RecipeRecord& record, const ItemTable& table, std::u32string& log,
                            std::u32string& line);
std::u32string ComposeDestinationLine(const RecipeRecord& record, const ItemTable& table,
                                      std::u32string& log);

}  // namespace recipe
