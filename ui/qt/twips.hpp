#pragma once

// The window's layout is given in twips (1/1440 inch). At 96 dots per inch 15 twips make one pixel;
// Qt's device-independent pixels are such pixels, and Qt scales them for high-DPI screens itself.
// The layout was made for text up to 16 pixels high, the room between a label's top and the top of
// the box under it: a larger font scales the whole form by the ratio of its height to that. This
// is the one place that converts.

#include "ui/form1_layout.hpp"

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QSize>
#include <algorithm>

namespace recipe::ui {

// The height of text the layout was made for, in pixels.
inline constexpr int kLayoutTextHeight = 240 / kTwipsPerPixelAt96Dpi;

// The factor the layout is scaled by for text in font: 1 unless its lines are taller than the
// layout was made for.
inline double LayoutScale(const QFont& font) {
  return std::max(1.0, static_cast<double>(QFontMetrics(font).height()) / kLayoutTextHeight);
}

constexpr int Twips(int twips, double scale = 1.0) {
  return static_cast<int>(twips * scale) / kTwipsPerPixelAt96Dpi;
}

inline QRect TwipsRect(int left, int top, int width, int height, double scale = 1.0) {
  return QRect(Twips(left, scale), Twips(top, scale), Twips(width, scale), Twips(height, scale));
}

inline QSize TwipsSize(int width, int height, double scale = 1.0) {
  return QSize(Twips(width, scale), Twips(height, scale));
}

}  // namespace recipe::ui
