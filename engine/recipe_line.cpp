#include "engine/recipe_line.hpp"

#include "engine/code_page.hpp"
#include "engine/engine_error.hpp"
#include "engine/item_table.hpp"
#include "engine/line_buffer.hpp"
#include "engine/simd.hpp"
#include "engine/text.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace recipe {
namespace {

using namespace std::string_view_literals;

template <typename Char>
using View = std::basic_string_view<Char>;

// ---------------------------------------------------------------------------------------------
// Read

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

// A step that fails gives false and leaves the message in reason: a line that cannot be
// converted costs no exception.
bool Fails(std::u32string& reason, std::u32string_view message) {
  reason.assign(message);
  return false;
}

// The same steps at the same positions for characters and for the bytes of plain ASCII, where
// each byte is one character.
template <typename Char>
bool TakeFieldOf(View<Char>& rest, std::u32string_view field, View<Char>& value,
                 std::u32string& reason) {
  // One pass finds the TAB and the first "=" when it stands in the field, as it does in every
  // well-formed line.
  const TextPosition stop = FindFirstOf(1, rest, Char{'\t'}, Char{'='});
  const bool equals_first = stop != 0 && rest[static_cast<std::size_t>(stop - 1)] == Char{'='};
  const TextPosition t = equals_first ? FindText(stop + 1, rest, Char{'\t'}) : stop;
  if (t == 0) {
    reason = U"no TAB after the ";
    reason += field;
    reason += U" field";
    return false;
  }
  // The first "=" of the whole rest is searched, not only the field's.
  const TextPosition e = equals_first ? stop : FindText(t, rest, Char{'='});
  value = TextFrom(TextLeft(rest, t - 1), e + 1);
  rest = TextFrom(rest, t + 1);
  return true;
}

template <typename Char>
bool TakeInt32(View<Char>& rest, const Field& field, std::int32_t& value, std::u32string& reason) {
  View<Char> text;
  return TakeFieldOf(rest, field.name, text, reason) && ReadInt32(text, field.value, value, reason);
}

template <typename Char>
bool TakeInt16(View<Char>& rest, const Field& field, std::int16_t& value, std::u32string& reason) {
  View<Char> text;
  return TakeFieldOf(rest, field.name, text, reason) && ReadInt16(text, field.value, value, reason);
}

// The text of the current entry for a message: up to the next "[".
template <typename Char>
std::u32string EntryText(View<Char> list) {
  const TextPosition next = FindText(2, list, Char{'['});
  return Quoted(Widen(next == 0 ? list : TextLeft(list, next - 1)));
}

// entry_label is "material entry " or "npc_fee entry ".
template <typename Char>
bool EntryFails(std::u32string_view entry_label, std::int64_t entry, View<Char> list,
                std::u32string_view problem, std::u32string& reason) {
  reason.assign(entry_label);
  AppendNumber(reason, entry);
  reason += U" ";
  reason += EntryText(list);
  reason += U" ";
  reason += problem;
  return false;
}

template <typename Char>
bool TakeItemListOf(View<Char>& rest, int resume, ListKind kind,
                    BasicItemList<EntryNumbers>& entries, std::u32string& reason) {
  const bool materials = kind == ListKind::kMaterial;
  const std::u32string_view entry_label = materials ? U"material entry "sv : U"npc_fee entry "sv;
  // One pass finds the first "=" and the first "}" when the "=" comes first, as it does in every
  // well-formed line.
  const TextPosition stop = FindFirstOf(1, rest, Char{'='}, Char{'}'});
  const bool equals_first = stop != 0 && rest[static_cast<std::size_t>(stop - 1)] == Char{'='};
  const TextPosition b = equals_first ? FindText(stop + 1, rest, Char{'}'}) : stop;
  if (b == 0) {
    return Fails(reason, materials ? U"no \"}\" after the material list"sv
                                   : U"no \"}\" after the npc_fee list"sv);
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
    EntryNumbers& entry = entries[i - 1];
    const TextPosition q = FindText(2, list, Char{'('});
    if (q == 0) return EntryFails(entry_label, entry_number, list, U"has no \"(\"", reason);
    if (!ReadInt32(TextFrom(list, 2, q - 2), ValueName(entry_label, entry_number, U" ID"sv),
                   entry.Id, reason)) {
      return false;
    }
    const TextPosition close = FindText(q + 1, list, Char{')'});
    if (close == 0) {
      return EntryFails(entry_label, entry_number, list, U"has no \")\" after its \"(\"", reason);
    }
    if (!ReadInt32(TextFrom(list, q + 1, close - q - 1),
                   ValueName(entry_label, entry_number, U" amount"sv), entry.Amount, reason)) {
      return false;
    }
    if (i < count) {
      const TextPosition next = FindText(q + 2, list, Char{'['});
      if (next == 0) {
        return EntryFails(entry_label, entry_number + 1, TextFrom(list, q), U"is missing", reason);
      }
      list = TextFrom(list, next);
    }
  }
  return true;
}

// The fields of a line after its name, in their order; reading may start at any of them.
enum class LineField {
  kRecipeId,
  kItemId,
  kLevel,
  kMaterials,
  kProductId,
  kProductCount,
  kNpcFees,
  kMpConsume,
  kSuccessRate
};

// Reads the fields from `from` on; rest starts where that field does.
template <typename Char>
bool ReadFields(LineField from, View<Char> rest, ClientLine<Char>& line, std::u32string& reason) {
  // What is left of the line after the last field is ignored.
  switch (from) {
    case LineField::kRecipeId:
      if (!TakeInt32(rest, kRecipeIdField, line.RecipeId, reason)) return false;
      [[fallthrough]];
    case LineField::kItemId:
      if (!TakeInt32(rest, kItemIdField, line.ItemId, reason)) return false;
      [[fallthrough]];
    case LineField::kLevel:
      if (!TakeInt16(rest, kLevelField, line.Level, reason)) return false;
      [[fallthrough]];
    case LineField::kMaterials:
      if (!TakeItemListOf(rest, kMaterialResume, ListKind::kMaterial, line.Materials, reason)) {
        return false;
      }
      [[fallthrough]];
    case LineField::kProductId:
      if (!TakeInt32(rest, kProductIdField, line.ProductId, reason)) return false;
      [[fallthrough]];
    case LineField::kProductCount:
      if (!TakeInt32(rest, kProductCountField, line.ProductCount, reason)) return false;
      [[fallthrough]];
    case LineField::kNpcFees:
      if (!TakeItemListOf(rest, kNpcFeeResume, ListKind::kNpcFee, line.NpcFees, reason)) {
        return false;
      }
      [[fallthrough]];
    case LineField::kMpConsume:
      if (!TakeInt16(rest, kMpConsumeField, line.MpConsume, reason)) return false;
      [[fallthrough]];
    case LineField::kSuccessRate:
      return TakeInt16(rest, kSuccessRateField, line.SuccessRate, reason);
  }
  return true;
}

template <typename Char>
bool ReadLine(View<Char> text, ClientLine<Char>& line, std::u32string& reason) {
  const TextPosition e = FindText(1, text, Char{']'});
  if (e == 0) return Fails(reason, U"no \"]\" in the line");
  const View<Char> head = TextFrom(text, 1, e - 1);
  line.RecipeName = TextFrom(head, FindText(1, head, Char{'['}) + 1);
  // The "]" and the one character after it are skipped, whatever that character is.
  return ReadFields(LineField::kRecipeId, TextFrom(text, TextLength(head) + 3), line, reason);
}

// As ReadLine, failing with EngineError.
template <typename Char>
void ReadLineOrFail(View<Char> text, ClientLine<Char>& line) {
  std::u32string reason;
  if (!ReadLine(text, line, reason)) throw EngineError(std::move(reason));
}

// The same reading in one pass over the bytes, for the lines that every field makes plain: each
// key-value field a key, "=", a number of digits (a minus sign before) and its TAB; each list's
// key of its length, "=", a brace, entries "[ID(amount)...". For such a line it gives what
// ReadLine gives, and writes the destination line as it goes (ReadAndPut); any other line it
// leaves to ReadLine, which reads it or says why not. Each step takes where it starts and gives
// where the next one does, nullptr when the line is not of this plain kind: cursors that stay in
// registers.
namespace well_formed {

// How many of the eight bytes of word, first byte lowest, are decimal digits before the first that
// is not. A byte is a digit when taking "0" from it does not borrow and adding 0x46 to it does not
// reach 0x80; a borrow or a carry out of a byte that is no digit reaches only later bytes.
[[gnu::always_inline]] inline int LeadingDigits(std::uint64_t word) {
  const std::uint64_t other =
      ((word - 0x3030303030303030ULL) | (word + 0x4646464646464646ULL)) & 0x8080808080808080ULL;
  return std::countr_zero(other) / 8;  // 8 when every byte is a digit
}

// The value of the first `digits` (1 to 8) bytes of word, all of them decimal digits: moved to the
// top of the word behind zeros, then combined in pairs, fours and eights.
[[gnu::always_inline]] inline std::uint32_t DigitsValue(std::uint64_t word, int digits) {
  std::uint64_t v = (word & 0x0F0F0F0F0F0F0F0FULL) << (8 * (8 - digits));
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFULL;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFULL;
  return static_cast<std::uint32_t>((v * 10000 + (v >> 32)) & 0xFFFFFFFFULL);
}

// The digits of Number one by one: p is after the minus sign, if any.
template <typename Int>
[[gnu::noinline]] const char* NumberByBytes(const char* p, const char* end, bool negative,
                                            Int& value, char stop) {
  const char* const digits = p;
  const char* const most = end - p > 10 ? p + 10 : end;
  std::int64_t n = 0;
  for (; p != most && static_cast<unsigned char>(*p - '0') < 10; ++p) n = n * 10 + (*p - '0');
  if (p == digits || p == end || *p != stop) return nullptr;
  if (negative) n = -n;
  if (n < std::numeric_limits<Int>::min() || n > std::numeric_limits<Int>::max()) return nullptr;
  value = static_cast<Int>(n);
  return p + 1;
}

// An optional minus sign and 1 to 10 digits within Int's range, then stop, as Number reads it.
// Up to seven digits are read at once where the line has more than eight bytes left.
template <typename Int>
[[gnu::noinline]] const char* SignedNumber(const char* p, const char* end, Int& value, char stop) {
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  if (end - p > 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, 8);
    const int digits = LeadingDigits(word);
    if (digits < 8) {
      if (digits == 0 || p[digits] != stop) return nullptr;
      const std::int64_t magnitude = DigitsValue(word, digits);
      const std::int64_t n = negative ? -magnitude : magnitude;
      if (n < std::numeric_limits<Int>::min() || n > std::numeric_limits<Int>::max()) {
        return nullptr;
      }
      value = static_cast<Int>(n);
      return p + digits + 1;
    }
  }
  return NumberByBytes(p, end, negative, value, stop);
}

// How many of the eight bytes at p are digits before the first that is not, those bytes put in
// word, where the line has more than eight bytes left; 0 where it has not.
[[gnu::always_inline]] inline int WordDigits(const char* p, const char* end, std::uint64_t& word) {
  if (end - p <= 8) return 0;
  std::memcpy(&word, p, 8);
  return LeadingDigits(word);
}

// Whether WordDigits found a number that is read from its word at once: one of one to seven
// digits, no sign, the byte after them in the word.
[[gnu::always_inline]] inline bool ReadAtOnce(int digits) {
  return static_cast<unsigned>(digits - 1) < 7;
}

// An optional minus sign and 1 to 10 digits within Int's range, then stop. A number of one to
// seven digits without a sign is read at once (ReadAtOnce), with no loop and no call;
// SignedNumber reads any other.
template <typename Int>
[[gnu::always_inline]] inline const char* Number(const char* p, const char* end, Int& value,
                                                 char stop) {
  std::uint64_t word = 0;
  if (const int digits = WordDigits(p, end, word); ReadAtOnce(digits)) {
    if (p[digits] != stop) return nullptr;
    const std::uint32_t magnitude = DigitsValue(word, digits);
    if constexpr (std::numeric_limits<Int>::max() < 9'999'999) {
      if (magnitude > static_cast<std::uint32_t>(std::numeric_limits<Int>::max())) return nullptr;
    }
    value = static_cast<Int>(magnitude);
    return p + digits + 1;
  }
  return SignedNumber(p, end, value, stop);
}

// Whether the N bytes at p are those of key, compared as whole words (the last word overlapping
// the one before it): a call of memcmp is not always made inline (WebAssembly's compiler calls
// it), and keys are short.
template <typename Word>
[[gnu::always_inline]] inline bool SameWord(const char* p, const char* key) {
  Word a = 0;
  Word b = 0;
  std::memcpy(&a, p, sizeof(Word));
  std::memcpy(&b, key, sizeof(Word));
  return a == b;
}

template <std::size_t N>
[[gnu::always_inline]] inline bool SameBytes(const char* p, const char* key) {
  if constexpr (N >= 8) {
    for (std::size_t i = 0; i + 8 < N; i += 8) {
      if (!SameWord<std::uint64_t>(p + i, key + i)) return false;
    }
    return SameWord<std::uint64_t>(p + N - 8, key + N - 8);
  } else if constexpr (N >= 4) {
    return SameWord<std::uint32_t>(p, key) && SameWord<std::uint32_t>(p + N - 4, key + N - 4);
  } else {
    for (std::size_t i = 0; i < N; ++i) {
      if (p[i] != key[i]) return false;
    }
    return true;
  }
}

// Where the value of a key-value field starts: after its key and "=". The key a line normally has
// there, given with its "=" as key, is compared at once (it holds no other "=" and no TAB); any
// other key is read byte by byte, up to the "=" that must come before the field's TAB. nullptr
// when there is none.
template <std::size_t N>
[[gnu::always_inline]] inline const char* ValueOf(const char* p, const char* end,
                                                  const char (&key)[N]) {
  if (p == nullptr) return nullptr;
  constexpr std::size_t kKey = N - 1;  // with its "="
  if (static_cast<std::size_t>(end - p) >= kKey && SameBytes<kKey>(p, key)) return p + kKey;
  while (p != end && *p != '=' && *p != '\t') ++p;
  return p == end || *p != '=' ? nullptr : p + 1;
}

// A key-value field: its key, "=", the number and its TAB.
template <typename Int, std::size_t N>
[[gnu::always_inline]] inline const char* Field(const char* p, const char* end,
                                                const char (&key)[N], Int& value) {
  const char* const number = ValueOf(p, end, key);
  return number == nullptr ? nullptr : Number(number, end, value, '\t');
}

// ---------------------------------------------------------------------------------------------
// The plain line read and written in one pass: each piece of the destination line is written as
// soon as the line has given it, straight into the output, its names resolved as they come and its
// numbers copied as their digits where the line writes them as the destination does.

// Lines longer than this, and runs whose longest name is longer than kNameMost, take the steps one
// by one: the room made for a line before it is read grows with both.
constexpr std::size_t kLineMost = 4096;
constexpr std::size_t kNameMost = 256;
// Copies below write and read whole blocks of this size, up to this far past what they copy.
constexpr std::size_t kBlock = EncodedItemNames::kReadPast;

// The room a plain line of `bytes` bytes may take, the table's names of at most name_most bytes:
// every piece counted at its longest, each copy with a block's overshoot.
constexpr std::size_t RoomFor(std::size_t bytes, std::size_t name_most) {
  constexpr std::size_t kPieces = 120;          // the constant text of a destination line
  constexpr std::size_t kNumber = 11 + kBlock;  // a minus sign and ten digits
  constexpr std::size_t kNoNameMost = 6 + 11;   // "NONAME" and an ID
  const std::size_t name =
      std::max(name_most, kNoNameMost) + std::max(kBlock, EncodedItemNames::kPutPast);
  const std::size_t entries = bytes / 5 + 2;  // each entry takes at least "[0(0)"
  return kPieces + bytes + kBlock + 7 * kNumber + name + entries * (3 + name + 2 + kNumber + 1) +
         kBlock;
}

template <std::size_t N>
[[gnu::always_inline]] inline char* PutPiece(char* out, const char (&piece)[N]) {
  std::memcpy(out, piece, N - 1);
  return out + N - 1;
}

// Copies n bytes that may be read in whole blocks.
[[gnu::always_inline]] inline char* PutBlocks(char* out, const char* from, std::size_t n) {
  for (std::size_t i = 0; i < n; i += kBlock) std::memcpy(out + i, from + i, kBlock);
  return out + n;
}

// Copies n bytes of the line, which ends at end.
[[gnu::always_inline]] inline char* PutLineBytes(char* out, const char* from, std::size_t n,
                                                 const char* end) {
  if (static_cast<std::size_t>(end - from) >= n + kBlock) return PutBlocks(out, from, n);
  std::memcpy(out, from, n);
  return out + n;
}

// A number that the destination line repeats: where its text is in the line, and whether that
// text is how the destination writes it (no leading zero, no minus before zero). Its value is
// taken only where it is not, or where the number of digits alone does not show it in range.
template <typename Int>
struct CopiedNumber {
  const char* text = nullptr;
  const char* stop = nullptr;  // the delimiter after it
  bool as_written = false;
  Int value = 0;
  // A number read at once: the eight bytes from its first, and how many of them are its digits
  // (0: the number was read otherwise, and the fields above tell it).
  std::uint64_t word = 0;
  int word_digits = 0;
};

// Whether a number of 1 to 8 digits at p, without a sign, is written as it stands: no leading
// zero, and digits10 digits at most, which are within Int's range whatever they are.
template <typename Int>
[[gnu::always_inline]] inline bool WrittenAsItStands(const char* p, int digits) {
  return digits <= std::numeric_limits<Int>::digits10 && (p[0] != '0' || digits == 1);
}

// Reads a number as Number does, into number: any number that ReadCopied does not read at once.
template <typename Int>
[[gnu::noinline]] const char* ReadSignedCopied(const char* p, const char* end, char stop,
                                               CopiedNumber<Int>& number) {
  number.word_digits = 0;
  number.text = p;
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  if (end - p > 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, 8);
    const int digits = LeadingDigits(word);
    if (digits < 8) {
      if (digits == 0 || p[digits] != stop) return nullptr;
      // "-0" is written "0".
      number.as_written = WrittenAsItStands<Int>(p, digits) && !(negative && p[0] == '0');
      if (number.as_written) {
        number.stop = p + digits;
        return number.stop + 1;
      }
    }
  }
  number.as_written = false;
  const char* const next = Number(number.text, end, number.value, stop);
  number.stop = next == nullptr ? nullptr : next - 1;
  return next;
}

