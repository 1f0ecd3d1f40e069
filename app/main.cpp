// The converter's start-up: the application, the item table that lives as long as the program,
// and the one window.

#include "engine/item_table.hpp"
#include "ui/qt/form1.hpp"

#include <QApplication>
#include <memory>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const auto table = std::make_unique<recipe::ItemTable>();
  recipe::ui::Form1 window(*table);
  window.show();
  return QApplication::exec();
}
