// The NL exports as a C host reaches them, and as the shared library answers directly.
#include <gtest/gtest.h>

#include <string>

#include "client/mivra.h"
#include "client/shared_library.h"

// Checks the NL exports on two paths. A function compiled as C loads the library named by
// MIVRA_SHARED_LIBRARY and hands back two texts, while the fixture looks the exports up by name
// and fills a slot of a result. Both paths end by comparing the exact readable text.
extern "C" int nl_c_host_texts(const char *library, char *structure_text, char *list_text, int size);

namespace {

TEST(NLExports, ACHostBuildsAndReadsValues) {
  char structure[128] = "", list[128] = "";
  ASSERT_EQ(nl_c_host_texts(MIVRA_SHARED_LIBRARY, structure, list, sizeof structure), 0);
  EXPECT_STREQ(structure, "[(hour 10) (words half past)]");
  EXPECT_STREQ(list, "(0.25 [(hour 10) (words half past)])");
}

class NLSharedLibrary : public SharedLibraryTest {};

TEST_F(NLSharedLibrary, ResultsThroughTheExports) {
  auto init = Lookup<NLResult *(*)(int *)>("NLInitializeResultPublicWrapper");
  auto free_result = Lookup<void (*)(NLResult *)>("NLFreeResultPublicWrapper");
  auto fill = Lookup<int (*)(NLResult *, const char *, NLValue *)>("NLFillSlotWithValuePublicWrapper");
  auto readable = Lookup<int (*)(NLResult *, char *, int)>("NLGetReadableInterpretationStringPublicWrapper");
  auto new_value = Lookup<NLValue *(*)(int *)>("NLNewValuePublicWrapper");
  auto free_value = Lookup<void (*)(NLValue *)>("NLFreeValuePublicWrapper");
  auto set_string = Lookup<int (*)(NLValue *, const char *)>("NLSetValueToStringPublicWrapper");
  // A name that was not found leaves a null pointer, so this must come before the first call
  // through any of them.
  ASSERT_TRUE(init && free_result && fill && readable && new_value && free_value && set_string);
  int status = -1;
  NLResult *result = init(&status);
  EXPECT_EQ(status, 0);
  NLValue *value = new_value(&status);
  // The parentheses must survive as part of the string: the slot text is expected to carry a(b)
  // inside quotes.
  set_string(value, "a(b)");
  EXPECT_EQ(fill(result, "note", value), 0);
  char buffer[64];
  EXPECT_EQ(readable(result, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "<note \"a(b)\">");
  // Filling the slot leaves the value with the caller, so value and result are each freed here.
  free_value(value);
  free_result(result);
}

}  // namespace
