/*
 * Reads and writes binary items by reversing their bytes, and decodes integers and length-prefixed
 * strings. The item functions reverse unconditionally, which matches big-endian files on a
 * little-endian host, whereas the integer reader assembles its value with shifts and does not
 * depend on host order. The string readers check or bound the length before reading and end what
 * they read with a NUL.
 */
#include "utilities/binary_io.h"

#include <algorithm>
#include <cstring>

#include <sys/stat.h>

#include "utilities/messages.h"

namespace {

constexpr std::size_t kStagingBytes = 2048;

// Reversal is its own inverse, so reading and writing share it: 01 02 03 04 becomes 04 03 02 01
// and back. The count is in items, not bytes.
void swap_items(unsigned char *bytes, std::size_t item_size, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i, bytes += item_size) std::reverse(bytes, bytes + item_size);
}

bool swapped_size(std::size_t item_size) { return item_size == 2 || item_size == 4 || item_size == 8; }

}  // namespace

std::FILE *openfile(const char *name, const char *mode) {
  // A null name or mode skips fopen and ends in the same error report as a failed open.
  std::FILE *file = (name != nullptr && mode != nullptr) ? std::fopen(name, mode) : nullptr;
  if (file == nullptr) {
    report_nonfatal_error("openfile", "Failed to open file \"%s\" with flags \"%s\"!\n",
                          name != nullptr ? name : "(null)", mode != nullptr ? mode : "(null)");
  }
  return file;
}

void swap_bytes_2(void *buffer, std::size_t n) { swap_items(static_cast<unsigned char *>(buffer), 2, n); }
void swap_bytes_4(void *buffer, std::size_t n) { swap_items(static_cast<unsigned char *>(buffer), 4, n); }
void swap_bytes_8(void *buffer, std::size_t n) { swap_items(static_cast<unsigned char *>(buffer), 8, n); }

std::size_t mi_fread(void *buffer, std::size_t item_size, std::size_t count, std::FILE *file) {
  if (buffer == nullptr || file == nullptr || item_size == 0 || count == 0) return 0;
  std::size_t got = std::fread(buffer, item_size, count, file);
  // Only the whole items are reversed; bytes of an item cut short by the end of the file stay in
  // file order.
  if (swapped_size(item_size)) swap_items(static_cast<unsigned char *>(buffer), item_size, got);
  return got;
}

std::size_t mi_fwrite(const void *buffer, std::size_t item_size, std::size_t count, std::FILE *file) {
  if (buffer == nullptr || file == nullptr || item_size == 0 || count == 0) return 0;
  if (!swapped_size(item_size)) return std::fwrite(buffer, item_size, count, file);
  // Chunks of 1024, 512 or 256 items go through a staging buffer, so the source stays as it is.
  unsigned char staging[kStagingBytes];
  const std::size_t per_chunk = kStagingBytes / item_size;
  const auto *source = static_cast<const unsigned char *>(buffer);
  std::size_t written = 0;
  while (written < count) {
    // The last chunk may be smaller: 600 items of 4 bytes go out as 512 and then 88.
    std::size_t chunk = std::min(per_chunk, count - written);
    std::memcpy(staging, source + written * item_size, chunk * item_size);
    swap_items(staging, item_size, chunk);
    std::size_t put = std::fwrite(staging, item_size, chunk, file);
    written += put;
    // A short write ends the loop, so the result counts only items that fwrite reported as
    // written.
    if (put < chunk) break;
  }
  return written;
}

std::int32_t read_big_endian_int(std::FILE *file) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    // Masking EOF gives 0xFF, so a null stream yields -1. The bytes 00 00 01 02 yield 258.
    int c = file != nullptr ? std::getc(file) : EOF;
    value = (value << 8) | static_cast<std::uint32_t>(c & 0xFF);
  }
  return static_cast<std::int32_t>(value);
}

std::int32_t undump_int(std::FILE *file) { return read_big_endian_int(file); }

int undump_string(std::FILE *file, char *buffer, int size) {
  if (file == nullptr || buffer == nullptr) return 0;
  std::int32_t length = read_big_endian_int(file);
  // A length cut short by the end of the file has 0xFF bytes and is refused below.
  if (std::ferror(file)) return 0;
  if (length == 0) return 1;
  // The length comes from the file: refuse it rather than copy past the buffer.
  if (length < 0 || length >= size) {
    report_nonfatal_error("undump_string", "Cannot read string of length %d into buffer of length %d\n",
                          static_cast<int>(length), size);
    return 0;
  }
  std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(length), file);
  // The terminator follows the bytes actually read, so a truncated string is still terminated
  // although the result is 0.
  buffer[got] = '\0';
  return got == static_cast<std::size_t>(length) ? 1 : 0;
}

int undump_short_string(std::FILE *file, char *buffer) {
  if (file == nullptr || buffer == nullptr) return 0;
  int length = std::getc(file);
  if (length == EOF) {
    buffer[0] = '\0';
    return 0;
  }
  // The length is at most 255, so the terminator lands at index 255 at the latest and no size
  // check is needed.
  std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(length), file);
  buffer[got] = '\0';
  return got == static_cast<std::size_t>(length) ? 1 : 0;
}

long bytes_left_in_file(std::FILE *file) {
  if (file == nullptr) return -1;
  struct stat info;
  const long position = std::ftell(file);
  // A pipe has no position and a device is not a regular file, so both give -1 rather than a
  // misleading 0.
  if (position < 0 || fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  // At position 40 of a 100-byte file this gives 60; a position past the end gives 0, not a
  // negative count.
  return info.st_size > position ? static_cast<long>(info.st_size - position) : 0;
}
