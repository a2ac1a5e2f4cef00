// The handle's grammar queries, run-time grammar setters, interpretation, audio channel and
// score queries, with and without a recognizer.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "client/handle/client_operations.h"
#include "client/handle/score_queries.h"
#include "client/requests/requests.h"
#include "lexicon/word-grammar/word_grammar_info_list.h"
#include "nl/nl_result.h"
#include "support/capture.h"
#include "support/client_fixture.h"
#include "utilities/version.h"

using mivra_test::ClientHandle;
using mivra_test::FakeRecognizer;
using mivra_test::OutputCapture;

namespace {

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Counts the grammar calls it gets; answers with a fixed interpretation status.
class GrammarRecognizer final : public ClientRecognizer {
 public:
  int StartUtterance(const char *, int) override { return 0; }
  int ProcessSamples(const short *, int, int) override { return 0; }
  int EndUtterance(RecResult *) override { return 0; }
  int AbortUtterance() override { return 0; }
  int SetIntParameter(const char *, int) override { return 0; }
  int Delete() override { return 0; }
  int SetWordGrammar(WordGrammarInfoList *list, const char *label) override {
    // Only the address is kept, for comparison with the list the test passed in; the contents are
    // never read.
    last_list = list;
    last_label = label != nullptr ? label : "";
    ++word_grammars;
    return 0;
  }
  // The comma operator counts the call and then yields 0, which the tests see as VOXIRA_OK.
  int SetConsistencyPronsGrammar(WordGrammarInfoList *) override { return ++consistency, 0; }
  int SetClashPronsGrammar(WordGrammarInfoList *) override { return ++clash, 0; }
  // Hands back a null result whatever the status, so the client has to cope with a success that
  // brings no interpretation.
  int Interpret(const char *, const char *grammar, NLResult **result) override {
    // Spelled out so that a null grammar can be told apart from an empty one.
    interpreted_grammar = grammar == nullptr ? "(null)" : grammar;
    *result = nullptr;
    return interpret_status;
  }
  int NewAudioChannel() override { return ++channels, 0; }

  WordGrammarInfoList *last_list = nullptr;
  std::string last_label, interpreted_grammar;
  int word_grammars = 0, consistency = 0, clash = 0, channels = 0, interpret_status = 0;
};

class ClientOperations : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(h(), nullptr); }
  RecClient *h() { return handle_.get(); }
  // Takes the raw pointer before ownership moves to the handle; it is good for as long as the
  // handle keeps this recognizer. The grammar names are set by hand since no package supplies
  // them. Tests that want VOXIRA_NO_PACKAGE make their calls before this one.
  GrammarRecognizer *Install() {
    auto owned = std::make_unique<GrammarRecognizer>();
    GrammarRecognizer *raw = owned.get();
    RtRecInstallRecognizer(h(), std::move(owned));
    h()->grammars = {".digits", ".yesno_grammar"};
    return raw;
  }
  ClientHandle handle_{8000};
};

TEST_F(ClientOperations, GrammarsAreCountedAndNamed) {
  Install();
  int count = -1;
  EXPECT_EQ(RCGetNumGrammars(h(), &count), VOXIRA_OK);
  EXPECT_EQ(count, 2);
  char name[64] = "junk";
  EXPECT_EQ(RCGetGrammar(h(), name, sizeof name, 1), VOXIRA_OK);
  EXPECT_STREQ(name, ".yesno_grammar");
  // The size includes the terminating zero: 4 leaves room for three characters, ".ye". Truncation
  // still counts as success.
  EXPECT_EQ(RCGetGrammar(h(), name, 4, 1), VOXIRA_OK);
  EXPECT_STREQ(name, ".ye");
  struct Case {
    int index;
  } refused[] = {{-1}, {2}, {1 << 30}};
  // With two grammars the valid indices are 0 and 1, so 2 is the first one past the end. The name
  // is refilled each time because a refused call empties it, and an old "" would hide a call that
  // didn't.
  for (Case c : refused) {
    std::strcpy(name, "junk");
    EXPECT_EQ(RCGetGrammar(h(), name, sizeof name, c.index), VOXIRA_ERROR) << c.index;
    EXPECT_STREQ(name, "") << c.index;
  }
  EXPECT_EQ(RCGetGrammar(h(), nullptr, 8, 0), VOXIRA_ERROR);
  EXPECT_EQ(RCGetGrammar(h(), name, 0, 0), VOXIRA_ERROR);
  EXPECT_EQ(RCGetNumGrammars(h(), nullptr), VOXIRA_ERROR);
  count = 5;
  EXPECT_EQ(RCGetNumGrammars(nullptr, &count), VOXIRA_ERROR);
  // The count is zeroed even when the handle is null, so a caller who ignores the status doesn't
  // read a stale number.
  EXPECT_EQ(count, 0);
}

