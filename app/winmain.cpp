// The converter's start-up on Windows: the item table that lives as long as the program, the one
// window, and the message loop, which hands every message to the dialog manager first so that Tab
// and the access keys work.

#include "engine/item_table.hpp"
#include "ui/win32/form1.hpp"
#include "ui/win32/message_loop.hpp"
#include "ui/win32/win32_api.hpp"

#include <memory>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show_command) {
  const auto table = std::make_unique<recipe::ItemTable>();
  recipe::ui::win32::Form1 window(*table);
  if (window.Handle() == nullptr) return 1;
  window.Show(show_command);
  return recipe::ui::win32::RunMessageLoop(window.Handle());
}
