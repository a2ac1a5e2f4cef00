#pragma once
// The byte code of claimant model files: a fraction of a range as 0 .. 254, leaving 255 free as
// the marker of an unchanged dimension.

// p clamped to 0 .. 1 (clipped set when it clamps), then floor(254 p + 0.5); NaN (a range of 0)
// gives 0.
unsigned char probability_to_byte(float p, int *clipped = nullptr);
// byte / 254 in single precision.
float byte_to_probability(unsigned char byte);
