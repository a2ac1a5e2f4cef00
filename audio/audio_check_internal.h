#pragma once
// Helpers shared by the analyser's files.

#include <cmath>

#include "audio/audio_check.h"

inline bool audio_check_is_valid(const AudioCheck *check) {
  return check != nullptr && check->valid_mark == AUDIO_CHECK_VALID;
}

// dB of a power ratio; 0.0 for a ratio that is not above 0.
inline double audio_check_db(double ratio) { return ratio > 0.0 ? 10.0 * std::log10(ratio) : 0.0; }
