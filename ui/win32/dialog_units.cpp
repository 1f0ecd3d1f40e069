/*
 * Gets the message font for a resolution, measures a font's base units and scales dialog units to
 * pixels by them.
 */
#include "ui/win32/dialog_units.hpp"

namespace recipe::ui::win32 {

HFONT CreateMessageFont(int dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0,
                                    static_cast<UINT>(dpi))) {
    return nullptr;
  }
  return ::CreateFontIndirectW(&metrics.lfMessageFont);
}

SIZE DialogBaseUnits(HWND window, HFONT font) {
  constexpr wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  HDC const dc = ::GetDC(window);
  // The measurements apply to the font selected in the device context; the previous one goes back
  // before the context is released.
  HGDIOBJ const previous =
      ::SelectObject(dc, font != nullptr ? font : ::GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  // If the 52 letters are 340 pixels wide, 340 / 26 gives 13, twice the average, and (13 + 1) / 2
  // gives 7.
  SIZE letters{};
  ::GetTextExtentPoint32W(dc, kLetters, 52, &letters);
  ::SelectObject(dc, previous);
  ::ReleaseDC(window, dc);
  // The average width rounded to the nearest pixel.
  return {(letters.cx / 26 + 1) / 2, metrics.tmHeight};
}

RECT DialogUnitsToPixels(const RECT& units, SIZE base_units) {
  return {::MulDiv(units.left, base_units.cx, 4), ::MulDiv(units.top, base_units.cy, 8),
          ::MulDiv(units.right, base_units.cx, 4), ::MulDiv(units.bottom, base_units.cy, 8)};
}

}  // namespace recipe::ui::win32
