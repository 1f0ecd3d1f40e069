#pragma once

// Between the engine's text (std::u32string, one Unicode code point per element) and Qt's QString.

#include <QString>
#include <string>
#include <string_view>

namespace recipe::ui {

inline QString ToQString(std::u32string_view text) {
  return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::u32string ToU32String(const QString& text) { return text.toStdU32String(); }

}  // namespace recipe::ui
