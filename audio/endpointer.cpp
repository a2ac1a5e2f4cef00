/*
 * Finds where speech starts and ends in a stream of 16-bit samples fed in pieces.
 * EpEndpointLinearSamples gathers samples into frames, gets a speech probability for a full frame
 * and hands it to a start or an end detector, depending on the state. The detectors judge either a
 * sliding window of probabilities or runs of consecutive frames. The state goes from waiting to in
 * speech to ended, and EpNewUtterance has to be called to begin again. While waiting, recent audio
 * is kept so that a start placed before the current piece can still be delivered.
 */
#include "audio/endpointer.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "audio/endpointer_frame.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

// Mark carried by a live EpStruct; EpIsValid compares it, terminator included.
constexpr char kTag[] = "EpStruct";
// Least number of entries allocated for the status buffer, which lets the duration setters widen
// the window up to 500 without a reallocation.
constexpr int kMinStatusBuffer = 500;
constexpr int kInitialSpeechProbStore = 1000;
constexpr int kInitialMessageBuffer = 1024;
// Durations beyond this are refused: they would only make the history and the status window
// absurdly large (the parameter table allows at most 10 seconds).
constexpr float kMaxDurationSeconds = 100.0f;
// Seconds per entry of the status window in the start and end offsets, whatever the frame rate.
constexpr double kStatusFrameSeconds = 0.02;

// An integer times a single-precision setting, formed in double precision and truncated toward
// zero (8000 x 0.35 gives 2799). Callers keep the product within int range.
int trunc_product(int n, float f) { return static_cast<int>(static_cast<double>(n) * static_cast<double>(f)); }

// Infinity and NaN are refused along with values out of range, so the frame and sample counts
// derived from a duration stay finite and non-negative.
bool duration_ok(float seconds) { return std::isfinite(seconds) && seconds >= 0.0f && seconds <= kMaxDurationSeconds; }

void report_invalid(const char *function, const EpStruct *ep) {
  report_nonfatal_error(function, "Invalid EP struct (%p)\n", static_cast<const void *>(ep));
}

// Releases the buffers hanging off the struct but not the struct itself, so callers follow it with
// FREE(ep). A buffer newly added to EpStruct has to be released here too, since both EpFree and
// the failure paths of ep_initialize rely on this one list.
void free_buffers(EpStruct *ep) {
  FREE(ep->speech_status);
  FREE(ep->sample_buffer);
  FREE(ep->frame_speech_prob);
  FREE(ep->frame_buffer);
  FREE(ep->prompt_frame_buffer);
  FREE(ep->previous_frame_buffer);
  FREE(ep->previous_spectrum);
  FREE(ep->spectrum_work);
  FREE(ep->current_spectrum);
  FREE(ep->recomputed_spectrum);
  FREE(ep->double_frame_buffer);
  FREE(ep->message_buffer);
}

// Asks for at least one entry, so a count of zero does not turn into a request for zero bytes.
float *alloc_floats(int count, const char *account) {
  return static_cast<float *>(CALLOC(static_cast<std::size_t>(count > 0 ? count : 1), sizeof(float), account));
}

// Grows the speech status buffer to hold `window` entries; false when it cannot.
bool grow_status_buffer(EpStruct *ep, int window, const char *function) {
  // The capacity only grows here; a smaller window simply uses less of the buffer.
  if (window <= ep->speech_status_capacity) return true;
  void *grown = REALLOC(ep->speech_status, sizeof(float) * static_cast<std::size_t>(window), "ep: speech status buffer",
                        sizeof(float) * static_cast<std::size_t>(ep->speech_status_capacity));
  // The old pointer and capacity are still in place at this point, so a failed growth leaves the
  // endpointer working with its former window.
  if (!grown) {
    report_nonfatal_error(function, "Failed REALLOC(%#lx, %d, %s, %d)\n",
                          static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(ep->speech_status)),
                          static_cast<int>(sizeof(float) * window), "ep: speech status buffer", __LINE__);
    return false;
  }
  ep->speech_status = static_cast<float *>(grown);
  // The added entries start at 0, which the detectors read as no speech.
  for (int i = ep->speech_status_capacity; i < window; i++) ep->speech_status[i] = 0.0f;
  ep->speech_status_capacity = window;
  return true;
}

// Turns the two durations into numbers of frames for the percentage detectors. The fraction is
// dropped: 100 frames per second times 0.35 gives 34, because 0.35 in single precision lies just
// below its decimal value.
void compute_frame_counts(EpStruct *ep) {
  ep->nfrs_needed_for_start = trunc_product(ep->settings.frame_rate, ep->settings.start_seconds);
  ep->nframes_needed_for_end = trunc_product(ep->settings.frame_rate, ep->settings.end_seconds);
}

// Refuses settings the endpointer cannot use safely: they would divide by zero, index past the
// bands or bins, or size the buffers absurdly.
bool check_settings(const EpSettings &s, int sampling_rate) {
  const char *fn = "ep_initialize";
  // Has to come before the next test, which divides by the frame rate.
  if (s.frame_rate < 1) {
    report_nonfatal_error(fn, "ep.FrameRate %d must be at least 1\n", s.frame_rate);
    return false;
  }
  // The whole number of samples per frame counts here: 8000 Hz at 50 frames per second gives 160.
  if (sampling_rate / s.frame_rate < EP_BLOCK_SIZE) {
    report_nonfatal_error(fn, "ep.FrameRate %d leaves %d samples per frame at %d Hz, fewer than %d\n", s.frame_rate,
                          sampling_rate / s.frame_rate, sampling_rate, EP_BLOCK_SIZE);
    return false;
  }
  // Written as a negated comparison so that NaN, which fails every ordered comparison, is refused
  // too.
  if (!(s.dc_offset_num_samples >= 1.0f) || !std::isfinite(s.dc_offset_num_samples)) {
    report_nonfatal_error(fn, "ep.DcOffsetNumSamples %f must be a number of samples of at least 1\n",
                       static_cast<double>(s.dc_offset_num_samples));
    return false;
  }
  // A prompt level times a ratio that is not a number would make a threshold that is not one.
  if (!std::isfinite(s.barge_in_prompt_adjustment_ratio)) {
    report_nonfatal_error(fn, "ep.BargeInPromptAdjustmentRatio %f must be a finite number\n",
                       static_cast<double>(s.barge_in_prompt_adjustment_ratio));
    return false;
  }
  const struct {
    const char *name;
    float value;
  } durations[] = {{"ep.StartSeconds", s.start_seconds},
                   {"ep.EndSeconds", s.end_seconds},
                   {"ep.AdditionalStartSilence", s.additional_start_silence},
                   {"ep.AdditionalEndSilence", s.additional_end_silence}};
  for (const auto &d : durations) {
    if (!duration_ok(d.value)) {
      report_nonfatal_error(fn, "%s %f outside 0 to %g seconds\n", d.name, static_cast<double>(d.value),
                         static_cast<double>(kMaxDurationSeconds));
      return false;
    }
  }
  // Keeps full_weight_count, computed later from this value, between zero and ten times the
  // readings in a set.
  if (s.percentile < 0 || s.percentile > 100) {
    report_nonfatal_error(fn, "ep.Percentile %d outside 0 to 100\n", s.percentile);
    return false;
  }
  if (s.voice_count_votes_upto > EP_NUM_BANDS) {
    report_nonfatal_error(fn, "ep.VoiceCountVotesUpto %d exceeds the %d bands\n", s.voice_count_votes_upto,
                          EP_NUM_BANDS);
    return false;
  }
  return true;
}

