#include "engine/recipe_line.hpp"

#include "engine/engine_error.hpp"
#include "engine/files.hpp"
#include "engine/item_table.hpp"
#include "engine/text.hpp"

#include <algorithm>

namespace recipe {
namespace {

// A key-value field: its name in messages, and what its value is called there.
struct Field {
  const wchar_t* name;
  const wchar_t* value;
};

constexpr Field kRecipeIdField{L"recipe_id", L"recipe_id value"};
constexpr Field kItemIdField{L"item_id", L"item_id value"};
constexpr Field kLevelField{L"level", L"level value"};
constexpr Field kProductIdField{L"product_id", L"product_id value"};
constexpr Field kProductCountField{L"product_count", L"product_count value"};
constexpr Field kMpConsumeField{L"mp_consume", L"mp_consume value"};
constexpr Field kSuccessRateField{L"success_rate", L"success_rate value"};

std::int32_t TakeInt32(std::wstring_view& rest, const Field& field) {
  return ToInt32(TakeField(rest, field.name), field.value);
}

std::int16_t TakeInt16(std::wstring_view& rest, const Field& field) {
  return ToInt16(TakeField(rest, field.name), field.value);
}

void AppendLogLine(std::wstring& log, std::wstring_view words, std::wstring_view recipe_name) {
  log += words;
  log += recipe_name;
  log += L"\r\n";
}

void AppendIdNotFound(std::wstring& log, std::int32_t id, std::wstring_view recipe_name) {
  log += L"ID ";
  AppendNumber(log, id);
  AppendLogLine(log, L" not found for ", recipe_name);
}

// The text of the current entry for a message: up to the next "[".
std::wstring EntryText(std::wstring_view list) {
  const TextPosition next = FindText(2, list, L"[");
  return Quoted(next == 0 ? list : TextLeft(list, next - 1));
}

// entry_label is "material entry " or "npc_fee entry ".
[[noreturn]] void EntryFails(std::wstring_view entry_label, std::int64_t entry,
                             std::wstring_view list, std::wstring_view problem) {
  throw EngineError(std::wstring(entry_label) + NumberText(entry) + L" " + EntryText(list) + L" " +
                    std::wstring(problem));
}

void AppendItemList(std::wstring& out, const std::vector<ItemAmount>& list) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += L';';
    out += L"{[";
    out += list[i].Name;
    out += L"];";
    AppendNumber(out, list[i].Amount);
    out += L'}';
  }
}

}  // namespace

std::wstring_view TakeField(std::wstring_view& rest, std::wstring_view field) {
  const TextPosition t = FindText(1, rest, L"\t");
  if (t == 0) throw EngineError(L"no TAB after the " + std::wstring(field) + L" field");
  // The first "=" of the whole rest is searched, not only the field's.
  const std::wstring_view value = TextFrom(TextLeft(rest, t - 1), FindText(1, rest, L"=") + 1);
  rest = TextFrom(rest, t + 1);
  return value;
}

std::vector<ItemAmount> TakeItemList(std::wstring_view& rest, int resume, ListKind kind,
                                     const ItemTable& table, std::wstring_view recipe_name,
                                     std::wstring& log) {
  const bool materials = kind == ListKind::kMaterial;
  const std::wstring_view entry_label = materials ? L"material entry " : L"npc_fee entry ";
  const TextPosition b = FindText(1, rest, L"}");
  if (b == 0) {
    throw EngineError(materials ? L"no \"}\" after the material list"
                                : L"no \"}\" after the npc_fee list");
  }
  std::wstring_view list = TextLeft(rest, b - 1);
  // The first "=" of the whole rest and the one character after it are dropped.
  list = TextFrom(list, FindText(1, rest, L"=") + 2);
  // Where the next field starts is counted from the whole list text, before any entry is read.
  rest = TextFrom(rest, TextLength(list) + resume);

  const auto count = static_cast<std::size_t>(std::count(list.begin(), list.end(), L'['));
  std::vector<ItemAmount> entries(count);
  for (std::size_t i = 1; i <= count; ++i) {
    const auto entry_number = static_cast<std::int64_t>(i);
    ItemAmount& entry = entries[i - 1];
    const TextPosition q = FindText(2, list, L"(");
    if (q == 0) EntryFails(entry_label, entry_number, list, L"has no \"(\"");
    entry.Id = ToInt32(TextFrom(list, 2, q - 2), ValueName(entry_label, entry_number, L" ID"));
    const TextPosition close = FindText(q + 1, list, L")");
    if (close == 0) EntryFails(entry_label, entry_number, list, L"has no \")\" after its \"(\"");
    entry.Amount = ToInt32(TextFrom(list, q + 1, close - q - 1),
                           ValueName(entry_label, entry_number, L" amount"));
    if (i < count) {
      const TextPosition next = FindText(q + 2, list, L"[");
      if (next == 0) EntryFails(entry_label, entry_number + 1, TextFrom(list, q), L"is missing");
      list = TextFrom(list, next);
    }
    if (materials) {
      entry.Name = table.FindItemName(entry.Id, recipe_name, log);
    } else {
      // npc fees are named by position, not by ID.
      if (ItemTable::HasSlot(entry.Id)) entry.Name = table.ItemNameAt(entry.Id);
      if (entry.Name.empty()) AppendIdNotFound(log, entry.Id, recipe_name);
    }
  }
  return entries;
}

