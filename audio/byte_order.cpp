/*
 * Tells the host's byte order by looking at the first stored byte of a known integer.
 */
#include "audio/byte_order.h"

#include <cstdint>
#include <cstring>

int host_is_big_endian() {
  const uint32_t probe = 0x12345678;
  unsigned char first;
  std::memcpy(&first, &probe, 1);
  return first == 0x12 ? 1 : 0;
}

const char *host_byte_order() { return host_is_big_endian() ? "10" : "01"; }
