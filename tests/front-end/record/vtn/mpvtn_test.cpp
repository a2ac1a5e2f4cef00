// Multi-pass vocal tract normalisation over a record created from a control file: its set-up,
// the factor it picks, the energy gate and the per-utterance reset.

#include "front-end/record/mpvtn.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "../create/create_fixture.h"
#include "byte_sink.h"
#include "front-end/record/asdf_lookahead.h"
#include "front-end/dsp/f_vector.h"
#include "model_records.h"
#include "vtn_mixtures.h"

namespace {

namespace mw = model_writer;
using asdf_create_test::Lines;
using asdf_create_test::Settings;

// Number of cepstral coefficients compared and modelled. The mixtures written by the tests need
// this dimension, and one of 3 is refused at set-up.
constexpr int K = 4;
using vtn_test::gaussian;

mw::LabeledMixture one_gaussian(const std::vector<float> &mean, const std::vector<float> &variance) {
  return vtn_test::mixture("m", {gaussian(mean, variance)});
}

// Log density of a Gaussian with a diagonal covariance: its constant less half the squared
// distance in each coefficient over that coefficient's variance. A distance of 2 with a variance
// of 4 takes off 0.5. It is summed in double, as a reference for the scores under test.
double log_likelihood(const mw::Gaussian &g, const float *x) {
  double sum = g.constant;
  for (int i = 0; i < K; ++i) {
    const double d = x[i] - g.mean[static_cast<std::size_t>(i)];
    sum -= 0.5 * d * d / g.variance[static_cast<std::size_t>(i)];
  }
  return sum;
}

// The mean and the variance (floored at 0.01) of every coefficient over the frames.
std::pair<std::vector<float>, std::vector<float>> moments(const std::vector<std::vector<float>> &c) {
  // Two passes, because the variance needs the finished mean.
  std::vector<float> mean(K, 0.0f), variance(K, 0.0f);
  for (const auto &x : c)
    for (int i = 0; i < K; ++i) mean[static_cast<std::size_t>(i)] += x[static_cast<std::size_t>(i)] / static_cast<float>(c.size());
  for (const auto &x : c)
    for (int i = 0; i < K; ++i) {
      const float d = x[static_cast<std::size_t>(i)] - mean[static_cast<std::size_t>(i)];
      variance[static_cast<std::size_t>(i)] += d * d / static_cast<float>(c.size());
    }
  // A coefficient that hardly varies would otherwise have a variance near 0, and log_likelihood()
  // divides by it.
  for (float &v : variance) v = std::max(v, 0.01f);
  return {mean, variance};
}

// The same seed gives the same samples within a run, so a test can pass one utterance to several
// records and compare the results.
std::vector<short> utterance(unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> noise(-200, 200);
  std::vector<short> out;
  // 6576 samples, enough for 80 windows of 256 samples that move on by 80. The tests below rely on
  // more than 60 frames.
  for (int i = 0; i < 256 + 80 * 79; ++i) {
    // Loud and quiet stretches of 1600 samples alternate. 5000 against 800 is a ratio of 6.25,
    // about 16 dB, so a 10 dB energy gate can tell them apart.
    const double level = (i / 1600) % 2 == 0 ? 5000.0 : 800.0;
    out.push_back(static_cast<short>(level * std::sin(i * 0.19) * std::cos(i * 0.011) + noise(generator)));
  }
  return out;
}

// The tests use two kinds of record: a plain one supplies the cepstra from which mixtures and
// reference totals are made, and one with multi-pass VTN scores the same samples against those
// mixtures.
class MpvtnTest : public asdf_create_test::CreateTest {
 protected:
  std::string gmm(const std::string &name, const std::vector<mw::LabeledMixture> &mixtures) {
    const std::string path = dir_.File(name);
    EXPECT_TRUE(mw::WriteBytes(path, mw::LabeledMixtureArrayFile(mixtures)));
    return path;
  }
  // Two factors, so the file has to hold two mixtures. Both lookahead switches are on because VTN
  // is disabled without them, and the default threshold is high enough that no frame is gated in
  // these tests.
  static Settings settings(const std::string &gmm_path, const std::string &threshold = "100000") {
    return {{"fe.mpvtn", "TRUE"},         {"fe.la.C0", "TRUE"},
            {"fe.la.Cep", "TRUE"},        {"fe.vtn.NumScales", "2"},
            {"fe.vtn.Scales", "0.9_1.1"}, {"fe.vtn.feature", "frame_cepstrum"},
            {"fe.vtn.GaussianMixture", gmm_path}, {"fe.vtn.ScoreEnergyThreshold", threshold}};
  }
  // Runs an utterance as the engine does: each frame read, then the scores accumulated.
  static void run(ASDF *record, const std::vector<short> &samples) {
    // The order matters. Samples left from an earlier run are dropped before new ones are queued,
    // and the end of data is marked after reset_asdf(), which clears that mark; the last frames
    // would otherwise wait for more samples.
    AsdfResetRawSampleQueue(record);
    reset_asdf(record);
    queue(record, samples);
    SetLookAheadEndOfData(record);
    for (int t = 0;; ++t) {
      if (gsf_read(record, "frame_cepstrum", t) == nullptr) break;
      // Called once for each frame, in order and after its cepstrum was read, because the read is
      // what brings the lookahead statistics up to that frame.
      MPVTNAccumulateScores(record, t);
    }
  }
  // The cepstra of the utterance from a record without multi-pass VTN.
  std::vector<std::vector<float>> cepstra(const std::vector<short> &samples) {
    // The same lookahead switches as in settings(), so that the normalised cepstra match those of
    // the scoring record.
    ASDF *plain = create(standard_entries(), {{"fe.la.C0", "TRUE"}, {"fe.la.Cep", "TRUE"}}, nullptr, "plain.ctl");
    EXPECT_NE(plain, nullptr);
    queue(plain, samples);
    SetLookAheadEndOfData(plain);
    std::vector<std::vector<float>> out;
    for (int t = 0;; ++t) {
      const F_VECTOR *c = read(plain, "frame_cepstrum", t);
      if (c == nullptr) break;
      out.emplace_back(c->values, c->values + K);
    }
    return out;
  }
};

TEST_F(MpvtnTest, SetUpAndItsRefusals) {
  const std::string two = gmm("two.bin", {one_gaussian({0, 0, 0, 0}, {1, 1, 1, 1}), one_gaussian({1, 1, 1, 1}, {1, 1, 1, 1})});
  const std::string single = gmm("one.bin", {one_gaussian({0, 0, 0, 0}, {1, 1, 1, 1})});
  const std::string three = gmm("three.bin", {one_gaussian({0, 0, 0, 0}, {1, 1, 1, 1}), one_gaussian({0, 0, 0, 0}, {1, 1, 1, 1}),
                                               one_gaussian({0, 0, 0, 0}, {1, 1, 1, 1})});
  const std::string wide = gmm("wide.bin", {one_gaussian({0, 0, 0}, {1, 1, 1}), one_gaussian({0, 0, 0}, {1, 1, 1})});
  // Removes the setting before adding it, so each name occurs once and the result doesn't depend
  // on how duplicates are treated. The settings come in by value, so the caller's list stays as it
  // was.
  auto with = [](Settings s, const std::string &name, const std::string &value) {
    s.erase(std::remove_if(s.begin(), s.end(), [&](const auto &e) { return e.first == name; }), s.end());
    s.push_back({name, value});
    return s;
  };
  struct Case {
    std::string label;
    Settings settings;
    int outcome;  // 1 active, 0 off, -1 no record
    // The start of a line expected among the messages; empty when none is checked.
    std::string line;
  };
  const std::vector<Case> cases = {
      {"set up", settings(two), 1, "INFO: MultiPassVocalTractNormalization: Initializing vocal-tract scoring with"},
      {"off", with(settings(two), "fe.mpvtn", "FALSE"), 0, ""},
      {"without energy lookahead", with(settings(two), "fe.la.C0", "FALSE"), 0,
       "NON-FATAL ERROR: MPVTNInitializeConfiguration: Can't use vocal tract normalization without c0 AND cep "
       "lookahead, vtn disabled"},
      {"a single mixture", settings(single), -1,
       "NON-FATAL ERROR: MultiPassVocalTractNormalization: Not set up with single gmm file"},
      {"three mixtures for two factors", settings(three), -1,
       "NON-FATAL ERROR: VTNLoadGmm: Number of mixtures don't match number of vtn scores"},
      {"mixtures of another dimension", settings(wide), -1, "NON-FATAL ERROR: MPVTNInitializeConfiguration: Could not load "},
      {"another feature", with(settings(two), "fe.vtn.feature", "frame_single_feature"), -1,
       "NON-FATAL ERROR: MPVTNInitializeConfiguration: Not implemented for features other than frame_cepstrum"},
      {"too few factors", with(settings(two), "fe.vtn.Scales", "0.9"), -1,
       "NON-FATAL ERROR: MPVTNInitializeConfiguration: Bad fe.vtn.Scales"},
      {"an unreadable shortlist", with(settings(two), "fe.vtn.Shortlist", "/x.sl"), -1,
       "NON-FATAL ERROR: MPVTNInitializeConfiguration: Could not read the Gaussian shortlist /x.sl"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Lines err;
    ASDF *record = create(standard_entries(), c.settings, &err, "mp.ctl");
    // Missing energy lookahead just turns VTN off and the record is still created, whereas a
    // mixture file, feature, factor list or shortlist that doesn't fit refuses the whole record.
    if (c.outcome < 0) {
      EXPECT_EQ(record, nullptr);
    } else {
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(MPVTNIsActive(record), c.outcome);
    }
    if (!c.line.empty()) {
      // rfind with position 0 can match only at the start of the line, so this compares prefixes
      // and leaves room for paths and values that follow.
      const bool found = std::any_of(err.begin(), err.end(), [&](const std::string &l) { return l.rfind(c.line, 0) == 0; });
      EXPECT_TRUE(found) << ::testing::PrintToString(err);
    }
  }
}

TEST_F(MpvtnTest, PicksTheFactorWhoseMixtureFitsAndTotalsEveryScoredFrame) {
  const std::vector<short> samples = utterance(21);
  const auto c = cepstra(samples);
  ASSERT_GT(c.size(), 60u);
  const auto [mean, variance] = moments(c);
  // Three standard deviations off in each coefficient costs 0.5 * 9 = 4.5 on average, or 18 per
  // frame over the four, so the two mixtures are clearly apart.
  std::vector<float> far(K, 0.0f);
  for (int i = 0; i < K; ++i) {
    far[static_cast<std::size_t>(i)] = mean[static_cast<std::size_t>(i)] + 3.0f * std::sqrt(variance[static_cast<std::size_t>(i)]);
  }
  const auto fits = one_gaussian(mean, variance);
  const auto misses = one_gaussian(far, variance);
  // Both orders are tried, so a record that simply kept the first or the last factor would fail
  // one of them.
  for (int fitting : {0, 1}) {
    SCOPED_TRACE(fitting);
    const std::vector<mw::LabeledMixture> order = fitting == 0 ? std::vector<mw::LabeledMixture>{fits, misses}
                                                               : std::vector<mw::LabeledMixture>{misses, fits};
    ASDF *record = create(standard_entries(), settings(gmm(std::to_string(fitting), order)), nullptr,
                          std::to_string(fitting) + ".ctl");
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(MPVTNIsActive(record), 1);
    run(record, samples);
    // frames_done counts the frames from 0 up to but not including last_requested, and the
    // reference totals below cover that same range.
    const MPVTN *m = record->mpvtn;
    EXPECT_FLOAT_EQ(m->best_scale, fitting == 0 ? 0.9f : 1.1f);
    EXPECT_EQ(m->best_score, m->scores[fitting]);
    // Every settled frame was scored against both mixtures, none gated.
    ASSERT_EQ(m->frames_done, record->lookahead->last_requested);
    ASSERT_GT(m->frames_done, 50);
    // Each frame counts once per mixture.
    EXPECT_EQ(m->frames_scored, 2 * m->frames_done);
    for (int s = 0; s < 2; ++s) {
      double total = 0;
      // The frames come from the plain record, so agreement also shows that the scoring record
      // reads matching cepstra.
      for (int f = 0; f < m->frames_done; ++f) total += log_likelihood(order[static_cast<std::size_t>(s)].gaussians[0], c[static_cast<std::size_t>(f)].data());
      // A relative tolerance of 0.1 %, as the reference is summed in double and the record's
      // scores are compared as floats.
      EXPECT_NEAR(m->scores[s], total, 1e-3 * std::fabs(total)) << s;
    }
  }
}

TEST_F(MpvtnTest, GatedFramesEqualTotalsAndResetStartAfresh) {
  const std::vector<short> samples = utterance(5);
  const auto same = one_gaussian({0, 0, 0, 0}, {50, 50, 50, 50});
  // Two identical mixtures: equal totals, and the first factor wins.
  ASDF *record = create(standard_entries(), settings(gmm("same.bin", {same, same})), nullptr, "same.ctl");
  ASSERT_NE(record, nullptr);
  run(record, samples);
  MPVTN *m = record->mpvtn;
  // Identical mixtures go through identical arithmetic, so exact equality is expected. The tie
  // leaves the choice with the first factor, 0.9.
  EXPECT_EQ(m->scores[0], m->scores[1]);
  EXPECT_LT(m->scores[0], 0.0f);
  EXPECT_FLOAT_EQ(m->best_scale, 0.9f);
  // Copied out before the next run, because m points into the record and its fields are
  // overwritten.
  const float first_total = m->scores[0];
  const int first_done = m->frames_done;
  // A second run of the same utterance after the reset totals the same.
  run(record, samples);
  EXPECT_EQ(m->scores[0], first_total);
  EXPECT_EQ(m->frames_done, first_done);
  reset_asdf(record);
  EXPECT_EQ(m->scores[0], 0.0f);
  // Best score and peak restart at -1e30 and not at 0: log-likelihood totals are usually negative,
  // and a start at 0 would never be beaten by them.
  EXPECT_EQ(m->best_score, -1e30f);
  EXPECT_EQ(m->frames_done, 0);
  EXPECT_EQ(m->peak, -1e30f);

  // The lower the threshold, the fewer frames count: 0 leaves only the frames the peak has
  // decayed below since they set it, 10 dB drops the quiet stretches, the default none here.
  ASDF *gated = create(standard_entries(), settings(gmm("gated.bin", {same, same}), "0"), nullptr, "gated.ctl");
  ASDF *some = create(standard_entries(), settings(gmm("some.bin", {same, same}), "10"), nullptr, "some.ctl");
  ASSERT_NE(gated, nullptr);
  ASSERT_NE(some, nullptr);
  run(gated, samples);
  run(some, samples);
  // A gated frame is still done; it is just not scored. So frames_done matches the ungated run
  // while frames_scored falls.
  EXPECT_EQ(some->mpvtn->frames_done, first_done);
  EXPECT_LT(gated->mpvtn->frames_scored, some->mpvtn->frames_scored / 4);
  EXPECT_GT(some->mpvtn->frames_scored, 0);
  // Twice first_done is the count with both mixtures scored on each frame, so a smaller number
  // means that some frames were gated.
  EXPECT_LT(some->mpvtn->frames_scored, 2 * first_done);
  // The gated frames add nothing: the totals are less negative than with every frame counted.
  EXPECT_GT(some->mpvtn->scores[0], first_total);
}


// Candidates per leaf, then per factor's mixture.
using Candidates = std::vector<std::vector<std::vector<int>>>;

// Adds a mel tree with two leaves and two-Gaussian mixtures to the VTN set-up. The leaf of a frame
// selects which Gaussians of each mixture a shortlist lets through, and by_hand() works out the
// score that should result.
class MpvtnShortlistTest : public MpvtnTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, since the directory and the records used below belong to it.
    MpvtnTest::SetUp();
    samples_ = utterance(21);
    const auto c = cepstra(samples_);
    ASSERT_GT(c.size(), 60u);
    const auto [mean, variance] = moments(c);
    // Against the mean itself, 1.5 standard deviations in four coefficients cost about 4.5 per
    // frame and 3 cost about 18. The first factor therefore wins with its Gaussian at the mean,
    // and loses once it is left with the far one.
    std::vector<float> near = mean, far = mean;
    for (int i = 0; i < K; ++i) {
      const float v = variance[static_cast<std::size_t>(i)];
      near[static_cast<std::size_t>(i)] += 1.5f * std::sqrt(v);
      far[static_cast<std::size_t>(i)] += 3.0f * std::sqrt(v);
    }
    // The first factor's mixture fits best through its first Gaussian.
    gaussians_ = {{gaussian(mean, variance), gaussian(far, variance)}, {gaussian(near, variance), gaussian(far, variance)}};
    gmm_ = gmm("pair.bin", {vtn_test::mixture("a", gaussians_[0]), vtn_test::mixture("b", gaussians_[1])});
    // Split on the first coefficient at its mean: frames fall on both sides.
    mw::CodebookNode root;
    root.leaf = false;
    root.normal = {1, 0, 0, 0};
    // The normal picks out the first coefficient, so normal times x plus offset is x0 - mean0 and
    // its sign decides the side.
    root.offset = -mean[0];
    // Positions in the node list written below, in which the root is 0.
    root.first = 1;
    root.second = 2;
    mw::CodebookNode leaf0, leaf1;
    leaf1.leaf_number = 1;
    const std::string tree = dir_.File("mel.tree");
    ASSERT_TRUE(mw::WriteBytes(tree, mw::CodebookFile({root, leaf0, leaf1}, K)));
    // Only a tree is named, without a mapping to a flat codebook, so frame_btvq_cep gives the leaf
    // number that indexes the shortlist.
    control_ = standard_entries() + "mel_binary_tree_filename string " + tree + "\n";
  }
  // The codebook count is a parameter apart from the candidates so that a test can declare 3. Each
  // call writes a new file, so several shortlists can exist side by side.
  std::string shortlist(const Candidates &candidates, int codebooks = 2) {
    mw::ShortlistHeader h;
    h.version = "2";
    h.partitions = static_cast<int>(candidates.size());
    h.codebooks = codebooks;
    const std::string path = dir_.File("sl" + std::to_string(files_++));
    EXPECT_TRUE(mw::WriteBytes(path, mw::BitListShortlistFile(h, candidates)));
    return path;
  }
  Settings with_shortlist(const std::string &path) {
    Settings s = settings(gmm_);
    // An empty path leaves the setting out altogether, which scores all the Gaussians.
    if (!path.empty()) s.push_back({"fe.vtn.Shortlist", path});
    return s;
  }
  // Runs the utterance as the engine does, keeping each frame's cepstrum and leaf as it is read.
  void run_keeping(ASDF *record) {
    AsdfResetRawSampleQueue(record);
    reset_asdf(record);
    queue(record, samples_);
    SetLookAheadEndOfData(record);
    x_.clear();
    leaf_.clear();
    for (int t = 0;; ++t) {
      const F_VECTOR *c = read(record, "frame_cepstrum", t);
      if (c == nullptr) break;
      x_.emplace_back(c->values, c->values + K);
      // The leaf is read for the same frame as the cepstrum, which keeps x_ and leaf_ parallel,
      // both indexed by frame.
      const auto *code = static_cast<const I32_VECTOR *>(gsf_read(record, "frame_btvq_cep", t));
      ASSERT_NE(code, nullptr);
      leaf_.push_back(code->values[0]);
      MPVTNAccumulateScores(record, t);
    }
  }
  // The score of a frame is that of its best listed Gaussian, not the sum over them. Each of the
  // two Gaussians has weight one half, hence the -log 2. An empty list would give -1e30.
  double by_hand(int s, const std::vector<float> &x, const std::vector<int> &listed) const {
    double best = -1e30;
    for (int g : listed) {
      best = std::max(best, -std::log(2.0) + log_likelihood(gaussians_[static_cast<std::size_t>(s)][static_cast<std::size_t>(g)], x.data()));
    }
    return best;
  }

