// A front end built with "fe.UseAsdfFrontEnd" serves the record's structures by index, and gives
// the same features as the feature classes under equivalent settings.

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>

#include "create_fixture.h"
#include "front-end/record/asdf_front_end_rep.h"
#include "front-end/features/front_end.h"
#include "front-end/features/front_end_factory.h"
#include "support/front_end_data.h"
#include "utilities/timers.h"
#include "utilities/version.h"

namespace asdf_create_test {
namespace {

// Checks the front end that serves a record, through the interface that both kinds share: a name
// is turned into an index, samples go in, and values are read back by index and frame. The fixture
// builds a front end from settings and a control file and keeps its configuration alive in a list
// of its own. Seeded synthetic samples feed two front ends, a front end and a bare record, or one
// front end before and after a reset, and the values are compared. With lookahead, the last frames
// can be read once the end of the data is set.
std::vector<short> speech_like(int n, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> noise(-300, 300);
  std::vector<short> out;
  for (int i = 0; i < n; ++i) {
    // Loud and quiet stretches, so that the energy lookahead has something to find.
    const double level = (i / 2000) % 2 == 0 ? 6000.0 : 400.0;
    out.push_back(static_cast<short>(level * std::sin(i * 0.21) * std::sin(i * 0.0037) + noise(generator)));
  }
  return out;
}

// INFO messages off while it lives.
struct QuietInfo {
  // The pair works by scope, so messages come back on when an ASSERT leaves the function early.
  QuietInfo() { disable_info_messages(); }
  ~QuietInfo() { enable_info_messages(); }
  // Not copyable: the end of a copy would switch the messages on while the first object still
  // lives.
  QuietInfo(const QuietInfo &) = delete;
  QuietInfo &operator=(const QuietInfo &) = delete;
};

class FrontEndRepTest : public CreateTest {
 protected:
  // A front end of either kind; null when it could not be built.
  std::unique_ptr<FrontEnd> front_end(const Settings &settings, const std::string &control_path,
                                      Lines *err = nullptr) {
    // A front end reads its configuration as long as it lives.
    configs_.push_back(configuration(settings));
    // Capturing ends before the lines are read, and they are handed over even when no front end
    // was made, so that tests of failure can look at them.
    mivra_test::OutputCapture capture;
    std::unique_ptr<FrontEnd> made(FrontEndCreate(configs_.back().get(), &pool_, control_path.c_str()));
    capture.Stop();
    if (err != nullptr) *err = capture.ErrLines();
    return made;
  }
  // Takes the settings by value because it adds two of its own. The master-package version of 2
  // avoids the complaint about version 1, which a configuration without that setting also gets.
  std::unique_ptr<FrontEnd> asdf_front_end(const std::string &control, Settings settings = {}) {
    settings.push_back({"mp.Version", "2"});
    settings.push_back({"fe.UseAsdfFrontEnd", "TRUE"});
    return front_end(settings, dir_.Write("rep.ctl", control));
  }

  // Single features of the feature classes and of the record, over the data set's files and the
  // settings, on a synthetic utterance.
  void compare(const mivra_test::FrontEndDataSet &set, const Settings &settings);

