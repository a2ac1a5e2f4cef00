// Vocal tract normalisation over a record created from a control file: the per-scale and
// un-warped structures, binding a scale, the warped energies and their gate, the estimate on
// signals warped on purpose, reset and free.

#include "front-end/record/vtn.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "../create/create_fixture.h"
#include "byte_sink.h"
#include "front-end/record/asdf_lookahead.h"
#include "front-end/dsp/f_vector.h"
#include "front-end/models/shortlist.h"
#include "model_records.h"
#include "utilities/string_utils.h"
#include "vtn_mixtures.h"

namespace {

namespace mw = model_writer;
using asdf_create_test::Lines;
using asdf_create_test::Settings;

// K is the number of cepstral coefficients and F the number of filterbank channels. The cosine
// transform, the triangles and the expected lengths below are all built from them.
constexpr int K = 4;
constexpr int F = 8;
constexpr int FRAMES = 60;

// The order matters: the creation test expects the names in this order for each scale, pairs them
// by position with its table of lengths, and takes entry 13, frame_btvq_single_feature, as the one
// with integer values.
const char *const PER_SCALE[] = {
    "frame_filterbank_energy",     "frame_filterbank_log_energy",        "frame_lookahead_average_cepstrum",
    "frame_unnormalized_cepstrum", "frame_cepstrum",                     "frame_delta_cepstrum",
    "frame_delta_delta_cepstrum",  "frame_unnormalized_cepstral_energy", "frame_delta_cepstral_energy",
    "frame_delta_delta_cepstral_energy", "frame_cepstral_energy",        "frame_lookahead_max_cepstral_energy",
    "frame_single_feature",        "frame_btvq_single_feature",          "frame_rasta_cepstral_energy",
};

constexpr int SEGMENT = 800;  // samples of each vowel

// A harmonic voice alternating between two vowels every SEGMENT samples, every frequency
// multiplied by the warp (the spectral envelopes stretched with it); loud throughout, or loud
// then 60 dB quieter from frame 30 on. Lookahead removes the mean cepstrum, so only the
// difference between the vowels is left to compare.
std::vector<short> tones(double warp, bool quiet_tail = false, unsigned seed = 7) {
  // The seed fixes both phases and noise, so the same arguments give the same samples. Another
  // seed gives the same voice with other phases and noise, which lets a test score a signal that
  // its models were not fitted to.
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> noise(-3, 3);
  std::uniform_real_distribution<double> phase(0.0, 2 * asdf_test::kPi);
  auto bump = [](double f, double centre, double width) { return std::exp(-std::pow((f - centre) / width, 2)); };
  const double formants[2][3] = {{500, 1500, 2600}, {800, 1100, 2100}};
  std::vector<double> hz, level[2], phases;
  // Harmonics stop below 3900 Hz after warping, under the 4000 Hz limit of the 8000 Hz sampling
  // rate. The number of harmonics therefore depends on the warp: 48 at 0.8, 38 at 1.0 and 31 at
  // 1.25.
  for (int k = 1; 100.0 * k * warp < 3900.0; ++k) {
    const double f = 100.0 * k;  // before warping
    hz.push_back(f * warp);
    for (int v = 0; v < 2; ++v) {
      // The level is looked up at the frequency before warping but played at the warped one, which
      // stretches the envelope too: at warp 1.25, the peak at 500 Hz is heard at 625 Hz.
      level[v].push_back(900.0 * (0.05 + bump(f, formants[v][0], 150) + 0.7 * bump(f, formants[v][1], 200) +
                                  0.5 * bump(f, formants[v][2], 250)));
    }
    phases.push_back(phase(generator));
  }
  std::vector<short> out;
  // The length is 256 + 80 * 59 = 4976 samples, just enough for 60 windows of 256 samples that
  // advance by 80.
  for (int i = 0; i < 256 + 80 * (FRAMES - 1); ++i) {
    const int v = (i / SEGMENT) % 2;
    double x = 0;
    for (std::size_t k = 0; k < hz.size(); ++k) {
      x += level[v][k] * std::sin(2 * asdf_test::kPi * hz[k] * i / 8000.0 + phases[k]);
    }
    // The tail starts at sample 2400, the first sample of frame 30. The noise is added after the
    // scaling, so the quiet part keeps its full noise and is not silent.
    if (quiet_tail && i >= 80 * 30) x *= 0.001;
    x += noise(generator);
    out.push_back(static_cast<short>(std::clamp(x, -32767.0, 32767.0)));
  }
  return out;
}

// The vowel of a frame whose window lies within one segment, or -1.
int vowel_of_frame(int t) {
  // With segments of 800 samples, frame 6 covers samples 480 to 735 and belongs to vowel 0. Frame
  // 7 covers 560 to 815, crosses into the next segment and gives -1. Frame 10 starts at sample 800
  // and is the first of vowel 1.
  const int first = t * 80;
  const int last = first + 255;
  return first / SEGMENT == last / SEGMENT ? (first / SEGMENT) % 2 : -1;
}

// Triangles between integer corner bins, so that every peak is a weight of exactly 1.0 (the
// warping moves corners and peaks).
std::vector<mivra_test::OffsetVector> triangles(int channels, int bins) {
  // Integer division keeps the corners on whole bins. For 8 channels and 128 bins they start 2,
  // 15, 29 and end at 126, so channel 0 rises from bin 2 to bin 15 and falls to bin 29.
  std::vector<int> edges;
  for (int i = 0; i < channels + 2; ++i) edges.push_back(2 + (bins - 4) * i / (channels + 1));
  std::vector<mivra_test::OffsetVector> out;
  for (int c = 0; c < channels; ++c) {
    const int lo = edges[static_cast<std::size_t>(c)];
    const int mid = edges[static_cast<std::size_t>(c) + 1];
    const int hi = edges[static_cast<std::size_t>(c) + 2];
    mivra_test::OffsetVector channel{lo, {}};
    for (int b = lo; b <= hi; ++b) {
      // The peak bin takes the rising branch, where (mid - lo) / (mid - lo) is exactly 1.0. Both
      // end bins get weight 0.
      channel.values.push_back(b <= mid ? static_cast<float>(b - lo) / static_cast<float>(mid - lo)
                                        : static_cast<float>(hi - b) / static_cast<float>(hi - mid));
    }
    out.push_back(channel);
  }
  return out;
}

// Fixture for whole records. entries() writes the front end's files and returns the control text,
// settings() turns normalisation on, and create() from the base class builds the record. start()
// then begins an utterance and estimate() makes the engine's calls for its first frame. fit()
// supplies the Gaussians for the tests in which the choice of scale matters.
class VtnStreamTest : public asdf_create_test::CreateTest {
 protected:
  // The mel front end's entries for an FFT of n points, with triangles of integer corners; the
  // files are named by n, since loaded objects are pooled by file name.
  std::string entries(int n = 256) {
    const std::string tag = std::to_string(n);
    const std::string window = dir_.Write("hamming" + tag + ".txt", mivra_test::VectorFileText(asdf_test::hamming(n)));
    // The filterbank spans n / 2 bins, so an FFT of 1024 points gives 512 bins, more than warping
    // accepts.
    const std::string filterbank =
        dir_.Write("tri" + tag + ".txt", mivra_test::OffsetVectorsFileText(triangles(F, n / 2)));
    const std::string transform =
        dir_.Write("dct" + tag + ".txt", mivra_test::VectorOfVectorsFileText(asdf_test::dct(K, F)));
    return "sampling_rate int 8000\nfft_size int " + tag + "\nframe_advance_num_samples int 80\nwindow_size int " +
           tag + "\npreemphasis float -0.97\npreemphasis_delay int 1\nwindow_filename string " + window +
           "\nfilterbank_energy_integration_filename string " + filterbank +
           "\nmel_cepstra_cosine_transform_filename string " + transform + "\nrasta_time_constant float 0.94\n";
  }
  std::string gmm(const std::string &name, const std::vector<mw::LabeledMixture> &mixtures) {
    const std::string path = dir_.File(name);
    EXPECT_TRUE(mw::WriteBytes(path, mw::LabeledMixtureArrayFile(mixtures)));
    return path;
  }
  // These mixtures are identical, so they serve the tests that look at structure or energies and
  // not at which scale wins. The Gaussians have four dimensions, to match K.
  std::string any_gmm(int count) {
    std::vector<mw::LabeledMixture> m;
    for (int i = 0; i < count; ++i) {
      m.push_back(vtn_test::mixture("m", {vtn_test::gaussian({0, 0, 0, 0}, {1, 1, 1, 1})}));
    }
    return gmm("any" + std::to_string(count) + ".gmm", m);
  }
  // The position of the entries matters: the test of refused settings changes the scored feature
  // through index 5.
  static Settings settings(const std::string &scales, int n, const std::string &gmm_path) {
    return {{"fe.vtn", "TRUE"},          {"fe.la.C0", "TRUE"},
            {"fe.la.Cep", "TRUE"},       {"fe.vtn.NumScales", std::to_string(n)},
            {"fe.vtn.Scales", scales},   {"fe.vtn.feature", "frame_cepstrum"},
            {"fe.vtn.GaussianMixture", gmm_path}};
  }
  // Tests call this repeatedly on one record. Both resets come before the new samples are queued,
  // so the utterance starts from frame 0. The end of data is marked last, once the whole signal is
  // in the queue.
  static void start(ASDF *record, const std::vector<short> &samples) {
    AsdfResetRawSampleQueue(record);
    reset_asdf(record);
    queue(record, samples);
    VTNSetLookAheadEndOfData(record);
  }
  // The engine's first frame: every scale bound and checked, then the estimate.
  static int estimate(ASDF *record) {
    // Availability is checked with the scale in question bound, and this has to be done for all
    // scales before the estimate compares them. The loop leaves the last scale bound, and the
    // estimate then binds its own choice, which is the index returned.
    for (int s = 0; s < VTNGetNumScales(record); ++s) {
      VTNSetScale(record, s);
      EXPECT_EQ(FeDataAvailableForVTN(record, 1, s), 1) << s;
    }
    FeEstimateAndSetVocalTract(record, 1);
    return record->vtn->bound_index;
  }
  // One Gaussian per vowel, fitted to the normalised cepstra of the signal from a record without
  // VTN (variances floored).
  std::vector<mw::Gaussian> fit(const std::vector<short> &samples, const std::string &name) {
    // The record is created without fe.vtn, so frame_cepstrum is the ordinary cepstrum. Both
    // lookahead settings stay on, as in settings(), so that the models see cepstra normalised in
    // the same way as those scored later.
    ASDF *plain = create(entries(), {{"fe.la.C0", "TRUE"}, {"fe.la.Cep", "TRUE"}}, nullptr, name);
    EXPECT_NE(plain, nullptr);
    queue(plain, samples);
    SetLookAheadEndOfData(plain);
    std::vector<double> sum[2] = {std::vector<double>(K), std::vector<double>(K)};
    std::vector<double> square[2] = {std::vector<double>(K), std::vector<double>(K)};
    int n[2] = {0, 0};
    for (int t = 0; t < 30; ++t) {
      const F_VECTOR *c = read(plain, "frame_cepstrum", t);
      if (c == nullptr) break;
      const int v = vowel_of_frame(t);
      // A window across a segment border mixes both vowels and would blur the two Gaussians. Of
      // the first 30 frames, 14 remain for vowel 0 and 7 for vowel 1.
      if (v < 0) continue;
      n[v] += 1;
      for (int i = 0; i < K; ++i) {
        sum[v][i] += c->values[i];
        square[v][i] += c->values[i] * c->values[i];
      }
    }
    std::vector<mw::Gaussian> out;
    for (int v = 0; v < 2; ++v) {
      EXPECT_GT(n[v], 3);
      std::vector<float> mean(K), variance(K);
      for (int i = 0; i < K; ++i) {
        mean[i] = static_cast<float>(sum[v][i] / n[v]);
        // The variance is the mean of the squares minus the square of the mean. Rounding can take
        // this slightly below zero, so it is clamped before 1e-4 is added. The result stays
        // positive, which the logarithm and the division in the score need.
        variance[i] = static_cast<float>(std::max(square[v][i] / n[v] - mean[i] * mean[i], 0.0) + 1e-4);
      }
      out.push_back(vtn_test::gaussian(mean, variance));
    }
    return out;
  }
};

// Creation must register 55 structures in a fixed order: 3 shared ones, 15 for each of the 3
// scales with the scale's index as suffix, and 7 un-warped ones. Name, length, value type and ring
// size are checked for all of them.
TEST_F(VtnStreamTest, ThreeScalesCreateEveryChainWithItsLengthRingAndMessages) {
  Lines err;
  ASDF *record = create(entries(), settings("0.9_1.0_1.1", 3, any_gmm(1)), &err);
  ASSERT_NE(record, nullptr) << ::testing::PrintToString(err);
  struct Expected {
    std::string name;
    int length;
    int type;
  };
  std::vector<Expected> expected = {{"frame_waveform_portion", 256, CS_FLOAT_VALUES},
                                    {"frame_spectrum", 128, CS_FLOAT_VALUES},
                                    {"frame_log_energy", 1, CS_FLOAT_VALUES}};
  const int lengths[] = {F, F, K, K, K, K, K, 1, 1, 1, 1, 1, 3 * (K + 1), 1, 1};
  for (int s = 0; s < 3; ++s) {
    for (int i = 0; i < 15; ++i) {
      expected.push_back({std::string(PER_SCALE[i]) + "_" + std::to_string(s), lengths[i],
                          i == 13 ? CS_I32_VALUES : CS_FLOAT_VALUES});
    }
  }
  for (const Expected &e : std::vector<Expected>{{"frame_notvtn_lookahead_average_cepstrum", K, CS_FLOAT_VALUES},
                                                 {"frame_notvtn_unnormalized_cepstrum", K, CS_FLOAT_VALUES},
                                                 {"frame_notvtn_unnormalized_cepstral_energy", 1, CS_FLOAT_VALUES},
                                                 {"frame_notvtn_filterbank_log_energy", F, CS_FLOAT_VALUES},
                                                 {"frame_notvtn_filterbank_energy", F, CS_FLOAT_VALUES},
                                                 {"frame_notvtn_cepstrum", K, CS_FLOAT_VALUES},
                                                 {"frame_notvtn_btvq_cep", 1, CS_I32_VALUES}}) {
    expected.push_back(e);
  }
  // The counts must match before the loop uses the same index in both lists.
  ASSERT_EQ(record->name_list->count, static_cast<int>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_STREQ(static_cast<const char *>(record->name_list->items[i]), expected[i].name.c_str()) << i;
    COMPUTE_STRUCT *cs = find_compute_structure(record, expected[i].name.c_str());
    ASSERT_NE(cs, nullptr) << expected[i].name;
    EXPECT_EQ(cs->length, expected[i].length) << expected[i].name;
    EXPECT_EQ(cs->value_type, expected[i].type) << expected[i].name;
    EXPECT_EQ(cs->ring_size, 105) << expected[i].name;
  }
  ASSERT_TRUE(VTNIsActive(record));
  EXPECT_EQ(VTNGetNumScales(record), 3);
  EXPECT_FLOAT_EQ(record->vtn->scales[0], 0.9f);
  EXPECT_FLOAT_EQ(record->vtn->scales[2], 1.1f);
  EXPECT_EQ(record->vtn->bound_index, 0);
  EXPECT_EQ(record->vtn->unwarped_lookahead, nullptr);  // one mixture for all scales
  // The settings name no thresholds, so these lines also fix the defaults. The search wants all
  // eight lines in one unbroken run, wherever it begins in the output.
  const Lines info = {"INFO: VocalTractNormalization: Initializing vocal-tract scoring with",
                      "\tfeature_name frame_cepstrum",
                      "\tenergy_threshold_during_scoring 30.000000",
                      "\tenergy_threshold_during_recognition 10000.000000",
                      "\tgmm_file " + dir_.File("any1.gmm"),
                      "\tshortlist (none)",
                      "\tGaussian_threshold 9.999500",
                      "\tContinuousUpdate 0"};
  const auto at = std::search(err.begin(), err.end(), info.begin(), info.end());
  EXPECT_NE(at, err.end()) << ::testing::PrintToString(err);
  for (const std::string &line : err) EXPECT_EQ(line.rfind("NON-FATAL", 0), std::string::npos) << line;
}

// Binding a scale makes the ordinary names and the fast slots refer to that scale's own
// structures. Code that reads "frame_cepstrum" then gets the chosen chain without knowing about
// scales. The three mixtures here also bring in the un-warped lookahead, which a single shared
// mixture does without.
TEST_F(VtnStreamTest, BindingAScaleRebindsTheOrdinaryNamesAndFastSlots) {
  ASDF *record = create(entries(), settings("0.9_1.0_1.1", 3, any_gmm(3)));
  ASSERT_NE(record, nullptr);
  EXPECT_NE(record->vtn->unwarped_lookahead, nullptr);
  const std::pair<const char *, int> slotted[] = {
      {"frame_cepstrum", FAST_CEPSTRUM},
      {"frame_delta_cepstral_energy", FAST_DELTA_CEPSTRAL_ENERGY},
      {"frame_delta_delta_cepstral_energy", FAST_DELTA_DELTA_CEPSTRAL_ENERGY},
      {"frame_delta_cepstrum", FAST_DELTA_CEPSTRUM},
      {"frame_delta_delta_cepstrum", FAST_DELTA_DELTA_CEPSTRUM},
      {"frame_filterbank_energy", FAST_FILTERBANK_ENERGY},
      {"frame_filterbank_log_energy", FAST_FILTERBANK_LOG_ENERGY},
      {"frame_single_feature", FAST_SINGLE_FEATURE},
      {"frame_unnormalized_cepstral_energy", FAST_UNNORMALIZED_CEPSTRAL_ENERGY},
      {"frame_rasta_cepstral_energy", FAST_RASTA_CEPSTRAL_ENERGY},
  };
  const char *const by_name[] = {"frame_lookahead_average_cepstrum", "frame_unnormalized_cepstrum",
                                 "frame_cepstral_energy", "frame_lookahead_max_cepstral_energy",
                                 "frame_btvq_single_feature"};
  // A new record has scale 0 bound, so starting with 2 makes the first call a real change. The
  // order then jumps back to 0 and forward to 1.
  for (int s : {2, 0, 1}) {
    SCOPED_TRACE(s);
    VTNSetScale(record, s);
    EXPECT_FLOAT_EQ(record->vtn->current_scale, record->vtn->scales[s]);
    for (const auto &[name, slot] : slotted) {
      // The suffixed name finds the scale's own structure whatever is bound, so it serves as the
      // reference for both the lookup by ordinary name and the slot.
      COMPUTE_STRUCT *own = find_compute_structure(record, (std::string(name) + "_" + std::to_string(s)).c_str());
      ASSERT_NE(own, nullptr) << name;
      EXPECT_EQ(find_compute_structure(record, name), own) << name;
      EXPECT_EQ(record->fast.slot[slot], own) << name;
    }
    for (const char *name : by_name) {
      EXPECT_EQ(find_compute_structure(record, name),
                find_compute_structure(record, (std::string(name) + "_" + std::to_string(s)).c_str()))
          << name;
    }
    EXPECT_EQ(record->last_created, nullptr);
  }
  // Read through the bound name, the values are the scale's own.
  start(record, tones(1.0));
  VTNSetScale(record, 1);
  const F_VECTOR *c = read(record, "frame_cepstrum", 0);
  ASSERT_NE(c, nullptr);
  // The pointers are compared, not the values: both names must lead to the same stored vector.
  EXPECT_EQ(c, read(record, "frame_cepstrum_1", 0));
  // Unbinding empties the slots and removes the ordinary names, so neither way can still reach a
  // scale's structure.
  VTNUnbindScales(record);
  for (const auto &[name, slot] : slotted) {
    EXPECT_EQ(record->fast.slot[slot], nullptr) << name;
    mivra_test::OutputCapture quiet;
    EXPECT_EQ(find_compute_structure(record, name), nullptr) << name;
  }
}

// Warped and un-warped energies of the same frame are compared exactly. They must agree for scale
// 1.0, where trunc(b * 1.0 + 0.5) leaves a bin where it is, and for frames too quiet to be warped.
TEST_F(VtnStreamTest, WarpedEnergiesFollowTheScaleAndTheEnergyGate) {
  ASDF *record = create(entries(), settings("1.0_1.2", 2, any_gmm(1)));
  ASSERT_NE(record, nullptr);
  struct Case {
    int scale;
    bool quiet_tail;
    int from, to;
    bool equal;  // to the un-warped energies
  };
  const Case cases[] = {
      {0, false, 0, FRAMES - 3, true},  // factor 1.0: the same weights
      {1, true, 0, 28, false},          // loud frames are warped
      {1, true, 31, FRAMES - 3, true},  // far below the peak: the un-warped filterbank
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.scale * 1000 + c.from);
    start(record, tones(1.0, c.quiet_tail));
    VTNSetScale(record, c.scale);
    for (int t = c.from; t <= c.to; ++t) {
      const F_VECTOR *warped = read(record, "frame_filterbank_energy", t);
      const F_VECTOR *plain = read(record, "frame_notvtn_filterbank_energy", t);
      ASSERT_NE(warped, nullptr) << t;
      ASSERT_NE(plain, nullptr) << t;
      bool same = true;
      // One differing channel is enough to make a frame count as warped, while equality needs all
      // eight channels to agree.
      for (int i = 0; i < F; ++i) same = same && warped->values[i] == plain->values[i];
      EXPECT_EQ(same, c.equal) << t;
    }
  }
}

