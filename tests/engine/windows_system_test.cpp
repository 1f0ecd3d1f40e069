// What only Windows has: file names in UTF-16 whatever the ANSI code page, backslashes and long
// paths, devices such as NUL, the read-only attribute, and the ANSI code page as the system's.

#include "engine/code_page.hpp"
#include "engine/engine_error.hpp"
#include "engine/files.hpp"
#include "engine/item_table.hpp"
#include "engine/platform.hpp"
#include "tests/support/recording_host.hpp"
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace recipe {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::WriteBytes;

using test::kItems;
using test::kLine;
constexpr char kConverted[] =
    "recipe_begin\t[craft]\t1\tlevel=3\tmaterial={{[oak_plank];4}}\tcatalyst={}\t"
    "product={{[oak_plank];1}}\tnpc_fee={{[trade_coin];5}}\tmp_consume=6\tsuccess_rate=7\t"
    "item_id=2\trecipe_end\r\n";
using test::kOldDestination;

class WindowsRunTest : public testing::Test {
 protected:
  WindowsRunTest() : in_folder_(folder_.path()) {}

  // Runs with these path texts and returns the text of the one box the run ends with.
  std::u32string RunForBox(std::u32string data, std::u32string source, std::u32string dest) {
    test::RecordingHost host;
    host.data_file_path = std::move(data);
    host.source_path = std::move(source);
    host.dest_path = std::move(dest);
    test::Run(host);
    EXPECT_EQ(host.messages.size(), 1U);
    return host.messages.empty() ? U"" : host.messages.back().text;
  }

  test::TempDir folder_;
  test::ScopedWorkingDirectory in_folder_;
};

TEST_F(WindowsRunTest, FileNamesOutsideTheAnsiCodePageWork) {
  // Korean and an emoji: no ANSI code page holds both.
  const fs::path data = fs::path(u8"\uD56D\uBAA9.txt");
  const fs::path source = fs::path(u8"\uB808\uC2DC\uD53C \U0001F373.txt");
  WriteBytes(data, kItems);
  WriteBytes(source, kLine);
  EXPECT_EQ(RunForBox(test::PathText(data), test::PathText(source), U"\uACB0\uACFC.txt"),
            U"Converted 1 Recipes.");
  EXPECT_EQ(ReadBytes(fs::path(u8"\uACB0\uACFC.txt")), kConverted);
}

TEST_F(WindowsRunTest, BackslashesAndLongPathsWork) {
  fs::path deep = "deep";
  while (fs::absolute(deep).native().size() < 300) deep /= std::string(40, 'f');
  fs::create_directories(deep);
  WriteBytes(deep / "item_pch.txt", kItems);
  WriteBytes(deep / "recipe_client.txt", kLine);
  WriteBytes(deep / "recipe.txt", kOldDestination);
  std::u32string back = test::PathText(deep);
  for (char32_t& c : back) {
    if (c == U'/') c = U'\\';
  }
  EXPECT_EQ(RunForBox(back + U"\\item_pch.txt", back + U"/recipe_client.txt",
                      test::PathText(fs::absolute(deep)) + U"\\recipe.txt"),
            U"Converted 1 Recipes.");
  EXPECT_EQ(ReadBytes(deep / "recipe.txt"), kConverted);
  for (const char* name : {"item_pch.txt", "recipe_client.txt", "recipe.txt"}) {
    EXPECT_TRUE(fs::exists(deep / name)) << name;
  }
  // No temporary file is left beside the destination.
  WIN32_FIND_DATAW found{};
  const std::wstring pattern = fs::absolute(deep).wstring() + L"\\.recipe.txt.*";
  const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE);
  if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
}

