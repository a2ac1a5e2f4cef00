// Accounting is process-wide and one-way, so the charges of audio containers are checked in an
// executable of their own.
#include <gtest/gtest.h>

#include <string>

#include "audio/audio_container.h"
#include "support/capture.h"
#include "utilities/memory.h"

namespace {

long balance(const char *name) {
  long b = 0, high = 0, calls = 0;
  // -1 tells an account that cannot be found from one whose balance is 0.
  return GetMemoryAccount(name, &b, &high, &calls) ? b : -1;
}

TEST(AudioContainerAccounting, SamplesObjectAndCopiesAreCharged) {
  enable_memory_accounting();
  long before = balance("AudioContainer");
  // The account may not exist before its first charge, and -1 would then shift every difference by
  // one byte.
  if (before < 0) before = 0;
  AudioContainer *c = AudioContainer_New(0.1f, 8000);
  ASSERT_NE(c, nullptr);
  long with_container = balance("AudioContainer");
  // 0.1 seconds at 8000 Hz is 800 samples. The check is a lower bound, so further charges by the
  // container are allowed.
  EXPECT_GE(with_container - before, static_cast<long>(800 * sizeof(int16_t) + sizeof(AudioContainer)));

  // 1000 samples do not fit in 800, which forces a growth; the expected charge is taken from the
  // real capacity, as that may exceed 1000.
  int16_t samples[1000] = {};
  mivra_test::OutputCapture quiet;  // the growth message
  ASSERT_EQ(AudioContainer_AddData(c, samples, 1000), 1);
  quiet.Stop();
  EXPECT_EQ(balance("AudioContainer") - with_container, static_cast<long>((c->capacity - 800) * sizeof(int16_t)));

  int n = 0;
  int16_t *copy = AudioContainer_GetWaveform(c, &n);
  ASSERT_NE(copy, nullptr);
  long with_copy = balance("AudioContainer");
  EXPECT_EQ(WhichMemoryAccount(copy), std::string("AudioContainer"));
  EXPECT_EQ(AudioContainer_FreeWaveform(c, copy, n), 1);
  // Freeing the copy must give back exactly its 1000 samples, 2000 bytes.
  EXPECT_EQ(with_copy - balance("AudioContainer"), static_cast<long>(1000 * sizeof(int16_t)));

  EXPECT_EQ(AudioContainer_Delete(c), 1);
  EXPECT_EQ(balance("AudioContainer"), before);
}

}  // namespace
