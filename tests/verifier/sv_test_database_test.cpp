// The cohorts database of tests/data/verifier (made by its remake.sh with the cohorts tool)
// loads through the verifier as a recognizer would load it.
#include <gtest/gtest.h>

#include <string>

#include "platform/environment.h"
#include "support/capture.h"
#include "support/config_ptr.h"
#include "utilities/config.h"
#include "utilities/resource_pool.h"
#include "verifier/evcv.h"
#include "verifier/sv_verifier.h"

namespace {

// Loads a database from disk through New, instead of one written by the test itself, and pins its
// shape: model count, root position, mixture size and dimension.
TEST(SvTestDatabase, LoadsWithRootLastAndFourCohorts) {
  const std::string data = std::string(MIVRA_TEST_DATA_DIR) + "/verifier";
  platform_set_env_override("MIVRA_SV_DATA", data.c_str());
  // Pool and configuration are declared before the verifier, so they are destroyed after it.
  ResourcePool pool;
  mivra_test::ConfigPtr config(AllocConfigInternal());
  SV_Verifier verifier;
  mivra_test::OutputCapture capture;
  const int status = verifier.New((data + "/sv.ctl").c_str(), &pool, config.get());
  capture.Stop();
  // The override is removed before the first ASSERT, which could otherwise leave the test with it
  // still set.
  platform_remove_env_override("MIVRA_SV_DATA");
  ASSERT_EQ(status, 0) << capture.err();
  EXPECT_EQ(capture.err().find("squaring"), std::string::npos);
  // Four cohorts plus the root, which is kept last and isn't counted as a cohort.
  ASSERT_EQ(verifier.num_models(), 5);
  EXPECT_EQ(verifier.num_cohorts(), 4);
  EXPECT_STREQ(verifier.root_label(), "GX00");
  EXPECT_EQ(verifier.root_model()->m, 32);
  EXPECT_EQ(evcv_dimension(verifier.root_model()), 39);
  EXPECT_NE(verifier.mtfo(), nullptr);
  EXPECT_NE(verifier.vtfo(), nullptr);
  // An index below 0 would mean that no cohort has this gender and channel.
  for (int gender : {1, -1})
    for (int channel : {1, 2}) EXPECT_GE(verifier.GetCohortsIndex(gender, channel), 0) << gender << " " << channel;
}

}  // namespace
