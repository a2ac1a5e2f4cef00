// Speech and silence energy by the word segments of the recognised answer.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "audio/audio_check.h"
#include "audio/audio_check_internal.h"
#include "client/results/segment_info.h"
#include "utilities/messages.h"
#include "utilities/status.h"
#include "utilities/voxira_status.h"

namespace {

constexpr const char *kFunction = "AudioCheckAnalyzeSegmentation";

int64_t sum_of_squares(const int16_t *samples, int64_t s, int64_t e) {
  int64_t sum = 0;
  for (int64_t i = s; i < e; ++i) {
    int32_t x = samples[i];
    sum += x * x;
  }
  return sum;
}

}  // namespace

int AudioCheckSegmentIsSilent(const Segment *segment) {
  char name[256];
  int status = SegmentGetName(segment, name, sizeof name);
  if (status != VOXIRA_OK) {
    report_nonfatal_error("AudioCheckSegmentIsSilent", "Error in SegmentGetName because '%s'\n",
                          VoxiraStatusMessage(status));
    return -1;
  }
  return std::strncmp(name, "-pau", 4) == 0 || name[0] == '@' ? 1 : 0;
}

int AudioCheckAnalyzeSegmentation(AudioCheck *check, const int16_t *samples, int count, const SegmentInfo *info) {
  if (!audio_check_is_valid(check) || samples == nullptr || count <= 0 || info == nullptr) return VOXIRA_ERROR;
  double speech_sum = 0.0, silence_sum = 0.0;
  // The counts start at 1, so the means below never divide by zero.
  int64_t speech_count = 1, silence_count = 1;

  int num_words = 0;
  int status = SegmentInfoGetNumWords(info, &num_words);
  if (status != VOXIRA_OK) {
    report_nonfatal_error(kFunction, "Error in SegmentInfoGetNumWords because '%s'\n", VoxiraStatusMessage(status));
    return status;
  }
  // Frame f's samples begin half the window's overhang after f frame advances.
  int64_t w = check->params.window_size, a = check->params.frame_advance_num_samples;
  int64_t offset = (w - a) / 2;
  for (int i = 0; i < num_words; ++i) {
    Segment *segment = nullptr;
    int f0 = 0, f1 = 0;
    if ((status = SegmentInfoGetWordSegment(info, i, &segment)) != VOXIRA_OK) {
      report_nonfatal_error(kFunction, "Error in SegmentInfoGetWordSegment because '%s'\n",
                            VoxiraStatusMessage(status));
      return status;
    }
    if ((status = SegmentGetStart(segment, &f0)) != VOXIRA_OK) {
      report_nonfatal_error(kFunction, "Error in SegmentGetStart because '%s'\n", VoxiraStatusMessage(status));
      return status;
    }
    if ((status = SegmentGetEnd(segment, &f1)) != VOXIRA_OK) {
      report_nonfatal_error(kFunction, "Error in SegmentGetEnd because '%s'\n", VoxiraStatusMessage(status));
      return status;
    }
    int64_t s = std::clamp<int64_t>(offset + static_cast<int64_t>(f0) * a, 0, count);
    int64_t e = std::min<int64_t>(offset + (static_cast<int64_t>(f1) - 1) * a, count);
    // A segment that ends before it starts covers no samples; it counts as one that ends where it
    // starts, so that no count can fall.
    e = std::max(e, s);
    int silent = AudioCheckSegmentIsSilent(segment);
    if (silent < 0) {
      report_nonfatal_error(kFunction, "Error determining whether segment is silence or speech!\n");
      return VOXIRA_ERROR;
    }
    // The sum covers samples s to e - 1 and the count grows by e - s + 1.
    double energy = static_cast<double>(sum_of_squares(samples, s, e));
    if (silent) {
      silence_sum += energy;
      silence_count += e - s + 1;
    } else {
      speech_sum += energy;
      speech_count += e - s + 1;
    }
  }
  check->speech_seg_rms = std::sqrt(speech_sum / static_cast<double>(speech_count));
  check->silence_seg_rms = std::sqrt(silence_sum / static_cast<double>(silence_count));
  check->num_samples_speech_seg = speech_count;
  check->num_samples_silence_seg = silence_count;
  if (silence_count > 1 && check->silence_seg_rms >= 1e-7) {
    double silence_power = check->silence_seg_rms * check->silence_seg_rms;
    check->seg_snr = audio_check_db((check->speech_seg_rms * check->speech_seg_rms - silence_power) / silence_power);
  } else {
    check->seg_snr = -10.0;
  }
  return VOXIRA_OK;
}
