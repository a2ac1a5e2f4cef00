// The structures that creation gives a record, by the settings of its control file and
// configuration, and the ways creation fails.

#include <algorithm>
#include <map>

#include "create_fixture.h"
#include "front-end/record/asdf_lookahead.h"
#include "front-end/dsp/f_vector.h"
#include "support/be_writer.h"
#include "utilities/string_utils.h"

namespace asdf_create_test {
namespace {

// Creates records from control files and configurations and checks what comes out: the list of
// structures with their order, lengths and ring sizes, the fast slots, the messages and the
// filterbank energies, as well as the cases where no record results. The expected list is built
// from the same parameters that go into the control file and the configuration, then compared
// entry by entry with the record's name list. Small files for windows and matrices are written
// first, because the control files refer to them by path. Apart from the test of the energies, no
// samples are queued.
struct Expected {
  std::string name;
  int length;
  int value_type;
};

constexpr int FL = CS_FLOAT_VALUES;
constexpr int IN = CS_I32_VALUES;

// The structures of a record with K cepstra, F channels and window W, in creation order.
std::vector<Expected> expected_structures(int W, int F, int K, bool cepstral_la, bool energy_la, int D,
                                          const int rows[3]) {
  // The position in this vector matters: the test compares entry i with item i of the record's
  // name list, so a new structure has to be entered at the place where creation adds it. With a
  // window of 256 the spectrum has 128 values.
  std::vector<Expected> out = {
      {"frame_waveform_portion", W, FL},
      {"frame_spectrum", W / 2, FL},
      {"frame_log_energy", 1, FL},
      {"frame_filterbank_log_energy", F, FL},
      {"frame_filterbank_energy", F, FL},
      {"frame_rasta_filterbank_log_energy", F, FL},
      {"frame_vq_cep", 1, IN},
      {"frame_vq_dcep", 1, IN},
      {"frame_vq_ddcep", 1, IN},
      {"frame_vq_single_feature", 1, IN},
      {"frame_btvq_cep", 1, IN},
      {"frame_btvq_dcep", 1, IN},
      {"frame_btvq_ddcep", 1, IN},
      {"frame_btvq_single_feature", 1, IN},
      {"frame_vq_egy", 1, IN},
      {"frame_vq_degy", 1, IN},
      {"frame_vq_ddegy", 1, IN},
      {"frame_cepstrum", K, FL},
  };
  // Optional structures sit in the middle of the list, not at its end. This one comes directly
  // after frame_cepstrum and moves all later entries up by one.
  if (cepstral_la) out.push_back({"frame_lookahead_average_cepstrum", K, FL});
  for (const Expected &e : std::vector<Expected>{{"frame_unnormalized_cepstrum", K, FL},
                                                 {"frame_delta_cepstrum", K, FL},
                                                 {"frame_delta_delta_cepstrum", K, FL},
                                                 {"frame_augmented_cepstrum", K + 1, FL},
                                                 {"frame_normalized_augmented_cepstrum", K + 1, FL},
                                                 {"frame_unnormalized_cepstral_energy", 1, FL},
                                                 {"frame_delta_cepstral_energy", 1, FL},
                                                 {"frame_delta_delta_cepstral_energy", 1, FL},
                                                 {"frame_rasta_cepstral_energy", 1, FL},
                                                 {"frame_normalized_cepstral_energy", 1, FL},
                                                 {"frame_cepstral_energy", 1, FL}}) {
    out.push_back(e);
  }
  // With both lookaheads this is the second insertion, so the entries from "energy" on are two
  // places further than in a plain record.
  if (energy_la) out.push_back({"frame_lookahead_max_cepstral_energy", 1, FL});
  // With K = 4 the single feature has 3 * 5 = 15 values, three frames of it have 45, and three
  // frames of the cepstrum have 12.
  for (const Expected &e : std::vector<Expected>{{"energy", 1, FL},
                                                 {"waveform_cepstral_mean", K, FL},
                                                 {"frame_single_feature", 3 * (K + 1), FL},
                                                 {"frame_energy_feature", 3, FL},
                                                 {"three_frame_cepstrum", 3 * K, FL},
                                                 {"three_frame_single_feature", 9 * (K + 1), FL}}) {
    out.push_back(e);
  }
  // A row count of 0 stands for a matrix that is not configured, which leaves its structure out.
  // The row count is also the length of the transformed feature, so a matrix of 6 rows gives 6
  // values.
  if (rows[0] > 0) out.push_back({"three_frame_transformed_feature", rows[0], FL});
  if (rows[1] > 0) out.push_back({"frame_transformed_feature", rows[1], FL});
  // Depends on the window size alone, not on the third matrix. D = 2 takes two frames on either
  // side: (2 * 2 + 1) * (4 + 1) = 25 values.
  if (D != 0) out.push_back({"multi_frame_cepstrum", (2 * D + 1) * (K + 1), FL});
  if (rows[2] > 0) out.push_back({"multi_frame_transformed_feature", rows[2], FL});
  return out;
}

class StructuresTest : public CreateTest {
 protected:
  // Writes one matrix file and returns its path: a short header with the two dimensions, then rows
  // * columns floats. The values just cycle from 0 to 0.6, as the tests here look at the shape and
  // not at results.
  std::string matrices(const std::string &name, int rows, int columns) {
    mivra_test::BeWriter writer;
    writer.Bytes("3622\n").I32(1).I32(rows).I32(columns);
    for (int i = 0; i < rows * columns; ++i) writer.F32(static_cast<float>(i % 7) * 0.1f);
    const std::string path = dir_.File(name);
    writer.WriteFile(path);
    return path;
  }
};

TEST_F(StructuresTest, EveryStructureInOrderWithItsLengthTypeAndRing) {
  const int K = 4, F = 8;
  struct Case {
    std::string label;
    Settings settings;
    std::string extra;  // control-file entries
    int window;
    bool cepstral_la, energy_la;
    int D;
    int rows[3];
    // The ring size expected of every structure in the record: 30 without lookahead, 105 with a
    // lookahead that sets no maximum, and 30 + 40 = 70 when fe.la.MaxLa is 40.
    int ring;
  };
  // The columns match the length of the feature that the matrix is meant for: 45 for three frames
  // of the single feature, 15 for one frame, and 25 for the window of five augmented cepstra. The
  // row counts 6, 5 and 7 differ, so that a mix-up of the matrices shows in the lengths.
  const std::string d1 = matrices("d1.bin", 6, 9 * (K + 1));
  const std::string d2 = matrices("d2.bin", 5, 3 * (K + 1));
  const std::string d3 = matrices("d3.bin", 7, 5 * (K + 1));
  const std::vector<Case> cases = {
      {"plain", {}, "", 256, false, false, 0, {0, 0, 0}, 30},
      {"both lookaheads", {{"fe.la.C0", "TRUE"}, {"fe.la.Cep", "TRUE"}}, "", 256, true, true, 0, {0, 0, 0}, 105},
      {"cepstral lookahead, shorter", {{"fe.la.Cep", "TRUE"}, {"fe.la.MaxLa", "40"}}, "", 256, true, false, 0,
       {0, 0, 0}, 70},
      {"energy lookahead", {{"fe.la.C0", "TRUE"}}, "", 256, false, true, 0, {0, 0, 0}, 105},
      {"discriminants and a window of 2",
       {},
       "discriminant_window_size int 2\nlinear_discriminants_filename string " + d1 +
           "\nlinear_discriminants_2_filename string " + d2 + "\nlinear_discriminants_3_filename string " + d3 +
           "\n",
       256,
       false,
       false,
       2,
       {6, 5, 7},
       30},
      {"only the second matrix", {}, "linear_discriminants_2_filename string " + d2 + "\n", 256, false, false, 0,
       {0, 5, 0}, 30},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    // The label goes into the file name, so that every case has a control file of its own.
    ASDF *record = create(standard_entries(256, 80, F, K) + c.extra, c.settings, nullptr, c.label + ".ctl");
    ASSERT_NE(record, nullptr);
    const std::vector<Expected> expected =
        expected_structures(c.window, F, K, c.cepstral_la, c.energy_la, c.D, c.rows);
    // Has to stop the case on a mismatch, because the loop below indexes the record's list by the
    // expected entries.
    ASSERT_EQ(record->name_list->count, static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const Expected &e = expected[i];
      EXPECT_STREQ(static_cast<const char *>(record->name_list->items[i]), e.name.c_str()) << i;
      // The name list and the lookup by name are checked against each other: a name in the list
      // must also lead to a structure.
      COMPUTE_STRUCT *cs = find_compute_structure(record, e.name.c_str());
      ASSERT_NE(cs, nullptr) << e.name;
      EXPECT_EQ(cs->length, e.length) << e.name;
      EXPECT_EQ(cs->value_type, e.value_type) << e.name;
      EXPECT_EQ(cs->ring_size, c.ring) << e.name;
      // Nothing has been computed yet, as creation alone queues no samples.
      EXPECT_EQ(cs->count, 0) << e.name;
    }
    EXPECT_EQ(AsdfRingSize(record), c.ring);
    // Either kind of lookahead is enough for the record to have the lookahead object; with neither
    // the pointer is null.
    EXPECT_EQ(record->lookahead != nullptr, c.cepstral_la || c.energy_la);
  }
}

TEST_F(StructuresTest, FastSlotsHoldTheirNamedStructures) {
  ASDF *record = create(standard_entries(), {});
  ASSERT_NE(record, nullptr);
  // The slots that creation must fill. One that is not listed has to be null, so a slot that is
  // newly filled needs an entry here.
  const std::map<int, std::string> slots = {
      {FAST_CEPSTRUM, "frame_cepstrum"},
      {FAST_DELTA_CEPSTRAL_ENERGY, "frame_delta_cepstral_energy"},
      {FAST_DELTA_DELTA_CEPSTRAL_ENERGY, "frame_delta_delta_cepstral_energy"},
      {FAST_DELTA_CEPSTRUM, "frame_delta_cepstrum"},
      {FAST_DELTA_DELTA_CEPSTRUM, "frame_delta_delta_cepstrum"},
      {FAST_FILTERBANK_ENERGY, "frame_filterbank_energy"},
      {FAST_FILTERBANK_LOG_ENERGY, "frame_filterbank_log_energy"},
      {FAST_NORMALIZED_CEPSTRAL_ENERGY, "frame_normalized_cepstral_energy"},
      {FAST_RASTA_CEPSTRAL_ENERGY, "frame_rasta_cepstral_energy"},
      {FAST_RASTA_FILTERBANK_LOG_ENERGY, "frame_rasta_filterbank_log_energy"},
      {FAST_SINGLE_FEATURE, "frame_single_feature"},
      {FAST_UNNORMALIZED_CEPSTRAL_ENERGY, "frame_unnormalized_cepstral_energy"},
      {FAST_WAVEFORM_PORTION, "frame_waveform_portion"},
      {FAST_SPECTRUM, "frame_spectrum"},
  };
  // Walks over all slots and not over the map, or a slot that was filled without being expected
  // would go unnoticed.
  for (int slot = 0; slot < FAST_SLOT_COUNT; ++slot) {
    const auto it = slots.find(slot);
    if (it == slots.end()) {
      EXPECT_EQ(record->fast.slot[slot], nullptr) << slot;
    } else {
      // Compares pointers: the slot must refer to the very structure that the lookup by name
      // finds, not to an equal one.
      EXPECT_EQ(record->fast.slot[slot], find_compute_structure(record, it->second.c_str())) << it->second;
    }
  }
}

TEST_F(StructuresTest, MessagesOfCreation) {
  struct Case {
    Settings settings;
    int window;
    Lines lines;  // in this order among what creation writes
    Lines absent;
  };
  // Without fe.fbank.Offset the offset is still reported, as zero.
  const Lines offset_zero = {"INFO: AsdfInitializeConfiguration: Filterbank offset = 0.000000"};
  const std::string not_power = "WARNING: allocate_compute_structures: window size is not a power of 2";
  const std::vector<Case> cases = {
      {{}, 256, offset_zero, {not_power}},
      {{{"fe.fbank.Offset", "2.5"}}, 256, {"INFO: AsdfInitializeConfiguration: Filterbank offset = 2.500000"}, {}},
      // A window one longer than the FFT is allowed, and not a power of 2.
      {{}, 257, {offset_zero[0], not_power}, {}},
  };
  for (const Case &c : cases) {
    Lines err;
    // Windows are pooled by file name: one name per window.
    std::string window_name = std::to_string(c.window);
    window_name.append(".txt");
    const std::string window = dir_.Write(window_name, mivra_test::VectorFileText(asdf_test::hamming(c.window)));
    // The entry follows the standard ones; the check of the window's length at the end of the loop
    // shows that this window is the one in use.
    std::string control = standard_entries() + "window_filename string " + window + "\n";
    ASDF *record = create(control, c.settings, &err, "msg.ctl");
    ASSERT_NE(record, nullptr) << ::testing::PrintToString(err);
    // The search for each line starts where the one before was found, which checks the order while
    // letting other messages stand in between.
    auto at = err.begin();
    for (const std::string &line : c.lines) {
      at = std::find(at, err.end(), line);
      ASSERT_NE(at, err.end()) << line << "\n" << ::testing::PrintToString(err);
      // Finding a line says nothing about repeats, so the count makes sure that it was written
      // once.
      EXPECT_EQ(std::count(err.begin(), err.end(), line), 1) << line;
    }
    for (const std::string &line : c.absent) EXPECT_EQ(std::count(err.begin(), err.end(), line), 0) << line;
    EXPECT_EQ(record->attributes.window->length, c.window);
  }
}

TEST_F(StructuresTest, FilterbankOffsetAndFirstPassFilterbankReachTheEnergies) {
  const int F = 8;
  std::vector<short> samples;
  // One window of 256 and three advances of 80 give the four frames, 0 to 3, that are compared
  // below.
  for (int i = 0; i < 256 + 80 * 3; ++i) samples.push_back(static_cast<short>(2000 * std::sin(i * 0.3) + 100));
  // The control file's filterbank with an offset, then the zero first-pass set with the same offset.
  ASDF *plain = create(standard_entries(), {{"fe.fbank.Offset", "3"}}, nullptr, "a.ctl");
  Lines err;
  ASDF *first_pass =
      create(standard_entries(), {{"fe.fbank.Offset", "3"}, {"fe.UseFirstPassVtnScore", "TRUE"}}, &err, "b.ctl");
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(first_pass, nullptr);
  EXPECT_EQ(std::count(err.begin(), err.end(),
                       "INFO: AsdfInitializeConfiguration: Using vocal tract score from first pass"),
            1);
  const VECTOR_OF_OFFSET_F_VECTORS *set = first_pass->attributes.first_pass_filterbank;
  ASSERT_NE(set, nullptr);
  // One entry per channel, so the first-pass set has the same size as the filterbank of the
  // control file.
  ASSERT_EQ(set->length, F);
  EXPECT_EQ(plain->attributes.first_pass_filterbank, nullptr);
  queue(plain, samples);
  queue(first_pass, samples);
  ASDF *no_offset = create(standard_entries(), {}, nullptr, "c.ctl");
  ASSERT_NE(no_offset, nullptr);
  queue(no_offset, samples);
  for (int t = 0; t < 4; ++t) {
    const F_VECTOR *with = read(plain, "frame_filterbank_energy", t);
    const F_VECTOR *without = read(no_offset, "frame_filterbank_energy", t);
    const F_VECTOR *zero = read(first_pass, "frame_filterbank_energy", t);
    ASSERT_NE(with, nullptr);
    ASSERT_NE(without, nullptr);
    ASSERT_NE(zero, nullptr);
    for (int c = 0; c < F; ++c) {
      // The offset is added to every channel. The sum is rounded, so the comparison allows the few
      // last places of EXPECT_FLOAT_EQ.
      EXPECT_FLOAT_EQ(with->values[c], without->values[c] + 3.0f) << t << " " << c;
      // A filterbank of zeros takes nothing from the spectrum, which leaves the offset itself: 0 +
      // 3 is exact, hence no tolerance.
      EXPECT_EQ(zero->values[c], 3.0f) << t << " " << c;
    }
  }
}

TEST_F(StructuresTest, WithoutAConfigurationTheControlFileAloneServes) {
  const std::string path = dir_.Write("fe.ctl", standard_entries());
  Lines err;
  // Calls create_from_path directly because create would build a configuration, even from empty
  // settings. The null pointer is reported as a non-fatal error and creation goes on.
  ASDF *record = create_from_path(path, nullptr, &err);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(std::count(err.begin(), err.end(), "NON-FATAL ERROR: AsdfInitializeConfiguration: Configuration is NULL!"),
            1);
  // Lookahead is asked for in the configuration, so without one there is none, and the ring has
  // the plain size of 30.
  EXPECT_EQ(record->lookahead, nullptr);
  EXPECT_EQ(AsdfRingSize(record), 30);
  EXPECT_NE(find_compute_structure(record, "frame_single_feature"), nullptr);
}

TEST_F(StructuresTest, CreationFailsWithoutLeavingARecord) {
  struct Case {
    std::string label;
    std::string control;
    Settings settings;
    // Empty when the case asks for nothing beyond the final line.
    std::string message;  // a line before the final one
  };
  // The first two cases fail through the control file. The other two have a sound control file and
  // fail through the configuration, which turns on vocal tract normalisation and names scales and
  // a feature but no mixtures.
  const std::vector<Case> cases = {
      {"a bad value", "fft_size int many\n", {}, ""},
      {"an unreadable window", "window_filename string " + dir_.File("none.txt") + "\n", {}, ""},
      {"vocal tract normalisation without its mixtures",
       standard_entries(),
       {{"fe.vtn", "TRUE"}, {"fe.la.C0", "TRUE"}, {"fe.la.Cep", "TRUE"}, {"fe.vtn.NumScales", "2"},
        {"fe.vtn.Scales", "0.9_1.1"}, {"fe.vtn.feature", "frame_cepstrum"}},
       "NON-FATAL ERROR: VTNInitializeConfiguration: fe.vtn.GaussianMixture is not set"},
      {"multi-pass vocal tract normalisation without its mixtures",
       standard_entries(),
       {{"fe.mpvtn", "TRUE"}, {"fe.la.C0", "TRUE"}, {"fe.la.Cep", "TRUE"}, {"fe.vtn.NumScales", "2"},
        {"fe.vtn.Scales", "0.9_1.1"}, {"fe.vtn.feature", "frame_cepstrum"}},
       "NON-FATAL ERROR: MPVTNInitializeConfiguration: fe.vtn.GaussianMixture is not set"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Lines err;
    // The same name can serve for all cases, as each creation has ended before the next file is
    // written.
    const std::string path = dir_.Write("bad.ctl", c.control);
    mivra_test::ConfigPtr config = configuration(c.settings);
    // On failure the result is null and nothing is added to created_, so TearDown has no record to
    // free for these cases.
    EXPECT_EQ(create_from_path(path, config.get(), &err), nullptr);
    ASSERT_FALSE(err.empty());
    // The final line is the same for every cause and names the control file; the cause itself,
    // where a case gives one, is looked for among all the lines.
    EXPECT_EQ(err.back(),
              "NON-FATAL ERROR: create_asdf_from_control_file: Could not create a front end from control file " + path);
    if (!c.message.empty()) {
      EXPECT_EQ(std::count(err.begin(), err.end(), c.message), 1);
    }
  }
  // A control file that does not exist: File gives a path and nothing is written there. The null
  // result is required, but no particular message.
  Lines err;
  mivra_test::ConfigPtr config = configuration({});
  EXPECT_EQ(create_from_path(dir_.File("missing.ctl"), config.get(), &err), nullptr);
}

}  // namespace
}  // namespace asdf_create_test
