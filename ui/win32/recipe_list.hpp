#pragma once

// LSTRecipes: the names of the converted recipes in a virtual list view (LVS_OWNERDATA). It shows
// the session's compact NameList, so millions of names cost a few bytes each, and the view asks for
// the text of a row only when it draws it or a screen reader reads it: no per-row allocation, a
// row's UTF-16 is written straight into the view's buffer. A run's names arrive in one batch: one
// new item count, however many there are.

#include "engine/name_list.hpp"
#include "ui/win32/win32_api.hpp"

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

  // Shows names, which live as long as the list shows them; null shows none. Call it again when
  // the names have grown.
  void Show(const NameList* names);

  // Answers LVN_GETDISPINFOW for this view.
  void GetDispInfo(NMLVDISPINFOW& info) const;

 private:
  HWND view_ = nullptr;
  int dpi_ = USER_DEFAULT_SCREEN_DPI;
  const NameList* names_ = nullptr;
};

}  // namespace recipe::ui::win32
