#pragma once

// The names of the converted recipes as a list model for LSTRecipes. It keeps the engine's compact
// NameList, so millions of names cost a few bytes each, and makes a QString only for the rows the
// view asks for. A run's names arrive in one batch: one insertion, however many there are.

#include "engine/name_list.hpp"

#include <QAbstractListModel>

namespace recipe::ui {

class RecipeListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // Adds the names at the end, in their order.
  void Append(NameList&& names);
  std::int64_t Count() const { return static_cast<std::int64_t>(names_.Size()); }

 private:
  NameList names_;
};

}  // namespace recipe::ui
