#pragma once

// LSTRecipes: the names of the converted recipes in a virtual list view (LVS_OWNERDATA). The list
// keeps the engine's compact NameList, so millions of names cost a few bytes each, and the view
// asks for the text of a row only when it draws it or a screen reader reads it: no per-row
// allocation, a row's UTF-16 is written straight into the view's buffer. A run's names arrive in
// one batch: one new item count, however many there are.

#include "engine/name_list.hpp"
#include "ui/win32/win32_api.hpp"

#include <cstdint>

namespace recipe::ui::win32 {

class RecipeList {
 public:
  // The list view's window style; the window creates the control and hands it over.
  static constexpr DWORD kStyle =
      LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS;

  // Takes the created list view: adds its one column.
  void Attach(HWND view);
  // Makes the column as wide as the view less a vertical scroll bar, at the view's resolution.
  void FitColumn(int dpi);

  // Adds the names at the end, in their order.
  void Append(NameList&& names);
  std::int64_t Count() const { return static_cast<std::int64_t>(names_.Size()); }

  // Answers LVN_GETDISPINFOW for this view.
  void GetDispInfo(NMLVDISPINFOW& info) const;

 private:
  HWND view_ = nullptr;
  int dpi_ = USER_DEFAULT_SCREEN_DPI;
  NameList names_;
};

}  // namespace recipe::ui::win32
