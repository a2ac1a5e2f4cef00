/*
 * Checks a buffer built from a chain of blocks that serves both as an arena, where callers carve
 * memory that stays in place, and as a byte queue with appends and reads. Both uses move the same
 * write position, so carved bytes and their alignment gaps are also readable as queue data.
 * Emptied blocks go to a free list and are taken again by later carves and appends. The fixture
 * makes a new buffer per test, and its two counters show how blocks move between the chain in use
 * and the free list.
 */
#include "utilities/lbuf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/capture.h"
#include "utilities/messages.h"

using mivra_test::OutputCapture;

namespace {

std::uintptr_t address(const void *p) { return reinterpret_cast<std::uintptr_t>(p); }

class LbufTest : public ::testing::Test {
 protected:
  void SetUp() override { lbuf_ = new_lbuf("LbufTest"); }
  void TearDown() override {
    free_lbuf(lbuf_);
    set_message_level(4);
  }

  // Follows the chain in use, which can include a block whose bytes have all been read.
  int used_blocks() const {
    int n = 0;
    for (LBUF_BLOCK *b = lbuf_->first_block; b != nullptr; b = b->next) ++n;
    return n;
  }
  int free_blocks() const {
    int n = 0;
    for (LBUF_BLOCK *b = lbuf_->free_list; b != nullptr; b = b->next) ++n;
    return n;
  }

  LBUF *lbuf_ = nullptr;
};

// Fixed seeds make the data repeatable, and random content shows swapped or skipped pieces that a
// constant fill would hide.
std::vector<unsigned char> random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<unsigned char> bytes(n);
  for (auto &b : bytes) b = static_cast<unsigned char>(gen());
  return bytes;
}

TEST_F(LbufTest, NewBufferHasLabelCopyAndDefaultBlockSize) {
  char label[] = "Temporary";
  LBUF *lbuf = new_lbuf(label);
  ASSERT_NE(lbuf, nullptr);
  label[0] = 'X';
  EXPECT_STREQ(lbuf->label, "Temporary");
  EXPECT_EQ(lbuf->block_size, 500000);
  // No block exists until the first carve or append, so a block size set right after new_lbuf
  // applies to the first block too.
  EXPECT_EQ(lbuf->first_block, nullptr);
  EXPECT_EQ(lbuf->free_list, nullptr);
  free_lbuf(lbuf);
}

TEST_F(LbufTest, BlockSizeIgnoresZeroAndNegative) {
  set_lbuf_block_size(lbuf_, 1234);
  set_lbuf_block_size(lbuf_, 0);
  set_lbuf_block_size(lbuf_, -5);
  EXPECT_EQ(lbuf_->block_size, 1234);
}

TEST_F(LbufTest, AlignmentFollowsTheItemSize) {
  // At most 4 as a rule, 8 for sizes that are multiples of 8 (records that may hold pointers or
  // doubles), and always a power of two.
  struct Case {
    int item_size;
    // Sizes 2 and 3 give 2, and from 4 on the result is 4 unless the size is a multiple of 8. So 6
    // gives 4, more than its factors require, while 12 gives 4 and not 8.
    int alignment;
  } cases[] = {{1, 1}, {2, 2}, {3, 2}, {4, 4}, {5, 4}, {6, 4}, {8, 8}, {12, 4},
               {13, 4}, {16, 8}, {20, 4}, {24, 8}, {40, 8}};
  for (const Case &c : cases) {
    EXPECT_EQ(lbuf_alignment(c.item_size), c.alignment) << c.item_size;
    // Put the write position off every boundary first.
    ASSERT_NE(alloc_in_lbuf(lbuf_, 1), nullptr);
    void *p = alloc_in_lbuf_aligned(lbuf_, 3, c.item_size);
    ASSERT_NE(p, nullptr);
    // The address is tested rather than the offset in the block, since callers depend on the
    // address.
    EXPECT_EQ(address(p) % static_cast<unsigned>(c.alignment), 0u) << c.item_size;
  }
  // A pointer-holding record is aligned for its pointers.
  alloc_in_lbuf(lbuf_, 3);
  struct Record {
    void *p;
    double d;
  };
  void *r = alloc_in_lbuf_aligned(lbuf_, 1, sizeof(Record));
  EXPECT_EQ(address(r) % alignof(Record), 0u);
}

