#pragma once

// One recipe from the client layout to the destination layout, in three steps:
//   read     ReadClientLine takes the fields of a client line by their order, finding them only by
//            their delimiters: the numbers, the entries' IDs and amounts and where the recipe name
//            stands. It works alike on a line's characters and on the bytes of a plain-ASCII line,
//            and a line that cannot be converted fails here, with EngineError, before anything is
//            logged or written.
//   resolve  ResolveNames finds where each entry's name is in the item table (materials by ID,
//            npc fees and the product by position) and logs every name it cannot resolve.
//   write    one layout of the twelve TAB-separated pieces of a destination line, which the run
//            fills with bytes (names encoded once per run) and ComposeDestinationLine with text.
// ConvertRecipeLine does all three and writes the line; ParseClientLine reads and resolves a line
// into a RecipeRecord that carries the names themselves.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace recipe {

class CodePage;
class EncodedItemNames;
class ItemTable;
class LineBuffer;

// The entries of a material or npc-fee list, in line order. Entries dropped by a shorter list keep
// their storage for the next longer one, so a list reused from line to line costs no allocation.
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
    if (entries_.size() < count) Grow(count);
    count_ = count;
  }
  // Storage for up to most entries, to be written in place and then counted with Count; the
  // entries held so far stay as they are.
  Entry* Room(std::size_t most) {
    if (entries_.size() < most) Grow(most);
    return entries_.data();
  }
  // Counts the entries written in place: count is at most the last Room's most.
  void Count(std::size_t count) { count_ = count; }

 private:
  // Out of line: the lists soon have all the storage they need.
  [[gnu::noinline]] void Grow(std::size_t count) { entries_.resize(count); }

  std::vector<Entry> entries_;
  std::size_t count_ = 0;
};

// An entry as the line gives it.
struct EntryNumbers {
  std::int32_t Id = 0;
  std::int32_t Amount = 0;
};

// The numbers of a recipe line, whatever its character type.
struct RecipeNumbers {
  std::int32_t RecipeId = 0;
  std::int32_t ItemId = 0;
  std::int16_t Level = 0;
  BasicItemList<EntryNumbers> Materials;
  std::int32_t ProductId = 0;
  std::int32_t ProductCount = 0;
  BasicItemList<EntryNumbers> NpcFees;
  std::int16_t MpConsume = 0;
  std::int16_t SuccessRate = 0;
};

// What ReadClientLine takes from a line. The recipe name is a view into the line.
template <typename Char>
struct ClientLine : RecipeNumbers {
  std::basic_string_view<Char> RecipeName;
};

enum class ListKind { kMaterial, kNpcFee };

// Where the field after a list starts, counted from the end of the list text: a key of 8
// ("material") or 7 ("npc_fee") characters, "=", the opening brace, the list text, "}" and one
// separator.
inline constexpr int kMaterialResume = 13;
inline constexpr int kNpcFeeResume = 12;

// Fills line from text; EngineError, naming the field and quoting what stood there, when the line
// cannot be converted. For characters (char32_t) and for the bytes of plain ASCII (char).
void ReadClientLine(std::u32string_view text, ClientLine<char32_t>& line);
void ReadClientLine(std::string_view text, ClientLine<char>& line);

// The value text of the first key-value field of rest, which loses the field and its TAB. field
// names it in messages.
std::u32string_view TakeField(std::u32string_view& rest, std::u32string_view field);
// The entries of the list field at the front of rest, which loses the field and its separator.
void TakeItemList(std::u32string_view& rest, int resume, ListKind kind,
                  BasicItemList<EntryNumbers>& entries);

// The names of a line that have log lines: the IDs of the materials that no item names and of the
// npc fees whose slot is empty or outside the table, in line order, and whether the product is
// outside the table.
struct UnresolvedNames {
  BasicItemList<std::int32_t> materials;
  BasicItemList<std::int32_t> npc_fees;
  bool product = false;

  void Clear() {
    materials.Resize(0);
    npc_fees.Resize(0);
    product = false;
  }
  static void Add(BasicItemList<std::int32_t>& list, std::int32_t id) {
    list.Resize(list.size() + 1);
    list[list.size() - 1] = id;
  }
};

