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
  std::u32string_view name;
  ValueName value;
};

constexpr Field kRecipeIdField{U"recipe_id"sv, U"recipe_id value"sv};
constexpr Field kItemIdField{U"item_id"sv, U"item_id value"sv};
constexpr Field kLevelField{U"level"sv, U"level value"sv};
constexpr Field kProductIdField{U"product_id"sv, U"product_id value"sv};
constexpr Field kProductCountField{U"product_count"sv, U"product_count value"sv};
constexpr Field kMpConsumeField{U"mp_consume"sv, U"mp_consume value"sv};
constexpr Field kSuccessRateField{U"success_rate"sv, U"success_rate value"sv};

template <typename Char>
using View = std::basic_string_view<Char>;

// The line is parsed as characters (char32_t) or, when it is plain ASCII, as its bytes (char): the
// same steps at the same positions, since each ASCII byte is one character.
template <typename Char>
View<Char> TakeFieldOf(View<Char>& rest, std::u32string_view field) {
  // One pass finds the TAB and the first "=" when it stands in the field, as it does in every
  // well-formed line.
  const TextPosition stop = FindFirstOf(1, rest, Char{'\t'}, Char{'='});
  const bool equals_first = stop != 0 && rest[static_cast<std::size_t>(stop - 1)] == Char{'='};
  const TextPosition t = equals_first ? FindText(stop + 1, rest, Char{'\t'}) : stop;
  if (t == 0) throw EngineError(U"no TAB after the " + std::u32string(field) + U" field");
  // The first "=" of the whole rest is searched, not only the field's.
  const TextPosition e = equals_first ? stop : FindText(t, rest, Char{'='});
  const View<Char> value = TextFrom(TextLeft(rest, t - 1), e + 1);
  rest = TextFrom(rest, t + 1);
  return value;
}

template <typename Char>
std::int32_t TakeInt32(View<Char>& rest, const Field& field) {
  return ToInt32(TakeFieldOf(rest, field.name), field.value);
}

template <typename Char>
std::int16_t TakeInt16(View<Char>& rest, const Field& field) {
  return ToInt16(TakeFieldOf(rest, field.name), field.value);
}

void AppendLogLine(std::u32string& log, std::u32string_view words,
                   std::u32string_view recipe_name) {
  log += words;
  log += recipe_name;
  log += U"\r\n";
}

void AppendIdNotFound(std::u32string& log, std::int32_t id, std::u32string_view recipe_name) {
  log += U"ID "sv;
  AppendNumber(log, id);
  AppendLogLine(log, U" not found for "sv, recipe_name);
}

// The text of the current entry for a message: up to the next "[".
template <typename Char>
std::u32string EntryText(View<Char> list) {
  const TextPosition next = FindText(2, list, Char{'['});
  return Quoted(Widen(next == 0 ? list : TextLeft(list, next - 1)));
}

// entry_label is "material entry " or "npc_fee entry ".
template <typename Char>
[[noreturn]] void EntryFails(std::u32string_view entry_label, std::int64_t entry, View<Char> list,
                             std::u32string_view problem) {
  throw EngineError(std::u32string(entry_label) + NumberText(entry) + U" " + EntryText(list) +
                    U" " + std::u32string(problem));
}

// Builds a line in place, with plain stores, into room reserved for the most it can take. A wide
// line copies its text; a byte line, written straight into the destination's pending bytes,
// narrows the ASCII pieces and encodes names in the code page.
template <typename Char>
class LineBuilder {
 public:
  LineBuilder(Char* out, const CodePage* code_page) : next_(out), code_page_(code_page) {}

