// Phonetic models: topology classes, the shifted log probabilities, loading through the pool with
// its need/found/read counts and reuse, refusals of what the engine cannot hold, and the name-only
// reader of a models file.

#include "front-end/models/phonetic_models.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "lexicon/dictionary/vocabulary.h"
#include "resources_fixture.h"
#include "utilities/hash_table.h"
#include "utilities/messages.h"

namespace {

using mivra_test::OutputCapture;
using mivra_test::TempDir;
using resources_test::MessageLines;

// Builds an inventory from the words; the caller owns it and must release it with VocabularyFree.
Vocabulary *vocabulary(const std::vector<std::string> &words) {
  Vocabulary *v = VocabularyCreate(4);
  for (const std::string &w : words) VocabularyAddWord(v, w.c_str());
  return v;
}

// Three models after a count. Each runs: name, number of states, number of transitions, one
// distribution number per state, the from states, the to states, one log probability per
// transition, and the exit probability. So "iy 2 3  3 4  0 0 1  0 1 1  -1 -2048 -1025  -1" has
// distributions 3 and 4, the transitions 0-0, 0-1 and 1-1, and exit -1.
const char kModels[] =
    "PhoneticModels 3\n"
    "aa 3 5  0 1 2  0 0 1 1 2  0 1 1 2 2  -6932 -6932 -6932 -6932 -6932  -6932\n"
    "iy 2 3  3 4  0 0 1  0 1 1  -1 -2048 -1025  -1\n"
    "- 1 1  6  0  0  -6932  -6932\n";

// Loads repeated within one test share pool_, so a second Load finds what the first one left
// there. The setup and the inventory are renewed each time, which lets the tests tell what comes
// from the pool from what comes from the caller.
class PhoneticModels : public ::testing::Test {
 protected:
  void SetUp() override { path_ = dir_.Write("models", kModels); }
  void TearDown() override {
    if (inventory_ != nullptr) VocabularyFree(inventory_);
  }

  // Loads with the inventory's words; the result of InitializePhoneticModels.
  int Load(const std::vector<std::string> &words, int already_loaded, std::vector<std::string> *messages) {
    if (inventory_ != nullptr) VocabularyFree(inventory_);
    inventory_ = vocabulary(words);
    // Starts from a blank setup, so that the resource name and the class flag of an earlier load
    // cannot pass for results of this one.
    setup_ = PhoneticModelsSetup();
    // Borrows the characters of path_, which must stay unchanged for as long as setup_ is used.
    setup_.models_file = path_.c_str();
    setup_.inventory = inventory_;
    OutputCapture capture;
    const int result = InitializePhoneticModels(&client_, &setup_, already_loaded);
    capture.Stop();
    // The messages are replaced, not appended, so messages.back() in a test belongs to the latest
    // load.
    if (messages != nullptr) *messages = MessageLines(capture);
    return result;
  }
  // Finds the models that the last Load left in the pool. The tests that use them hand them back
  // with return_phonetic_model_res. A null result is recorded as a failure but still reaches the
  // caller, since ASSERT macros cannot be used in a function that returns a value.
  PhoneticModelRes *Take() {
    PhoneticModelRes *res = find_phonetic_model_res(&client_, &setup_);
    EXPECT_NE(res, nullptr);
    return res;
  }