// Reads a number as Number does, into number. One that is read at once (ReadAtOnce), of at most
// digits10 digits and without a leading zero, is kept as the word it was read from: its digits
// are what the destination writes.
template <typename Int>
[[gnu::always_inline]] inline const char* ReadCopied(const char* p, const char* end, char stop,
                                                     CopiedNumber<Int>& number) {
  std::uint64_t word = 0;
  const int digits = WordDigits(p, end, word);
  if (ReadAtOnce(digits) && WrittenAsItStands<Int>(p, digits)) {
    if (p[digits] != stop) return nullptr;
    number.word = word;
    number.word_digits = digits;
    return p + digits + 1;
  }
  return ReadSignedCopied(p, end, stop, number);
}

// A number that ReadCopied would read digit by digit, in the last eight bytes of a line of at
// least eight, read and written here at once where it has no sign, no leading zero and at most
// digits10 digits, then stop: the line's last word, moved down to start at p (the bytes past the
// end come in as zeros, which are no digits), gives its digits and is written as it stands. False,
// with nothing written, for any other number.
template <typename Int>
[[gnu::always_inline]] inline bool PutLastNumber(const char* begin, const char* p, const char* end,
                                                 char stop, char*& out) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the word's lowest");
  const std::ptrdiff_t left = end - p;
  if (left < 2 || left > 8 || end - begin < 8) return false;
  std::uint64_t word = 0;
  std::memcpy(&word, end - 8, 8);
  word >>= 8 * (8 - left);
  const int digits = LeadingDigits(word);
  if (digits == 0 || digits >= left || p[digits] != stop || !WrittenAsItStands<Int>(p, digits)) {
    return false;
  }
  std::memcpy(out, &word, 8);
  out += digits;
  return true;
}

