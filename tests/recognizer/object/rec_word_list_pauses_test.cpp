// Run-time word lists over models that lack some of the grammar's pause phones: the pause word
// takes only the pause phones that have a model, so the list still compiles and is installed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lexicon/dictionary/pause_phones.h"
#include "lexicon/dictionary/vocabulary.h"
#include "lexicon/word-grammar/word_grammar_info.h"
#include "lexicon/word-grammar/word_grammar_info_list.h"
#include "recognizer/object/rec_object.h"
#include "support/capture.h"
#include "support/recognizer_config.h"
#include "support/recording_engines.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

Vocabulary *g_inventory = nullptr;
PausePhones g_pauses{};

TEST(RecWordListPauses, PausePhonesWithoutModelsAreLeftOut) {
  mivra_test::RecordingEnginesGuard guard;
  PassEngines table = *mivra_test::RecordingEngines();
  table.pp_inventory = [](PHONE_PROCESSOR *) { return g_inventory; };
  table.gp_pause_phones = [](GRAMMAR_PROCESSOR *) { return &g_pauses; };
  PassInstallEngines(&table);
  g_inventory = VocabularyCreate(16);
  for (const char *model : {"-", "y", "eh", "s", "n", "ow"}) VocabularyAddWord(g_inventory, model);
  // The defaults of a compiled grammar: a click, breaths and silence; the models have silence only.
  char silence[] = "-", click[] = "clk", breath[] = "inh";
  char *names[] = {silence, click, breath};
  g_pauses = PausePhones{3, 3, names};

  mivra_test::TestRecognizer rec;
  ASSERT_NE(rec.object, nullptr);
  WordGrammarInfoList *list = WGILNew();
  for (auto [word, pron] : {std::make_pair("yes", "y eh s"), std::make_pair("no", "n ow")}) {
    WordGrammarInfo *item = WGINew(word);
    WGISetPronunciation(item, pron);
    WGILAddItem(list, item);
    WGIDelete(item);
  }
  mivra_test::OutputCapture capture;
  int status = RecSetWordGrammar(rec.object.get(), list, "WORDS");
  capture.Stop();
  EXPECT_EQ(status, VOXIRA_OK) << capture.err();
  const std::vector<std::string> &calls = mivra_test::EnginesOf(rec.object.get())->calls;
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "gp_update WORDS 1 compiled");
  EXPECT_EQ(capture.err().find("clk"), std::string::npos) << capture.err();

  // Without any pause phone that has a model the list is refused, as before.
  char *only_click[] = {click};
  g_pauses = PausePhones{1, 1, only_click};
  mivra_test::OutputCapture refused;
  EXPECT_NE(RecSetWordGrammar(rec.object.get(), list, "WORDS"), VOXIRA_OK);
  refused.Stop();
  WGILDelete(list);
  rec.object.reset();
  PassInstallEngines(nullptr);
  VocabularyFree(g_inventory);
  g_inventory = nullptr;
}

}  // namespace
