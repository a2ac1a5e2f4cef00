/*
 * Hands out memory from a chain of blocks, and passes bytes through the same kind of chain in
 * order. Carving and appending work at last_block and link another block behind it when room runs
 * out, while reading advances read_offset from first_block. Blocks emptied by a read or given up
 * by a reset go to free_list and are considered for reuse before a new one is made. Carving needs
 * one contiguous stretch and so looks for a free block that is large enough; appending can split
 * its bytes and takes whichever block is on top.
 */
#include "utilities/lbuf.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

int unread_bytes(const LBUF_BLOCK *block) {
  return block->write_offset - block->read_offset;
}

int free_space(const LBUF_BLOCK *block) {
  return block->size - block->write_offset;
}

void reset_block(LBUF_BLOCK *block) {
  block->read_offset = 0;
  block->write_offset = 0;
  block->next = nullptr;
  block->holes = 0;
}

LBUF_BLOCK *make_block(LBUF *lbuf, int size) {
  auto *block = static_cast<LBUF_BLOCK*>(
      CALLOC(1, sizeof(LBUF_BLOCK), lbuf->label));
  if (block == nullptr) return nullptr;
  // The size must be above zero, as MALLOC refuses empty requests. If this second allocation
  // fails, the record is given back, so callers see a complete block or null.
  block->data = static_cast<unsigned char*>(MALLOC(1, size, lbuf->label));
  if (block->data == nullptr) {
    FREEAndCheck(block, sizeof(LBUF_BLOCK), lbuf->label);
    return nullptr;
  }
  block->size = size;
  reset_block(block);
  return block;
}

void destroy_block(LBUF *lbuf, LBUF_BLOCK *block) {
  FREEAndCheck(block->data, block->size, lbuf->label);
  FREEAndCheck(block, sizeof(LBUF_BLOCK), lbuf->label);
}

// The head of the free list, whatever its size.
LBUF_BLOCK *take_any_free_block(LBUF *lbuf) {
  LBUF_BLOCK *block = lbuf->free_list;
  if (block != nullptr) {
    lbuf->free_list = block->next;
    reset_block(block);
  }
  return block;
}

// The first free block (in free-list order) with room for n bytes.
LBUF_BLOCK *take_free_block_with_room(LBUF *lbuf, int n) {
  // link addresses the pointer that leads to the current block, either free_list or a
  // predecessor's next, so taking out the head needs no special case.
  LBUF_BLOCK **link = &lbuf->free_list;
  while (*link != nullptr) {
    LBUF_BLOCK *block = *link;
    if (free_space(block) >= n) {
      *link = block->next;
      // Clears next, which would otherwise bring the rest of the free list into the used chain.
      // This has to follow the unlinking, which still needs next.
      reset_block(block);
      return block;
    }
    link = &block->next;
  }
  return nullptr;
}

LBUF_BLOCK *new_block_for(LBUF *lbuf, int n) {
  // With block_size 500000, a request for 600000 bytes gets a block of exactly that size and one
  // for 100 bytes gets 500000.
  return make_block(lbuf, n > lbuf->block_size ? n : lbuf->block_size);
}

void push_free(LBUF *lbuf, LBUF_BLOCK *block) {
  reset_block(block);
  block->next = lbuf->free_list;
  lbuf->free_list = block;
}

// Moves the first used block to the free list.
void release_first_block(LBUF *lbuf) {
  // The chain must not be empty. The data area is kept, so old pointers into the block refer to
  // bytes that a later carve or append may overwrite.
  LBUF_BLOCK *block = lbuf->first_block;
  lbuf->first_block = block->next;
  // Both ends must be cleared together, since carving tests last_block and appending tests
  // first_block.
  if (lbuf->first_block == nullptr) lbuf->last_block = nullptr;
  push_free(lbuf, block);
}

// Works on the real address, not on the offset. At 5 bytes past a multiple of 8 the gap is (8 - 5)
// % 8 = 3; the outer remainder turns a gap of 8 into 0 when the address is already aligned.
int alignment_gap(const LBUF_BLOCK *block, int alignment) {
  auto address = reinterpret_cast<std::uintptr_t>(block->data) +
                 static_cast<std::uintptr_t>(block->write_offset);
  auto a = static_cast<std::uintptr_t>(alignment);
  return static_cast<int>((a - address % a) % a);
}

