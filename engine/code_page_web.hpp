#pragma once

// Code pages in a browser beside the built-in single-byte ones: a double-byte code page is made
// from a table of what each byte and each pair of bytes decodes to, which the program hands in
// before it names the page. The table is the only source of truth: a byte or pair that it does not
// list decodes to its reserved characters, and a character it does not list has no bytes.

#include <cstdint>
#include <string_view>
#include <vector>

namespace recipe {

// What the table holds where a byte or a pair of bytes is no character.
inline constexpr std::uint32_t kNoTableChar = 0xFFFFFFFF;
// 256 entries for the single bytes, then 256 * 256 for the pairs, lead byte first.
inline constexpr std::size_t kDoubleByteTableSize = 256 + 256 * 256;

// Makes CodePage::Named(name) (case ignored) give a code page decoded by this table; false when the
// table has the wrong size. The page is still refused where the reader cannot split it.
bool AddDoubleByteTable(std::string_view name, std::vector<std::uint32_t> table);

}  // namespace recipe
