#include "engine/engine_error.hpp"

#include <utility>

namespace recipe {

EngineError::EngineError(std::u32string message) : message_(std::move(message)) {}

const char* EngineError::what() const noexcept { return "recipe conversion error"; }

FileError::FileError(FileOperation operation, std::u32string path, std::u32string reason)
    : operation_(operation), path_(std::move(path)), reason_(std::move(reason)) {}

std::u32string FileError::BoxText() const {
  const char32_t* verb = U"Cannot open ";
  if (operation_ == FileOperation::kRead) verb = U"Cannot read ";
  if (operation_ == FileOperation::kWrite) verb = U"Cannot write ";
  return verb + path_ + U": " + reason_;
}

const char* FileError::what() const noexcept { return "recipe file error"; }

}  // namespace recipe
