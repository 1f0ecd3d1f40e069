#include "engine/line_buffer.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace recipe {

void LineBuffer::Append(std::string_view lines) {
  if (size_ + lines.size() > capacity_) Grow(lines.size());
  std::copy(lines.begin(), lines.end(), bytes_.get() + size_);
  size_ += lines.size();
}

void LineBuffer::Grow(std::size_t more) {
  const std::size_t capacity = std::max({capacity_ * 2, size_ + more, std::size_t{64} << 10});
  auto bytes = std::unique_ptr<char[]>(new char[capacity]);
  if (size_ != 0) std::memcpy(bytes.get(), bytes_.get(), size_);
  bytes_ = std::move(bytes);
  capacity_ = capacity;
}

}  // namespace recipe
