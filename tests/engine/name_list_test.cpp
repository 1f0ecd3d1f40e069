#include "engine/name_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace recipe {
namespace {

TEST(NameList, KeepsEveryCharacterOfEveryName) {
  const std::wstring names[] = {
      L"craft_small_crate",          L"", L"\u00e9p\u00e9e \u20ac", L"\U0001F600",
      L"raw \xdcff\xdc80 bytes",      // the reserved characters of undecodable bytes
      std::wstring(3'000'000, L'x'),  // longer than a chunk
      L"after the long one"};
  NameList list;
  for (const std::wstring& name : names) list.Add(name);
  ASSERT_EQ(list.Size(), std::size(names));
  for (std::size_t i = 0; i < list.Size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list.At(i), names[i]);
  }
  EXPECT_EQ(list.Utf8At(2),
            "\xc3\xa9p\xc3\xa9"
            "e \xe2\x82\xac");
}

TEST(NameList, AppendsABatchInOrder) {
  NameList batch;
  batch.Add(L"a");
  batch.Add(L"b");
  NameList list;
  list.Append(std::move(batch));  // taken over whole
  NameList second;
  second.Add(L"c");
  list.Append(std::move(second));  // copied behind
  ASSERT_EQ(list.Size(), 3U);
  EXPECT_EQ(list.At(0), L"a");
  EXPECT_EQ(list.At(2), L"c");
  EXPECT_TRUE(batch.Empty());  // NOLINT: a moved-from list is empty
}

}  // namespace
}  // namespace recipe
