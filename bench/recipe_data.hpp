#pragma once

// Generated benchmark data: a full item data file of 10000 items (position n holds ID n) and client
// recipe sources of realistic lines (1 to 6 materials, 0 to 3 npc fees, a few unknown IDs, about
// 170 bytes a line). The same seed always gives the same bytes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace recipe::bench {

std::string ItemFile();

// One client recipe line with its CR LF.
std::string RecipeLine(std::uint64_t& state, std::int64_t number);

// Writes a source of count recipes; returns its size in bytes.
std::int64_t WriteSource(const std::filesystem::path& path, std::int64_t count);

}  // namespace recipe::bench
