// The word grammar family through the exported functions of the built shared library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "client/mivra.h"
#include "client/shared_library.h"
#include "support/capture.h"
#include "support/temp_dir.h"

using mivra_test::OutputCapture;
using mivra_test::TempDir;

namespace {

// This list of names drives two expansions, one declaring a typed function pointer per export and
// one looking it up in the opened library, so an export added here is both declared and bound. The
// tests build a list of words, save it, load it back, and then edit a clone and the reloaded list
// separately. Single items are also parsed, compared, sorted and copied. Items and lists come from
// the library and go back through its delete functions.
#define MIVRA_WORD_GRAMMAR_EXPORTS(X)                                                                         \
  X(WGINew) X(WGIDelete) X(WGIClone) X(WGICopy) X(WGIGetName) X(WGIGetPronunciation) X(WGIGetNLCommand)     \
  X(WGIGetProbability) X(WGISetPronunciation) X(WGISetNLCommand) X(WGISetProbability) X(WGICompare)         \
  X(WGIIsEqualTo) X(WGIConvertToString) X(WGISetFromString) X(WGILNew) X(WGILDelete) X(WGILClone)           \
  X(WGILFlush) X(WGILAddItem) X(WGILGetNumItems) X(WGILGetItem) X(WGILDeleteItem) X(WGILFindItem)           \
  X(WGILDeleteAllMatchingItems) X(WGILSetGrammarString) X(WGILGetGrammarString)                            \
  X(WGILUpdateProbabilitiesInfo) X(WGILAllProbabilitiesAreEqual) X(WGILGetProbability) X(WGILLoadFromFile) \
  X(WGILNewFromFile) X(WGILSaveToFile) X(WGILPrint)

class WordGrammarExports : public SharedLibraryTest {
 protected:
  void SetUp() override {
    SharedLibraryTest::SetUp();
    if (HasFatalFailure()) return;
// The name is turned into a string and joined to the suffix, so WGINew is looked up as
// "WGINewPublicWrapper".
#define MIVRA_BIND(name) Bind(name, #name "PublicWrapper");
    MIVRA_WORD_GRAMMAR_EXPORTS(MIVRA_BIND)
#undef MIVRA_BIND
  }
  // F is taken from the member's declared type. A missing symbol ends this call but not SetUp, so
  // later names are still checked before the test is skipped.
  template <typename F>
  void Bind(F &f, const char *name) {
    f = Lookup<F>(name);
    ASSERT_NE(f, nullptr) << name;
  }

// Here the suffix is pasted onto the name as a token, so the pointer type follows the declaration
// in the header.
#define MIVRA_MEMBER(name) decltype(&name##PublicWrapper) name = nullptr;
  MIVRA_WORD_GRAMMAR_EXPORTS(MIVRA_MEMBER)
#undef MIVRA_MEMBER
};

TEST_F(WordGrammarExports, BuildSaveLoadAndReadBack) {
  TempDir dir;
  WordGrammarInfoList *list = WGILNew();
  ASSERT_NE(list, nullptr);
  struct Entry {
    const char *name;
    const char *pron;
    double probability;
    const char *nl;
  } entries[] = {{"smith", "s m ih th", 0.5, "name=smith"}, {"jones", nullptr, 0.5, nullptr},
                 {"o'hara", "ow hh eh r ax", 0.5, "say \"o'hara\""}};
  for (const Entry &e : entries) {
    WordGrammarInfo *item = WGINew(e.name);
    ASSERT_NE(item, nullptr);
    WGISetPronunciation(item, e.pron);
    WGISetProbability(item, e.probability);
    WGISetNLCommand(item, e.nl);
    ASSERT_EQ(WGILAddItem(list, item), 1);
    // The item is deleted right after being added, yet the list is read and saved later, so the
    // list must hold its own copy.
    WGIDelete(item);
  }
  ASSERT_EQ(WGILSetGrammarString(list, "smith | jones"), 1);
  EXPECT_EQ(WGILGetNumItems(list), 3);
  EXPECT_EQ(WGILAllProbabilitiesAreEqual(list), 1);

  const std::string path = dir.File("names.wgil");
  ASSERT_EQ(WGILSaveToFile(list, path.c_str()), 1);
  WordGrammarInfoList *loaded = WGILNewFromFile(path.c_str());
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(WGILGetNumItems(loaded), 3);
  EXPECT_STREQ(WGILGetGrammarString(loaded), "smith | jones");
  // Sorted by name on the way in.
  const char *order[] = {"jones", "o'hara", "smith"};
  // Entries went in as smith, jones, o'hara. Comparing position by position with the source list
  // also shows that the source is in name order, not insertion order.
  for (int k = 0; k < 3; ++k) {
    WordGrammarInfo *item = WGILGetItem(loaded, k);
    EXPECT_STREQ(WGIGetName(item), order[k]);
    EXPECT_EQ(WGIIsEqualTo(item, WGILGetItem(list, k)), 1) << k;
  }
  WordGrammarInfo *smith = WGILGetItem(loaded, 2);
  EXPECT_STREQ(WGIGetPronunciation(smith), "s m ih th");
  EXPECT_STREQ(WGIGetNLCommand(smith), "name=smith");
  EXPECT_EQ(WGIGetProbability(smith), 0.5);
  EXPECT_EQ(WGIGetPronunciation(WGILGetItem(loaded, 0)), nullptr);
  // The quotes and the apostrophe inside the command must survive the file format.
  EXPECT_STREQ(WGIGetNLCommand(WGILGetItem(loaded, 1)), "say \"o'hara\"");

  char line[256];
  ASSERT_EQ(WGIConvertToString(smith, line, sizeof line), 1);
  // The fields are name, quoted pronunciation, probability with six decimals, and command,
  // separated by spaces.
  EXPECT_STREQ(line, "smith \"s m ih th\" 0.500000 name=smith");

  // The clone is taken before the flush and must keep its three items. Flushing empties the list
  // but leaves it usable, as the reload into the same pointer shows.
  WordGrammarInfoList *clone = WGILClone(loaded);
  WGILFlush(loaded);
  EXPECT_EQ(WGILGetNumItems(loaded), 0);
  // An empty list has no probability to report and gives -1.
  EXPECT_EQ(WGILGetProbability(loaded), -1.0);
  ASSERT_EQ(WGILLoadFromFile(loaded, path.c_str()), 1);
  EXPECT_EQ(WGILGetNumItems(loaded), 3);
  // Removing jones leaves o'hara at 0 and smith at 1, which is the index the search must return.
  WGILDeleteItem(clone, 0);
  EXPECT_EQ(WGILGetNumItems(clone), 2);
  // The probe has a name but no pronunciation or command set, and still matches the full smith
  // entry.
  WordGrammarInfo *probe = WGINew("smith");
  EXPECT_EQ(WGILFindItem(clone, probe), 1);
  EXPECT_EQ(WGILDeleteAllMatchingItems(clone, probe), 1);
  // The value is changed on the item itself, behind the list's back, so the list's own figure is
  // refreshed before it is read. With o'hara alone left, that figure is 0.25.
  WGISetProbability(WGILGetItem(clone, 0), 0.25);
  WGILUpdateProbabilitiesInfo(clone);
  EXPECT_EQ(WGILGetProbability(clone), 0.25);
  WGIDelete(probe);

  OutputCapture capture;
  WGILPrint(loaded, "names");
  capture.Stop();
  EXPECT_NE(capture.err().find("This word grammar info list contains 3 words\n"), std::string::npos);
  WGILDelete(clone);
  WGILDelete(loaded);
  WGILDelete(list);
}

TEST_F(WordGrammarExports, ItemOperations) {
  WordGrammarInfo *a = WGINew("a");
  WordGrammarInfo *b = WGINew("b");
  // The text has the four fields that WGIConvertToString writes, with <NULL> in the command's
  // place.
  ASSERT_EQ(WGISetFromString(b, "b \"p q\" 0.125 <NULL>"), 1);
  EXPECT_STREQ(WGIGetPronunciation(b), "p q");
  // WGICompare takes the addresses of item pointers, which is what qsort passes for an array of
  // pointers. That lets it serve directly as the comparator below.
  EXPECT_LT(WGICompare(&a, &b), 0);
  WordGrammarInfo *items[] = {b, a};
  std::qsort(items, 2, sizeof items[0], WGICompare);
  EXPECT_EQ(items[0], a);
  WordGrammarInfo *clone = WGIClone(b);
  EXPECT_EQ(WGIIsEqualTo(clone, b), 1);
  WGICopy(a, b);
  EXPECT_EQ(WGIIsEqualTo(a, b), 1);
  OutputCapture capture;
  EXPECT_EQ(WGINew("two words"), nullptr);
  capture.Stop();
  // After the clone and the copy, the three items are equal but still separate objects, so each is
  // deleted once.
  for (WordGrammarInfo *item : {a, b, clone}) WGIDelete(item);
}

TEST_F(WordGrammarExports, FirstAndSecondFieldGettersOnNull) {
  EXPECT_EQ(WGIGetName(nullptr), nullptr);
  EXPECT_EQ(WGIGetPronunciation(nullptr), nullptr);
  // A null list counts zero items, so a loop over its length does nothing.
  EXPECT_EQ(WGILGetNumItems(nullptr), 0);
  EXPECT_EQ(WGILGetGrammarString(nullptr), nullptr);
  EXPECT_EQ(WGILGetItem(nullptr, 0), nullptr);
}

}  // namespace
