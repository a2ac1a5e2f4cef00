// The command package through the recognizer object: the host fills the dynamic label TARGETS
// with words that carry NL commands, and both typed sentences and a spoken "open menu" are
// interpreted with the action and the target.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audio/waveform_io.h"
#include "client/results/rec_result.h"
#include "client/results/rec_result_read.h"
#include "command_package.h"
#include "lexicon/word-grammar/word_grammar_info.h"
#include "lexicon/word-grammar/word_grammar_info_list.h"
#include "nl/nl_result.h"
#include "recognizer/object/rec_object.h"
#include "recognizer/pass/pass_engines.h"
#include "support/config_ptr.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"
#include "utilities/voxira_status.h"

namespace {

using nl_test::CommandPackage;

struct ListDeleter {
  void operator()(WordGrammarInfoList *list) const { WGILDelete(list); }
};
using ListPtr = std::unique_ptr<WordGrammarInfoList, ListDeleter>;

ListPtr Targets() {
  ListPtr list(WGILNew());
  struct Item {
    const char *name, *pronunciation, *command;
  } items[] = {{"menu", "m eh n y uw", "{ <target menu> }"}, {"left", "l eh f t", "{ <target left> }"}};
  for (const Item &i : items) {
    WordGrammarInfo *item = WGINew(i.name);
    WGISetPronunciation(item, i.pronunciation);
    WGISetNLCommand(item, i.command);
    WGILAddItem(list.get(), item);
    WGIDelete(item);
  }
  return list;
}

std::string Text(NLResult *nl) {
  char buffer[512];
  return NLGetInterpretationString(nl, buffer, sizeof buffer) == 0 ? buffer : "<no text>";
}

class CommandPackageObject : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(package_.ok());
    PassInstallEngines(nullptr);
    set_message_level(0);
  }
  // The recognizer over the package; its creation status.
  int Create(const std::vector<std::string> &extra = {}) {
    int status = -1;
    config_.reset(VoxiraConfigBuild(package_.dir().c_str(), &status));
    if (config_ == nullptr) return status;
    std::vector<std::string> settings = package_.Settings();
    settings.insert(settings.end(), extra.begin(), extra.end());
    std::vector<char *> args;
    for (std::string &s : settings) args.push_back(s.data());
    int count = static_cast<int>(args.size());
    config_.reset(VoxiraConfigFromStringArray(config_.release(), &count, args.data(), "test", 0, 0, 0, &status));
    if (config_ == nullptr) return status;
    object_ = RecNewObject(&pool_, config_.get(), &status);
    return object_ != nullptr ? VOXIRA_OK : status;
  }
  // Dynamic labels are searched by the unflattened method only.
  int CreateForDecoding() { return Create({"rec.pass1.gp.Method=unflattened"}); }
  void TearDown() override {
    if (object_ != nullptr) RecDeleteObject(object_);
    set_message_level(4);
  }
  std::string Interpret(const char *sentence) {
    NLResult *nl = nullptr;
    int status = RecInterpret(object_, sentence, ".main", &nl);
    if (status != VOXIRA_OK || nl == nullptr) return "<status " + std::to_string(status) + ">";
    std::string text = Text(nl);
    NLFreeResult(nl);
    return text;
  }
  // Decodes the fixture's recording: the answer and its interpretation.
  std::string Decode() {
    int rate = 0, count = 0;
    int16_t *samples = ReadLinearWaveformFile((nl_test::kFixture + "/open-menu.wav").c_str(), &rate, &count, nullptr);
    if (samples == nullptr) return "<no recording>";
    std::string text;
    RecResult *result = RecResultNew();
    if (RecStartUtterance(object_, ".main", 0) == VOXIRA_OK) {
      for (int at = 0; at < count; at += rate / 10)
        RecProcessAllLinearSamples(object_, samples + at, std::min(rate / 10, count - at), rate);
      RecEndUtterance(object_, result);
      char answer[256] = "";
      RecResultString(result, 0, answer, sizeof answer);
      NLResult *nl = NLInitializeResult(nullptr);
      text = std::string(answer) + " " + (RecResultNLResult(result, 0, nl) == VOXIRA_OK ? Text(nl) : "<no NL>");
      NLFreeResult(nl);
    }
    RecResultDelete(result);
    std::free(samples);
    return text;
  }

  CommandPackage package_;
  ResourcePool pool_;
  mivra_test::ConfigPtr config_;
  RecObject *object_ = nullptr;
};

TEST_F(CommandPackageObject, ListedTargetsAreInterpretedWithWhatTheirCommandsSay) {
  ASSERT_EQ(Create(), VOXIRA_OK);
  // Before the list, "menu" is no word of the NL grammar and .main is not complete.
  EXPECT_EQ(Interpret("open menu"), "{}");
  ListPtr targets = Targets();
  ASSERT_EQ(RecSetWordGrammar(object_, targets.get(), "TARGETS"), VOXIRA_OK);
  EXPECT_EQ(Interpret("open menu"), "{<target menu> <action open>}");
  EXPECT_EQ(Interpret("close left"), "{<target left> <action close>}");
  // The same items loaded from a list file.
  ListPtr from_file(WGILNewFromFile((nl_test::kFixture + "/targets.wgil").c_str()));
  ASSERT_NE(from_file, nullptr);
  ASSERT_EQ(WGILGetNumItems(from_file.get()), 2);
  ASSERT_EQ(RecSetWordGrammar(object_, nullptr, "TARGETS"), VOXIRA_OK);
  EXPECT_EQ(Interpret("open menu"), "{}");
  ASSERT_EQ(RecSetWordGrammar(object_, from_file.get(), "TARGETS"), VOXIRA_OK);
  EXPECT_EQ(Interpret("close menu"), "{<target menu> <action close>}");
  // A recognition label that the NL grammar does not declare.
  EXPECT_EQ(RecSetWordGrammar(object_, targets.get(), "PLACES"), VOXIRA_UNKNOWN_GRAMMAR);
  EXPECT_EQ(Interpret("open left"), "{<target left> <action open>}");
}

TEST_F(CommandPackageObject, ASpokenTargetIsInterpreted) {
  ASSERT_EQ(CreateForDecoding(), VOXIRA_OK);
  ListPtr targets = Targets();
  ASSERT_EQ(RecSetWordGrammar(object_, targets.get(), "TARGETS"), VOXIRA_OK);
  EXPECT_EQ(Decode(), "open menu {<target menu> <action open>}");
  ListPtr from_file(WGILNewFromFile((nl_test::kFixture + "/targets.wgil").c_str()));
  ASSERT_EQ(RecSetWordGrammar(object_, from_file.get(), "TARGETS"), VOXIRA_OK);
  EXPECT_EQ(Decode(), "open menu {<target menu> <action open>}");
  // Words at a label the NL grammar lacks are recognised and fill nothing.
  ASSERT_EQ(RecSetWordGrammar(object_, nullptr, "TARGETS"), VOXIRA_OK);
  EXPECT_EQ(RecSetWordGrammar(object_, targets.get(), "PLACES"), VOXIRA_UNKNOWN_GRAMMAR);
  EXPECT_EQ(Decode(), "open menu {}");
}

}  // namespace
