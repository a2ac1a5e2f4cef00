// The observation scorer interface: the pool identifier and reuse, the cache slots and what they
// save, the topology entry points, the phone names, the feature set and the front end seam.

#include "front-end/scoring/obs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front-end/features/front_end.h"
#include "front-end/models/shortlist.h"
#include "model_fixtures.h"
#include "model_records.h"
#include "support/canned_front_end.h"
#include "support/capture.h"
#include "support/config_ptr.h"
#include "support/temp_dir.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"

namespace {

using mivra_test::CannedFrontEndRep;
using mivra_test::ConfigPtr;
using mivra_test::OutputCapture;
using mivra_test::TempDir;

ConfigPtr make_config(const std::vector<std::pair<std::string, std::string>> &settings) {
  ConfigPtr config(AllocConfigInternal());
  for (const auto &[name, value] : settings) AddParameterToConfiguration(config.get(), name.c_str(), value.c_str(), "test", 0);
  return config;
}

// Just its address is used, as a vocabulary pointer that tests can recognise. Nothing here may
// read through it, because no vocabulary is there.
char g_inventory_marker;
Vocabulary *const kInventory = reinterpret_cast<Vocabulary *>(&g_inventory_marker);

// Scores distribution d at frame f as -(100 d + f) and counts the evaluations.
class CountingScorer : public ObsBase {
 public:
  // The cache is sized by the number of distributions, so each cache_id passed in must be below
  // that number.
  CountingScorer(ResourcePoolClient *pool, int distributions) : ObsBase(pool) {
    score_cache.Resize(distributions);
    score_cache.Reset();
  }
  // Computes a score whenever it is called and stores nothing in the cache itself, so the counter
  // shows how often the entry points found no cached score.
  ScaledLogProb Eval(const ObsDistribution *d, int frame, int slot) override {
    ++evaluations;
    slots.push_back(slot);
    return Score(d->cache_id, frame);
  }
  Vocabulary *GetInventory() override { return kInventory; }
  void ResetObsDistCache() override { score_cache.Reset(); }
  // Distinct for frames 0 to 99, so a wrong distribution or a wrong frame shows in the value:
  // distribution 2 at frame 5 gives -205.
  static ScaledLogProb Score(int d, int frame) { return -(100 * d + frame); }

