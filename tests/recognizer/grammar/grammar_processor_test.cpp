/*
 * Creates grammar processors from configurations and checks the resulting fields, the status code
 * and the text reported on the way. Most tests set parameters first, then call Create, because the
 * values are read during creation; a refused setup gives a null processor. Later tests change a
 * live processor through its accessors, switch grammars and read answers. Processors created from
 * one resource pool share their static nodes, while each has its own dynamic nodes.
 */
#include "recognizer/grammar/grammar_processor.h"

#include <gtest/gtest.h>

#include "gp_fixture.h"
#include "lexicon/dictionary/pause_phones.h"
#include "lexicon/networks/node_array.h"
#include "lexicon/networks/nodes.h"
#include "recognizer/grammar/static_nodes_res.h"
#include "utilities/voxira_status.h"

using namespace gp_test;

namespace {

class GrammarProcessorTest : public GpFixture {};

TEST_F(GrammarProcessorTest, CreatesWithDefaultsAndTheFirstGrammarCurrent) {
  GpPtr gp(Create());
  ASSERT_NE(gp, nullptr) << err_;
  EXPECT_EQ(status_, VOXIRA_OK);
  EXPECT_FLOAT_EQ(gp->grammar_weight, 1.0f);
  EXPECT_EQ(gp->wtw, 0);
  EXPECT_EQ(gp->num_nbest, 10);
  EXPECT_EQ(gp->nbest_capacity, 10);
  EXPECT_EQ(gp->prune_rejects, 1);
  EXPECT_STREQ(gp->confidence_method, kDefaultConfidenceMethod);
  EXPECT_EQ(gp->grammar_index, 0);
  EXPECT_STREQ(gp->grammar_name, "top");
  EXPECT_STREQ(gp->method->name, "test");
  ASSERT_NE(gp->dynamic_nodes, nullptr);
  EXPECT_STREQ(gp->dynamic_nodes->name, "Dynamic Nodes");
  EXPECT_TRUE(Reported("INFO: GpInitializeConfiguration: Installing GP method \"fast\".")) << err_;
}

struct WtwCase {
  const char *value;
  int stored;
  const char *message;  // null: none expected
};

TEST_F(GrammarProcessorTest, WordTransitionWeightOutsideThousandIsShiftedToTheNewBase) {
  // The shift matches dividing by 1024 and rounding down: 1001 gives 0, -1001 gives -1 and 204800
  // gives 200. Both limits, 1000 and -1000, are still inside the range and are stored unchanged.
  const WtwCase cases[] = {
      {"1001", 0, "WARNING: GpInitializeConfiguration: Shifting WTW to new log base (1001 -> 0)."},
      {"-1001", -1, "WARNING: GpInitializeConfiguration: Shifting WTW to new log base (-1001 -> -1)."},
      {"1000", 1000, nullptr},
      {"-1000", -1000, nullptr},
      {"204800", 200, "Shifting WTW to new log base (204800 -> 200)."},
  };
  for (const WtwCase &c : cases) {
    SCOPED_TRACE(c.value);
    Set("rec.pass1.gp.WTW", c.value);
    GpPtr gp(Create());
    ASSERT_NE(gp, nullptr) << err_;
    EXPECT_EQ(gp->wtw, c.stored);
    if (c.message != nullptr) EXPECT_TRUE(Reported(c.message)) << err_;
    else EXPECT_FALSE(Reported("Shifting WTW")) << err_;
  }
}

TEST_F(GrammarProcessorTest, NegativeGrammarWeightBecomesOne) {
  // Only a negative weight is illegal; it is replaced by 1.0 with a warning, and the value then
  // reported is the replacement.
  Set("rec.GrammarWeight", "-0.5");
  GpPtr gp(Create());
  ASSERT_NE(gp, nullptr);
  EXPECT_FLOAT_EQ(gp->grammar_weight, 1.0f);
  EXPECT_TRUE(Reported("WARNING: GpInitializeConfiguration: Illegal GPW (-0.500000) using 1.000000.")) << err_;
  EXPECT_TRUE(Reported("INFO: GpInitializeConfiguration: GPW = 1.00")) << err_;
}

TEST_F(GrammarProcessorTest, ZeroGrammarWeightIsKeptAndZeroesEveryTransitionScore) {
  Set("rec.GrammarWeight", "0");
  GpPtr gp(Create());
  ASSERT_NE(gp, nullptr);
  EXPECT_FLOAT_EQ(gp->grammar_weight, 0.0f);
  EXPECT_FALSE(Reported("Illegal GPW"));
  // These words carry the weights -133, +5, -255 and +255, so both signs and the largest magnitude
  // are multiplied by zero.
  for (SUCC succ : {0x85000005u, 0x05800003u, 0xFF000001u, 0xFF800001u})
    EXPECT_EQ(GpWeightedSuccScore(succ, gp->grammar_weight), 0) << std::hex << succ;
}

TEST(WeightedSuccScore, DecodesTargetSignAndMagnitudeAndTruncatesTowardZero) {
  // The low 23 bits hold the target, bit 23 the sign (set means positive) and the top byte the
  // magnitude. In 0x85000005 the top byte is 0x85 = 133 and bit 23 is clear, which gives -133 and
  // target 5.
  EXPECT_EQ(GpSuccTarget(0x85000005u), 5);
  EXPECT_EQ(GpWeightedSuccScore(0x85000005u, 1.5f), -199);  // -133 x 1.5 = -199.5
  EXPECT_EQ(GpSuccTarget(0x05800003u), 3);
  EXPECT_EQ(GpWeightedSuccScore(0x05800003u, 1.5f), 7);  // +5 x 1.5 = 7.5
  // All 23 target bits are set here while the sign bit and the top byte are clear, so a target
  // that spilled into the weight would show up as a nonzero score.
  EXPECT_EQ(GpSuccTarget(0x007FFFFFu), 0x7FFFFF);
  EXPECT_EQ(GpWeightedSuccScore(0x007FFFFFu, 1.5f), 0);
  // Agrees with the lexicon's own decoding of the weight (a cost, positive below probability 1).
  EXPECT_EQ(GpWeightedSuccScore(NaMakeSucc(9, 40), 1.0f), -NaSuccWeight(NaMakeSucc(9, 40)));
  // The score is the negated cost: a cost of 40 scores -40, and a cost of -40 scores 40.
  EXPECT_EQ(GpWeightedSuccScore(NaMakeSucc(9, -40), 1.0f), 40);
}

TEST_F(GrammarProcessorTest, NumNBestBelowOneBecomesTen) {
  Set("rec.NumNBest", "0");
  GpPtr gp(Create());
  ASSERT_NE(gp, nullptr);
  EXPECT_EQ(gp->num_nbest, 10);
  EXPECT_TRUE(Reported("WARNING: gp_initialize: Illegal num n-best (0) using 10.")) << err_;
  EXPECT_TRUE(Reported("INFO: gp_initialize: NUM NBEST = 10")) << err_;
}

TEST_F(GrammarProcessorTest, NBestActiveFactorBelowOneBecomesHundred) {
  Set("rec.pass1.gp.NbestActiveFactor", "0");
  GpPtr gp(Create());
  ASSERT_NE(gp, nullptr);
  EXPECT_EQ(gp->nbest_active_factor, 100);
  EXPECT_TRUE(Reported("Illegal n-best active factor (0) using 100.")) << err_;
}

TEST_F(GrammarProcessorTest, BacktraceFinalsOnlyTakesOnlyZeroOrOne) {
  // The flag is set only for a value that reads as exactly 1. Other numbers, such as 2 and -1,
  // count as off instead of being treated as true.
  const std::pair<const char *, int> cases[] = {{"TRUE", 1}, {"2", 0}, {"-1", 0}, {"FALSE", 0}};
  for (const auto &[value, flag] : cases) {
    SCOPED_TRACE(value);
    Set("rec.BacktraceFinalsOnly", value);
    GpPtr gp(Create());
    ASSERT_NE(gp, nullptr);
    EXPECT_EQ(gp->use_only_final, flag);
  }
}

TEST_F(GrammarProcessorTest, NBestOnInstallsTheNBestMethodUnlessUnflattened) {
  Set("rec.DoNBest", "TRUE");
  GpPtr none(Create());
  EXPECT_EQ(none, nullptr);
  EXPECT_TRUE(Reported("INFO: GpInitializeConfiguration: Installing GP method \"n-best\".")) << err_;
  // Its code is not linked in yet.
  EXPECT_TRUE(Reported("NON-FATAL ERROR: GpInitializeConfiguration: Failed to initialize method.")) << err_;
  EXPECT_EQ(status_, VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED);

  // The installer is registered by method name and not per processor, so it would outlive this
  // test. It is removed right after Create and before the ASSERT, which could otherwise leave the
  // test with the installer still in place.
  GpSetMethodInstaller("n-best", TestInstaller<GSTATE_MAP_STD_HASH>);
  GpPtr nbest(Create());
  GpSetMethodInstaller("n-best", nullptr);
  ASSERT_NE(nbest, nullptr) << err_;
  EXPECT_STREQ(nbest->method_name, "n-best");
  EXPECT_EQ(nbest->phone_backtrace, 1);  // "rec.QuickNBest" missing

  // rec.DoNBest is still TRUE, so this shows that an explicit \"unflattened\" wins over the n-best
  // switch. Creation fails, and the choice is read from the reported method name instead.
  Set("rec.pass1.gp.Method", "unflattened");
  GpPtr unflattened(Create());
  EXPECT_EQ(unflattened, nullptr);
  EXPECT_TRUE(Reported("Installing GP method \"unflattened\".")) << err_;
}

TEST_F(GrammarProcessorTest, MethodErrors) {
  {
    // A configuration built from nothing is the way to leave a parameter out, since Set can only
    // give it a value. It is swapped in for one Create and swapped back at once, so that the later
    // Set calls act on the fixture's own configuration.
    mivra_test::ConfigPtr config(AllocConfigInternal());
    AddParameterToConfiguration(config.get(), "rec.GenConfidence", "FALSE", "test", 1);
    AddParameterToConfiguration(config.get(), "rec.pass1.gp.NodeArray", path_.c_str(), "test", 1);
    config_.swap(config);
    GpPtr gp(Create());
    config_.swap(config);
    EXPECT_EQ(gp, nullptr);
    // A missing name has its own status, whereas a name that is unknown or cannot be initialized
    // ends in the general init failure below.
    EXPECT_EQ(status_, VOXIRA_GRAMMAR_PROCESSOR_METHOD_NOT_SPECIFIED);
    EXPECT_TRUE(Reported("Failed to supply method name!")) << err_;
    EXPECT_TRUE(Reported("Failed to initialize the Grammar Processor configuration!")) << err_;
  }
  Set("rec.pass1.gp.Method", "quick");
  GpPtr unknown(Create());
  EXPECT_EQ(unknown, nullptr);
  EXPECT_TRUE(Reported("Illegal method name \"quick\"!")) << err_;
  EXPECT_EQ(status_, VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED);

  // Unlike \"quick\", \"standard\" is a known name, so it passes the name check and fails one step
  // later, when the method is initialized.
  Set("rec.pass1.gp.Method", "standard");
  GpPtr standard(Create());
  EXPECT_EQ(standard, nullptr);
  EXPECT_TRUE(Reported("Failed to initialize method.")) << err_;
  EXPECT_EQ(status_, VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED);
}

TEST_F(GrammarProcessorTest, GenConfidenceIsRequiredAndMakesTheRejectionRecords) {
  // The method and the node array are both given, so the absent rec.GenConfidence is the one thing
  // that can stop this creation.
  mivra_test::ConfigPtr config(AllocConfigInternal());
  AddParameterToConfiguration(config.get(), "rec.pass1.gp.Method", "fast", "test", 1);
  AddParameterToConfiguration(config.get(), "rec.pass1.gp.NodeArray", path_.c_str(), "test", 1);
  config_.swap(config);
  GpPtr missing(Create());
  config_.swap(config);
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(status_, VOXIRA_ERROR);
  EXPECT_TRUE(Reported("Not able to get the value for rec.GenConfidence")) << err_;

  // On, the grammar processor traces phones and makes its rejection records.
  Set("rec.GenConfidence", "TRUE");
  GpPtr on(Create());
  ASSERT_NE(on, nullptr) << err_;
  EXPECT_EQ(on->confidence_flag, 1);
  // Confidence needs the phone backtrace, so creation turns it on although this test does not ask
  // for it.
  EXPECT_EQ(on->phone_backtrace, 1);
  EXPECT_EQ(on->num_rejection_records, 6000);
  EXPECT_NE(on->rejection_records, nullptr);
  EXPECT_TRUE(Reported("Turning on phone backtrace as required by rec.GenConfidence")) << err_;
  EXPECT_TRUE(Reported("INFO: GpInitializeConfidence: Initializing confidence.")) << err_;
}

TEST_F(GrammarProcessorTest, WithoutNodeArrayFileCreationFailsWithTheThreeLines) {
  // With confidence and method supplied, the configuration stage passes and the failure comes from
  // the module stage, which is where the node array file is needed.
  mivra_test::ConfigPtr config(AllocConfigInternal());
  AddParameterToConfiguration(config.get(), "rec.GenConfidence", "FALSE", "test", 1);
  AddParameterToConfiguration(config.get(), "rec.pass1.gp.Method", "fast", "test", 1);
  config_.swap(config);
  GpPtr gp(Create());
  config_.swap(config);
  EXPECT_EQ(gp, nullptr);
  EXPECT_EQ(status_, VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED);
  EXPECT_TRUE(Reported("NON-FATAL ERROR: GpInitializeModules: No node array file was specified.\n"
                       "Compilation of node arrays at recognition init time or run time is not up to date.\n"
                       "See note in source.\n"))
      << err_;
  EXPECT_TRUE(Reported("Failed to initialize the Grammar Processor modules!")) << err_;
}

TEST_F(GrammarProcessorTest, PausePhonesComeFromTheFileOrTheOldDefaults) {
  GpPtr defaults(Create());
  ASSERT_NE(defaults, nullptr);
  EXPECT_TRUE(Reported("Not able to get the value for rec.PauseDefinitionsFile - no default pause prons have been "
                       "loaded."))
      << err_;
  ASSERT_EQ(PauseGetNumPausePhones(GpGetPausePhones(defaults.get())), 4);
  EXPECT_STREQ(PauseGetPausePhone(GpGetPausePhones(defaults.get()), 0), "-");
  EXPECT_STREQ(PauseGetPausePhone(GpGetPausePhones(defaults.get()), 3), "inh");

  // Each line gives one pause phone, its first word: \"breath x\" yields \"breath\" and the rest
  // is dropped. The two phones from the file replace the four defaults instead of adding to them.
  Set("rec.PauseDefinitionsFile", dir_.Write("pauses.txt", "sil\nbreath x\n").c_str());
  GpPtr file(Create());
  ASSERT_NE(file, nullptr) << err_;
  ASSERT_EQ(PauseGetNumPausePhones(GpGetPausePhones(file.get())), 2);
  EXPECT_STREQ(PauseGetPausePhone(GpGetPausePhones(file.get()), 1), "breath");

  // Leaving the parameter out falls back to the defaults, but naming a file that cannot be read
  // makes the whole creation fail.
  Set("rec.PauseDefinitionsFile", dir_.File("missing.txt").c_str());
  GpPtr missing(Create());
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(status_, VOXIRA_ERROR);
  EXPECT_TRUE(Reported("Error loading default pause prons")) << err_;
}

// Phone posteriors need the phone processor's scorer; without one the search goes on without
// them.
TEST_F(GrammarProcessorTest, PhonePosteriorPruningWithoutAScorerIsTurnedOff) {
  Set("rec.PPR", "TRUE");
  GpPtr gp(Create());
  ASSERT_NE(gp, nullptr) << err_;
  EXPECT_EQ(gp->ppr, nullptr);
  EXPECT_TRUE(Reported("INFO: PprInitialize: Can't access Obs, turning ppr off!")) << err_;
}

TEST_F(GrammarProcessorTest, TwoGrammarProcessorsOfOnePoolShareOneRead) {
  GpPtr first(Create());
  ASSERT_NE(first, nullptr);
  // The file goes; the second must not need it.
  std::filesystem::remove(path_);
  // The second processor gets its own client of the same pool, so the sharing seen here happens in
  // the pool and not inside one client. Being declared before the processor, the client is also
  // destroyed after it.
  ResourcePoolClient other(&pool_);
  GpPtr second(Create(&other));
  ASSERT_NE(second, nullptr) << err_;
  EXPECT_EQ(first->static_nodes, second->static_nodes);
  // The pool identifies static nodes by their file path, and both processors now hold that one
  // entry. Dynamic nodes are changed at run time, so they must stay separate.
  EXPECT_EQ(pool_.ShareCount(StaticNodesResIdentifier(path_.c_str()).c_str()), 2);
  EXPECT_NE(first->dynamic_nodes, second->dynamic_nodes);
}

TEST_F(GrammarProcessorTest, ADamagedFileFailsEveryCreationWithoutLockingTheName) {
  w::Image image = w::Write(DigitsLikeGrammar(), 4);
  // The header now claims a million arrays that the file does not contain, so the read has to
  // fail.
  image.Set("array_count", 1000000);
  image.Save(path_);
  // The second round is the real check. If the first failure had left the resource name locked in
  // the pool, this attempt would report a GetOrLock problem instead of the same read error.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    ResourcePoolClient client(&pool_);
    GpPtr gp(Create(&client));
    EXPECT_EQ(gp, nullptr);
    EXPECT_EQ(status_, VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED);
    EXPECT_TRUE(Reported("Failed to read binary array of node arrays from file \"" + path_ + "\".")) << err_;
    EXPECT_FALSE(Reported("GetOrLock")) << err_;
  }
  // Once the file is sound again the next creation reads it.
  w::Write(DigitsLikeGrammar(), 4).Save(path_);
  ResourcePoolClient client(&pool_);
  GpPtr gp(Create(&client));
  EXPECT_NE(gp, nullptr) << err_;
}