// Creation from settings; the sampling rate is already accepted.
EpStruct *ep_initialize(const EpSettings &settings, int sampling_rate) {
  const char *fn = "ep_initialize";
  if (!check_settings(settings, sampling_rate)) return nullptr;
  // Later steps count on the zeroed memory: num_utt_processed, for one, has no other initial value
  // on this path.
  auto *ep = static_cast<EpStruct *>(CALLOC(1, sizeof(EpStruct), "ep: struct"));
  if (!ep) {
    report_nonfatal_error("EpInitialize", "Failed epNew()\n");
    return nullptr;
  }
  // The tag must be in place before EpReset is called below, because EpReset refuses a struct that
  // fails EpIsValid.
  std::memcpy(ep->tag, kTag, sizeof kTag);
  ep->settings = settings;
  ep->sampling_rate = sampling_rate;
  compute_frame_counts(ep);
  // Both detectors share one window, so it takes the longer of the two needs and each detector
  // reads only its own newest part of it.
  ep->status_window = ep->nfrs_needed_for_start > ep->nframes_needed_for_end ? ep->nfrs_needed_for_start
                                                                              : ep->nframes_needed_for_end;
  ep->speech_status_capacity = ep->status_window > kMinStatusBuffer ? ep->status_window : kMinStatusBuffer;
  ep->speech_status = alloc_floats(ep->speech_status_capacity, "ep: speech status buffer");

  const EpSettings &s = ep->settings;
  // Formed in long long so that a large period cannot overflow before it is capped. A period of 20
  // at 50 frames per second gives 20 x 50 / 10 = 100 readings.
  long long readings = static_cast<long long>(s.noise_period) * s.frame_rate / 10;
  if (readings > EP_MAX_READINGS_PER_SET) {
    report_warning(fn, "Bad readings_per_set (%lld = %f * %d / %d) - using %d!\n", readings,
                      static_cast<double>(s.noise_period), s.frame_rate, 10, EP_MAX_READINGS_PER_SET);
    readings = EP_MAX_READINGS_PER_SET;
  }
  // Catches zero and negative periods as well as small products that round down: a period of 1 at
  // 9 frames per second gives 9 / 10 = 0.
  if (readings < 1) {
    report_nonfatal_error(fn, "ep.NoisePeriod %d gives %lld readings per noise set, fewer than 1\n", s.noise_period,
                          readings);
    free_buffers(ep);
    FREE(ep);
    return nullptr;
  }
  ep->readings_per_set = static_cast<int>(readings);
  // Ten times the percentile's share of a set, multiplied before dividing to keep precision: 100
  // readings at percentile 30 give 100 x 30 x 10 / 100 = 300.
  ep->full_weight_count = ep->readings_per_set * s.percentile * 10 / 100;
  // EpReset uses this setting as an index into voice_histogram, so the range test has to stand
  // ahead of that call.
  if (s.initial_voice_bin < 0 || s.initial_voice_bin >= EP_NUM_DB_BINS) {
    report_nonfatal_error(fn, "ep->initial_voice_bin %d out of bound %d %d\n", s.initial_voice_bin, 0,
                          EP_NUM_DB_BINS);
    free_buffers(ep);
    FREE(ep);
    return nullptr;
  }
  ep->message_buffer_size = kInitialMessageBuffer;
  ep->message_buffer = static_cast<char *>(CALLOC(kInitialMessageBuffer, 1, "ep: message buffer"));
  // Sets the state and the starting noise and voice statistics. It reads the settings and the tag,
  // both of which are filled in by now.
  EpReset(ep);

  ep->samples_per_frame = sampling_rate / s.frame_rate;
  const int frame = ep->samples_per_frame;
  ep->frame_buffer = alloc_floats(frame, "ep: frame buffer");
  ep->prompt_frame_buffer = alloc_floats(frame, "ep: prompt frame buffer");
  ep->previous_frame_buffer = alloc_floats(frame, "ep: previous frame buffer");
  // Smallest power of two that holds a frame: 160 samples give 256, and the spectra then have 128
  // entries each.
  ep->fft_size = 1;
  while (ep->fft_size < frame) ep->fft_size *= 2;
  ep->previous_spectrum = alloc_floats(ep->fft_size / 2, "ep: previous frame energy");
  // The spectral match's work arrays are kept here, so that no frame allocates.
  ep->spectrum_work = alloc_floats(ep->fft_size, "ep: epFrameSpectralMatch");
  ep->current_spectrum = alloc_floats(ep->fft_size / 2, "ep: epFrameSpectralMatch");
  ep->recomputed_spectrum = alloc_floats(ep->fft_size / 2, "ep: epFrameSpectralMatch");
  // Allocated only when the setting is nonzero; otherwise the pointer stays null from the zeroed
  // struct.
  if (s.min_pitch_period != 0) {
    ep->double_frame_buffer = alloc_floats(ep_double_frame_buffer_size(frame), "ep: double frame buffer");
  }
  // The same test for exactly 1 guards EpFrameSpeechProbability, so the store is read only where
  // it was allocated.
  if (s.provide_speech_prob == 1) {
    ep->frame_speech_prob = alloc_floats(kInitialSpeechProbStore, "ep: frame_speech_prob");
    ep->frame_speech_prob_capacity = kInitialSpeechProbStore;
  }
  return ep;
}