  // A piece of the layout: ASCII only.
  LineBuilder& operator<<(std::u32string_view piece) {
    for (const char32_t c : piece) *next_++ = static_cast<Char>(c);
    return *this;
  }
  LineBuilder& operator<<(std::int64_t n) {
    next_ = PutNumber(next_, n);
    return *this;
  }
  // Bytes already in the destination's code page, such as plain ASCII in an ASCII-compatible one.
  LineBuilder& Name(std::string_view bytes) {
    static_assert(std::is_same_v<Char, char>, "bytes go only into a byte line");
    next_ = std::copy(bytes.begin(), bytes.end(), next_);
    return *this;
  }
  LineBuilder& Name(std::u32string_view name) {
    if constexpr (std::is_same_v<Char, char32_t>) {
      for (const char32_t c : name) *next_++ = c;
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

constexpr std::u32string_view kNoName = U"NONAME"sv;

// The layout around an entry: "{[", "];", the amount, "}" and the ";" before the next.
constexpr std::size_t kEntryChars = 6 + kNumberChars;

std::u32string_view SlotName(std::int32_t position, const ItemTable& table) {
  return ItemTable::HasSlot(position) ? std::u32string_view(table.ItemNameAt(position))
                                      : std::u32string_view();
}

// How a record's entries get their names and how the names are written: either each ItemAmount
// carries a copy of its name (CarriedNames), or each ItemReference names a slot of the table whose
// bytes, encoded once a run, are copied into the line (SlotNames). Materials are named by ID, npc
// fees and the product by position.
class CarriedNames {
 public:
  // Without a table, only the entries' own names can be written.
  explicit CarriedNames(const ItemTable* table) : table_(table) {}

  void NameMaterial(ItemAmount& entry, std::u32string_view recipe_name, std::u32string& log) const {
    table_->FindItemName(entry.Id, recipe_name, log, entry.Name);
  }
  // False when the npc fee has the empty name.
  bool NameNpcFee(ItemAmount& entry) const {
    entry.Name = SlotName(entry.Id, *table_);
    return !entry.Name.empty();
  }

  std::size_t Units(const ItemAmount& entry) const { return entry.Name.size(); }
  std::size_t ProductUnits(std::int32_t id) const { return SlotName(id, *table_).size(); }
  template <typename Char>
  void Put(LineBuilder<Char>& out, const ItemAmount& entry) const {
    out.Name(entry.Name);
  }
  template <typename Char>
  void PutProduct(LineBuilder<Char>& out, std::int32_t id) const {
    out.Name(SlotName(id, *table_));
  }

 private:
  const ItemTable* table_;
};

class SlotNames {
 public:
  // A name without bytes takes at most wide_units units a character when it is encoded again.
  SlotNames(const ItemTable& table, const EncodedItemNames& names, std::size_t wide_units)
      : table_(table), names_(names), wide_units_(wide_units) {}

  void NameMaterial(ItemReference& entry, std::u32string_view recipe_name,
                    std::u32string& log) const {
    const Span span = names_.ForId(entry.Id);
    Refer(entry, span,
          span.length == EncodedItemNames::kNoBytes ? table_.FirstPosition(entry.Id) : -1);
    entry.NoName = span.length == EncodedItemNames::kNoItem || span.length == 0;
    if (entry.NoName) ItemTable::LogNoName(entry.Id, recipe_name, log);
  }
  bool NameNpcFee(ItemReference& entry) const {
    entry.NoName = false;  // an npc fee without a name is written with the empty name
    const int position = ItemTable::HasSlot(entry.Id) ? entry.Id : -1;
    Refer(entry, position >= 0 ? names_.AtPosition(position) : Span{0, 0}, position);
    return entry.Length != 0;
  }

  std::size_t Units(const ItemReference& entry) const {
    return entry.NoName ? kNoName.size() + kNumberChars
                        : SpanUnits({entry.Offset, entry.Length}, entry.Position);
  }
  std::size_t ProductUnits(std::int32_t id) const {
    return ItemTable::HasSlot(id) ? SpanUnits(names_.AtPosition(id), id) : 0;
  }
  void Put(LineBuilder<char>& out, const ItemReference& entry) const {
    if (entry.NoName) {
      out << kNoName << entry.Id;
    } else {
      PutSpan(out, {entry.Offset, entry.Length}, entry.Position);
    }
  }
  void PutProduct(LineBuilder<char>& out, std::int32_t id) const {
    if (ItemTable::HasSlot(id)) PutSpan(out, names_.AtPosition(id), id);
  }

 private:
  using Span = EncodedItemNames::Span;

  // position is the slot of the name's characters, needed only for a name without bytes.
  static void Refer(ItemReference& entry, Span span, int position) {
    entry.Offset = span.offset;
    entry.Length = span.length;
    entry.Position = position;
  }
  std::size_t SpanUnits(Span span, int position) const {
    return span.length >= 0 ? static_cast<std::size_t>(span.length)
                            : table_.ItemNameAt(position).size() * wide_units_;
  }
  // A name without bytes in the code page is encoded again, which fails and names the character.
  void PutSpan(LineBuilder<char>& out, Span span, int position) const {
    if (span.length >= 0) {
      out.Name(names_.Bytes(span));
    } else {
      out.Name(std::u32string_view(table_.ItemNameAt(position)));
    }
  }

  const ItemTable& table_;
  const EncodedItemNames& names_;
  std::size_t wide_units_;
};

template <typename Entry, typename Names>
std::size_t NameUnits(const BasicItemList<Entry>& list, const Names& names) {
  std::size_t units = 0;
  for (const Entry& entry : list) units += names.Units(entry);
  return units;
}

template <typename Char, typename Entry, typename Names>
void PutItemList(LineBuilder<Char>& out, const BasicItemList<Entry>& list, const Names& names) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out << U";"sv;
    out << U"{["sv;
    names.Put(out, list[i]);
    out << U"];"sv << list[i].Amount << U"}"sv;
  }
}

// The pieces of a destination line between its fields, in line order.
constexpr std::u32string_view kPieces[] = {U"recipe_begin\t["sv,
                                           U"]\t"sv,
                                           U"\tlevel="sv,
                                           U"\tmaterial={"sv,
                                           U"}\tcatalyst={}\tproduct={{["sv,
                                           U"];"sv,
                                           U"}}\tnpc_fee={"sv,
                                           U"}\tmp_consume="sv,
                                           U"\tsuccess_rate="sv,
                                           U"\titem_id="sv,
                                           U"\trecipe_end"sv};
constexpr std::size_t kFixedChars = [] {
  std::size_t chars = 7 * kNumberChars;  // seven numbers outside the lists
  for (const std::u32string_view piece : kPieces) chars += piece.size();
  return chars;
}();

// The most units a destination line takes when a character of a name takes name_units.
template <typename Record, typename Names>
std::size_t MostLineUnits(const Record& record, const Names& names, std::size_t name_units) {
  const std::size_t name_units_total =
      record.RecipeName.size() + names.ProductUnits(record.ProductId) +
      NameUnits(record.Materials, names) + NameUnits(record.NpcFees, names);
  return kFixedChars + (record.Materials.size() + record.NpcFees.size()) * kEntryChars +
         name_units_total * name_units;
}

// Builds the destination line at out, logging what it cannot name under recipe_name, and returns
// its end.
template <typename Char, typename Record, typename Names>
Char* PutDestinationLine(const Record& record, const Names& names, std::u32string_view recipe_name,
                         std::u32string& log, Char* out, const CodePage* code_page) {
  LineBuilder<Char> s(out, code_page);
  s << kPieces[0];
  s.Name(record.RecipeName) << kPieces[1] << record.RecipeId << kPieces[2] << record.Level
                            << kPieces[3];
  if (record.Materials.empty()) AppendLogLine(log, U"Empty material for "sv, recipe_name);
  PutItemList(s, record.Materials, names);
  // An empty product slot is written without a log line; an ID outside the slots is logged.
  if (!ItemTable::HasSlot(record.ProductId)) {
    AppendIdNotFound(log, record.ProductId, recipe_name);
  }
  s << kPieces[4];
  names.PutProduct(s, record.ProductId);
  s << kPieces[5] << record.ProductCount << kPieces[6];
  if (record.NpcFees.empty()) AppendLogLine(log, U"Empty npc_fee for "sv, recipe_name);
  PutItemList(s, record.NpcFees, names);
  s << kPieces[7] << record.MpConsume << kPieces[8] << record.SuccessRate << kPieces[9]
    << record.ItemId << kPieces[10];
  return s.End();
}

template <typename Char, typename Entry, typename Names>
void TakeItemListOf(View<Char>& rest, int resume, ListKind kind, const Names& names,
                    std::u32string_view recipe_name, std::u32string& log,
                    BasicItemList<Entry>& entries) {
  const bool materials = kind == ListKind::kMaterial;
  const std::u32string_view entry_label = materials ? U"material entry "sv : U"npc_fee entry "sv;
  // One pass finds the first "=" and the first "}" when the "=" comes first, as it does in every
  // well-formed line.
  const TextPosition stop = FindFirstOf(1, rest, Char{'='}, Char{'}'});
  const bool equals_first = stop != 0 && rest[static_cast<std::size_t>(stop - 1)] == Char{'='};
  const TextPosition b = equals_first ? FindText(stop + 1, rest, Char{'}'}) : stop;
  if (b == 0) {
    throw EngineError(materials ? U"no \"}\" after the material list"
                                : U"no \"}\" after the npc_fee list");
  }
  View<Char> list = TextLeft(rest, b - 1);
  // The first "=" of the whole rest and the one character after it are dropped.
  const TextPosition e = equals_first ? stop : FindText(b, rest, Char{'='});
  list = TextFrom(list, e + 2);
  // Where the next field starts is counted from the whole list text, before any entry is read.
  rest = TextFrom(rest, TextLength(list) + resume);

  const auto count = static_cast<std::size_t>(std::count(list.begin(), list.end(), Char{'['}));
  entries.Resize(count);
  for (std::size_t i = 1; i <= count; ++i) {
    const auto entry_number = static_cast<std::int64_t>(i);
    Entry& entry = entries[i - 1];
    const TextPosition q = FindText(2, list, Char{'('});
    if (q == 0) EntryFails(entry_label, entry_number, list, U"has no \"(\"");
    entry.Id = ToInt32(TextFrom(list, 2, q - 2), ValueName(entry_label, entry_number, U" ID"sv));
    const TextPosition close = FindText(q + 1, list, Char{')'});
    if (close == 0) EntryFails(entry_label, entry_number, list, U"has no \")\" after its \"(\"");
    entry.Amount = ToInt32(TextFrom(list, q + 1, close - q - 1),
                           ValueName(entry_label, entry_number, U" amount"sv));
    if (i < count) {
      const TextPosition next = FindText(q + 2, list, Char{'['});
      if (next == 0) EntryFails(entry_label, entry_number + 1, TextFrom(list, q), U"is missing");
      list = TextFrom(list, next);
    }
    if (materials) {
      names.NameMaterial(entry, recipe_name, log);
    } else if (!names.NameNpcFee(entry)) {
      // npc fees are named by position, not by ID.
      AppendIdNotFound(log, entry.Id, recipe_name);
    }
  }
}

// The recipe name for log lines: the record's own, or its bytes widened into wide.
std::u32string_view LogName(const std::u32string& name, std::u32string& /*wide*/) { return name; }
std::u32string_view LogName(const std::string& ascii, std::u32string& wide) {
  wide.assign(ascii.begin(), ascii.end());
  return wide;
}

// Fills record from line and returns the recipe name for log lines, which may be held in wide.
template <typename Char, typename Entry, typename Names>
std::u32string_view ParseLine(View<Char> line, const Names& names, std::u32string& log,
                              BasicRecipeRecord<Char, Entry>& record, std::u32string& wide) {
  const TextPosition e = FindText(1, line, Char{']'});
  if (e == 0) throw EngineError(U"no \"]\" in the line");
  const View<Char> head = TextFrom(line, 1, e - 1);
  record.RecipeName = TextFrom(head, FindText(1, head, Char{'['}) + 1);
  const std::u32string_view recipe_name = LogName(record.RecipeName, wide);
  // The "]" and the one character after it are skipped, whatever that character is.
  View<Char> rest = TextFrom(line, TextLength(head) + 3);
  record.RecipeId = TakeInt32(rest, kRecipeIdField);
  record.ItemId = TakeInt32(rest, kItemIdField);
  record.Level = TakeInt16(rest, kLevelField);
  TakeItemListOf(rest, kMaterialResume, ListKind::kMaterial, names, recipe_name, log,
                 record.Materials);
  record.ProductId = TakeInt32(rest, kProductIdField);
  record.ProductCount = TakeInt32(rest, kProductCountField);
  TakeItemListOf(rest, kNpcFeeResume, ListKind::kNpcFee, names, recipe_name, log, record.NpcFees);
  record.MpConsume = TakeInt16(rest, kMpConsumeField);
  record.SuccessRate = TakeInt16(rest, kSuccessRateField);
  // What is left of the line is ignored.
  return recipe_name;
}

bool IsPlainAscii(std::string_view bytes) {
  unsigned char bits = 0;
  for (const char byte : bytes) bits |= static_cast<unsigned char>(byte);
  return bits < 0x80;
}

}  // namespace

