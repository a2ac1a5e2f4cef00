// Energy bins, flat and binary-tree VQ codes of the record-based front end, over scripted inputs
// and codebooks, trees and leaf mappings that the tests write.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "features_fixture.h"
#include "support/capture.h"
#include "support/nearest_codeword.h"

namespace asdf_features_test {
namespace {

using Frames = std::vector<std::vector<float>>;

// Bins one energy at a time. The record is reused from one energy to the next: bin() swaps the
// single scripted frame, and the source and the bin feature are added on the first call.
class EnergyBinTest : public FeaturesTest {
 protected:
  // Works on the record created last, so a test calls empty() first. Later calls on the same
  // record keep the compute function of the first one, so a record serves a single kind of bin.
  int bin(ComputeFunction f, FeFastSlot slot, float e) {
    scripts().clear();
    ASDF *record = records_.back();
    // The reset makes frame 0 be computed again. Without it the code of the previous energy could
    // be read back.
    reset_asdf(record);
    scripts()["energy_input"].frames = {{e}};
    if (record->fast.slot[slot] == nullptr) source(record, "energy_input", slot, {{e}});
    // insert() reports true just the first time a record is seen, which keeps the feature from
    // being added twice.
    if (with_bin_.insert(record).second) add(record, f, "bin", 1, -1, 30, CS_I32_VALUES);
    return index(record, "bin", 0);
  }
  std::set<ASDF *> with_bin_;
};

TEST_F(EnergyBinTest, DeltaEnergyBinsFloorFromTheBottomWithinTheBins) {
  // The bin is the floor of (e - bottom) / size, held within 0..9. For 7.9 that is 17.9 / 2 =
  // 8.95, bin 8, and 8 gives exactly 9. Energy -11 falls half a bin below the bottom and is raised
  // to 0, while 50 would be bin 30 and is lowered to 9.
  struct Case {
    float e;
    int bin;
  };
  // Bottom -10, size 2, 10 bins.
  const Case cases[] = {{-11, 0}, {-10, 0}, {-9.5f, 0}, {-8, 1}, {0, 5}, {7.9f, 8}, {8, 9}, {50, 9}};
  for (bool delta_delta : {false, true}) {
    SCOPED_TRACE(delta_delta ? "delta-delta" : "delta");
    ASDF *record = empty();
    FE_FAST_ATTRIB &a = record->attributes;
    // The other feature's settings differ, so reading the wrong ones shows.
    (delta_delta ? a.ddc0_denergy_bottom_value : a.dc0_denergy_bottom_value) = -10;
    (delta_delta ? a.ddc0_denergy_bin_size : a.dc0_denergy_bin_size) = 2;
    (delta_delta ? a.num_ddc0_denergy_bins : a.num_dc0_denergy_bins) = 10;
    (delta_delta ? a.dc0_denergy_bottom_value : a.ddc0_denergy_bottom_value) = 3;
    (delta_delta ? a.dc0_denergy_bin_size : a.ddc0_denergy_bin_size) = 0.5f;
    (delta_delta ? a.num_dc0_denergy_bins : a.num_ddc0_denergy_bins) = 4;
    // With the other feature's bottom of 3, size of 0.5 and 4 bins, energy 0 would land in bin 0
    // where 5 is expected.
    for (const Case &c : cases) {
      EXPECT_EQ(bin(delta_delta ? frame_compute_vq_ddegy : frame_compute_vq_degy,
                    delta_delta ? FAST_DELTA_DELTA_CEPSTRAL_ENERGY : FAST_DELTA_CEPSTRAL_ENERGY, c.e),
                c.bin)
          << c.e;
    }
  }
}

TEST_F(EnergyBinTest, EnergyBinsTruncateTheNormalizedEnergy) {
  ASDF *record = empty();
  record->attributes.c0_energy_bin_size = -4;  // normalised energies lie at or below 0
  record->attributes.num_c0_energy_bins = 5;
  // The bin is e divided by the negative size, truncated: -7.9 / -4 = 1.975 gives 1, and -19 / -4
  // = 4.75 gives 4. Energy -100 would be bin 25 and is held at the last one, 4; the positive
  // energy 2 gives -0.5 and ends in bin 0.
  const std::pair<float, int> cases[] = {{0, 0}, {-3.9f, 0}, {-4, 1}, {-7.9f, 1}, {-8, 2}, {-19, 4}, {-100, 4},
                                         {2, 0}};
  for (const auto &[e, expected] : cases) {
    EXPECT_EQ(bin(frame_compute_vq_egy, FAST_NORMALIZED_CEPSTRAL_ENERGY, e), expected) << e;
  }
  // A bin size of 0 from the control file gives bin 0 or the last bin, never an undefined one.
  record->attributes.c0_energy_bin_size = 0;
  // 0 / 0 is not a number, and converting that to an integer is undefined in C++, so the expected
  // bin 0 has to be chosen explicitly.
  EXPECT_EQ(bin(frame_compute_vq_egy, FAST_NORMALIZED_CEPSTRAL_ENERGY, 0), 0);
  // 3 / 0 is infinite and is held at the last of the five bins.
  EXPECT_EQ(bin(frame_compute_vq_egy, FAST_NORMALIZED_CEPSTRAL_ENERGY, 3), 4);
}

// The codebook of every case: five codewords of two values, weights (1, 4), a tree of three
// leaves (x0 < 0 and x1 < 0: leaf 0; x0 < 0 and x1 >= 0: leaf 1; x0 >= 0: leaf 2) and a mapping
// of each leaf to its candidates.
const std::vector<std::vector<float>> kCodewords = {{-5, -5}, {-1, -1}, {-5, 5}, {5, 0}, {1, 1}};
// Unequal weights, so the two values don't count alike in the distance.
const std::vector<float> kWeights = {1, 4};
// Row n lists the candidates of leaf n as codeword numbers, kept as floats because they are
// written with the same vector file writer as the codebook. Codeword 1 is listed under two leaves,
// and the last row is out of order.
const std::vector<std::vector<float>> kMapping = {{0, 1}, {2}, {3, 4, 1}};
// Each leaf is reached by at least two inputs. (-0.1, 0.2) falls in leaf 1, whose one candidate is
// (-5, 5), although (1, 1) is nearer in both values, so the flat code and the mapped tree code
// differ there.
const Frames kInputs = {{-0.5f, -3}, {-4, -4}, {-2, 2}, {-0.1f, 0.2f}, {0.5f, 0.5f}, {4, 1}, {0.6f, -1}};

// One row per quantiser. The same checks run on each, so what differs between them is confined to
// the key prefix, the feature names, the compute functions and the input slot.
struct QuantiserCase {
  const char *prefix;  // of the control-file keys
  const char *flat, *tree;
  ComputeFunction flat_compute, tree_compute;
  FeFastSlot input;
};

const QuantiserCase kQuantisers[] = {
    {"mel", "frame_vq_cep", "frame_btvq_cep", frame_compute_vq_cep, frame_compute_btvq_cep, FAST_CEPSTRUM},
    {"delta_mel", "frame_vq_dcep", "frame_btvq_dcep", frame_compute_vq_dcep, frame_compute_btvq_dcep,
     FAST_DELTA_CEPSTRUM},
    {"delta_delta_mel", "frame_vq_ddcep", "frame_btvq_ddcep", frame_compute_vq_ddcep, frame_compute_btvq_ddcep,
     FAST_DELTA_DELTA_CEPSTRUM},
    {"single_feature", "frame_vq_single_feature", "frame_btvq_single_feature", frame_compute_vq_single_feature,
     frame_compute_btvq_single_feature, FAST_SINGLE_FEATURE},
};

class QuantiserTest : public FeaturesTest {
 protected:
  std::string tree_file() {
    const std::string path = dir_.File("tree.bin");
    // Nodes are written parent first, then the side below 0, then the other side: the second
    // internal node with leaves 0 and 1 is the x0 < 0 branch, and leaf 2 is the x0 >= 0 branch.
    mivra_test::TreeFileWriter(2).Internal({1, 0}, 0).Internal({0, 1}, 0).Leaf(0).Leaf(1).Leaf(2).WriteFile(path);
    return path;
  }
  // The control text of one quantiser's files; the mapping only when given.
  std::string entries(const QuantiserCase &q, const std::vector<std::vector<float>> *mapping) {
    const std::string weights = dir_.Write("w.txt", mivra_test::VectorFileText(kWeights));
    const std::string codebook = dir_.Write("cb.txt", mivra_test::VectorOfVectorsFileText(kCodewords));
    const std::string p = q.prefix;
    std::string text = p + "_vq_weight_vector_filename string " + weights + "\n" + p + "_codebook_filename string " +
                       codebook + "\n" + (p == "single_feature" ? p : p + "_binary_tree") + "_filename string " +
                       tree_file() + "\n";
    // 23 is the length of "single_feature_filename". After the replacement the tree key has the
    // same form as for the other prefixes.
    if (p == "single_feature") text.replace(text.rfind("single_feature_filename"), 23, "single_feature_binary_tree_filename");
    // Without a mapping key the tree feature gives the leaf number itself.
    if (mapping != nullptr) {
      text += p + "_binary_tree_to_flat_vq_mapping_filename string " +
              dir_.Write("map.txt", mivra_test::VectorOfVectorsFileText(*mapping)) + "\n";
    }
    return text;
  }
  ASDF *quantiser(const QuantiserCase &q, const std::vector<std::vector<float>> *mapping,
                  const Frames &inputs = kInputs) {
    scripts().clear();
    ASDF *record = load(entries(q, mapping), true, std::string(q.prefix) + ".ctl");
    EXPECT_NE(record, nullptr);
    // The EXPECT above doesn't leave the function, and a fatal assertion can't be used in one that
    // returns a value, so callers check the result for null.
    if (record == nullptr) return nullptr;
    source(record, "input", q.input, inputs);
    add(record, q.flat_compute, q.flat, 1, -1, 30, CS_I32_VALUES);
    add(record, q.tree_compute, q.tree, 1, -1, 30, CS_I32_VALUES);
    return record;
  }
};

// Restates the tree of tree_file() and must change along with it. Exactly 0 counts as the upper
// side, and x1 matters only when x0 is below 0: (0.6, -1) is leaf 2.
int leaf_of(const std::vector<float> &x) { return x[0] >= 0 ? 2 : x[1] >= 0 ? 1 : 0; }

TEST_F(QuantiserTest, FlatCodesAreTheNearestCodewordAndTreeCodesTheLeafOrItsNearestCandidate) {
  for (const QuantiserCase &q : kQuantisers) {
    for (bool mapped : {false, true}) {
      SCOPED_TRACE(std::string(q.prefix) + (mapped ? " with mapping" : ""));
      ASDF *record = quantiser(q, mapped ? &kMapping : nullptr);
      ASSERT_NE(record, nullptr);
      for (int t = 0; t < static_cast<int>(kInputs.size()); ++t) {
        const std::vector<float> &x = kInputs[static_cast<std::size_t>(t)];
        EXPECT_EQ(index(record, q.flat, t), mivra_test::NearestByDefinition(x.data(), kCodewords, kWeights)) << t;
        const int leaf = leaf_of(x);
        std::vector<int> candidates;
        for (float c : kMapping[static_cast<std::size_t>(leaf)]) candidates.push_back(static_cast<int>(c));
        // With a mapping the tree narrows the search to the leaf's candidates, so the result is a
        // codeword number; without one it is a leaf number.
        const int expected =
            mapped ? mivra_test::NearestByDefinition(x.data(), kCodewords, kWeights, candidates) : leaf;
        EXPECT_EQ(index(record, q.tree, t), expected) << t;
      }
    }
  }
}

TEST_F(QuantiserTest, AMappingThatNamesNoCodewordGivesNoCode) {
  // The codebook has codewords 0..4, so each mapping spoils leaf 1 in another way: one past the
  // end, negative, not whole, an empty list, or no entry at all.
  struct Case {
    std::vector<std::vector<float>> mapping;
    std::string message;
  };
  const Case cases[] = {
      {{{0}, {5}, {3}}, "leaf 1 maps to 5, not a codeword of the 5 of its codebook"},
      {{{0}, {-1}, {3}}, "leaf 1 maps to -1, not a codeword of the 5 of its codebook"},
      {{{0}, {1.5f}, {3}}, "leaf 1 maps to 1.5, not a codeword of the 5 of its codebook"},
      {{{0}, {}, {3}}, "leaf 1 maps to no codeword"},
      {{{0}}, "the leaf mapping has no entry for leaf 1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    ASDF *record = quantiser(kQuantisers[0], &c.mapping);
    ASSERT_NE(record, nullptr);
    // Frame 0 descends to leaf 0, which maps well; frame 2 to leaf 1.
    scripts()["input"].frames = {{-1, -1}, {-1, -2}, {-2, 2}};
    // Frame 1, (-1, -2), also reaches leaf 0. Its code is still given, so a bad entry matters only
    // when its own leaf is reached.
    EXPECT_EQ(index(record, "frame_btvq_cep", 1), 0);
    mivra_test::OutputCapture capture;
    // -1 stands for no code, which can't be mistaken for a codeword or leaf number since those
    // start at 0.
    EXPECT_EQ(index(record, "frame_btvq_cep", 2), -1);
    capture.Stop();
    EXPECT_EQ(capture.ErrLines(), std::vector<std::string>{"NON-FATAL ERROR: frame_compute_btvq_cep: " + c.message});
  }
}

TEST_F(QuantiserTest, MissingObjectsOrWrongDimensionsGiveNoCode) {
  ASDF *record = empty();
  // The record comes without a codebook or a tree, and the dimension is set by hand to match the
  // two-value input.
  record->attributes.cepstra = 2;
  source(record, "input", FAST_CEPSTRUM, {{1, 2}});
  add(record, frame_compute_vq_cep, "frame_vq_cep", 1, -1, 30, CS_I32_VALUES);
  add(record, frame_compute_btvq_cep, "frame_btvq_cep", 1, -1, 30, CS_I32_VALUES);
  mivra_test::OutputCapture capture;
  EXPECT_EQ(index(record, "frame_vq_cep", 0), -1);
  EXPECT_EQ(index(record, "frame_btvq_cep", 0), -1);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(),
            (std::vector<std::string>{
                "NON-FATAL ERROR: frame_compute_vq_cep: the front-end control file gives no mel codebook",
                "NON-FATAL ERROR: frame_compute_btvq_cep: the front-end control file gives no binary tree"}));

  // A three-value input for the two-value codebook and tree.
  ASDF *loaded = quantiser(kQuantisers[0], nullptr, {{1, 2, 3}});
  ASSERT_NE(loaded, nullptr);
  mivra_test::OutputCapture wide;
  // The tree is checked against the input's length before the descent, so the message names both
  // sizes.
  EXPECT_EQ(index(loaded, "frame_btvq_cep", 0), -1);
  wide.Stop();
  EXPECT_EQ(wide.ErrLines(),
            std::vector<std::string>{"NON-FATAL ERROR: frame_compute_btvq_cep: vector of 3 values for a tree of 2"});
  // A two-value input for a three-value codebook is never searched past its end.
  const std::string weights = dir_.Write("w3.txt", mivra_test::VectorFileText({1, 1, 1}));
  const std::string codebook = dir_.Write("cb3.txt", mivra_test::VectorOfVectorsFileText({{1, 2, 3}, {0, 0, 0}}));
  // This control text names a codebook and weights but no tree, as only the flat feature is read.
  ASDF *narrow = load("mel_vq_weight_vector_filename string " + weights + "\nmel_codebook_filename string " + codebook +
                      "\n", true, "narrow.ctl");
  ASSERT_NE(narrow, nullptr);
  source(narrow, "input", FAST_CEPSTRUM, {{1, 2}});
  add(narrow, frame_compute_vq_cep, "frame_vq_cep", 1, -1, 30, CS_I32_VALUES);
  mivra_test::OutputCapture short_input;
  // The length is compared at the first codeword, hence "codeword 0" in the message.
  EXPECT_EQ(index(narrow, "frame_vq_cep", 0), -1);
  short_input.Stop();
  EXPECT_EQ(short_input.ErrLines(),
            std::vector<std::string>{
                "NON-FATAL ERROR: frame_compute_vq_cep: codeword 0 of 3 values for a vector of 2 and 3 weights"});
}

}  // namespace
}  // namespace asdf_features_test