// Field, its number read by ReadCopied.
template <typename Int, std::size_t N>
[[gnu::always_inline]] inline const char* CopiedField(const char* p, const char* end,
                                                      const char (&key)[N],
                                                      CopiedNumber<Int>& number) {
  const char* const value = ValueOf(p, end, key);
  return value == nullptr ? nullptr : ReadCopied(value, end, '\t', number);
}

// A number as the destination writes it: the word it was read from, its text, or its value
// written where the text differs.
template <typename Int>
[[gnu::always_inline]] inline char* PutCopied(char* out, const CopiedNumber<Int>& number,
                                              const char* end) {
  if (number.word_digits != 0) {
    std::memcpy(out, &number.word, 8);
    return out + number.word_digits;
  }
  if (!number.as_written) return PutNumber(out, number.value);
  return PutLineBytes(out, number.text, static_cast<std::size_t>(number.stop - number.text), end);
}

// The name of a material, an npc fee or the product; false when it has no bytes in the code page.
// A material without a name is "NONAME" and its ID; those of the other two are empty.
template <ListKind kKind>
[[gnu::always_inline]] inline bool PutEntryName(const EncodedItemNames& names, std::int32_t id,
                                                char*& out,
                                                BasicItemList<std::int32_t>& unresolved) {
  if constexpr (kKind == ListKind::kMaterial) {
    const int position = names.Table().FirstPosition(id);
    const int length = position == 0 ? 0 : names.PutAt(position, out);
    if (length < 0) return false;
    if (length == 0) {
      UnresolvedNames::Add(unresolved, id);
      out = PutNumber(PutPiece(out, "NONAME"), id);
      return true;
    }
    out += length;
  } else {
    if (!ItemTable::HasSlot(id)) {
      UnresolvedNames::Add(unresolved, id);
      return true;
    }
    const int length = names.PutAt(id, out);
    if (length < 0) return false;
    if (length == 0) UnresolvedNames::Add(unresolved, id);
    out += length;
  }
  return true;
}

