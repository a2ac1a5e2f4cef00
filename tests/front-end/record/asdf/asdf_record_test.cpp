// The record: rings of compute structures, reads by name, the per-utterance reset, the raw sample
// queue and the record's getters.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asdf_fixture.h"
#include "front-end/record/asdf.h"
#include "front-end/record/asdf_sample_queue.h"
#include "support/capture.h"
#include "support/front_end_files.h"
#include "support/temp_dir.h"
#include "utilities/hash_table.h"
#include "utilities/lbuf.h"
#include "utilities/timers.h"

namespace asdf_test {
namespace {

using mivra_test::OutputCapture;

// A feature whose frame f is f * 10 + the utterance number, computable below `available`.
struct Spy {
  // Frames in the order they were computed. A refused frame is not recorded, so the list shows
  // exactly which calls produced a value.
  std::vector<int> computed;
  int available = 1000;
  // Goes into the units digit, which tells a value left over from before a reset from a fresh one.
  int utterance = 0;
};
// Global because the compute function gets only the record, the frame and the output. RecordTest's
// SetUp puts it back to its defaults, so that no test sees another's counts.
Spy spy;

// Fills the vector it is handed and returns it, or returns null for a frame that can't be had yet.
// Frame 3 of utterance 1 gives 31.
void *spy_compute(ASDF *, int frame, void *out) {
  if (frame >= spy.available) return nullptr;
  spy.computed.push_back(frame);
  auto *v = static_cast<F_VECTOR *>(out);
  v->values[0] = static_cast<float>(frame * 10 + spy.utterance);
  return v;
}

// A feature that hands back its values in a vector of its own.
F_VECTOR *foreign = nullptr;

// Ignores the ring's vector and writes each frame into the same foreign one, which the test must
// allocate before the first read.
void *foreign_compute(ASDF *, int frame, void *) {
  foreign->values[0] = static_cast<float>(frame);
  return foreign;
}

class RecordTest : public AsdfTest {
 protected:
  // The record is made without a control file, as the spy needs no attributes. The base SetUp runs
  // first to install the sleep hook.
  void SetUp() override {
    AsdfTest::SetUp();
    spy = Spy();
    record_ = create_asdf();
    records_.push_back(record_);
    cs_ = new_compute_struct(record_, spy_compute, kRing, "spy", CS_FLOAT_VALUES, 1);
    ASSERT_NE(cs_, nullptr);
  }
  float value(int frame) {
    const F_VECTOR *v = read(record_, "spy", frame);
    // A refused frame gives -1, which no spy value can equal, since frames and utterance numbers
    // start at 0.
    return v != nullptr ? v->values[0] : -1.0f;
  }
  ASDF *record_ = nullptr;
  COMPUTE_STRUCT *cs_ = nullptr;
};

TEST_F(RecordTest, RingOfThirtyServesRecentFramesAndRefusesOlderOnes) {
  // Reading in ascending order makes each read compute exactly one new frame, 41 in all for frames
  // 0 to 40.
  for (int f = 0; f <= 40; ++f) ASSERT_EQ(value(f), f * 10.0f) << f;
  EXPECT_EQ(spy.computed.size(), 41u);
  // Frames 11 to 40 are in the ring: no computation.
  EXPECT_EQ(value(11), 110.0f);
  EXPECT_EQ(value(40), 400.0f);
  EXPECT_EQ(spy.computed.size(), 41u);
  EXPECT_EQ(cs_->count, kRing);
  // The sum is the number of the oldest frame held: after frame 40 with thirty slots, 40 - 30 + 1
  // = 11.
  EXPECT_EQ(cs_->first + cs_->offset, 11);
  // Frame 10 has left the ring. The queue can't give its samples again, so it is refused rather
  // than computed afresh from later samples; the ring is left as it was.
  OutputCapture capture;
  EXPECT_EQ(read(record_, "spy", 10), nullptr);
  capture.Stop();
  EXPECT_EQ(spy.computed.size(), 41u);
  EXPECT_EQ(capture.ErrLines(),
            std::vector<std::string>{"@104 *** frame 10 of spy is older than its ring holds (frames 11 to 40)"});
  EXPECT_EQ(value(11), 110.0f);
  // The refusal must not block progress: the next new frame is still computed.
  EXPECT_EQ(value(41), 410.0f);
}

TEST_F(RecordTest, ResetComputesFrameZeroAgain) {
  ASSERT_EQ(value(0), 0.0f);
  ASSERT_EQ(value(1), 10.0f);
  spy.utterance = 1;
  reset_asdf(record_);
  // Frame 0 now gives 0 * 10 + 1. A value of 0 would mean that the ring still served the earlier
  // utterance.
  EXPECT_EQ(value(0), 1.0f);
  EXPECT_EQ(spy.computed, (std::vector<int>{0, 1, 0}));
}

TEST_F(RecordTest, AFrameThatCantBeComputedYetIsComputedLater) {
  spy.available = 3;
  // Asking for frame 5 computes frames 0, 1 and 2 on the way and stops at frame 3, the first one
  // refused.
  EXPECT_EQ(read(record_, "spy", 5), nullptr);
  // Frames before the failing one stay in the ring.
  EXPECT_EQ(spy.computed, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(value(2), 20.0f);
  spy.available = 10;
  EXPECT_EQ(value(5), 50.0f);
  // The second attempt goes on at frame 3. Starting over would list frames 0 to 2 twice.
  EXPECT_EQ(spy.computed, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(RecordTest, AFarJumpStillComputesEveryFrameInOrder) {
  OutputCapture capture;
  // The jump from an empty ring to frame 100 passes more frames than the ring holds. None may be
  // skipped, because a feature such as the waveform portion takes its samples off the queue frame
  // by frame.
  EXPECT_EQ(value(100), 1000.0f);
  capture.Stop();
  EXPECT_EQ(capture.OutLines(), std::vector<std::string>{"Wasteful call to compute_the_frames_within_a_circular_buffer()"});
  ASSERT_EQ(spy.computed.size(), 101u);
  for (int f = 0; f <= 100; ++f) EXPECT_EQ(spy.computed[static_cast<std::size_t>(f)], f);
  // The ring holds the last thirty, each in its own slot.
  for (int f = 71; f <= 100; ++f) EXPECT_EQ(value(f), f * 10.0f) << f;
  // The count is unchanged, so the thirty reads above came from the ring.
  EXPECT_EQ(spy.computed.size(), 101u);
}

TEST_F(RecordTest, AResultInAnotherVectorIsCopiedIntoTheRing) {
  foreign = alloc_f_vector(1);
  COMPUTE_STRUCT *cs = new_compute_struct(record_, foreign_compute, 3, "foreign", CS_FLOAT_VALUES, 1);
  ASSERT_NE(cs, nullptr);
  // The slot addresses are noted before the first read, so that a ring which took over the foreign
  // pointer would be noticed.
  void *slots[3] = {cs->ring[0], cs->ring[1], cs->ring[2]};
  const auto *zero = static_cast<const F_VECTOR *>(gsf_fast_read(record_, cs, 0));
  const auto *one = static_cast<const F_VECTOR *>(gsf_fast_read(record_, cs, 1));
  EXPECT_EQ(zero, slots[0]);
  EXPECT_EQ(one, slots[1]);
  // Both frames were written to the one foreign vector, which now holds 1. Frame 0 still reads 0
  // only because its value was copied before frame 1 was computed.
  EXPECT_EQ(zero->values[0], 0.0f);
  EXPECT_EQ(one->values[0], 1.0f);
  EXPECT_EQ(cs->ring[0], slots[0]);
  // The test owns this vector. The ring kept copies, so freeing it leaves the slots valid for the
  // teardown.
  free_f_vector(foreign);
  foreign = nullptr;
}

TEST_F(RecordTest, ReadsByNameReportWhatIsWrong) {
  struct Case {
    const char *name;
    int frame;
    std::vector<std::string> err;
  };
  const Case cases[] = {
      {"spy", -1, {"@103 *** calling gsf_read with an invalid frame_index -1"}},
      {"frame_nothing", 0,
       {"@102 Couldn't find compute_structure frame_nothing in ASDF", "@103.1 *** Unable to find frame_nothing in asdf"}},
  };
  // An unknown name gives two messages, one from the lookup and one from the read, and their order
  // is part of the check.
  for (const Case &c : cases) {
    OutputCapture capture;
    EXPECT_EQ(gsf_read(record_, c.name, c.frame), nullptr) << c.name;
    capture.Stop();
    EXPECT_EQ(capture.ErrLines(), c.err) << c.name;
  }
  OutputCapture capture;
  // The fast read takes the structure itself and skips the lookup by name, so it has to cope with
  // a null one.
  EXPECT_EQ(gsf_fast_read(record_, nullptr, 0), nullptr);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), std::vector<std::string>{"gsf_fast_read has cs equal to NULL"});
}

TEST_F(RecordTest, ReadsGoThroughTheLastCreatedOrTheNameTable) {
  COMPUTE_STRUCT *other = new_compute_struct(record_, spy_compute, 5, "other", CS_FLOAT_VALUES, 1);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(record_->last_created, other);
  // The last created structure is now `other`, so finding `spy` shows that a mismatch there falls
  // back to the name table.
  EXPECT_EQ(find_compute_structure(record_, "spy"), cs_);
  EXPECT_EQ(value(3), 30.0f);
  // Reading frame 3 filled frames 0 to 3 of this structure and left the other one untouched.
  EXPECT_EQ(cs_->count, 4);
  EXPECT_EQ(other->count, 0);
  EXPECT_NE(gsf_read(record_, "other", 0), nullptr);
  EXPECT_EQ(other->count, 1);
  // Names are unique: a second structure of a name would be lost to the name table.
  OutputCapture capture;
  EXPECT_EQ(new_compute_struct(record_, spy_compute, 5, "spy", CS_FLOAT_VALUES, 1), nullptr);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), std::vector<std::string>{"compute structure spy exists already"});
}

TEST_F(RecordTest, ValueTypesGiveTheirVectors) {
  struct Case {
    int type;
    int tag;
  };
  for (const Case &c : {Case{CS_FLOAT_VALUES, F_VECTOR_TYPE}, Case{CS_I16_VALUES, I16_VECTOR_TYPE},
                        Case{CS_I32_VALUES, I32_VECTOR_TYPE}, Case{CS_I32_SECOND_VALUES, I32_VECTOR_SECOND_TYPE}}) {
    const std::string name = "typed" + std::to_string(c.type);
    // No frame of the typed structures is read, so the spy never writes floats into integer
    // vectors. Only the allocation is under test.
    COMPUTE_STRUCT *cs = new_compute_struct(record_, spy_compute, 3, name.c_str(), c.type, 7);
    ASSERT_NE(cs, nullptr);
    for (int i = 0; i < 3; ++i) {
      // The integer vectors are looked at through F_VECTOR too, which works as long as type,
      // length and name sit at the same place in each vector type.
      const auto *v = static_cast<const F_VECTOR *>(cs->ring[i]);
      EXPECT_EQ(v->type, c.tag);
      EXPECT_EQ(v->length, 7);
      EXPECT_STREQ(v->name, name.c_str());
    }
  }
  OutputCapture capture;
  // An unknown value type is reported, yet the structure is still created, without a ring. A read
  // of it must then return null and not touch the missing slots.
  COMPUTE_STRUCT *unknown = new_compute_struct(record_, spy_compute, 3, "unknown", 2, 7);
  capture.Stop();
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(capture.ErrLines(), std::vector<std::string>{"unknown type not implemented: 2"});
  EXPECT_EQ(unknown->ring, nullptr);
  EXPECT_EQ(gsf_fast_read(record_, unknown, 0), nullptr);
}

TEST_F(RecordTest, ResetNamesAVanishedStructure) {
  // A structure dropped from the name table (as the warp-scale binding does) is reported, not
  // touched.
  COMPUTE_STRUCT *other = new_compute_struct(record_, spy_compute, 5, "other", CS_FLOAT_VALUES, 1);
  ASSERT_NE(other, nullptr);
  // With the name bound to 0 the lookup finds no structure, while the reset still knows of the
  // feature.
  put_string_hash("other", 0, 1, record_->names);
  OutputCapture capture;
  reset_asdf(record_);
  capture.Stop();
  EXPECT_NE(capture.err().find("Compute method vanished for feature other; ignoring"), std::string::npos);
  // The test frees the structure itself, so free_asdf in the teardown must not reach it again.
  free_compute_struct(other);
}

TEST_F(AsdfTest, QueueServesOverlappingFramesAndNoPartialOne) {
  ASDF *record = load(standard_entries(256, 80));
  ASSERT_NE(record, nullptr);
  add_structures(record);
  std::vector<short> samples(255);
  // Each value tells its position in the stream, so a shifted frame shows at once.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<short>(i - 100);
  queue(record, samples);
  EXPECT_EQ(read(record, "frame_waveform_portion", 0), nullptr);
  // The failed read took nothing off the queue: all 255 samples of two bytes are still there, one
  // short of a window.
  EXPECT_EQ(lbuf_num_bytes(record->queue->lbuf), 2 * 255);
  queue(record, {155});
  const F_VECTOR *frame = read(record, "frame_waveform_portion", 0);
  ASSERT_NE(frame, nullptr);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(frame->values[i], static_cast<float>(i - 100)) << i;
  // A frame removes just the advance of 80 samples. The other 176 stay as the overlap with the
  // next frame.
  EXPECT_EQ(lbuf_num_bytes(record->queue->lbuf), 2 * (256 - 80));
  // Each further frame needs 80 more samples.
  std::vector<short> more(79, 7);
  // 176 + 79 = 255 samples, again one short.
  queue(record, more);
  EXPECT_EQ(read(record, "frame_waveform_portion", 1), nullptr);
  queue(record, {7});
  frame = read(record, "frame_waveform_portion", 1);
  ASSERT_NE(frame, nullptr);
  // Frame 1 starts at sample 80, whose value is 80 - 100 = -20. Its first 176 values are the
  // overlap, ending with sample 255, and the new samples begin at index 176.
  EXPECT_EQ(frame->values[0], -20.0f);
  EXPECT_EQ(frame->values[175], 155.0f);
  EXPECT_EQ(frame->values[176], 7.0f);
  // Emptying the queue keeps nothing for the next utterance.
  EXPECT_EQ(AsdfResetRawSampleQueue(record), 1);
  EXPECT_EQ(lbuf_num_bytes(record->queue->lbuf), 0);
}

TEST_F(AsdfTest, QueueOperationsRefuseMissingPiecesAndBadCounts) {
  OutputCapture capture;
  EXPECT_EQ(AsdfResetRawSampleQueue(nullptr), 0);
  EXPECT_EQ(AsdfAddSamples(nullptr, nullptr, 0), 0);
  ASDF *record = create_asdf();
  records_.push_back(record);
  const short one = 1;
  // A negative count and a null pointer with a positive count are refused alike, with the count in
  // the message.
  EXPECT_EQ(AsdfAddSamples(record, &one, -1), 0);
  EXPECT_EQ(AsdfAddSamples(record, nullptr, 3), 0);
  FeRawSampleQueueFree(record->queue);
  // Cleared after the free, so that the teardown doesn't free the queue a second time.
  record->queue = nullptr;
  EXPECT_EQ(AsdfAddSamples(record, &one, 1), 0);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "NON-FATAL ERROR: FeRawSampleQueueReset: NULL input ASDF.",
                                    "NON-FATAL ERROR: FeRawSampleQueueAddShorts: NULL input ASDF.",
                                    "NON-FATAL ERROR: FeRawSampleQueueAddShorts: Couldn't add -1 shorts to queue.",
                                    "NON-FATAL ERROR: FeRawSampleQueueAddShorts: Couldn't add 3 shorts to queue.",
                                    "NON-FATAL ERROR: FeRawSampleQueueAddShorts: NULL input raw sample queue.",
                                }));
}