std::u32string_view TakeField(std::u32string_view& rest, std::u32string_view field) {
  return TakeFieldOf(rest, field);
}

void TakeItemList(std::u32string_view& rest, int resume, ListKind kind, const ItemTable& table,
                  std::u32string_view recipe_name, std::u32string& log, ItemList& entries) {
  TakeItemListOf(rest, resume, kind, CarriedNames(&table), recipe_name, log, entries);
}

ItemList TakeItemList(std::u32string_view& rest, int resume, ListKind kind, const ItemTable& table,
                      std::u32string_view recipe_name, std::u32string& log) {
  ItemList entries;
  TakeItemList(rest, resume, kind, table, recipe_name, log, entries);
  return entries;
}

void ParseClientLine(std::u32string_view line, const ItemTable& table, std::u32string& log,
                     RecipeRecord& record) {
  std::u32string unused;  // a wide record's name is its own log name
  ParseLine(line, CarriedNames(&table), log, record, unused);
}

RecipeRecord ParseClientLine(std::u32string_view line, const ItemTable& table,
                             std::u32string& log) {
  RecipeRecord record;
  ParseClientLine(line, table, log, record);
  return record;
}

std::u32string RenderItemList(const ItemList& list) {
  const CarriedNames names(nullptr);
  std::u32string text(list.size() * kEntryChars + NameUnits(list, names), U'\0');
  LineBuilder<char32_t> out(text.data(), nullptr);
  PutItemList(out, list, names);
  text.resize(static_cast<std::size_t>(out.End() - text.data()));
  return text;
}