// Carves n bytes with the given alignment from the block, or nothing when
// the request does not fit.
void *carve_from_block(LBUF_BLOCK *block, int n, int alignment) {
  int gap = alignment_gap(block, alignment);
  // Added in 64 bits because n can be as large as INT_MAX. A refusal leaves the block unchanged.
  if (static_cast<long long>(gap) + n > free_space(block)) return nullptr;
  if (gap > 0) block->holes = 1;
  unsigned char *result = block->data + block->write_offset + gap;
  block->write_offset += gap + n;
  return result;
}

// count x item_size in bytes, or -1 when negative or beyond an int.
int request_bytes(int count, int item_size) {
  if (count < 0 || item_size < 1) return -1;
  // 100000 items of 30000 bytes make 3000000000, which exceeds an int; the 64-bit product holds
  // it, so the test below sees the true value.
  long long n = static_cast<long long>(count) * item_size;
  if (n > INT_MAX) return -1;
  return static_cast<int>(n);
}

}  // namespace

int lbuf_alignment(int item_size) {
  if (item_size <= 0) return 1;
  // Records whose size is a multiple of 8 may hold pointers or doubles.
  if (item_size % 8 == 0) return 8;
  if (item_size >= 4) return 4;
  return item_size == 1 ? 1 : 2;
}

LBUF *new_lbuf(const char *label) {
  if (label == nullptr) label = "LBUF";
  auto *lbuf = static_cast<LBUF*>(CALLOC(1, sizeof(LBUF), label));
  if (lbuf == nullptr) return nullptr;
  std::size_t length = std::strlen(label) + 1;
  lbuf->label = static_cast<char*>(MALLOC(1, length, label));
  if (lbuf->label == nullptr) {
    FREEAndCheck(lbuf, sizeof(LBUF), label);
    return nullptr;
  }
  std::memcpy(lbuf->label, label, length);
  lbuf->block_size = LBUF_DEFAULT_BLOCK_SIZE;
  return lbuf;
}

void set_lbuf_block_size(LBUF *lbuf, int size) {
  if (lbuf == nullptr || size <= 0) return;
  lbuf->block_size = size;
}

// The memory stays with the buffer for reuse, so pointers carved earlier must not be used after
// this.
void reset_lbuf(LBUF *lbuf) {
  if (lbuf == nullptr) return;
  while (lbuf->first_block != nullptr) release_first_block(lbuf);
}

void free_lbuf(LBUF *lbuf) {
  if (lbuf == nullptr) return;
  for (LBUF_BLOCK *list : {lbuf->first_block, lbuf->free_list}) {
    while (list != nullptr) {
      // Read first, because destroy_block frees the record that holds it.
      LBUF_BLOCK *next = list->next;
      destroy_block(lbuf, list);
      list = next;
    }
  }
  // The record is released under the label, so keep the label until last.
  char *label = lbuf->label;
  std::size_t length = std::strlen(label) + 1;
  FREEAndCheck(lbuf, sizeof(LBUF), label);
  FREEAndCheck(label, length, label);
}

// Tries the tail block, then the free list, then a new block. Space left over in an earlier block
// is not revisited, as only last_block is tried. A count of 0 is accepted and uses up no more than
// an alignment gap.
void *alloc_in_lbuf_internal(LBUF *lbuf, int count, int item_size) {
  if (lbuf == nullptr) return nullptr;
  int n = request_bytes(count, item_size);
  if (n < 0) {
    report_nonfatal_error("alloc_in_lbuf_internal",
                          "refused request of %d items of %d bytes\n", count,
                          item_size);
    return nullptr;
  }
  int alignment = lbuf_alignment(item_size);
  if (lbuf->last_block != nullptr) {
    void *result = carve_from_block(lbuf->last_block, n, alignment);
    if (result != nullptr) return result;
  }
  LBUF_BLOCK *block = take_free_block_with_room(lbuf, n);
  if (block == nullptr) block = new_block_for(lbuf, n);
  if (block == nullptr) return nullptr;
  if (lbuf->last_block == nullptr) {
    lbuf->first_block = block;
  } else {
    lbuf->last_block->next = block;
  }
  lbuf->last_block = block;
  // The block is empty, so a gap here can only come from the address of its data. It would also
  // make the carve below fail when the block was made for exactly n bytes.
  if (alignment_gap(block, alignment) != 0) {
    report_fatal_error(
        "alloc_in_lbuf_internal",
        "Malloc returned misaligned block %p;  need alignment on %d-byte "
        "boundary.\n",
        static_cast<void*>(block->data), alignment);
  }
  return carve_from_block(block, n, alignment);
}