TEST_F(AsdfTest, GettersNeedWhatTheControlFileLoaded) {
  mivra_test::TreeFileWriter tree(2);
  // Two inner nodes and three leaves, which is the leaf count expected below.
  tree.Internal({1.0f, 0.0f}, 0.0f).Leaf(0).Internal({0.0f, 1.0f}, 0.5f).Leaf(1).Leaf(2);
  const std::string tree_path = dir_.File("sf.tree");
  tree.WriteFile(tree_path);
  // The weights come before the codebook, as the loader demands.
  ASDF *record = load("sampling_rate int 16000\nsingle_feature_binary_tree_filename string " + tree_path +
                      "\nsingle_feature_vq_weight_vector_filename string " +
                      dir_.Write("w.txt", mivra_test::VectorFileText({1, 1})) +
                      "\nsingle_feature_codebook_filename string " +
                      dir_.Write("cb.txt", mivra_test::VectorOfVectorsFileText({{1, 2}, {3, 4}})) + "\n");
  ASSERT_NE(record, nullptr);
  int valid = 0;
  EXPECT_EQ(AsdfGetSamplingRate(record, &valid), 16000);
  EXPECT_EQ(valid, 1);
  int checksum = 0;
  ASSERT_EQ(AsdfGetChecksumForFeature(record, "single_feature_binary_tree", &checksum), 1);
  EXPECT_EQ(checksum, static_cast<int>(perform_hash_on_file(tree_path.c_str())));
  // Rules out that the two checksums agree merely because both are 0.
  EXPECT_NE(checksum, 0);
  int leaves = 0;
  ASSERT_EQ(AsdfGetNumLeavesForFeature(record, "single_feature_binary_tree", &leaves), 1);
  EXPECT_EQ(leaves, 3);
  ASSERT_EQ(AsdfGetNumLeavesForFeature(record, "single_feature_codebook", &leaves), 1);
  // For a codebook the getter counts codewords.
  EXPECT_EQ(leaves, 2);

  ASDF *empty = load("# nothing\n", true, "empty.ctl");
  ASSERT_NE(empty, nullptr);
  // A missing rate reads as 0, and the valid flag tells that it was not given.
  EXPECT_EQ(AsdfGetSamplingRate(empty, &valid), 0);
  EXPECT_EQ(valid, 0);
  OutputCapture capture;
  // A feature name that is unknown and a known one whose file was not loaded get the same message.
  EXPECT_EQ(AsdfGetChecksumForFeature(record, "foo", &checksum), 0);
  EXPECT_EQ(AsdfGetChecksumForFeature(empty, "single_feature_binary_tree", &checksum), 0);
  EXPECT_EQ(AsdfGetNumLeavesForFeature(empty, "single_feature_codebook", &leaves), 0);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "NON-FATAL ERROR: AsdfGetChecksumForFeature: Feature 'foo' not supported yet",
                                    "NON-FATAL ERROR: AsdfGetChecksumForFeature: Feature "
                                    "'single_feature_binary_tree' not supported yet",
                                    "NON-FATAL ERROR: AsdfGetNumLeavesForFeature: Feature "
                                    "'single_feature_codebook' not supported yet",
                                }));
}

}  // namespace
}  // namespace asdf_test