void append_message(EpStruct *ep, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Appends a formatted line to the message buffer, doubling it when the line does not fit.
void append_message(EpStruct *ep, const char *format, ...) {
  std::size_t used = std::strlen(ep->message_buffer);
  for (;;) {
    va_list args;
    // The argument list is started afresh on each pass, because formatting uses it up and a retry
    // after growth needs it from the beginning.
    va_start(args, format);
    int room = ep->message_buffer_size - static_cast<int>(used);
    int n = ep_vformat(ep->message_buffer + used, room, format, args);
    va_end(args);
    // A formatting error drops this line alone: the terminator goes back to where the earlier text
    // ended.
    if (n < 0) {
      ep->message_buffer[used] = '\0';
      return;
    }
    // The result must be strictly smaller than the room, since the terminator needs a byte too.
    if (n < room) return;
    // Cuts off the partial line before growing, so a failed growth leaves whole lines only. With
    // 20 bytes left of 1024, a line of 30 characters doubles the buffer to 2048 and is then
    // formatted again at the same position.
    ep->message_buffer[used] = '\0';
    int size = ep->message_buffer_size * 2;
    void *grown = REALLOC(ep->message_buffer, static_cast<std::size_t>(size), "ep: message buffer",
                          static_cast<std::size_t>(ep->message_buffer_size));
    if (!grown) {
      report_nonfatal_error("epAppendMessageBuffer", "Failed to grow the message buffer to %d bytes\n", size);
      return;
    }
    ep->message_buffer = static_cast<char *>(grown);
    ep->message_buffer_size = size;
  }
}

// Moves the status window one entry towards the oldest and puts the frame's probability last.
void shift_status(EpStruct *ep, float p) {
  const int window = ep->status_window;
  // The window is empty when both durations come to zero frames; without this return the store
  // below would hit entry -1.
  if (window <= 0) return;
  // The ranges overlap, hence memmove. The newest entry always sits at window - 1, which is what
  // lets a detector find its part by counting back from the end.
  std::memmove(ep->speech_status, ep->speech_status + 1, sizeof(float) * static_cast<std::size_t>(window - 1));
  ep->speech_status[window - 1] = p;
  if (ep->settings.verbosity > 0) {
    for (int i = 0; i < window; i++) ep_print("%.2f ", static_cast<double>(ep->speech_status[i]));
    ep_print("\n");
  }
}

// Converts a window entry to a distance in samples from the start of the detector's own part,
// which begins at window - needed. With a window of 50, 25 needed and entry 30, that is 30 + 25 -
// 50 = 5 entries, or 5 x 8000 x 0.02 = 800 samples.
int status_offset(const EpStruct *ep, int first, int needed) {
  return static_cast<int>((first + needed - ep->status_window) * static_cast<double>(ep->sampling_rate) *
                          kStatusFrameSeconds);
}

// Finds a start when the probabilities of the newest frames add up to a large enough share of
// their number. The sum is of probabilities, not of passed frames; min_prob_passed only decides
// which entry the offset is measured from.
bool ep_detect_start_percentage(EpStruct *ep, float p, int *offset) {
  const EpSettings &s = ep->settings;
  shift_status(ep, p);
  float start_per = s.start_percentage;
  const int stricter = s.stricter_until_num_utt;
  // Early utterances need a higher share, easing off linearly. With a limit of 4 and one utterance
  // processed, 3/4 of the additional percentage is added. The count is never negative, so entering
  // this branch also means the divisor is above zero.
  if (ep->num_utt_processed < stricter) {
    start_per += static_cast<float>(stricter - ep->num_utt_processed) / static_cast<float>(stricter) *
                 s.additional_start_percentage;
    if (s.verbosity > 0) {
      ep_print("ep_detect_start_per: current_index %d start_percentage %f ep->num_utt_processed %d\n",
               ep->current_index, static_cast<double>(start_per), ep->num_utt_processed);
    }
  }
  const int needed = ep->nfrs_needed_for_start;
  const int window = ep->status_window;
  float sum = 0.0f;
  int first = -1;
  for (int i = window - needed; i < window; i++) {
    // A guard on the index only: ep_initialize and set_duration keep the window at least as long
    // as the need.
    if (i < 0) continue;
    sum += ep->speech_status[i];
    if (first < 0 && ep->speech_status[i] >= s.min_prob_passed) first = i;
  }
  if (s.verbosity > 0) {
    report_info("ep_detect_start_percentage",
                   "current_index %d first_speech_frame %d sum_sp_fr %f ep->start_per %f ep->nfrs_needed_for_start %d\n",
                   ep->current_index, first, static_cast<double>(sum), static_cast<double>(start_per), needed);
  }
  // With 20 frames needed and a share of 0.75, the sum must reach 15.
  if (static_cast<double>(sum) < static_cast<double>(needed) * static_cast<double>(start_per)) return false;
  *offset = status_offset(ep, first, needed);
  if (s.verbosity > 0) report_info("ep_detect_start_percentage", "start found offset %d\n", *offset);
  // Refills the window as pure speech, because the end detector goes on with the same entries.
  // Silence from before the start would otherwise count towards an end straight away.
  for (int i = 0; i < window; i++) ep->speech_status[i] = 1.0f;
  return true;
}

// Mirror of the start test: it measures how much of the newest part is not speech, and the offset
// refers to the first entry below min_prob_passed. The window is left as it is on success, since
// EpNewUtterance clears it before the next search.
bool ep_detect_end_percentage(EpStruct *ep, float p, int *offset) {
  const EpSettings &s = ep->settings;
  shift_status(ep, p);
  const int needed = ep->nframes_needed_for_end;
  const int window = ep->status_window;
  float sum = 0.0f;
  int first = -1;
  for (int i = window - needed; i < window; i++) {
    if (i < 0) continue;
    sum += ep->speech_status[i];
    if (first < 0 && ep->speech_status[i] < s.min_prob_passed) first = i;
  }
  if (s.verbosity > 0) {
    report_info("ep_detect_end_percentage",
                   "current_index %d first_silence_frame %d sum_sp_fr %f ep->end_per %f ep->nframes_needed_for_end %d\n",
                   ep->current_index, first, static_cast<double>(sum), static_cast<double>(s.end_percentage), needed);
  }
  // The missing probability must reach the end share: with 40 frames needed and a share of 0.75,
  // the speech sum may be at most 10.
  if (static_cast<double>(needed) - static_cast<double>(sum) <
      static_cast<double>(s.end_percentage) * static_cast<double>(needed))
    return false;
  *offset = status_offset(ep, first, needed);
  if (s.verbosity > 0) report_info("ep_detect_end_percentage", "end found offset %d\n", *offset);
  return true;
}

// Counts frames of probability 1 or more and finds a start when they last for start_seconds. It
// reports no offset, so the caller places the start by the duration alone.
bool ep_detect_start_consecutive(EpStruct *ep, float p) {
  bool found = false;
  if (p >= 1.0f) {
    ep->cons_high_frames++;
    ep->low_frames = 0;
    // Compared without truncation, unlike the frame counts of the percentage detectors: 50 frames
    // per second for 0.35 seconds takes 18 frames here but 17 there.
    if (ep->cons_high_frames >=
        static_cast<double>(ep->settings.frame_rate) * static_cast<double>(ep->settings.start_seconds)) {
      ep->cons_high_frames = 0;
      ep->low_frames = 0;
      found = true;
    }
  } else if (ep->cons_high_frames > 5) {
    // One weak frame costs five strong ones instead of the whole run, so brief dips are survived.
    // A count of 12 falls to 7, then 2, then 0 over three weak frames.
    ep->cons_high_frames -= 5;
  } else {
    ep->cons_high_frames = 0;
    ep->low_frames = 0;
  }
  if (ep->settings.verbosity > 0) {
    ep_print("ep->cons_high_frames %d low_frames %d current_index %d\n", ep->cons_high_frames, ep->low_frames,
             ep->current_index);
  }
  return found;
}

// Counts frames below probability 1 until they last for end_seconds. A speech frame takes five off
// the count, or clears it when it is five or less, so a short burst does not restart the wait from
// nothing.
bool ep_detect_end_consecutive(EpStruct *ep, float p) {
  bool found = false;
  ep->cons_high_frames = 0;
  if (p < 1.0f) {
    ep->low_frames++;
    if (ep->low_frames >= static_cast<double>(ep->settings.frame_rate) * static_cast<double>(ep->settings.end_seconds)) {
      ep->cons_high_frames = 0;
      ep->low_frames = 0;
      found = true;
    }
  } else if (ep->low_frames > 5) {
    ep->low_frames -= 5;
  } else {
    ep->low_frames = 0;
  }
  if (ep->settings.verbosity > 0) {
    ep_print("ep->cons_high_frames %d low_frames %d current_index %d\n", ep->cons_high_frames, ep->low_frames,
             ep->current_index);
  }
  return found;
}

// Points the result at the newest part of the kept audio, covering the samples between the safe
// start and the current piece. Nothing is copied, so the pointer holds only until sample_buffer is
// next written or freed. With 1000 samples kept and rel_start -300, it gives 300 samples from
// entry 700.
void ep_set_result_backup_buffer(EpStruct *ep, int rel_start, EpResult *result) {
  int wanted = -rel_start;
  // The kept audio can be shorter than asked for; the result is then cut to what there is, and the
  // caller gets a later beginning.
  if (wanted > ep->sample_buffer_num) {
    report_warning("ep_set_result_backup_buffer", "rel_start = %d, but ep->sample_buffer_num = %d\n", rel_start,
                   ep->sample_buffer_num);
    wanted = ep->sample_buffer_num;
  }
  if (wanted > 0) {
    result->backup_samples = ep->sample_buffer + (ep->sample_buffer_num - wanted);
    result->backup_count = wanted;
  }
}

// Keeps the newest samples of the pieces seen while waiting for a start, oldest first and without
// gaps, so that counting back from the end matches counting back in time.
void ep_update_sample_buffer(EpStruct *ep, const int16_t *samples, int count) {
  if (!ep->sample_buffer) {
    // Room for the furthest a safe start can lie behind: the start duration plus the extra
    // silence. At 8000 Hz with 0.5 and 0.25 seconds that is 6000 samples. The settings in force at
    // the first call decide it.
    double capacity = static_cast<double>(ep->sampling_rate) * static_cast<double>(ep->settings.additional_start_silence) +
                      static_cast<double>(ep->sampling_rate) * static_cast<double>(ep->settings.start_seconds);
    ep->sample_buffer_capacity = static_cast<int>(capacity);
    ep->sample_buffer = static_cast<int16_t *>(
        MALLOC(static_cast<std::size_t>(ep->sample_buffer_capacity > 0 ? ep->sample_buffer_capacity : 1),
               sizeof(int16_t), "ep: sample buffer"));
    if (!ep->sample_buffer) {
      report_fatal_error("ep_update_sample_buffer", "Couldn't MALLOC(%d, %d, %s)\n", ep->sample_buffer_capacity,
                         static_cast<int>(sizeof(int16_t)), "ep: sample buffer");
    }
    ep->sample_buffer_num = 0;
  }
  const int capacity = ep->sample_buffer_capacity;
  // A piece that fills the buffer by itself replaces the contents, and only its last samples are
  // kept.
  if (count >= capacity) {
    std::memcpy(ep->sample_buffer, samples + (count - capacity), sizeof(int16_t) * static_cast<std::size_t>(capacity));
    ep->sample_buffer_num = capacity;
  } else if (ep->sample_buffer_num + count <= capacity) {
    std::memcpy(ep->sample_buffer + ep->sample_buffer_num, samples, sizeof(int16_t) * static_cast<std::size_t>(count));
    ep->sample_buffer_num += count;
  } else {
    // Drops just enough of the oldest audio. With 6000 capacity, 5900 held and 160 arriving, 5840
    // are kept: they move from entry 60 to the front and the new ones follow.
    const int keep = capacity - count;
    std::memmove(ep->sample_buffer, ep->sample_buffer + (ep->sample_buffer_num - keep),
                 sizeof(int16_t) * static_cast<std::size_t>(keep));
    std::memcpy(ep->sample_buffer + keep, samples, sizeof(int16_t) * static_cast<std::size_t>(count));
    ep->sample_buffer_num = capacity;
  }
}

// Shared body of the duration setters. The field to change and the frame count that depends on it
// are passed as member pointers; a null frames means the duration does not affect the status
// window.
int set_duration(EpStruct *ep, float value, float EpSettings::*field, const char *name, const char *function,
                 int EpStruct::*frames) {
  if (!EpIsValid(ep)) {
    report_invalid(function, ep);
    return VOXIRA_INVALID_OBJECT;
  }
  if (!duration_ok(value)) {
    report_nonfatal_error(function, "%s %f outside 0 to %g seconds\n", name, static_cast<double>(value),
                       static_cast<double>(kMaxDurationSeconds));
    return VOXIRA_VALUE_NOT_ALLOWABLE;
  }
  if (frames) {
    const int needed = trunc_product(ep->settings.frame_rate, value);
    // The window never shrinks here. A shorter need is met by reading fewer entries from the end,
    // and status_offset allows for the difference.
    const int window = needed > ep->status_window ? needed : ep->status_window;
    // Growth comes before the assignments, so a failure leaves the setting, the frame count and
    // the window in agreement with each other.
    if (!grow_status_buffer(ep, window, function)) return VOXIRA_ALLOCATE_FAILED;
    ep->*frames = needed;
    ep->status_window = window;
  }
  ep->settings.*field = value;
  return VOXIRA_OK;
}

// Shared body of the getters. The value arrives already read, so a caller has to check the handle
// itself before it touches ep->settings.
template <typename T>
int get_setting(EpStruct *ep, T *out, T value, const char *function) {
  if (!EpIsValid(ep)) {
    report_invalid(function, ep);
    return VOXIRA_INVALID_OBJECT;
  }
  if (!out) return VOXIRA_ERROR;
  *out = value;
  return VOXIRA_OK;
}

}  // namespace

