#include "bench/recipe_data.hpp"

#include <fstream>
#include <type_traits>

namespace recipe::bench {
namespace {

// A small, fast generator (xorshift64*): the data only has to look varied and stay the same.
std::uint64_t Next(std::uint64_t& state) {
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 0x2545F4914F6CDD1DULL;
}

int Between(std::uint64_t& state, int low, int high) {
  return low + static_cast<int>(Next(state) % static_cast<std::uint64_t>(high - low + 1));
}

const char* const kWords[] = {"iron", "steel", "oak", "silk", "bone", "gold", "ruby", "ash"};
const char* const kKinds[] = {"sword", "bow", "shield", "ring", "helm", "boots", "staff"};
// Words of other languages, in UTF-8: two, three and four bytes a character.
const char* const kForeign[] = {
    "\xc3\xa9p\xc3\xa9"
    "e",
    "b\xc3\xa2ton",
    "\xe5\x89\xa3",
    "\xed\x99\x9c",
    "\xd0\xbb\xd1\x83\xd0\xba",
    "\xf0\x9f\x97\xa1"};

}  // namespace

// Appends the pieces to text: numbers as decimal, everything else as it is.
template <typename... Pieces>
void Put(std::string& text, const Pieces&... pieces) {
  auto put = [&](const auto& piece) {
    if constexpr (std::is_integral_v<std::decay_t<decltype(piece)>>) {
      text += std::to_string(piece);
    } else {
      text += piece;
    }
  };
  (put(pieces), ...);
}

std::string ItemFile(DataKind kind) {
  std::string items;
  for (int i = 1; i <= 10000; ++i) {
    const char* word = kind == DataKind::kMixed && i % 12 == 0 ? kForeign[i % 6] : kWords[i % 8];
    Put(items, "[", word, "_", kKinds[i % 7], "_", i, "]\t=\t", i, "\r\n");
  }
  return items;
}

namespace {

// A mixed line: names in other languages, IDs that name nothing, empty lists, and now and then a
// line that cannot be converted at all.
std::string MixedRecipeLine(std::uint64_t& state, std::int64_t number) {
  if (number % 100 == 0) return "\r\n";
  // Unknown (above the table), negative, and outside the slots for npc fees.
  auto id = [&] {
    const int pick = Between(state, 0, 19);
    if (pick == 0) return Between(state, 10001, 30000);
    if (pick == 1) return -Between(state, 1, 500);
    return Between(state, 1, 10000);
  };
  std::string line;
  const char* word = number % 12 == 0 ? kForeign[number % 6] : kKinds[number % 7];
  Put(line, "[mk_", word, "_", number, "]\trecipe_id=", number);
  const int broken = number % 35 == 0 ? static_cast<int>((number / 35) % 3) + 1 : 0;
  if (broken == 3) line.erase(line.find(']'), 1);  // a missing bracket
  Put(line, "\titem_id=", Between(state, 1, 10000));
  Put(line, "\tlevel=", Between(state, 1, 9), broken == 1 ? "x" : "", "\tmaterial={");
  const int materials = Between(state, 0, 6);  // an empty list now and then
  for (int i = 0; i < materials; ++i) {
    if (i > 0) line += ";";
    Put(line, "[", id(), "(");
    Put(line, Between(state, 1, 20), ")]");
  }
  Put(line, "}\tproduct_id=", Between(state, 1, 10000));
  Put(line, "\tproduct_count=", Between(state, 1, 3), "\tnpc_fee={");
  const int fees = Between(state, 0, 3);
  for (int i = 0; i < fees; ++i) {
    if (i > 0) line += ";";
    Put(line, "[",
        Between(state, 0, 9) == 0 ? Between(state, 10001, 20000) : Between(state, 1, 10000), "(");
    Put(line, Between(state, 10, 9999), ")]");
  }
  Put(line, "}\tmp_consume=", Between(state, 0, 200));
  Put(line, "\tsuccess_rate=", Between(state, 50, 100), broken == 2 ? "\r\n" : "\t\r\n");
  return line;
}

}  // namespace

std::string RecipeLine(std::uint64_t& state, std::int64_t number, DataKind kind) {
  if (kind == DataKind::kMixed) return MixedRecipeLine(state, number);
  // Each Put draws at most one number, so the draws come in the same order with every compiler.
  // One ID in 50 is unknown: above the table's IDs and slots.
  auto id = [&] {
    return Between(state, 0, 49) == 0 ? Between(state, 10001, 30000) : Between(state, 1, 10000);
  };
  std::string line;
  Put(line, "[mk_", kKinds[number % 7], "_", number, "]\trecipe_id=", number);
  Put(line, "\titem_id=", Between(state, 1, 10000));
  Put(line, "\tlevel=", Between(state, 1, 9), "\tmaterial={");
  const int materials = Between(state, 1, 6);
  for (int i = 0; i < materials; ++i) {
    if (i > 0) line += ";";
    Put(line, "[", id(), "(");
    Put(line, Between(state, 1, 20), ")]");
  }
  Put(line, "}\tproduct_id=", Between(state, 1, 10000));
  Put(line, "\tproduct_count=", Between(state, 1, 3), "\tnpc_fee={");
  const int fees = Between(state, 0, 3);
  for (int i = 0; i < fees; ++i) {
    if (i > 0) line += ";";
    Put(line, "[", Between(state, 1, 10000), "(");
    Put(line, Between(state, 10, 9999), ")]");
  }
  Put(line, "}\tmp_consume=", Between(state, 0, 200));
  Put(line, "\tsuccess_rate=", Between(state, 50, 100), "\t\r\n");
  return line;
}

std::int64_t WriteSource(const std::filesystem::path& path, std::int64_t count, DataKind kind) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  std::int64_t bytes = 0;
  std::string block;
  for (std::int64_t i = 1; i <= count; ++i) {
    block += RecipeLine(state, i, kind);
    if (block.size() > (1 << 20) || i == count) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      bytes += static_cast<std::int64_t>(block.size());
      block.clear();
    }
  }
  return bytes;
}

}  // namespace recipe::bench
