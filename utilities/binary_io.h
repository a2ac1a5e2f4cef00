#pragma once
// Big-endian binary file I/O. Every binary model and grammar file is big-endian whatever the
// machine; every binary reader goes through these functions. Items of 2, 4 and 8 bytes are
// byte-reversed on the way in and out; other item sizes pass unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdio>

// fopen with a NON-FATAL error naming the file and mode on failure.
std::FILE *openfile(const char *name, const char *mode);

// The bytes between the position and the end of a regular file, so that counts read from it are
// believed only as far as the data is really there; -1 for a stream of unknown size (a pipe, a
// device) or one that cannot be measured.
long bytes_left_in_file(std::FILE *file);

// Reads like fread, then reverses the bytes of each whole item read when item_size is 2, 4 or 8.
std::size_t mi_fread(void *buffer, std::size_t item_size, std::size_t count, std::FILE *file);
// Writes big-endian without changing the caller's buffer; the items written (it stops at the first
// chunk written short).
std::size_t mi_fwrite(const void *buffer, std::size_t item_size, std::size_t count, std::FILE *file);

void swap_bytes_2(void *buffer, std::size_t n);
void swap_bytes_4(void *buffer, std::size_t n);
void swap_bytes_8(void *buffer, std::size_t n);

// A 32-bit integer from four bytes, most significant first; bytes missing at the end of the file
// read as 0xFF (check feof/ferror where that matters).
std::int32_t read_big_endian_int(std::FILE *file);
std::int32_t undump_int(std::FILE *file);

// Reads a big-endian 32-bit length L, then L bytes, and NUL-terminates them in the buffer of
// `size` bytes. L = 0 or a stream in error after the length leaves the buffer unchanged (result
// 1 and 0). A negative L or one of `size` or more (also a length cut short by the end of the
// file, whose missing bytes read as 0xFF) is refused with a NON-FATAL error and nothing is copied
// (result 0). 1 when the string was read whole.
int undump_string(std::FILE *file, char *buffer, int size);
// Reads a one-byte length L (0 to 255), then L bytes, and NUL-terminates them; the buffer holds
// 256 bytes. 1 when the string was read whole, 0 otherwise (the buffer then holds what was read).
int undump_short_string(std::FILE *file, char *buffer);