// Accepts null, but a pointer that is not null must be readable for the length of the tag.
bool EpIsValid(const EpStruct *ep) { return ep && std::memcmp(ep->tag, kTag, sizeof kTag) == 0; }

bool ep_check_sampling_rate(int sampling_rate) {
  if (sampling_rate == 8000 || sampling_rate == 16000 || sampling_rate == 22050) return true;
  report_nonfatal_error("epNew", "Illegal sampling rate! (%d)\n", sampling_rate);
  return false;
}

// Accepts the sampling rate first, as ep_initialize relies on it. Returns null on refused
// settings; otherwise the caller owns the struct and ends it with EpFree.
EpStruct *EpInitializeWithSettings(const EpSettings &settings, int sampling_rate) {
  if (!ep_check_sampling_rate(sampling_rate)) return nullptr;
  return ep_initialize(settings, sampling_rate);
}

int EpFree(EpStruct *ep) {
  if (!EpIsValid(ep)) {
    report_invalid("EpFree", ep);
    return 0;
  }
  free_buffers(ep);
  // Wiped before release, so the bytes no longer carry the mark that EpIsValid looks for.
  std::memset(ep->tag, 0, sizeof ep->tag);
  FREE(ep);
  return 1;
}

// Builds the text in the struct's own message buffer. The caller must not free it, and the next
// call overwrites it and may move it.
const char *EpPrintConfiguration(EpStruct *ep) {
  if (!EpIsValid(ep)) {
    report_invalid("EpPrintConfiguration", ep);
    return nullptr;
  }
  const EpSettings &s = ep->settings;
  auto g = [](float v) { return static_cast<double>(v); };
  ep->message_buffer[0] = '\0';
  append_message(ep, "%s = %g\n", "ep.AdditionalEndSilence", g(s.additional_end_silence));
  append_message(ep, "%s = %g\n", "ep.AdditionalStartSilence", g(s.additional_start_silence));
  append_message(ep, "%s = %g\n", "ep.DcOffsetNumSamples", g(s.dc_offset_num_samples));
  append_message(ep, "%s = %g\n", "ep.EndSeconds", g(s.end_seconds));
  append_message(ep, "%s = %g\n", "ep.EnergyPreemphasis", g(s.energy_preemphasis));
  append_message(ep, "%s = %d\n", "ep.FrameRate", s.frame_rate);
  append_message(ep, "%s = %d\n", "ep.NoisePeriod", s.noise_period);
  append_message(ep, "%s = %d\n", "ep.Percentile", s.percentile);
  // Taken from the struct, as the sampling rate is passed in at creation and is not one of the
  // settings.
  append_message(ep, "\"%s\" = %d\n", "ep.SamplingRate", ep->sampling_rate);
  append_message(ep, "%s = %g\n", "ep.StartSeconds", g(s.start_seconds));
  append_message(ep, "%s = %d\n", "ep.ThresholdSnr", s.threshold_snr);
  append_message(ep, "%s = %d\n", "ep.BargeInInitialNoiseFloor", s.barge_in_initial_noise_floor);
  append_message(ep, "%s = %d\n", "ep.BargeInMinNoiseFloor", EP_BARGE_IN_MIN_NOISE_FLOOR);
  append_message(ep, "%s = %d\n", "ep.BargeInLowFreqWeight", s.barge_in_low_freq_weight);
  append_message(ep, "%s = %d\n", "ep.BargeInHighFreqWeight", s.barge_in_high_freq_weight);
  append_message(ep, "%s = %d\n", "ep.BargeInDivideNum", EP_BARGE_IN_DIVIDE_NUM);
  append_message(ep, "%s = %d\n", "ep.BargeInMinVoteScore", s.barge_in_min_vote_score);
  append_message(ep, "%s = %f\n", "ep.BargeInPromptAdjustmentRatio", g(s.barge_in_prompt_adjustment_ratio));
  append_message(ep, "%s = %d\n", "ep.BargeInPromptReturnPathDB", s.barge_in_prompt_return_path_db);
  append_message(ep, "%s = %d\n", "ep.DontAveragePercentile", s.dont_average_percentile);
  append_message(ep, "%s = %d\n", "ep.Verbosity", s.verbosity);
  append_message(ep, "%s = %d\n", "ep.UsePercentage", s.use_percentage);
  append_message(ep, "%s = %.3f\n", "ep.StartPercentage", g(s.start_percentage));
  append_message(ep, "%s = %.3f\n", "ep.EndPercentage", g(s.end_percentage));
  append_message(ep, "%s = %d\n", "ep.UseVoiceHistogram", s.use_voice_histogram);
  append_message(ep, "%s = %d\n", "ep.VoiceThreshold", s.voice_threshold);
  append_message(ep, "%s = %d\n", "ep.InSpeechVoiceThreshold", s.in_speech_voice_threshold);
  append_message(ep, "%s = %d\n", "ep.VoicePercentile", s.voice_percentile);
  append_message(ep, "%s = %d\n", "ep.VoiceVotesRequired", s.voice_votes_required);
  append_message(ep, "%s = %d\n", "ep.VoiceCountVotesUpto", s.voice_count_votes_upto);
  append_message(ep, "%s = %.3f\n", "ep.VoiceHistogramFilterCoeff", g(s.voice_histogram_filter_coeff));
  append_message(ep, "%s = %d\n", "ep.SpectralMatchThreshold", s.spectral_match_threshold);
  append_message(ep, "%s = %d\n", "ep.InitialVoiceBin", s.initial_voice_bin);
  append_message(ep, "%s = %f\n", "ep.InitialVoiceCount", g(s.initial_voice_count));
  append_message(ep, "%s = %d\n", "ep.StricterUntilNumUtt", s.stricter_until_num_utt);
  append_message(ep, "%s = %f\n", "ep.MinProbPassed", g(s.min_prob_passed));
  append_message(ep, "%s = %f\n", "ep.AdditionalStartPercentage", g(s.additional_start_percentage));
  // Read only after the last append, since growing the buffer can change its address.
  return ep->message_buffer;
}

