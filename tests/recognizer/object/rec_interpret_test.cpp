// Interpretation inside the recognizer object: the NL grammar of the package is loaded with the
// recognizer, answers are interpreted with the grammar recognised with, and the RecResult hands
// the NL results out.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "client/results/rec_result.h"
#include "client/results/rec_result_copy.h"
#include "client/results/rec_result_read.h"
#include "nl-grammar-writer/description.h"
#include "nl-grammar-writer/nl_grammar_writer.h"
#include "nl/nl_result.h"
#include "recognizer/core/recognizer.h"
#include "recognizer/object/rec_object.h"
#include "support/capture.h"
#include "support/recognizer_config.h"
#include "support/recording_engines.h"
#include "support/temp_dir.h"
#include "utilities/messages.h"

using namespace mivra_test;

namespace {

// Digit words return their digit; DIGITS joins them; "top" fills number.
const char kDigits[] = R"(
slot number
grammar DIGIT start=s
node s null succ=a,b,c,d,e,o
node a word label=one succ=z cmd=return("1")
node b word label=two succ=z cmd=return("2")
node c word label=three succ=z cmd=return("3")
node d word label=four succ=z cmd=return("4")
node e word label=five succ=z cmd=return("5")
node o word label=oh succ=z cmd=return("0")
node z null,final
grammar DIGITS start=s
node s null succ=d
node d call label=DIGIT succ=r,e cmd=bind(0) cmd=return(var(0))
node r call label=DIGITS succ=e cmd=bind(1) cmd=return(strcat(var(0) var(1)))
node e null,final
grammar top start=s
node s null succ=c
node c call label=DIGITS succ=e cmd=bind(0) cmd=fill(number var(0))
node e null,final
)";

// Each test works in a directory that SetUp fills with the NL files made from kDigits. NLSettings
// points a recognizer at that directory; a test that omits these settings runs without
// interpretation.
class RecInterpretTest : public ::testing::Test {
 protected:
  // The files must be on disk before a test creates its recognizer, which loads them at creation.
  // If the description does not parse, the ASSERT ends SetUp and the test body is not run.
  void SetUp() override {
    set_message_level(0);
    nlwriter::Grammar grammar;
    std::istringstream in(kDigits);
    std::string error;
    ASSERT_TRUE(nlwriter::ParseDescription(in, &grammar, &error)) << error;
    nlwriter::Files files = nlwriter::Write(grammar);
    files.shared.Save(dir_.File("nl_shared_info"));
    files.server.Save(dir_.File("nl_server_info"));
  }
  void TearDown() override { set_message_level(4); }
  std::vector<std::string> NLSettings() const {
    return {"package.NLDefined=1", "rec.Interpret=TRUE", "package.Location=" + dir_.path().string()};
  }
  // A null result and a result without text give two different strings, so a failed comparison
  // tells which of them occurred.
  static std::string Text(NLResult *nl) {
    if (nl == nullptr) return "no result";
    char buffer[256];
    return NLGetInterpretationString(nl, buffer, sizeof buffer) == 0 ? buffer : "<no text>";
  }
  RecordingEnginesGuard engines_;
  TempDir dir_;
};

// DIGITS calls itself for the remaining digits: for "one two three" it joins "1" to the "23"
// returned for the rest, and top fills number with 123. A null third argument and "!NULL_PTR!"
// both leave the choice to the grammar set on the recognizer.
TEST_F(RecInterpretTest, TheGrammarRecognisedWithIsTheTopGrammar) {
  RecordingScript().grammars = {"top", "other"};
  TestRecognizer rec(NLSettings());
  ASSERT_NE(rec.object, nullptr) << rec.status;
  RECOGNIZER *recognizer = rec.object->recognizer;
  ASSERT_NE(recognizer->nl_interpreter, nullptr);
  NLResult *nl = nullptr;
  ASSERT_EQ(RecognizerSetGrammar(recognizer, "top"), 1);
  ASSERT_EQ(RecInterpret(rec.object.get(), "one two three", nullptr, &nl), 0);
  EXPECT_EQ(Text(nl), "{<number 123>}");
  NLFreeResult(nl);
  ASSERT_EQ(RecInterpret(rec.object.get(), "four oh five", "!NULL_PTR!", &nl), 0);
  EXPECT_EQ(Text(nl), "{<number 405>}");
  NLFreeResult(nl);
  // A recognition grammar that the NL grammar lacks.
  ASSERT_EQ(RecognizerSetGrammar(recognizer, "other"), 1);
  // SetUp silenced the messages; level 2 lets the two expected errors through to the capture.
  set_message_level(2);
  OutputCapture capture;
  EXPECT_EQ(RecInterpret(rec.object.get(), "four oh five", nullptr, &nl), 35);
  capture.Stop();
  // Before the call nl still held the address of the freed result, so null here shows that the
  // failing call resets it.
  EXPECT_EQ(nl, nullptr);
  EXPECT_NE(capture.err().find("Unknown grammar: \"other\"!"), std::string::npos) << capture.err();
  EXPECT_NE(capture.err().find("Couldn't interpret sentence \"four oh five\" with grammar \"other\""),
            std::string::npos);
}

