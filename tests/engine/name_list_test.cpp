#include "engine/name_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace recipe {
namespace {

TEST(NameList, KeepsEveryCharacterOfEveryName) {
  const std::u32string names[] = {
      U"craft_small_crate",
      U"",
      U"\u00e9p\u00e9e \u20ac",
      U"\U0001F600",
      U"raw \xdcff\xdc80 bytes",        // the reserved characters of undecodable bytes
      std::u32string(3'000'000, U'x'),  // longer than a chunk
      U"after the long one"};
  NameList list;
  for (const std::u32string& name : names) list.Add(name);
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
  batch.Add(U"a");
  batch.Add(U"b");
  NameList list;
  list.Append(std::move(batch));  // taken over whole
  NameList second;
  second.Add(U"c");
  list.Append(std::move(second));  // copied behind
  ASSERT_EQ(list.Size(), 3U);
  EXPECT_EQ(list.At(0), U"a");
  EXPECT_EQ(list.At(2), U"c");
  EXPECT_TRUE(batch.Empty());  // NOLINT: a moved-from list is empty
}

}  // namespace
}  // namespace recipe
