// The signal-quality export of the shared library answers as the analyser behind it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "client/mivra.h"
#include "client/shared_library.h"

namespace {

class AudioCheckExports : public SharedLibraryTest {};

TEST_F(AudioCheckExports, RmsAboutTheMean) {
  auto rms = Lookup<decltype(&AudioCheckComputeRMSPublicWrapper)>("AudioCheckComputeRMSPublicWrapper");
  ASSERT_NE(rms, nullptr);
  struct Case {
    std::vector<short> samples;
    double expected;
  } cases[] = {
      {{7}, 0.0},
      {{1000, 1010, 990, 1000}, std::sqrt(50.0)},
      // The mean -1.5 truncates toward zero to -1.
      {{-1, -2}, std::sqrt(0.5)},
      {{32767, -32768}, std::sqrt((32767.0 * 32767 + 32768.0 * 32768) / 2)},
  };
  for (Case &c : cases) {
    std::vector<short> before = c.samples;
    EXPECT_NEAR(rms(c.samples.data(), static_cast<int>(c.samples.size())), c.expected, 1e-9 * (1 + c.expected));
    EXPECT_EQ(c.samples, before) << "the host's samples are not changed";
  }
  // Far more full-scale squares than 32 bits can sum.
  std::vector<short> loud(3000000);
  for (std::size_t i = 0; i < loud.size(); ++i) loud[i] = static_cast<short>(i % 2 == 0 ? 30000 : -30000);
  EXPECT_DOUBLE_EQ(rms(loud.data(), static_cast<int>(loud.size())), 30000.0);
  short one = 3;
  EXPECT_EQ(rms(nullptr, 10), -1.0);
  EXPECT_EQ(rms(&one, 0), -1.0);
  EXPECT_EQ(rms(&one, -1), -1.0);
}

}  // namespace