// "];[" between two entries, as the three low bytes of a word read from the line.
constexpr std::uint32_t kNextEntry = ']' | (';' << 8) | ('[' << 16);

// List, writing each entry "{[name];amount}" as it is read, ";" between two.
template <ListKind kKind>
[[gnu::always_inline]] inline const char* PutList(const char* p, const char* end,
                                                  BasicItemList<EntryNumbers>& entries,
                                                  const EncodedItemNames& names, char*& out,
                                                  BasicItemList<std::int32_t>& unresolved) {
  constexpr std::ptrdiff_t key_length = kKind == ListKind::kMaterial ? 8 : 7;
  if (p == nullptr || end - p < key_length + 2) return nullptr;
  // The key a line normally has there is compared at once; it holds neither "=" nor "}".
  const char* const usual = kKind == ListKind::kMaterial ? "material" : "npc_fee";
  if (!SameBytes<key_length>(p, usual)) {
    for (const char* c = p; c != p + key_length; ++c) {
      if (*c == '=' || *c == '}') return nullptr;
    }
  }
  if (p[key_length] != '=' || p[key_length + 1] == '}') return nullptr;
  const char* list = p + key_length + 2;
  entries.Resize(0);
  if (list == end) return nullptr;
  if (*list != '[') {
    // A list of no entries, unless a "[" comes before its "}"; most often "{}".
    if (*list == '}') return end - list < 2 ? nullptr : list + 2;
    const auto* const close =
        static_cast<const char*>(std::memchr(list, '}', static_cast<std::size_t>(end - list)));
    if (close == nullptr || end - close < 2) return nullptr;
    if (std::memchr(list, '[', static_cast<std::size_t>(close - list)) != nullptr) return nullptr;
    return close + 2;
  }
  // An entry's numbers and delimiters hold no "}", so the first "}" after an entry closes the list.
  // Each entry takes at least five bytes ("[0(0)"), so there is room for all of them at once; they
  // are counted where the list ends.
  const std::size_t most = static_cast<std::size_t>(end - list) / 5 + 1;
  EntryNumbers* const room = entries.Room(most);
  CopiedNumber<std::int32_t> amount;  // read anew for each entry
  for (std::size_t count = 1;; ++count) {
    if (count > most) return nullptr;
    EntryNumbers& entry = room[count - 1];
    const char* q = Number(list + 1, end, entry.Id, '(');
    if (q == nullptr || (q = ReadCopied(q, end, ')', amount)) == nullptr) return nullptr;
    out = count == 1 ? PutPiece(out, "{[") : PutPiece(out, ";{[");
    if (!PutEntryName<kKind>(names, entry.Id, out, unresolved)) return nullptr;
    out = PutPiece(out, "];");
    out = PutCopied(out, amount, end);
    out = PutPiece(out, "}");
    // What follows the ")" up to the next "[" is skipped: "];" or the "]" before the list's "}" in
    // a well-formed line, which are looked for first, "];[" as one word.
    if (end - q >= 4) {
      std::uint32_t word = 0;
      std::memcpy(&word, q, 4);
      if ((word & 0xFFFFFFU) == kNextEntry) {
        list = q + 2;
        continue;
      }
    }
    if (end - q >= 3 && q[0] == ']') {
      if (q[1] == '}') {
        entries.Count(count);
        return q + 3;
      }
      ++q;
    }
    while (q != end && *q != '[' && *q != '}') ++q;
    if (q == end) return nullptr;
    if (*q == '}') {
      entries.Count(count);
      return end - q < 2 ? nullptr : q + 2;
    }
    list = q;
  }
}

// The line's first "]", or nullptr. A name is most often short: the first 32 bytes are compared
// at once where the processor can (SSE2, which every x86-64 has), without a call.
[[gnu::always_inline]] inline const char* FindNameEnd(const char* begin, const char* end) {
#if defined(__SSE2__)
  if (end - begin >= 32) {
    const __m128i close = _mm_set1_epi8(']');
    const auto low = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(begin)), close)));
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + 16)), close)));
    const unsigned mask = low | high << 16;
    if (mask != 0) return begin + std::countr_zero(mask);
    return static_cast<const char*>(
        std::memchr(begin + 32, ']', static_cast<std::size_t>(end - begin - 32)));
  }
