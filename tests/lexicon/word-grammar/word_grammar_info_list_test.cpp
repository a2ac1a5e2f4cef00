// Word grammar item lists: order, lookups, probability facts, the grammar string and the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lexicon/word-grammar/word_grammar_info.h"
#include "lexicon/word-grammar/word_grammar_info_list.h"
#include "support/capture.h"
#include "support/temp_dir.h"

using mivra_test::OutputCapture;
using mivra_test::TempDir;

namespace {

// Builds the item from scratch, adds it and deletes it again, which is possible because the list
// keeps its own copy. Callers may therefore pass the text of a temporary string. A failed
// ASSERT_EQ leaves only this helper, so the calling test carries on. The defaults give probability
// 1 and a missing pronunciation.
void Add(WordGrammarInfoList *list, const char *name, double probability = 1.0, const char *pron = nullptr) {
  WordGrammarInfo *item = WGINew(name);
  WGISetProbability(item, probability);
  WGISetPronunciation(item, pron);
  ASSERT_EQ(WGILAddItem(list, item), 1);
  // The list holds a clone.
  EXPECT_NE(WGILGetItem(list, WGILFindItem(list, item)), item);
  WGIDelete(item);
}

// The items' text lines in list order.
std::vector<std::string> Lines(const WordGrammarInfoList *list) {
  std::vector<std::string> lines;
  // An item whose line does not fit in 1024 bytes with its terminator shows up as "<failed>"
  // instead of being left out, so positions in the result still match list indexes.
  char buffer[1024];
  for (int k = 0; k < WGILGetNumItems(list); ++k) {
    lines.push_back(WGIConvertToString(WGILGetItem(list, k), buffer, sizeof buffer) ? buffer : "<failed>");
  }
  return lines;
}

// Lookup takes an item, not a text, so a throwaway one carries the name. Its probability stays 1
// and its pronunciation missing, yet it has to find items with other values: the match goes by
// name alone. The result is -1 when no name matches.
int Find(const WordGrammarInfoList *list, const char *name) {
  WordGrammarInfo *probe = WGINew(name);
  const int index = WGILFindItem(list, probe);
  WGIDelete(probe);
  return index;
}

TEST(WordGrammarInfoList, KeepsNameOrderWithEqualNamesInArrivalOrder) {
  WordGrammarInfoList *list = WGILNew();
  // Arrival order is b, a, b. Sorting by name moves "a" to index 0, and the two "b" items keep
  // their order behind it at 1 and 2.
  Add(list, "b", 1.0, "first");
  Add(list, "a");
  Add(list, "b", 1.0, "second");
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"a <NULL> 1.000000 <NULL>", "b first 1.000000 <NULL>",
                                                   "b second 1.000000 <NULL>"}));
  // With "b" at both 1 and 2, the lookup must give the first of the run.
  EXPECT_EQ(Find(list, "b"), 1);
  EXPECT_EQ(Find(list, "a"), 0);
  EXPECT_EQ(Find(list, "c"), -1);
  WordGrammarInfo *b = WGINew("b");
  // The return value is the number of items removed. Both "b" items go although their
  // pronunciations differ from the probe's missing one, and a second call finds nothing and
  // returns 0.
  EXPECT_EQ(WGILDeleteAllMatchingItems(list, b), 2);
  EXPECT_EQ(WGILDeleteAllMatchingItems(list, b), 0);
  WGIDelete(b);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"a <NULL> 1.000000 <NULL>"}));
  WGILDelete(list);
}

TEST(WordGrammarInfoList, DeleteItemAndIndexChecks) {
  WordGrammarInfoList *list = WGILNew();
  for (const char *name : {"c", "a", "b"}) Add(list, name);
  // The names arrive as c, a, b but are stored as a, b, c, so index 1 is "b".
  WGILDeleteItem(list, 1);
  EXPECT_EQ(Find(list, "b"), -1);
  EXPECT_EQ(WGILGetNumItems(list), 2);
  // Two items remain, so 0 and 1 are the valid indexes. The three calls below go past the end or
  // under zero. Each must report a failed assertion and return, with null from the getter and no
  // change from the delete.
  OutputCapture capture;
  EXPECT_EQ(WGILGetItem(list, 2), nullptr);
  EXPECT_EQ(WGILGetItem(list, -1), nullptr);
  WGILDeleteItem(list, 5);
  capture.Stop();
  EXPECT_EQ(WGILGetNumItems(list), 2);
  // The expected message holds a fixed path with backslashes, whatever path this build uses. The
  // search text stops at the colon, so what follows it is left open.
  EXPECT_NE(capture.err().find("Failed assertion \"index < WGILGetNumItems(wgil)\" in "
                               "word-grammar\\src\\word-grammar-info-list:"),
            std::string::npos);
  EXPECT_NE(capture.err().find("Failed assertion \"0 <= index\""), std::string::npos);
  WGILDelete(list);
}

