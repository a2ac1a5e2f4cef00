// Measurements during capture (the level of each chunk, the energy of the samples discarded
// before the start of speech) and the RMS of a host's buffer.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "audio/audio_check.h"
#include "audio/audio_check_internal.h"
#include "utilities/voxira_status.h"

namespace {

// Level 13 needs v of at least 1488; below it, level k + 1 needs v above kLevelSteps[k].
constexpr double kLevelSteps[] = {0, 700, 800, 900, 1000, 1100, 1200, 1300, 1355, 1400, 1433, 1462};
constexpr double kTopLevel = 1488;

}  // namespace

int AudioCheckLevel(AudioCheck *check, const int16_t *samples, int count) {
  if (check == nullptr || samples == nullptr || count < 1) return 0;
  std::atomic_ref<int64_t> seen_ref(check->level_num_samples);
  std::atomic_ref<int> mean_ref(check->level_mean);
  int64_t seen = seen_ref.load(std::memory_order_relaxed);
  int64_t sum = static_cast<int64_t>(mean_ref.load(std::memory_order_relaxed)) * seen;
  for (int i = 0; i < count; ++i) sum += samples[i];
  seen += count;
  int mean = static_cast<int>(sum / seen);
  seen_ref.store(seen, std::memory_order_relaxed);
  mean_ref.store(mean, std::memory_order_relaxed);
  int peak = 1;
  for (int i = 0; i < count; ++i) {
    int d = std::abs(samples[i] - mean);
    if (d > peak) peak = d;
  }
  double v = 100.0 * std::log2(static_cast<double>(peak));
  if (v >= kTopLevel) return 13;
  for (int level = 12; level >= 1; --level) {
    if (v > kLevelSteps[level - 1]) return level;
  }
  return 0;
}

int AudioCheckUpdateNoiseEnergy(AudioCheck *check, const int16_t *samples, int count, int add) {
  if (!audio_check_is_valid(check)) return VOXIRA_ERROR;
  if (count <= 0) return VOXIRA_OK;
  if (samples == nullptr) return VOXIRA_ERROR;
  int64_t energy = 0;
  for (int i = 0; i < count; ++i) {
    int32_t x = samples[i];
    energy += x * x;
  }
  if (add) {
    check->noise_energy_sum += energy;
    check->noise_energy_count += count;
  } else {
    check->noise_energy_sum -= energy;
    check->noise_energy_count -= count;
  }
  return VOXIRA_OK;
}

double AudioCheckComputeRMS(const int16_t *samples, int count) {
  if (samples == nullptr || count < 1) return -1.0;
  int64_t sum = 0;
  for (int i = 0; i < count; ++i) sum += samples[i];
  int64_t mean = sum / count;
  // The deviations' squares need more than 32 bits; their sum stays far inside 64.
  int64_t squares = 0;
  for (int i = 0; i < count; ++i) {
    int64_t d = samples[i] - mean;
    squares += d * d;
  }
  return std::sqrt(static_cast<double>(squares) / count);
}
