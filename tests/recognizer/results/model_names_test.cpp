/*
 * Checks how a node or a result entry is turned into a printable name. A table pairs each node and
 * kind with the expected name and the expected error line, and each case runs under its own
 * capture so that its messages are seen alone. The entry variant is then checked against the same
 * word node.
 */
#include "recognizer/results/model_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front-end/models/phonetic_models.h"
#include "recognizer/results/result_list.h"
#include "support/capture.h"
#include "support/result_lists.h"
#include "utilities/messages.h"

using namespace mivra_test;

namespace {

TEST(ModelNames, NamesByKind) {
  set_message_level(4);
  WordTable words;
  NODE *word = words.Word("call");
  PHONETIC_MODEL model{};
  char name[] = "aa";
  model.name = name;
  NODE phone{};
  // The node holds its model's address as an integer, so model and name must outlive every lookup
  // through phone.
  phone.model = reinterpret_cast<std::intptr_t>(&model);
  NODE bare{};
  RESULT_ENTRY entry{};
  entry.node = word;
  entry.kind = 'w';

  // A null message means that nothing may be printed. A node without a model is no error and gives
  // "NULL" silently, whereas a refused argument gives "(NULL)" and one error line; the bad kind is
  // printed as a number, 'x' being 120.
  const struct {
    const NodeWordSource *words;
    const NODE *node;
    int kind;
    const char *name;
    const char *message;
  } cases[] = {
      {&words, word, 'w', "call", nullptr},
      {&words, &phone, 'p', "aa", nullptr},
      {&words, &phone, 's', "aa", nullptr},
      {&words, &bare, 's', "NULL", nullptr},
      {nullptr, word, 'w', "(NULL)", "NON-FATAL ERROR: model_name_from_NODE_and_type: passed null GRAMMAR_PROCESSOR!"},
      {&words, nullptr, 'w', "(NULL)", "NON-FATAL ERROR: model_name_from_NODE_and_type: passed null NODE!"},
      {&words, word, 0, "(NULL)", "NON-FATAL ERROR: model_name_from_NODE_and_type: passed null type!"},
      {&words, word, 'x', "(NULL)", "NON-FATAL ERROR: model_name_from_NODE_and_type: bad type 120!"},
  };
  for (const auto &c : cases) {
    OutputCapture capture;
    EXPECT_STREQ(model_name_from_NODE_and_type(c.words, c.node, c.kind), c.name);
    capture.Stop();
    EXPECT_EQ(capture.ErrLines(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
  }
  // The entry supplies both the node and the kind, so the result matches the first case of the
  // table.
  EXPECT_STREQ(model_name_from_result_entry(&words, &entry), "call");
  OutputCapture capture;
  EXPECT_STREQ(model_name_from_result_entry(&words, nullptr), "(NULL)");
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(),
            std::vector<std::string>{"NON-FATAL ERROR: model_name_from_result_entry: passed null RESULT_ENTRY!"});
}

}  // namespace
