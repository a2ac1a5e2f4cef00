// The trainer over features made in the test: two phones of distinct means between pauses. Its
// likelihood rises, its alignment finds the phones where they were put, and the package it writes
// names its files from its own place, so that a moved copy still loads.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "package_output.h"
#include "phone_models.h"
#include "recognizer/ppr/ppr_phone_table.h"
#include "support/capture.h"
#include "support/config_ptr.h"
#include "support/temp_dir.h"
#include "training_data.h"
#include "utilities/config.h"
#include "utilities/messages.h"

namespace {

using namespace trainer;

const std::map<std::string, std::vector<std::string>> kDictionary = {{"ab", {"a", "b"}}, {"ba", {"b", "a"}}};

// Frames of one segment around a mean: dimension 0 tells the phones apart, and dimensions 1 to 19
// take one of two offsets together (as two voices would), so that two Gaussians a state fit
// better than one.
void Segment(Utterance *u, double level, int frames, std::mt19937 *random) {
  std::normal_distribution<double> noise(0.0, 1.0);
  std::bernoulli_distribution side(0.5);
  for (int t = 0; t < frames; ++t) {
    const double offset = side(*random) ? 2.0 : -2.0;
    for (int i = 0; i < kDimension; ++i) {
      double v = noise(*random);
      if (i == 0) v += level;
      if (i >= 1 && i < 20) v += offset;
      u->frames.push_back(static_cast<float>(v));
    }
  }
}

// Pause, the word's phones and a pause; boundaries[k] is the first frame of segment k. A phone
// has three parts, as spoken phones have an onset, a middle and an offset: "a" rises through 4, 6
// and 8, "b" falls through -4, -6 and -8.
Utterance Make(const std::string &word, std::mt19937 *random, std::vector<int> *boundaries) {
  Utterance u;
  u.words = {word};
  auto phone = [&](double sign) {
    if (boundaries != nullptr) boundaries->push_back(u.frame_count());
    for (double level : {4.0, 6.0, 8.0}) Segment(&u, sign * level, 4 + static_cast<int>((*random)() % 4), random);
  };
  auto pause = [&] {
    if (boundaries != nullptr) boundaries->push_back(u.frame_count());
    Segment(&u, 0.0, 20 + static_cast<int>((*random)() % 10), random);
  };
  pause();
  phone(word == "ab" ? 1.0 : -1.0);
  phone(word == "ab" ? -1.0 : 1.0);
  pause();
  return u;
}

TEST(Trainer, LikelihoodRisesAndTheAlignmentFindsThePhones) {
  std::mt19937 random(22);
  std::vector<Utterance> corpus;
  for (int n = 0; n < 60; ++n) corpus.push_back(Make(n % 2 ? "ab" : "ba", &random, nullptr));
  std::vector<const Utterance *> data;
  for (const Utterance &u : corpus) data.push_back(&u);

  std::mt19937 other(23);
  std::vector<Utterance> unseen;
  for (int n = 0; n < 10; ++n) unseen.push_back(Make(n % 2 ? "ab" : "ba", &other, nullptr));
  std::vector<const Utterance *> held_out;
  for (const Utterance &u : unseen) held_out.push_back(&u);

  PhoneModels models(kDictionary);
  ASSERT_EQ(models.models().size(), 3u);  // "-", "a", "b"
  models.FlatStart(data);
  models.EstimateFromEvenSegmentation(data);
  double previous = -INFINITY;
  std::vector<double> averages, on_held_out;
  for (int g = 1; g <= 2; g *= 2) {
    for (int i = 0; i < 8; ++i) {
      const double average = models.Reestimate(data, false);
      // The split's perturbation of the means may cost a little at the first alignment after it
      // once the single Gaussians have converged, as they have here.
      EXPECT_GE(average, previous - (i == 0 && g > 1 ? 0.05 : 1e-9)) << "iteration " << averages.size() + 1;
      previous = average;
      averages.push_back(average);
    }
    const PhoneModels before = models;
    on_held_out.push_back(models.AverageLogLikelihood(held_out));
    // Measuring changes nothing.
    EXPECT_EQ(models.AverageLogLikelihood(held_out), on_held_out.back());
    EXPECT_EQ(models.models()[1].states[1].components[0].mean, before.models()[1].states[1].components[0].mean);
    if (g < 2) models.Split(2);
  }
  EXPECT_EQ(models.components(), 2);
  // Two Gaussians a state fit the two offsets far better than one (by about 19 ln(2.2) - ln 2),
  // on unseen utterances as on the training ones.
  EXPECT_GT(averages.back() - averages[7], 5.0);
  EXPECT_GT(on_held_out[1] - on_held_out[0], 5.0);
  EXPECT_NEAR(on_held_out[1], averages.back(), 1.0);
  Utterance too_short;
  too_short.words = {"ab"};
  too_short.frames.assign(kDimension, 0.0f);
  EXPECT_EQ(models.AverageLogLikelihood({&too_short}), -INFINITY);

  const int a = models.model_index("a"), b = models.model_index("b"), pause = models.model_index("-");
  for (const std::string word : {"ab", "ba"}) {
    std::vector<int> boundaries;
    const Utterance held = Make(word, &random, &boundaries);
    const std::vector<int> aligned = models.AlignedModels(held);
    ASSERT_EQ(static_cast<int>(aligned.size()), held.frame_count());
    const std::vector<int> expected = {pause, word == "ab" ? a : b, word == "ab" ? b : a, pause};
    for (int k = 0; k < 4; ++k) {
      const int end = k + 1 < 4 ? boundaries[k + 1] : held.frame_count();
      // Away from the boundaries every frame is where it was put.
      for (int t = boundaries[k] + 1; t < end - 1; ++t) EXPECT_EQ(aligned[t], expected[k]) << word << " " << t;
    }
  }
  Utterance unknown;
  unknown.words = {"cd"};
  unknown.frames = corpus[0].frames;
  EXPECT_TRUE(models.AlignedModels(unknown).empty());
}

TEST(Trainer, IntegerScoresOfPackages) {
  struct Case {
    double probability;
    int log_prob, weight_byte;
  } cases[] = {{0.5, -6932, 7}, {1.0, 0, 0}, {0.25, -13864, 14}, {1e-20, -460540, 255}};
  for (const Case &c : cases) {
    EXPECT_EQ(LogProbOf(std::log(c.probability)), c.log_prob) << c.probability;
    EXPECT_EQ(WeightByteOf(c.probability), c.weight_byte) << c.probability;
  }
}

// The priors file is read back by the phone-posterior reader with confidence on: one phone per
// model, the aligned frames' shares, the model's transition weights, the pause unused.
TEST(Trainer, PhonePriorsAreTheAlignedSharesAndTheModelsWeights) {
  std::mt19937 random(7);
  std::vector<Utterance> corpus;
  for (int n = 0; n < 8; ++n) corpus.push_back(Make(n % 2 ? "ab" : "ba", &random, nullptr));
  std::vector<const Utterance *> data;
  for (const Utterance &u : corpus) data.push_back(&u);
  PhoneModels models(kDictionary);
  models.FlatStart(data);
  models.EstimateFromEvenSegmentation(data);
  models.Reestimate(data, false);
  std::vector<long> frames(models.models().size(), 0);
  long total = 0;
  for (const Utterance *u : data)
    for (int m : models.AlignedModels(*u)) ++frames[static_cast<std::size_t>(m)], ++total;
  ASSERT_GT(total, 0);
  mivra_test::TempDir dir;
  std::string error;
  ASSERT_TRUE(WritePhonePriors(models, frames, dir.File(""), &error)) << error;
  PprPriorPhoneTable table;
  mivra_test::OutputCapture quiet;
  ASSERT_EQ(PprReadPriorsFile(&table, dir.File("phone-priors.txt").c_str(), 1), 1);
  ASSERT_EQ(table.Count(), static_cast<int>(models.models().size()));
  double sum = 0;
  for (std::size_t i = 0; i < models.models().size(); ++i) {
    const PhoneModel &m = models.models()[i];
    const PprPhone &phone = table.phones[static_cast<std::size_t>(table.Find(m.name.c_str()))];
    SCOPED_TRACE(m.name);
    EXPECT_EQ(phone.for_confidence, m.name == kPause ? 0 : 7);
    EXPECT_NEAR(phone.probability, (frames[i] + 1.0) / (total + models.models().size()), 1e-6);
    EXPECT_EQ(phone.attributes[0], LogProbOf(std::log(m.states[0].self_loop)));
    EXPECT_EQ(phone.attributes[3], LogProbOf(std::log(1.0 - m.states[1].self_loop)));
    EXPECT_EQ(phone.attributes[5], LogProbOf(std::log(1.0 - m.states[2].self_loop)));
    sum += phone.probability;
  }
  EXPECT_NEAR(sum, 1.0, 1e-4);
}

TEST(Trainer, WrittenPackageLoadsFromWhereverItIs) {
  std::mt19937 random(5);
  std::vector<Utterance> corpus;
  for (int n = 0; n < 10; ++n) corpus.push_back(Make("ab", &random, nullptr));
  std::vector<const Utterance *> data;
  for (const Utterance &u : corpus) data.push_back(&u);
  PhoneModels models(kDictionary);
  models.FlatStart(data);
  models.EstimateFromEvenSegmentation(data);
  models.Reestimate(data, false);

  mivra_test::TempDir dir;
  const std::string first = dir.File("first"), moved = dir.File("moved");
  std::filesystem::create_directories(first);
  std::string error;
  ASSERT_TRUE(WriteModelPackage(models, {}, 8000, first, &error)) << error;
  EXPECT_EQ(mivra_test::ReadFile(first + "/models.configuration").find(first), std::string::npos);
  std::filesystem::rename(first, moved);

  int status = 0;
  disable_info_messages();
  mivra_test::ConfigPtr config(VoxiraConfigBuild(moved.c_str(), &status));
  enable_info_messages();
  ASSERT_NE(config, nullptr) << status;
  struct Setting {
    const char *key, *value;
  } settings[] = {{"rec.pass1.pp.Inventory", "/models/inventory"},
                  {"rec.pass1.pp.Distributions", "/models/genone"},
                  {"fe.WindowFilename", "/window.txt"},
                  {"rec.pass1.gp.ppr_priors_file", "/phone-priors.txt"}};
  for (const Setting &s : settings) {
    char value[1024];
    ASSERT_EQ(VoxiraConfigGetStringParameter(config.get(), s.key, value, sizeof value), 0) << s.key;
    EXPECT_EQ(std::string(value), moved + s.value) << s.key;
  }
  // What recognizer creation requires.
  struct Text {
    const char *key, *value;
  } texts[] = {{"package.ID", "VOXIRA,digits-8k,1100,0"},
               {"rec.pass1.gp.Method", "fast"},
               {"rec.pass1.bt.Method", "standard"}};
  for (const Text &t : texts) {
    char value[256];
    ASSERT_EQ(VoxiraConfigGetStringParameter(config.get(), t.key, value, sizeof value), 0) << t.key;
    EXPECT_STREQ(value, t.value) << t.key;
  }
  struct Number {
    const char *key;
    int value;
  } numbers[] = {{"rec.Interpret", 0},         {"rec.GenPartialResults", 0}, {"rec.GenConfidence", 1},
                 {"rec.ClipConfidenceScore", 0}, {"rec.SuppressNullResult", 0}, {"rec.Pruning", 1000},
                 {"rec.pass1.gp.WTW", -200},     {"rec.PPR", 0},                 {"rec.pass1.gp.ppr_window_size", 5}};
  for (const Number &n : numbers) {
    int value = -1;
    ASSERT_EQ(VoxiraConfigGetIntParameter(config.get(), n.key, &value), 0) << n.key;
    EXPECT_EQ(value, n.value) << n.key;
  }
  float seconds = 0;
  ASSERT_EQ(VoxiraConfigGetFloatParameter(config.get(), "rec.PartialResultSeconds", &seconds), 0);
  EXPECT_FLOAT_EQ(seconds, 0.5f);
  // The acoustic scores are halved, and the grammar weight with them.
  for (const char *key : {"obs.GaussianWeight", "rec.GrammarWeight"}) {
    float weight = 0;
    ASSERT_EQ(VoxiraConfigGetFloatParameter(config.get(), key, &weight), 0) << key;
    EXPECT_FLOAT_EQ(weight, 0.5f) << key;
  }
  // The shipped packages hold the same lines as the trainer writes.
  for (int rate : {16000, 8000}) {
    const std::string shipped = mivra_test::ReadFile(std::string(MIVRA_TEST_DATA_DIR) + "/../../packages/digits-" +
                                                     std::to_string(rate / 1000) + "k/package.configuration");
    for (const std::string &line : RecognizerSettings(rate)) EXPECT_NE(shipped.find(line + "\n"), std::string::npos) << line;
  }
  // Its front-end lines and the scores' weight are the shipped 8 kHz package's (the Gaussian
  // count of obs.Feature0 differs with the models), the recognition floor among them.
  {
    const std::string shipped =
        mivra_test::ReadFile(std::string(MIVRA_TEST_DATA_DIR) + "/../../packages/digits-8k/models.configuration");
    std::istringstream written(mivra_test::ReadFile(moved + "/models.configuration"));
    int compared = 0;
    for (std::string line; std::getline(written, line);)
      if (line.rfind("fe.", 0) == 0 || line.rfind("obs.GaussianWeight", 0) == 0) {
        ++compared;
        EXPECT_NE(shipped.find(line + "\n"), std::string::npos) << line;
      }
    EXPECT_GE(compared, 10);
    float floor = 0;
    ASSERT_EQ(VoxiraConfigGetFloatParameter(config.get(), "fe.SpectralEnergyOffset", &floor), 0);
    EXPECT_FLOAT_EQ(floor, 0.003f);
  }
  char feature[256];
  VoxiraConfigGetStringParameter(config.get(), "obs.Feature0", feature, sizeof feature);
  EXPECT_EQ(std::string(feature), "frame_single_feature:1:1:500000000");
  // Three states a model, each in the phonetic models with its two or three transitions.
  const std::string text = mivra_test::ReadFile(moved + "/models/phonetic-models");
  EXPECT_EQ(text.substr(0, text.find('\n')), "PhoneticModels 3");
  EXPECT_NE(text.find("\na 3 5 "), std::string::npos) << text;
}

// A corpus's own dictionary (the prompts of recorded speech) joins the training dictionary; a word
// it gives other phones is an error, the same phones are not.
TEST(Trainer, CorpusDictionaryAddsItsWordsAndRefusesConflicts) {
  struct Case {
    const char *name, *content;  // nullptr: the corpus has no dictionary.txt
    bool ok;
    std::map<std::string, std::vector<std::string>> expected;
  } cases[] = {
      {"none", nullptr, true, kDictionary},
      {"new words", "es:p:0 a x.tap a\n# a comment\nes:p:1 b\n", true,
       {{"ab", {"a", "b"}}, {"ba", {"b", "a"}}, {"es:p:0", {"a", "x.tap", "a"}}, {"es:p:1", {"b"}}}},
      {"same phones", "ab a b\n", true, kDictionary},
      {"other phones", "ab a a b\n", false, {}},
      {"no phones", "es:p:0\n", false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    mivra_test::TempDir dir;
    if (c.content != nullptr) dir.Write("dictionary.txt", c.content);
    auto dictionary = kDictionary;
    std::string error;
    EXPECT_EQ(ReadCorpusDictionary(dir.File(""), &dictionary, &error), c.ok);
    if (c.ok) {
      EXPECT_EQ(dictionary, c.expected);
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find("dictionary.txt"), std::string::npos) << error;
    }
  }
}

// Models trained with a phone of other material ("c", say a sound of another language) beside the
// dictionary's: the subset for the dictionary holds its phones with the trained parameters and
// not the other one, and aligns the dictionary's words only.
TEST(Trainer, SubsetKeepsTheDictionarysPhonesAsTrained) {
  std::mt19937 random(11);
  std::vector<Utterance> corpus;
  for (int n = 0; n < 24; ++n) corpus.push_back(Make(n % 2 ? "ab" : "ba", &random, nullptr));
  // "ca": the first phone's frames moved far away, as another phone.
  for (int n = 0; n < 12; ++n) {
    std::vector<int> boundaries;
    Utterance u = Make("ba", &random, &boundaries);
    for (int t = boundaries[1]; t < boundaries[2]; ++t) u.frames[static_cast<std::size_t>(t) * kDimension] += 30.0f;
    u.words = {"ca"};
    corpus.push_back(std::move(u));
  }
  std::vector<const Utterance *> data;
  for (const Utterance &u : corpus) data.push_back(&u);
  auto training = kDictionary;
  training["ca"] = {"c", "a"};
  PhoneModels models(training);
  ASSERT_EQ(models.models().size(), 4u);
  models.FlatStart(data);
  models.EstimateFromEvenSegmentation(data);
  for (int i = 0; i < 4; ++i) models.Reestimate(data, false);

  const PhoneModels subset = models.Subset(kDictionary);
  ASSERT_EQ(subset.models().size(), 3u);
  EXPECT_EQ(subset.model_index("c"), -1);
  EXPECT_EQ(subset.components(), models.components());
  for (const std::string name : {"-", "a", "b"}) {
    SCOPED_TRACE(name);
    const PhoneModel &from = models.models()[static_cast<std::size_t>(models.model_index(name))];
    const PhoneModel &to = subset.models()[static_cast<std::size_t>(subset.model_index(name))];
    ASSERT_EQ(to.name, name);
    for (int s = 0; s < kStates; ++s) {
      EXPECT_EQ(to.states[s].self_loop, from.states[s].self_loop);
      ASSERT_EQ(to.states[s].components.size(), from.states[s].components.size());
      EXPECT_EQ(to.states[s].components[0].mean, from.states[s].components[0].mean);
      EXPECT_EQ(to.states[s].components[0].variance, from.states[s].components[0].variance);
    }
  }
  // The other phone was trained apart: its middle state sits near 24 in dimension 0, "b"'s near -6.
  EXPECT_GT(models.models()[static_cast<std::size_t>(models.model_index("c"))].states[1].components[0].mean[0], 15.0);
  EXPECT_LT(subset.models()[static_cast<std::size_t>(subset.model_index("b"))].states[1].components[0].mean[0], -3.0);
  EXPECT_TRUE(subset.AlignedModels(corpus.back()).empty());
  EXPECT_EQ(static_cast<int>(subset.AlignedModels(corpus[0]).size()), corpus[0].frame_count());
  // Re-estimation goes on with the copy's own variance floor.
  PhoneModels more = subset;
  std::vector<const Utterance *> english(data.begin(), data.begin() + 24);
  EXPECT_GT(more.Reestimate(english, false), -INFINITY);
}

}  // namespace
