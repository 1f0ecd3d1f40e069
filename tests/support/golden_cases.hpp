#pragma once

// What the runners of golden case folders share: finding the case folders, copying a case's input
// files into a working folder, telling what a run left behind, and comparing an output with its
// expected file line by line, where {time} in an expected line matches the time of day and a line
// ending in {reason} matches any non-empty reason there. tests/golden/golden_tests.cpp describes a
// case folder.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace recipe::test {

// The files a case may put into the working folder, the run's three default paths.
inline constexpr const char* kCaseInputs[] = {"item_pch.txt", "recipe_client.txt", "recipe.txt"};

// The case folders under root, sorted; {"."} when root holds expected/ and is a case itself.
std::vector<std::string> CaseNames(const std::filesystem::path& root);

// A case's name as a test name: letters, digits and "_"; the root's own name for ".".
std::string CaseTestName(const std::filesystem::path& root, const std::string& name);

// The text without blanks and line ends at either end, as a case's small settings files are read.
std::string Trimmed(std::string text);

// Copies the case's input files into work; returns the names copied.
std::set<std::string> CopyCaseInputs(const std::filesystem::path& case_folder,
                                     const std::filesystem::path& work);

// A line for each file in work that is neither placed nor one of the outputs.
std::string LeftBehind(const std::filesystem::path& work, const std::set<std::string>& placed,
                       const std::set<std::string>& outputs);

// Does the actual line match the expected one, where {time} and {reason} stand for one or more
// characters of a line?
bool LineMatches(std::string_view pattern, std::string_view actual);

// Empty when the texts match line by line (with the holes when with_holes), else a report of the
// first line that differs, its control characters made visible.
std::string CompareLines(const std::string& what, const std::string& expected,
                         const std::string& actual, bool with_holes);

// The same for whole files: a report when actual exists and expected does not, or the other way
// round, else CompareLines of their bytes; named by actual's file name.
std::string CompareFiles(const std::filesystem::path& expected, const std::filesystem::path& actual,
                         bool with_holes);

}  // namespace recipe::test