#endif
  return static_cast<const char*>(std::memchr(begin, ']', static_cast<std::size_t>(end - begin)));
}

// Where the one pass gave up on a line: the field it was reading and where that field starts. The
// fields before it were read as ReadLine reads them, and end where ReadLine's do.
struct Stop {
  bool in_fields = false;  // false: at the recipe name, before any field
  LineField field = LineField::kRecipeId;
  const char* at = nullptr;
};

// Reads a line as Read does and writes its destination line at out, which has the room RoomFor
// gives. The end of the line written, or nullptr when the line is not plain or one of its names
// has no bytes in the code page, with where it stopped in stop. unresolved gets the names that
// have log lines; line gives the numbers the log lines need (the name, the entries' IDs, the
// product's), and only those: the numbers that are only copied are not kept. Built into its one
// caller, which spares the call's spills and the reload of what the caller holds.
[[gnu::always_inline]] inline char* ReadAndPut(std::string_view text, const EncodedItemNames& names,
                                               ClientLine<char>& line, char* out,
                                               UnresolvedNames& unresolved, Stop& stop) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* const close = FindNameEnd(begin, end);
  if (close == nullptr || end - close < 2) return nullptr;
  // The name's "[" is the line's first byte in a well-formed line.
  const auto* const open = *begin == '['
                               ? begin
                               : static_cast<const char*>(std::memchr(
                                     begin, '[', static_cast<std::size_t>(close - begin)));
  const char* const name = open == nullptr ? begin : open + 1;
  line.RecipeName = std::string_view(name, static_cast<std::size_t>(close - name));
  const char* p = close + 2;
  stop.in_fields = true;
  // Each step notes where it starts, and gives up with what it could not read.
  auto at = [&](LineField field) {
    stop.field = field;
    stop.at = p;
  };
  CopiedNumber<std::int32_t> number;
  at(LineField::kRecipeId);
  if ((p = CopiedField(p, end, "recipe_id=", number)) == nullptr) return nullptr;
  out = PutPiece(out, "recipe_begin\t[");
  out = PutLineBytes(out, name, line.RecipeName.size(), end);
  out = PutCopied(PutPiece(out, "]\t"), number, end);
  CopiedNumber<std::int32_t> item_id;  // written last
  at(LineField::kItemId);
  if ((p = CopiedField(p, end, "item_id=", item_id)) == nullptr) return nullptr;
  CopiedNumber<std::int16_t> short_number;
  at(LineField::kLevel);
  if ((p = CopiedField(p, end, "level=", short_number)) == nullptr) return nullptr;
  out = PutCopied(PutPiece(out, "\tlevel="), short_number, end);
  out = PutPiece(out, "\tmaterial={");
  at(LineField::kMaterials);
  unresolved.Clear();
  if ((p = PutList<ListKind::kMaterial>(p, end, line.Materials, names, out,
                                        unresolved.materials)) == nullptr) {
    return nullptr;
  }
  at(LineField::kProductId);
  if ((p = Field(p, end, "product_id=", line.ProductId)) == nullptr) return nullptr;
  out = PutPiece(out, "}\tcatalyst={}\tproduct={{[");
  if (ItemTable::HasSlot(line.ProductId)) {
    const int length = names.PutAt(line.ProductId, out);
    if (length < 0) return nullptr;
    out += length;
  } else {
    unresolved.product = true;
  }
  at(LineField::kProductCount);
  if ((p = CopiedField(p, end, "product_count=", number)) == nullptr) return nullptr;
  out = PutCopied(PutPiece(out, "];"), number, end);
  out = PutPiece(out, "}}\tnpc_fee={");
  at(LineField::kNpcFees);
  if ((p = PutList<ListKind::kNpcFee>(p, end, line.NpcFees, names, out, unresolved.npc_fees)) ==
      nullptr) {
    return nullptr;
  }
  at(LineField::kMpConsume);
  if ((p = CopiedField(p, end, "mp_consume=", short_number)) == nullptr) return nullptr;
  out = PutCopied(PutPiece(out, "}\tmp_consume="), short_number, end);
  at(LineField::kSuccessRate);
  const char* const rate = ValueOf(p, end, "success_rate=");
  if (rate == nullptr) return nullptr;
  out = PutPiece(out, "\tsuccess_rate=");
  if (!PutLastNumber<std::int16_t>(begin, rate, end, '\t', out)) {
    if (ReadCopied(rate, end, '\t', short_number) == nullptr) return nullptr;
    out = PutCopied(out, short_number, end);
  }
  out = PutCopied(PutPiece(out, "\titem_id="), item_id, end);
  return PutPiece(out, "\trecipe_end");
}

}  // namespace well_formed

// ---------------------------------------------------------------------------------------------
// Resolve

// Each of these takes the recipe name as characters or as its ASCII bytes.
template <std::size_t N, typename Name>
void AppendLogLine(std::u32string& log, const char32_t (&words)[N], Name recipe_name) {
  LogLine(log, N - 1 + recipe_name.size() + 2) << words << recipe_name << U"\r\n";
}

template <typename Name>
void AppendIdNotFound(std::u32string& log, std::int32_t id, Name recipe_name) {
  constexpr std::size_t kWords = std::size(U"ID  not found for \r\n") - 1;
  LogLine(log, kWords + kNumberChars + recipe_name.size())
      << U"ID " << std::int64_t{id} << U" not found for " << recipe_name << U"\r\n";
}

// ---------------------------------------------------------------------------------------------
// Write: the layout of a destination line, filled by an output that knows where the names are.

template <typename Out>
void LayOutLine(const RecipeNumbers& line, Out& out) {
  out.Piece("recipe_begin\t["sv);
  out.RecipeName();
  out.Piece("]\t"sv);
  out.Number(line.RecipeId);
  out.Piece("\tlevel="sv);
  out.Number(line.Level);
  out.Piece("\tmaterial={"sv);
  for (std::size_t i = 0; i < line.Materials.size(); ++i) {
    out.Piece(i == 0 ? "{["sv : ";{["sv);
    out.Material(i);
    out.Piece("];"sv);
    out.Number(line.Materials[i].Amount);
    out.Piece("}"sv);
  }
  out.Piece("}\tcatalyst={}\tproduct={{["sv);
  out.Product();
  out.Piece("];"sv);
  out.Number(line.ProductCount);
  out.Piece("}}\tnpc_fee={"sv);
  for (std::size_t i = 0; i < line.NpcFees.size(); ++i) {
    out.Piece(i == 0 ? "{["sv : ";{["sv);
    out.NpcFee(i);
    out.Piece("];"sv);
    out.Number(line.NpcFees[i].Amount);
    out.Piece("}"sv);
  }
  out.Piece("}\tmp_consume="sv);
  out.Number(line.MpConsume);
  out.Piece("\tsuccess_rate="sv);
  out.Number(line.SuccessRate);
  out.Piece("\titem_id="sv);
  out.Number(line.ItemId);
  out.Piece("\trecipe_end"sv);
}