// The same signals are judged in two ways. With a single mixture, each scale's warped cepstrum is
// scored against the reference model. With one mixture per scale, the un-warped cepstrum is scored
// against a model for each warp. Both must pick the intended scale.
TEST_F(VtnStreamTest, TheEstimatePicksTheScaleTheSignalWasWarpedTo) {
  const std::vector<short> reference = tones(1.0);
  const std::vector<mw::Gaussian> model = fit(reference, "ref.ctl");
  // One mixture per scale: each is the reference warped to that scale, seen un-warped.
  std::vector<mw::LabeledMixture> per_scale;
  // These are the numbers in the scales setting below, in the same order, so the index of a warp
  // is also the index of the scale that should win.
  const double warps[] = {0.8, 1.0, 1.25};
  for (int s = 0; s < 3; ++s) {
    per_scale.push_back(
        vtn_test::mixture("s" + std::to_string(s), fit(tones(warps[s]), "w" + std::to_string(s) + ".ctl")));
  }
  const std::string single = gmm("single.gmm", {vtn_test::mixture("m", model)});
  const std::string each = gmm("each.gmm", per_scale);
  // The warped filterbank moves a filter at bin b to b * scale: a signal whose frequencies were
  // multiplied by r looks like the reference through the scale r.
  for (const std::string &path : {single, each}) {
    ASDF *record = create(entries(), settings("0.8_1.0_1.25", 3, path), nullptr, "vtn.ctl");
    ASSERT_NE(record, nullptr);
    // One record serves all three utterances, so each starts with the scale chosen for the one
    // before still bound.
    for (int intended = 0; intended < 3; ++intended) {
      SCOPED_TRACE(path + " " + std::to_string(intended));
      // Seed 11 differs from the seed of the fitted signals, so the estimate has to rest on the
      // spectral shape and not on identical samples.
      start(record, tones(warps[intended], false, 11));
      EXPECT_EQ(estimate(record), intended);
      const VTN *v = record->vtn;
      EXPECT_EQ(v->estimated, 1);
      EXPECT_FLOAT_EQ(v->estimated_scale, static_cast<float>(warps[intended]));
      EXPECT_EQ(v->best_score, v->scores[intended]);
      EXPECT_GT(v->frames_scored, 0);
      EXPECT_EQ(find_compute_structure(record, "frame_cepstrum"),
                find_compute_structure(record, ("frame_cepstrum_" + std::to_string(intended)).c_str()));
      // Every scale's lookahead stopped at the same frame, counted on the un-warped energy.
      for (int s = 1; s < 3; ++s) EXPECT_EQ(v->lookaheads[s]->next_frame, v->lookaheads[0]->next_frame);
      // The estimate needs only the start of the utterance: the lookaheads stop before the last of
      // the 60 frames, and the frames scored end where they stop.
      EXPECT_LT(v->lookaheads[0]->next_frame, FRAMES);
      EXPECT_EQ(v->frames_done, v->lookaheads[0]->next_frame);
      // Later frames are served from the chosen chain.
      EXPECT_EQ(FeDataAvailableForVTN(record, 5, intended), 1);
      EXPECT_NE(read(record, "frame_cepstrum", 5), nullptr);
    }
  }
}

