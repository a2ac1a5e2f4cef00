// Conversion between 16-bit linear samples and the 8-bit mu-law and a-law
// codes of ITU-T G.711.
#pragma once

#include <cstdint>

// Expansion of a code to 16-bit linear.
int16_t mulaw_to_linear(uint8_t code);
int16_t alaw_to_linear(uint8_t code);

// Encoding of a 16-bit sample. The sample is first rounded to the law's own
// resolution (14 bits for mu-law, 13 bits for a-law, the top value clipped),
// as other common audio tools do, and then looked up in the G.711 table.
uint8_t linear_to_mulaw(int16_t sample);
uint8_t linear_to_alaw(int16_t sample);

// Transcoding through the linear value.
uint8_t mulaw_to_alaw(uint8_t code);
uint8_t alaw_to_mulaw(uint8_t code);

// Table lookups at the laws' own resolutions; values outside the range are
// clipped to it (a-law: -4096..4095, mu-law: -8192..8191).
uint8_t alaw_from_13bit(int value);
uint8_t mulaw_from_14bit(int value);