void ComposeDestinationLine(const RecipeRecord& record, const ItemTable& table, std::u32string& log,
                            std::u32string& line) {
  const CarriedNames names(&table);
  line.resize(MostLineUnits(record, names, 1));
  const char32_t* const end =
      PutDestinationLine(record, names, record.RecipeName, log, line.data(), nullptr);
  line.resize(static_cast<std::size_t>(end - line.data()));
}

std::u32string ComposeDestinationLine(const RecipeRecord& record, const ItemTable& table,
                                      std::u32string& log) {
  std::u32string line;
  ComposeDestinationLine(record, table, log, line);
  return line;
}

void ConvertRecipeLine(std::u32string_view line, OutputFile& destination, const ItemTable& table,
                       std::u32string& log, RecipeRecord& record) {
  ParseClientLine(line, table, log, record);
  const CodePage& code_page = destination.Code();
  if (code_page.AsciiCompatible()) {
    // The same line as ComposeDestinationLine gives, encoded as it is built.
    const CarriedNames names(&table);
    destination.WriteBuiltLine(
        MostLineUnits(record, names, code_page.MaxBytesPerChar()), [&](char* out) {
          return PutDestinationLine(record, names, record.RecipeName, log, out, &code_page);
        });
  } else {
    std::u32string text;
    ComposeDestinationLine(record, table, log, text);
    WriteLine(destination, text);
  }
}

bool ConvertAsciiRecipeLine(std::string_view line, OutputFile& destination, const ItemTable& table,
                            const EncodedItemNames& names, std::u32string& log,
                            AsciiRecipeLine& converted) {
  const CodePage& code_page = destination.Code();
  if (!code_page.AsciiCompatible() || names.CodePageName() != code_page.Name() ||
      !IsPlainAscii(line)) {
    return false;
  }
  const std::size_t log_before = log.size();
  const SlotNames slot_names(table, names, code_page.MaxBytesPerChar());
  try {
    const std::u32string_view recipe_name =
        ParseLine(line, slot_names, log, converted.Record, converted.RecipeName);
    // The names are bytes already: one unit a byte.
    destination.WriteBuiltLine(MostLineUnits(converted.Record, slot_names, 1), [&](char* out) {
      return PutDestinationLine(converted.Record, slot_names, recipe_name, log, out, &code_page);
    });
  } catch (const EngineError&) {
    // The conversion of the decoded line fails the same way and gives the message.
    log.resize(log_before);
    return false;
  }
  return true;
}

}  // namespace recipe
