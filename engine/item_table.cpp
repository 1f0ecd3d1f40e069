#include "engine/item_table.hpp"

#include "engine/code_page.hpp"
#include "engine/engine_error.hpp"
#include "engine/files.hpp"
#include "engine/run_host.hpp"
#include "engine/text.hpp"

#include <vector>

namespace recipe {
namespace {

std::size_t Slot(int position) { return static_cast<std::size_t>(position); }

constexpr wchar_t kTableFull[] = L"the item table holds at most 10000 items";

void AppendItemProblem(std::wstring& problems, std::int64_t line, std::wstring_view reason) {
  problems += L"Item line ";
  AppendNumber(problems, line);
  problems += L" not loaded: ";
  problems += reason;
  problems += L"\r\n";
}

}  // namespace

ItemTable::ItemTable() = default;

void ItemTable::BeginLoad() {
  item_count_ = 0;
  first_position_.fill(0);
}

int ItemTable::NextPosition() {
  if (item_count_ >= kMaxItems) throw EngineError(kTableFull);
  return ++item_count_;
}

void ItemTable::StoreItem(std::wstring_view item, int position) {
  const TextPosition p = FindText(2, item, L']');
  if (p == 0) throw EngineError(L"no \"]\" after the \"[\" in " + Quoted(item));
  // The three characters after the "]" are skipped unread; the ID starts at the fourth.
  const std::wstring_view id_text = TextFrom(item, p + 4);
  const std::wstring_view name = TextFrom(item, 2, p - 2);
  const std::int16_t id = ToInt16(id_text, L"ID");
  item_names_[Slot(position)].assign(name);
  item_ids_[Slot(position)] = id;
  stored_[Slot(position)] = true;
  std::uint16_t& first = first_position_[static_cast<std::size_t>(id + kIdOffset)];
  if (first == 0) first = static_cast<std::uint16_t>(position);
}

void ItemTable::ClearSlot(int position) {
  item_names_[Slot(position)].clear();
  item_ids_[Slot(position)] = 0;
  stored_[Slot(position)] = false;
}

void ItemTable::LogNoName(std::int32_t id, std::wstring_view recipe_name, std::wstring& log) {
  log += L"No name for item #";
  AppendNumber(log, id);
  log += L" (";
  log += recipe_name;
  log += L")\r\n";
}

void ItemTable::FindItemName(std::int32_t id, std::wstring_view recipe_name, std::wstring& log,
                             std::wstring& name) const {
  const int position = FirstPosition(id);
  if (position != 0) {
    name = item_names_[Slot(position)];
  } else {
    name.clear();
  }
  if (name.empty()) {
    LogNoName(id, recipe_name, log);
    name = L"NONAME";
    AppendNumber(name, id);
  }
}

std::wstring ItemTable::FindItemName(std::int32_t id, std::wstring_view recipe_name,
                                     std::wstring& log) const {
  std::wstring name;
  FindItemName(id, recipe_name, log, name);
  return name;
}

void ItemTable::FailPosition(std::int32_t position) {
  throw EngineError(L"position " + NumberText(position) + L" is outside the item table");
}

EncodedItemNames::EncodedItemNames(const ItemTable& table, const CodePage& code_page)
    : code_page_name_(code_page.Name()), by_position_(kItemSlots), by_id_(2 * kIdOffset) {
  for (int position = 0; position < kItemSlots; ++position) {
    const std::size_t offset = bytes_.size();
    if (code_page.TryEncode(table.ItemNameAt(position), bytes_)) {
      by_position_[Slot(position)] = {static_cast<std::uint32_t>(offset),
                                      static_cast<std::int32_t>(bytes_.size() - offset)};
    }
  }
  for (std::int32_t id = -kIdOffset; id < kIdOffset; ++id) {
    const int position = table.FirstPosition(id);
    by_id_[static_cast<std::size_t>(id + kIdOffset)] =
        position != 0 ? by_position_[Slot(position)] : Span{0, kNoItem};
  }
}

LoadOutcome LoadItems(RunHost& host, ItemTable& table, const CodePage& code_page,
                      FileSystem& files) {
  const std::wstring path = host.DataFilePath();
  if (!FileExists(path, code_page)) {
    host.ShowMessage(kNotFoundText, kErrorTitle, MessageStyle::kCritical);
    return LoadOutcome::kNotFound;
  }
  std::wstring problems;
  try {
    InputFile file = InputFile::Open(path, code_page, files);
    table.BeginLoad();
    // Empty items take a position only when a non-empty one follows: blank lines at the very end
    // of the file are ignored. More than the table can hold never needs remembering.
    std::vector<std::int64_t> empty_lines;
    bool full = false;
    // Gives the item the next position; false once the table is full.
    auto place = [&](std::wstring_view item, std::int64_t line) {
      if (table.ItemCount() == kMaxItems) {
        AppendItemProblem(problems, line, kTableFull);
        return false;
      }
      const int position = table.NextPosition();
      try {
        std::wstring_view from = item;
        if (TextLeft(item, 1) != L"[") {
          const TextPosition bracket = FindText(2, item, L'[');
          if (bracket == 0) {
            throw EngineError(item.empty() ? std::wstring(L"the item is empty")
                                           : L"no \"[\" in " + Quoted(item));
          }
          from = TextFrom(item, bracket);
        }
        table.StoreItem(from, position);
      } catch (const EngineError& error) {
        table.ClearSlot(position);
        AppendItemProblem(problems, line, error.Message());
      }
      return true;
    };
    while (!full && !file.AtEnd()) {
      const std::wstring_view item = ReadItem(file);
      if (item.empty()) {
        if (empty_lines.size() <= static_cast<std::size_t>(kMaxItems)) {
          empty_lines.push_back(file.ItemLine());
        }
        continue;
      }
      for (const std::int64_t line : empty_lines) {
        if (!place(std::wstring_view(), line)) {
          full = true;
          break;
        }
      }
      empty_lines.clear();
      if (!full) full = !place(item, file.ItemLine());
    }
    file.Close();
  } catch (const FileError& error) {
    host.ShowMessage(error.BoxText(), kErrorTitle, MessageStyle::kCritical);
    return LoadOutcome::kFailed;
  }
  std::wstring log = NumberText(table.ItemCount()) + L" Items read.\r\n";
  log += problems;
  host.ReplaceLog(log);
  return LoadOutcome::kLoaded;
}

}  // namespace recipe
