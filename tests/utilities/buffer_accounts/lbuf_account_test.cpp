// Memory accounting cannot be switched off once on, so the tests of the buffers' and tables'
// accounts run in their own executable.
#include <gtest/gtest.h>

#include <vector>

#include "utilities/lbuf.h"
#include "utilities/memory.h"

namespace {

long balance(const char *account) {
  long b = 0, high = 0, calls = 0;
  if (!GetMemoryAccount(account, &b, &high, &calls)) return -1;
  return b;
}

// Fills the buffer with carved objects over five blocks, then queues bytes into a sixth.
void fill(LBUF *lbuf) {
  std::vector<unsigned char> bytes(700, 0x5A);
  for (int i = 0; i < 20; ++i) ASSERT_NE(alloc_in_lbuf_aligned(lbuf, 30, 8), nullptr);
  ASSERT_EQ(add_to_lbuf(lbuf, bytes.data(), 700), 700);
}

TEST(LbufAccountTest, BlocksAreChargedToTheLabelAndReusedAfterReset) {
  enable_memory_accounting();
  LBUF *lbuf = new_lbuf("Lbuf Account Test");
  ASSERT_NE(lbuf, nullptr);
  long record_only = balance("Lbuf Account Test");
  EXPECT_GT(record_only, 0);
  set_lbuf_block_size(lbuf, 1000);
  fill(lbuf);
  long filled = balance("Lbuf Account Test");
  // At least the data areas of six blocks.
  EXPECT_GE(filled - record_only, 6000);

  for (int round = 0; round < 3; ++round) {
    reset_lbuf(lbuf);
    EXPECT_EQ(balance("Lbuf Account Test"), filled) << "reset returns nothing";
    fill(lbuf);
    EXPECT_EQ(balance("Lbuf Account Test"), filled) << "refilling reuses the blocks";
  }
  free_lbuf(lbuf);
  EXPECT_EQ(balance("Lbuf Account Test"), 0);
}

}  // namespace
