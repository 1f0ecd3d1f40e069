#pragma once

// Generated benchmark data: a full item data file of 10000 items (position n holds ID n) and client
// recipe sources of realistic lines (1 to 6 materials, 0 to 3 npc fees, a few unknown IDs, about
// 196 bytes a line). Plain data is ASCII and every line converts. Mixed data is what real files
// hold: one name in 12 (recipes and items alike) has non-ASCII UTF-8 text, one line in 35 cannot
// be converted (a field that is no number, a missing TAB, a missing bracket), one in 100 is blank,
// and IDs are often unknown, negative or outside the table, lists often empty. The same seed
// always gives the same bytes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace recipe::bench {

enum class DataKind { kPlain, kMixed };

std::string ItemFile(DataKind kind = DataKind::kPlain);

// One client recipe line with its CR LF (a mixed source's blank lines come as their own line).
std::string RecipeLine(std::uint64_t& state, std::int64_t number, DataKind kind = DataKind::kPlain);

// Writes a source of count recipes; returns its size in bytes.
std::int64_t WriteSource(const std::filesystem::path& path, std::int64_t count,
                         DataKind kind = DataKind::kPlain);

}  // namespace recipe::bench
