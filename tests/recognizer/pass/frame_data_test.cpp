// Whether the observation object can deliver a step's frame: the features of the frame and its
// context, and with vocal tract normalisation on but no warp scales, no frame at all.

#include "recognizer/pass/frame_data.h"

#include <gtest/gtest.h>

#include <vector>

#include "front-end/record/asdf.h"
#include "front-end/record/vtn.h"
#include "front-end/scoring/obs_base.h"
#include "support/canned_front_end.h"
#include "support/recognizer_config.h"

using namespace mivra_test;

namespace {

// Canned frames behind a front-end record of the test's making.
class RecordFrontEndRep : public CannedFrontEndRep {
 public:
  using CannedFrontEndRep::CannedFrontEndRep;
  ASDF *get_asdf() override { return record; }
  ASDF *record = nullptr;
};

class FrameData : public ::testing::Test {
 protected:
  void SetUp() override {
    rep_ = new RecordFrontEndRep(config_.get(), &pool_);
    // Frames 0 to 4 of one feature; a frame needs the one before and the one after it.
    rep_->AddFeature("f", std::vector<std::vector<float>>(5, std::vector<float>{1.0f}));
    obs_.front_end = new FrontEnd(rep_);
    obs_.features.n = 1;
    obs_.feature_indices = {0};
  }

  ResourcePool pool_;
  ConfigPtr config_ = RecognizerTestConfig();
  ObsBase obs_{static_cast<ResourcePoolClient *>(nullptr)};
  RecordFrontEndRep *rep_ = nullptr;
};

TEST_F(FrameData, FramesWithTheirContextAreThere) {
  for (ASDF *record : {static_cast<ASDF *>(nullptr), new ASDF{}}) {
    rep_->record = record;
    EXPECT_EQ(PassObsFrameDataAvailable(&obs_, 1), 1);
    EXPECT_EQ(PassObsFrameDataAvailable(&obs_, 3), 1);
    EXPECT_EQ(PassObsFrameDataAvailable(&obs_, 5), 0);
    delete record;
  }
  EXPECT_EQ(PassObsFrameDataAvailable(nullptr, 1), 0);
}

TEST_F(FrameData, NormalisationWithoutWarpScalesHasNoFrames) {
  ASDF record{};
  VTN vtn{};
  record.vtn = &vtn;
  rep_->record = &record;
  ASSERT_EQ(VTNIsActive(&record), 1);
  ASSERT_EQ(VTNGetNumScales(&record), 0);
  EXPECT_EQ(PassObsFrameDataAvailable(&obs_, 1), 0);
}

}  // namespace
