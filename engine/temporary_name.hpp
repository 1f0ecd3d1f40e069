#pragma once

// The names of this program's temporary files on every system: "." + the destination's name +
// ".converting-" + 12 lower-case hexadecimal digits + ".tmp", beside the destination. A sweep
// removes only files of exactly this naming. Generic over the character type of the system's paths
// (char on POSIX, wchar_t on Windows).

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

namespace recipe {

inline constexpr std::string_view kTemporaryMark = ".converting-";
inline constexpr std::string_view kTemporarySuffix = ".tmp";
inline constexpr std::size_t kTemporaryDigits = 12;

namespace temporary_detail {

template <typename Char>
std::basic_string<Char> Widened(std::string_view ascii) {
  return std::basic_string<Char>(ascii.begin(), ascii.end());
}

}  // namespace temporary_detail

// A new name for a temporary file of the file name in folder (which ends with its separator, or is
// empty for the working folder).
template <typename Char>
std::basic_string<Char> TemporaryName(std::basic_string_view<Char> folder,
                                      std::basic_string_view<Char> name) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device device;
  std::uniform_int_distribution<int> digit(0, 15);
  std::basic_string<Char> path(folder);
  path += static_cast<Char>('.');
  path += name;
  path += temporary_detail::Widened<Char>(kTemporaryMark);
  for (std::size_t i = 0; i < kTemporaryDigits; ++i) {
    path += static_cast<Char>(kDigits[digit(device)]);
  }
  path += temporary_detail::Widened<Char>(kTemporarySuffix);
  return path;
}

// The pattern of every such name of the file name, '*' standing for the digits.
template <typename Char>
std::basic_string<Char> TemporaryPattern(std::basic_string_view<Char> name) {
  std::basic_string<Char> pattern(1, static_cast<Char>('.'));
  pattern += name;
  pattern += temporary_detail::Widened<Char>(kTemporaryMark);
  pattern += static_cast<Char>('*');
  pattern += temporary_detail::Widened<Char>(kTemporarySuffix);
  return pattern;
}

// True when candidate (a name in a folder) is one of this program's temporary names for name.
template <typename Char>
bool IsTemporaryNameFor(std::basic_string_view<Char> candidate, std::basic_string_view<Char> name) {
  const std::size_t length =
      1 + name.size() + kTemporaryMark.size() + kTemporaryDigits + kTemporarySuffix.size();
  if (candidate.size() != length || candidate[0] != static_cast<Char>('.') ||
      candidate.substr(1, name.size()) != name) {
    return false;
  }
  std::basic_string_view<Char> rest = candidate.substr(1 + name.size());
  if (rest.substr(0, kTemporaryMark.size()) != temporary_detail::Widened<Char>(kTemporaryMark)) {
    return false;
  }
  rest.remove_prefix(kTemporaryMark.size());
  for (const Char c : rest.substr(0, kTemporaryDigits)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return rest.substr(kTemporaryDigits) == temporary_detail::Widened<Char>(kTemporarySuffix);
}

}  // namespace recipe
