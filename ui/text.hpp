#pragma once

// Between the engine's text (std::wstring, a character per element) and Qt's QString.

#include <QString>
#include <string>
#include <string_view>

namespace recipe::ui {

inline QString ToQString(std::wstring_view text) {
  return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::wstring ToWString(const QString& text) { return text.toStdWString(); }

}  // namespace recipe::ui