// Counts what an output would write, so that room for the whole line is made once.
template <typename Names>
class MeasuringOutput {
 public:
  explicit MeasuringOutput(const Names& names) : names_(names) {}
  void Piece(std::string_view piece) { units_ += piece.size(); }
  void Number(std::int64_t) { units_ += kNumberChars; }
  void RecipeName() { units_ += names_.RecipeNameUnits(); }
  void Material(std::size_t i) { units_ += names_.MaterialUnits(i); }
  void NpcFee(std::size_t i) { units_ += names_.NpcFeeUnits(i); }
  void Product() { units_ += names_.ProductUnits(); }
  std::size_t Units() const { return units_; }

 private:
  const Names& names_;
  std::size_t units_ = 0;
};

// Writes the layout at out with plain stores; names puts the names.
template <typename Unit, typename Names>
class PuttingOutput {
 public:
  PuttingOutput(Unit* out, const Names& names) : next_(out), names_(names) {}
  void Piece(std::string_view piece) {
    if constexpr (sizeof(Unit) == 1) {
      std::memcpy(next_, piece.data(), piece.size());
      next_ += piece.size();
    } else {
      for (const char c : piece) *next_++ = static_cast<Unit>(c);
    }
  }
  void Number(std::int64_t n) { next_ = PutNumber(next_, n); }
  void RecipeName() { next_ = names_.PutRecipeName(next_); }
  void Material(std::size_t i) { next_ = names_.PutMaterial(i, next_); }
  void NpcFee(std::size_t i) { next_ = names_.PutNpcFee(i, next_); }
  void Product() { next_ = names_.PutProduct(next_); }
  Unit* End() const { return next_; }

 private:
  Unit* next_;
  const Names& names_;
};

template <typename Names>
std::size_t MostUnits(const RecipeNumbers& line, const Names& names) {
  MeasuringOutput<Names> measure(names);
  LayOutLine(line, measure);
  return measure.Units();
}

template <typename Unit, typename Names>
Unit* PutLine(const RecipeNumbers& line, const Names& names, Unit* out) {
  PuttingOutput<Unit, Names> put(out, names);
  LayOutLine(line, put);
  return put.End();
}

// A material without a name is written as this and its ID.
constexpr std::string_view kNoName = "NONAME"sv;

// The names of a line as bytes: the recipe name's, and the table's encoded once per run.
class ByteNames {
 public:
  ByteNames(std::string_view recipe_name, const RecipeNumbers& numbers,
            const ResolvedNames& resolved, const EncodedItemNames& names)
      : recipe_name_(recipe_name), numbers_(numbers), resolved_(resolved), names_(names) {}

  std::size_t RecipeNameUnits() const { return recipe_name_.size(); }
  std::size_t MaterialUnits(std::size_t i) const {
    const int position = resolved_.materials[i];
    return position == ResolvedNames::kNoName ? kNoName.size() + kNumberChars
                                              : names_.At(position).size();
  }
  std::size_t NpcFeeUnits(std::size_t i) const { return Slot(resolved_.npc_fees[i]).size(); }
  std::size_t ProductUnits() const { return Slot(resolved_.product).size(); }

  char* PutRecipeName(char* out) const { return Copy(recipe_name_, out); }
  char* PutMaterial(std::size_t i, char* out) const {
    const int position = resolved_.materials[i];
    if (position == ResolvedNames::kNoName) {
      return PutNumber(Copy(kNoName, out), numbers_.Materials[i].Id);
    }
    return Copy(names_.At(position), out);
  }
  char* PutNpcFee(std::size_t i, char* out) const { return Copy(Slot(resolved_.npc_fees[i]), out); }
  char* PutProduct(char* out) const { return Copy(Slot(resolved_.product), out); }

 private:
  static char* Copy(std::string_view bytes, char* out) {
    return std::copy(bytes.begin(), bytes.end(), out);
  }
  std::string_view Slot(int position) const {
    return position == ResolvedNames::kNoName ? std::string_view() : names_.At(position);
  }
  std::string_view recipe_name_;
  const RecipeNumbers& numbers_;
  const ResolvedNames& resolved_;
  const EncodedItemNames& names_;
};

// The names of a record as text.
class TextNames {
 public:
  TextNames(const RecipeRecord& record, std::u32string_view product)
      : record_(record), product_(product) {}

  std::size_t RecipeNameUnits() const { return record_.RecipeName.size(); }
  std::size_t MaterialUnits(std::size_t i) const { return record_.Materials[i].Name.size(); }
  std::size_t NpcFeeUnits(std::size_t i) const { return record_.NpcFees[i].Name.size(); }
  std::size_t ProductUnits() const { return product_.size(); }

  char32_t* PutRecipeName(char32_t* out) const { return Copy(record_.RecipeName, out); }
  char32_t* PutMaterial(std::size_t i, char32_t* out) const {
    return Copy(record_.Materials[i].Name, out);
  }
  char32_t* PutNpcFee(std::size_t i, char32_t* out) const {
    return Copy(record_.NpcFees[i].Name, out);
  }
  char32_t* PutProduct(char32_t* out) const { return Copy(product_, out); }

 private:
  static char32_t* Copy(std::u32string_view text, char32_t* out) {
    return std::copy(text.begin(), text.end(), out);
  }

  const RecipeRecord& record_;
  std::u32string_view product_;
};

// Writes a line that has been read and resolved; recipe_name is its name's bytes.
void WriteResolvedLine(const RecipeNumbers& line, std::string_view recipe_name,
                       const ResolvedNames& resolved, const EncodedItemNames& names,
                       LineBuffer& out) {
  const ByteNames bytes(recipe_name, line, resolved, names);
  // Measuring reads every name's bytes, so a name without bytes fails before anything is written.
  const std::size_t most = MostUnits(line, bytes);
  out.AddBuiltLine(most, [&](char* put) { return PutLine<char>(line, bytes, put); });
}