  // Declared before the front ends of a test, so that it outlives them.
  std::vector<mivra_test::ConfigPtr> configs_;
};

TEST_F(FrontEndRepTest, NamesGetLastingIndicesAndTheListGrowsBy32) {
  std::unique_ptr<FrontEnd> fe = asdf_front_end(standard_entries());
  ASSERT_NE(fe, nullptr);
  // The cast succeeds only for the record's representation, so a front end of the other kind stops
  // the test here.
  auto *rep = dynamic_cast<AsdfFrontEndRep *>(fe->rep());
  ASSERT_NE(rep, nullptr);
  ASDF *record = fe->get_asdf();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(rep->record(), record);
  ASSERT_GE(record->name_list->count, 33);

  // Asked for first, while no name has an index yet: if the failure used up an entry, the first
  // real name below would get 1 instead of 0.
  mivra_test::OutputCapture quiet;
  EXPECT_EQ(fe->get_feature_index("no_such_feature", 1, 0), -1);
  quiet.Stop();
  for (int i = 0; i < 33; ++i) {
    const auto *name = static_cast<const char *>(record->name_list->items[i]);
    // The unknown name used up no entry.
    EXPECT_EQ(fe->get_feature_index(name, 1, 0), i) << name;
    // The capacity is read after each new name: it is 32 for indices 0 to 31, and the 33rd name,
    // index 32, makes it 64.
    EXPECT_EQ(rep->name_capacity(), i < 32 ? 32 : 64) << i;
  }
  EXPECT_EQ(rep->name_capacity(), 64);
  // Asking again, in another order and with other numbers after the name, gives the old index and
  // no new entry.
  for (int i : {32, 0, 17}) {
    const auto *name = static_cast<const char *>(record->name_list->items[i]);
    EXPECT_EQ(fe->get_feature_index(name, 5, 3), i) << name;
  }
  mivra_test::OutputCapture quiet_again;
  EXPECT_EQ(fe->get_feature_index("frame_lookahead_average_cepstrum", 1, 0), -1);  // no lookahead here
  quiet_again.Stop();
  // The 34th name gets 33, which shows that the lookup that just failed took no index either.
  EXPECT_EQ(fe->get_feature_index(static_cast<const char *>(record->name_list->items[33]), 1, 0), 33);
  // Indices 0 to 33 are given out by now, so 34 is the first one past the end.
  EXPECT_EQ(fe->get_frame(34, 0), nullptr);
  EXPECT_EQ(fe->get_frame(-1, 0), nullptr);
}

TEST_F(FrontEndRepTest, FramesAreTheRecordsValuesFloatOrInteger) {
  // Bins of the delta energy make an integer feature that changes with the frame.
  const std::string control = standard_entries() + "delta_cepstrum_frame_difference int 2\n"
                              "num_dc0_denergy_bins int 64\ndc0_denergy_bin_size float 1\n"
                              "dc0_denergy_bottom_value float -32\n";
  std::unique_ptr<FrontEnd> fe = asdf_front_end(control);
  ASSERT_NE(fe, nullptr);
  EXPECT_EQ(fe->get_sampling_rate(), 8000);
  const int cepstrum = fe->get_feature_index("frame_cepstrum", 1, 0);
  const int bins = fe->get_feature_index("frame_vq_degy", 1, 0);
  // Indices follow the order of asking, not the record's own list, where frame_vq_degy comes
  // before frame_cepstrum.
  ASSERT_EQ(cepstrum, 0);
  ASSERT_EQ(bins, 1);
  // One window of 256 and 59 advances of 80 make 4976 samples, which is exactly 60 frames, 0 to
  // 59.
  const std::vector<short> samples = speech_like(256 + 80 * 59, 5);
  ASSERT_EQ(fe->add_samples(static_cast<int>(samples.size()), samples.data()), 1);

  // A record of its own over the same control file and samples gives the reference values.
  ASDF *reference = create(control, {}, nullptr, "reference.ctl");
  ASSERT_NE(reference, nullptr);
  queue(reference, samples);
  std::set<int> seen_bins;
  for (int t = 0; t < 60; ++t) {
    const float *c = fe->get_frame(cepstrum, t);
    const auto *expected = static_cast<const F_VECTOR *>(gsf_read(reference, "frame_cepstrum", t));
    ASSERT_NE(c, nullptr) << t;
    ASSERT_NE(expected, nullptr) << t;
    // Compared exactly, without a tolerance, since both sides compute from the same entries and
    // samples.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(c[k], expected->values[k]) << t;
    // The delta needs frames ahead.
    if (t >= 56) continue;
    const float *b = fe->get_frame(bins, t);
    const auto *expected_bin = static_cast<const I32_VECTOR *>(gsf_read(reference, "frame_vq_degy", t));
    ASSERT_NE(b, nullptr) << t;
    ASSERT_NE(expected_bin, nullptr) << t;
    // An integer feature comes through the float pointer with its bits unchanged. Copying the
    // bytes gets the integer back; reading *b as a float and converting it would give another
    // number.
    std::int32_t bin = 0;
    std::memcpy(&bin, b, sizeof bin);
    EXPECT_EQ(bin, expected_bin->values[0]) << t;
    seen_bins.insert(bin);
  }
  // A bin that stayed the same in every frame would pass the comparison without proving much, so
  // at least three different ones are required.
  EXPECT_GT(seen_bins.size(), 2u);
  EXPECT_EQ(fe->get_frame(cepstrum, 60), nullptr);
}

TEST_F(FrontEndRepTest, ResetStartsTheUtteranceAndItsLookaheadAfresh) {
  // The lookahead is limited to 20 frames, well below the 50 of the utterance, so that early
  // frames are complete before the end of the data and late ones are not.
  const Settings lookahead = {{"fe.la.C0", "TRUE"}, {"fe.la.Cep", "TRUE"}, {"fe.la.MaxLa", "20"}};
  std::unique_ptr<FrontEnd> fe = asdf_front_end(standard_entries(), lookahead);
  ASSERT_NE(fe, nullptr);
  const int single = fe->get_feature_index("frame_single_feature", 1, 0);
  ASSERT_GE(single, 0);
  const int frames = 50;
  const std::vector<short> first = speech_like(256 + 80 * (frames - 1), 7);
  const std::vector<short> second = speech_like(256 + 80 * (frames - 1), 8);
  // One whole utterance: reset, samples, end of data, then the values of frames 0 to 46. It uses
  // EXPECT throughout because ASSERT returns without a value, which a lambda that returns a vector
  // cannot do.
  auto run = [&](const std::vector<short> &samples) {
    EXPECT_EQ(fe->reset(), 1);
    EXPECT_EQ(fe->add_samples(static_cast<int>(samples.size()), samples.data()), 1);
    // The last frames wait for lookahead until the end of the data is known.
    EXPECT_EQ(fe->get_frame(single, frames - 5), nullptr);
    fe->set_end_of_data();
    std::vector<std::vector<float>> out;
    for (int t = 0; t < frames - 3; ++t) {
      const float *v = fe->get_frame(single, t);
      EXPECT_NE(v, nullptr) << t;
      // Stops at the first missing frame, as there is nothing to copy. The shorter result is then
      // caught by the check of the size.
      if (v == nullptr) break;
      // Copied, so that the values of one run can be compared after the front end has gone on to
      // others. The 15 values are 3 * (4 + 1), for four cepstra.
      out.emplace_back(v, v + 15);
    }
    return out;
  };
  mivra_test::OutputCapture quiet;
  const auto a = run(first);
  // A different utterance in between, whose values are not kept: anything of it that outlived the
  // reset would make the third run differ from the first.
  run(second);
  const auto again = run(first);
  quiet.Stop();
  ASSERT_EQ(a.size(), static_cast<std::size_t>(frames - 3));
  EXPECT_EQ(a, again);
}

TEST_F(FrontEndRepTest, TreeDescriptionsDoNotDependOnTheIndex) {
  mivra_test::TreeFileWriter tree(15);
  // Two internal nodes and three leaves; every internal node tests a vector of 15 values, the
  // length of the single feature.
  tree.Internal(std::vector<float>(15, 0.1f), 0.0f).Leaf(0).Internal(std::vector<float>(15, -0.1f), 0.5f).Leaf(1).Leaf(2);
  const std::string tree_path = dir_.File("sf.tree");
  tree.WriteFile(tree_path);
  std::unique_ptr<FrontEnd> fe =
      asdf_front_end(standard_entries() + "single_feature_binary_tree_filename string " + tree_path + "\n");
  ASSERT_NE(fe, nullptr);
  const int checksum = static_cast<int>(perform_hash_on_file(tree_path.c_str()));
  // Must not be zero, or a front end that merely answered 0 would pass the comparison below.
  ASSERT_NE(checksum, 0);
  // No name has been looked up, so none of these indices belongs to a feature, and the answers
  // must still be those of the tree.
  for (int index : {-1, 0, 7, 100}) {
    EXPECT_EQ(fe->get_checksum(index), checksum) << index;
    EXPECT_EQ(fe->count_leaves(index), 3) << index;
  }
  // The state is always empty here, and setting one reports success whatever the text.
  EXPECT_EQ(fe->get_state(), "");
  EXPECT_EQ(fe->set_state(String("anything")), 1);
}

TEST_F(FrontEndRepTest, PackageVersionOneIsReportedButServed) {
  const std::string path = dir_.Write("v1.ctl", standard_entries());
  const std::string version = VoxiraVersionName();
  // A configuration without mp.Version and one that says 1 must be treated alike.
  for (const Settings &settings : std::vector<Settings>{{{"fe.UseAsdfFrontEnd", "TRUE"}},
                                                        {{"mp.Version", "1"}, {"fe.UseAsdfFrontEnd", "TRUE"}}}) {
    Lines err;
    std::unique_ptr<FrontEnd> fe = front_end(settings, path, &err);
    ASSERT_NE(fe, nullptr) << ::testing::PrintToString(err);
    EXPECT_NE(fe->get_asdf(), nullptr);
    // The three lines compared next are the first ones written, and at least one more must follow
    // them; the size is checked first so that the range below stays inside the vector.
    ASSERT_GE(err.size(), 4u);
    EXPECT_EQ(Lines(err.begin(), err.begin() + 3),
              (Lines{"INFO: FrontEnd: constructing ASDF front end",
                     "NON-FATAL ERROR: FrontEnd: Voxira " + version + " requires a master-package version of 2 or more,",
                     "the specified package has version 1. Proceeding anyway..."}));
    // Exactly one such line shows that the record was configured once for this front end.
    EXPECT_EQ(std::count(err.begin(), err.end(), "INFO: AsdfInitializeConfiguration: Filterbank offset = 0.000000"), 1);
  }
}

TEST_F(FrontEndRepTest, AControlFileThatFailsLeavesNoFrontEnd) {
  Lines err;
  // The value is not an integer, so creating the record fails and the front end has nothing to
  // serve.
  const std::string path = dir_.Write("bad.ctl", "fft_size int many\n");
  EXPECT_EQ(front_end({{"mp.Version", "2"}, {"fe.UseAsdfFrontEnd", "TRUE"}}, path, &err), nullptr);
  ASSERT_FALSE(err.empty());
  // Two levels report the failure: the front end has the last word, and the creation of the
  // record, which names the control file, comes somewhere before it.
  EXPECT_EQ(err.back(), "NON-FATAL ERROR: FrontEnd: Could not construct ASDF front end");
  EXPECT_NE(std::find(err.begin(), err.end(),
                      "NON-FATAL ERROR: create_asdf_from_control_file: Could not create a front end from control file " +
                          path),
            err.end());
}

TEST_F(FrontEndRepTest, BothKindsGiveTheSameSingleFeatures) {
  for (const mivra_test::FrontEndDataSet &set : mivra_test::kFrontEndDataSets) {
    // The data set's lookahead of both kinds, then of the cepstrum only, then none.
    const std::vector<Settings> variants = {
        {}, {{"fe.la.C0", "FALSE"}}, {{"fe.la.C0", "FALSE"}, {"fe.la.Cep", "FALSE"}}};
    for (const Settings &variant : variants) {
      SCOPED_TRACE(set.dir + ::testing::PrintToString(variant));
      Settings settings = mivra_test::FrontEndDataSettings(set, MIVRA_TEST_DATA_DIR);
      for (const auto &[name, value] : variant) {
        const auto same = [&](const auto &entry) { return entry.first == name; };
        // The old entry is taken out before the new one is added, so that the configuration gets
        // each varied name once and the result does not rest on how duplicates are resolved.
        settings.erase(std::remove_if(settings.begin(), settings.end(), same), settings.end());
        settings.push_back({name, value});
      }
      compare(set, settings);
    }
  }
}

void FrontEndRepTest::compare(const mivra_test::FrontEndDataSet &set, const Settings &settings) {
  // The record takes these files from its control file and the classes take them from the
  // settings. Copying the paths over makes both kinds work with the same window, filterbank and
  // transform.
  std::string window, filterbank, transform;
  for (const auto &[name, value] : settings) {
    if (name == "fe.WindowFilename") window = value;
    if (name == "fe.FilterbankEnergyIntegrationFilename") filterbank = value;
    if (name == "fe.MelCepstraCosineTransformFilename") transform = value;
  }
  const std::string control =
      "sampling_rate int " + std::to_string(set.rate) + "\nfft_size int " + std::to_string(set.fft) +
      "\nframe_advance_num_samples int " + std::to_string(set.advance) + "\nwindow_size int " +
      std::to_string(set.fft) + "\npreemphasis float -0.97\npreemphasis_delay int 1\nrasta_filt int 0\n" +
      "delta_cepstrum_frame_difference int 2\ndelta_delta_cepstrum_frame_difference int 2\n" +
      "window_filename string " + window + "\nfilterbank_energy_integration_filename string " + filterbank +
      "\nmel_cepstra_cosine_transform_filename string " + transform + "\n";
  std::unique_ptr<FrontEnd> classes = front_end(settings, "fe.ctl");
  Settings asdf_settings = settings;
  asdf_settings.push_back({"fe.UseAsdfFrontEnd", "TRUE"});
  std::unique_ptr<FrontEnd> record = front_end(asdf_settings, dir_.Write(std::string(set.dir) + ".ctl", control));
  ASSERT_NE(classes, nullptr);
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->get_asdf(), nullptr);
  // Makes sure that two different kinds are compared, not one kind with itself.
  ASSERT_EQ(classes->get_asdf(), nullptr);

