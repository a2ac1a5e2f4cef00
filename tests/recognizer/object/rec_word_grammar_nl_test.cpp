// A word grammar set on the recognizer object replaces the NL entries of its label once the
// recognition grammar is updated, and the NL grammar's statuses come back to the host.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "lexicon/word-grammar/word_grammar_info.h"
#include "lexicon/word-grammar/word_grammar_info_list.h"
#include "nl-grammar-writer/description.h"
#include "nl-grammar-writer/nl_grammar_writer.h"
#include "nl/nl_result.h"
#include "nl/nl_word_grammar.h"
#include "recognizer/core/recognizer.h"
#include "recognizer/object/rec_object.h"
#include "support/recognizer_config.h"
#include "support/recording_engines.h"
#include "support/temp_dir.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

using namespace mivra_test;

namespace {

// Turns a text description into NL grammar files and checks how word lists set on the recognizer
// object change the meaning of a sentence. SetUp writes the files to a temporary directory that
// the tests pass as package.Location, so it must finish before a recognizer is created. In this
// grammar top calls ACTION and then TARGETS, and just TARGETS is declared dynamic, so its entries
// can be replaced at run time.
const char kGrammar[] = R"(
slot action target
grammar ACTION start=s
node s null succ=o
node o word label=open succ=e cmd=return("open")
node e null,final
grammar TARGETS
grammar top start=s
node s null succ=a
node a call label=ACTION succ=t cmd=bind(0) cmd=fill(action var(0))
node t call label=TARGETS succ=e
node e null,final
dynamic TARGETS
)";

class RecWordGrammarNL : public ::testing::Test {
 protected:
  void SetUp() override {
    set_message_level(0);
    nlwriter::Grammar grammar;
    std::istringstream in(kGrammar);
    std::string error;
    ASSERT_TRUE(nlwriter::ParseDescription(in, &grammar, &error)) << error;
    nlwriter::Files files = nlwriter::Write(grammar);
    files.shared.Save(dir_.File("nl_shared_info"));
    files.server.Save(dir_.File("nl_server_info"));
  }
  void TearDown() override { set_message_level(4); }
  std::string Interpret(RecObject *object, const char *sentence) {
    NLResult *nl = nullptr;
    // EXPECT is used because ASSERT would need a void function; the null check below then covers a
    // failed call.
    EXPECT_EQ(RecInterpret(object, sentence, "top", &nl), 0);
    if (nl == nullptr) return "no result";
    char buffer[256];
    // The text is copied into a string before the result is freed.
    std::string text = NLGetInterpretationString(nl, buffer, sizeof buffer) == 0 ? buffer : "<no text>";
    NLFreeResult(nl);
    return text;
  }
  RecordingEnginesGuard engines_;
  TempDir dir_;
};

TEST_F(RecWordGrammarNL, ClearingALabelEmptiesItsNLEntriesAfterTheRecognitionGrammar) {
  TestRecognizer rec({"package.NLDefined=1", "rec.Interpret=TRUE", "package.Location=" + dir_.path().string()});
  ASSERT_NE(rec.object, nullptr) << rec.status;
  RECOGNIZER *recognizer = rec.object->recognizer;
  WordGrammarInfoList *list = WGILNew();
  WordGrammarInfo *item = WGINew("menu");
  WGISetNLCommand(item, "{ <target menu> }");
  WGILAddItem(list, item);
  WGIDelete(item);
  // Fills TARGETS in the NL grammar directly. "open" then fills action and "menu" fills target,
  // which gives the two slots expected below.
  ASSERT_EQ(NLSetWordGrammar("TARGETS", list, recognizer->nl_grammar, recognizer->nl_interpreter), 0);
  WGILDelete(list);
  EXPECT_EQ(Interpret(rec.object.get(), "open menu"), "{<target menu> <action open>}");

  // A reference, so later calls show up in it without fetching the log again.
  const std::vector<std::string> &calls = EnginesOf(rec.object.get())->calls;
  EXPECT_EQ(RecSetWordGrammar(rec.object.get(), nullptr, "TARGETS"), VOXIRA_OK);
  EXPECT_EQ(calls.back(), "gp_update TARGETS 0 none");
  // With TARGETS empty the sentence no longer fits top, so even the action slot is gone.
  EXPECT_EQ(Interpret(rec.object.get(), "open menu"), "{}");

  // The recognition grammar has changed when the NL grammar refuses the label.
  std::size_t before = calls.size();
  // The log grows by one although the call fails: the recognition grammar is updated first and is
  // not rolled back.
  EXPECT_EQ(RecSetWordGrammar(rec.object.get(), nullptr, "ACTION"), VOXIRA_GRAMMAR_NOT_DYNAMIC);
  ASSERT_EQ(calls.size(), before + 1);
  EXPECT_EQ(calls.back(), "gp_update ACTION 0 none");
  EXPECT_EQ(RecSetWordGrammar(rec.object.get(), nullptr, "<names>"), VOXIRA_UNKNOWN_GRAMMAR);
  EXPECT_EQ(calls.back(), "gp_update <names> 0 none");
}

TEST_F(RecWordGrammarNL, WithoutInterpretationTheNLGrammarIsNotAsked) {
  TestRecognizer rec({"package.NLDefined=1", "rec.Interpret=FALSE", "package.Location=" + dir_.path().string()});
  ASSERT_NE(rec.object, nullptr) << rec.status;
  // The same label gives VOXIRA_UNKNOWN_GRAMMAR when interpretation is on; success here shows that
  // the NL grammar was skipped.
  EXPECT_EQ(RecSetWordGrammar(rec.object.get(), nullptr, "<names>"), VOXIRA_OK);
}

}  // namespace
