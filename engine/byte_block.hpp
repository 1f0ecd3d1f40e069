#pragma once

// A block of bytes on the heap whose first `size` are in use; the rest is room, never read, so it
// is not filled when the block is made. The bytes stay where they are for the block's life. A
// block moved from is left empty, with no room; a copy holds the bytes in use in storage of its
// own, with the same room.

#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

namespace recipe {

struct ByteBlock {
  ByteBlock() = default;
  explicit ByteBlock(std::size_t room) : bytes(new char[room]), capacity(room) {}
  ByteBlock(const ByteBlock& other) : ByteBlock(other.capacity) {
    if (other.size != 0) std::memcpy(bytes.get(), other.bytes.get(), other.size);
    size = other.size;
  }
  ByteBlock(ByteBlock&& other) noexcept
      : bytes(std::move(other.bytes)),
        size(std::exchange(other.size, 0)),
        capacity(std::exchange(other.capacity, 0)) {}
  ByteBlock& operator=(const ByteBlock& other) { return *this = ByteBlock(other); }
  ByteBlock& operator=(ByteBlock&& other) noexcept {
    bytes = std::move(other.bytes);
    size = std::exchange(other.size, 0);
    capacity = std::exchange(other.capacity, 0);
    return *this;
  }
  ~ByteBlock() = default;

  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  std::size_t capacity = 0;
};

}  // namespace recipe