TEST_F(LbufTest, ConsecutiveCarvesAreAdjacentAndGapsMarkHoles) {
  auto *a = static_cast<unsigned char *>(alloc_in_lbuf_aligned(lbuf_, 2, 4));
  auto *b = static_cast<unsigned char *>(alloc_in_lbuf_aligned(lbuf_, 3, 4));
  EXPECT_EQ(b, a + 8);
  EXPECT_EQ(lbuf_->last_block->holes, 0);
  auto *c = static_cast<unsigned char *>(alloc_in_lbuf(lbuf_, 1));
  EXPECT_EQ(c, b + 12);
  EXPECT_EQ(lbuf_->last_block->holes, 0);
  // c took offset 20 and left the position at 21. Four-byte alignment moves it to 24, which sets
  // holes, and the item ends at 28.
  auto *d = static_cast<unsigned char *>(alloc_in_lbuf_aligned(lbuf_, 1, 4));
  EXPECT_EQ(d, c + 4);  // three bytes of gap
  EXPECT_EQ(lbuf_->last_block->holes, 1);
  EXPECT_EQ(lbuf_->last_block->write_offset, 28);
}

TEST_F(LbufTest, ZeroByteCarveReturnsCurrentPosition) {
  auto *a = static_cast<unsigned char *>(alloc_in_lbuf(lbuf_, 5));
  auto *z = static_cast<unsigned char *>(alloc_in_lbuf_aligned(lbuf_, 0, 4));
  // Even a carve of nothing aligns the position: from 5 to 8. The next carve gets the same
  // address, so a zero-byte result must not be used as unique storage.
  EXPECT_EQ(z, a + 8);  // after the alignment gap
  auto *b = static_cast<unsigned char *>(alloc_in_lbuf_aligned(lbuf_, 1, 4));
  EXPECT_EQ(b, z);
}

TEST_F(LbufTest, LargeRequestGetsABlockOfItsOwnSize) {
  set_lbuf_block_size(lbuf_, 1000);
  // The block size is a minimum for new blocks, not a limit on requests.
  ASSERT_NE(alloc_in_lbuf(lbuf_, 3000), nullptr);
  EXPECT_EQ(lbuf_->last_block->size, 3000);
  ASSERT_NE(alloc_in_lbuf(lbuf_, 10), nullptr);
  EXPECT_EQ(lbuf_->last_block->size, 1000);
  EXPECT_EQ(used_blocks(), 2);
  // A small request goes to the big block while it has room.
  set_lbuf_block_size(lbuf_, 100);
  ASSERT_NE(alloc_in_lbuf(lbuf_, 500), nullptr);
  EXPECT_EQ(used_blocks(), 2);
  EXPECT_EQ(lbuf_->last_block->write_offset, 510);
}

TEST_F(LbufTest, ArenaObjectsStayIntactAcrossManyBlocks) {
  set_lbuf_block_size(lbuf_, 256);
  std::mt19937 gen(7);
  struct Carved {
    unsigned char *p;
    int n;
    unsigned char fill;
  };
  std::vector<Carved> carved;
  for (int i = 0; i < 2000; ++i) {
    // Item sizes 1, 2, 4 and 8 are equal to their own alignment, which is why the address can be
    // tested against item directly. With up to 39 items, some requests exceed the 256-byte block
    // size.
    int item = 1 << (gen() % 4);
    int count = static_cast<int>(gen() % 40);
    auto *p = static_cast<unsigned char *>(alloc_in_lbuf_aligned(lbuf_, count, item));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(address(p) % static_cast<unsigned>(item), 0u);
    auto fill = static_cast<unsigned char>(i);
    std::memset(p, fill, static_cast<std::size_t>(count * item));
    carved.push_back({p, count * item, fill});
  }
  EXPECT_GT(used_blocks(), 100);
  // Checked after the last carve, so that an overlap with any later object, or a block moved in
  // memory, would show as a wrong fill byte.
  for (const Carved &c : carved) {
    for (int k = 0; k < c.n; ++k) ASSERT_EQ(c.p[k], c.fill);
  }
}