// The line after it has been read: resolved, and written unless a name has no bytes, in which
// case the line's log lines are taken back and the reason is left in scratch.failure.
bool ResolveAndWrite(const RecipeNumbers& line, std::string_view name_bytes, LineBuffer& out,
                     const EncodedItemNames& names, std::u32string& log, LineScratch& scratch) {
  const std::size_t log_before = log.size();
  ResolveNames(line, scratch.name, names.Table(), log, scratch.resolved);
  if (!scratch.log_names) log.resize(log_before);
  try {
    // Only a name without bytes in the code page fails here, which few runs meet at all.
    WriteResolvedLine(line, name_bytes, scratch.resolved, names, out);
  } catch (const EngineError& error) {
    log.resize(log_before);
    scratch.failure = error.Message();
    return false;
  }
  return true;
}

// Sixteen bytes at a time where the processor has SSE2 (every x86-64), else eight: a line is
// mostly ASCII, and this looks at every byte of it.
bool IsAsciiBy16(std::string_view bytes) {
  std::uint64_t bits = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  __m128i high = _mm_setzero_si128();
  for (; i + 16 <= bytes.size(); i += 16) {
    high = _mm_or_si128(high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i)));
  }
  if (_mm_movemask_epi8(high) != 0) return false;
#endif
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, 8);
    bits |= word;
  }
  for (; i < bytes.size(); ++i) bits |= static_cast<unsigned char>(bytes[i]);
  return (bits & 0x8080808080808080ULL) == 0;
}

#if defined(RECIPE_AVX2_DISPATCH)
// The same 32 bytes at a time, the last 32 read as one block that may overlap the one before.
[[gnu::target("avx2")]] bool IsAsciiBy32(std::string_view bytes) {
  if (bytes.size() < 32) return IsAsciiBy16(bytes);
  const char* const last = bytes.data() + bytes.size() - 32;
  __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(last));
  for (const char* p = bytes.data(); p < last; p += 32) {
    high = _mm256_or_si256(high, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
  }
  return _mm256_movemask_epi8(high) == 0;
}
#endif

bool IsAscii(std::string_view bytes) {
#if defined(RECIPE_AVX2_DISPATCH)
  if (kHasAvx2) return IsAsciiBy32(bytes);
#endif
  return IsAsciiBy16(bytes);
}

// ReadsAsBytes for a line of an ASCII-compatible code page that is not all ASCII: its other bytes
// all stand in the recipe name.
bool NotAsciiReadsAsBytes(std::string_view line, const CodePage& code_page) {
  if (!code_page.AsciiNeverInsideCharacters()) return false;
  const std::size_t bracket = line.find(']');
  return bracket != std::string_view::npos && IsAscii(line.substr(bracket));
}

// The recipe name's characters; ascii when the whole line is known to be ASCII.
void TakeRecipeName(std::string_view bytes, bool ascii, const CodePage& code_page,
                    std::u32string& name) {
  name.clear();
  if (ascii || IsAscii(bytes)) {
    // Widened in place: append() from a range of another character type would build a temporary
    // string, one allocation a line.
    name.resize(bytes.size());
    std::copy(bytes.begin(), bytes.end(), name.begin());
  } else {
    code_page.Decode(bytes, name);
  }
}

}  // namespace

void ReadClientLine(std::u32string_view text, ClientLine<char32_t>& line) {
  ReadLineOrFail(text, line);
}
void ReadClientLine(std::string_view text, ClientLine<char>& line) { ReadLineOrFail(text, line); }

std::u32string_view TakeField(std::u32string_view& rest, std::u32string_view field) {
  std::u32string_view value;
  std::u32string reason;
  if (!TakeFieldOf(rest, field, value, reason)) throw EngineError(std::move(reason));
  return value;
}

void TakeItemList(std::u32string_view& rest, int resume, ListKind kind,
                  BasicItemList<EntryNumbers>& entries) {
  std::u32string reason;
  if (!TakeItemListOf(rest, resume, kind, entries, reason)) throw EngineError(std::move(reason));
}

namespace {

template <typename Name>
void LogUnresolvedNames(const RecipeNumbers& line, const UnresolvedNames& unresolved,
                        Name recipe_name, std::u32string& log) {
  for (const std::int32_t id : unresolved.materials) ItemTable::LogNoName(id, recipe_name, log);
  for (const std::int32_t id : unresolved.npc_fees) AppendIdNotFound(log, id, recipe_name);
  if (line.Materials.empty()) AppendLogLine(log, U"Empty material for ", recipe_name);
  if (unresolved.product) AppendIdNotFound(log, line.ProductId, recipe_name);
  if (line.NpcFees.empty()) AppendLogLine(log, U"Empty npc_fee for ", recipe_name);
}

}  // namespace

void LogUnresolved(const RecipeNumbers& line, const UnresolvedNames& unresolved,
                   std::u32string_view recipe_name, std::u32string& log) {
  LogUnresolvedNames(line, unresolved, recipe_name, log);
}

void ResolveNames(const RecipeNumbers& line, std::u32string_view recipe_name,
                  const ItemTable& table, std::u32string& log, ResolvedNames& resolved) {
  UnresolvedNames& unresolved = resolved.unresolved;
  unresolved.Clear();
  resolved.materials.resize(line.Materials.size());
  for (std::size_t i = 0; i < line.Materials.size(); ++i) {
    const std::int32_t id = line.Materials[i].Id;
    const int position = table.FirstPosition(id);
    // The first item with the ID names the material, unless its name is empty.
    if (position != 0 && !table.ItemNameAt(position).empty()) {
      resolved.materials[i] = position;
    } else {
      resolved.materials[i] = ResolvedNames::kNoName;
      UnresolvedNames::Add(unresolved.materials, id);
    }
  }
  // npc fees and the product are named by position, not by ID.
  resolved.npc_fees.resize(line.NpcFees.size());
  for (std::size_t i = 0; i < line.NpcFees.size(); ++i) {
    const std::int32_t id = line.NpcFees[i].Id;
    const bool has_slot = ItemTable::HasSlot(id);
    resolved.npc_fees[i] = has_slot ? id : ResolvedNames::kNoName;
    if (!has_slot || table.ItemNameAt(id).empty()) UnresolvedNames::Add(unresolved.npc_fees, id);
  }
  // An empty product slot is written without a log line; an ID outside the slots is logged.
  const bool product_has_slot = ItemTable::HasSlot(line.ProductId);
  resolved.product = product_has_slot ? line.ProductId : ResolvedNames::kNoName;
  unresolved.product = !product_has_slot;
  LogUnresolved(line, unresolved, recipe_name, log);
}

bool ReadsAsBytes(std::string_view line, const CodePage& code_page) {
  return code_page.AsciiCompatible() && (IsAscii(line) || NotAsciiReadsAsBytes(line, code_page));
}

