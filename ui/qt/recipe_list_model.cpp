/*
 * Feeds a view from a NameList the model does not own. The view sees the list's growth only
 * through Added(): until then rowCount() reports the old count.
 */
#include "ui/qt/recipe_list_model.hpp"

#include <limits>

namespace recipe::ui {

namespace {

// A view counts rows in int: the list shows at most this many, while its count stays right.
constexpr std::size_t kMaxRows = std::numeric_limits<int>::max();

int Shown(std::size_t names) { return static_cast<int>(names < kMaxRows ? names : kMaxRows); }

}  // namespace

int RecipeListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Shown(count_);
}

QVariant RecipeListModel::data(const QModelIndex& index, int role) const {
  // Before the first Added() the row count is 0, so this check also keeps names_ from being used
  // while null.
  if (!index.isValid() || role != Qt::DisplayRole || index.row() >= rowCount()) return {};
  const std::string_view name = names_->Utf8At(static_cast<std::size_t>(index.row()));
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

void RecipeListModel::Added(const NameList& list) {
  const int shown_before = rowCount();
  const int shown_after = Shown(list.Size());
  if (shown_after == shown_before) {
    names_ = &list;
    count_ = list.Size();
    return;
  }
  // Both ends are inclusive: growing from 3 names to 5 inserts rows 3 to 4.
  beginInsertRows(QModelIndex(), shown_before, shown_after - 1);
  names_ = &list;
  count_ = list.Size();
  endInsertRows();
}

}  // namespace recipe::ui
