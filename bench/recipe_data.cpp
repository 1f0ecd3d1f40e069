#include "bench/recipe_data.hpp"

#include <fstream>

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

std::string ItemFile() {
  std::string items;
  for (int i = 1; i <= 10000; ++i) {
    items += "[";
    items += kWords[i % 8];
    items += "_";
    items += kKinds[i % 7];
    items += "_" + std::to_string(i) + "]\t=\t" + std::to_string(i) + "\r\n";
  }
  return items;
}

std::string RecipeLine(std::uint64_t& state, std::int64_t number) {
  // One ID in 50 is unknown: above the table's IDs and slots.
  auto id = [&] {
    return Between(state, 0, 49) == 0 ? Between(state, 10001, 30000) : Between(state, 1, 10000);
  };
  std::string line = "[mk_" + std::string(kKinds[number % 7]) + "_" + std::to_string(number) + "]";
  line += "\trecipe_id=" + std::to_string(number);
  line += "\titem_id=" + std::to_string(Between(state, 1, 10000));
  line += "\tlevel=" + std::to_string(Between(state, 1, 9));
  line += "\tmaterial={";
  const int materials = Between(state, 1, 6);
  for (int i = 0; i < materials; ++i) {
    if (i > 0) line += ";";
    line += "[" + std::to_string(id()) + "(" + std::to_string(Between(state, 1, 20)) + ")]";
  }
  line += "}\tproduct_id=" + std::to_string(Between(state, 1, 10000));
  line += "\tproduct_count=" + std::to_string(Between(state, 1, 3));
  line += "\tnpc_fee={";
  const int fees = Between(state, 0, 3);
  for (int i = 0; i < fees; ++i) {
    if (i > 0) line += ";";
    line += "[" + std::to_string(Between(state, 1, 10000)) + "(" +
            std::to_string(Between(state, 10, 9999)) + ")]";
  }
  line += "}\tmp_consume=" + std::to_string(Between(state, 0, 200));
  line += "\tsuccess_rate=" + std::to_string(Between(state, 50, 100)) + "\t\r\n";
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