// A destination of 232 to 240 characters got a temporary file beside it of more than 260 without
// the \\?\ prefix, past what Windows takes in a plain path. Every path the file layer makes itself
// is in the \\?\ form, whatever the length of the path it was given: the destination's full path,
// which the run writes through, and its temporary file.
TEST_F(WindowsRunTest, PathsTheFileLayerMakesAreInTheExtendedFormAtAnyLength) {
  const std::u32string here = test::PathText(fs::current_path());
  ASSERT_LT(here.size(), 200U);
  ASSERT_NE(here.rfind(U"\\\\", 0), 0U) << "the test's folder is on a share";
  // A folder of its own for a destination of that many characters in all: this folder, a
  // separator, the folder's name, a separator and "recipe.txt".
  const auto folder_for = [&](std::size_t length) {
    const std::string name(length - here.size() - 12, 'f');
    fs::create_directory(name);
    return here + U"\\" + test::PathText(name);
  };
  fs::create_directory("sub");
  const std::u32string folder_232 = folder_for(232);
  const std::u32string folder_240 = folder_for(240);
  const std::u32string folder_241 = folder_for(241);
  std::u32string forward_241 = folder_241;
  for (char32_t& c : forward_241) {
    if (c == U'\\') c = U'/';
  }
  const struct {
    const char* name;
    std::u32string given;
    std::u32string made;  // the destination's full path as the layer makes it
    bool local;           // a file can be made there
  } rows[] = {
      {"a bare name", U"recipe.txt", U"\\\\?\\" + here + U"\\recipe.txt", true},
      {"relative, with / and ..", U"sub/../sub/recipe.txt",
       U"\\\\?\\" + here + U"\\sub\\recipe.txt", true},
      {"232 characters", folder_232 + U"\\recipe.txt", U"\\\\?\\" + folder_232 + U"\\recipe.txt",
       true},
      {"240 characters", folder_240 + U"\\recipe.txt", U"\\\\?\\" + folder_240 + U"\\recipe.txt",
       true},
      {"241 characters, with /", forward_241 + U"/recipe.txt",
       U"\\\\?\\" + folder_241 + U"\\recipe.txt", true},
      {"in the \\\\?\\ form already", U"\\\\?\\" + here + U"\\recipe.txt",
       U"\\\\?\\" + here + U"\\recipe.txt", true},
      {"on a share", U"\\\\server\\share\\recipes\\recipe.txt",
       U"\\\\?\\UNC\\server\\share\\recipes\\recipe.txt", false},
      {"on a share, with /", U"//server/share/recipe.txt", U"\\\\?\\UNC\\server\\share\\recipe.txt",
       false},
  };
  FileSystem& files = FileSystem::Real();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::u32string target;
    ASSERT_EQ(files.FollowLinks(row.given, target), 0);
    EXPECT_EQ(target, row.made);
    if (!row.local) continue;
    // Given the path as the user typed it, the temporary file is beside the destination.
    TemporaryFile temp;
    ASSERT_EQ(files.CreateTemporary(row.given, temp), 0);
    const std::u32string folder = row.made.substr(0, row.made.rfind(U'\\') + 1);
    EXPECT_EQ(temp.name.rfind(folder + U".recipe.txt.converting-", 0), 0U)
        << testing::PrintToString(temp.name);
    EXPECT_EQ(temp.name.size(), row.made.size() + 29);
    EXPECT_EQ(files.Close(temp.handle), 0);  // and it is gone
  }
  EXPECT_EQ(std::distance(fs::directory_iterator("sub"), fs::directory_iterator()), 0);

  // What the user is shown names the destination as it was typed.
  WriteBytes("item_pch.txt", kItems);
  WriteBytes("recipe_client.txt", kLine);
  const std::u32string typed = folder_232 + U"/recipe.txt";
  fs::create_directory(fs::path(typed));
  EXPECT_EQ(RunForBox(U"item_pch.txt", U"recipe_client.txt", typed)
                .rfind(U"Cannot write " + typed + U": ", 0),
            0U);
}

TEST_F(WindowsRunTest, FoldersAndDevicesAreNoFiles) {
  WriteBytes("item_pch.txt", kItems);
  WriteBytes("recipe_client.txt", kLine);
  fs::create_directory("folder");
  for (const char32_t* source : {U"folder", U"NUL", U"nul", U"CON"}) {
    SCOPED_TRACE(testing::PrintToString(std::u32string(source)));
    EXPECT_EQ(RunForBox(U"item_pch.txt", source, U"recipe.txt"), U"DataFile not found.");
    EXPECT_EQ(RunForBox(source, U"recipe_client.txt", U"recipe.txt"), U"DataFile not found.");
  }
  EXPECT_EQ(RunForBox(U"item_pch.txt", U"recipe_client.txt", U"NUL"),
            U"Cannot write NUL: not a regular file");
  EXPECT_FALSE(fs::exists("recipe.txt"));
}

