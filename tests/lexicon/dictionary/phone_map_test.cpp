// Phone maps: loading, lookup and the once-only warning of a used mapping.
#include <gtest/gtest.h>

#include <string>

#include "lexicon/dictionary/phone_map.h"
#include "support/capture.h"
#include "support/temp_dir.h"

using mivra_test::OutputCapture;
using mivra_test::TempDir;

namespace {

// The file text mixes a leading tab, a doubled space, tabs between phones and a carriage return,
// and still gives three entries. The count is of lines, not of distinct phones, so the second "ax"
// line is stored although lookups do not reach it.
TEST(PhoneMap, LoadsEntriesAndWarnsOncePerMappedPhone) {
  TempDir dir;
  const std::string path = dir.Write("map", "ax ah\n\tr  er\tr\r\nax ih\n");
  DictPhoneMap *map = DictPhoneMapNewFromFile(path.c_str());
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->count, 3);

  char **mapped = nullptr;
  int count = -1;
  OutputCapture first;
  // The lookup hands back its result through the two pointers, and the test frees only the map
  // afterwards, not the returned list.
  ASSERT_EQ(DictPhoneGetMappingForPhone(map, "r", &mapped, &count), 1);
  first.Stop();
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(mapped[0], "er");
  EXPECT_STREQ(mapped[1], "r");
  // A space follows each target in the warning, the last one included, so the text ends in "r "
  // before the closing quote.
  EXPECT_EQ(first.err(), "Warning: Mapping old fashioned phone \"r\" to: \"er r \"\n");

  // One capture spans both lookups. The repeated "r" must add nothing, so the whole captured text
  // is the first warning for "ax".
  OutputCapture second;
  ASSERT_EQ(DictPhoneGetMappingForPhone(map, "r", &mapped, &count), 1);
  // The first entry of a phone wins.
  ASSERT_EQ(DictPhoneGetMappingForPhone(map, "ax", &mapped, &count), 1);
  second.Stop();
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(mapped[0], "ah");
  EXPECT_EQ(second.err(), "Warning: Mapping old fashioned phone \"ax\" to: \"ah \"\n");

  OutputCapture unmapped;
  // A phone without a mapping is still a success. Callers must look at count, not at the return
  // value. Both outputs hold the "ax" result before this call, so the checks also show that they
  // are reset.
  EXPECT_EQ(DictPhoneGetMappingForPhone(map, "k", &mapped, &count), 1);
  unmapped.Stop();
  EXPECT_EQ(count, 0);
  EXPECT_EQ(mapped, nullptr);
  EXPECT_EQ(unmapped.err(), "");
  DictPhoneMapFree(map);
}

TEST(PhoneMap, GrowsPastItsFirstTenEntries) {
  TempDir dir;
  std::string text;
  // Twenty-five entries pass ten and also twice ten, so the list has to grow more than once if it
  // grows by doubling or by tens. Looking up the last entry, "p24", shows that entries added after
  // the growth can be found.
  for (int k = 0; k < 25; ++k) {
    const std::string n = std::to_string(k);
    text += "p" + n + " q" + n + "\n";
  }
  DictPhoneMap *map = DictPhoneMapNewFromFile(dir.Write("map", text).c_str());
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->count, 25);
  char **mapped = nullptr;
  int count = 0;
  OutputCapture quiet;
  ASSERT_EQ(DictPhoneGetMappingForPhone(map, "p24", &mapped, &count), 1);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(mapped[0], "q24");
  DictPhoneMapFree(map);
}

TEST(PhoneMap, RefusesLinesWithoutTargetsEmptyLinesAndMissingFiles) {
  TempDir dir;
  struct Case {
    const char *text;
    const char *message;
  } cases[] = {
      {"ax ah\nr\n", "Couldn't allocate list of phones mapped to.\n"},
      {"ax ah\n\nr er\n", "Couldn't get phone being mapped from line"},
  };
  for (const Case &c : cases) {
    // Both cases write the same file name, so the second text replaces the first.
    const std::string path = dir.Write("bad", c.text);
    OutputCapture capture;
    EXPECT_EQ(DictPhoneMapNewFromFile(path.c_str()), nullptr) << c.text;
    capture.Stop();
    EXPECT_NE(capture.err().find(c.message), std::string::npos) << capture.err();
  }
  OutputCapture capture;
  EXPECT_EQ(DictPhoneMapNewFromFile(dir.File("absent").c_str()), nullptr);
  capture.Stop();
  EXPECT_NE(capture.err().find("Couldn't read phone map from file"), std::string::npos);
}

TEST(PhoneMap, EmptyFileGivesEmptyMapAndMissingMapIsRefused) {
  TempDir dir;
  DictPhoneMap *map = DictPhoneMapNewFromFile(dir.Write("empty", "").c_str());
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->count, 0);
  DictPhoneMapFree(map);
  char **mapped = nullptr;
  int count = 0;
  OutputCapture capture;
  // A null map returns 0, unlike an empty map or an unmapped phone, which are not errors.
  EXPECT_EQ(DictPhoneGetMappingForPhone(nullptr, "ax", &mapped, &count), 0);
  capture.Stop();
  EXPECT_NE(capture.err().find("NULL phone map was input.\n"), std::string::npos);
}

}  // namespace