void *alloc_in_lbuf_aligned(LBUF *lbuf, int count, int item_size) {
  void *result = alloc_in_lbuf_internal(lbuf, count, item_size);
  if (result != nullptr &&
      reinterpret_cast<std::uintptr_t>(result) %
              static_cast<std::uintptr_t>(lbuf_alignment(item_size)) !=
          0) {
    report_fatal_error("alloc_in_lbuf_aligned",
                       "Allocated memory was not aligned.\n");
  }
  return result;
}

void *calloc_in_lbuf_aligned(LBUF *lbuf, int count, int item_size) {
  void *result = alloc_in_lbuf_aligned(lbuf, count, item_size);
  if (result != nullptr) {
    // Reused blocks still hold old bytes, so clearing is needed here. The product cannot overflow,
    // since request_bytes has accepted it.
    std::memset(result, 0,
                static_cast<std::size_t>(count) *
                    static_cast<std::size_t>(item_size));
  }
  return result;
}

void *alloc_in_lbuf(LBUF *lbuf, int n) {
  return alloc_in_lbuf_aligned(lbuf, n, 1);
}

char *strdup_in_lbuf(LBUF *lbuf, const char *string) {
  if (lbuf == nullptr || string == nullptr) return nullptr;
  std::size_t length = std::strlen(string) + 1;
  if (length > static_cast<std::size_t>(INT_MAX)) return nullptr;
  auto *copy = static_cast<char*>(
      alloc_in_lbuf_internal(lbuf, static_cast<int>(length), 1));
  if (copy == nullptr) {
    report_nonfatal_error("strdup_in_lbuf",
                          "failed alloc_in_lbuf_internal\n");
    return nullptr;
  }
  std::memcpy(copy, string, length);
  return copy;
}

namespace {

// Appends n bytes at the tail.  With alignment a > 1 the source pointer and
// every chunk boundary must stay multiples of a (the callers' block sizes are
// chosen so).
int append(LBUF *lbuf, const unsigned char *source, int n, int alignment,
           const char *who) {
  if (lbuf->first_block == nullptr) {
    LBUF_BLOCK *block = take_any_free_block(lbuf);
    if (block == nullptr) block = new_block_for(lbuf, n);
    if (block == nullptr) {
      report_nonfatal_error(who, "Couldn't get a new block.\n");
      return 0;
    }
    lbuf->first_block = block;
    lbuf->last_block = block;
  }
  if (n < 1) return 0;
  int stored = 0;
  for (;;) {
    LBUF_BLOCK *last = lbuf->last_block;
    int remaining = n - stored;
    // Zero when the tail is full, and the loop then only fetches another block. With 300 bytes
    // free and 1000 to store, 300 go here and 700 remain for the next round.
    int chunk = free_space(last) < remaining ? free_space(last) : remaining;
    if (chunk > 0) {
      std::memcpy(last->data + last->write_offset, source + stored,
                  static_cast<std::size_t>(chunk));
      last->write_offset += chunk;
      stored += chunk;
      remaining -= chunk;
      if (alignment > 1) {
        // What is checked is the alignment unit, not the whole item. An empty 500000-byte block
        // takes 20833 records of 24 bytes plus 8 bytes of the next, which passes because 500000 is
        // a multiple of 8.
        if (reinterpret_cast<std::uintptr_t>(source + stored) %
                static_cast<std::uintptr_t>(alignment) !=
            0) {
          report_fatal_error(who, "internal ptr. alignment failure\n");
        }
        if (remaining % alignment != 0) {
          report_fatal_error(who, "internal size alignment failure\n");
        }
      }
    }
    if (remaining == 0) return stored;
    if (last->next != nullptr) {
      report_warning(who,
                     " ->last_block has a ->next_block !!!; ignoring it\n");
    }
    LBUF_BLOCK *block = take_any_free_block(lbuf);
    if (block == nullptr) block = new_block_for(lbuf, remaining);
    if (block == nullptr) {
      report_nonfatal_error(who, "couldn't get a new block.\n");
      // Bytes copied so far stay queued, and the count tells the caller where to resume.
      return stored;
    }
    last->next = block;
    lbuf->last_block = block;
  }
}

}  // namespace

int add_to_lbuf(LBUF *lbuf, const void *bytes, int n) {
  if (lbuf == nullptr) return 0;
  if (n > 0 && bytes == nullptr) return 0;
  return append(lbuf, static_cast<const unsigned char*>(bytes), n, 1,
                "add_to_lbuf");
}

