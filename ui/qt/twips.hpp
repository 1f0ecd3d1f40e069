#pragma once

// The window's layout is given in twips (1/1440 inch). At 96 dots per inch 15 twips make one pixel;
// Qt's device-independent pixels are such pixels, and Qt scales them for high-DPI screens itself.
// This is the one place that converts.

#include "ui/form1_layout.hpp"

#include <QRect>
#include <QSize>

namespace recipe::ui {

constexpr int Twips(int twips) { return twips / kTwipsPerPixelAt96Dpi; }

inline QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(Twips(left), Twips(top), Twips(width), Twips(height));
}

inline QSize TwipsSize(int width, int height) { return QSize(Twips(width), Twips(height)); }

}  // namespace recipe::ui
