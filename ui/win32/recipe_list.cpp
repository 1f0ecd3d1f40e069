#include "ui/win32/recipe_list.hpp"

#include <limits>
#include <string>
#include <utility>

namespace recipe::ui::win32 {
namespace {

// A list view counts rows in int: the list shows at most this many, while its count stays right.
constexpr std::size_t kMaxRows = std::numeric_limits<int>::max();

int Shown(std::size_t names) { return static_cast<int>(names < kMaxRows ? names : kMaxRows); }

}  // namespace

void RecipeList::Attach(HWND view) {
  view_ = view;
  ListView_SetExtendedListViewStyle(view_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  LVCOLUMNW column{};
  column.mask = LVCF_WIDTH;
  column.cx = 100;
  ListView_InsertColumn(view_, 0, &column);
}

void RecipeList::FitColumn(int dpi) {
  dpi_ = dpi;
  RECT client{};
  ::GetClientRect(view_, &client);
  // The scroll bar's width is kept free whether it shows or not, so that the column never needs a
  // horizontal scroll bar.
  const bool scroll_bar_shown = (::GetWindowLongPtrW(view_, GWL_STYLE) & WS_VSCROLL) != 0;
  const int scroll_bar =
      scroll_bar_shown ? 0 : ::GetSystemMetricsForDpi(SM_CXVSCROLL, static_cast<UINT>(dpi));
  const LONG width = client.right - client.left - scroll_bar;
  ListView_SetColumnWidth(view_, 0, width > 0 ? width : 0);
}

void RecipeList::Append(NameList&& names) {
  names_.Append(std::move(names));
  // Only rows in view are drawn again; the scroll position stays.
  ListView_SetItemCountEx(view_, Shown(names_.Size()), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
  FitColumn(dpi_);
}

void RecipeList::GetDispInfo(NMLVDISPINFOW& info) const {
  LVITEMW& item = info.item;
  if ((item.mask & LVIF_TEXT) == 0 || item.pszText == nullptr || item.cchTextMax <= 0) return;
  item.pszText[0] = L'\0';
  if (item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= names_.Size()) return;
  const std::string_view name = names_.Utf8At(static_cast<std::size_t>(item.iItem));
  if (name.empty()) return;
  // A name longer than the view's buffer is cut, as the view would show it cut anyway.
  const int bytes = static_cast<int>(name.size());
  int units =
      ::MultiByteToWideChar(CP_UTF8, 0, name.data(), bytes, item.pszText, item.cchTextMax - 1);
  if (units == 0 && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    // A name longer than the view's buffer is shown cut, as the view would cut it anyway.
    std::wstring whole(
        static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, name.data(), bytes, nullptr, 0)),
        L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, name.data(), bytes, whole.data(),
                          static_cast<int>(whole.size()));
    units = item.cchTextMax - 1;
    whole.copy(item.pszText, static_cast<std::size_t>(units));
  }
  item.pszText[units > 0 ? units : 0] = L'\0';
}

}  // namespace recipe::ui::win32
