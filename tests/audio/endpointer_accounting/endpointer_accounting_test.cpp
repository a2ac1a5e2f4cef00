// The endpointer allocates nothing per packet once its history exists. Memory accounting is
// switched on for good here, hence an executable of its own.

#include <gtest/gtest.h>

#include <vector>

#include "audio/endpointer.h"
#include "support/capture.h"
#include "utilities/memory.h"
#include "../endpointer_signals.h"

namespace {

long AccountedCalls() {
  long calls = -1;
  // Every accounted allocation and release also charges the overhead account.
  EXPECT_TRUE(GetMemoryAccount("AllocationOverhead", nullptr, nullptr, &calls));
  return calls;
}

TEST(EndpointerAccounting, NoAllocationPerPacket) {
  enable_memory_accounting();
  struct Case {
    const char *what;
    int rate;
    int spectral_match_threshold;
    int min_pitch_period;
  };
  for (const Case &c : {Case{"defaults", 8000, 90, 0}, Case{"defaults", 16000, 90, 0},
                        Case{"spectral match and pitch", 8000, 70, 30}}) {
    SCOPED_TRACE(c.what);
    EpSettings s;
    s.spectral_match_threshold = c.spectral_match_threshold;
    s.min_pitch_period = c.min_pitch_period;
    // Noise has no pitch: let five passed tests of six count as speech.
    if (c.min_pitch_period != 0) s.min_prob_passed = 0.8f;
    EpStruct *ep = EpInitializeWithSettings(s, c.rate);
    ASSERT_NE(ep, nullptr);
    long balance = 0;
    ASSERT_TRUE(GetMemoryAccount("ep: struct", &balance, nullptr, nullptr));
    EXPECT_GT(balance, 0);
    EpNewUtterance(ep);
    std::vector<int16_t> signal = ep_test::Burst(c.rate);
    EpResult r{};
    // The first packet makes the history.
    ASSERT_EQ(EpEndpointLinearSamples(ep, signal.data(), 800, &r), 1);
    const long before = AccountedCalls();
    int ends = 0;
    mivra_test::OutputCapture capture;  // the pitch test writes to standard output
    for (int round = 0; round < 3; round++) {
      for (std::size_t base = round == 0 ? 800 : 0; base + 800 <= signal.size(); base += 800) {
        ASSERT_EQ(EpEndpointLinearSamples(ep, signal.data() + base, 800, &r), 1);
        ends += r.end_found;
      }
      EpNewUtterance(ep);
    }
    capture.Stop();
    EXPECT_EQ(ends, 3);
    EXPECT_EQ(AccountedCalls(), before);
    EXPECT_EQ(EpFree(ep), 1);
  }
}

}  // namespace