TEST_F(LbufTest, CallocZeroesReusedMemory) {
  set_lbuf_block_size(lbuf_, 64);
  // Fills the whole block, so that the 16 x 4 bytes carved after the reset land on old content and
  // the zeroing has something to clear.
  std::memset(alloc_in_lbuf(lbuf_, 64), 0xAB, 64);
  reset_lbuf(lbuf_);
  auto *p = static_cast<unsigned char *>(calloc_in_lbuf_aligned(lbuf_, 16, 4));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0) << i;
}

TEST_F(LbufTest, StrdupCopiesWithTerminator) {
  char text[] = "hello, arena";
  char *copy = strdup_in_lbuf(lbuf_, text);
  ASSERT_NE(copy, nullptr);
  text[0] = 'j';
  EXPECT_STREQ(copy, "hello, arena");
  char *empty = strdup_in_lbuf(lbuf_, "");
  ASSERT_NE(empty, nullptr);
  // 12 characters and the terminator take 13 bytes. Strings are packed without alignment, so the
  // next copy follows directly.
  EXPECT_EQ(empty, copy + 13);
  EXPECT_EQ(*empty, '\0');
}

TEST_F(LbufTest, QueueRoundTripAcrossBlockBoundaries) {
  set_lbuf_block_size(lbuf_, 1000);
  std::vector<unsigned char> data = random_bytes(7777, 1);
  std::vector<unsigned char> out;
  std::mt19937 gen(2);
  std::size_t written = 0;
  // Goes on after the last write until the queue is drained. Writes of up to 1699 bytes and reads
  // of up to 1299 cross the 1000-byte blocks at varying places, and a draw of 0 does no harm.
  while (written < data.size() || lbuf_num_bytes(lbuf_) > 0) {
    if (written < data.size()) {
      int n = static_cast<int>(std::min<std::size_t>(gen() % 1700, data.size() - written));
      ASSERT_EQ(add_to_lbuf(lbuf_, data.data() + written, n), n);
      written += static_cast<std::size_t>(n);
    }
    ASSERT_EQ(lbuf_num_bytes(lbuf_), static_cast<int>(written - out.size()));
    int want = static_cast<int>(gen() % 1300);
    std::vector<unsigned char> chunk(static_cast<std::size_t>(want));
    // A read returns the smaller of what is asked for and what is held.
    int expect = std::min(want, lbuf_num_bytes(lbuf_));
    ASSERT_EQ(read_from_lbuf(lbuf_, chunk.data(), want), expect);
    out.insert(out.end(), chunk.begin(), chunk.begin() + expect);
  }
  EXPECT_EQ(out, data);
  // Emptied blocks went to the free list; one used block stays to write into.
  EXPECT_EQ(used_blocks(), 1);
  EXPECT_GT(free_blocks(), 0);
}

TEST_F(LbufTest, OverlongReadReturnsWhatIsHeldAndKeepsTheLastBlock) {
  set_lbuf_block_size(lbuf_, 1000);
  std::vector<unsigned char> data = random_bytes(1500, 3);
  ASSERT_EQ(add_to_lbuf(lbuf_, data.data(), 500), 500);
  ASSERT_EQ(add_to_lbuf(lbuf_, data.data() + 500, 500), 500);
  ASSERT_EQ(add_to_lbuf(lbuf_, data.data() + 1000, 500), 500);
  // The first two appends fill one block exactly, so the third opens a second.
  EXPECT_EQ(used_blocks(), 2);
  std::vector<unsigned char> out(1600);
  EXPECT_EQ(read_from_lbuf(lbuf_, out.data(), 700), 700);
  // 700 of 1500 bytes are gone, so 800 remain for a request of 900.
  EXPECT_EQ(read_from_lbuf(lbuf_, out.data() + 700, 900), 800);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
  LBUF_BLOCK *last = lbuf_->last_block;
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(lbuf_->first_block, last);
  EXPECT_EQ(lbuf_has_data(lbuf_), 0);
  // Later appends continue in the kept block.
  unsigned char more[3] = {9, 8, 7};
  EXPECT_EQ(add_to_lbuf(lbuf_, more, 3), 3);
  EXPECT_EQ(lbuf_->last_block, last);
  // Reading does not rewind the kept block: its 500 bytes are used up, and the three new ones go
  // behind them.
  EXPECT_EQ(last->write_offset, 503);
  unsigned char back[3] = {};
  // Asking for 10 with room for 3 relies on the read copying no more than the buffer holds.
  EXPECT_EQ(read_from_lbuf(lbuf_, back, 10), 3);
  EXPECT_EQ(std::memcmp(back, more, 3), 0);
}

