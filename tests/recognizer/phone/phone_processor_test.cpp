// Creation of the phone processor over a scripted scorer (settings, method, models and their
// binding, the recurrence it chooses), the frame steps, and state tags of the general recurrence.

#include "recognizer/phone/phone_processor.h"
#include "recognizer/phone/phone_state_memory.h"

#include <gtest/gtest.h>

#include <string>

#include "front-end/scoring/obs.h"
#include "lexicon/dictionary/vocabulary.h"
#include "recognizer/phone/phone_recurrences.h"
#include "recurrence_harness.h"
#include "support/backtraces.h"
#include "support/capture.h"
#include "support/config_records.h"
#include "support/scripted_scorer.h"
#include "support/temp_dir.h"
#include "utilities/config.h"
#include "utilities/resource_pool.h"

namespace {

using mivra_test::ConfigRecords;
using mivra_test::OutputCapture;

// Each line gives a name, the counts of states and transitions, one number per state, then the
// source states, target states and weights of the transitions, and last the exit weight. The five
// transitions read 0 to 0, 0 to 1, 1 to 1, 1 to 2 and 2 to 2.
constexpr const char kThreeStateModels[] =
    "PhoneticModels 2\n"
    "m-a 3 5  0 1 2  0 0 1 1 2  0 1 1 2 2  -6932 -6932 -6932 -6932 -6932  -6932\n"
    "m-b 3 5  3 4 5  0 0 1 1 2  0 1 1 2 2  -6932 -6932 -6932 -6932 -6932  -6932\n";
constexpr const char kMixedModels[] =
    "PhoneticModels 2\n"
    "m-a 3 5  0 1 2  0 0 1 1 2  0 1 1 2 2  -6932 -6932 -6932 -6932 -6932  -6932\n"
    "m-b 2 3  3 4  0 0 1  0 1 1  -1 -2048 -1025  -1\n";

class PhoneProcessorCreation : public ::testing::Test {
 protected:
  void SetUp() override {
    inventory_ = VocabularyCreate(4);
    for (const char *name : {"m-a", "m-b"}) VocabularyAddWord(inventory_, name);
    script_.inventory = inventory_;
    mivra_test::ScriptedScorerInstall(&script_);
  }
  void TearDown() override {
    mivra_test::ScriptedScorerInstall(nullptr);
    VocabularyFree(inventory_);
  }
  void Name(std::initializer_list<const char *> names) {
    for (const char *n : names) script_.Add(n);
  }
  // The file has the same name each time, so a second call within a test reuses the path. The path
  // stays in models_ because the pooled-models test builds the resource name from it.
  ConfigRecords Settings(const char *models) {
    models_ = dir_.Write("models", models);
    return {{"mp.Version", "3"},
            {"obs.ObservationMethod", "mixt"},
            {"rec.pass1.pp.Distributions", "dists"},
            {"rec.pass1.pp.Models", models_.c_str()},
            {"rec.pass1.pp.Inventory", "inventory"},
            {"rec.pass1.pp.Method", "standard"}};
  }
  // The config lives only for this call, so the phone processor must take what it needs from it
  // during creation. err_ and status_ describe the latest call alone, with both output streams
  // joined in err_.
  PHONE_PROCESSOR *Create(const ConfigRecords &records, ResourcePoolClient *client = nullptr) {
    mivra_test::ConfigPtr config = mivra_test::MakeConfig(records);
    OutputCapture capture;
    PHONE_PROCESSOR *pp = PpInitialize(client != nullptr ? client : &client_, &link_, config.get(), &status_);
    capture.Stop();
    err_ = capture.err() + capture.out();
    return pp;
  }
  bool Reported(const std::string &text) const { return err_.find(text) != std::string::npos; }

  mivra_test::TempDir dir_;
  std::string models_;
  mivra_test::ScoreScript script_;
  Vocabulary *inventory_ = nullptr;
  ResourcePool pool_;
  ResourcePoolClient client_{&pool_};
  PpPassLink link_;
  int status_ = -1;
  std::string err_;
};

const char *const kAllDistributions[] = {"m-a-0", "m-a-1", "m-a-2", "m-b-0", "m-b-1", "m-b-2"};

TEST_F(PhoneProcessorCreation, BindsEveryStateAndChoosesTheDefaultRecurrence) {
  for (const char *n : kAllDistributions) script_.Add(n);
  PHONE_PROCESSOR *pp = Create(Settings(kThreeStateModels));
  ASSERT_NE(pp, nullptr) << err_;
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(pp->all_default, 1);
  // Both models have the three-state shape, so all_default stays 1 and each hypothesis can go
  // straight to the fixed recurrence without a dispatch on topology.
  EXPECT_EQ(pp->method->process, process_phonearc_3_5);
  EXPECT_STREQ(pp->method->name, "standard");
  EXPECT_EQ(PpGetInventory(pp), inventory_);
  PhoneticModelRes *res = find_phonetic_model_res(&client_, pp->models);
  ASSERT_NE(res, nullptr);
  PHONETIC_MODEL *b = lookup_phonetic_model("m-b", res);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->distributions, nullptr);
  ASSERT_NE(b->distributions[2], nullptr) << err_;
  EXPECT_EQ(b->distributions[2]->cache_id, script_.ids["m-b-2"]);
  EXPECT_EQ(PpModelRescoringDistributions(b), b->distributions);
  // What find_phonetic_model_res hands out is returned through the same client, and before PpFree,
  // so b is read while the models are still held.
  return_phonetic_model_res(&client_, res);
  PpFree(pp);
}

