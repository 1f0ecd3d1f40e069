#include "engine/recipe_line.hpp"

#include "engine/code_page.hpp"
#include "engine/engine_error.hpp"
#include "engine/files.hpp"
#include "engine/item_table.hpp"
#include "engine/text.hpp"

#include <algorithm>
#include <type_traits>

namespace recipe {
namespace {

using namespace std::string_view_literals;

// A key-value field: its name in messages, and what its value is called there.
struct Field {
  std::wstring_view name;
  ValueName value;
};

constexpr Field kRecipeIdField{L"recipe_id"sv, L"recipe_id value"sv};
constexpr Field kItemIdField{L"item_id"sv, L"item_id value"sv};
constexpr Field kLevelField{L"level"sv, L"level value"sv};
constexpr Field kProductIdField{L"product_id"sv, L"product_id value"sv};
constexpr Field kProductCountField{L"product_count"sv, L"product_count value"sv};
constexpr Field kMpConsumeField{L"mp_consume"sv, L"mp_consume value"sv};
constexpr Field kSuccessRateField{L"success_rate"sv, L"success_rate value"sv};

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
  log += L"ID "sv;
  AppendNumber(log, id);
  AppendLogLine(log, L" not found for "sv, recipe_name);
}

// The text of the current entry for a message: up to the next "[".
std::wstring EntryText(std::wstring_view list) {
  const TextPosition next = FindText(2, list, L'[');
  return Quoted(next == 0 ? list : TextLeft(list, next - 1));
}

// entry_label is "material entry " or "npc_fee entry ".
[[noreturn]] void EntryFails(std::wstring_view entry_label, std::int64_t entry,
                             std::wstring_view list, std::wstring_view problem) {
  throw EngineError(std::wstring(entry_label) + NumberText(entry) + L" " + EntryText(list) + L" " +
                    std::wstring(problem));
}

// Builds a line in place, with plain stores, into room reserved for the most it can take. A wide
// line copies its text; a byte line, written straight into the destination's pending bytes,
// narrows the ASCII pieces and encodes names in the code page.
template <typename Char>
class LineBuilder {
 public:
  LineBuilder(Char* out, const CodePage* code_page) : next_(out), code_page_(code_page) {}

  // A piece of the layout: ASCII only.
  LineBuilder& operator<<(std::wstring_view piece) {
    for (const wchar_t c : piece) *next_++ = static_cast<Char>(c);
    return *this;
  }
  LineBuilder& operator<<(std::int64_t n) {
    next_ = PutNumber(next_, n);
    return *this;
  }
  LineBuilder& Name(std::wstring_view name) {
    if constexpr (std::is_same_v<Char, wchar_t>) {
      for (const wchar_t c : name) *next_++ = c;
    } else {
      char* const end = code_page_->EncodeInto(name, next_);
      if (end == nullptr) code_page_->FailEncode(name);
      next_ = end;
    }
    return *this;
  }
  Char* End() const { return next_; }

 private:
  Char* next_;
  const CodePage* code_page_;
};

std::size_t NameChars(const ItemList& list) {
  std::size_t chars = 0;
  for (const ItemAmount& entry : list) chars += entry.Name.size();
  return chars;
}

// The layout around an entry: "{[", "];", the amount, "}" and the ";" before the next.
constexpr std::size_t kEntryChars = 6 + kNumberChars;

template <typename Char>
void PutItemList(LineBuilder<Char>& out, const ItemList& list) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out << L";"sv;
    out << L"{["sv;
    out.Name(list[i].Name) << L"];"sv << list[i].Amount << L"}"sv;
  }
}

// The pieces of a destination line between its fields, in line order.
constexpr std::wstring_view kPieces[] = {L"recipe_begin\t["sv,
                                         L"]\t"sv,
                                         L"\tlevel="sv,
                                         L"\tmaterial={"sv,
                                         L"}\tcatalyst={}\tproduct={{["sv,
                                         L"];"sv,
                                         L"}}\tnpc_fee={"sv,
                                         L"}\tmp_consume="sv,
                                         L"\tsuccess_rate="sv,
                                         L"\titem_id="sv,
                                         L"\trecipe_end"sv};
constexpr std::size_t kFixedChars = [] {
  std::size_t chars = 7 * kNumberChars;  // seven numbers outside the lists
  for (const std::wstring_view piece : kPieces) chars += piece.size();
  return chars;
}();

