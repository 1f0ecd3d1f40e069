#include "engine/line_buffer.hpp"

#include <algorithm>

namespace recipe {

void LineBuffer::Append(std::string_view lines) {
  if (size_ + lines.size() > bytes_.size()) Grow(lines.size());
  std::copy(lines.begin(), lines.end(), bytes_.data() + size_);
  size_ += lines.size();
}

void LineBuffer::Grow(std::size_t more) {
  bytes_.resize(std::max({bytes_.size() * 2, size_ + more, std::size_t{64} << 10}));
}

}  // namespace recipe
