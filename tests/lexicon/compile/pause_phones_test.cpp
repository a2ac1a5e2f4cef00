/*
 * Checks the list of pause phones and the node flags derived from it. The list is read from a text
 * file or filled with built-in defaults, then queried by index or by name, and finally handed to
 * the routine that marks pause and reject nodes in a node array. Lists that were created are freed
 * by the test, while a null list is accepted by the count and membership queries.
 */
#include "lexicon/dictionary/pause_phones.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lexicon/networks/node_array.h"
#include "lexicon/networks/nodes.h"
#include "lexicon/networks/symbol_table.h"
#include "support/capture.h"
#include "support/temp_dir.h"

namespace mivra_test {
namespace {

std::vector<std::string> Names(const PausePhones *list) {
  std::vector<std::string> names;
  for (int i = 0; i < PauseGetNumPausePhones(list); ++i) names.emplace_back(PauseGetPausePhone(list, i));
  return names;
}

TEST(PausePhones, TheFirstTokenOfEachLineIsAPhone) {
  // The token is longer than the 255 characters that are kept, so the third case shows the cut as
  // well as the dropped tail.
  const std::string long_token(300, 'a');
  struct Case {
    std::string content;
    std::vector<std::string> phones;
  };
  // Later tokens on a line are ignored, so "clk" and "exh" do not appear. Blank lines and leading
  // blanks are skipped, and a last line without a newline still counts.
  std::vector<Case> cases = {
      {"- clk exh\ninh\n", {"-", "inh"}},
      {"  \t-\n\n   \ninh", {"-", "inh"}},
      // A line is read to its end even past its limit, so its tail gives no phone.
      {long_token + " tail\ninh\n", {std::string(255, 'a'), "inh"}},
  };
  std::string many;
  std::vector<std::string> many_phones;
  // Twenty-three phones, p0 to p22, check that a longer list keeps its full length and its file
  // order.
  for (int i = 0; i < 23; ++i) {
    std::string phone(1, 'p');
    phone += std::to_string(i);
    many += phone;
    many += '\n';
    many_phones.push_back(phone);
  }
  cases.push_back({many, many_phones});
  TempDir dir;
  for (const Case &c : cases) {
    const std::string path = dir.Write("pauses", c.content);
    PausePhones *list = PauseSetPausePhones(path.c_str());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Names(list), c.phones);
    PauseFreePausePhones(list);
  }
}

TEST(PausePhones, FilesThatGiveNoPhones) {
  TempDir dir;
  struct Case {
    std::string path;
    std::string message;
  };
  // A readable file without tokens gives null silently, while a file that cannot be opened gives
  // null and a message. Callers that see null can tell the two apart only by that message.
  const std::vector<Case> cases = {
      {dir.Write("empty", ""), ""},
      {dir.Write("blank", "\n  \n\t\n"), ""},
      {dir.File("missing"), "Cannot open Pause definitions file " + dir.File("missing") + "\n"},
      {dir.File(""), "Cannot open Pause definitions file " + dir.File("") + "\n"},
  };
  for (const Case &c : cases) {
    OutputCapture capture;
    EXPECT_EQ(PauseSetPausePhones(c.path.c_str()), nullptr) << c.path;
    capture.Stop();
    if (c.message.empty()) {
      EXPECT_EQ(capture.err(), "") << c.path;
    } else {
      EXPECT_NE(capture.err().find(c.message), std::string::npos) << capture.err();
    }
  }
}

TEST(PausePhones, DefaultsAndQueries) {
  OutputCapture capture;
  PausePhones *list = PauseOldDefaultPausePhones();
  capture.Stop();
  EXPECT_NE(capture.err().find("Setting old default pauses.\n"), std::string::npos);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"-", "clk", "exh", "inh"}));
  EXPECT_EQ(PauseGetPausePhone(list, -1), nullptr);
  // The four defaults have the indexes 0 to 3, so 4 is the first one past the end. Both ends of
  // the range give null.
  EXPECT_EQ(PauseGetPausePhone(list, 4), nullptr);
  EXPECT_EQ(PauseGetNumPausePhones(nullptr), 0);
  EXPECT_EQ(PauseIsPausePhone("exh", list), 1);
  // The whole name must match; a prefix such as "ex" is not a pause phone.
  EXPECT_EQ(PauseIsPausePhone("ex", list), 0);
  EXPECT_EQ(PauseIsPausePhone(nullptr, list), 0);
  EXPECT_EQ(PauseIsPausePhone("exh", nullptr), 0);
  PauseFreePausePhones(list);
}

TEST(PauseAndRejectFlags, WordsAndModelsDecideTheMarks) {
  struct Case {
    const char *word;  // null: no word
    const char *model;  // null: no model
    std::uint16_t flags;
    std::uint16_t expected;
  };
  // A pause is recognised by how the word ends: "x-pau" counts, "pau" lacks the hyphen and
  // "-pau-x" goes on after it. The reject word must match exactly and is marked only if its model
  // is not itself a pause phone, so "rej" is marked and "inh" is not. Nodes without a model keep
  // their flags, and a mark is added to existing flags, as with NODE_WORD_FINAL.
  const std::vector<Case> cases = {
      {"-pau-", "-", 0, NODE_PAUSE},
      {"-pau", "-", 0, NODE_PAUSE},
      {"x-pau", "-", NODE_WORD_FINAL, NODE_WORD_FINAL | NODE_PAUSE},
      {"pau", "-", 0, 0},
      {"-pau-x", "-", 0, 0},
      {"@reject@", "rej", 0, NODE_REJECT},
      {"@reject@", "inh", 0, 0},
      {"@reject@", nullptr, NODE_NULL, NODE_NULL},
      {"@reject", "rej", 0, 0},
      {"-pau-", nullptr, NODE_LINK, NODE_LINK},
      {nullptr, nullptr, NODE_NULL, NODE_NULL},
  };
  DynamicNodes set("set", 1, make_symbol_table("words", 8), make_symbol_table("models", 8));
  NODE_ARRAY *array = NaNodeArrayNew("marks", static_cast<int>(cases.size()), 0, 0, 0);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    NODE &node = array->nodes[i];
    // Symbol 0 stands for no word or no model.
    node.word = cases[i].word != nullptr ? add_symbol(set.word_symbols, cases[i].word) : 0;
    node.model = cases[i].model != nullptr ? add_symbol(set.model_symbols, cases[i].model) : 0;
    node.flags = cases[i].flags;
  }
  // The defaults print their own message, so the list is made before the capture starts.
  PausePhones *pauses = PauseOldDefaultPausePhones();
  OutputCapture capture;
  EXPECT_EQ(PauseSetPauseAndRejectFlagsForNodeArray(&set, array, pauses), 1);
  capture.Stop();
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(array->nodes[i].flags, cases[i].expected) << i;
  // The three pauses are the first three rows and the one reject is the sixth; rows left unmarked
  // are not counted.
  EXPECT_NE(capture.err().find("marked 3 pause phones, 1 reject phones, for node array \"marks\".\n"),
            std::string::npos)
      << capture.err();
  PauseFreePausePhones(pauses);
  NaNodeArrayDelete(array, 1);
}

}  // namespace
}  // namespace mivra_test