// Returns the adaptive parts to their starting values: noise floors, voice histogram, vote weights
// and counters. The status window, the kept audio and the utterance count are not touched;
// EpNewUtterance deals with those. Returns 1 on success and 0 for an invalid struct.
int EpReset(EpStruct *ep) {
  if (!EpIsValid(ep)) {
    report_invalid("EpReset", ep);
    return 0;
  }
  ep->cons_high_frames = 0;
  ep->low_frames = 0;
  ep->current_noise_set = 0;
  ep->readings_in_set = 0;
  ep->completed_noise_sets = 0;
  ep->dc_offset = 0.0f;
  ep->frame_fill = 0;
  ep->state = EP_WAITING_FOR_START;
  ep->current_index = 0;
  ep->vote_score_needed = 30;
  for (int b = 0; b < EP_NUM_BANDS; b++) {
    ep->noise_floor[b] = 20;
    ep->percentile_db[b] = 20;
    ep->previous_noise_floor[b] = 20;
    ep->vote_weight[b] = 10;
  }
  // Clears set 0 alone, the one current_noise_set has just been pointed at.
  std::memset(ep->noise_histogram[0], 0, sizeof ep->noise_histogram[0]);
  std::memset(ep->voice_histogram, 0, sizeof ep->voice_histogram);
  // Seeds one bin per band so the voice histogram does not begin empty. The bin was checked
  // against the table size in ep_initialize.
  for (int b = 0; b < EP_NUM_BANDS; b++)
    ep->voice_histogram[ep->settings.initial_voice_bin][b] = ep->settings.initial_voice_count;
  ep->nframe_speech_prob_stored = 0;
  return 1;
}