bool ConvertRecipeLine(std::string_view line, LineBuffer& out, const EncodedItemNames& names,
                       std::u32string& log, LineScratch& scratch) {
  const CodePage& code_page = names.Code();
  const bool compatible = code_page.AsciiCompatible();
  const bool ascii = compatible && IsAscii(line);
  if (!ascii && !(compatible && NotAsciiReadsAsBytes(line, code_page))) {
    scratch.decoded.clear();
    code_page.Decode(line, scratch.decoded);
    return ConvertRecipeLine(std::u32string_view(scratch.decoded), out, names, log, scratch);
  }
  if (line.size() <= well_formed::kLineMost && names.MostBytes() <= well_formed::kNameMost) {
    char* const start = out.Room(well_formed::RoomFor(line.size(), names.MostBytes()));
    UnresolvedNames& unresolved = scratch.resolved.unresolved;
    well_formed::Stop stop;
    if (char* const end =
            well_formed::ReadAndPut(line, names, scratch.bytes, start, unresolved, stop)) {
      out.EndLineAt(end);
      const ClientLine<char>& read = scratch.bytes;
      const bool logged = scratch.log_names &&
                          (!unresolved.materials.empty() || !unresolved.npc_fees.empty() ||
                           unresolved.product || read.Materials.empty() || read.NpcFees.empty());
      if (ascii) {
        scratch.name_in_bytes = scratch.name_as_utf8_bytes;
        if (scratch.name_in_bytes) {
          if (logged) LogUnresolvedNames(read, unresolved, AsciiText{read.RecipeName}, log);
          return true;
        }
      } else {
        // Any other name is decoded only for its log lines where its bytes are its UTF-8.
        scratch.name_in_bytes = scratch.name_as_utf8_bytes && code_page.IsOwnUtf8(read.RecipeName);
        if (scratch.name_in_bytes && !logged) return true;
      }
      TakeRecipeName(read.RecipeName, ascii, code_page, scratch.name);
      if (logged) LogUnresolved(read, unresolved, scratch.name, log);
      return true;
    }
    // The one pass gives up on a line that is not plain or that has a name without bytes. The
    // fields before the one where it stopped were read as the general reader reads them, so that
    // reader goes on from there: a line that fails is read once, as one that converts is. A line
    // it reads to its end is read again whole, for the numbers the one pass did not keep; few
    // lines are neither plain nor failing.
    if (stop.in_fields &&
        !ReadFields(stop.field, line.substr(static_cast<std::size_t>(stop.at - line.data())),
                    scratch.bytes, scratch.failure)) {
      return false;
    }
  }
  if (!ReadLine(line, scratch.bytes, scratch.failure)) return false;
  const std::string_view name = scratch.bytes.RecipeName;
  scratch.name_in_bytes = false;
  TakeRecipeName(name, ascii, code_page, scratch.name);
  return ResolveAndWrite(scratch.bytes, name, out, names, log, scratch);
}

bool ConvertRecipeLine(std::u32string_view line, LineBuffer& out, const EncodedItemNames& names,
                       std::u32string& log, LineScratch& scratch) {
  if (!ReadLine(line, scratch.text, scratch.failure)) return false;
  scratch.name_in_bytes = false;
  scratch.name.assign(scratch.text.RecipeName);
  scratch.name_bytes.clear();
  if (!names.Code().TryEncode(scratch.name, scratch.name_bytes)) {
    scratch.failure = names.Code().EncodeFailure(scratch.name);
    return false;
  }
  return ResolveAndWrite(scratch.text, scratch.name_bytes, out, names, log, scratch);
}

RecipeRecord ParseClientLine(std::u32string_view line, const ItemTable& table,
                             std::u32string& log) {
  ClientLine<char32_t> read;
  ReadLineOrFail(line, read);
  ResolvedNames resolved;
  ResolveNames(read, read.RecipeName, table, log, resolved);
  RecipeRecord record;
  record.RecipeName = read.RecipeName;
  record.RecipeId = read.RecipeId;
  record.ItemId = read.ItemId;
  record.Level = read.Level;
  record.Materials.Resize(read.Materials.size());
  for (std::size_t i = 0; i < read.Materials.size(); ++i) {
    ItemAmount& entry = record.Materials[i];
    entry.Id = read.Materials[i].Id;
    entry.Amount = read.Materials[i].Amount;
    if (resolved.materials[i] == ResolvedNames::kNoName) {
      entry.Name = U"NONAME" + NumberText(entry.Id);
    } else {
      entry.Name = table.ItemNameAt(resolved.materials[i]);
    }
  }
  record.ProductId = read.ProductId;
  record.ProductCount = read.ProductCount;
  record.NpcFees.Resize(read.NpcFees.size());
  for (std::size_t i = 0; i < read.NpcFees.size(); ++i) {
    ItemAmount& entry = record.NpcFees[i];
    entry.Id = read.NpcFees[i].Id;
    entry.Amount = read.NpcFees[i].Amount;
    entry.Name = resolved.npc_fees[i] == ResolvedNames::kNoName
                     ? std::u32string_view()
                     : table.ItemNameAt(resolved.npc_fees[i]);
  }
  record.MpConsume = read.MpConsume;
  record.SuccessRate = read.SuccessRate;
  return record;
}

std::u32string RenderItemList(const ItemList& list) {
  std::u32string text;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text += U';';
    text += U"{[";
    text += list[i].Name;
    text += U"];";
    AppendNumber(text, list[i].Amount);
    text += U'}';
  }
  return text;
}

std::u32string ComposeDestinationLine(const RecipeRecord& record, const ItemTable& table) {
  const std::u32string_view product = ItemTable::HasSlot(record.ProductId)
                                          ? table.ItemNameAt(record.ProductId)
                                          : std::u32string_view();
  // The layout reads the numbers and the entry counts; the names come from the record.
  RecipeNumbers numbers;
  numbers.RecipeId = record.RecipeId;
  numbers.ItemId = record.ItemId;
  numbers.Level = record.Level;
  numbers.Materials.Resize(record.Materials.size());
  for (std::size_t i = 0; i < record.Materials.size(); ++i) {
    numbers.Materials[i] = {record.Materials[i].Id, record.Materials[i].Amount};
  }
  numbers.ProductId = record.ProductId;
  numbers.ProductCount = record.ProductCount;
  numbers.NpcFees.Resize(record.NpcFees.size());
  for (std::size_t i = 0; i < record.NpcFees.size(); ++i) {
    numbers.NpcFees[i] = {record.NpcFees[i].Id, record.NpcFees[i].Amount};
  }
  numbers.MpConsume = record.MpConsume;
  numbers.SuccessRate = record.SuccessRate;
  const TextNames names(record, product);
  std::u32string line(MostUnits(numbers, names), U'\0');
  line.resize(
      static_cast<std::size_t>(PutLine<char32_t>(numbers, names, line.data()) - line.data()));
  return line;
}

}  // namespace recipe