  TempDir dir_;
  std::string path_;
  // Must be declared before client_, which takes its address; members are destroyed in reverse
  // order, so the client also goes before the pool.
  ResourcePool pool_;
  ResourcePoolClient client_{&pool_};
  // Owned by the fixture. Null until the first Load, which is why both Load and TearDown test it
  // before freeing.
  Vocabulary *inventory_ = nullptr;
  PhoneticModelsSetup setup_;
};

// Class 0 is the three-state chain with a loop on each state, class 1 the two-state chain of the
// same kind, and class 2 everything else tried here.
TEST(PhoneticModelTopology, Classes) {
  struct Case {
    std::vector<int> from;
    std::vector<int> to;
    int states;
    int topology;
  };
  // The class depends on the exact arrays. The fourth row holds the same five transitions as the
  // first but lists 1-1 before 0-1, and gets 2. The third row leaves for state 3 where the first
  // loops on 2, the fifth changes just the state count to 4, and the last lacks the final loop;
  // these are class 2 as well.
  const Case cases[] = {
      {{0, 0, 1, 1, 2}, {0, 1, 1, 2, 2}, 3, 0}, {{0, 0, 1}, {0, 1, 1}, 2, 1},
      {{0, 0, 1, 1, 2}, {0, 1, 1, 2, 3}, 3, 2}, {{0, 1, 0, 1, 2}, {0, 1, 1, 2, 2}, 3, 2},
      {{0, 0, 1, 1, 2}, {0, 1, 1, 2, 2}, 4, 2}, {{0, 0, 1}, {0, 1, 2}, 2, 2},
      {{0}, {0}, 1, 2},                         {{0, 0, 1, 1}, {0, 1, 1, 2}, 3, 2},
  };
  for (const Case &c : cases)
    EXPECT_EQ(PhoneticModelTopologyClass(c.states, static_cast<int>(c.from.size()), c.from.data(), c.to.data()),
              c.topology)
        << c.states << " " << c.from.size();
}

TEST_F(PhoneticModels, LoadIntoThePoolWithClassesAndShifts) {
  std::vector<std::string> messages;
  ASSERT_EQ(Load({"aa", "iy", "-"}, 0, &messages), 1);
  // need is the number of inventory words, found those already in the pool, and read those taken
  // from the file.
  EXPECT_EQ(messages, (std::vector<std::string>{"INFO: read_phonetic_models: reading " + path_,
                                                "INFO: read_phonetic_models: phonetic models: need = 3, found = 0, read = 3"}));
  EXPECT_STREQ(setup_.resource_name.c_str(), ("PHMR-" + path_).c_str());
  // The flag is 0 because iy has class 1 and the pause class 2; a single model of another class is
  // enough to clear it.
  EXPECT_EQ(setup_.all_class_zero, 0);
  PhoneticModelRes *res = Take();
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(res->num_models, 3);
  EXPECT_EQ(res->AllClassZero(), 0);

  const PHONETIC_MODEL *aa = lookup_phonetic_model("aa", res);
  ASSERT_NE(aa, nullptr);
  EXPECT_EQ(PhoneticModelGetTopology(aa), 0);
  EXPECT_EQ(PhoneticModelGetNumStates(aa), 3);
  EXPECT_EQ(aa->num_transitions, 5);
  // Stored log probabilities are the file's values shifted right by 10 bits, which rounds down:
  // -6932 / 1024 is about -6.77 and becomes -7.
  EXPECT_EQ(aa->trans_prob[0], -7);
  EXPECT_EQ(aa->output_prob, -7);
  // The file gives distribution numbers, but loading the models alone attaches no distribution, so
  // the pointer is still null.
  EXPECT_EQ(aa->distributions[2], nullptr);

  const PHONETIC_MODEL *iy = lookup_phonetic_model("iy", res);
  ASSERT_NE(iy, nullptr);
  EXPECT_EQ(PhoneticModelGetTopology(iy), 1);
  // These values pin the rounding: -2048 is exactly -2, while -1025 lies just below -1 and also
  // becomes -2. The smallest negative, -1, stays -1 and does not turn into 0.
  EXPECT_EQ((std::vector<int>{iy->trans_prob[0], iy->trans_prob[1], iy->trans_prob[2], iy->output_prob}),
            (std::vector<int>{-1, -2, -2, -1}));

  const PHONETIC_MODEL *pause = lookup_phonetic_model("-", res);
  ASSERT_NE(pause, nullptr);
  EXPECT_EQ(PhoneticModelGetTopology(pause), 2);
  EXPECT_EQ(pause->num_states, 1);
  EXPECT_EQ(pause->trans_from[0], 0);
  EXPECT_EQ(pause->trans_to[0], 0);
  // A null name is an ordinary miss, as is a name that was not loaded.
  EXPECT_EQ(lookup_phonetic_model(nullptr, res), nullptr);
  EXPECT_EQ(lookup_phonetic_model("ax", res), nullptr);
  EXPECT_EQ(return_phonetic_model_res(&client_, res), RESOURCE_POOL_OK);
}

TEST_F(PhoneticModels, ModelsTheInventoryDoesNotListAreDropped) {
  std::vector<std::string> messages;
  ASSERT_EQ(Load({"aa", "iy"}, 0, &messages), 1);
  // The file holds three models, but read counts the two that were kept.
  EXPECT_EQ(messages.back(), "INFO: read_phonetic_models: phonetic models: need = 2, found = 0, read = 2");
  // The dropped pause model still had another class.
  EXPECT_EQ(setup_.all_class_zero, 0);
  PhoneticModelRes *res = Take();
  EXPECT_EQ(lookup_phonetic_model("-", res), nullptr);
  EXPECT_EQ(res->num_models, 2);
  return_phonetic_model_res(&client_, res);

  // A package of three-state models only keeps the flag.
  path_ = dir_.Write("models", "PhoneticModels 1\naa 3 5  0 1 2  0 0 1 1 2  0 1 1 2 2  -1 -1 -1 -1 -1  -1\n");
  // The path is unchanged, and with it the resource name, so pool_ would answer with the aa it
  // already holds. An empty pool makes the new file be read.
  ResourcePool other;
  ResourcePoolClient client(&other);
  Vocabulary *v = vocabulary({"aa"});
  PhoneticModelsSetup setup;
  setup.models_file = path_.c_str();
  setup.inventory = v;
  OutputCapture capture;
  EXPECT_EQ(read_phonetic_models(&client, &setup, 0), 1);
  capture.Stop();
  // The one model is the three-state chain with loops, class 0, so nothing clears the flag.
  EXPECT_EQ(setup.all_class_zero, 1);
  VocabularyFree(v);
}

TEST_F(PhoneticModels, ASecondLoadReadsNoFile) {
  ASSERT_EQ(Load({"aa", "iy", "-"}, 0, nullptr), 1);
  // With the file gone, a load that tried to open it would fail, so success shows that the models
  // came from the pool.
  std::filesystem::remove(path_);
  std::vector<std::string> messages;
  // An old inventory: the flag comes from the pool's models.
  ASSERT_EQ(Load({"aa", "iy", "-"}, 1, &messages), 1);
  EXPECT_EQ(messages.back(),
            "INFO: read_phonetic_models: All phonetic models have already been loaded since the inventory is old");
  EXPECT_EQ(setup_.all_class_zero, 0);
  // A new inventory whose models are all there.
  ASSERT_EQ(Load({"iy", "aa"}, 0, &messages), 1);
  EXPECT_EQ(messages.back(), "INFO: read_phonetic_models: phonetic models: need = 2, found = 2, read = 0");
}

TEST_F(PhoneticModels, AMissingModelMakesTheFileBeReadAgain) {
  ASSERT_EQ(Load({"aa"}, 0, nullptr), 1);
  std::vector<std::string> messages;
  ASSERT_EQ(Load({"aa", "iy"}, 0, &messages), 1);
  // aa is taken from the pool, and iy is the one model added from the file.
  EXPECT_EQ(messages.back(), "INFO: read_phonetic_models: phonetic models: need = 2, found = 1, read = 1");
  PhoneticModelRes *res = Take();
  // Reading the file again meets aa a second time, and it must not be entered twice.
  EXPECT_EQ(res->num_models, 2);
  return_phonetic_model_res(&client_, res);
}

TEST_F(PhoneticModels, AlreadyLoadedWithoutModelsInThePoolReadsThem) {
  std::vector<std::string> messages;
  // already_loaded is 1, but the pool is empty, so the claim is not taken at its word and the file
  // is read as for a new inventory.
  ASSERT_EQ(Load({"aa", "iy", "-"}, 1, &messages), 1);
  EXPECT_EQ(messages.back(), "INFO: read_phonetic_models: phonetic models: need = 3, found = 0, read = 3");
}

TEST_F(PhoneticModels, WhatTheEngineCannotHoldIsRefused) {
  // The valid remainder of a three-state model, to be put after a name when the name or the model
  // count is what the case is about.
  const std::string three = "3 5  0 1 2  0 0 1 1 2  0 1 1 2 2  -1 -1 -1 -1 -1  -1\n";
  // Complete apart from its size: 101 distribution numbers, one transition 0-0 and two
  // probabilities. The refusal can therefore come from the state count alone.
  std::string states_101 = "m 101 1 ";
  for (int i = 0; i < 101; ++i) states_101 += "0 ";
  states_101 += " 0 0 -1 -1\n";
  // One state with distribution 0, then three runs of 256 numbers: the from states and the to
  // states, all 0, and the probabilities, all -1. The exit probability follows, so nothing but the
  // transition count is out of range.
  std::string trans_256 = "m 1 256 0 ";
  for (int part = 0; part < 3; ++part)
    for (int i = 0; i < 256; ++i) trans_256 += part < 2 ? "0 " : "-1 ";
  trans_256 += "-1\n";
  struct Case {
    std::string body;
    std::string message;
  };
  const std::string at = "NON-FATAL ERROR: read_a_phonetic_model: ";
  // Positions in the messages count from 0, so "transition 4" is the fifth and "udist 2" the third
  // number. A number must be a whole token: "5x" and "1.5" are refused, not read as 5 and 1. A
  // from state of 3 is already outside 3 states. A name may have at most 999 characters.
  const Case cases[] = {
      {"PhoneticModels 1\n" + states_101, at + path_ + ": model m has 101 states; 1 to 100 are held"},
      {"PhoneticModels 1\n" + trans_256, at + path_ + ": model m has 256 transitions; 1 to 255 are held"},
      {"PhoneticModels 1\nm 0 1 0 0 -1 -1\n", at + path_ + ": model m has 0 states; 1 to 100 are held"},
      {"PhoneticModels 1\nm 1 0 -1\n", at + path_ + ": model m has 0 transitions; 1 to 255 are held"},
      {"PhoneticModels 1\nm 3 5  0 1 2  0 0 1 1 3  0 1 1 2 2  -1 -1 -1 -1 -1  -1\n",
       at + path_ + ": model m: transition 4 from 3 to 2 lies outside its 3 states"},
      {"PhoneticModels 1\nm 3 5  0 1 2  0 0 1 1 2  0 1 1 2 4  -1 -1 -1 -1 -1  -1\n",
       at + path_ + ": model m: transition 4 from 2 to 4 lies outside its 3 states"},
      {"PhoneticModels 1\nm 3 5  0 1 2  0 0 -1 1 2  0 1 1 2 2  -1 -1 -1 -1 -1  -1\n",
       at + path_ + ": model m: transition 2 from -1 to 1 lies outside its 3 states"},
      {"PhoneticModels 1\n" + std::string(1000, 'n') + " " + three, at + path_ + ": model name of 1000 or more characters"},
      {"PhoneticModels 2\naa " + three, at + path_ + ": couldn't read model name"},
      {"PhoneticModels 1\naa x 5\n", at + path_ + ": couldn't read num_states"},
      {"PhoneticModels 1\naa 3 5x\n", at + path_ + ": couldn't read num_transitions"},
      {"PhoneticModels 1\naa 3 5 0 1\n", at + path_ + ": couldn't read udist 2"},
      {"PhoneticModels 1\naa 3 5 0 1 2 0 0 1\n", at + path_ + ": couldn't read trans_from 3"},
      {"PhoneticModels 1\naa 3 5 0 1 2 0 0 1 1 2 0 1 1.5\n", at + path_ + ": couldn't read trans_to 2"},
      {"PhoneticModels 1\naa 3 5 0 1 2 0 0 1 1 2 0 1 1 2 2 -1 -1\n", at + path_ + ": couldn't read trans_prob 2"},
      {"PhoneticModels 1\naa 3 5 0 1 2 0 0 1 1 2 0 1 1 2 2 -1 -1 -1 -1 -1\n", at + path_ + ": couldn't read output_prob"},
      {"PhoneticModel 1\n", "NON-FATAL ERROR: read_phonetic_models: failed reading num phonetic models from file " + path_ + "."},
      {"PhoneticModels -1\n", "NON-FATAL ERROR: read_phonetic_models: failed reading num phonetic models from file " + path_ + "."},
  };
  for (const Case &c : cases) {
    dir_.Write("models", c.body);
    // A new pool per case, so that no model loaded by an earlier case can be found and hide the
    // refusal.
    ResourcePool pool;
    ResourcePoolClient client(&pool);
    // Lists both names used in the cases, so the model under test is one the inventory needs.
    Vocabulary *v = vocabulary({"aa", "m"});
    PhoneticModelsSetup setup;
    setup.models_file = path_.c_str();
    setup.inventory = v;
    OutputCapture capture;
    EXPECT_EQ(InitializePhoneticModels(&client, &setup, 0), 0) << c.message;
    capture.Stop();
    const std::vector<std::string> messages = MessageLines(capture);
    // The precise reason comes first and the general failure of the caller last; earlier progress
    // messages are left out of the comparison.
    EXPECT_EQ((std::vector<std::string>(messages.end() - 2, messages.end())),
              (std::vector<std::string>{c.message, "NON-FATAL ERROR: InitializePhoneticModels: Failed reading phonetic "
                                                   "models (" + path_ + ")"}));
    // The entry was released: the mended file loads in the same pool.
    dir_.Write("models", kModels);
    OutputCapture again;
    // The inventory also lists m, which kModels does not contain; the load still returns 1, so a
    // needed model absent from the file does not fail it.
    EXPECT_EQ(InitializePhoneticModels(&client, &setup, 0), 1) << c.message;
    again.Stop();
    VocabularyFree(v);
  }
  std::filesystem::remove(path_);
  std::vector<std::string> messages;
  EXPECT_EQ(Load({"aa"}, 0, &messages), 0);
  EXPECT_EQ(messages[1], "NON-FATAL ERROR: read_phonetic_models: cannot open phonetic models file " + path_ + ".");
}

TEST_F(PhoneticModels, VisitsEveryModel) {
  ASSERT_EQ(Load({"aa", "iy", "-"}, 0, nullptr), 1);
  PhoneticModelRes *res = Take();
  struct Seen {
    std::set<std::string> names;
    int states = 0;
  } seen;
  int marker = 0;
  // The visitor has no captures, so its state travels through the two pointers given after it,
  // which arrive as context->a and context->b.
  EXPECT_EQ(for_each_phonetic_model(
                res,
                [](const char *name, PHONETIC_MODEL *model, PhoneticModelVisit *context) {
                  Seen *s = static_cast<Seen *>(context->a);
                  s->names.insert(name);
                  s->states += model->num_states;
                  EXPECT_EQ(*static_cast<int *>(context->b), 0);
                },
                &seen, &marker),
            1);
  EXPECT_EQ(seen.names, (std::set<std::string>{"aa", "iy", "-"}));
  // 3 for aa, 2 for iy and 1 for the pause.
  EXPECT_EQ(seen.states, 6);
  return_phonetic_model_res(&client_, res);
}

TEST_F(PhoneticModels, PoolFailuresAreReported) {
  PhoneticModelsSetup unknown;
  unknown.resource_name = "PHMR-nothing";
  OutputCapture capture;
  EXPECT_EQ(find_phonetic_model_res(&client_, &unknown), nullptr);
  // Returning null is refused with a code, and it yields two messages: one from the pool and one
  // from the function that called it.
  EXPECT_EQ(return_phonetic_model_res(&client_, nullptr), RESOURCE_POOL_REFUSED);
  PhoneticModelRes *res = nullptr;
  PhoneticModelResType type(&res);
  // The type cannot make a resource from a name alone: Create returns 0 and logs an error. Models
  // get into the pool through read_phonetic_models.
  EXPECT_EQ(type.Create("x"), 0);
  PhoneticModelsSetup no_file;
  // Without a file name the read returns 0 and adds no message to the list below.
  EXPECT_EQ(read_phonetic_models(&client_, &no_file, 0), 0);
  capture.Stop();
  EXPECT_EQ(MessageLines(capture),
            (std::vector<std::string>{"NON-FATAL ERROR: get_phonetic_model_from_name: Couldn't Find PhoneticModelRes",
                                      "NON-FATAL ERROR: ResourcePool::ReturnAndUnlock: Can't return nonexistent resource.",
                                      "NON-FATAL ERROR: get_phonetic_model_from_name: Couldn't ReturnAndUnlock "
                                      "PhoneticModelRes",
                                      "NON-FATAL ERROR: PhoneticModelRes :: PhoneticModelRes: You don't want to call this "
                                      "function!"}));
}

TEST(PhoneticModelInventory, NamesOfAModelsFile) {
  TempDir dir;
  const std::string path = dir.Write("models", kModels);
  OutputCapture capture;
  // The caller owns the returned vocabulary.
  Vocabulary *names = ModelsReadPhoneticModelInventory(path.c_str());
  capture.Stop();
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(MessageLines(capture), (std::vector<std::string>{"INFO: ModelsReadPhoneticModelInventory: reading " + path}));
  EXPECT_EQ(VocabularyGetNumWords(names), 3);
  for (const char *name : {"aa", "iy", "-"}) EXPECT_EQ(VocabularySearchWord(names, name), 1) << name;
  VocabularyFree(names);

  struct Case {
    std::string body;
    std::vector<std::string> messages;
  };
  const std::string at = "NON-FATAL ERROR: ModelsReadPhoneticModelInventory: ";
  const std::string reading = "INFO: ModelsReadPhoneticModelInventory: reading " + path;
  // The progress message appears once the keyword has been recognized, so the first two cases lack
  // it. The HMM number counts from 0: in the third case aa is read whole and iy, which stops after
  // its state count, is HMM 1.
  const Case cases[] = {
      {"PhoneticModel 3\n", {at + "failed reading \"PhoneticModels\""}},
      {"", {at + "failed reading \"PhoneticModels\""}},
      {"PhoneticModels 2\naa 1 1 0 0 0 -1 -1\niy 1\n",
       {reading, "NON-FATAL ERROR: read_hmm: failed reading number of trans", at + "failed reading HMM 1"}},
      {"PhoneticModels 1\naa 1 1 0 0 0 -1\n", {reading, "NON-FATAL ERROR: read_hmm: failed output prob", at + "failed reading HMM 0"}},
      {"PhoneticModels 1\naa 1 1 0 0 0 x -1\n",
       {reading, "NON-FATAL ERROR: read_hmm: failed reading 0th prob", at + "failed reading HMM 0"}},
      {"PhoneticModels 1\n" + std::string(1200, 'a') + " 1 1 0 0 0 -1 -1\n",
       {reading, "NON-FATAL ERROR: read_hmm: hmm name too long", at + "failed reading HMM 0"}},
      {"PhoneticModels 1\naa 200 1\n",
       {reading, "NON-FATAL ERROR: read_hmm: model aa has 200 states; 1 to 100 are held", at + "failed reading HMM 0"}},
  };
  for (const Case &c : cases) {
    dir.Write("models", c.body);
    OutputCapture refused;
    // The result is null even when earlier models were read, as aa is in the third case; no
    // partial vocabulary is handed out.
    EXPECT_EQ(ModelsReadPhoneticModelInventory(path.c_str()), nullptr) << c.body;
    refused.Stop();
    EXPECT_EQ(MessageLines(refused), c.messages) << c.body;
  }
  OutputCapture missing;
  EXPECT_EQ(ModelsReadPhoneticModelInventory(dir.File("absent").c_str()), nullptr);
  missing.Stop();
  // Compares the raw stream, so this message must be the whole output, line end included.
  EXPECT_EQ(missing.err(), at + "failed opening " + dir.File("absent") + "\n");
}

TEST(PhoneticModelInventory, ReadHmmKeepsArraysWhenAsked) {
  TempDir dir;
  const std::string path = dir.Write("one", "ih 2 3  8 9  0 0 1  0 1 2  -5 -6 -7  -8\n");
  std::FILE *file = std::fopen(path.c_str(), "r");
  ASSERT_NE(file, nullptr);
  HASH_TABLE *names = make_string_hash("hmm names", 4);
  HMM hmm{};
  // With 0 as the last argument the arrays stay in hmm after the call, and the test has to release
  // them with free_hmm_arrays.
  ASSERT_EQ(read_hmm(file, names, &hmm, 0), 1);
  std::fclose(file);
  EXPECT_STREQ(hmm.name, "ih");
  EXPECT_EQ((std::vector<int>{hmm.distributions[0], hmm.distributions[1]}), (std::vector<int>{8, 9}));
  // The target 2 in a two-state model is kept as written.
  EXPECT_EQ((std::vector<int>{hmm.to[0], hmm.to[1], hmm.to[2]}), (std::vector<int>{0, 1, 2}));
  // Probabilities are the file's own numbers here, without the shift that the pool's models get;
  // shifted, -5 would be -1.
  EXPECT_EQ((std::vector<int>{hmm.probs[0], hmm.probs[2], hmm.output_prob}), (std::vector<int>{-5, -7, -8}));
  int found = 0;
  // read_hmm also enters the name in the table it is given.
  get_string_hash("ih", names, &found);
  EXPECT_EQ(found, 1);
  free_hmm_arrays(&hmm);
  free_string_hash(names);
}

TEST(PhoneticModelNames, ContextIndependence) {
  struct Case {
    const char *name;
    int independent;
  };
  // Square brackets and braces mark a context, even a lone "]". A hyphen does so in "aa-x" and
  // "--", yet "-" and "ax-h" are names in their own right and count as independent. A null name
  // gives 0.
  const Case cases[] = {{"-", 1}, {"ax-h", 1}, {"aa", 1}, {"sil", 1}, {"l[aa]r", 0}, {"[aa]r", 0},
                        {"aa-x", 0}, {"x{y}", 0}, {"a]", 0}, {"--", 0}, {nullptr, 0}};
  for (const Case &c : cases) EXPECT_EQ(ModelIsContextIndependent(c.name), c.independent) << (c.name ? c.name : "null");
}

}  // namespace
