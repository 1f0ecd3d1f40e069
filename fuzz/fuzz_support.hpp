#pragma once

// What the fuzz targets share: the locale they run in, and a folder of their own for the files
// they write, removed when the fuzzer exits.

#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace recipe::fuzz {

inline const std::filesystem::path& WorkFolder() {
  static const std::filesystem::path folder = [] {
    char name[] = "/tmp/recipe-fuzz-XXXXXX";
    if (::mkdtemp(name) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(WorkFolder(), ignored);
    });
    return std::filesystem::path(name);
  }();
  return folder;
}

inline void StartUp() {
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) std::abort();
  WorkFolder();
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace recipe::fuzz
