#include "cli/console.hpp"

#include "engine/text.hpp"

namespace recipe::cli {

void AppendShown(std::u32string& out, std::u32string_view text, bool escape) {
  if (!escape) {
    out.append(text);
    return;
  }
  for (const char32_t c : text) {
    if (CodePage::IsRawByte(c)) {
      // A byte that is no character: to a terminal of another code page it may be a control.
      AppendByteCode(out, static_cast<unsigned>(c - CodePage::kRawByteBase));
      continue;
    }
    AppendShownCharacter(out, c);
  }
}

std::string ShownBytes(const CodePage& code_page, std::u32string_view text) {
  std::string bytes;
  if (code_page.TryEncode(text, bytes)) return bytes;
  for (const char32_t c : text) {
    if (!code_page.TryEncode(std::u32string_view(&c, 1), bytes)) bytes += '?';
  }
  return bytes;
}

}  // namespace recipe::cli
