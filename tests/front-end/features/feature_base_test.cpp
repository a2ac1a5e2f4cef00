// The table of named objects, the feature ring and its counters, and the registry's names.

#include "front-end/features/front_end_feature.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "front-end/features/feature_registry.h"
#include "support/capture.h"
#include "utilities/memory.h"

namespace {

using mivra_test::OutputCapture;

// A table owned by the test, freed with it.
struct LocalTable : NamedObjectTable {
  ~LocalTable() {
    // Frees just the array of pointers; the objects belong to the tests. It can still be null if
    // no object was ever entered.
    if (entries != nullptr) FREE(entries);
  }
};

TEST(NamedObjectTable, GrowsByHalfPlusOneFromEmpty) {
  LocalTable table;
  std::vector<std::string> names;
  // All names are made before the first object, so the vector no longer grows and the c_str()
  // pointers handed out below stay valid.
  for (int i = 0; i < 25; ++i) names.push_back("object_" + std::to_string(i));
  std::vector<std::unique_ptr<NamedObject>> objects;
  std::vector<int> capacities;
  for (const std::string &name : names) {
    objects.push_back(std::make_unique<NamedObject>(name.c_str(), &table));
    // Notes a capacity only when it differs from the last one, which leaves one entry for each
    // growth.
    if (capacities.empty() || capacities.back() != table.capacity) capacities.push_back(table.capacity);
  }
  // Each step is c + c / 2 + 1 in integers: 0 gives 1, 1 gives 2, 2 gives 4, 4 gives 7, and 17
  // gives 17 + 8 + 1 = 26, enough for 25 objects.
  EXPECT_EQ(capacities, (std::vector<int>{1, 2, 4, 7, 11, 17, 26}));
  EXPECT_EQ(table.count, 25);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(table.lookup(names[i].c_str()), objects[i].get()) << names[i];
  EXPECT_EQ(table.lookup("object_25"), nullptr);
  // A common beginning is not a match; the whole name has to agree.
  EXPECT_EQ(table.lookup("object_"), nullptr);
}

TEST(NamedObjectTable, SecondObjectOfANameReplacesTheFirstInPlace) {
  LocalTable table;
  NamedObject a("alpha", &table);
  NamedObject b("beta", &table);
  // A different pointer to equal text: names compare by content.
  const std::string alpha_again = "alpha";
  NamedObject a2(alpha_again.c_str(), &table);
  EXPECT_EQ(table.count, 2);
  // The newcomer takes over slot 0, so the count stays at 2 and beta keeps its place.
  EXPECT_EQ(table.entries[0], &a2);
  EXPECT_EQ(table.entries[1], &b);
  EXPECT_EQ(table.lookup("alpha"), &a2);
}

// A feature whose frame n holds the value n (or n as an integer), recording every compute call
// and failing at one chosen frame until told otherwise.
class SpyFeature : public FrontEndFeature {
 public:
  // Two values a frame, in a ring of the given number of frames. The tests pass a null front end,
  // which works because compute() ignores it.
  SpyFeature(int capacity, int integer = 0) : FrontEndFeature(integer, 4, 0, 0) { allocate(capacity, 2); }
  void *compute(FrontEnd *, int frame, void *out) override {
    // Recorded before the failure test, so a failed attempt shows up in the list too.
    computed.push_back(frame);
    if (frame == fail_at) return nullptr;
    if (integer_valued) {
      // The second value is the negated frame number, so a test can tell the two positions apart.
      // The copy writes integers without treating the buffer as an int array.
      const int values[2] = {frame, -frame};
      std::memcpy(out, values, sizeof values);
    } else {
      float *v = static_cast<float *>(out);
      v[0] = static_cast<float>(frame);
      v[1] = static_cast<float>(frame) + 0.5f;
    }
    return out;
  }
  std::vector<int> computed;
  int fail_at = -1;
};

float first_value(void *frame) { return static_cast<float *>(frame)[0]; }

TEST(FrontEndFeature, RingOfThreeKeepsTheLastThreeFramesAndComputesForward) {
  SpyFeature spy(3);
  // A jump to frame 9 computes all ten frames in order, although the ring can hold just 7, 8 and 9
  // at the end.
  ASSERT_NE(spy.get_frame(nullptr, 9), nullptr);
  EXPECT_EQ(spy.computed, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  spy.computed.clear();
  for (int frame : {7, 8, 9, 8}) {
    void *v = spy.get_frame(nullptr, frame);
    ASSERT_NE(v, nullptr) << frame;
    EXPECT_EQ(first_value(v), static_cast<float>(frame));
    EXPECT_EQ(static_cast<float *>(v)[1], frame + 0.5f);
  }
  // Frames still in the ring are handed out again in whatever order they are requested, with no
  // new compute call.
  EXPECT_TRUE(spy.computed.empty());
  // A frame that has left the ring gives null and is not computed again; a negative number is
  // treated the same way.
  EXPECT_EQ(spy.get_frame(nullptr, 6), nullptr);
  EXPECT_EQ(spy.get_frame(nullptr, 0), nullptr);
  EXPECT_EQ(spy.get_frame(nullptr, -1), nullptr);
  EXPECT_TRUE(spy.computed.empty());
  void *v11 = spy.get_frame(nullptr, 11);
  ASSERT_NE(v11, nullptr);
  EXPECT_EQ(first_value(v11), 11.0f);
  EXPECT_EQ(spy.computed, (std::vector<int>{10, 11}));
  // The counters after 12 frames in a ring of 3: four full turns.
  EXPECT_EQ(spy.first + spy.offset, 9);
  // first + offset is the number of the oldest frame held: 12 computed less 3 kept is 9, so the
  // ring now has 9, 10 and 11.
  EXPECT_EQ(spy.count, 3);
  EXPECT_EQ(spy.get_frame(nullptr, 8), nullptr);
  EXPECT_EQ(first_value(spy.get_frame(nullptr, 9)), 9.0f);
}

TEST(FrontEndFeature, FailedComputeKeepsEarlierFramesAndIsRetried) {
  SpyFeature spy(8);
  spy.fail_at = 5;
  // The run towards frame 7 stops at the failure: 5 is tried once, 6 and 7 not at all.
  EXPECT_EQ(spy.get_frame(nullptr, 7), nullptr);
  EXPECT_EQ(spy.computed, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  spy.computed.clear();
  for (int frame = 0; frame <= 4; ++frame) {
    void *v = spy.get_frame(nullptr, frame);
    ASSERT_NE(v, nullptr) << frame;
    EXPECT_EQ(first_value(v), static_cast<float>(frame));
  }
  EXPECT_TRUE(spy.computed.empty());
  spy.fail_at = -1;
  void *v7 = spy.get_frame(nullptr, 7);
  ASSERT_NE(v7, nullptr);
  EXPECT_EQ(first_value(v7), 7.0f);
  // The retry picks up at the frame that failed; 0 to 4 are not computed again.
  EXPECT_EQ(spy.computed, (std::vector<int>{5, 6, 7}));
}

TEST(FrontEndFeature, ResetStartsAgainAtFrameZero) {
  SpyFeature spy(2);
  ASSERT_NE(spy.get_frame(nullptr, 4), nullptr);
  spy.reset();
  spy.computed.clear();
  // Before the reset the ring of two held frames 3 and 4, so frame 1 would have been refused.
  EXPECT_EQ(first_value(spy.get_frame(nullptr, 1)), 1.0f);
  EXPECT_EQ(spy.computed, (std::vector<int>{0, 1}));
}

TEST(FrontEndFeature, CapacityZeroIsRaisedToOne) {
  SpyFeature spy(0);
  EXPECT_EQ(spy.capacity, 1);
  // Two values of four bytes each.
  EXPECT_EQ(spy.stride, 8);
  for (int frame = 0; frame < 4; ++frame) {
    void *v = spy.get_frame(nullptr, frame);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(first_value(v), static_cast<float>(frame));
  }
  // With a single slot each new frame overwrites the one before, so after frame 3 frame 2 is gone.
  EXPECT_EQ(spy.get_frame(nullptr, 2), nullptr);
}

TEST(FrontEndFeature, IntegerFramesAreReadWithoutPunning) {
  SpyFeature spy(2, 1);
  void *v = spy.get_frame(nullptr, 3);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(FrontEndFeature::frame_int(v, 0), 3);
  EXPECT_EQ(FrontEndFeature::frame_int(v, 1), -3);
}

TEST(FrontEndFeature, BaseChecksumAndLeafCountAreRefused) {
  SpyFeature spy(1);
  OutputCapture capture;
  EXPECT_EQ(spy.get_checksum(), 0);
  EXPECT_EQ(spy.count_leaves(), 0);
  // The capture has to end before its lines are read. Both calls return 0 and report a non-fatal
  // error, so the program goes on.
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(),
            (std::vector<std::string>{
                "NON-FATAL ERROR: FrontEndFeature::get_checksum: called for a feature that does not support checksums",
                "NON-FATAL ERROR: FrontEndFeature::count_leaves: called for a feature that does not support counting "
                "leaves"}));
  EXPECT_STREQ(spy.get_state().c_str(), "");
  // The base class accepts whatever state it is given and answers 1 for success.
  EXPECT_EQ(spy.set_state(String("anything")), 1);
}

TEST(FrontEndFeature, RingIsChargedToItsAccount) {
  SpyFeature spy(4);
  if (memory_accounting_enabled()) {
    EXPECT_STREQ(WhichMemoryAccount(spy.buffer), "FrontEndFrameBuffer");
  }
  // A second allocate() replaces the ring and its measures: three values of four bytes make a
  // stride of 12.
  spy.allocate(6, 3);
  EXPECT_EQ(spy.capacity, 6);
  EXPECT_EQ(spy.dimension, 3);
  EXPECT_EQ(spy.stride, 12);
  ASSERT_NE(spy.buffer, nullptr);
}

TEST(FeatureRegistry, HoldsTheTwentyFiveFeatureNames) {
  const char *expected[] = {
      "frame_waveform_portion", "frame_spectrum", "frame_filterbank_energy", "frame_filterbank_log_energy",
      "frame_rasta_filterbank_log_energy", "frame_cepstrum", "frame_unnormalized_cepstrum",
      "frame_unnormalized_cepstral_energy", "frame_cepstral_energy", "frame_rasta_cepstral_energy",
      "frame_lookahead_average_cepstrum", "frame_lookahead_cepstrum", "frame_lookahead_cepstral_energy",
      "frame_delta_cepstrum", "frame_delta_delta_cepstrum", "frame_delta_cepstral_energy",
      "frame_delta_delta_cepstral_energy", "frame_single_feature", "frame_btvq_single_feature", "frame_vq_cep",
      "frame_vq_dcep", "frame_vq_ddcep", "frame_vq_egy", "frame_vq_degy", "frame_vq_ddegy"};
  NamedObjectTable *registry = front_end_feature_registry();
  // The count equals the length of the list above, so together with the lookups below it also
  // rules out names that are not listed.
  EXPECT_EQ(registry->count, 25);
  for (const char *name : expected) {
    NamedObject *entry = registry->lookup(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_STREQ(entry->name, name);
    // The table stores plain NamedObject pointers; the cast shows that each entry really is a
    // feature type.
    EXPECT_NE(dynamic_cast<FrontEndFeatureType *>(entry), nullptr) << name;
  }
}

}  // namespace