TEST_F(WindowsRunTest, ReplacesAnExistingDestinationButNotAReadOnlyOne) {
  WriteBytes("item_pch.txt", kItems);
  WriteBytes("recipe_client.txt", kLine);
  WriteBytes("recipe.txt", kOldDestination);
  EXPECT_EQ(RunForBox(U"item_pch.txt", U"recipe_client.txt", U"recipe.txt"),
            U"Converted 1 Recipes.");
  EXPECT_EQ(ReadBytes("recipe.txt"), kConverted);
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 3)
      << "the old destination's backup was left behind";

  WriteBytes("recipe.txt", kOldDestination);
  ASSERT_TRUE(::SetFileAttributesW(L"recipe.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(RunForBox(U"item_pch.txt", U"recipe_client.txt", U"recipe.txt"),
            U"Cannot write recipe.txt: " + test::Reason(ERROR_ACCESS_DENIED));
  ::SetFileAttributesW(L"recipe.txt", FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadBytes("recipe.txt"), kOldDestination);
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 3);
}

// A hidden destination came back as a plain one: the old file's attributes are the new one's, and
// a new destination is not hidden as its temporary file was.
TEST_F(WindowsRunTest, AReplacedDestinationKeepsItsAttributes) {
  WriteBytes("item_pch.txt", kItems);
  WriteBytes("recipe_client.txt", kLine);
  EXPECT_EQ(RunForBox(U"item_pch.txt", U"recipe_client.txt", U"recipe.txt"),
            U"Converted 1 Recipes.");
  EXPECT_EQ(::GetFileAttributesW(L"recipe.txt") & FILE_ATTRIBUTE_HIDDEN, 0U);
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(::SetFileAttributesW(L"recipe.txt", kKept));
  WriteBytes("recipe_client.txt", std::string(kLine) + kLine);
  EXPECT_EQ(RunForBox(U"item_pch.txt", U"recipe_client.txt", U"recipe.txt"),
            U"Converted 2 Recipes.");
  EXPECT_EQ(::GetFileAttributesW(L"recipe.txt") & kKept, kKept);
  EXPECT_EQ(ReadBytes("recipe.txt"), std::string(kConverted) + kConverted);
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 3);
}

TEST_F(WindowsRunTest, SameFileKnowsSpellingsAndNeverMatchesTwoFiles) {
  WriteBytes("a.txt", "x");
  WriteBytes("b.txt", "x");
  fs::create_directory("sub");
  WriteBytes("sub/a.txt", "x");
  FileSystem& files = FileSystem::Real();
  const std::u32string full = test::PathText(fs::absolute("a.txt"));
  for (const std::u32string& spelling : {std::u32string(U"A.TXT"), std::u32string(U".\\a.txt"),
                                         std::u32string(U"sub\\..\\a.txt"), full}) {
    SCOPED_TRACE(testing::PrintToString(spelling));
    EXPECT_TRUE(SameFile(U"a.txt", spelling, files));
  }
  EXPECT_FALSE(SameFile(U"a.txt", U"b.txt", files));
  EXPECT_FALSE(SameFile(U"a.txt", U"sub\\a.txt", files));
  EXPECT_FALSE(SameFile(U"a.txt", U"gone.txt", files));
  // Files that do not exist yet, as the system will compare their names.
  EXPECT_TRUE(SamePlace(U"new.txt", U"sub\\..\\NEW.TXT", files));
  EXPECT_FALSE(SamePlace(U"new.txt", U"sub\\new.txt", files));
}

