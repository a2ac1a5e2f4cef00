// Conversion between 16-bit linear samples and the 8-bit mu-law and a-law
// codes of ITU-T G.711.
#pragma once

#include <cstdint>

// Expansion of a code to 16-bit linear.
int16_t mulaw_to_linear(uint8_t code);
int16_t alaw_to_linear(uint8_t code);

// Encoding of a 16-bit sample: the sample shifted right by 3 bits (arithmetic,
// so truncated toward minus infinity, as the ITU-T reference encoder does)
// indexes a table of 8192 codes. Tools that round to the law's resolution
// instead can differ by one code at a decision point. The a-law table is
// G.711 throughout; the mu-law table is G.711 except that its largest code of
// either sign starts further out: 0x80 from index 3968 (G.711: 3952) and 0x00
// from index -3969 (G.711: -3952), the rows between giving 0x81 and 0x01.
uint8_t linear_to_mulaw(int16_t sample);
uint8_t linear_to_alaw(int16_t sample);

// Transcoding through the linear value.
uint8_t mulaw_to_alaw(uint8_t code);
uint8_t alaw_to_mulaw(uint8_t code);

// G.711 table lookups at the laws' own resolutions; values outside the range are
// clipped to it (a-law: -4096..4095, mu-law: -8192..8191).
uint8_t alaw_from_13bit(int value);
uint8_t mulaw_from_14bit(int value);
