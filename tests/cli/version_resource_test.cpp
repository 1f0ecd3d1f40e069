// Both Windows programs carry a version resource, which Explorer shows in a file's properties and
// installers read: its own file name and description, and the build's version.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace recipe {
namespace {

// The string of that name in the version resource's US English block, or "(none)".
std::wstring VersionString(const std::vector<char>& resource, const wchar_t* name) {
  void* value = nullptr;
  UINT units = 0;
  const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  if (!::VerQueryValueW(resource.data(), path.c_str(), &value, &units) || units == 0) {
    return L"(none)";
  }
  return static_cast<const wchar_t*>(value);
}

TEST(VersionResource, NamesEachProgramAndTheVersion) {
  const std::wstring version = std::filesystem::path(RECIPE_VERSION_TEXT).wstring();
  const struct {
    const char* program;
    const wchar_t* name;
    const wchar_t* description;
  } rows[] = {
      {RECIPE_CONVERTER, L"recipe-converter", L"Tarvek's C2 Recipe converter"},
      {RECIPE_CONVERT, L"recipe-convert", L"Tarvek's C2 Recipe converter for the command line"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.program);
    const std::wstring file = std::filesystem::absolute(row.program).wstring();
    const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), nullptr);
    ASSERT_GT(size, 0U) << "no version resource";
    std::vector<char> resource(size);
    ASSERT_TRUE(::GetFileVersionInfoW(file.c_str(), 0, size, resource.data()));

    EXPECT_EQ(VersionString(resource, L"ProductName"), L"Tarvek Recipe Converter");
    EXPECT_EQ(VersionString(resource, L"ProductVersion"), version);
    EXPECT_EQ(VersionString(resource, L"FileVersion"), version);
    EXPECT_EQ(VersionString(resource, L"InternalName"), row.name);
    EXPECT_EQ(VersionString(resource, L"OriginalFilename"), std::wstring(row.name) + L".exe");
    EXPECT_EQ(VersionString(resource, L"FileDescription"), row.description);
  }
}

}  // namespace
}  // namespace recipe