// A zero from lbuf_has_data does not prove the buffer empty: an emptied block can stand in front
// of one with data. lbuf_num_bytes counts across the whole chain.
TEST_F(LbufTest, HasDataLooksAtTheFirstBlockOnly) {
  set_lbuf_block_size(lbuf_, 100);
  std::vector<unsigned char> data = random_bytes(150, 4);
  ASSERT_EQ(add_to_lbuf(lbuf_, data.data(), 100), 100);
  std::vector<unsigned char> out(150);
  ASSERT_EQ(read_from_lbuf(lbuf_, out.data(), 100), 100);
  // The full, read block stays first; the next bytes go to a new block behind it.
  ASSERT_EQ(add_to_lbuf(lbuf_, data.data() + 100, 50), 50);
  EXPECT_EQ(used_blocks(), 2);
  EXPECT_EQ(lbuf_has_data(lbuf_), 0);
  EXPECT_EQ(lbuf_num_bytes(lbuf_), 50);
  // The peek passes over the empty first block but leaves the chain as it was.
  EXPECT_EQ(read_from_lbuf_no_free(lbuf_, out.data() + 100, 50), 50);
  EXPECT_EQ(used_blocks(), 2);
  // A read first moves the empty leading block to the free list.
  EXPECT_EQ(read_from_lbuf(lbuf_, out.data() + 100, 50), 50);
  EXPECT_EQ(used_blocks(), 1);
  EXPECT_EQ(free_blocks(), 1);
  EXPECT_EQ(out, data);
}

TEST_F(LbufTest, PeekCopiesAcrossBlocksWithoutConsuming) {
  set_lbuf_block_size(lbuf_, 64);
  std::vector<unsigned char> data = random_bytes(200, 5);
  ASSERT_EQ(add_to_lbuf(lbuf_, data.data(), 200), 200);
  // Drops 10 bytes without copying them, so the peek starts inside a block: 54 bytes from the
  // first, 64 from the second and 2 from the third make 120.
  ASSERT_EQ(free_from_lbuf(lbuf_, 10), 10);
  std::vector<unsigned char> peek(300);
  EXPECT_EQ(read_from_lbuf_no_free(lbuf_, peek.data(), 120), 120);
  EXPECT_TRUE(std::equal(data.begin() + 10, data.begin() + 130, peek.begin()));
  EXPECT_EQ(read_from_lbuf_no_free(lbuf_, peek.data(), 300), 190);
  EXPECT_EQ(lbuf_num_bytes(lbuf_), 190);
  std::vector<unsigned char> out(190);
  EXPECT_EQ(read_from_lbuf(lbuf_, out.data(), 190), 190);
  EXPECT_TRUE(std::equal(data.begin() + 10, data.end(), out.begin()));
}

TEST_F(LbufTest, AlignedAppendCountsItems) {
  set_lbuf_block_size(lbuf_, 1000);
  std::vector<std::int16_t> samples(1234);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i * 37 - 20000);
  // The result counts items, not bytes: 1234 items of 2 bytes are 2468 bytes in the queue. An
  // append that spans blocks must still read back as one unbroken run.
  EXPECT_EQ(add_to_lbuf_aligned(lbuf_, samples.data(), 1234, 2), 1234);
  EXPECT_EQ(lbuf_num_bytes(lbuf_), 2468);
  std::vector<std::int16_t> back(1234);
  EXPECT_EQ(read_from_lbuf(lbuf_, back.data(), 2468), 2468);
  EXPECT_EQ(back, samples);
  std::vector<double> values = {1.5, -2.25, 1e300};
  EXPECT_EQ(add_to_lbuf_aligned(lbuf_, values.data(), 3, 8), 3);
  EXPECT_EQ(add_to_lbuf_aligned(lbuf_, values.data(), 0, 8), 0);
}

