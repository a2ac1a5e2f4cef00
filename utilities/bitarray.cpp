/*
 * Stores a fixed number of bits in a byte array owned by a small struct. make_bit_array allocates
 * both blocks, the getter and the setter pass the index through one shared check before touching a
 * byte, and free_bit_array releases the bytes before the struct that holds their size.
 */
#include "utilities/bitarray.h"

#include <cstddef>

#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kAccount = "bitarrays";

std::size_t ByteCount(int n) { return static_cast<std::size_t>(n / 8 + 1); }

bool CheckIndex(const BITARRAY *bits, int i, const char *function) {
  if (bits == nullptr) {
    report_nonfatal_error(function, "received bad bitarray struct\n");
    return false;
  }
  if (bits->bits == nullptr) {
    report_nonfatal_error(function, "received bad bitarray array\n");
    return false;
  }
  // n itself is accepted, because ByteCount adds a byte: for n = 8 there are 2 bytes and index 8
  // is bit 0 of the second.
  if (i < 0 || i > bits->n) {
    report_nonfatal_error(function, "bad index (%d) size (%d)\n", i, bits->n);
    return false;
  }
  return true;
}

}  // namespace

BITARRAY *make_bit_array(int n) {
  // The byte count alone would not catch this: for n = -1 it is -1 / 8 + 1 = 1.
  if (n < 0) {
    report_nonfatal_error("make_bit_array", "failed CALLOC(%d %d %s)\n", n / 8 + 1, 1, kAccount);
    return nullptr;
  }
  auto *bits = static_cast<BITARRAY *>(CALLOC(1, sizeof(BITARRAY), kAccount));
  auto *bytes = static_cast<unsigned char *>(CALLOC(ByteCount(n), 1, kAccount));
  if (bits == nullptr || bytes == nullptr) {
    report_nonfatal_error("make_bit_array", "failed CALLOC(%d %d %s)\n", n / 8 + 1, 1, kAccount);
    FREE(bits);
    FREE(bytes);
    return nullptr;
  }
  bits->n = n;
  bits->bits = bytes;
  return bits;
}

void free_bit_array(BITARRAY *bits) {
  if (bits == nullptr) return;
  if (bits->bits != nullptr) FREEAndCheck(bits->bits, ByteCount(bits->n), kAccount);
  FREEAndCheck(bits, sizeof(BITARRAY), kAccount);
}

int bit_array_get(const BITARRAY *bits, int i) {
  if (!CheckIndex(bits, i, "bit_array_get")) return -1;
  return (bits->bits[i / 8] >> (i % 8)) & 1;
}

int bit_array_set(BITARRAY *bits, int i) {
  if (!CheckIndex(bits, i, "bit_array_set")) return 0;
  bits->bits[i / 8] = static_cast<unsigned char>(bits->bits[i / 8] | (1u << (i % 8)));
  return 1;
}