// Starts a new search while keeping what was learned about the channel: noise floors and
// histograms carry over. Counting the utterance here is what gradually relaxes the stricter start
// share.
int EpNewUtterance(EpStruct *ep) {
  if (!EpIsValid(ep)) {
    report_invalid("EpNewUtterance", ep);
    return 0;
  }
  ep->state = EP_WAITING_FOR_START;
  ep->current_index = 0;
  ep->cons_high_frames = 0;
  ep->low_frames = 0;
  ep->frame_fill = 0;
  ep->previous_spectrum_index = 0;
  // Audio kept from the last utterance must not be handed out as the lead-in of the next.
  ep->sample_buffer_num = 0;
  // Clears the full capacity rather than the window, so a window widened later does not take in
  // old entries.
  for (int i = 0; i < ep->speech_status_capacity; i++) ep->speech_status[i] = 0.0f;
  ep->nframe_speech_prob_stored = 0;
  ep->num_utt_processed++;
  return 1;
}

int EpNewAudioChannel(EpStruct *ep) {
  if (!EpIsValid(ep)) {
    report_invalid("EpNewAudioChannel", ep);
    return 0;
  }
  // Goes first because it raises num_utt_processed, which is set back to zero below; the other way
  // round a new channel would begin at 1.
  EpNewUtterance(ep);
  ep->current_noise_set = 0;
  ep->readings_in_set = 0;
  ep->completed_noise_sets = 0;
  ep->dc_offset = 0.0f;
  ep->num_utt_processed = 0;
  std::memset(ep->noise_histogram[0], 0, sizeof ep->noise_histogram[0]);
  std::memset(ep->voice_histogram, 0, sizeof ep->voice_histogram);
  for (int b = 0; b < EP_NUM_BANDS; b++) {
    ep->previous_noise_floor[b] = ep->noise_floor[b];
    ep->percentile_db[b] = 20;
    // Moves the floor halfway back to the default of 20, so part of the earlier adaptation
    // survives. A floor of 30 becomes 25, and 25 becomes 22 after truncation.
    ep->noise_floor[b] = static_cast<int>((static_cast<double>(ep->previous_noise_floor[b]) + 20.0) * 0.5);
  }
  if (ep->settings.use_voice_histogram == 1) {
    report_info("EpNewAudioChannel", "Calling EpReset so that each call can be exactly reproduced\n");
    // This replaces the blended floors with the plain default and seeds the voice histogram, which
    // was only cleared above.
    EpReset(ep);
  }
  return 1;
}

