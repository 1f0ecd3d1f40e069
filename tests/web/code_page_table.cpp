// Writes what the native build decodes each byte and each pair of bytes to in a code page, as the
// page's double-byte table holds it (256 single bytes, then 256 * 256 pairs, lead byte first; one
// little-endian 32-bit character each, 0xFFFFFFFF for none), so that the page's test can check
// the table it builds with the browser's decoder against it. Usage: code_page_table NAME > FILE

#include "engine/code_page.hpp"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// The one character that bytes decode to, or none.
std::uint32_t OneCharacter(const recipe::CodePage& page, const std::string& bytes) {
  const std::u32string text = page.Decode(bytes);
  return text.size() == 1 && !recipe::CodePage::IsRawByte(text[0])
             ? static_cast<std::uint32_t>(text[0])
             : 0xFFFFFFFF;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: code_page_table NAME > FILE\n");
    return 2;
  }
  const std::optional<recipe::CodePage> page = recipe::CodePage::Named(argv[1]);
  if (!page) {
    std::fprintf(stderr, "code_page_table: no code page %s\n", argv[1]);
    return 1;
  }
  std::vector<std::uint32_t> table;
  for (int b = 0; b < 256; ++b) table.push_back(OneCharacter(*page, std::string(1, char(b))));
  for (int lead = 0; lead < 256; ++lead) {
    for (int trail = 0; trail < 256; ++trail) {
      table.push_back(
          lead < 0x80 ? 0xFFFFFFFF
                      : OneCharacter(*page, {static_cast<char>(lead), static_cast<char>(trail)}));
    }
  }
  std::string bytes;
  for (const std::uint32_t c : table) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(c >> shift));
  }
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
}
