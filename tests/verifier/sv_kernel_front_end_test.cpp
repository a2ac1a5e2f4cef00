// Kernels over the record-based front end of tests/data/verifier: pooling and feeding samples.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "front-end/record/asdf.h"
#include "platform/environment.h"
#include "support/capture.h"
#include "support/config_ptr.h"
#include "support/temp_dir.h"
#include "utilities/config.h"
#include "utilities/resource_pool.h"
#include "verifier/sv_frame_source.h"
#include "verifier/sv_kernel.h"
#include "verifier/sv_verifier.h"

namespace {

// Builds a verifier on the front end of the test data. Take and Give borrow and return its pooled
// kernel under the control file's path.
class SvKernelFrontEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = std::string(MIVRA_TEST_DATA_DIR) + "/verifier";
    platform_set_env_override("MIVRA_SV_DATA", data_.c_str());
    control_ = dir_.Write("sv.ctl", "front_end_ctrl_file " + data_ + "/fe.ctl\ncohorts_db " + data_ +
                                        "/cohorts.db\nfe.WindowSize=512\nfe.FrameAdvanceNumSamples=160\n");
    mivra_test::OutputCapture capture;
    // Stored instead of asserted, so that each test can check it and print err_ on failure.
    status_ = verifier_.New(control_.c_str(), &pool_, config_.get());
    capture.Stop();
    err_ = capture.err();
  }
  void TearDown() override { platform_remove_env_override("MIVRA_SV_DATA"); }

  static std::vector<short> Samples(int count) {
    std::vector<short> samples(static_cast<std::size_t>(count));
    unsigned state = 12345;
    for (int i = 0; i < count; ++i) {
      state = state * 1103515245u + 12345u;
      const double noise = static_cast<double>((state >> 16) & 0x7fff) / 32768.0 - 0.5;
      samples[static_cast<std::size_t>(i)] =
          static_cast<short>(3000.0 * std::sin(0.07 * i) + 1500.0 * std::sin(0.31 * i) + 800.0 * noise);
    }
    return samples;
  }

  // Get writes the kernel through the holder into the local pointer, which stays null if the pool
  // has none. EXPECT is used because ASSERT cannot return from a function with a value.
  SV_Kernel *Take() {
    SV_Kernel *kernel = nullptr;
    SV_KernelResourceType holder(&kernel);
    EXPECT_EQ(verifier_.pool_client()->Get(holder, control_.c_str()), RESOURCE_POOL_OK);
    return kernel;
  }
  void Give(SV_Kernel *kernel) {
    SV_KernelResourceType holder(&kernel);
    EXPECT_EQ(verifier_.pool_client()->Put(holder, control_.c_str()), RESOURCE_POOL_OK);
  }

  mivra_test::TempDir dir_;
  std::string data_;
  std::string control_;
  ResourcePool pool_;
  mivra_test::ConfigPtr config_{AllocConfigInternal()};
  SV_Verifier verifier_;
  int status_ = -1;
  std::string err_;
};

TEST_F(SvKernelFrontEnd, VerifierPoolsOneKernelThatIsReused) {
  ASSERT_EQ(status_, 0) << err_;
  SV_Kernel *first = Take();
  ASSERT_NE(first, nullptr) << err_;
  EXPECT_EQ(first->valid(), 1);
  EXPECT_EQ(first->sampling_rate(), 16000);
  // Remembered to show that reuse keeps the front end already opened along with the kernel.
  ASDF *front_end = first->frames()->front_end();
  ASSERT_NE(front_end, nullptr);
  Give(first);
  SV_Kernel *second = Take();
  EXPECT_EQ(second, first);
  EXPECT_EQ(second->frames()->front_end(), front_end);
  // No other kernel is in the pool.
  SV_Kernel *none = nullptr;
  SV_KernelResourceType holder(&none);
  // The pool does not build a second kernel on demand: while the first is out, Get reports that
  // there is none.
  EXPECT_EQ(verifier_.pool_client()->Get(holder, control_.c_str()), RESOURCE_POOL_NO_SCRATCH);
  Give(second);
}

TEST_F(SvKernelFrontEnd, ChunkedFeedEndingWithEndOfDataMatchesAnOfflineRun) {
  ASSERT_EQ(status_, 0) << err_;
  const std::vector<short> samples = Samples(16000);
  SvFrontEndFrames offline;
  ASSERT_EQ(offline.Open((data_ + "/fe.ctl").c_str(), verifier_.config(), verifier_.pool_client(), "test"), 1);
  AsdfAddSamples(offline.front_end(), samples.data(), static_cast<int>(samples.size()));
  // The end has to be marked before the frames are read, so that the last ones come out as well.
  offline.MarkEndOfData();
  int expected = 0;
  while (offline.Frame(expected) != nullptr) ++expected;
  // 16000 samples at 160 per frame make close to 100 frames; the bound keeps the comparison below
  // from passing on two nearly empty runs.
  ASSERT_GT(expected, 90);

  SV_Kernel *kernel = Take();
  ASSERT_NE(kernel, nullptr);
  kernel->VerifyStartUtterance();
  ASDF *front_end = kernel->frames()->front_end();
  int done = 0;
  int before = 0;
  // The chunks add up to 16000. 5000 and 7000 are not multiples of 160, so frames have to continue
  // across chunk borders.
  for (int chunk : {5000, 7000, 4000}) {
    AsdfAddSamples(front_end, samples.data() + done, chunk);
    done += chunk;
    ASSERT_EQ(kernel->ProcessAvailableData(-1, nullptr), 1);
    EXPECT_GT(kernel->next_frame(), before);
    before = kernel->next_frame();
  }
  // -2 also marks the end of the data, which lets the kernel reach the frame count of the offline
  // run.
  ASSERT_EQ(kernel->ProcessAvailableData(-2, nullptr), 1);
  EXPECT_EQ(kernel->next_frame(), expected);
  EXPECT_EQ(kernel->scored_frames(), expected);
  // Reset before it goes back, so the next user does not inherit this utterance.
  kernel->ResetForReuse();
  Give(kernel);
}

}  // namespace