// The product's name, by position like an npc fee's; none outside the table's slots.
std::wstring_view ProductName(const RecipeRecord& record, const ItemTable& table) {
  return ItemTable::HasSlot(record.ProductId)
             ? std::wstring_view(table.ItemNameAt(record.ProductId))
             : std::wstring_view();
}

// The most units a destination line takes when a character of a name takes name_units.
std::size_t MostLineUnits(const RecipeRecord& record, const ItemTable& table,
                          std::size_t name_units) {
  const std::size_t name_chars = record.RecipeName.size() + ProductName(record, table).size() +
                                 NameChars(record.Materials) + NameChars(record.NpcFees);
  return kFixedChars + (record.Materials.size() + record.NpcFees.size()) * kEntryChars +
         name_chars * name_units;
}

// Builds the destination line at out, logging what it cannot name, and returns its end.
template <typename Char>
Char* PutDestinationLine(const RecipeRecord& record, const ItemTable& table, std::wstring& log,
                         Char* out, const CodePage* code_page) {
  LineBuilder<Char> s(out, code_page);
  s << kPieces[0];
  s.Name(record.RecipeName) << kPieces[1] << record.RecipeId << kPieces[2] << record.Level
                            << kPieces[3];
  if (record.Materials.empty()) AppendLogLine(log, L"Empty material for "sv, record.RecipeName);
  PutItemList(s, record.Materials);
  // An empty product slot is written without a log line; an ID outside the slots is logged.
  if (!ItemTable::HasSlot(record.ProductId)) {
    AppendIdNotFound(log, record.ProductId, record.RecipeName);
  }
  s << kPieces[4];
  s.Name(ProductName(record, table)) << kPieces[5] << record.ProductCount << kPieces[6];
  if (record.NpcFees.empty()) AppendLogLine(log, L"Empty npc_fee for "sv, record.RecipeName);
  PutItemList(s, record.NpcFees);
  s << kPieces[7] << record.MpConsume << kPieces[8] << record.SuccessRate << kPieces[9]
    << record.ItemId << kPieces[10];
  return s.End();
}

}  // namespace

std::wstring_view TakeField(std::wstring_view& rest, std::wstring_view field) {
  // One pass finds the TAB and the first "=" when it stands in the field, as it does in every
  // well-formed line.
  const TextPosition stop = FindFirstOf(1, rest, L'\t', L'=');
  const bool equals_first = stop != 0 && rest[static_cast<std::size_t>(stop - 1)] == L'=';
  const TextPosition t = equals_first ? FindText(stop + 1, rest, L'\t') : stop;
  if (t == 0) throw EngineError(L"no TAB after the " + std::wstring(field) + L" field");
  // The first "=" of the whole rest is searched, not only the field's.
  const TextPosition e = equals_first ? stop : FindText(t, rest, L'=');
  const std::wstring_view value = TextFrom(TextLeft(rest, t - 1), e + 1);
  rest = TextFrom(rest, t + 1);
  return value;
}

void TakeItemList(std::wstring_view& rest, int resume, ListKind kind, const ItemTable& table,
                  std::wstring_view recipe_name, std::wstring& log, ItemList& entries) {
  const bool materials = kind == ListKind::kMaterial;
  const std::wstring_view entry_label = materials ? L"material entry "sv : L"npc_fee entry "sv;
  // One pass finds the first "=" and the first "}" when the "=" comes first, as it does in every
  // well-formed line.
  const TextPosition stop = FindFirstOf(1, rest, L'=', L'}');
  const bool equals_first = stop != 0 && rest[static_cast<std::size_t>(stop - 1)] == L'=';
  const TextPosition b = equals_first ? FindText(stop + 1, rest, L'}') : stop;
  if (b == 0) {
    throw EngineError(materials ? L"no \"}\" after the material list"
                                : L"no \"}\" after the npc_fee list");
  }
  std::wstring_view list = TextLeft(rest, b - 1);
  // The first "=" of the whole rest and the one character after it are dropped.
  const TextPosition e = equals_first ? stop : FindText(b, rest, L'=');
  list = TextFrom(list, e + 2);
  // Where the next field starts is counted from the whole list text, before any entry is read.
  rest = TextFrom(rest, TextLength(list) + resume);

  const auto count = static_cast<std::size_t>(std::count(list.begin(), list.end(), L'['));
  entries.Resize(count);
  for (std::size_t i = 1; i <= count; ++i) {
    const auto entry_number = static_cast<std::int64_t>(i);
    ItemAmount& entry = entries[i - 1];
    const TextPosition q = FindText(2, list, L'(');
    if (q == 0) EntryFails(entry_label, entry_number, list, L"has no \"(\"");
    entry.Id = ToInt32(TextFrom(list, 2, q - 2), ValueName(entry_label, entry_number, L" ID"sv));
    const TextPosition close = FindText(q + 1, list, L')');
    if (close == 0) EntryFails(entry_label, entry_number, list, L"has no \")\" after its \"(\"");
    entry.Amount = ToInt32(TextFrom(list, q + 1, close - q - 1),
                           ValueName(entry_label, entry_number, L" amount"sv));
    if (i < count) {
      const TextPosition next = FindText(q + 2, list, L'[');
      if (next == 0) EntryFails(entry_label, entry_number + 1, TextFrom(list, q), L"is missing");
      list = TextFrom(list, next);
    }
    if (materials) {
      table.FindItemName(entry.Id, recipe_name, log, entry.Name);
    } else {
      // npc fees are named by position, not by ID.
      entry.Name.clear();
      if (ItemTable::HasSlot(entry.Id)) entry.Name = table.ItemNameAt(entry.Id);
      if (entry.Name.empty()) AppendIdNotFound(log, entry.Id, recipe_name);
    }
  }
}