TEST_F(PhoneProcessorCreation, RecurrenceChoice) {
  for (const char *n : kAllDistributions) script_.Add(n);
  struct Case {
    const char *models;
    const char *setting;
    PpProcessFn expected;
  } cases[] = {
      // A model of 2 states and 3 transitions clears the all-default flag: the dispatcher.
      {kMixedModels, nullptr, process_phonearc},
      {kThreeStateModels, "rec.pass1.pp.OnlyUseDefaultTopology", process_phonearc_default},
      {kThreeStateModels, "rec.pass1.pp.SumProbs", process_phonearc_default},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.setting != nullptr ? c.setting : "mixed");
    // The models are pooled under a name made from their file's path, which is the same in every
    // case. A pool of its own keeps a case from being handed the models of the one before.
    ResourcePool pool;
    ResourcePoolClient client(&pool);
    ConfigRecords records = Settings(c.models);
    if (c.setting != nullptr) records.push_back({c.setting, "1"});
    PHONE_PROCESSOR *pp = Create(records, &client);
    ASSERT_NE(pp, nullptr) << err_;
    EXPECT_EQ(pp->method->process, c.expected);
    PpFree(pp);
  }
  // State tracing is asked for by the pass through the link, not by the config. The fixed
  // recurrence then gives way to the general one, which is the one that makes state tags.
  link_.backtrace_states = 1;
  PHONE_PROCESSOR *pp = Create(Settings(kThreeStateModels));
  ASSERT_NE(pp, nullptr);
  EXPECT_EQ(pp->method->process, process_phonearc_default);
  PpFree(pp);
}

TEST_F(PhoneProcessorCreation, SettingFailures) {
  for (const char *n : kAllDistributions) script_.Add(n);
  ConfigRecords fancy = Settings(kThreeStateModels);
  // Settings already holds a Method record; the test relies on the later record winning.
  fancy.push_back({"rec.pass1.pp.Method", "fancy"});
  EXPECT_EQ(Create(fancy), nullptr);
  EXPECT_EQ(status_, 95);
  EXPECT_TRUE(Reported("Illegal method name \"fancy\"!\n")) << err_;

  for (const char *missing : {"rec.pass1.pp.Distributions", "rec.pass1.pp.Models", "rec.pass1.pp.Inventory",
                              "rec.pass1.pp.Method"}) {
    SCOPED_TRACE(missing);
    ConfigRecords records;
    for (const auto &record : Settings(kThreeStateModels))
      if (std::string(record.first) != missing) records.push_back(record);
    EXPECT_EQ(Create(records), nullptr);
    EXPECT_EQ(status_, 95);
    EXPECT_TRUE(Reported("Failed to initialize the Phone Processor configuration!\n")) << err_;
  }
  // Reads the output left by the last round of the loop, the one without Method, so that name has
  // to stay at the end of the list.
  EXPECT_TRUE(Reported("Failed to supply Phone Processor method name!\n"));
}

// A package whose models name a distribution it lacks fails creation without ending the process,
// and leaves the pooled models unbound, so that the next phone processor of the pool fails alike.
TEST_F(PhoneProcessorCreation, MissingDistributionFailsEveryPhoneProcessorOfThePool) {
  Name({"m-a-0", "m-a-1", "m-a-2", "m-b-0", "m-b-2"});
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_EQ(Create(Settings(kThreeStateModels)), nullptr);
    EXPECT_EQ(status_, 95);
    EXPECT_TRUE(Reported("NON-FATAL")) << err_;
    EXPECT_TRUE(Reported("Failed to find distribution \"m-b-1\"!\n")) << err_;
  }
  EXPECT_EQ(script_.builds, 1);  // the second one took the pooled scorer
  // Names the pooled models just as the phone processor did, so the lookup finds that resource
  // instead of loading a new one.
  PhoneticModelsSetup setup;
  setup.models_file = models_.c_str();
  setup.inventory = inventory_;
  setup.resource_name = String((std::string("PHMR-") + models_).c_str());
  PhoneticModelRes *res = find_phonetic_model_res(&client_, &setup);
  ASSERT_NE(res, nullptr);
  // m-a has all its distributions and m-b-0 exists as well, yet every binding reads null: a
  // failure on one state leaves none bound, in either model.
  for (const char *name : {"m-a", "m-b"})
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lookup_phonetic_model(name, res)->distributions[i], nullptr) << name << i;
  return_phonetic_model_res(&client_, res);
}

