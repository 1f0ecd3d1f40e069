#include "cli/console.hpp"

namespace recipe::cli {

std::string ShownBytes(const CodePage& code_page, std::u32string_view text) {
  std::string bytes;
  if (code_page.TryEncode(text, bytes)) return bytes;
  for (const char32_t c : text) {
    if (!code_page.TryEncode(std::u32string_view(&c, 1), bytes)) bytes += '?';
  }
  return bytes;
}

}  // namespace recipe::cli