// Loads the floors, vote weights and vote score meant for speech over a prompt. EpReset puts back
// its own values for these, so call this after EpReset or EpNewAudioChannel, not before.
int EpPrepareForBargeIn(EpStruct *ep) {
  if (!EpIsValid(ep)) {
    report_invalid("EpPrepareForBargeIn", ep);
    return 0;
  }
  const EpSettings &s = ep->settings;
  for (int b = 0; b < EP_NUM_BANDS; b++) {
    ep->noise_floor[b] = s.barge_in_initial_noise_floor;
    ep->percentile_db[b] = s.barge_in_initial_noise_floor;
    ep->previous_noise_floor[b] = s.barge_in_initial_noise_floor;
    ep->vote_weight[b] = b < EP_BARGE_IN_DIVIDE_NUM ? s.barge_in_low_freq_weight : s.barge_in_high_freq_weight;
    // Kept inside int range: the threshold is a setting and may be extreme.
    const long long snr = static_cast<long long>(s.threshold_snr) + (b == 0 ? 0 : b == 1 ? 2 : 5);
    ep->old_snr[b] = snr > INT_MAX ? INT_MAX : static_cast<int>(snr);
  }
  ep->vote_score_needed = s.barge_in_min_vote_score;
  ep->barge_in = 1;
  return 1;
}

// Takes the next piece of the stream and reports a start, an end and the audio to pass on. Indexes
// in the result count from the beginning of the utterance, while the sample pointers refer to the
// caller's buffer or the kept audio. Returns 0 for bad arguments or an end before the start,
// otherwise 1.
int EpEndpointLinearSamples(EpStruct *ep, const int16_t *samples, int count, EpResult *result) {
  const char *fn = "ep_process_samples";
  if (!result) return 0;
  // Cleared ahead of the checks, so an early return leaves no stale pointers or flags behind.
  std::memset(result, 0, sizeof *result);
  if (!EpIsValid(ep)) {
    report_invalid(fn, ep);
    return 0;
  }
  if (count < 0 || (count > 0 && !samples)) {
    report_nonfatal_error(fn, "Bad samples (%p) or count (%d)\n", static_cast<const void *>(samples), count);
    return 0;
  }
  // Once the end has been found, further audio is accepted and ignored, with an empty result,
  // until EpNewUtterance.
  if (ep->state != EP_WAITING_FOR_START && ep->state != EP_IN_SPEECH) return 1;
  const EpSettings &s = ep->settings;
  // Index of the first sample of this piece, used below to turn utterance indexes into positions
  // within it.
  const int base = ep->current_index;
  for (int i = 0; i < count; i++) {
    ep_add_sample(ep, samples[i], 0);
    if (ep_frame_full(ep)) {
      ep_process_frame(ep);
      float p = epFrameIsSpeech(ep);
      // Stays 0 with the consecutive detectors, which places the boundary exactly one duration
      // back.
      int offset = 0;
      if (ep->state == EP_WAITING_FOR_START) {
        bool found = s.use_percentage != 0 ? ep_detect_start_percentage(ep, p, &offset)
                                           : ep_detect_start_consecutive(ep, p);
        if (found) {
          // Goes back one start duration from the sample after the current one, then forward by
          // the offset. At 8000 Hz with 0.5 seconds, a decision at index 7999 and offset 800 gives
          // 800 - 4000 + 7999 + 1 = 4800.
          int start = offset - trunc_product(ep->sampling_rate, s.start_seconds) + ep->current_index + 1;
          if (start < 0) start = 0;
          // Adds lead-in before the start: 0.25 seconds at 8000 Hz moves 4800 back to 2800, and
          // never below 0.
          int safe = start - trunc_product(ep->sampling_rate, s.additional_start_silence);
          if (safe < 0) safe = 0;
          result->start_found = 1;
          result->start_index = start;
          result->safe_start_index = safe;
          // From the next full frame on, the end detector takes over, even within this same call.
          ep->state = EP_IN_SPEECH;
          if (s.verbosity > 0) {
            ep_print("ep->sampling_rate %d ep->start_seconds %f result->start_index %d ep->current_index %d "
                     "ep->additional_start_silence %f\n",
                     ep->sampling_rate, static_cast<double>(s.start_seconds), start, ep->current_index,
                     static_cast<double>(s.additional_start_silence));
          }
        }
      } else {
        bool found =
            s.use_percentage != 0 ? ep_detect_end_percentage(ep, p, &offset) : ep_detect_end_consecutive(ep, p);
        if (found) {
          int end = offset - trunc_product(ep->sampling_rate, s.end_seconds) + ep->current_index + 1;
          int safe = end + trunc_product(ep->sampling_rate, s.additional_end_silence);
          // The extra silence may reach past what has arrived, so the safe end is held to the last
          // index of this piece.
          if (safe > base + count - 1) safe = base + count - 1;
          result->end_found = 1;
          result->end_index = end;
          result->safe_end_index = safe;
          ep->state = EP_ENDED;
          // The rest of the piece is not examined after the end, and current_index stays at the
          // deciding sample.
          break;
        }
      }
      // Saved after the frame has been judged, so the following frame can be compared with this
      // one.
      std::memcpy(ep->previous_frame_buffer, ep->frame_buffer, sizeof(float) * ep->samples_per_frame);
    }
    // Advanced after the frame work, so within the loop it is the index of the sample just added;
    // the formulas above add 1 for that reason.
    ep->current_index++;
  }

  // Negative when the safe start lies in an earlier piece: 2800 with a piece beginning at 7840
  // gives -5040. Without a new start it is 0, so a piece in the middle of speech is delivered from
  // its first sample.
  int rel_start = result->start_found ? result->safe_start_index - base : 0;
  int rel_end = count;
  if (result->end_found) {
    rel_end = result->safe_end_index - base;
    // The end can be placed before this piece, in which case nothing of it is delivered.
    if (rel_end < 0) rel_end = 0;
  }
  // Still waiting for a start, so no audio is passed on.
  if (!result->start_found && !result->end_found && ep->state != EP_IN_SPEECH) {
    rel_start = 0;
    rel_end = 0;
  }
  if (rel_end < rel_start) {
    report_warning(fn, "end (%d) seems to have happened before start (%d)\n", rel_end, rel_start);
    return 0;
  }
  // The earlier samples come from the kept audio, and the main part then begins at the first
  // sample of this piece.
  if (rel_start < 0) {
    ep_set_result_backup_buffer(ep, rel_start, result);
    rel_start = 0;
  }
  if (rel_start < rel_end) {
    // Points into the caller's own samples, so the result lasts no longer than that buffer.
    result->main_samples = samples + rel_start;
    result->main_count = rel_end - rel_start;
  }
  // Done last and only while waiting. The kept audio therefore ends right before the current piece
  // when a start is looked up, and the backup pointer just handed out is not overwritten by the
  // same call.
  if (ep->state == EP_WAITING_FOR_START && count > 0) ep_update_sample_buffer(ep, samples, count);
  return 1;
}