// Two equal scales run through the same arithmetic and must reach exactly the same total, so the
// lower index wins: 0 for "1.1_1.1" and 1 for "0.8_1.0_1.0".
TEST_F(VtnStreamTest, EqualTotalsGoToTheLowerIndexAndQuietFramesAddNothing) {
  const std::vector<mw::Gaussian> model = fit(tones(1.0), "ref.ctl");
  const std::string single = gmm("single.gmm", {vtn_test::mixture("m", model)});
  struct Case {
    std::string scales;
    std::string threshold;
    int best;
  };
  const Case cases[] = {
      {"1.1_1.1", "30", 0},
      {"0.8_1.0_1.0", "30", 1},
      // Every frame counts as too quiet: all totals stay 0.
      {"1.25_1.0", "-1", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.scales);
    // The number of scales is the number of separators plus one: "0.8_1.0_1.0" has two underscores
    // and three scales.
    Settings s = settings(c.scales, static_cast<int>(std::count(c.scales.begin(), c.scales.end(), '_')) + 1, single);
    s.push_back({"fe.vtn.ScoreEnergyThreshold", c.threshold});
    ASDF *record = create(entries(), s, nullptr, "tie.ctl");
    ASSERT_NE(record, nullptr);
    start(record, tones(1.0));
    EXPECT_EQ(estimate(record), c.best);
    if (c.threshold == "-1") {
      for (int i = 0; i < VTNGetNumScales(record); ++i) EXPECT_EQ(record->vtn->scores[i], 0.0f);
      EXPECT_EQ(record->vtn->frames_scored, 0);
    } else {
      // In both rows with a tie, the equal scale comes directly after the expected winner.
      EXPECT_EQ(record->vtn->scores[c.best], record->vtn->scores[c.best + 1]);
      EXPECT_NE(record->vtn->scores[c.best], 0.0f);
    }
  }
}

