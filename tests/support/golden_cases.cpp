/*
 * Sets up golden cases for a runner and judges what a run produced. CopyCaseInputs returns the
 * names it copied, which LeftBehind needs later to tell inputs from strays. CompareFiles loads an
 * expected and an actual file and hands them to CompareLines, which splits both and matches them
 * line by line, with or without holes. The checks answer with a report, empty when nothing is
 * wrong.
 */
#include "tests/support/golden_cases.hpp"

#include "tests/support/test_support.hpp"

#include <algorithm>
#include <cctype>

namespace recipe::test {
namespace {

namespace fs = std::filesystem;

// Each line keeps its '\n', so a missing last line end counts as a difference: "a\nb" gives "a\n"
// and "b", but "a\nb\n" gives "a\n" and "b\n". Empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end + 1 - start));
    start = end + 1;
  }
  return lines;
}

// A line as it reads in a report: control characters made visible.
std::string Visible(const std::string& line) {
  std::string shown;
  for (const char c : line) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

std::vector<std::string> CaseNames(const fs::path& root) {
  std::vector<std::string> names;
  std::error_code error;
  if (fs::is_directory(root / "expected", error)) return {"."};
  // A root that cannot be opened gives no names instead of an exception.
  for (const auto& entry : fs::directory_iterator(root, error)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string CaseTestName(const fs::path& root, const std::string& name) {
  std::string test_name =
      name == "." ? fs::absolute(root).lexically_normal().filename().string() : name;
  for (char& c : test_name) {
    // isalnum is undefined for a negative char, hence the cast.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return test_name;
}

std::string Trimmed(std::string text) {
  const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  while (!text.empty() && blank(text.front())) text.erase(text.begin());
  return text;
}

std::set<std::string> CopyCaseInputs(const fs::path& case_folder, const fs::path& work) {
  std::set<std::string> placed;
  for (const char* input : kCaseInputs) {
    if (fs::exists(case_folder / input)) {
      // copy_file without options throws when the target exists, so work must not hold these files
      // yet.
      fs::copy_file(case_folder / input, work / input);
      placed.insert(input);
    }
  }
  return placed;
}

std::string LeftBehind(const fs::path& work, const std::set<std::string>& placed,
                       const std::set<std::string>& outputs) {
  std::string report;
  for (const auto& entry : fs::directory_iterator(work)) {
    const std::string name = entry.path().filename().string();
    if (placed.count(name) == 0 && outputs.count(name) == 0)
      report += "left behind: " + name + "\n";
  }
  return report;
}

bool LineMatches(std::string_view pattern, std::string_view actual) {
  static constexpr std::string_view kHoles[] = {"{time}", "{reason}"};
  for (const std::string_view hole : kHoles) {
    const std::size_t at = pattern.find(hole);
    if (at == std::string_view::npos) continue;
    if (actual.substr(0, at) != pattern.substr(0, at)) return false;
    const std::string_view after = pattern.substr(at + hole.size());
    // The hole takes at least one character, the shortest try first, and the rest is matched
    // recursively. For "at {time}!" and "at 12:30!", at is 3; the tries "1" to "12:3" fail, then
    // end 8 leaves "!", which matches.
    for (std::size_t end = at + 1; end <= actual.size(); ++end) {
      // A hole must not swallow a line end, and every longer try would hold it too.
      if (actual.substr(at, end - at).find_first_of("\r\n") != std::string_view::npos) break;
      if (LineMatches(after, actual.substr(end))) return true;
    }
    return false;
  }
  return pattern == actual;
}

std::string CompareLines(const std::string& what, const std::string& expected,
                         const std::string& actual, bool with_holes) {
  const std::vector<std::string> want = SplitLines(expected);
  const std::vector<std::string> got = SplitLines(actual);
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string* w = i < want.size() ? &want[i] : nullptr;
    const std::string* g = i < got.size() ? &got[i] : nullptr;
    const bool same = w != nullptr && g != nullptr && (with_holes ? LineMatches(*w, *g) : *w == *g);
    if (!same) {
      return what + " differs at line " + std::to_string(i + 1) +
             "\n  expected: " + (w != nullptr ? Visible(*w) : "(no more lines)") +
             "\n  actual:   " + (g != nullptr ? Visible(*g) : "(no more lines)") + "\n";
    }
  }
  return {};
}

std::string CompareFiles(const fs::path& expected, const fs::path& actual, bool with_holes) {
  const std::string name = actual.filename().string();
  const auto want = ReadBytes(expected);
  const auto got = ReadBytes(actual);
  if (!want && got) return name + " exists but must not\n";
  if (want && !got) return name + " was not written\n";
  // Two missing files count as equal.
  return want ? CompareLines(name, *want, *got, with_holes) : std::string();
}

}  // namespace recipe::test