TEST_F(WindowsRunTest, ARunRemovesOnlyStaleTemporaryFilesOfItsOwn) {
  WriteBytes("item_pch.txt", kItems);
  WriteBytes("recipe_client.txt", kLine);
  const std::wstring stale = L".recipe.txt.converting-0123456789ab.tmp";
  const std::wstring in_use = L".recipe.txt.converting-ba9876543210.tmp";
  WriteBytes(fs::path(stale), "left by a killed run");
  WriteBytes(fs::path(in_use), "held by a running program");
  WriteBytes(".recipe.txt.other.tmp", "not ours");
  // Held as a run holds its own: open with delete sharing, so that it can be moved into place.
  const std::wstring in_use_too = L".recipe.txt.converting-aaaaaaaaaaaa.tmp";
  WriteBytes(fs::path(in_use_too), "held by a running program that lets it be moved");
  const HANDLE held = ::CreateFileW(in_use.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  const HANDLE held_too =
      ::CreateFileW(in_use_too.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ASSERT_NE(held_too, INVALID_HANDLE_VALUE);
  EXPECT_EQ(RunForBox(U"item_pch.txt", U"recipe_client.txt", U"recipe.txt"),
            U"Converted 1 Recipes.");
  ::CloseHandle(held);
  ::CloseHandle(held_too);
  EXPECT_FALSE(fs::exists(fs::path(stale)));
  EXPECT_TRUE(fs::exists(fs::path(in_use)));
  EXPECT_TRUE(fs::exists(fs::path(in_use_too)));
  EXPECT_TRUE(fs::exists(".recipe.txt.other.tmp"));
  EXPECT_EQ(ReadBytes("recipe.txt"), kConverted);
}

// The ANSI code page is the system's; the test runs under two (RECIPE_ANSI_CODE_PAGE names the
// one it must find).
TEST(AnsiCodePage, IsTheSystemsCodePage) {
  const UINT number = ::GetACP();
  if (const char* expected = std::getenv("RECIPE_ANSI_CODE_PAGE")) {
    ASSERT_EQ(std::to_string(number), expected);
  }
  const CodePage page = CodePage::System();
  EXPECT_EQ(page.Name(), number == CP_UTF8 ? "UTF-8" : "CP" + std::to_string(number));
  EXPECT_TRUE(page.AsciiCompatible());
  std::string out;
  if (number == 932) {
    // A double-byte page: two bytes a character, a lead byte alone kept as it is.
    EXPECT_EQ(page.Decode("[\x82\xa0\x82\xa2]\x82"),
              U"[\u3042\u3044]" + std::u32string(1, CodePage::kRawByteBase + 0x82));
    EXPECT_EQ(page.Encode(U"\u3042"), "\x82\xa0");
    EXPECT_FALSE(page.TryEncode(U"caf\u00e9", out));
  } else if (number == 1252) {
    EXPECT_EQ(page.Decode("caf\xe9 \x80"), U"caf\u00e9 \u20ac");
    EXPECT_EQ(page.Encode(U"caf\u00e9 \u20ac"), "caf\xe9 \x80");
    EXPECT_FALSE(page.TryEncode(U"\u0100", out));  // never a '?' in its place
  }
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(TimeText().empty());
}

// A name that the destination's code page cannot hold fails its line with the character's name.
TEST(AnsiCodePage, TextWithoutBytesInThePageIsReported) {
  const CodePage page = CodePage::System();
  const std::u32string missing = page.Name() == "CP932" ? U"\u00e9" : U"\u0100";
  try {
    page.Encode(U"a" + missing);
    ADD_FAILURE() << "encoded";
  } catch (const EngineError& error) {
    EXPECT_EQ(error.Message().rfind(U"the character U+", 0), 0U);
    EXPECT_NE(error.Message().find(U" code page"), std::u32string::npos);
  }
}

// Pages whose converters cannot tell an invalid byte would turn every byte into a raw one.
TEST(NamedCodePage, OnlyPagesThatFindInvalidBytesAreOffered) {
  for (const char* name : {"CP50220", "CP50225", "CP57002", "CP42", "UTF-7", "CP65000"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(CodePage::Named(name).has_value());
  }
  for (const char* name : {"CP1252", "CP932", "CP20127"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(CodePage::Named(name).has_value());
  }
}

}  // namespace
}  // namespace recipe