TEST(WordGrammarInfoList, ProbabilityFacts) {
  WordGrammarInfoList *empty = WGILNew();
  // An empty list counts as not equal and reports -1.0, which tells it apart from the null list at
  // the end of this test, where the probability is 0.0.
  EXPECT_EQ(WGILAllProbabilitiesAreEqual(empty), 0);
  EXPECT_EQ(WGILGetProbability(empty), -1.0);

  // In a mixed list the reported probability is that of the first item in name order. "c" sorts
  // behind "a" and "b", so 0.5 from "a" stays in front; "0" sorts before the letters, so its own
  // 0.25 is reported.
  struct Case {
    const char *added;
    int equal;
    double probability;
  } cases[] = {{"c", 0, 0.5}, {"0", 0, 0.25}};
  for (const Case &c : cases) {
    WordGrammarInfoList *list = WGILNew();
    Add(list, "a", 0.5);
    Add(list, "b", 0.5);
    EXPECT_EQ(WGILAllProbabilitiesAreEqual(list), 1);
    // Exact comparison of doubles works here because 0.5, 0.25 and 0.75 have exact binary forms.
    EXPECT_EQ(WGILGetProbability(list), 0.5);
    Add(list, c.added, 0.25);
    EXPECT_EQ(WGILAllProbabilitiesAreEqual(list), c.equal) << c.added;
    EXPECT_EQ(WGILGetProbability(list), c.probability) << c.added;
    // Deleting the odd one out makes them equal again.
    WGILDeleteItem(list, Find(list, c.added));
    EXPECT_EQ(WGILAllProbabilitiesAreEqual(list), 1);
    WGILDelete(list);
  }
  // A probability changed through an item the list handed out counts once the facts are updated.
  WordGrammarInfoList *list = WGILNew();
  Add(list, "a", 0.5);
  // The setter is given the item and not the list, so the list has to be told separately to work
  // out its facts again.
  WGISetProbability(WGILGetItem(list, 0), 0.75);
  WGILUpdateProbabilitiesInfo(list);
  EXPECT_EQ(WGILGetProbability(list), 0.75);
  // Flushing brings back the answers of a new list, -1.0 and not equal, while the list object
  // itself lives on until it is deleted.
  WGILFlush(list);
  EXPECT_EQ(WGILGetNumItems(list), 0);
  EXPECT_EQ(WGILGetProbability(list), -1.0);
  EXPECT_EQ(WGILAllProbabilitiesAreEqual(list), 0);
  WGILDelete(list);
  WGILDelete(empty);
  EXPECT_EQ(WGILGetProbability(nullptr), 0.0);
  EXPECT_EQ(WGILGetNumItems(nullptr), 0);
  EXPECT_EQ(WGILFindItem(nullptr, nullptr), -1);
}

TEST(WordGrammarInfoList, CloneIsDeep) {
  WordGrammarInfoList *list = WGILNew();
  Add(list, "x", 0.5, "p");
  ASSERT_EQ(WGILSetGrammarString(list, "x | y"), 1);
  WordGrammarInfoList *clone = WGILClone(list);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(Lines(clone), Lines(list));
  EXPECT_STREQ(WGILGetGrammarString(clone), "x | y");
  // Same text at a different address: the clone must own its grammar string, just as it owns its
  // items.
  EXPECT_NE(WGILGetGrammarString(clone), WGILGetGrammarString(list));
  EXPECT_NE(WGILGetItem(clone, 0), WGILGetItem(list, 0));
  // The probability facts have to come across with the clone, since no update is requested before
  // they are read.
  EXPECT_EQ(WGILAllProbabilitiesAreEqual(clone), 1);
  EXPECT_EQ(WGILGetProbability(clone), 0.5);
  // The source goes first, so any text or item still shared with it would be read after being
  // freed in the next check.
  WGILDelete(list);
  EXPECT_EQ(Lines(clone), (std::vector<std::string>{"x p 0.500000 <NULL>"}));
  // A null grammar string is refused with 0 and does not clear the old one.
  EXPECT_EQ(WGILSetGrammarString(clone, nullptr), 0);
  EXPECT_STREQ(WGILGetGrammarString(clone), "x | y");
  WGILDelete(clone);
}

