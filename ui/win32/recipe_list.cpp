#include "ui/win32/recipe_list.hpp"

#include <algorithm>
#include <limits>
#include <string>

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

void RecipeList::Show(const NameList* names) {
  names_ = names;
  // Only rows in view are drawn again; the scroll position stays.
  ListView_SetItemCountEx(view_, Shown(names_ != nullptr ? names_->Size() : 0),
                          LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
  FitColumn(dpi_);
}

void RecipeList::GetDispInfo(NMLVDISPINFOW& info) const {
  LVITEMW& item = info.item;
  if ((item.mask & LVIF_TEXT) == 0 || item.pszText == nullptr || item.cchTextMax <= 0) return;
  item.pszText[0] = L'\0';
  if (names_ == nullptr || item.iItem < 0 ||
      static_cast<std::size_t>(item.iItem) >= names_->Size()) {
    return;
  }
  const std::string_view name = names_->Utf8At(static_cast<std::size_t>(item.iItem));
  const int bytes = static_cast<int>(name.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, name.data(), bytes, nullptr, 0);
  if (length <= 0) return;
  std::wstring whole(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, name.data(), bytes, whole.data(), length);
  // A name longer than the view's buffer is shown cut, as the view would cut it anyway, but never
  // between the two halves of a character.
  std::size_t units = std::min(whole.size(), static_cast<std::size_t>(item.cchTextMax - 1));
  if (units < whole.size() && units > 0 && whole[units - 1] >= 0xD800 &&
      whole[units - 1] <= 0xDBFF) {
    --units;
  }
  whole.copy(item.pszText, units);
  item.pszText[units] = L'\0';
}

}  // namespace recipe::ui::win32
