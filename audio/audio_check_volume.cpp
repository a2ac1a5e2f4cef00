// Suggested input volumes after an analysis, by three methods: from the peak-to-peak range, from
// the absolute maximum and from the RMS (limited by the absolute maximum).
//
// A silent utterance (absolute maximum or RMS 0) asks for the highest volume, the limit that the
// factors approach; a current volume of 0 has no factor and reports 0.
#include <algorithm>
#include <climits>
#include <cmath>

#include "audio/audio_check.h"
#include "audio/endpointer_frame.h"

namespace {

constexpr int kMaxVolume = 255;
constexpr int kMinVolume = 40;

// Truncation toward zero kept inside the int range: the current volume comes from outside and may
// be extreme. Every value here is finite (no division above has a zero divisor).
int trunc_to_int(double v) { return static_cast<int>(std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX))); }

double ratio(double numerator, int current_volume) {
  return current_volume != 0 ? numerator / current_volume : 0.0;
}

// Scales the current volume by the factor; a result above the highest volume becomes it.
void scale(int current_volume, double factor, int *volume, double *out_factor) {
  *volume = trunc_to_int(current_volume * factor);
  *out_factor = factor;
  if (*volume > kMaxVolume) {
    *volume = kMaxVolume;
    *out_factor = ratio(kMaxVolume, current_volume);
  }
}

void print(int method, const AudioCheck *c, int current_volume, double factor, int volume) {
  ep_print("AutoVolume(%d):  Volume %d x %.2f = %d, Max %d -> %d, RMS %.1f -> %.1f\n", method, current_volume, factor,
           volume, c->abs_max_sample_value, trunc_to_int(c->abs_max_sample_value * factor), c->rms, c->rms * factor);
}

}  // namespace

int AutoVolume(AudioCheck *check, int current_volume) {
  if (check == nullptr) return 0;
  int v = current_volume;
  int abs_max = check->abs_max_sample_value;

  // Method 2: from the peak-to-peak range alone.
  int range = std::max(0, check->max_sample_value - check->min_sample_value);
  int volume2 = std::clamp(300 - trunc_to_int(0.7 * std::sqrt(static_cast<double>(range))), kMinVolume, kMaxVolume);
  double factor2 = ratio(volume2, v);
  print(2, check, v, factor2, volume2);

  // Method 3: bring the absolute maximum to 20000.
  int volume3 = kMaxVolume;
  double factor3 = ratio(kMaxVolume, v);
  if (abs_max > 0) scale(v, 20000.0 / abs_max, &volume3, &factor3);
  print(3, check, v, factor3, volume3);

  // Method 1: bring the RMS to 2200 unless that takes the absolute maximum past 30000.
  int volume1 = kMaxVolume;
  double factor1 = ratio(kMaxVolume, v);
  if (abs_max > 0) {
    double factor = check->rms > 0.0 ? 2200.0 / check->rms : 0.0;
    if (check->rms <= 0.0 || factor * abs_max > 30000.0) factor = 30000.0 / abs_max;
    scale(v, factor, &volume1, &factor1);
  }
  print(1, check, v, factor1, volume1);

  check->suggested_volume[0] = volume1;
  check->suggested_volume[1] = volume2;
  check->suggested_volume[2] = volume3;
  check->suggested_volume_factor[0] = factor1;
  check->suggested_volume_factor[1] = factor2;
  check->suggested_volume_factor[2] = factor3;
  return 1;
}