TEST_F(GrammarProcessorTest, SetGrammarByNameKeepsTheCurrentOneOnUnknownNames) {
  w::Grammar grammar = DigitsLikeGrammar("top");
  // The second grammar's only needed part is its array, which is appended so that one file holds
  // \"top\" at index 0 and \"second\" at index 1.
  grammar.arrays.push_back(DigitsLikeGrammar("second").arrays[0]);
  WriteGrammar(grammar, "two.na");
  GpPtr gp(Create());
  ASSERT_NE(gp, nullptr) << err_;
  EXPECT_EQ(gp_set_grammar(gp.get(), "second"), 1);
  EXPECT_EQ(GpGetGrammarIndex(gp.get()), 1);
  EXPECT_STREQ(GpGetGrammarName(gp.get()), "second");
  // Switching grammars copies no nodes: the current nodes are those of the chosen static array.
  EXPECT_EQ(GpGetNodes(gp.get()), gp->static_nodes->arrays[1]->nodes);

  mivra_test::OutputCapture capture;
  EXPECT_EQ(gp_set_grammar(gp.get(), "third"), 0);
  capture.Stop();
  EXPECT_NE(capture.err().find("NON-FATAL ERROR: gp_set_grammar: Grammar \"third\" not found!"), std::string::npos);
  EXPECT_STREQ(GpGetGrammarName(gp.get()), "second");

  // A null name means no particular grammar: the current one is kept, and the first is chosen only
  // when none is current. The fields are reset by hand below to reach that second case.
  EXPECT_EQ(gp_set_grammar(gp.get(), nullptr), 1);
  EXPECT_STREQ(GpGetGrammarName(gp.get()), "second");
  gp->grammar = nullptr;
  gp->grammar_index = -1;
  EXPECT_EQ(gp_set_grammar(gp.get(), nullptr), 1);
  EXPECT_EQ(GpGetGrammarIndex(gp.get()), 0);
  EXPECT_STREQ(GpGetGrammarName(gp.get()), "top");
}