TEST(WordGrammarInfoList, SaveAndLoadRoundTrip) {
  TempDir dir;
  // Some grammar strings come back changed. Line breaks are dropped on loading, so "one\ntwo"
  // returns as "onetwo", and an empty string comes back as no string at all.
  struct Case {
    const char *grammar;
    const char *loaded;  // null: none
  } cases[] = {{"call home | call work", "call home | call work"}, {"one\ntwo", "onetwo"}, {"", nullptr},
               {nullptr, nullptr}};
  for (const Case &c : cases) {
    WordGrammarInfoList *list = WGILNew();
    Add(list, "zed", 0.25, "z eh d");
    // An empty pronunciation must survive the file as an empty text and not turn into a missing
    // one.
    Add(list, "alpha", 0.5, "");
    WordGrammarInfo *nl = WGINew("cmd");
    // The command mixes blanks, double quotes and a backslash, so it needs both quoting and
    // escaping in the file.
    WGISetNLCommand(nl, "say \"hi\" \\ now");
    WGILAddItem(list, nl);
    WGIDelete(nl);
    if (c.grammar != nullptr) WGILSetGrammarString(list, c.grammar);
    const std::string path = dir.File("list.wgil");
    ASSERT_EQ(WGILSaveToFile(list, path.c_str()), 1);
    WordGrammarInfoList *loaded = WGILNewFromFile(path.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Lines(loaded), Lines(list));
    for (int k = 0; k < WGILGetNumItems(list); ++k) {
      // The text lines show only six decimals and could hide a difference; this compares the
      // fields themselves.
      EXPECT_EQ(WGIIsEqualTo(WGILGetItem(list, k), WGILGetItem(loaded, k)), 1) << k;
    }
    if (c.loaded == nullptr) {
      EXPECT_EQ(WGILGetGrammarString(loaded), nullptr);
    } else {
      EXPECT_STREQ(WGILGetGrammarString(loaded), c.loaded);
    }
    // In name order the items are alpha, cmd and zed with 0.5, 1 and 0.25, so the first one
    // supplies 0.5.
    EXPECT_EQ(WGILGetProbability(loaded), 0.5);
    WGILDelete(list);
    WGILDelete(loaded);
  }
}

TEST(WordGrammarInfoList, WrittenFileForm) {
  TempDir dir;
  WordGrammarInfoList *list = WGILNew();
  Add(list, "b", 0.5, "b iy");
  Add(list, "a");
  WGILSetGrammarString(list, "a b");
  const std::string path = dir.File("list.wgil");
  ASSERT_EQ(WGILSaveToFile(list, path.c_str()), 1);
  // Items are written in name order, one to a line, and "b iy" is quoted because of its blank.
  // Empty lines set off the start marker and the grammar text.
  EXPECT_EQ(mivra_test::ReadFile(path),
            "a <NULL> 1.000000 <NULL>\nb \"b iy\" 0.500000 <NULL>\n\n@GRAMMAR-STRING:START@\n\na b\n\n"
            "@GRAMMAR-STRING:END@\n");
  EXPECT_EQ(WGILSaveToFile(list, (dir.File("no-such-dir") + "/x").c_str()), 0);
  // An item too long for a line fails the save.
  Add(list, std::string(1100, 'w').c_str());
  EXPECT_EQ(WGILSaveToFile(list, path.c_str()), 0);
  WGILDelete(list);
}

