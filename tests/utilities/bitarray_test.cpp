/*
 * Checks a bit array from allocation to release: which byte and bit an index lands on, which
 * indexes are accepted, and how bad records are answered. Setting returns 1 or 0, while getting
 * returns the bit or -1, so a refused read can't be mistaken for a clear bit.
 */
#include "utilities/bitarray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/capture.h"

using mivra_test::OutputCapture;

namespace {

TEST(BitArray, BitsAreLeastSignificantFirst) {
  BITARRAY *b = make_bit_array(16);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->n, 16);
  for (int i = 0; i <= 16; ++i) EXPECT_EQ(bit_array_get(b, i), 0) << i;
  EXPECT_EQ(bit_array_set(b, 0), 1);
  EXPECT_EQ(bit_array_set(b, 9), 1);
  EXPECT_EQ(bit_array_set(b, 15), 1);
  EXPECT_EQ(bit_array_set(b, 16), 1);  // n / 8 + 1 = 3 bytes: bit n has room
  EXPECT_EQ(b->bits[0], 0x01);
  // Bit 9 is bit 1 of byte 1 (0x02) and bit 15 is bit 7 of the same byte (0x80), which together
  // give 0x82.
  EXPECT_EQ(b->bits[1], 0x82);
  EXPECT_EQ(b->bits[2], 0x01);
  for (int i = 0; i <= 16; ++i) EXPECT_EQ(bit_array_get(b, i), i == 0 || i == 9 || i == 15 || i == 16) << i;
  free_bit_array(b);
}

TEST(BitArray, BoundsAreZeroToNInclusive) {
  struct Case {
    int n;
    int index;
    bool valid;
  } cases[] = {{10, 10, true}, {10, 11, false}, {10, -1, false}, {0, 0, true}, {0, 1, false}, {7, 7, true}, {8, 8, true}};
  for (const Case &c : cases) {
    BITARRAY *b = make_bit_array(c.n);
    ASSERT_NE(b, nullptr);
    OutputCapture capture;
    EXPECT_EQ(bit_array_set(b, c.index), c.valid ? 1 : 0) << c.n << " " << c.index;
    EXPECT_EQ(bit_array_get(b, c.index), c.valid ? 1 : -1) << c.n << " " << c.index;
    capture.Stop();
    if (c.valid) {
      EXPECT_EQ(capture.err(), "");
    } else {
      // Setter and getter share one message that differs only in the function name, so the marker
      // is replaced in two copies; set comes first because the calls above run in that order.
      const std::string line = "NON-FATAL ERROR: bit_array_%s: bad index (" + std::to_string(c.index) + ") size (" +
                               std::to_string(c.n) + ")";
      std::string set_line = line, get_line = line;
      set_line.replace(set_line.find("%s"), 2, "set");
      get_line.replace(get_line.find("%s"), 2, "get");
      EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{set_line, get_line}));
    }
    free_bit_array(b);
  }
}

TEST(BitArray, BadRecordsAreReported) {
  OutputCapture capture;
  EXPECT_EQ(bit_array_get(nullptr, 0), -1);
  EXPECT_EQ(bit_array_set(nullptr, 0), 0);
  BITARRAY hollow{4, nullptr};
  EXPECT_EQ(bit_array_get(&hollow, 0), -1);
  // The byte count n / 8 + 1 truncates toward zero, so -9 gives -1 + 1 = 0 bytes, and the failure
  // is reported with that 0 rather than with -9.
  EXPECT_EQ(make_bit_array(-9), nullptr);
  free_bit_array(nullptr);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "NON-FATAL ERROR: bit_array_get: received bad bitarray struct",
                                    "NON-FATAL ERROR: bit_array_set: received bad bitarray struct",
                                    "NON-FATAL ERROR: bit_array_get: received bad bitarray array",
                                    "NON-FATAL ERROR: make_bit_array: failed CALLOC(0 1 bitarrays)",
                                }));
}

}  // namespace
