/*
 * Turns a severity into MessageBoxW flags and shows the message with them.
 */
#include "ui/win32/message_boxes.hpp"

#include "ui/win32/wide_text.hpp"

namespace recipe::ui::win32 {

UINT MessageBoxType(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return MB_OK | MB_ICONERROR;
    case Severity::kWarning:
      return MB_OK | MB_ICONWARNING;
    case Severity::kInformation:
      return MB_OK | MB_ICONINFORMATION;
  }
  // Reached only by a value outside the three cases; the box then has no icon.
  return MB_OK;
}

void SystemMessageBoxes::ShowMessage(HWND owner, const Message& message) {
  ::MessageBoxW(owner, ToWide(message.text).c_str(), ToWide(message.title).c_str(),
                MessageBoxType(message.severity));
}

}  // namespace recipe::ui::win32
