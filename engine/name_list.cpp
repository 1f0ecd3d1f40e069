#include "engine/name_list.hpp"

namespace recipe {

void NameList::Add(std::wstring_view name) {
  chars_.append(name);
  ends_.push_back(chars_.size());
}

void NameList::Append(const NameList& other) {
  const std::size_t base = chars_.size();
  chars_.append(other.chars_);
  ends_.reserve(ends_.size() + other.ends_.size());
  for (const std::size_t end : other.ends_) ends_.push_back(base + end);
}

std::wstring_view NameList::At(std::size_t index) const {
  const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
  return std::wstring_view(chars_).substr(begin, ends_[index] - begin);
}

std::size_t NameList::MemoryBytes() const {
  return chars_.capacity() * sizeof(wchar_t) + ends_.capacity() * sizeof(std::size_t);
}

}  // namespace recipe