// Where each name of a line is: a slot of the item table, or none.
struct ResolvedNames {
  static constexpr int kNoName = -1;  // a material written "NONAME" + its ID, an empty name else
  std::vector<int> materials;
  std::vector<int> npc_fees;
  int product = kNoName;
  UnresolvedNames unresolved;
};

// Appends the line's log lines, in this order: "No name for item #ID (R)" for each unresolved
// material, "ID id not found for R" for each unresolved npc fee, "Empty material for R" and then
// "ID id not found for R" for a product outside the table, and "Empty npc_fee for R".
void LogUnresolved(const RecipeNumbers& line, const UnresolvedNames& unresolved,
                   std::u32string_view recipe_name, std::u32string& log);

// Resolves the line's names and appends the log lines of those it cannot resolve (LogUnresolved).
void ResolveNames(const RecipeNumbers& line, std::u32string_view recipe_name,
                  const ItemTable& table, std::u32string& log, ResolvedNames& resolved);

// True when the line can be read as its bytes in this code page with the result of reading its
// characters: a byte below 0x80 is that ASCII character wherever it stands (UTF-8 and single-byte
// code pages that keep ASCII as it is), and any other byte lies in the recipe name, before the
// first "]". Such a line's numbers and delimiters are ASCII, each one byte a character, and its
// name is copied as its bytes.
bool ReadsAsBytes(std::string_view line, const CodePage& code_page);

// What a run reuses from line to line, so that a line costs no allocation.
struct LineScratch {
  ClientLine<char> bytes;
  ClientLine<char32_t> text;
  ResolvedNames resolved;
  std::u32string name;  // the recipe name of the line last converted, as characters
  // Set by a caller that can take a name as its UTF-8 bytes: a line converted from its bytes whose
  // whole text is ASCII, or whose name is well-formed UTF-8 in a UTF-8 file, then leaves its name
  // in bytes.RecipeName, where name_in_bytes says so (name may not hold it then), which spares
  // widening or decoding the name of every line.
  bool name_as_utf8_bytes = false;
  bool name_in_bytes = false;
  // Cleared by a caller whose log shows no unresolved names: their log lines are not written.
  bool log_names = true;
  std::string name_bytes;  // a line read as characters: its recipe name in the code page
  std::u32string decoded;  // a line's characters, decoded before it is read
  std::u32string failure;  // why the line last given could not be converted
};

// Reads, resolves and writes one line, given as its bytes: read as bytes when ReadsAsBytes allows,
// decoded and read as characters otherwise. The destination line goes to out, the line's log lines
// are appended to log and its recipe name is left in scratch.name (or in scratch.bytes.RecipeName,
// when scratch.name_in_bytes says so). False when the line cannot be converted, before anything
// is logged or written, with the reason in scratch.failure; this includes a name with a character
// that has no bytes in the code page. A failing line throws nothing, so that it costs about what a
// converting one does.
[[nodiscard]] bool ConvertRecipeLine(std::string_view line, LineBuffer& out,
                                     const EncodedItemNames& names, std::u32string& log,
                                     LineScratch& scratch);
// The same for a line given as characters.
[[nodiscard]] bool ConvertRecipeLine(std::u32string_view line, LineBuffer& out,
                                     const EncodedItemNames& names, std::u32string& log,
                                     LineScratch& scratch);

// A recipe with its names.
struct ItemAmount {
  std::int32_t Id = 0;
  std::u32string Name;
  std::int32_t Amount = 0;
};
using ItemList = BasicItemList<ItemAmount>;

struct RecipeRecord {
  std::u32string RecipeName;
  std::int32_t RecipeId = 0;
  std::int32_t ItemId = 0;
  std::int16_t Level = 0;
  ItemList Materials;
  std::int32_t ProductId = 0;
  std::int32_t ProductCount = 0;
  ItemList NpcFees;
  std::int16_t MpConsume = 0;
  std::int16_t SuccessRate = 0;
};

// Reads and resolves a line into a record; the log lines of its names go to log.
RecipeRecord ParseClientLine(std::u32string_view line, const ItemTable& table, std::u32string& log);

// "{[name];amount}" for each entry, ";" between two.
std::u32string RenderItemList(const ItemList& list);

// The destination line of a record, without its CR LF; the product is named by its slot of the
// table.
std::u32string ComposeDestinationLine(const RecipeRecord& record, const ItemTable& table);

}  // namespace recipe
