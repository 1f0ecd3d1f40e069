#pragma once

// What the fuzz targets share: the locale they run in, a folder of their own for the files they
// write, whole-file reads and writes, and their checks.

#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace recipe::fuzz {

// A new folder in the working directory, made when first asked for. fuzz/run starts the targets in
// a scratch folder of the build and removes it afterwards, since libFuzzer may leave without
// running exit handlers.
inline const std::filesystem::path& WorkFolder() {
  static const std::filesystem::path folder = [] {
    std::string name = (std::filesystem::current_path() / "fuzz-work-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) std::abort();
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

// A check of a fuzz target: a failed one is a finding.
inline void Require(bool holds) {
  if (!holds) std::abort();
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace recipe::fuzz
