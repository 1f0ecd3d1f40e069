#pragma once

// The system's message font at a monitor's resolution, which the windows draw every control in,
// and the dialog units measured in that font: a quarter of its average character width across and
// an eighth of its height down, as the dialog manager lays out a dialog template. A window laid
// out in dialog units keeps its proportions in any font at any resolution.

#include "ui/win32/win32_api.hpp"

namespace recipe::ui::win32 {

// The message font at dpi, or null when the system does not give its metrics; the caller deletes
// it.
HFONT CreateMessageFont(int dpi);

// The font's average character width and height in pixels, measured as the dialog manager
// measures them (over the 52 letters A to Z and a to z); font null is the default GUI font.
SIZE DialogBaseUnits(HWND window, HFONT font);

// A rectangle in dialog units in pixels, for a font of those base units.
RECT DialogUnitsToPixels(const RECT& units, SIZE base_units);

}  // namespace recipe::ui::win32