  std::vector<short> samples_;
  std::vector<std::vector<mw::Gaussian>> gaussians_;
  std::string gmm_;
  std::string control_;
  std::vector<std::vector<float>> x_;
  std::vector<int> leaf_;
  int files_ = 0;
};

TEST_F(MpvtnShortlistTest, ListedGaussiansAloneAreScoredAndTheChoiceFollows) {
  ASDF *plain = create(control_, with_shortlist(""), nullptr, "plain.ctl");
  ASSERT_NE(plain, nullptr);
  run_keeping(plain);
  ASSERT_FLOAT_EQ(plain->mpvtn->best_scale, 0.9f);
  // Both leaves have to occur, or the different lists per leaf wouldn't be put to the test.
  ASSERT_NE(std::count(leaf_.begin(), leaf_.end(), 0), 0);
  ASSERT_NE(std::count(leaf_.begin(), leaf_.end(), 1), 0);

  // Two leaves, two factors and both Gaussians each: listing everything has to give exactly the
  // scores of no shortlist at all.
  const Candidates every(2, std::vector<std::vector<int>>(2, {0, 1}));
  ASDF *all = create(control_, with_shortlist(shortlist(every)), nullptr, "all.ctl");
  ASSERT_NE(all, nullptr);
  run_keeping(all);
  EXPECT_EQ(all->mpvtn->frames_scored, plain->mpvtn->frames_scored);
  for (int s = 0; s < 2; ++s) EXPECT_EQ(all->mpvtn->scores[s], plain->mpvtn->scores[s]) << s;
  EXPECT_EQ(all->mpvtn->best_scale, plain->mpvtn->best_scale);

  // The first factor loses its winning Gaussian in both leaves; the second keeps only its first
  // Gaussian in leaf 0.
  const Candidates dropped = {{{1}, {0}}, {{1}, {0, 1}}};
  // The factor's order in the file and the candidates is the same: in leaf 0, {1} belongs to 0.9
  // and {0} to 1.1.
  ASDF *listed = create(control_, with_shortlist(shortlist(dropped)), nullptr, "dropped.ctl");
  ASSERT_NE(listed, nullptr);
  run_keeping(listed);
  const MPVTN *m = listed->mpvtn;
  // x_ and leaf_ now hold this run. They are filled for each frame read, and only the first
  // frames_done of them are summed below.
  ASSERT_EQ(m->frames_done, plain->mpvtn->frames_done);
  double expected[2] = {0, 0};
  for (int s = 0; s < 2; ++s) {
    for (int f = 0; f < m->frames_done; ++f) {
      // Leaf first, then factor, as in Candidates.
      expected[s] += by_hand(s, x_[static_cast<std::size_t>(f)], dropped[static_cast<std::size_t>(leaf_[static_cast<std::size_t>(f)])][static_cast<std::size_t>(s)]);
    }
    EXPECT_NEAR(m->scores[s], expected[s], 1e-4 * std::fabs(expected[s])) << s;
  }
  // The mean Gaussian was the better one for most frames, so a total without it has to be lower.
  EXPECT_LT(m->scores[0], plain->mpvtn->scores[0]);
  // Checked on the hand-made totals first: if they didn't favour the second factor, the expected
  // switch to 1.1 would have no basis.
  ASSERT_GT(expected[1], expected[0]);
  EXPECT_FLOAT_EQ(m->best_scale, 1.1f);
}

TEST_F(MpvtnShortlistTest, ShortlistsThatDontFitRefuseTheSetUp) {
  // Two leaves, as the tree has, but three mixtures per leaf, so the codebook count is the one
  // thing that doesn't fit.
  const Candidates two_leaves(2, std::vector<std::vector<int>>(3, {0, 1}));
  const std::string where = "NON-FATAL ERROR: MPVTNInitializeConfiguration: ";
  struct Case {
    std::string label;
    std::string control;
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {"codebooks other than the mixtures", control_, shortlist(two_leaves, 3),
       where + "The Gaussian shortlist has 3 codebooks for 2 mixtures"},
      {"no mel tree", standard_entries(), shortlist(Candidates(2, std::vector<std::vector<int>>(2, {0, 1}))),
       where + "The Gaussian shortlist has 2 leaves where the mel tree gives 0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Lines err;
    EXPECT_EQ(create(c.control, with_shortlist(c.path), &err, "refused.ctl"), nullptr);
    // Compares the whole line and wants it exactly once, so the refusal is neither silent nor
    // repeated.
    EXPECT_EQ(std::count(err.begin(), err.end(), c.message), 1) << ::testing::PrintToString(err);
  }
}

}  // namespace