TEST(WordGrammarInfoList, LoadsFilesWithBlanksEmptyLinesAndCrlf) {
  TempDir dir;
  const std::string expected = "a p 0.500000 <NULL>";
  // The three texts cover leading blanks with blank-only lines, CRLF endings, and a last line
  // without a line feed. A carriage return left on a line would show up here, as it would become
  // part of the last field.
  for (const char *text : {"  a p 0.5 <NULL>\n\n\t\nb q 0.5 n\n", "a p 0.5 <NULL>\r\nb q 0.5 n\r\n\r\n",
                           "\n\na p 0.5 <NULL>  \t\n   b q 0.5 n"}) {
    WordGrammarInfoList *list = WGILNewFromFile(dir.Write("l.wgil", text).c_str());
    ASSERT_NE(list, nullptr) << text;
    EXPECT_EQ(Lines(list), (std::vector<std::string>{expected, "b q 0.500000 n"})) << text;
    WGILDelete(list);
  }
  WordGrammarInfoList *list =
      WGILNewFromFile(dir.Write("g.wgil", "a p 1 <NULL>\r\n\r\n@GRAMMAR-STRING:START@\r\n\r\nx y\r\n z\r\n\r\n"
                                           "@GRAMMAR-STRING:END@\r\n")
                          .c_str());
  ASSERT_NE(list, nullptr);
  // The line break and the blank that opens the second line both disappear, so "x y" and " z" join
  // as "x yz".
  EXPECT_STREQ(WGILGetGrammarString(list), "x yz");
  WGILDelete(list);
}

TEST(WordGrammarInfoList, RefusedLoads) {
  TempDir dir;
  // The count is what a failed load leaves behind: the items read before the bad spot. In the
  // second text "a" is already in when the next line fails, and "c" is never reached; in the third
  // the very first line fails.
  struct Case {
    const char *text;
    int items_left;
  } cases[] = {
      {"a p 1 n\n@GRAMMAR-STRING:START@\nx y\n", 1},  // no end marker
      {"a p 1 n\nb\\x p 1 n\nc p 1 n\n", 1},           // a line that does not parse
      {"\"a b\" p 1 n\n", 0},                           // a name with a blank
  };
  for (const Case &c : cases) {
    const std::string path = dir.Write("bad.wgil", c.text);
    OutputCapture capture;
    EXPECT_EQ(WGILNewFromFile(path.c_str()), nullptr) << c.text;
    WordGrammarInfoList *list = WGILNew();
    // This item must be gone after the failed load, which shows that the list is emptied before
    // the lines are read.
    Add(list, "old");
    EXPECT_EQ(WGILLoadFromFile(list, path.c_str()), 0);
    EXPECT_EQ(WGILGetNumItems(list), c.items_left) << c.text;
    EXPECT_EQ(Find(list, "old"), -1);
    WGILDelete(list);
  }
  // A file that cannot be opened leaves the list as it was.
  WordGrammarInfoList *list = WGILNew();
  Add(list, "old");
  // With a missing file the old item stays, so opening has to come before emptying.
  EXPECT_EQ(WGILLoadFromFile(list, dir.File("absent").c_str()), 0);
  EXPECT_EQ(WGILGetNumItems(list), 1);
  WGILDelete(list);
}

TEST(WordGrammarInfoList, Print) {
  WordGrammarInfoList *list = WGILNew();
  Add(list, "b", 0.5);
  Add(list, "a");
  Add(list, std::string(1100, 'w').c_str());
  struct Case {
    const char *grammar;
    const char *shown;
  } cases[] = {{nullptr, "NULL"}, {"", "NULL_STRING"}, {"a | b", "a | b"}};
  for (const Case &c : cases) {
    // The cases share one list and their order matters: null cannot clear a grammar string, so the
    // case without one has to run first.
    if (c.grammar != nullptr) WGILSetGrammarString(list, c.grammar);
    OutputCapture capture;
    WGILPrint(list, "names");
    capture.Stop();
    const std::string &err = capture.err();
    EXPECT_NE(err.find("This word grammar info list contains 3 words\n    and uses the compression scheme "
                       "WGIL_COMPRESSION_NONE\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("    1:  a <NULL> 1.000000 <NULL>\n"), std::string::npos) << err;
    EXPECT_NE(err.find("    2:  b <NULL> 0.500000 <NULL>\n"), std::string::npos) << err;
    // The item that is too long still counts among the 3 words, but its line is replaced by this
    // message.
    EXPECT_NE(err.find("<Unable to convert " + std::string(1100, 'w') + " WGI to string.\n"), std::string::npos);
    EXPECT_NE(err.find("Grammar string:\n\n"), std::string::npos);
    EXPECT_NE(err.find(std::string(c.shown) + "\n"), std::string::npos) << c.shown;
  }
  WGILDelete(list);
}

}  // namespace