// A reset clears the estimate, the peaks, the best score and the lookahead positions, but keeps
// the chosen scale bound until the next estimate.
TEST_F(VtnStreamTest, ResetStartsTheUtteranceAfreshAndKeepsTheBinding) {
  ASDF *record = create(entries(), settings("0.8_1.0_1.25", 3, gmm("m.gmm", {vtn_test::mixture(
                                                                             "m", fit(tones(1.0), "r.ctl"))})));
  ASSERT_NE(record, nullptr);
  start(record, tones(1.25));
  ASSERT_EQ(estimate(record), 2);
  const float first = record->vtn->best_score;
  start(record, tones(1.25));
  const VTN *v = record->vtn;
  EXPECT_EQ(v->estimated, 0);
  EXPECT_EQ(v->frames_done, 0);
  EXPECT_EQ(v->best_score, -1e30f);
  EXPECT_EQ(v->peaks[1], -1e30f);
  EXPECT_EQ(v->lookaheads[2]->next_frame, 0);
  EXPECT_EQ(v->bound_index, 2);
  EXPECT_EQ(find_compute_structure(record, "frame_cepstrum"), find_compute_structure(record, "frame_cepstrum_2"));
  EXPECT_EQ(estimate(record), 2);
  // Both signals come from the same seed, so the scores must match exactly. Any peak or total left
  // over from the first utterance would show up here.
  EXPECT_EQ(record->vtn->best_score, first);  // the same utterance scores the same
}