TEST_F(GrammarProcessorTest, NumNBestGrowsTheTableAndKeepsItWhenSmaller) {
  GpPtr gp(Create());
  ASSERT_NE(gp, nullptr);
  GpChangeNumNBest(gp.get(), 25);
  EXPECT_EQ(gp->num_nbest, 25);
  EXPECT_EQ(gp->nbest_capacity, 25);
  // Entry 24 is the last one added by growing from 10 to 25, so it shows that new entries start
  // without a score or text.
  EXPECT_EQ(gp->nbest[24].final_score, kGpNoNBestScore);
  EXPECT_EQ(gp->nbest[24].text, nullptr);
  GpChangeNumNBest(gp.get(), 3);
  EXPECT_EQ(gp->num_nbest, 3);
  // Shrinking lowers only the number in use. The capacity stays at 25, so a later request for up
  // to 25 needs no new table.
  EXPECT_EQ(gp->nbest_capacity, 25);
}

TEST_F(GrammarProcessorTest, ParameterAccessorsStoreAsGivenAndRefuseAMissingProcessor) {
  GpPtr gp(Create());
  ASSERT_NE(gp, nullptr);
  int value = 0;
  float weight = 0;
  // The setters do not repeat the checks made at creation: 5000 would be shifted there and -2.0
  // replaced by 1.0, and here even a flag of 7 is read back unchanged.
  EXPECT_EQ(GpSetWordTransitionWeight(gp.get(), 5000), VOXIRA_OK);  // no shift at run time
  EXPECT_EQ(GpGetWordTransitionWeight(gp.get(), &value), VOXIRA_OK);
  EXPECT_EQ(value, 5000);
  EXPECT_EQ(GpSetGrammarWeight(gp.get(), -2.0f), VOXIRA_OK);
  EXPECT_EQ(GpGetGrammarWeightParameter(gp.get(), &weight), VOXIRA_OK);
  EXPECT_FLOAT_EQ(weight, -2.0f);
  EXPECT_EQ(GpSetUseOnlyFinalHyps(gp.get(), 7), VOXIRA_OK);
  EXPECT_EQ(GpGetUseOnlyFinalHyps(gp.get(), &value), VOXIRA_OK);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(GpSetPruneRejects(gp.get(), 0), VOXIRA_OK);
  EXPECT_EQ(GpGetPruneRejects(gp.get(), &value), VOXIRA_OK);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(GpSetConfidenceMethod(gp.get(), "other_method"), VOXIRA_OK);
  // Six bytes hold five characters and the terminator, so \"other_method\" is cut to \"other\".
  // The caller gets a usable string along with the status saying that it is incomplete.
  char buffer[6];
  EXPECT_EQ(GpGetConfidenceMethod(gp.get(), buffer, sizeof buffer), VOXIRA_OUTPUT_BUFFER_TOO_SMALL);  // cut to fit
  EXPECT_STREQ(buffer, "other");

  EXPECT_EQ(GpSetWordTransitionWeight(nullptr, 1), VOXIRA_IRRELEVANT_PARAMETER);
  EXPECT_EQ(GpGetPruneRejects(nullptr, &value), VOXIRA_IRRELEVANT_PARAMETER);
  EXPECT_EQ(GpSetGrammarWeight(nullptr, 1.0f), VOXIRA_IRRELEVANT_PARAMETER);
  EXPECT_EQ(GpSetConfidenceMethod(nullptr, "x"), VOXIRA_IRRELEVANT_PARAMETER);
  EXPECT_EQ(GpGetConfidenceMethod(nullptr, buffer, sizeof buffer), VOXIRA_IRRELEVANT_PARAMETER);
}

