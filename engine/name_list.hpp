#pragma once

// A compact, append-only list of recipe names: all characters in one buffer and the end of each
// name in another, so millions of names cost two allocations rather than one each. The run fills
// one list and hands it to the window, which appends it to its own in one batch.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace recipe {

class NameList {
 public:
  void Add(std::wstring_view name);
  void Append(const NameList& other);

  std::size_t Size() const { return ends_.size(); }
  bool Empty() const { return ends_.empty(); }
  // The name at index (0-based); valid until the list next grows.
  std::wstring_view At(std::size_t index) const;
  // The bytes the list holds on the heap.
  std::size_t MemoryBytes() const;

 private:
  std::wstring chars_;
  std::vector<std::size_t> ends_;
};

}  // namespace recipe