TEST_F(RecInterpretTest, EachAnswerCarriesItsInterpretation) {
  RecordingScript().answers = {ScriptedAnswer{"four oh five", 0, 90, {}}, ScriptedAnswer{"one two", 0, 80, {}}};
  RecordingScript().nbest = 2;
  TestRecognizer rec(NLSettings());
  ASSERT_NE(rec.object, nullptr);
  RecResult *result = RecResultNew();
  ASSERT_EQ(RecStartUtterance(rec.object.get(), "top", 0), 0);
  std::vector<short> samples(1600, 100);
  ASSERT_EQ(RecProcessLinearSamples(rec.object.get(), samples.data(), 1600, 16000, -1), 0);
  ASSERT_EQ(RecEndUtterance(rec.object.get(), result), 0);
  ASSERT_EQ(result->num_results, 2);
  NLResult *nl = NLInitializeResult(nullptr);
  ASSERT_EQ(RecResultNLResult(result, 0, nl), 0);
  EXPECT_EQ(Text(nl), "{<number 405>}");
  ASSERT_EQ(RecResultNLResult(result, 1, nl), 0);
  EXPECT_EQ(Text(nl), "{<number 12>}");
  // The valid indices are 0 and 1; 2, one past the last, is refused with 36.
  EXPECT_EQ(RecResultNLResult(result, result->num_results, nl), 36);
  // A copy of the result holds copies of the NL results.
  RecResult *copy = RecResultNew();
  ASSERT_EQ(RecResultCopy(result, copy), 0);
  // The original is deleted first, so the copy has to answer from NL results of its own.
  RecResultDelete(result);
  ASSERT_EQ(RecResultNLResult(copy, 0, nl), 0);
  EXPECT_EQ(Text(nl), "{<number 405>}");
  RecResultDelete(copy);
  NLFreeResult(nl);
}

TEST_F(RecInterpretTest, WithoutNLThereIsNoResultAndNoGrammar) {
  TestRecognizer rec;
  ASSERT_NE(rec.object, nullptr);
  EXPECT_EQ(rec.object->recognizer->nl_grammar, nullptr);
  // A non-null start value, not dereferenced here, so the null found afterwards must have been
  // written by RecInterpret.
  NLResult *nl = reinterpret_cast<NLResult *>(&rec);
  EXPECT_EQ(RecInterpret(rec.object.get(), "one", nullptr, &nl), 0);
  EXPECT_EQ(nl, nullptr);
}

TEST_F(RecInterpretTest, ADamagedNLFileFailsCreationWithoutEndingTheProcess) {
  // Opening with "wb" empties the sound file from SetUp, which leaves 16 and a newline as its
  // whole content. It is closed before the creation, because buffered text might not have reached
  // the disk until then.
  std::FILE *f = std::fopen(dir_.File("nl_server_info").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("16\n", f);
  std::fclose(f);
  OutputCapture capture;
  TestRecognizer rec(NLSettings());
  capture.Stop();
  // Reaching this line is part of the test: the fault comes back as a null object and a nonzero
  // status while the process runs on.
  EXPECT_EQ(rec.object, nullptr);
  EXPECT_NE(rec.status, 0);
}

}  // namespace
