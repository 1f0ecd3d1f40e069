#pragma once

// A block of plain items on the heap whose first `size` are in use; the rest is room, never read,
// so it is not filled when the block is made. The items stay where they are for the block's life.
// A block moved from is left empty, with no room; a copy holds the items in use in storage of its
// own, with the same room.

#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

namespace recipe {

template <typename T>
struct Block {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

  Block() = default;
  explicit Block(std::size_t room) : items(new T[room]), capacity(room) {}
  Block(const Block& other) : Block(other.capacity) {
    if (other.size != 0) std::memcpy(items.get(), other.items.get(), other.size * sizeof(T));
    size = other.size;
  }
  Block(Block&& other) noexcept
      : items(std::move(other.items)),
        size(std::exchange(other.size, 0)),
        capacity(std::exchange(other.capacity, 0)) {}
  Block& operator=(const Block& other) { return *this = Block(other); }
  Block& operator=(Block&& other) noexcept {
    items = std::move(other.items);
    size = std::exchange(other.size, 0);
    capacity = std::exchange(other.capacity, 0);
    return *this;
  }
  ~Block() = default;

  std::unique_ptr<T[]> items;
  std::size_t size = 0;
  std::size_t capacity = 0;
};

using ByteBlock = Block<char>;

}  // namespace recipe