TEST_F(ClientOperations, GrammarSettersNeedAnIdleValidHandle) {
  WordGrammarInfoList list{};
  // The answers come in a fixed order: a null handle gives VOXIRA_ERROR, a valid one without
  // recognizer VOXIRA_NO_PACKAGE, and only then does a call get through.
  EXPECT_EQ(RCSetWordGrammar(nullptr, &list, "WORDS"), VOXIRA_ERROR);
  EXPECT_EQ(RCSetWordGrammar(h(), &list, "WORDS"), VOXIRA_NO_PACKAGE);
  EXPECT_EQ(RCSetClashPronsGrammar(h(), &list), VOXIRA_NO_PACKAGE);
  GrammarRecognizer *r = Install();
  EXPECT_EQ(RCSetWordGrammar(h(), &list, "WORDS"), VOXIRA_OK);
  EXPECT_EQ(r->last_list, &list);
  EXPECT_EQ(r->last_label, "WORDS");
  EXPECT_EQ(RCSetConsistencyPronsGrammar(h(), &list), VOXIRA_OK);
  EXPECT_EQ(RCSetClashPronsGrammar(h(), &list), VOXIRA_OK);
  EXPECT_EQ(r->consistency, 1);
  EXPECT_EQ(r->clash, 1);
  // The handle is free again after each call.
  EXPECT_EQ(h()->busy, 0);

  // Claims the handle as a request would, without starting one. It has to be released below so
  // that the handle is idle when it closes.
  ASSERT_TRUE(RtRecClaimHandle(h(), "test"));  // a request runs
  OutputCapture capture;
  EXPECT_EQ(RCSetWordGrammar(h(), &list, "WORDS"), VOXIRA_ERROR);
  EXPECT_EQ(RCSetConsistencyPronsGrammar(h(), &list), VOXIRA_ERROR);
  EXPECT_EQ(RCSetClashPronsGrammar(h(), &list), VOXIRA_ERROR);
  capture.Stop();
  RtRecReleaseHandle(h());
  // Still the one call from before the claim: the refused setter never reached the recognizer.
  EXPECT_EQ(r->word_grammars, 1);
  EXPECT_TRUE(Contains(capture.err(), "RCSetWordGrammar: Already recording or recognizing (ignored)!"))
      << capture.err();
}

TEST_F(ClientOperations, InterpretClearsTheResultAndChecksItsArguments) {
  int status = 0;
  // The test owns this result throughout; the calls only fill or clear it, and it is freed at the
  // end.
  NLResult *result = NLInitializeResult(&status);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(RCInterpret(nullptr, "one", nullptr, result), VOXIRA_ERROR);
  EXPECT_EQ(RCInterpret(h(), "one", nullptr, result), VOXIRA_NO_PACKAGE);
  GrammarRecognizer *r = Install();
  OutputCapture capture;
  EXPECT_EQ(RCInterpret(h(), nullptr, ".digits", result), VOXIRA_ERROR);
  // From here the recognizer itself fails. The client then reports the sentence and the grammar by
  // name, as the second message check shows.
  r->interpret_status = VOXIRA_ERROR;
  EXPECT_EQ(RCInterpret(h(), "one two", ".digits", result), VOXIRA_ERROR);
  capture.Stop();
  EXPECT_TRUE(Contains(capture.err(), "The 'sentence' parameter can't be NULL."));
  EXPECT_TRUE(Contains(capture.err(), "Error interpreting sentence\n\t'one two'\nwith grammar '.digits'."));
  r->interpret_status = VOXIRA_OK;
  // Succeeds although the recognizer returns no result object.
  EXPECT_EQ(RCInterpret(h(), "one", "", result), VOXIRA_OK);
  EXPECT_EQ(r->interpreted_grammar, "(null)");  // empty means the default grammar
  NLFreeResult(result);
}