// Stands in for the sentence list with one fixed answer. The confidences are static because the
// answer holds only a pointer to them, which must stay valid after this function returns.
int SentenceAnswer(void *, GpSentenceAnswer *answer) {
  static const int confidences[] = {70, 80, 90};
  *answer = GpSentenceAnswer{"one two three", -1234, 77, 3, confidences};
  return 1;
}

TEST_F(GrammarProcessorTest, WithNBestOffOnlyAnswerZeroIsGivenFromTheSentenceList) {
  // The callback goes into the link before Create, so the processor is made with it in place.
  link_.sentence_answer = SentenceAnswer;
  GpPtr gp(Create());
  ASSERT_NE(gp, nullptr);
  EXPECT_EQ(GpGetNumNBest(gp.get()), 1);
  EXPECT_STREQ(GpGetNBestText(gp.get(), 0), "one two three");
  EXPECT_EQ(GpGetNBestProb(gp.get(), 0), -1234);
  // Index 1 is past the single answer, which gives a score of 0 and a null text instead of a
  // repeat of answer 0.
  EXPECT_EQ(GpGetNBestProb(gp.get(), 1), 0);
  EXPECT_EQ(GpGetNBestText(gp.get(), 1), nullptr);
  // Confidence is off.
  EXPECT_EQ(GpGetNBestConfidence(gp.get(), 0), 0);
  EXPECT_EQ(GpGetNBestNumWords(gp.get(), 0), 0);
  // The flag is set directly on the live processor. The same answer now yields its confidence of
  // 77 and its 3 words, so the zeros above came from the flag and not from missing data.
  gp->confidence_flag = 1;
  EXPECT_EQ(GpGetNBestConfidence(gp.get(), 0), 77);
  EXPECT_EQ(GpGetNBestNumWords(gp.get(), 0), 3);
  int words[2] = {0, 0};
  // The caller's limit of 2 is below the answer's 3 words, so two values are written and 2 is
  // returned.
  EXPECT_EQ(GpGetNBestWordConfidences(gp.get(), 0, 2, words), 2);
  EXPECT_EQ(words[0], 70);
  EXPECT_EQ(words[1], 80);
}

TEST_F(GrammarProcessorTest, WordAndModelNamesOfNodes) {
  GpPtr gp(Create());
  ASSERT_NE(gp, nullptr);
  NODE *nodes = GpGetNodes(gp.get());
  EXPECT_STREQ(gp_word_name_for_node(gp.get(), &nodes[1]), "a");
  EXPECT_STREQ(gp_word_name_for_node(gp.get(), &nodes[2]), "b");
  mivra_test::OutputCapture capture;
  // Node 0 is a null node and carries no word. The lookup reports the problem but still returns an
  // empty string, so callers have a string to print.
  EXPECT_STREQ(gp_word_name_for_node(gp.get(), &nodes[0]), "");
  capture.Stop();
  EXPECT_NE(capture.err().find("Couldn't get node word name."), std::string::npos);
  EXPECT_STREQ(gp_model_name_for_node(&nodes[0]), "NULL");
}

}  // namespace
