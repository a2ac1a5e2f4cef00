// The single stacked feature and its tree code over scripted log energies, and the frame counts
// of the whole chain in settings whose rings were once too small.

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "front-end/features/feature_registry.h"
#include "front-end/features/front_end_feature.h"
#include "scripted_input.h"
#include "support/capture.h"
#include "support/front_end_files.h"
#include "utilities/timers.h"

namespace chain_test {
namespace {

// Each channel adds 0 to 12 to the base. With 12 channels a quiet frame sums to between 60 and 204
// and a loud one to between 420 and 564, on either side of the 300 that makes a frame high.
std::vector<std::vector<float>> speech(int frames, int channels, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> level(0, 60);
  std::vector<std::vector<float>> rows;
  for (int k = 0; k < frames; ++k) {
    // Quiet and loud stretches, so that the lookahead both waits and stops.
    const float base = (k / 15) % 2 == 0 ? 5.0f : 35.0f;
    std::vector<float> row;
    for (int c = 0; c < channels; ++c) row.push_back(base + level(generator) * 0.2f);
    rows.push_back(row);
  }
  return rows;
}

TEST_F(ChainTest, ThirtyNineValuesInTheirLayout) {
  for (bool c0 : {false, true}) {
    script().rows = speech(40, 12, 3);
    release(40);
    ASSERT_NE(make({{"fe.la.C0", c0 ? "TRUE" : "FALSE"}, {"fe.la.Fail", "FALSE"}}, 12), nullptr);
    const int single = front_end_->get_feature_index("frame_single_feature", 1, 0);
    ASSERT_GE(single, 0);
    ASSERT_EQ(front_end_->length(single), 39);
    // The order of the names is the order of the blocks. fe.la.C0 swaps the energy at value 36 and
    // leaves the others as they are.
    const char *names[] = {"frame_cepstrum", "frame_delta_cepstrum", "frame_delta_delta_cepstrum",
                           c0 ? "frame_lookahead_cepstral_energy" : "frame_cepstral_energy",
                           "frame_delta_cepstral_energy", "frame_delta_delta_cepstral_energy"};
    // Three blocks of 12 cepstral values come first, then three single energies: 3 * 12 + 3 = 39.
    const int starts[] = {0, 12, 24, 36, 37, 38};
    // With both distances at 2 a stacked frame needs four later input frames, two for each delta
    // stage. 40 rows thus allow 36 frames, and 30 stay well inside that.
    for (int t = 0; t < 30; ++t) {
      const float *v = front_end_->get_frame(single, t);
      ASSERT_NE(v, nullptr) << t;
      for (int k = 0; k < 6; ++k) {
        const int index = front_end_->get_feature_index(names[k], 1, 0);
        const float *component = front_end_->get_frame(index, t);
        ASSERT_NE(component, nullptr) << names[k] << " " << t;
        for (int i = 0; i < front_end_->length(index); ++i) EXPECT_EQ(v[starts[k] + i], component[i]) << names[k];
      }
      // The delta energy is that of the plain energy in both cases.
      const int plain = front_end_->get_feature_index("frame_unnormalized_cepstral_energy", 1, 0);
      EXPECT_EQ(front_end_->get_frame(plain, t)[0], [&] {
        double sum = 0;
        for (float x : script().rows[static_cast<std::size_t>(t)]) sum += x;
        return static_cast<float>(sum);
      }());
    }
  }
}

// The fields are strings because they go into the settings unchanged; the distances are turned
// into numbers once, for the expected count.
struct Variant {
  std::string d, dd, cep, c0, max_la, as_much, rasta;
};

std::string describe(const Variant &v) {
  return "D " + v.d + " DD " + v.dd + " Cep " + v.cep + " C0 " + v.c0 + " MaxLa " + v.max_la + " AsMuch " + v.as_much +
         " Rasta " + v.rasta;
}

// Frames fed one at a time, the single feature drained as a recognizer would, then the end of
// data: every frame that the deltas allow comes out.
TEST_F(ChainTest, EveryFrameComesOutInEverySetting) {
  std::vector<Variant> variants;
  // The distances include 0, where a delta still reads one frame ahead, an odd pair, and pairs
  // with either stage the longer one. Each is combined with both ways of normalising the cepstrum
  // and the energy.
  for (const auto &[d, dd] : std::vector<std::pair<std::string, std::string>>{
           {"2", "2"}, {"2", "6"}, {"4", "4"}, {"0", "0"}, {"1", "3"}, {"6", "2"}}) {
    for (const auto &[cep, c0] : std::vector<std::pair<std::string, std::string>>{
             {"FALSE", "FALSE"}, {"TRUE", "FALSE"}, {"FALSE", "TRUE"}, {"TRUE", "TRUE"}}) {
      variants.push_back({d, dd, cep, c0, "75", "FALSE", "FALSE"});
    }
  }
  // These add what the grid leaves out: short lookahead limits, AsMuch, and RASTA together with
  // them.
  variants.push_back({"2", "6", "TRUE", "FALSE", "5", "FALSE", "FALSE"});
  variants.push_back({"2", "2", "FALSE", "TRUE", "30", "TRUE", "FALSE"});
  variants.push_back({"2", "6", "TRUE", "TRUE", "75", "TRUE", "TRUE"});
  variants.push_back({"4", "2", "FALSE", "TRUE", "1", "FALSE", "TRUE"});
  const int frames = 160;
  for (const Variant &v : variants) {
    script().rows = speech(frames, 8, 21);
    // The script is shared by all variants of this test, so the count left at 160 by the one
    // before must go back to 0.
    release(0);
    ASSERT_NE(make({{"fe.DeltaCepstrumFrameDifference", v.d},
                    {"fe.DeltaDeltaCepstrumFrameDifference", v.dd},
                    {"fe.la.Cep", v.cep},
                    {"fe.la.C0", v.c0},
                    {"fe.la.MaxLa", v.max_la},
                    {"fe.la.AsMuch", v.as_much},
                    {"fe.RastaFilt", v.rasta}},
                   8),
              nullptr);
    const int single = front_end_->get_feature_index("frame_single_feature", 1, 0);
    ASSERT_GE(single, 0) << describe(v);
    // Serves both as the number of frames delivered and as the index of the next one to ask for,
    // so a frame that is held back is asked for again after the next release.
    int delivered = 0;
    for (int released = 1; released <= frames; ++released) {
      release(released);
      while (front_end_->get_frame(single, delivered) != nullptr) ++delivered;
    }
    // The lookahead may still hold frames back after the last release. The end of data lets it
    // settle them with what it has.
    front_end_->set_end_of_data();
    while (front_end_->get_frame(single, delivered) != nullptr) ++delivered;
    const int h = std::stoi(v.d) / 2, hh = std::stoi(v.dd) / 2;
    // Each delta stage costs its half distance plus one frame at the end, and the end of data does
    // not bring those back. For distances 2 and 6 that is 160 - 2 - 4 = 154.
    EXPECT_EQ(delivered, frames - (h + 1) - (hh + 1)) << describe(v);
  }
}

// ---- The tree code ------------------------------------------------------------------------------

TEST_F(ChainTest, TreeCodeOfEachFrame) {
  // Split on the energy (value 36): at or above -20 the second child, leaf 9; below, a second
  // split on the first cepstral value at 30 into leaves 4 and 5.
  std::vector<float> energy(39, 0.0f), first(39, 0.0f);
  // A split is a weight for each of the 39 values and an offset. A single weight of 1 makes it a
  // plain threshold on one value.
  energy[36] = 1;
  first[0] = 1;
  mivra_test::TreeFileWriter writer(39);
  // The nodes are written parent first, then the first child with all that is below it, then the
  // second. Leaves 4 and 5 thus belong to the inner split and 9 to the root.
  writer.Internal(energy, 20).Internal(first, -30).Leaf(4).Leaf(5).Leaf(9);
  const std::string path = dir_.File("sf.tree");
  writer.WriteFile(path);
  script().rows = speech(40, 12, 8);
  release(40);
  ASSERT_NE(make({{"fe.SingleFeatureBinaryTreeFilename", path}, {"fe.la.Fail", "FALSE"}}, 12), nullptr);
  const int code = front_end_->get_feature_index("frame_btvq_single_feature", 1, 0);
  const int single = front_end_->get_feature_index("frame_single_feature", 2, 0);
  ASSERT_GE(code, 0);
  EXPECT_EQ(front_end_->length(code), 1);
  EXPECT_EQ(front_end_->count_leaves(code), 3);
  EXPECT_EQ(front_end_->get_checksum(code), static_cast<int>(perform_hash_on_file(path.c_str())));
  std::set<int> seen;
  for (int t = 0; t < 30; ++t) {
    const float *c = front_end_->get_frame(code, t);
    ASSERT_NE(c, nullptr);
    const float *v = front_end_->get_frame(single, t);
    // The same walk by hand: an energy of -25 gives -5 and goes to the inner split, where a first
    // value of 31 gives 1 and ends in leaf 5. A sum of exactly 0 goes to the second child.
    const int expected = v[36] + 20 >= 0 ? 9 : (v[0] - 30 >= 0 ? 5 : 4);
    // The code is stored in the frame as an integer, so it is read through frame_int and not as a
    // float.
    EXPECT_EQ(FrontEndFeature::frame_int(c, 0), expected) << t;
    seen.insert(expected);
  }
  // Guards the test itself: if all frames fell into one leaf, the comparisons would say little
  // about the splits.
  EXPECT_GE(seen.size(), 2u);
}

TEST_F(ChainTest, TreesMustFitTheSingleFeature) {
  mivra_test::TreeFileWriter leaf(39);
  // A tree whose root is already a leaf has no split to evaluate, so each frame gets the code 6.
  leaf.Leaf(6);
  const std::string one_leaf = dir_.File("leaf.tree");
  leaf.WriteFile(one_leaf);
  mivra_test::TreeFileWriter small(12);
  small.Leaf(0);
  const std::string wrong = dir_.File("small.tree");
  small.WriteFile(wrong);

  script().rows = speech(10, 12, 1);
  release(10);
  ASSERT_NE(make({{"fe.SingleFeatureBinaryTreeFilename", one_leaf}, {"fe.la.Fail", "FALSE"}}, 12), nullptr);
  const int code = front_end_->get_feature_index("frame_btvq_single_feature", 1, 0);
  EXPECT_EQ(front_end_->count_leaves(code), 1);
  for (int t = 0; t < 4; ++t) EXPECT_EQ(FrontEndFeature::frame_int(front_end_->get_frame(code, t), 0), 6);

  // The front end is made even with the tree for 12 values. The sizes are compared when the code
  // feature is looked up, which then gives -1 and names the file and both sizes.
  ASSERT_NE(make({{"fe.SingleFeatureBinaryTreeFilename", wrong}}, 12), nullptr);
  mivra_test::OutputCapture capture;
  EXPECT_EQ(front_end_->get_feature_index("frame_btvq_single_feature", 1, 0), -1);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(),
            (std::vector<std::string>{"NON-FATAL ERROR: FrontEndBTVQSingleFeature: the binary tree \"" + wrong +
                                      "\" is made for vectors of 12 values, the single feature has 39"}));
}

}  // namespace
}  // namespace chain_test