TEST_F(PhoneProcessorCreation, FrameIncrementOfTwo) {
  for (const char *n : kAllDistributions) script_.Add(n);
  PHONE_PROCESSOR *pp = Create(Settings(kThreeStateModels));
  ASSERT_NE(pp, nullptr);
  ASSERT_EQ(PpInitSentence(pp), 1);
  EXPECT_EQ(pp_init_frame(pp, 1), 1);
  // From 1 to 3 is the step of two the recurrences work in; from 3 to 7 is four, which would skip
  // a pair of frames.
  EXPECT_EQ(pp_init_frame(pp, 3), 1);
  OutputCapture capture;
  EXPECT_EQ(pp_init_frame(pp, 7), 0);
  capture.Stop();
  EXPECT_NE(capture.err().find("illegal frame increment (3 -> 7)\n"), std::string::npos) << capture.err();
  EXPECT_NE(capture.err().find("Invalid frame increment detected!\n"), std::string::npos);
  PpFree(pp);
}

// With states traced, the general recurrence makes a state tag for a transition that changes
// state (its previous tag the source state's, at the source's frame) and none for a self-loop.
class StateTracing : public pp_test::RecurrenceHarness {};

TEST_F(StateTracing, TagsOnlyOnStateChanges) {
  // Declared in this order so that the backtrace is destroyed first, then the client, then the
  // pool.
  ResourcePool pool;
  ResourcePoolClient client(&pool);
  OutputCapture quiet;
  mivra_test::BacktracePtr bt = mivra_test::MakeBacktrace(&client, {{"rec.pass1.bt.States", "TRUE"}});
  quiet.Stop();
  ASSERT_NE(bt, nullptr) << quiet.err();
  ASSERT_EQ(backtrace_init_sentence(bt.get()), 1);
  pp_.pass.backtrace = bt.get();
  pp_.trace_states = 1;
  // The general recurrence works in this state memory, so it must exist before the step; the
  // harness frees it in TearDown.
  ASSERT_EQ(PpInitStateMemory(&pp_), 1);
  pp_test::HandModel m = pp_test::ThreeState(script_, "m", {-10, -10, -10, -10, -10}, 0);
  m.Bind(Scorer());
  // State 0 far ahead: state 0 keeps its self-loop, states 1 and 2 are entered from below.
  pp_test::HandHyp h(m, false);
  HypTag p0 = add_backtrace(bt.get(), get_backtrace_initial_tag(bt.get()), 2, &h.node, 'p', 0, 0, -1);
  HypTag p1 = add_backtrace(bt.get(), get_backtrace_initial_tag(bt.get()), 2, &h.node, 'p', -1, 0, -1);
  HypTag p2 = add_backtrace(bt.get(), get_backtrace_initial_tag(bt.get()), 2, &h.node, 'p', -2, 0, -1);
  h.Previous({0, -1000, -2000}, {p0, p1, p2});
  // With weights of -10 and acoustic scores of 0, Q0 = Q1 = -10 after frame 4, and R1 is a tie at
  // -20 between Q0 + w1 and Q1 + w2. The general recurrence keeps the earlier transition, 0 to 1,
  // so the source of t1 is state 0 at frame 4.
  ASSERT_EQ(process_phonearc_default(&pp_, &h.hyp), 1);
  EXPECT_EQ(h.tags[0], p0);  // self-loops only
  auto *t1 = static_cast<BacktraceTag *>(h.tags[1]);
  ASSERT_NE(h.tags[1], p1);
  ASSERT_NE(h.tags[1], p0);
  // R1 comes from Q0 (0 -> 1 at frame t - 1), and Q0 kept p0 through its self-loop.
  EXPECT_EQ(backtrace_frame(bt.get(), t1), t() - 1);
  auto *before = backtrace_prev_tag(bt.get(), t1);
  EXPECT_EQ(static_cast<HypTag>(before), p0);
  // Without tracing the same step makes no tag at all.
  pp_.trace_states = 0;
  pp_test::HandHyp plain(m, false);
  plain.Previous({0, -1000, -2000}, {p0, p1, p2});
  ASSERT_EQ(process_phonearc_default(&pp_, &plain.hyp), 1);
  EXPECT_EQ(plain.tags[1], p0);
  // State 2 was reached through 0 to 1 and then 1 to 2, and p0 travelled the whole way.
  EXPECT_EQ(plain.tags[2], p0);
}

}  // namespace
