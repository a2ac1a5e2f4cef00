// Models in context over features made in the test: phone "a" sounds one way at the start of a
// word ("ab") and another at its end ("ba"), as a coarticulated phone does. The phone's two
// Gaussians cover both; each context's weights must pick its own, the written package must share
// the phone's mixtures with them, and the lexicon must choose them for the words they came from.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "context_models.h"
#include "lexicon/compile/model_names.h"
#include "lexicon/dictionary/sorted_words.h"
#include "package_output.h"
#include "phone_models.h"
#include "support/capture.h"
#include "support/config_ptr.h"
#include "support/package_scorer.h"
#include "support/temp_dir.h"
#include "utilities/config.h"
#include "utilities/messages.h"

namespace {

using namespace trainer;

const std::map<std::string, std::vector<std::string>> kDictionary = {{"ab", {"a", "b"}}, {"ba", {"b", "a"}}};

// Frames around a level in dimension 0; dimensions 1 to 19 sit at `side` (+2 or -2), or at
// either of them frame by frame for a side of 0; the others at `shift`.
void Segment(Utterance *u, double level, double side, int frames, std::mt19937 *random, double shift = 0.0) {
  std::normal_distribution<double> noise(0.0, 1.0);
  std::bernoulli_distribution coin(0.5);
  for (int t = 0; t < frames; ++t) {
    const double offset = side != 0.0 ? side : coin(*random) ? 2.0 : -2.0;
    for (int i = 0; i < kDimension; ++i) {
      double v = noise(*random);
      if (i == 0) v += level;
      if (i >= 1 && i < 20) v += offset;
      if (i >= 20) v += shift;
      u->frames.push_back(static_cast<float>(v));
    }
  }
}

// Pause, two phones, pause, every frame on either side; with `coarticulated`, "a" is at +2 as
// the word's first phone and at -2 as its last. `shift` moves the first "a" of "ab" where the
// phone's Gaussians never were.
Utterance Make(const std::string &word, bool coarticulated, std::mt19937 *random, double shift = 0.0) {
  Utterance u;
  u.words = {word};
  auto phone = [&](double sign, double side, double by = 0.0) {
    for (double level : {4.0, 6.0, 8.0})
      Segment(&u, sign * level, side, 4 + static_cast<int>((*random)() % 4), random, by);
  };
  Segment(&u, 0.0, 0.0, 20, random);
  if (word == "ab") {
    phone(1.0, coarticulated ? 2.0 : 0.0, shift);
    phone(-1.0, 0.0);
  } else {
    phone(-1.0, 0.0);
    phone(1.0, coarticulated ? -2.0 : 0.0);
  }
  Segment(&u, 0.0, 0.0, 20, random);
  return u;
}

struct Trained {
  std::vector<Utterance> corpus, coarticulated;
  std::vector<const Utterance *> data;  // the coarticulated utterances
  PhoneModels models{kDictionary};
};

// Phone models of two Gaussians a state, one a side, trained on 60 utterances; 30 coarticulated
// utterances of each word for the models in context.
void Train(Trained *t) {
  std::mt19937 random(31);
  for (int n = 0; n < 60; ++n) t->corpus.push_back(Make(n % 2 ? "ab" : "ba", false, &random));
  for (int n = 0; n < 60; ++n) t->coarticulated.push_back(Make(n % 2 ? "ab" : "ba", true, &random));
  std::vector<const Utterance *> plain;
  for (const Utterance &u : t->corpus) plain.push_back(&u);
  for (const Utterance &u : t->coarticulated) t->data.push_back(&u);
  t->models.FlatStart(plain);
  t->models.EstimateFromEvenSegmentation(plain);
  for (int i = 0; i < 8; ++i) t->models.Reestimate(plain, false);
  t->models.Split(2);
  for (int i = 0; i < 8; ++i) t->models.Reestimate(plain, false);
}

// The weight a model's state gives the phone's component on the + side.
double PlusSideWeight(const PhoneModel &phone, const ContextModel &m, int s) {
  for (std::size_t k = 0; k < phone.states[s].components.size(); ++k)
    if (phone.states[s].components[k].mean[1] > 0) return m.weights[s][k];
  return -1.0;
}

const ContextModel *Find(const std::vector<ContextModel> &models, const std::string &name) {
  for (const ContextModel &m : models)
    if (m.name == name) return &m;
  return nullptr;
}

// The library's scorer loads every distribution of a written package, over the shipped 8 kHz
// front end's data files.
void ExpectEveryDistributionLoads(const std::string &out, const std::vector<ContextModel> &contexts) {
  for (const char *file : {"window.txt", "filterbank.txt", "transform.txt"})
    std::filesystem::copy_file(std::string(MIVRA_TEST_DATA_DIR) + "/../../packages/digits-8k/" + file, out + "/" + file);
  int status = 0;
  disable_info_messages();
  mivra_test::ConfigPtr config(VoxiraConfigBuild(out.c_str(), &status));
  mivra_test::PackageScorer package;
  const bool built = config != nullptr && mivra_test::BuildPackageScorer(config.get(), &package);
  enable_info_messages();
  ASSERT_NE(config, nullptr) << status;
  ASSERT_TRUE(built);
  for (const ContextModel &m : contexts)
    for (int s = 0; s < kStates; ++s) {
      const std::string name = m.name + "-" + std::to_string(s);
      EXPECT_NE(package.scorer->ObsFindDist(name.c_str()), nullptr) << name;
    }
}

TEST(ContextModels, NamesOfADictionary) {
  const std::map<std::string, std::vector<std::string>> words = {{"ab", {"a", "b"}}, {"a", {"a"}}, {"-pau-", {"-"}}};
  const std::set<std::string> within = {"#[a]b", "#[a]", "[a]b", "a[b]#", "a[b]", "[b]#", "#[a]#", "[a]#"};
  EXPECT_EQ(ContextNamesOf(words), within);
  // Across words "a" and "b" end words and "a" begins them.
  std::set<std::string> across = within;
  across.insert({"b[a]b", "a[a]b", "b[a]", "a[a]", "a[b]a", "[b]a", "b[a]#", "a[a]#", "#[a]a", "b[a]a", "a[a]a", "[a]a"});
  EXPECT_EQ(ContextNamesOf(words, true), across);
}

TEST(ContextModels, WeightsFollowTheirContext) {
  Trained t;
  Train(&t);
  ASSERT_EQ(t.models.components(), 2);
  const PhoneModel &a = t.models.models()[static_cast<std::size_t>(t.models.model_index("a"))];
  // The states of the phone whose two Gaussians lie one a side (a state the alignment keeps short
  // may cover one side twice): these mix both sides about evenly.
  std::vector<int> sided;
  for (int s = 0; s < kStates; ++s)
    if (a.states[s].components[0].mean[1] * a.states[s].components[1].mean[1] < 0) {
      sided.push_back(s);
      EXPECT_NEAR(a.states[s].components[0].weight, 0.5, 0.2) << s;
    }
  ASSERT_GE(sided.size(), 2u);
  const std::set<std::string> wanted = ContextNamesOf(kDictionary);
  const std::vector<ContextModel> contexts = TrainContextModels(t.models, t.data, wanted, {20, 2.0}, false);
  // Each of the 12 names is seen 30 times.
  ASSERT_EQ(contexts.size(), 12u);
  for (const ContextModel &m : contexts) {
    EXPECT_EQ(m.instances, 30) << m.name;
    EXPECT_TRUE(wanted.count(m.name)) << m.name;
  }
  struct Case {
    const char *name;
    bool plus;  // where the context's "a" lies
  } cases[] = {{"#[a]b", true}, {"#[a]", true}, {"[a]b", true}, {"b[a]#", false}, {"b[a]", false}, {"[a]#", false}};
  for (const Case &c : cases) {
    const ContextModel *m = Find(contexts, c.name);
    ASSERT_NE(m, nullptr) << c.name;
    EXPECT_EQ(m->phone, "a");
    for (int s = 0; s < kStates; ++s) EXPECT_NEAR(m->weights[s][0] + m->weights[s][1], 1.0, 1e-3) << c.name;
    for (int s : sided) {
      const double plus = PlusSideWeight(a, *m, s);
      ASSERT_GE(plus, 0.0) << "no component on the + side";
      if (c.plus) EXPECT_GT(plus, 0.9) << c.name << " state " << s;
      else EXPECT_LT(plus, 0.1) << c.name << " state " << s;
    }
  }
  // Too rare a context gets no model; a prior of many frames keeps the phone's own weights.
  EXPECT_TRUE(TrainContextModels(t.models, t.data, wanted, {31, 2.0}, false).empty());
  const std::vector<ContextModel> smoothed = TrainContextModels(t.models, t.data, {"#[a]b"}, {1, 1e7}, false);
  ASSERT_EQ(smoothed.size(), 1u);
  for (int s = 0; s < kStates; ++s)
    EXPECT_NEAR(smoothed[0].weights[s][0], a.states[s].components[0].weight, 1e-3);
}

// "ab" whose "a" lies 3 deviations away in dimensions the phone's Gaussians hold at 0: its
// contexts' own Gaussians move there (as far as the prior lets them), the others' stay, and the
// written package gives them mixtures of their own.
TEST(ContextModels, FrequentContextsGetGaussiansOfTheirOwn) {
  Trained t;
  Train(&t);
  std::mt19937 random(53);
  std::vector<Utterance> shifted;
  for (int n = 0; n < 60; ++n) shifted.push_back(Make(n % 2 ? "ab" : "ba", true, &random, 3.0));
  std::vector<const Utterance *> data;
  for (const Utterance &u : shifted) data.push_back(&u);
  const int a = t.models.model_index("a");
  const PhoneModel &phone = t.models.models()[static_cast<std::size_t>(a)];
  // The mean in a shifted dimension of a state's Gaussians, weighted by the model's weights.
  auto mean = [](const std::vector<Component> &components, const std::vector<double> &weights) {
    double m = 0.0;
    for (std::size_t k = 0; k < components.size(); ++k) m += weights[k] * components[k].mean[25];
    return m;
  };
  for (int s = 0; s < kStates; ++s)
    for (const Component &c : phone.states[s].components) EXPECT_NEAR(c.mean[25], 0.0, 0.5);
  // The states whose Gaussians lie one a side take most of the phone's frames (a state the
  // alignment keeps short may hold a frame an instance, and those of its edges).
  std::vector<int> sided;
  for (int s = 0; s < kStates; ++s)
    if (phone.states[s].components[0].mean[1] * phone.states[s].components[1].mean[1] < 0) sided.push_back(s);
  ASSERT_GE(sided.size(), 2u);

  struct Case {
    long least;
    double prior;
    bool own;         // models with Gaussians of their own
    double ab_shift;  // the mean the "a" of "ab" gets in a shifted dimension
  } cases[] = {{20, 2.0, true, 3.0}, {31, 2.0, false, 0.0}, {20, 1e7, true, 0.0}};
  for (const Case &c : cases) {
    SCOPED_TRACE("least " + std::to_string(c.least) + " prior " + std::to_string(c.prior));
    ContextOptions options{20, 2.0};
    options.own_gaussians_least = c.least;
    options.gaussian_prior_frames = c.prior;
    const std::vector<ContextModel> contexts = TrainContextModels(t.models, data, ContextNamesOf(kDictionary), options, false);
    ASSERT_EQ(contexts.size(), 12u);
    for (const ContextModel &m : contexts)
      for (int s = 0; s < kStates; ++s) {
        ASSERT_EQ(m.components[s].empty(), !c.own) << m.name;
        if (!c.own) continue;
        ASSERT_EQ(m.components[s].size(), m.weights[s].size());
        for (const Component &g : m.components[s])
          for (int i = 0; i < kDimension; ++i) ASSERT_GE(g.variance[static_cast<std::size_t>(i)], t.models.variance_floor()[static_cast<std::size_t>(i)]);
      }
    if (!c.own) continue;
    for (const char *name : {"#[a]b", "#[a]", "[a]b", "b[a]#", "b[a]"}) {
      const ContextModel *m = Find(contexts, name);
      ASSERT_NE(m, nullptr) << name;
      const double expected = m->name.front() == '#' || m->name == "[a]b" ? c.ab_shift : 0.0;
      for (int s : sided) EXPECT_NEAR(mean(m->components[s], m->weights[s]), expected, 0.6) << name << " " << s;
    }
    // Unshifted contexts keep about the spread of unit noise; the phone's deviation in dimension
    // 25 is also about 1 (it never saw the shift).
    const ContextModel *b = Find(contexts, "b[a]#");
    for (int s = 0; s < kStates; ++s)
      for (const Component &g : b->components[s]) EXPECT_NEAR(g.variance[25], 1.0, 0.5) << s;
  }

  // In the package the models of their own Gaussians have mixtures of their own: the phones' 9
  // and 3 a model, every distribution loading with the library's scorer.
  ContextOptions options{20, 2.0};
  options.own_gaussians_least = 20;
  const std::vector<ContextModel> contexts = TrainContextModels(t.models, data, ContextNamesOf(kDictionary), options, false);
  mivra_test::TempDir dir;
  const std::string out = dir.File("package");
  std::filesystem::create_directories(out);
  std::string error;
  ASSERT_TRUE(WriteModelPackage(t.models, contexts, 8000, out, &error)) << error;
  EXPECT_EQ(mivra_test::ReadFile(out + "/models/inventory.mixt").substr(0, 3), "45\n");
  EXPECT_EQ(mivra_test::ReadFile(out + "/models/inventory.dist").substr(0, 6), "45 45\n");
  ExpectEveryDistributionLoads(out, contexts);

  // Gaussians of their own must be as many as the phone's.
  ContextModel odd = contexts[0];
  odd.components[1].pop_back();
  EXPECT_FALSE(WriteModelPackage(t.models, {odd}, 8000, dir.File("other"), &error));
  EXPECT_NE(error.find(odd.name), std::string::npos) << error;
}

// "ab ba" spoken straight through and with a pause between the words: across words the phones
// at the words' meeting take each other as context, "#" where the pause took frames.
TEST(ContextModels, AcrossWordsTheNeighbourUnlessAPauseLiesBetween) {
  Trained t;
  Train(&t);
  std::mt19937 random(41);
  std::vector<Utterance> two;
  for (int n = 0; n < 20; ++n) {
    Utterance u = Make("ab", false, &random);
    const Utterance second = Make("ba", false, &random);
    // Drop the first word's closing pause, and for the straight ones the second's opening pause.
    u.frames.resize(u.frames.size() - static_cast<std::size_t>(20 * kDimension));
    const std::size_t skip = n % 2 ? static_cast<std::size_t>(20 * kDimension) : 0;
    u.frames.insert(u.frames.end(), second.frames.begin() + static_cast<std::ptrdiff_t>(skip), second.frames.end());
    u.words = {"ab", "ba"};
    two.push_back(std::move(u));
  }
  std::vector<const Utterance *> data;
  for (const Utterance &u : two) data.push_back(&u);
  struct Case {
    bool cross_word;
    std::map<std::string, long> instances;  // 0: no model
  } cases[] = {{true, {{"a[b]b", 10}, {"b[b]a", 10}, {"a[b]#", 10}, {"#[b]a", 10}, {"#[a]b", 20}, {"b[a]#", 20}}},
               {false, {{"a[b]b", 0}, {"b[b]a", 0}, {"a[b]#", 20}, {"#[b]a", 20}, {"#[a]b", 20}, {"b[a]#", 20}}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cross_word ? "across words" : "within words");
    const std::set<std::string> wanted = ContextNamesOf(kDictionary, c.cross_word);
    EXPECT_EQ(wanted.count("a[b]b"), c.cross_word ? 1u : 0u);
    ContextOptions options{5, 2.0};
    options.cross_word = c.cross_word;
    const std::vector<ContextModel> contexts = TrainContextModels(t.models, data, wanted, options, false);
    for (const auto &[name, count] : c.instances) {
      const ContextModel *m = Find(contexts, name);
      EXPECT_EQ(m != nullptr ? m->instances : 0, count) << name;
    }
  }
}

TEST(ContextModels, PackageSharesThePhonesMixturesAndTheLexiconChoosesThem) {
  Trained t;
  Train(&t);
  const std::vector<ContextModel> contexts = TrainContextModels(t.models, t.data, ContextNamesOf(kDictionary), {20, 2.0}, false);
  ASSERT_EQ(contexts.size(), 12u);
  mivra_test::TempDir dir;
  const std::string out = dir.File("package");
  std::filesystem::create_directories(out);
  std::string error;
  ASSERT_TRUE(WriteModelPackage(t.models, contexts, 8000, out, &error)) << error;
  // 3 + 12 models, 45 distributions over the 9 mixtures of the phones.
  const std::string inventory = mivra_test::ReadFile(out + "/models/inventory");
  EXPECT_NE(inventory.find("#[a]b\n"), std::string::npos) << inventory;
  EXPECT_EQ(mivra_test::ReadFile(out + "/models/phonetic-models").substr(0, 18), "PhoneticModels 15\n");
  EXPECT_EQ(mivra_test::ReadFile(out + "/models/inventory.dist").substr(0, 6), "45 45\n");
  EXPECT_EQ(mivra_test::ReadFile(out + "/models/inventory.mixt").substr(0, 2), "9\n");

  ExpectEveryDistributionLoads(out, contexts);

  // For the words they were trained on, the most specific models are the triphones.
  std::vector<std::string> listed;
  for (std::size_t at = 0, end; (end = inventory.find('\n', at)) != std::string::npos; at = end + 1)
    listed.push_back(inventory.substr(at, end - at));
  SortedWords set(listed.begin(), listed.end());
  struct Choice {
    const char *left, *phone, *right, *model;
  } choices[] = {{"#", "a", "b", "#[a]b"}, {"b", "a", "#", "b[a]#"}, {"#", "a", "#", "#[a]"}, {"x", "a", "#", "[a]#"},
                 {"x", "a", "y", "a"}};
  for (const Choice &c : choices) {
    std::string model;
    ASSERT_EQ(ModelsFindBestModelAssignmentForNode(&set, nullptr, 0, c.left, c.phone, c.right, &model), 1);
    EXPECT_EQ(model, c.model) << c.left << " " << c.phone << " " << c.right;
  }

  // A context model of a phone the package lacks is refused.
  ContextModel stray = contexts[0];
  stray.name = "#[c]b";
  stray.phone = "c";
  EXPECT_FALSE(WriteModelPackage(t.models, {stray}, 8000, dir.File("other"), &error));
  EXPECT_NE(error.find("#[c]b"), std::string::npos) << error;
}

}  // namespace