TEST_F(LbufTest, ResetReusesTheMostRecentlyFreedBlockFirst) {
  set_lbuf_block_size(lbuf_, 100);
  ASSERT_NE(alloc_in_lbuf(lbuf_, 300), nullptr);
  LBUF_BLOCK *big = lbuf_->last_block;
  ASSERT_NE(alloc_in_lbuf(lbuf_, 100), nullptr);
  LBUF_BLOCK *small = lbuf_->last_block;
  ASSERT_NE(big, small);
  // Blocks are pushed on the free list in chain order, so the last one in use, small, ends on top.
  reset_lbuf(lbuf_);
  EXPECT_EQ(used_blocks(), 0);
  EXPECT_EQ(free_blocks(), 2);
  EXPECT_EQ(lbuf_has_data(lbuf_), 0);
  EXPECT_EQ(lbuf_num_bytes(lbuf_), 0);

  // An append takes any free block, the head of the stack, even when it is too small.
  std::vector<unsigned char> data = random_bytes(250, 6);
  // 100 bytes fill small and the other 150 go to big, which is next on the stack.
  ASSERT_EQ(add_to_lbuf(lbuf_, data.data(), 250), 250);
  EXPECT_EQ(lbuf_->first_block, small);
  EXPECT_EQ(small->next, big);
  EXPECT_EQ(free_blocks(), 0);
  std::vector<unsigned char> out(250);
  ASSERT_EQ(read_from_lbuf(lbuf_, out.data(), 250), 250);
  EXPECT_EQ(out, data);

  // A carve takes the first free block with room.
  reset_lbuf(lbuf_);
  // The read above released small, and the reset added big. Only big can hold 250 bytes in one
  // piece, and its position is back at the start, so the carve begins at its data.
  void *p = alloc_in_lbuf(lbuf_, 250);
  EXPECT_EQ(lbuf_->first_block, big);
  EXPECT_EQ(p, big->data);
  EXPECT_EQ(free_blocks(), 1);
}

TEST_F(LbufTest, ReadOfABlockWithHolesWarns) {
  alloc_in_lbuf(lbuf_, 1);
  alloc_in_lbuf_aligned(lbuf_, 1, 8);
  unsigned char out[16];
  OutputCapture capture;
  // One byte, seven bytes of gap and eight carved bytes make 16: the gap counts as data and is
  // copied out, which is what the warning is about.
  EXPECT_EQ(read_from_lbuf(lbuf_, out, 16), 16);
  capture.Stop();
  EXPECT_EQ(capture.err(), "WARNING: read_from_lbuf: block contains holes.\n");
}

// The bytes asked for all lie in the first block, yet the walk goes on to the second and tests its
// holes. The warning therefore appears although no byte of that block is copied.
TEST_F(LbufTest, ReadsThatEndAtABlockBoundaryStillVisitTheNextBlock) {
  // A full first block of queued bytes, then a block of carved bytes with an alignment gap.
  struct Case {
    const char *name;
    bool consume;
    int used_after;
    std::string warning;
  } cases[] = {
      {"read", true, 1, "WARNING: read_from_lbuf: block contains holes.\n"},
      {"peek", false, 2, "WARNING: read_from_lbuf_no_free: block contains holes.\n"},
  };
  for (const Case &c : cases) {
    LBUF *lbuf = new_lbuf("LbufBoundary");
    set_lbuf_block_size(lbuf, 16);
    std::vector<unsigned char> data = random_bytes(16, 8);
    ASSERT_EQ(add_to_lbuf(lbuf, data.data(), 16), 16);
    ASSERT_NE(alloc_in_lbuf(lbuf, 1), nullptr);
    ASSERT_NE(alloc_in_lbuf_aligned(lbuf, 1, 4), nullptr);
    ASSERT_NE(lbuf->first_block, lbuf->last_block);
    // The carve at offset 1 leaves the position at 2 at most a step from the start, and aligning
    // to 4 makes the gap.
    ASSERT_EQ(lbuf->last_block->holes, 1);
    std::vector<unsigned char> out(16);
    OutputCapture capture;
    int got = c.consume ? read_from_lbuf(lbuf, out.data(), 16)
                        : read_from_lbuf_no_free(lbuf, out.data(), 16);
    capture.Stop();
    EXPECT_EQ(got, 16) << c.name;
    EXPECT_EQ(out, data) << c.name;
    EXPECT_EQ(capture.err(), c.warning) << c.name;
    // Counted by hand because used_blocks looks at the fixture's buffer and not at this local one.
    int used = 0;
    for (LBUF_BLOCK *b = lbuf->first_block; b != nullptr; b = b->next) ++used;
    EXPECT_EQ(used, c.used_after) << c.name;
    free_lbuf(lbuf);
  }
}