TEST_F(ClientOperations, NewAudioChannelReachesTheRecognizer) {
  EXPECT_EQ(RCNewAudioChannel(nullptr), VOXIRA_ERROR);
  EXPECT_EQ(RCNewAudioChannel(h()), VOXIRA_NO_PACKAGE);
  GrammarRecognizer *r = Install();
  EXPECT_EQ(RCNewAudioChannel(h()), VOXIRA_OK);
  EXPECT_EQ(r->channels, 1);
}

// No recognizer is installed, so there are no scores to query. Each query is called twice, first
// without and then with an output, and must fail both times with a different message.
TEST_F(ClientOperations, ScoreQueriesWithoutScoringSetZeroAndFail) {
  float score = 5;
  int value = 5;
  struct Case {
    const char *name;
    bool floating;                  // the output is the score
    // The lambdas capture score and value by reference, so every case writes into the same two
    // variables. The flag decides whether their address or a null pointer is passed.
    std::function<int(bool)> call;  // with or without an output
  } cases[] = {
      {"RCGetSentenceScore", true, [&](bool out) { return RCGetSentenceScore(h(), out ? &score : nullptr); }},
      {"RCGetSentenceDuration", false, [&](bool out) { return RCGetSentenceDuration(h(), out ? &value : nullptr); }},
      {"RCGetNumWordsInSentence", false, [&](bool out) { return RCGetNumWordsInSentence(h(), out ? &value : nullptr); }},
      {"RCGetWordScore", true, [&](bool out) { return RCGetWordScore(h(), 0, out ? &score : nullptr); }},
      {"RCGetPhraseScore", true, [&](bool out) { return RCGetPhraseScore(h(), 0, 1, out ? &score : nullptr); }},
      {"RCGetWordDuration", false, [&](bool out) { return RCGetWordDuration(h(), 0, out ? &value : nullptr); }},
      {"RCGetWordStart", false, [&](bool out) { return RCGetWordStart(h(), 0, out ? &value : nullptr); }},
      {"RCGetWordEnd", false, [&](bool out) { return RCGetWordEnd(h(), 0, out ? &value : nullptr); }},
  };
  for (const Case &c : cases) {
    OutputCapture capture;
    EXPECT_EQ(c.call(false), VOXIRA_ERROR) << c.name;
    // Both are reset to a nonzero value first, so the zero found afterwards must have been written
    // by the query.
    score = 5;
    value = 5;
    EXPECT_EQ(c.call(true), VOXIRA_ERROR) << c.name;
    capture.Stop();
    // Checks just the variable this query writes; the int is converted so that one comparison
    // serves both kinds.
    EXPECT_EQ(c.floating ? score : static_cast<float>(value), 0.0f) << c.name;
    EXPECT_TRUE(Contains(capture.err(), std::string(c.name) + ": Missing output variable!")) << capture.err();
    EXPECT_TRUE(Contains(capture.err(), std::string(c.name) + ": Not performing scoring!")) << capture.err();
  }
  value = 5;
  // A null handle also sets the output to zero before failing.
  EXPECT_EQ(RCGetWordStart(nullptr, 0, &value), VOXIRA_ERROR);
  EXPECT_EQ(value, 0);
}

// The expected number is written out, so a change of the API version has to be made here as well.
TEST(ClientVersion, IsTheApiVersion) { EXPECT_EQ(MIVRAVersionNumber(), 1004); }

}  // namespace
