#pragma once

// The names of the converted recipes as a list model for LSTRecipes. It shows the session's
// compact NameList, so millions of names cost a few bytes each, and makes a QString only for the
// rows the view asks for. A run's names arrive in one batch: one insertion, however many there
// are.

#include "engine/name_list.hpp"

#include <QAbstractListModel>

namespace recipe::ui {

class RecipeListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // The list has grown at its end. list outlives the model.
  void Added(const NameList& list);

 private:
  const NameList* names_ = nullptr;
  std::size_t count_ = 0;  // the names shown so far
};

}  // namespace recipe::ui
