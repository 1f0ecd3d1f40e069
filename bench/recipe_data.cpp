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

std::string ItemFile() {
  std::string items;
  for (int i = 1; i <= 10000; ++i)
    Put(items, "[", kWords[i % 8], "_", kKinds[i % 7], "_", i, "]\t=\t", i, "\r\n");
  return items;
}

std::string RecipeLine(std::uint64_t& state, std::int64_t number) {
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

std::int64_t WriteSource(const std::filesystem::path& path, std::int64_t count) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  std::int64_t bytes = 0;
  std::string block;
  for (std::int64_t i = 1; i <= count; ++i) {
    block += RecipeLine(state, i);
    if (block.size() > (1 << 20) || i == count) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      bytes += static_cast<std::int64_t>(block.size());
      block.clear();
    }
  }
  return bytes;
}

}  // namespace recipe::bench