// Most of these faults stop the creation of the record. Missing cepstral lookahead is the
// exception: the record is created with normalisation off and uses the ordinary structures, such
// as frame_vq_cep.
TEST_F(VtnStreamTest, SettingsThatCantBeServedAreRefusedOrLeaveVtnOff) {
  struct Case {
    std::string label;
    Settings settings;
    int window;
    bool created;
    std::string message;
  };
  const std::string two = any_gmm(2);
  Settings no_lookahead = {{"fe.vtn", "TRUE"}, {"fe.la.C0", "TRUE"}};
  const std::vector<Case> cases = {
      {"no cepstral lookahead", no_lookahead, 256, true,
       "NON-FATAL ERROR: VTNInitializeConfiguration: Can't use vocal tract normalization without c0 AND cep "
       "lookahead, vtn disabled"},
      {"two mixtures for three scales", settings("0.9_1.0_1.1", 3, two), 256, false,
       "NON-FATAL ERROR: VTNLoadGmm: Number of mixtures don't match number of vtn scores"},
      {"no mixture file", {{"fe.vtn", "TRUE"}, {"fe.la.C0", "TRUE"}, {"fe.la.Cep", "TRUE"},
                           {"fe.vtn.NumScales", "1"}, {"fe.vtn.Scales", "1.0"}, {"fe.vtn.feature", "frame_cepstrum"}},
       256, false, "NON-FATAL ERROR: VTNInitializeConfiguration: fe.vtn.GaussianMixture is not set"},
      {"another scored feature", [&] {
         Settings s = settings("1.0", 1, any_gmm(1));
         s[5].second = "frame_delta_cepstrum";
         return s;
       }(),
       256, false,
       "NON-FATAL ERROR: VTNInitializeConfiguration: Not implemented for features other than frame_cepstrum "
       "(frame_delta_cepstrum)"},
      // The warping has room for 256 spectrum bins.
      {"a spectrum past the warping's room", settings("0.9_1.1", 2, any_gmm(1)), 1024, false,
       "NON-FATAL ERROR: VTNWarpFilterbank: Vocal tract normalization warps at most 256 spectrum bins, not 512"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Lines err;
    // The label also names the control file, so the cases don't share one. Only the last case
    // changes the window: 1024 points give the 512 bins of its message.
    ASDF *record = create(entries(c.window), c.settings, &err, c.label + ".ctl");
    EXPECT_EQ(record != nullptr, c.created);
    // A message without a line end runs into the next one.
    EXPECT_EQ(std::count_if(err.begin(), err.end(), [&](const std::string &l) { return l.rfind(c.message, 0) == 0; }),
              1)
        << ::testing::PrintToString(err);
    if (record != nullptr) {
      EXPECT_FALSE(VTNIsActive(record));
      EXPECT_NE(find_compute_structure(record, "frame_vq_cep"), nullptr);
    }
  }
}

// With continuous update, the estimate is repeated at each frame and adds only the frames that are
// new since the last call. As in estimate(), all scales must have their data before the estimate
// runs.
TEST_F(VtnStreamTest, ContinuousUpdateRefinesTheEstimateAtEveryFrame) {
  const std::string single = gmm("single.gmm", {vtn_test::mixture("m", fit(tones(1.0), "ref.ctl"))});
  Settings s = settings("0.8_1.0_1.25", 3, single);
  s.push_back({"fe.vtn.ContinuousUpdate", "TRUE"});
  ASDF *record = create(entries(), s, nullptr, "cu.ctl");
  ASSERT_NE(record, nullptr);
  start(record, tones(1.25, false, 5));
  const VTN *v = record->vtn;
  int first_done = 0;
  int first_scored = 0;
  // The lookahead of frame 0 reaches frame 24; frames past it each take one more frame.
  for (int t = 1; t < 40; ++t) {
    SCOPED_TRACE(t);
    for (int k = 0; k < 3; ++k) {
      VTNSetScale(record, k);
      ASSERT_EQ(FeDataAvailableForVTN(record, t, k), 1);
    }
    FeEstimateAndSetVocalTract(record, t);
    EXPECT_EQ(v->bound_index, 2);
    EXPECT_EQ(v->frames_done, v->lookaheads[2]->next_frame);
    if (t == 1) {
      first_done = v->frames_done;
      first_scored = v->frames_scored;
    }
  }
  // Later frames scored the frames their lookahead added, once each and for every scale (the
  // voice is loud throughout: no frame is left out).
  EXPECT_EQ(first_scored, 3 * first_done);
  EXPECT_GE(v->frames_done, 40);
  // The counter goes up once per frame and scale, so 40 finished frames make 120. Scoring a frame
  // twice would push it above three times frames_done.
  EXPECT_EQ(v->frames_scored, 3 * v->frames_done);
}


// Candidates per leaf, then per codebook.
using Candidates = std::vector<std::vector<std::vector<int>>>;

// Adds Gaussian shortlists to the stream tests. A tree sorts each un-warped cepstrum into one of
// two leaves, and the shortlist names, for that leaf and each scale's mixture, the Gaussians to
// score. The tests compare a record that uses a list with a plain one or with scores computed by
// hand.
class VtnShortlistTest : public VtnStreamTest {
 protected:
  static constexpr int SCALES = 3;
  static constexpr double WARPS[SCALES] = {0.8, 1.0, 1.25};

  void SetUp() override {
    VtnStreamTest::SetUp();
    reference_ = fit(tones(1.0), "ref.ctl");
    for (int s = 0; s < SCALES; ++s) {
      per_scale_.push_back(fit(tones(WARPS[s]), "w" + std::to_string(s) + ".ctl"));
      labelled_.push_back(vtn_test::mixture("s" + std::to_string(s), per_scale_.back()));
    }
    each_ = gmm("each.gmm", labelled_);
    // A plane between the two vowels of the reference: frames fall on both sides.
    mw::CodebookNode root;
    // The normal is the difference of the two means, and the offset puts the plane through their
    // midpoint. In one dimension, means of 2 and 6 give a normal of 4 and an offset of -16: the
    // result is 0 at 4, positive at 6 and negative at 2. The children are given by their positions
    // in the node list written below.
    root.leaf = false;
    root.first = 1;
    root.second = 2;
    double offset = 0;
    for (int i = 0; i < K; ++i) {
      const float d = reference_[1].mean[static_cast<std::size_t>(i)] - reference_[0].mean[static_cast<std::size_t>(i)];
      root.normal.push_back(d);
      offset -= d * 0.5 * (reference_[0].mean[static_cast<std::size_t>(i)] + reference_[1].mean[static_cast<std::size_t>(i)]);
    }
    root.offset = static_cast<float>(offset);
    mw::CodebookNode leaf0, leaf1;
    leaf1.leaf_number = 1;
    tree_ = dir_.File("mel.tree");
    ASSERT_TRUE(mw::WriteBytes(tree_, mw::CodebookFile({root, leaf0, leaf1}, K)));
  }
  std::string control() { return entries() + "mel_binary_tree_filename string " + tree_ + "\n"; }
  std::string shortlist(const std::string &version, const Candidates &candidates, int codebooks = SCALES,
                        int gaussians = 2) {
    mw::ShortlistHeader h;
    h.version = version;
    h.feature = "frame_cepstrum";
    h.compute_structure = "frame_notvtn_btvq_cep";
    h.attribute = "mel_binary_tree";
    h.partitioning_file = tree_;
    h.partitions = static_cast<int>(candidates.size());
    h.codebooks = codebooks;
    // Only version 3 writes the number of Gaussians per codebook.
    if (version == "3") {
      h.gaussians_per_codebook = gaussians;
      h.write_gaussians_per_codebook = true;
    }
    // Each shortlist gets a new file name. Loaded objects are pooled by name, so a reused name
    // could bring back an earlier list.
    const std::string path = dir_.File("sl" + std::to_string(files_++));
    EXPECT_TRUE(mw::WriteBytes(path, mw::BitListShortlistFile(h, candidates)));
    return path;
  }
  Settings with_shortlist(const std::string &gmm_path, const std::string &path) {
    Settings s = settings("0.8_1.0_1.25", SCALES, gmm_path);
    // Without a path, the settings are the same except for the shortlist, so a difference between
    // two records comes from the list alone.
    s.push_back({"fe.vtn.ScoreEnergyThreshold", "1000000"});  // every frame scored
    if (!path.empty()) s.push_back({"fe.vtn.Shortlist", path});
    return s;
  }
  static Candidates every(int codebooks = SCALES) { return Candidates(2, std::vector<std::vector<int>>(codebooks, {0, 1})); }
  // The frame score of the fitted Gaussians of scale s over the listed ones, by hand.
  double by_hand(int s, const float *x, const std::vector<int> &listed) const {
    double best = -1e30;
    for (int g : listed) {
      const mw::Gaussian &gaussian = per_scale_[static_cast<std::size_t>(s)][static_cast<std::size_t>(g)];
      double value = -std::log(2.0) + gaussian.constant;
      for (int i = 0; i < K; ++i) {
        const double d = x[i] - gaussian.mean[static_cast<std::size_t>(i)];
        value -= 0.5 * d * d / gaussian.variance[static_cast<std::size_t>(i)];
      }
      best = std::max(best, value);
    }
    return best;
  }
  // The un-warped cepstrum and its leaf at every frame the estimate scored.
  struct Scored {
    std::vector<std::vector<float>> x;
    std::vector<int> leaf;
  };
  // Call this after the estimate and before the next start(), since it relies on frames_done and
  // on the record still holding the utterance. The values are copied out, so they can be used
  // after other records have run.
  static Scored scored(ASDF *record) {
    Scored out;
    for (int f = 0; f < record->vtn->frames_done; ++f) {
      const F_VECTOR *c = read(record, "frame_notvtn_cepstrum", f);
      const auto *code = static_cast<const I32_VECTOR *>(gsf_read(record, "frame_notvtn_btvq_cep", f));
      EXPECT_NE(c, nullptr) << f;
      EXPECT_NE(code, nullptr) << f;
      if (c == nullptr || code == nullptr) break;
      out.x.emplace_back(c->values, c->values + K);
      out.leaf.push_back(code->values[0]);
    }
    return out;
  }

  std::vector<mw::Gaussian> reference_;
  std::vector<std::vector<mw::Gaussian>> per_scale_;
  std::vector<mw::LabeledMixture> labelled_;
  std::string each_;
  std::string tree_;
  int files_ = 0;
};

// A list that names all Gaussians must change nothing: choice, number of frames scored and totals
// are the same as for the plain record, bit for bit, in all three versions of the list format.
TEST_F(VtnShortlistTest, EveryGaussianListedScoresAsWithoutAShortlist) {
  ASDF *plain = create(control(), with_shortlist(each_, ""), nullptr, "plain.ctl");
  ASSERT_NE(plain, nullptr);
  for (const char *version : {"1.1", "2", "3"}) {
    SCOPED_TRACE(version);
    Lines err;
    const std::string path = shortlist(version, every());
    ASDF *listed = create(control(), with_shortlist(each_, path), &err, std::string("v") + version + ".ctl");
    ASSERT_NE(listed, nullptr) << ::testing::PrintToString(err);
    EXPECT_NE(std::find(err.begin(), err.end(), "\tshortlist " + path), err.end()) << ::testing::PrintToString(err);
    for (int intended = 0; intended < SCALES; ++intended) {
      start(plain, tones(WARPS[intended], false, 11));
      start(listed, tones(WARPS[intended], false, 11));
      EXPECT_EQ(estimate(listed), estimate(plain));
      EXPECT_EQ(listed->vtn->bound_index, intended);
      EXPECT_EQ(listed->vtn->frames_scored, plain->vtn->frames_scored);
      for (int s = 0; s < SCALES; ++s) EXPECT_EQ(listed->vtn->scores[s], plain->vtn->scores[s]) << s;
    }
  }
}

// Here the list does change the result. The intended scale loses its better Gaussian in each leaf,
// and the totals must match a sum by hand over the remaining ones, so both the leaf and the scale
// have to select the right list.
TEST_F(VtnShortlistTest, DroppingTheIntendedWinnersScoresOnlyTheListedGaussians) {
  const int intended = 2;
  const std::vector<short> signal = tones(WARPS[intended], false, 11);
  ASDF *plain = create(control(), with_shortlist(each_, ""), nullptr, "plain.ctl");
  ASSERT_NE(plain, nullptr);
  start(plain, signal);
  ASSERT_EQ(estimate(plain), intended);
  // In each leaf, the Gaussian of the intended scale that wins most often is dropped.
  const Scored frames = scored(plain);
  ASSERT_GT(frames.x.size(), 10u);
  int wins[2][2] = {{0, 0}, {0, 0}};
  for (std::size_t f = 0; f < frames.x.size(); ++f) {
    const int leaf = frames.leaf[f];
    ASSERT_TRUE(leaf == 0 || leaf == 1) << leaf;
    // A tie between the two Gaussians counts as a win for Gaussian 0.
    const int winner = by_hand(intended, frames.x[f].data(), {0}) >= by_hand(intended, frames.x[f].data(), {1}) ? 0 : 1;
    ++wins[leaf][winner];
  }
  // Both leaves need frames, otherwise the list of an unused leaf would go untested.
  ASSERT_GT(wins[0][0] + wins[0][1], 0);
  ASSERT_GT(wins[1][0] + wins[1][1], 0);
  Candidates candidates = every();
  // With wins of 5 and 2 in a leaf, Gaussian 0 is dropped and the list becomes {1}. The lists of
  // the other scales keep both Gaussians.
  for (int leaf = 0; leaf < 2; ++leaf) candidates[leaf][intended] = {wins[leaf][0] >= wins[leaf][1] ? 1 : 0};

  ASDF *listed = create(control(), with_shortlist(each_, shortlist("3", candidates)), nullptr, "listed.ctl");
  ASSERT_NE(listed, nullptr);
  start(listed, signal);
  const int chosen = estimate(listed);
  // The frames were collected from the plain record, so the sums below hold only if both records
  // scored the same number of frames.
  ASSERT_EQ(listed->vtn->frames_done, plain->vtn->frames_done);
  std::vector<double> expected(SCALES, 0.0);
  for (int s = 0; s < SCALES; ++s) {
    for (std::size_t f = 0; f < frames.x.size(); ++f) {
      expected[static_cast<std::size_t>(s)] += by_hand(s, frames.x[f].data(), candidates[frames.leaf[f]][s]);
    }
    // The tolerance is relative because the total grows with the number of frames, and because the
    // sum by hand uses doubles where the record stores floats.
    EXPECT_NEAR(listed->vtn->scores[s], expected[static_cast<std::size_t>(s)],
                1e-4 * std::fabs(expected[static_cast<std::size_t>(s)]))
        << s;
  }
  // Only the intended scale lost Gaussians.
  for (int s = 0; s < SCALES; ++s) {
    if (s != intended) {
      EXPECT_EQ(listed->vtn->scores[s], plain->vtn->scores[s]) << s;
    }
  }
  // Dropping a Gaussian can't raise the best value of a frame. It lowers it wherever the dropped
  // one was ahead, so the total must be strictly lower.
  EXPECT_LT(listed->vtn->scores[intended], plain->vtn->scores[intended]);
  // max_element returns the first of equal values, which matches the rule that ties go to the
  // lower index.
  const int best = static_cast<int>(std::max_element(expected.begin(), expected.end()) - expected.begin());
  EXPECT_EQ(chosen, best);
  EXPECT_NE(chosen, intended);
}

// Each case breaks one agreement between the shortlist, the mixtures and the tree: number of
// codebooks, number of leaves, Gaussian indices, or kind of list. The record must then be refused
// with a message that names the mismatch.
TEST_F(VtnShortlistTest, ShortlistsThatCantServeRefuseTheSetUp) {
  const std::string one = gmm("one.gmm", {labelled_[0]});
  const std::string where = "NON-FATAL ERROR: VTNInitializeConfiguration: ";
  mw::ShortlistHeader trees;
  trees.version = "4";
  trees.feature = "frame_cepstrum";
  trees.codebooks = SCALES;
  trees.gaussians_per_codebook = 2;
  mw::DecisionTree leaf_only;
  leaf_only.table = {3u};
  // The tree is a single node whose two branches both lead straight to the first leaf. It is
  // written once per codebook, so the number of codebooks agrees with the mixtures and the kind of
  // list is what gets refused.
  leaf_only.nodes = {{0.0f, 0, static_cast<std::uint16_t>(kShortlistLeafBase), static_cast<std::uint16_t>(kShortlistLeafBase)}};
  const std::string tree_file = dir_.File("trees.sl");
  ASSERT_TRUE(mw::WriteBytes(tree_file, mw::DecisionTreeShortlistFile(trees, {leaf_only, leaf_only, leaf_only})));
  Candidates beyond = every();
  // Leaf 1 lists Gaussian 5 for mixture 2, which has two. This case declares 8 Gaussians per
  // codebook, so 5 is within the file's own range and the fault shows only against the mixture.
  beyond[1][2] = {0, 5};
  struct Case {
    std::string label;
    std::string control;
    Settings settings;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"one mixture for every scale", control(), with_shortlist(one, shortlist("2", every(1), 1)),
       where + "Not tested for single gmms"},
      {"codebooks other than the mixtures", control(), with_shortlist(each_, shortlist("2", every(2), 2)),
       where + "The Gaussian shortlist has 2 codebooks for 3 mixtures"},
      {"leaves other than the tree's", control(),
       with_shortlist(each_, shortlist("2", Candidates(3, std::vector<std::vector<int>>(SCALES, {0, 1})))),
       where + "The Gaussian shortlist has 3 leaves where the mel tree gives 2"},
      {"no mel tree", entries(), with_shortlist(each_, shortlist("2", every())),
       where + "The Gaussian shortlist has 2 leaves where the mel tree gives 0"},
      {"a Gaussian past its mixture", control(), with_shortlist(each_, shortlist("3", beyond, SCALES, 8)),
       where + "The Gaussian shortlist names Gaussian 5 of mixture 2, which has 2"},
      {"decision trees", control(), with_shortlist(each_, tree_file),
       where + "The Gaussian shortlist holds decision trees, not lists per leaf"},
      {"an unreadable file", control(), with_shortlist(each_, dir_.File("absent.sl")),
       where + "Could not read the Gaussian shortlist " + dir_.File("absent.sl")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Lines err;
    EXPECT_EQ(create(c.control, c.settings, &err, "refused.ctl"), nullptr);
    // The whole line must match and appear exactly once.
    EXPECT_EQ(std::count(err.begin(), err.end(), c.message), 1) << ::testing::PrintToString(err);
  }
}

}  // namespace