int add_to_lbuf_aligned(LBUF *lbuf, const void *items, int count,
                        int item_size) {
  if (lbuf == nullptr) return 0;
  int n = request_bytes(count, item_size);
  // This also turns away an item_size below 1, so the division at the end cannot be by zero.
  if (n < 0 || (n > 0 && items == nullptr)) return 0;
  int alignment = lbuf_alignment(item_size);
  if (reinterpret_cast<std::uintptr_t>(items) %
          static_cast<std::uintptr_t>(alignment) !=
      0) {
    report_fatal_error("add_to_lbuf_aligned", "incoming ptr. misaligned\n");
  }
  int stored = append(lbuf, static_cast<const unsigned char*>(items), n,
                      alignment, "add_to_lbuf_aligned");
  return stored / item_size;
}

// A null destination still advances read_offset, which is how free_from_lbuf discards bytes.
int read_from_block(LBUF_BLOCK *block, void *destination, int n) {
  if (block == nullptr || n <= 0) return 0;
  int unread = 0;
  unsigned char *start = get_ptr_into_block(block, &unread);
  int k = n < unread ? n : unread;
  if (destination != nullptr && k > 0) {
    std::memcpy(destination, start, static_cast<std::size_t>(k));
  }
  block->read_offset += k;
  return k;
}

unsigned char *get_ptr_into_block(LBUF_BLOCK *block, int *unread) {
  if (block == nullptr) {
    if (unread != nullptr) *unread = 0;
    return nullptr;
  }
  if (unread != nullptr) *unread = unread_bytes(block);
  return block->data + block->read_offset;
}

int read_from_lbuf(LBUF *lbuf, void *destination, int n) {
  if (lbuf == nullptr || n < 0) return 0;
  // The last block is never released here, so there is always a block to
  // write into.
  while (lbuf->first_block != nullptr &&
         unread_bytes(lbuf->first_block) == 0 &&
         lbuf->first_block->next != nullptr) {
    release_first_block(lbuf);
  }
  auto *out = static_cast<unsigned char*>(destination);
  int consumed = 0;
  // A block emptied by the read goes to the free list even when the request
  // is already met; the walk stops at a block that still holds bytes or at
  // the last block.
  while (lbuf->first_block != nullptr) {
    LBUF_BLOCK *block = lbuf->first_block;
    if (block->holes) report_warning("read_from_lbuf", "block contains holes.\n");
    // With 4 and 6 unread bytes in two blocks and n = 4, the first pass copies 4 and releases its
    // block; the second asks for 0 bytes and stops at the 6 left.
    consumed += read_from_block(block, out ? out + consumed : nullptr,
                                n - consumed);
    if (unread_bytes(block) > 0 || block->next == nullptr) break;
    release_first_block(lbuf);
  }
  return consumed;
}

int free_from_lbuf(LBUF *lbuf, int n) {
  return read_from_lbuf(lbuf, nullptr, n);
}

// Copies without moving any read_offset, so a second call yields the same bytes.
int read_from_lbuf_no_free(LBUF *lbuf, void *destination, int n) {
  if (lbuf == nullptr || n < 0) return 0;
  auto *out = static_cast<unsigned char*>(destination);
  int copied = 0;
  // Every used block is visited (and its holes reported), also after n bytes.
  for (LBUF_BLOCK *block = lbuf->first_block; block != nullptr;
       block = block->next) {
    if (block->holes) {
      report_warning("read_from_lbuf_no_free", "block contains holes.\n");
    }
    int unread = unread_bytes(block);
    int k = unread < n - copied ? unread : n - copied;
    if (out != nullptr && k > 0) {
      std::memcpy(out + copied, block->data + block->read_offset,
                  static_cast<std::size_t>(k));
    }
    copied += k;
  }
  if (copied > n) {
    report_fatal_error("read_from_lbuf_no_free", "Overrun %d %d\n", copied, n);
  }
  return copied;
}

int lbuf_has_data(LBUF *lbuf) {
  if (lbuf == nullptr || lbuf->first_block == nullptr) return 0;
  return unread_bytes(lbuf->first_block) > 0 ? 1 : 0;
}

int lbuf_num_bytes(LBUF *lbuf) {
  if (lbuf == nullptr) return 0;
  // Carved bytes and alignment gaps count too, since both advance write_offset. The 64-bit sum is
  // cut to INT_MAX rather than wrapping.
  long long total = 0;
  for (LBUF_BLOCK *block = lbuf->first_block; block != nullptr;
       block = block->next) {
    total += unread_bytes(block);
  }
  return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}