// Looks up the stored probability of the frame that holds a sample. Here 0 means success and 1
// failure, the reverse of EpReset and its neighbours. On failure the output is 0, provided the
// pointer is not null.
int EpFrameSpeechProbability(EpStruct *ep, int sample_index, float *probability) {
  const char *fn = "EpFrameSpeechProbability";
  if (!probability) return 1;
  *probability = 0.0f;
  if (!EpIsValid(ep)) {
    report_invalid(fn, ep);
    return 1;
  }
  if (ep->settings.provide_speech_prob != 1) {
    report_warning(fn, "Can't provide frame speech probability because %s is not TRUE\n", "ep.ProvideSpeechProb");
    return 1;
  }
  if (sample_index > ep->current_index) {
    report_warning(fn, "Sample index %d > ep->current_index %d\n", sample_index, ep->current_index);
    return 1;
  }
  if (sample_index < 0) {
    report_warning(fn, "Sample index %d < 0\n", sample_index);
    return 1;
  }
  // Whole frames only: with 160 samples per frame, index 400 falls in frame 2.
  const int frame = sample_index / ep->samples_per_frame;
  // A sample may have been received while its frame is still filling, so passing the index test
  // above does not mean that a probability exists.
  if (frame >= ep->nframe_speech_prob_stored || frame >= ep->frame_speech_prob_capacity) {
    report_warning(fn,
                   "Trying to access speech probability for a sample that has not been calculated sample_index %d "
                   "samples_per_frame %d nframe_speech_prob_stored %d\n",
                   sample_index, ep->samples_per_frame, ep->nframe_speech_prob_stored);
    return 1;
  }
  *probability = ep->frame_speech_prob[frame];
  return 0;
}

int _internal_EpSetFloat_ep_StartSeconds(EpStruct *ep, float value) {
  return set_duration(ep, value, &EpSettings::start_seconds, "ep.StartSeconds", "_internal_EpSetFloat_ep_StartSeconds",
                      &EpStruct::nfrs_needed_for_start);
}

int _internal_EpSetFloat_ep_EndSeconds(EpStruct *ep, float value) {
  return set_duration(ep, value, &EpSettings::end_seconds, "ep.EndSeconds", "_internal_EpSetFloat_ep_EndSeconds",
                      &EpStruct::nframes_needed_for_end);
}

// Passes no frame count: this silence only shifts the reported safe start and leaves the detectors
// alone.
int _internal_EpSetFloat_ep_AdditionalStartSilence(EpStruct *ep, float value) {
  return set_duration(ep, value, &EpSettings::additional_start_silence, "ep.AdditionalStartSilence",
                      "_internal_EpSetFloat_ep_AdditionalStartSilence", nullptr);
}

int _internal_EpSetFloat_ep_AdditionalEndSilence(EpStruct *ep, float value) {
  return set_duration(ep, value, &EpSettings::additional_end_silence, "ep.AdditionalEndSilence",
                      "_internal_EpSetFloat_ep_AdditionalEndSilence", nullptr);
}

// Takes the full int range without a check, which is why EpPrepareForBargeIn does its additions in
// long long.
int _internal_EpSetInt_ep_ThresholdSnr(EpStruct *ep, int value) {
  if (!EpIsValid(ep)) {
    report_invalid("_internal_EpSetInt_ep_ThresholdSnr", ep);
    return VOXIRA_INVALID_OBJECT;
  }
  ep->settings.threshold_snr = value;
  return VOXIRA_OK;
}

// Arguments are evaluated before get_setting runs, so the handle is tested here as well; otherwise
// a null ep would be dereferenced before get_setting could refuse it. The other getters follow the
// same pattern.
int _internal_EpGetFloat_ep_StartSeconds(EpStruct *ep, float *value) {
  return get_setting(ep, value, EpIsValid(ep) ? ep->settings.start_seconds : 0.0f,
                     "_internal_EpGetFloat_ep_StartSeconds");
}

int _internal_EpGetFloat_ep_EndSeconds(EpStruct *ep, float *value) {
  return get_setting(ep, value, EpIsValid(ep) ? ep->settings.end_seconds : 0.0f, "_internal_EpGetFloat_ep_EndSeconds");
}

int _internal_EpGetFloat_ep_AdditionalStartSilence(EpStruct *ep, float *value) {
  return get_setting(ep, value, EpIsValid(ep) ? ep->settings.additional_start_silence : 0.0f,
                     "_internal_EpGetFloat_ep_AdditionalStartSilence");
}

int _internal_EpGetFloat_ep_AdditionalEndSilence(EpStruct *ep, float *value) {
  return get_setting(ep, value, EpIsValid(ep) ? ep->settings.additional_end_silence : 0.0f,
                     "_internal_EpGetFloat_ep_AdditionalEndSilence");
}

int _internal_EpGetInt_ep_ThresholdSnr(EpStruct *ep, int *value) {
  return get_setting(ep, value, EpIsValid(ep) ? ep->settings.threshold_snr : 0, "_internal_EpGetInt_ep_ThresholdSnr");
}