RecipeRecord ParseClientLine(std::wstring_view line, const ItemTable& table, std::wstring& log) {
  RecipeRecord record;
  const TextPosition e = FindText(1, line, L"]");
  if (e == 0) throw EngineError(L"no \"]\" in the line");
  const std::wstring_view head = TextFrom(line, 1, e - 1);
  record.RecipeName = TextFrom(head, FindText(1, head, L"[") + 1);
  // The "]" and the one character after it are skipped, whatever that character is.
  std::wstring_view rest = TextFrom(line, TextLength(head) + 3);
  record.RecipeId = TakeInt32(rest, kRecipeIdField);
  record.ItemId = TakeInt32(rest, kItemIdField);
  record.Level = TakeInt16(rest, kLevelField);
  record.Materials =
      TakeItemList(rest, kMaterialResume, ListKind::kMaterial, table, record.RecipeName, log);
  record.ProductId = TakeInt32(rest, kProductIdField);
  record.ProductCount = TakeInt32(rest, kProductCountField);
  record.NpcFees =
      TakeItemList(rest, kNpcFeeResume, ListKind::kNpcFee, table, record.RecipeName, log);
  record.MpConsume = TakeInt16(rest, kMpConsumeField);
  record.SuccessRate = TakeInt16(rest, kSuccessRateField);
  return record;  // what is left of the line is ignored
}

std::wstring RenderItemList(const std::vector<ItemAmount>& list) {
  std::wstring text;
  AppendItemList(text, list);
  return text;
}

std::wstring ComposeDestinationLine(const RecipeRecord& record, const ItemTable& table,
                                    std::wstring& log) {
  std::wstring s;
  s.reserve(256);
  s += L"recipe_begin\t[";
  s += record.RecipeName;
  s += L"]\t";
  AppendNumber(s, record.RecipeId);
  s += L"\tlevel=";
  AppendNumber(s, record.Level);
  s += L"\tmaterial={";
  if (record.Materials.empty()) AppendLogLine(log, L"Empty material for ", record.RecipeName);
  AppendItemList(s, record.Materials);
  s += L"}\tcatalyst={}\tproduct={{[";
  // The product is named by position like an npc fee; an empty slot is written without a log line.
  if (ItemTable::HasSlot(record.ProductId)) {
    s += table.ItemNameAt(record.ProductId);
  } else {
    AppendIdNotFound(log, record.ProductId, record.RecipeName);
  }
  s += L"];";
  AppendNumber(s, record.ProductCount);
  s += L"}}\tnpc_fee={";
  if (record.NpcFees.empty()) AppendLogLine(log, L"Empty npc_fee for ", record.RecipeName);
  AppendItemList(s, record.NpcFees);
  s += L"}\tmp_consume=";
  AppendNumber(s, record.MpConsume);
  s += L"\tsuccess_rate=";
  AppendNumber(s, record.SuccessRate);
  s += L"\titem_id=";
  AppendNumber(s, record.ItemId);
  s += L"\trecipe_end";
  return s;
}

RecipeRecord ConvertRecipeLine(std::wstring_view line, OutputFile& destination,
                               const ItemTable& table, std::wstring& log) {
  RecipeRecord record = ParseClientLine(line, table, log);
  const std::wstring text = ComposeDestinationLine(record, table, log);
  WriteLine(destination, text);
  return record;
}

}  // namespace recipe