  int evaluations = 0;
  std::vector<int> slots;
};

// Counts builder calls, which is how the tests tell a new scorer from one taken out of the pool.
int g_built = 0;
ObsBase *build_counting(ResourcePoolClient *pool, VoxiraConfig *, const char *, const char *, Vocabulary **out) {
  ++g_built;
  *out = kInventory;
  // Eight distributions, numbered 0 to 7. The scorer is allocated here and passes to the caller.
  return new CountingScorer(pool, 8);
}

class ObsHandle : public ::testing::Test {
 protected:
  void SetUp() override {
    // The builder table outlives a single test, so TearDown has to clear this entry again.
    ObsSetScorerBuilder("mixt", build_counting);
    // A global that keeps its value between tests, so it starts from 0 in each.
    g_built = 0;
    disable_info_messages();
  }
  void TearDown() override {
    ObsSetScorerBuilder("mixt", nullptr);
    enable_info_messages();
  }
};

TEST_F(ObsHandle, IdentifierHoldsTheSetKeysInOrder) {
  // The window size is set but does not appear in the identifier, so changing it would not
  // separate two scorers. The feature is added first and still comes out last: the order is that
  // of the identifier, not of the configuration.
  ConfigPtr config = make_config({{"obs.Feature0", "f:2:1.0:1000"}, {"obs.NumFeatures", "1"},
                                  {"obs.ObservationMethod", "mixt"}, {"fe.WindowSize", "256"}});
  EXPECT_STREQ(ObsIdentifier(config.get(), "I", "B").c_str(),
               "Obs-I:B:obs.ObservationMethod=mixt:obs.NumFeatures=1:obs.Feature0=f:2:1.0:1000");
  // Keys that are not set leave no gap or empty entry, and the two paths go in as given.
  ConfigPtr all = make_config({{"rec.GQ", "1"}, {"obs.Shortlist5", "s5"}, {"obs.GrandvarianceWeight", "0.5"}});
  EXPECT_STREQ(ObsIdentifier(all.get(), "/p/inv", "/p/b").c_str(),
               "Obs-/p/inv:/p/b:obs.GrandvarianceWeight=0.5:obs.Shortlist5=s5:rec.GQ=1");
}

TEST_F(ObsHandle, SameSettingsReuseOneScorerAndADifferentValueMakesAnother) {
  ConfigPtr config = make_config({{"mp.Version", "4"}, {"obs.ObservationMethod", "mixt"}, {"obs.CacheFrames", "8"}});
  // Declared before the handles, so that it is destroyed after them; a handle gives its scorer
  // back when it is destroyed.
  ResourcePool pool;
  ResourcePoolClient client(&pool);
  // Keeps the address beyond the first handle, to be compared with what later handles receive.
  ObsBase *first = nullptr;
  {
    Vocabulary *inventory = nullptr;
    int status = -1;
    Obs obs(&client, config.get(), "I", "B", &inventory, &status);
    ASSERT_EQ(status, 0);
    ASSERT_NE(obs.scorer, nullptr);
    // 0 marks a scorer that was just built, 1 one that came out of the pool already loaded.
    EXPECT_EQ(obs.scorer->loaded, 0);
    EXPECT_EQ(inventory, kInventory);
    first = obs.scorer;
  }
  {
    ResourcePoolClient other(&pool);
    Vocabulary *inventory = nullptr;
    int status = -1;
    Obs obs(&other, config.get(), "I", "B", &inventory, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(obs.scorer, first);
    EXPECT_EQ(obs.scorer->loaded, 1);
    // A reused scorer must point at the client that took it this time. The client that first built
    // it may be gone by then.
    EXPECT_EQ(obs.scorer->pool, &other);
    EXPECT_EQ(inventory, kInventory);
    // Held by this one: a second holder of the same settings gets a new scorer.
    int second_status = -1;
    // Identical settings are not enough for sharing: a scorer in use is out of the pool, so this
    // handle causes a second build.
    Obs second(&client, config.get(), "I", "B", &inventory, &second_status);
    EXPECT_NE(second.scorer, first);
  }
  EXPECT_EQ(g_built, 2);
  AddParameterToConfiguration(config.get(), "obs.CacheFrames", "16", "test", 0);
  Vocabulary *inventory = nullptr;
  int status = -1;
  Obs changed(&client, config.get(), "I", "B", &inventory, &status);
  // The changed value gives another identifier, so a third scorer is built although two idle ones
  // with the old value are in the pool.
  EXPECT_EQ(g_built, 3);
  EXPECT_EQ(changed.scorer->loaded, 0);
}

struct Refusal {
  const char *name;
  std::vector<std::pair<std::string, std::string>> settings;
  // -1 stands for some positive status, where the exact number is not part of the check.
  int status;
  std::string message;
};

TEST_F(ObsHandle, RefusalsGiveTheirStatus) {
  // A configuration without a version is treated as version 1 and refused like an old package. A
  // method name that is known but has no builder gets a status of its own, different from that of
  // an unknown name.
  const std::vector<Refusal> cases = {
      {"unknown method", {{"mp.Version", "4"}, {"obs.ObservationMethod", "foo"}}, 46,
       "NON-FATAL ERROR: Obs :: Obs: unknown value \"foo\" for parameter obs.ObservationMethod\n"},
      {"no method", {{"mp.Version", "4"}}, -1, "NON-FATAL ERROR: Obs :: Obs: unable to get parameter obs.ObservationMethod, Error "},
      {"old package", {{"mp.Version", "2"}, {"obs.ObservationMethod", "mixt"}}, 110,
       "NON-FATAL ERROR: Obs :: Obs: Voxira v6.0NT requires a master-package version of 3 or more,\nthe specified "
       "package has version 2.\n"},
      {"no version", {{"obs.ObservationMethod", "mixt"}}, 110, "the specified package has version 1.\n"},
      {"method not built", {{"mp.Version", "4"}, {"obs.ObservationMethod", "vq"}}, 2, ""},
  };
  for (const Refusal &c : cases) {
    ConfigPtr config = make_config(c.settings);
    ResourcePool pool;
    ResourcePoolClient client(&pool);
    Vocabulary *inventory = nullptr;
    int status = -1;
    OutputCapture capture;
    Obs obs(&client, config.get(), "I", "B", &inventory, &status);
    // Stopped before the checks, so that a failing check prints to the real stderr.
    capture.Stop();
    EXPECT_EQ(obs.scorer, nullptr) << c.name;
    if (c.status >= 0)
      EXPECT_EQ(status, c.status) << c.name;
    else
      EXPECT_GT(status, 0) << c.name;
    EXPECT_NE(capture.err().find(c.message), std::string::npos) << c.name << ": " << capture.err();
  }
}

TEST(ObsCache, SlotArithmetic) {
  struct Case {
    int f, t, slot;
  };
  // Frame 5 is the next frame at t = 4 and the previous one at t = 6, and gets slot 2 both times.
  // Frame 3 likewise gets slot 0 from t = 2 and from t = 4. The neighbours swap slots every second
  // pair of frames, so a score stored as next can be found as previous two frames later without
  // being moved.
  for (const Case c : {Case{5, 5, 1}, Case{4, 5, 0}, Case{6, 5, 2}, Case{5, 6, 2}, Case{7, 6, 0}, Case{3, 4, 0},
                       Case{5, 4, 2}, Case{1, 2, 2}, Case{3, 2, 0}})
    EXPECT_EQ(ObsCacheSlot(c.f, c.t), c.slot) << c.f << " " << c.t;
}

class ObsScores : public ::testing::Test {
 protected:
  // Needs no pool, since these tests call the scorer directly. The cache size must match the eight
  // distributions below.
  ObsScores() : scorer_(nullptr, 8) {
    for (int i = 0; i < 8; ++i) {
      // Gives each distribution its own place in the cache; two with the same id would read each
      // other's scores.
      dists_[i].cache_id = i;
      pointers_[i] = &dists_[i];
    }
  }
  static ScaledLogProb S(int d, int f) { return CountingScorer::Score(d, f); }
  CountingScorer scorer_;
  ObsDistribution dists_[8];
  const ObsDistribution *pointers_[8];
};

TEST_F(ObsScores, ThreeStateReusesTheNextFrameTwoFramesLater) {
  ScaledLogProb out[7];
  // The output order is states 0 to 2 at t, the same states at t - 1, then state 2 at t + 1. From
  // an empty cache that takes 3 + 3 + 1 = 7 evaluations.
  scorer_.ObsScores3State(pointers_, out, 4);
  EXPECT_EQ(scorer_.evaluations, 7);
  const std::vector<ScaledLogProb> at4 = {S(0, 4), S(1, 4), S(2, 4), S(0, 3), S(1, 3), S(2, 3), S(2, 5)};
  EXPECT_EQ(std::vector<ScaledLogProb>(out, out + 7), at4);
  scorer_.evaluations = 0;
  scorer_.ObsScores3State(pointers_, out, 6);
  EXPECT_EQ(scorer_.evaluations, 6);  // state 2 at frame 5 was stored at t = 4
  EXPECT_EQ(out[5], S(2, 5));
  EXPECT_EQ(out[6], S(2, 7));
  // The same frame again costs nothing.
  scorer_.evaluations = 0;
  scorer_.ObsScores3State(pointers_, out, 6);
  EXPECT_EQ(scorer_.evaluations, 0);
  // The single-score call uses the same cache as the topology calls and finds the value stored
  // just before.
  EXPECT_EQ(scorer_.ObsScore(pointers_[1], 6), S(1, 6));
  EXPECT_EQ(scorer_.evaluations, 0);
}

TEST_F(ObsScores, CachedFormsFallBackToTheCurrentFrame) {
  ScaledLogProb out[7];
  // The cached form evaluates the current frame and looks the neighbours up. A neighbour that is
  // not stored is replaced by the same state's score at t, so three evaluations fill seven
  // outputs.
  scorer_.ObsScores3StateCached(pointers_, out, 6);
  EXPECT_EQ(scorer_.evaluations, 3);
  EXPECT_EQ(std::vector<ScaledLogProb>(out, out + 7),
            (std::vector<ScaledLogProb>{S(0, 6), S(1, 6), S(2, 6), S(0, 6), S(1, 6), S(2, 6), S(2, 6)}));
  // Once the neighbours are in the cache the cached form returns them.
  scorer_.ObsScores3State(pointers_, out, 6);
  scorer_.evaluations = 0;
  scorer_.ObsScores3StateCached(pointers_, out, 6);
  EXPECT_EQ(scorer_.evaluations, 0);
  EXPECT_EQ(out[3], S(0, 5));
  EXPECT_EQ(out[6], S(2, 7));
  // After the reset the neighbours are unknown again, and the result for t + 1 goes back to the
  // score at t.
  scorer_.ResetObsDistCache();
  scorer_.evaluations = 0;
  scorer_.ObsScores3StateCached(pointers_, out, 6);
  EXPECT_EQ(scorer_.evaluations, 3);
  EXPECT_EQ(out[6], S(2, 6));
}

TEST_F(ObsScores, OtherTopologies) {
  ScaledLogProb out[7];
  // This topology returns four scores: states 0 and 1 at t, state 0 at t - 1 and state 2 at t + 1.
  scorer_.ObsScores3StateNew(pointers_, out, 2);
  EXPECT_EQ(scorer_.evaluations, 4);
  EXPECT_EQ(std::vector<ScaledLogProb>(out, out + 4), (std::vector<ScaledLogProb>{S(0, 2), S(1, 2), S(0, 1), S(2, 3)}));
  scorer_.ResetObsDistCache();
  scorer_.evaluations = 0;
  scorer_.ObsScores3StateNewCached(pointers_, out, 2);
  EXPECT_EQ(scorer_.evaluations, 3);  // state 2 at t as the fall-back of t + 1
  EXPECT_EQ(std::vector<ScaledLogProb>(out, out + 4), (std::vector<ScaledLogProb>{S(0, 2), S(1, 2), S(0, 2), S(2, 2)}));

  // Distributions 3 and 4 have not been scored yet, so the counts below start from nothing stored
  // although the cache is not reset.
  const ObsDistribution *pair[] = {pointers_[3], pointers_[4]};
  scorer_.evaluations = 0;
  scorer_.ObsScores2State(pair, out, 5);
  // Two states at t, two at t - 1 and the last one at t + 1 make five.
  EXPECT_EQ(scorer_.evaluations, 5);
  EXPECT_EQ(std::vector<ScaledLogProb>(out, out + 5),
            (std::vector<ScaledLogProb>{S(3, 5), S(4, 5), S(3, 4), S(4, 4), S(4, 6)}));
  scorer_.evaluations = 0;
  scorer_.ObsScores2StateCached(pair, out, 7);
  EXPECT_EQ(scorer_.evaluations, 2);
  EXPECT_EQ(out[3], S(4, 6));  // stored as the next frame at t = 5
  EXPECT_EQ(out[2], S(3, 7));  // not stored: the state's score at t
  EXPECT_EQ(out[4], S(4, 7));

  // The distributions need not be consecutive: places 3 and 4 hold distributions 5 and 6, so the
  // results must follow this array and not the numbers.
  const ObsDistribution *five[] = {pointers_[0], pointers_[1], pointers_[2], pointers_[5], pointers_[6]};
  ScaledLogProb at_t[5], previous[5], next = 0;
  scorer_.ResetObsDistCache();
  scorer_.evaluations = 0;
  scorer_.ObsScoresNState(five, 5, at_t, previous, &next, 9);
  // Five states at 9, five at 8 and the last state at 10 make eleven.
  EXPECT_EQ(scorer_.evaluations, 11);
  EXPECT_EQ(at_t[3], S(5, 9));
  EXPECT_EQ(previous[4], S(6, 8));
  EXPECT_EQ(next, S(6, 10));
  scorer_.evaluations = 0;
  // At t = 11 just the last state has a stored previous score, from frame 10, which was its next
  // frame at t = 9. The other four fall back to frame 11, as does the next score.
  scorer_.ObsScoresNStateCached(five, 5, at_t, previous, &next, 11);
  EXPECT_EQ(scorer_.evaluations, 5);
  EXPECT_EQ(previous[4], S(6, 10));
  EXPECT_EQ(previous[0], S(0, 11));
  EXPECT_EQ(next, S(6, 11));
}

// The three-state entry points answer from the cache without a call when every score is there
// and walk the scores otherwise: both ways give the same scores, over tied states too.
TEST_F(ObsScores, ThreeStateFormsAgreeWhetherTheCacheHoldsAllOrPart) {
  struct Case {
    int d0, d1, d2;
  };
  // In the second and third cases neighbouring states share a distribution, and in the fourth the
  // first and last do. Such states also share cache entries.
  const Case cases[] = {{0, 1, 2}, {3, 3, 4}, {5, 5, 5}, {6, 7, 6}};
  for (const Case &c : cases) {
    const ObsDistribution *d[3] = {pointers_[c.d0], pointers_[c.d1], pointers_[c.d2]};
    // Cases can use the same distributions and run over the same frames, so scores left from an
    // earlier case have to go.
    scorer_.ResetObsDistCache();
    // Steps of two frames, starting at 1 so that t - 1 is a real frame.
    for (int t = 1; t < 12; t += 2) {
      SCOPED_TRACE(testing::Message() << "states " << c.d0 << c.d1 << c.d2 << " t " << t);
      const std::vector<ScaledLogProb> full = {S(c.d0, t),     S(c.d1, t),     S(c.d2, t),    S(c.d0, t - 1),
                                               S(c.d1, t - 1), S(c.d2, t - 1), S(c.d2, t + 1)};
      const std::vector<ScaledLogProb> fresh = {S(c.d0, t), S(c.d1, t), S(c.d0, t - 1), S(c.d2, t + 1)};
      ScaledLogProb out[7];
      // Part of the cache: the fresh form first leaves states 1 and 2 at t - 1 unknown.
      scorer_.ObsScores3StateNew(d, out, t);
      EXPECT_EQ(std::vector<ScaledLogProb>(out, out + 4), fresh);
      scorer_.ObsScores3State(d, out, t);
      EXPECT_EQ(std::vector<ScaledLogProb>(out, out + 7), full);
      // All of it: no evaluation, the same scores, and the cached forms give the neighbours.
      scorer_.evaluations = 0;
      scorer_.ObsScores3State(d, out, t);
      EXPECT_EQ(std::vector<ScaledLogProb>(out, out + 7), full);
      scorer_.ObsScores3StateCached(d, out, t);
      EXPECT_EQ(std::vector<ScaledLogProb>(out, out + 7), full);
      scorer_.ObsScores3StateNew(d, out, t);
      EXPECT_EQ(std::vector<ScaledLogProb>(out, out + 4), fresh);
      scorer_.ObsScores3StateNewCached(d, out, t);
      EXPECT_EQ(std::vector<ScaledLogProb>(out, out + 4), fresh);
      EXPECT_EQ(scorer_.evaluations, 0);
    }
    // Frame t + 1 unknown: the cached fresh form falls back to state 2 at t, which is cached.
    scorer_.ResetObsDistCache();
    ScaledLogProb out[7];
    // Stores the states at frame 20 and nothing at 19 or 21, so the call below has to take both
    // neighbours from frame 20.
    scorer_.ObsScores3StateCached(d, out, 20);
    scorer_.evaluations = 0;
    scorer_.ObsScores3StateNewCached(d, out, 20);
    EXPECT_EQ(scorer_.evaluations, 0);
    EXPECT_EQ(std::vector<ScaledLogProb>(out, out + 4),
              (std::vector<ScaledLogProb>{S(c.d0, 20), S(c.d1, 20), S(c.d0, 20), S(c.d2, 20)}));
  }
}

TEST_F(ObsScores, NoFrameBeforeTheFirst) {
  ScaledLogProb out[7];
  // There is no frame -1, so the three previous scores take a fixed value without evaluation.
  // Three states at frame 0 and one at frame 1 leave four evaluations.
  scorer_.ObsScores3State(pointers_, out, 0);
  EXPECT_EQ(scorer_.evaluations, 4);
  EXPECT_EQ(out[3], kObsScoreBeforeUtterance);
  scorer_.ResetObsDistCache();
  scorer_.ObsScores3StateCached(pointers_, out, 0);
  // The cached form does not use the fixed value here. It falls back to the current frame, as it
  // does for other unknown neighbours.
  EXPECT_EQ(out[3], S(0, 0));
}

TEST(ObsPhoneName, Rules) {
  struct Case {
    const char *name;
    const char *phone;
  };
  // A name in brackets or braces is taken from inside them, and -in- ends the phone. Otherwise the
  // hyphens decide: p-q-r-s gives the second part, a-b-c-d-e the middle one, and ih-3 what stands
  // before the last hyphen. For --0 that leaves the pause's own name, a hyphen.
  for (const Case c : {Case{"aa-in-bb", "aa"}, Case{"x[ae]y", "ae"}, Case{"l[aa]r-1", "aa"}, Case{"k{iy}t", "iy"},
                       Case{"p-q-r-s", "q"}, Case{"a-b-c-d-e", "c"}, Case{"ih-3", "ih"}, Case{"--0", "-"},
                       Case{"-x-y", "-x"}}) {
    char buffer[64];
    const char *phone = ObsPhoneNameFromDistName(c.name, buffer, sizeof buffer);
    ASSERT_NE(phone, nullptr) << c.name;
    EXPECT_STREQ(phone, c.phone) << c.name;
  }
  char buffer[64];
  OutputCapture capture;
  // No bracket and no hyphen, so there is nothing to split the name at.
  EXPECT_EQ(ObsPhoneNameFromDistName("sil", buffer, sizeof buffer), nullptr);
  char small[4];
  // Six letters and the terminator do not fit in four bytes. The call gives up instead of
  // returning a cut-off name.
  EXPECT_EQ(ObsPhoneNameFromDistName("abcdef-in-x", small, sizeof small), nullptr);
  capture.Stop();
  EXPECT_EQ(mivra_test::SplitLines(capture.err()).front(),
            "NON-FATAL ERROR: ObsPhoneNameFromDistName: could not get phone name for (sil)");
  EXPECT_EQ(mivra_test::SplitLines(capture.err()).size(), 2u);
}

TEST(ObsFeatureSet, ModelFeaturesMapByName) {
  Feature set;
  set.n = 3;
  set.SetName(0, "a");
  set.SetSize(0, 8);
  set.SetName(1, "b");
  set.SetSize(1, 16);
  set.SetName(2, "a");
  set.SetSize(2, 32);
  set.SetWeight(2, 0.5f);
  // The number of model features is set first, which starts their mappings at -1; names are set
  // next, and sizes last because checking a size needs the mapping.
  ASSERT_TRUE(set.MwSetNumFeatures(3));
  EXPECT_EQ(set.model_mapping[0], -1);
  ASSERT_TRUE(set.MwSetFeatureName(0, "a"));
  ASSERT_TRUE(set.MwSetFeatureName(1, "b"));
  ASSERT_TRUE(set.MwSetFeatureName(2, "zz"));
  EXPECT_EQ(set.model_mapping[0], 2);  // the last of that name
  EXPECT_EQ(set.model_mapping[1], 1);
  EXPECT_EQ(set.model_mapping[2], -1);
  // Compared with the 32 of the entry it was mapped to, index 2, and not with the 8 of the first
  // entry named a.
  EXPECT_TRUE(set.MwSetFeatureSize(0, 32));
  OutputCapture capture;
  EXPECT_FALSE(set.MwSetFeatureSize(1, 17));
  // Refused because this feature has no mapping, yet the size is still recorded, as the last check
  // shows.
  EXPECT_FALSE(set.MwSetFeatureSize(2, 4));
  EXPECT_FALSE(set.MwSetNumFeatures(-1));
  EXPECT_FALSE(set.MwSetFeatureName(3, "a"));
  capture.Stop();
  const auto lines = mivra_test::SplitLines(capture.err());
  // At least two lines, since the refusals after the two size errors may report something too.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "NON-FATAL ERROR: Feature :: MwSetFeatureSize: inconsistent size for feature 1 (new 17 != old 16)");
  EXPECT_EQ(lines[1], "NON-FATAL ERROR: Feature :: MwSetFeatureSize: mapping not set for feature 2");
  EXPECT_EQ(set.model_sizes[2], 4);
}

TEST(ObsBaseOperations, LookaheadAndSamplingRate) {
  CountingScorer scorer(nullptr, 1);
  // The look-ahead starts at one frame, and a smaller request does not reduce it.
  scorer.ObsExtendLookahead(0);
  EXPECT_EQ(scorer.frames_after, 1);
  scorer.ObsExtendLookahead(3);
  scorer.ObsExtendLookahead(2);
  // Requests do not add up and the last one does not win: after 3 and then 2 the largest remains.
  EXPECT_EQ(scorer.frames_after, 3);
  int ok = -1;
  OutputCapture capture;
  // Without a front end the rate is 0 and the flag is set to 0, so callers have the flag to tell a
  // failure by.
  EXPECT_EQ(scorer.ObsGetSamplingRate(&ok), 0);
  EXPECT_EQ(scorer.ObsGetFrontEnd(), nullptr);
  capture.Stop();
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(mivra_test::SplitLines(capture.err()),
            (std::vector<std::string>{"NON-FATAL ERROR: ObsBase :: ObsGetSamplingRate: No FrontEnd in OBS_PRMS",
                                      "NON-FATAL ERROR: ObsBase :: ObsGetFrontEnd: No FrontEnd in Obs"}));
  EXPECT_EQ(scorer.ObsDataAvailableForShortlistProcessing(0), -1);
}

TEST(ObsSettings, OptionalKeepTheDefaultAndRequiredReport) {
  ConfigPtr config = make_config({{"obs.CacheFrames", "16"}, {"obs.GaussianWeight", "0.5"}, {"obs.TyingMethod", "none"},
                                  {"obs.SumProbs", "many"}});
  // The optional readers write to their target when a usable value is found and otherwise leave it
  // alone, so the default must be in place before the call.
  int frames = 4;
  float weight = 1.0f;
  String tying("default");
  ObsOptionalInt(config.get(), "obs.CacheFrames", &frames);
  ObsOptionalFloat(config.get(), "obs.GaussianWeight", &weight);
  ObsOptionalString(config.get(), "obs.TyingMethod", &tying);
  EXPECT_EQ(frames, 16);
  EXPECT_EQ(weight, 0.5f);
  EXPECT_STREQ(tying.c_str(), "none");
  int absent = 7;
  ObsOptionalInt(config.get(), "obs.NumFeatures", &absent);
  // The text "many" is no integer and counts as not set, so the 7 survives this call as well as
  // the one before.
  ObsOptionalInt(config.get(), "obs.SumProbs", &absent);  // unreadable as an integer
  EXPECT_EQ(absent, 7);
  int value = 0;
  // The third argument is put in front of the error message, to tell which caller needed the
  // setting.
  EXPECT_TRUE(ObsRequiredInt(config.get(), "obs.CacheFrames", "ObsMixt :: ObsMixt", &value));
  EXPECT_EQ(value, 16);
  OutputCapture capture;
  EXPECT_FALSE(ObsRequiredInt(config.get(), "obs.NumFeatures", "ObsMixt :: ObsMixt", &value));
  String text;
  EXPECT_FALSE(ObsRequiredString(config.get(), "obs.FrontEndControl", "ObsMixt :: ObsMixt", &text));
  capture.Stop();
  const auto lines = mivra_test::SplitLines(capture.err());
  ASSERT_EQ(lines.size(), 2u);
  // Compares just the start of the line, because the error number at its end is not part of the
  // check.
  EXPECT_EQ(lines[0].rfind("NON-FATAL ERROR: ObsMixt :: ObsMixt: Couldn't get Voxira parameter: obs.NumFeatures, error: ", 0),
            0u)
      << lines[0];
}

TEST(ObsBaseDeathTest, OperationsWithoutAScorerAreFatal) {
  ObsBase base(static_cast<ResourcePoolClient *>(nullptr));
  ObsDistribution d;
  // These operations have no usable default: a scorer that does not override them ends the process
  // with code 1 when one is called. The brackets are escaped because the expected text is a
  // regular expression.
  EXPECT_EXIT(base.Eval(&d, 0, 1), ::testing::ExitedWithCode(1), " ObsBase :: Eval\\(\\): called");
  EXPECT_EXIT(base.ObsFindDist("aa-0"), ::testing::ExitedWithCode(1), " ObsBase :: ObsFindDist\\(aa-0\\): called");
  EXPECT_EXIT(base.ResetObsDistCache(), ::testing::ExitedWithCode(1), " ObsBase :: ResetObsDistCache\\(\\): called");
}

// A front end from the pool: frames come from the canned representation, it is reset at every
// hand-out of its scorer, handed back to the pool when the scorer goes, and deleted with the
// scorer at the pool's end.
TEST(ObsFrontEnd, CannedFramesThroughThePool) {
  ConfigPtr config = make_config({{"mp.Version", "4"}, {"rec.SamplingRate", "8000"}});
  ResourcePool pool;
  ResourcePoolClient client(&pool);
  // The pointer is kept to look at the representation later, but the front end put into the pool
  // below is what frees it.
  auto *rep = new CannedFrontEndRep(config.get(), &pool);
  std::vector<std::vector<float>> frames;
  // Ten frames, numbered 0 to 9, set the limits for the availability checks below.
  for (int i = 0; i < 10; ++i) frames.push_back({static_cast<float>(i), 0.0f});
  const int index = rep->AddFeature("frame_single_feature", frames);
  mivra_test::PutCannedFrontEnd(&pool, config.get(), "", rep);

  auto *scorer = new CountingScorer(&client, 1);
  // Stored with the scorer because its destructor needs this name to give the front end back to
  // the pool.
  scorer->front_end_identifier = FrontEnd::identifier(config.get(), "");
  // The holder wraps the scorer's own field, so the pool writes the front end straight into it.
  ResourceType<FrontEnd> fe_holder(&scorer->front_end);
  ASSERT_EQ(client.Get(fe_holder, scorer->front_end_identifier.c_str()), RESOURCE_POOL_OK);
  ASSERT_EQ(scorer->front_end->rep(), rep);
  scorer->features.n = 1;
  scorer->feature_indices = {scorer->front_end->get_feature_index("frame_single_feature", 0, 0)};
  EXPECT_EQ(scorer->feature_indices[0], index);
  int ok = 0;
  EXPECT_EQ(scorer->ObsGetSamplingRate(&ok), 8000);
  EXPECT_EQ(ok, 1);
  // Frame 5 needs frames 4 to 6, which are all there.
  EXPECT_EQ(scorer->ObsDataAvailable(5), 1);
  EXPECT_EQ(scorer->ObsDataAvailable(8), 1);
  EXPECT_EQ(scorer->ObsDataAvailable(9), 0);  // needs frame 10
  EXPECT_EQ(scorer->ObsDataAvailable(0), 0);  // needs frame -1
  scorer->ObsExtendLookahead(2);
  // With a look-ahead of two, frame 8 needs frame 10, one past the last.
  EXPECT_EQ(scorer->ObsDataAvailable(8), 0);

  // Through the pool as a scorer: the hand-out resets the front end.
  {
    ObsBase *as_base = scorer;
    ResourceType<ObsBase> holder(&as_base);
    // Taken before the scorer goes into the pool, so that the later comparison counts the reset
    // made by the hand-out.
    const int resets = rep->resets;
    ASSERT_EQ(client.Put(holder, "Obs-test"), RESOURCE_POOL_OK);
    ObsBase *again = nullptr;
    ResourceType<ObsBase> again_holder(&again);
    ASSERT_EQ(client.Get(again_holder, "Obs-test"), RESOURCE_POOL_OK);
    EXPECT_EQ(rep->resets, resets + 1);
    // Deleted while the pool lives: the front end goes back to the pool.
    delete again;
  }
  // Getting the front end out by its identifier shows that deleting the scorer returned it and did
  // not free it.
  FrontEnd *returned = nullptr;
  ResourceType<FrontEnd> returned_holder(&returned);
  ASSERT_EQ(client.Get(returned_holder, FrontEnd::identifier(config.get(), "").c_str()), RESOURCE_POOL_OK);
  EXPECT_EQ(returned->rep(), rep);
  // Held by a scorer at the pool's end: detached, then deleted with the scorer (the leak checker
  // sees the front end freed).
  auto *last_scorer = new CountingScorer(&client, 1);
  // The scorer now holds the front end again, and no handle gives either back before the pool
  // ends.
  last_scorer->front_end = returned;
  last_scorer->front_end_identifier = FrontEnd::identifier(config.get(), "");
  ObsBase *last = last_scorer;
  ResourceType<ObsBase> last_holder(&last);
  ASSERT_EQ(client.Put(last_holder, "Obs-last"), RESOURCE_POOL_OK);
}

// A look-ahead beyond the recurrences' next frame waits for frames while more can come; at the end
// of data it is cut to the frames there are, but the next frame itself is still needed.
TEST(ObsFrontEnd, LookaheadIsCutAtTheEndOfData) {
  ConfigPtr config = make_config({{"mp.Version", "4"}, {"rec.SamplingRate", "8000"}});
  auto *rep = new CannedFrontEndRep(config.get(), nullptr);
  std::vector<std::vector<float>> frames;
  for (int i = 0; i < 10; ++i) frames.push_back({static_cast<float>(i), 0.0f});
  rep->AddFeature("frame_single_feature", frames);
  FrontEnd front_end(rep);
  CountingScorer scorer(nullptr, 1);
  scorer.front_end = &front_end;
  scorer.features.n = 1;
  scorer.feature_indices = {front_end.get_feature_index("frame_single_feature", 0, 0)};
  // Four frames ahead, well beyond the single next frame that the scores themselves need.
  scorer.ObsExtendLookahead(4);
  EXPECT_EQ(scorer.ObsFrameAvailable(9), 1);
  EXPECT_EQ(scorer.ObsFrameAvailable(10), 0);
  struct Case {
    int t, before_end, after_end;
  };
  // Frame 5 needs frame 9 and is ready at once. Frame 6 would need frame 10, so it waits until the
  // end of data cuts the look-ahead. Frame 9 still lacks its next frame after the end, and frame 0
  // has no previous one.
  for (const Case &c : std::vector<Case>{{5, 1, 1}, {6, 0, 1}, {8, 0, 1}, {9, 0, 0}, {0, 0, 0}}) {
    // Also clears the end of data set in the round before; without it the first check of each
    // later round would see the cut look-ahead.
    front_end.reset();
    EXPECT_EQ(scorer.ObsDataAvailable(c.t), c.before_end) << c.t;
    front_end.set_end_of_data();
    EXPECT_EQ(scorer.ObsDataAvailable(c.t), c.after_end) << c.t;
  }
  // The front end is a local object, so the scorer must let go of it before its destructor would
  // hand it back or delete it.
  scorer.front_end = nullptr;
}

// The shortlist's check against the front end's feature: checksum and leaf count of the tree.
TEST(ObsFrontEnd, ShortlistConsistency) {
  ConfigPtr config = make_config({{"mp.Version", "4"}});
  CannedFrontEndRep *rep = new CannedFrontEndRep(config.get(), nullptr);
  // The last two arguments are the tree's checksum and its leaf count, the values a shortlist has
  // to match.
  const int index = rep->AddFeature("frame_btvq_single_feature", {{0.0f}}, 987654, 4);
  FrontEnd front_end(rep);
  TempDir dir;
  // Writes a minimal shortlist file and reads it back, so the check is run on what the library's
  // reader delivers. The caller frees the result.
  auto shortlist = [&](const std::string &version, const std::string &feature, int hash, int partitions) {
    model_writer::ShortlistHeader h;
    h.version = version;
    h.feature = feature;
    h.compute_structure = "frame_btvq_single_feature";
    h.attribute = "btvq";
    h.partitioning_file = "/pkg/tree";
    h.partitioning_hash = hash;
    // Version 4 holds decision trees in place of a bit list per leaf, so it has no partitions to
    // count.
    h.partitions = version == "4" ? 0 : partitions;
    h.codebooks = 1;
    model_writer::DecisionTree tree;
    tree.table = {1, 0};
    tree.nodes = {{0.0f, 0, 32768, 32768}};
    // The version decides the file format: decision trees for 4, bit lists for the others. The
    // second has no candidate lists, since the check concerns the header.
    model_test::WriteBytesFile(dir.File("sl"), version == "4" ? model_writer::DecisionTreeShortlistFile(h, {tree})
                                                              : model_writer::BitListShortlistFile(h, {}));
    disable_info_messages();
    SHORTLIST *s = read_shortlistfile_into_bitlists(nullptr, dir.File("sl").c_str(), nullptr, 0);
    enable_info_messages();
    EXPECT_NE(s, nullptr);
    return s;
  };
  struct Case {
    const char *name;
    std::string version;
    std::string feature;
    int hash;
    int partitions;
    int result;
    std::string message;
  };
  const std::string f = "shortlist_is_consistent_with_front_end: ";
  // Each refused case differs from the consistent one in a single value, so its message belongs to
  // that value. Decision trees pass with hash 0 because they do not depend on the codebook, and
  // the old format passes with a warning because it cannot be compared.
  const std::vector<Case> cases = {
      {"consistent", "3", "fsf", 987654, 4, 1, ""},
      {"other feature", "3", "other", 987654, 4, 0,
       "NON-FATAL ERROR: " + f + "shortlist feature other inconsistent with desired feature fsf\n"},
      {"other tree", "3", "fsf", 987655, 4, 0,
       "NON-FATAL ERROR: " + f + "Shortlist was created with btvq_filename=\"/pkg/tree\", whose contents are not "
                                 "identical to the file specified in the FE control file\n"},
      {"other leaf count", "3", "fsf", 987654, 5, 0,
       "NON-FATAL ERROR: " + f + "shortlist has 5 leaves/codewords, but front_end->frame_btvq_single_feature has 4 "
                                 "leaves/codewords\n"},
      {"decision trees", "4", "fsf", 0, 0, 1, ""},
      {"old format", "1.1", "", 0, 1, 1,
       "WARNING: " + f + "couldn't verify that shortlist and current front end use the same binary tree, due to old "
                         "format\n"},
  };
  for (const Case &c : cases) {
    SHORTLIST *s = shortlist(c.version, c.feature, c.hash, c.partitions);
    // A failed read has already been recorded in the helper, and the remaining cases can still
    // run.
    if (s == nullptr) continue;
    OutputCapture capture;
    EXPECT_EQ(shortlist_is_consistent_with_front_end(s, &front_end, index, "fsf"), c.result) << c.name;
    capture.Stop();
    // The whole output is compared, so an extra message would fail the case as well.
    EXPECT_EQ(capture.err(), c.message) << c.name;
    free_shortlist(s);
  }
}

}  // namespace
