#pragma once

// One recipe from the client layout to the destination layout. ParseClientLine takes the fields of
// a client line by their order, finding them only by their delimiters, into a RecipeRecord and
// looks the items' names up in the item table; ComposeDestinationLine writes the record as the
// twelve TAB-separated pieces of a destination line; ConvertRecipeLine does both and writes the
// line. Every name that cannot be resolved adds a line to the recipe's log text; a line that cannot
// be converted at all fails with EngineError before anything is written.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace recipe {

class ItemTable;
class OutputFile;

struct ItemAmount {
  std::int32_t Id = 0;
  std::wstring Name;
  std::int32_t Amount = 0;
};

struct RecipeRecord {
  std::wstring RecipeName;
  std::int32_t RecipeId = 0;
  std::int32_t ItemId = 0;
  std::int16_t Level = 0;
  std::vector<ItemAmount> Materials;
  std::int32_t ProductId = 0;
  std::int32_t ProductCount = 0;
  std::vector<ItemAmount> NpcFees;
  std::int16_t MpConsume = 0;
  std::int16_t SuccessRate = 0;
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
void ConvertRecipeLine(std::wstring_view line, OutputFile& destination, const ItemTable& table,
                       std::wstring& log, RecipeRecord& record);

void ParseClientLine(std::wstring_view line, const ItemTable& table, std::wstring& log,
                     RecipeRecord& record);
RecipeRecord ParseClientLine(std::wstring_view line, const ItemTable& table, std::wstring& log);

// The value text of the first key-value field of rest, which loses the field and its TAB. field
// names it in messages.
std::wstring_view TakeField(std::wstring_view& rest, std::wstring_view field);

// The entries of the list field at the front of rest, which loses the field and its separator.
void TakeItemList(std::wstring_view& rest, int resume, ListKind kind, const ItemTable& table,
                  std::wstring_view recipe_name, std::wstring& log,
                  std::vector<ItemAmount>& entries);
std::vector<ItemAmount> TakeItemList(std::wstring_view& rest, int resume, ListKind kind,
                                     const ItemTable& table, std::wstring_view recipe_name,
                                     std::wstring& log);

// "{[name];amount}" for each entry, ";" between two.
std::wstring RenderItemList(const std::vector<ItemAmount>& list);

// The destination line, without its CR LF, into line.
void ComposeDestinationLine(const RecipeRecord& record, const ItemTable& table, std::wstring& log,
                            std::wstring& line);
std::wstring ComposeDestinationLine(const RecipeRecord& record, const ItemTable& table,
                                    std::wstring& log);

}  // namespace recipe
