#include "engine/engine_error.hpp"

#include <utility>

namespace recipe {

EngineError::EngineError(std::wstring message) : message_(std::move(message)) {}

const char* EngineError::what() const noexcept { return "recipe conversion error"; }

FileError::FileError(FileOperation operation, std::wstring path, std::wstring reason)
    : operation_(operation), path_(std::move(path)), reason_(std::move(reason)) {}

std::wstring FileError::BoxText() const {
  const wchar_t* verb = L"Cannot open ";
  if (operation_ == FileOperation::kRead) verb = L"Cannot read ";
  if (operation_ == FileOperation::kWrite) verb = L"Cannot write ";
  return verb + path_ + L": " + reason_;
}

const char* FileError::what() const noexcept { return "recipe file error"; }

}  // namespace recipe