  // Placed after both front ends are built, so it covers the lookups, the samples and the reading
  // of frames.
  QuietInfo quiet;
  const int a = classes->get_feature_index("frame_single_feature", 1, 0);
  const int b = record->get_feature_index("frame_single_feature", 1, 0);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // 39 is 3 * (12 + 1): twelve cepstra and the energy, with their first and second differences.
  ASSERT_EQ(classes->length(a), 39);
  const int frames = 120;
  const std::vector<short> samples = speech_like(set.fft + set.advance * (frames - 1), 11);
  for (FrontEnd *fe : {classes.get(), record.get()}) {
    ASSERT_EQ(fe->reset(), 1);
    ASSERT_EQ(fe->add_samples(static_cast<int>(samples.size()), samples.data()), 1);
    fe->set_end_of_data();
  }
  int compared = 0;
  for (int t = 0; t < frames; ++t) {
    const float *x = classes->get_frame(a, t);
    const float *y = record->get_frame(b, t);
    // Both kinds must run out of frames at the same t; a frame that only one of them has is a
    // failure.
    ASSERT_EQ(x == nullptr, y == nullptr) << t;
    if (x == nullptr) break;
    // 1e-4, relative to values above 1: energies of some hundreds differ in their last bits.
    for (int i = 0; i < 39; ++i) {
      // A value of 300 may differ by 0.03, while one of 0.5 may differ by 0.0001, since the scale
      // never falls below 1.
      ASSERT_NEAR(x[i], y[i], 1e-4 * std::max(1.0f, std::fabs(x[i]))) << "frame " << t << " value " << i;
    }
    ++compared;
  }
  // The loop would also end quietly if both kinds had no frame 0, so at least 116 of the 120
  // frames must have been compared.
  EXPECT_GE(compared, frames - 4);
}

}  // namespace
}  // namespace asdf_create_test
