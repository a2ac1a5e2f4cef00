/*
 * Rounds a fraction to the nearest of 255 codes and divides back; 0.25 becomes 64, which decodes
 * to about 0.252.
 */
#include "verifier/sv_quantiser.h"

#include <cmath>

unsigned char probability_to_byte(float p, int *clipped) {
  if (std::isnan(p)) return 0;
  if (p < 0.0f || p > 1.0f) {
    if (clipped != nullptr) *clipped = 1;
    p = p < 0.0f ? 0.0f : 1.0f;
  }
  return static_cast<unsigned char>(std::floor(254.0f * p + 0.5f));
}

float byte_to_probability(unsigned char byte) { return static_cast<float>(byte) * (1.0f / 254.0f); }
