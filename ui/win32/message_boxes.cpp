#include "ui/win32/message_boxes.hpp"

#include "ui/win32/wide_text.hpp"

namespace recipe::ui::win32 {

static_assert(static_cast<UINT>(MessageStyle::kCritical) == MB_ICONHAND);
static_assert(static_cast<UINT>(MessageStyle::kExclamation) == MB_ICONEXCLAMATION);
static_assert(static_cast<UINT>(MessageStyle::kInformation) == MB_ICONASTERISK);

UINT MessageBoxType(MessageStyle style) { return MB_OK | static_cast<UINT>(style); }

void SystemMessageBoxes::ShowMessage(HWND owner, std::u32string_view text,
                                     std::u32string_view title, MessageStyle style) {
  ::MessageBoxW(owner, ToWide(text).c_str(), ToWide(title).c_str(), MessageBoxType(style));
}

}  // namespace recipe::ui::win32