ItemList TakeItemList(std::wstring_view& rest, int resume, ListKind kind, const ItemTable& table,
                      std::wstring_view recipe_name, std::wstring& log) {
  ItemList entries;
  TakeItemList(rest, resume, kind, table, recipe_name, log, entries);
  return entries;
}

void ParseClientLine(std::wstring_view line, const ItemTable& table, std::wstring& log,
                     RecipeRecord& record) {
  const TextPosition e = FindText(1, line, L']');
  if (e == 0) throw EngineError(L"no \"]\" in the line");
  const std::wstring_view head = TextFrom(line, 1, e - 1);
  record.RecipeName = TextFrom(head, FindText(1, head, L'[') + 1);
  // The "]" and the one character after it are skipped, whatever that character is.
  std::wstring_view rest = TextFrom(line, TextLength(head) + 3);
  record.RecipeId = TakeInt32(rest, kRecipeIdField);
  record.ItemId = TakeInt32(rest, kItemIdField);
  record.Level = TakeInt16(rest, kLevelField);
  TakeItemList(rest, kMaterialResume, ListKind::kMaterial, table, record.RecipeName, log,
               record.Materials);
  record.ProductId = TakeInt32(rest, kProductIdField);
  record.ProductCount = TakeInt32(rest, kProductCountField);
  TakeItemList(rest, kNpcFeeResume, ListKind::kNpcFee, table, record.RecipeName, log,
               record.NpcFees);
  record.MpConsume = TakeInt16(rest, kMpConsumeField);
  record.SuccessRate = TakeInt16(rest, kSuccessRateField);
  // What is left of the line is ignored.
}

RecipeRecord ParseClientLine(std::wstring_view line, const ItemTable& table, std::wstring& log) {
  RecipeRecord record;
  ParseClientLine(line, table, log, record);
  return record;
}

std::wstring RenderItemList(const ItemList& list) {
  std::wstring text(list.size() * kEntryChars + NameChars(list), L'\0');
  LineBuilder<wchar_t> out(text.data(), nullptr);
  PutItemList(out, list);
  text.resize(static_cast<std::size_t>(out.End() - text.data()));
  return text;
}

void ComposeDestinationLine(const RecipeRecord& record, const ItemTable& table, std::wstring& log,
                            std::wstring& line) {
  line.resize(MostLineUnits(record, table, 1));
  const wchar_t* const end = PutDestinationLine(record, table, log, line.data(), nullptr);
  line.resize(static_cast<std::size_t>(end - line.data()));
}

std::wstring ComposeDestinationLine(const RecipeRecord& record, const ItemTable& table,
                                    std::wstring& log) {
  std::wstring line;
  ComposeDestinationLine(record, table, log, line);
  return line;
}

void ConvertRecipeLine(std::wstring_view line, OutputFile& destination, const ItemTable& table,
                       std::wstring& log, RecipeRecord& record) {
  ParseClientLine(line, table, log, record);
  const CodePage& code_page = destination.Code();
  if (code_page.AsciiCompatible()) {
    // The same line as ComposeDestinationLine gives, encoded as it is built.
    destination.WriteBuiltLine(
        MostLineUnits(record, table, code_page.MaxBytesPerChar()),
        [&](char* out) { return PutDestinationLine(record, table, log, out, &code_page); });
  } else {
    std::wstring text;
    ComposeDestinationLine(record, table, log, text);
    WriteLine(destination, text);
  }
}

}  // namespace recipe
