#pragma once
// A fixed number of bits. Bit i is bit (i mod 8) of byte i / 8, least significant first; the
// byte array has n / 8 + 1 bytes, so indices 0 .. n inclusive are valid.

struct BITARRAY {
  int n;
  unsigned char *bits;
};

BITARRAY *make_bit_array(int n);
void free_bit_array(BITARRAY *bits);
// 0 or 1; -1 on error.
int bit_array_get(const BITARRAY *bits, int i);
// 1, or 0 on error.
int bit_array_set(BITARRAY *bits, int i);