TEST_F(LbufTest, ReadOfZeroBytesReleasesEmptyLeadingBlocks) {
  set_lbuf_block_size(lbuf_, 100);
  std::vector<unsigned char> data = random_bytes(150, 9);
  ASSERT_EQ(add_to_lbuf(lbuf_, data.data(), 100), 100);
  ASSERT_EQ(free_from_lbuf(lbuf_, 100), 100);
  ASSERT_EQ(add_to_lbuf(lbuf_, data.data() + 100, 50), 50);
  ASSERT_EQ(lbuf_has_data(lbuf_), 0);
  // The null destination is acceptable since nothing is copied. The call still has an effect: with
  // the drained block out of the way, lbuf_has_data sees the 50 bytes.
  EXPECT_EQ(read_from_lbuf(lbuf_, nullptr, 0), 0);
  EXPECT_EQ(used_blocks(), 1);
  EXPECT_EQ(free_blocks(), 1);
  EXPECT_EQ(lbuf_has_data(lbuf_), 1);
  EXPECT_EQ(lbuf_num_bytes(lbuf_), 50);
}

// A null buffer gives null, 0 or no action without a message, and so do zero or negative byte
// counts. A carve whose size cannot be represented is different and prints one line.
TEST_F(LbufTest, MissingBufferAndBadSizesAreRefusedQuietly) {
  unsigned char bytes[4] = {1, 2, 3, 4};
  OutputCapture capture;
  EXPECT_EQ(alloc_in_lbuf(nullptr, 4), nullptr);
  EXPECT_EQ(alloc_in_lbuf_aligned(nullptr, 1, 4), nullptr);
  EXPECT_EQ(calloc_in_lbuf_aligned(nullptr, 1, 4), nullptr);
  EXPECT_EQ(strdup_in_lbuf(nullptr, "x"), nullptr);
  EXPECT_EQ(add_to_lbuf(nullptr, bytes, 4), 0);
  EXPECT_EQ(add_to_lbuf_aligned(nullptr, bytes, 1, 4), 0);
  EXPECT_EQ(read_from_lbuf(nullptr, bytes, 4), 0);
  EXPECT_EQ(read_from_lbuf_no_free(nullptr, bytes, 4), 0);
  EXPECT_EQ(lbuf_has_data(nullptr), 0);
  EXPECT_EQ(lbuf_num_bytes(nullptr), 0);
  reset_lbuf(nullptr);
  free_lbuf(nullptr);
  set_lbuf_block_size(nullptr, 10);
  EXPECT_EQ(add_to_lbuf(lbuf_, bytes, 0), 0);
  EXPECT_EQ(add_to_lbuf(lbuf_, bytes, -3), 0);
  EXPECT_EQ(read_from_lbuf(lbuf_, bytes, -3), 0);
  capture.Stop();
  EXPECT_EQ(capture.err(), "");
  // A request whose size does not fit is refused with a message, not wrapped around.
  OutputCapture second;
  // 2^30 items of 8 bytes are 2^33 bytes, which a 32-bit product would turn into 0 and so into an
  // apparently successful empty carve.
  EXPECT_EQ(alloc_in_lbuf_aligned(lbuf_, 1 << 30, 8), nullptr);
  EXPECT_EQ(alloc_in_lbuf_aligned(lbuf_, -1, 8), nullptr);
  second.Stop();
  EXPECT_EQ(second.ErrLines().size(), 2u);
}

TEST(LbufDeathTest, MisalignedSourceOfAnAlignedAppendIsFatal) {
  LBUF *lbuf = new_lbuf("LbufDeath");
  // With the array aligned to 8, bytes + 1 is certain to be misaligned for 4-byte items, and the 8
  // bytes named by the call still lie inside the array.
  alignas(8) unsigned char bytes[16] = {};
  EXPECT_EXIT(add_to_lbuf_aligned(lbuf, bytes + 1, 2, 4), ::testing::ExitedWithCode(1),
              "FATAL ERROR: add_to_lbuf_aligned: incoming ptr. misaligned");
  // The exit happens in the child process that EXPECT_EXIT starts, so the parent still owns the
  // buffer.
  free_lbuf(lbuf);
}

}  // namespace
