/*
 * Turns queued samples into spectrum, filterbank energies, log energies, RASTA-filtered log
 * energies and cepstra, and reshapes filterbank filters for frequency warping. Each stage pulls
 * its input from the stage below through the record's ring reads, so asking for a cepstrum draws
 * the lower features along, down to the sample queue. A null input ends the chain with a null
 * result. The DC estimate, the RASTA history and the last waveform frame live in the record, which
 * makes the order of frames matter.
 */
#include "front-end/record/asdf_frames.h"

#include <cmath>
#include <cstdio>

#include "front-end/record/asdf.h"
#include "front-end/record/asdf_sample_queue.h"
#include "front-end/dsp/f_array.h"
#include "front-end/dsp/f_vector.h"
#include "front-end/dsp/spectral.h"
#include "utilities/messages.h"

namespace {

F_VECTOR *fast(ASDF *record, FeFastSlot slot, int frame) {
  return static_cast<F_VECTOR *>(gsf_fast_read(record, record->fast.slot[slot], frame));
}

// The control file named no object that the function needs.
void *missing(const char *function, const char *what) {
  report_nonfatal_error(function, "the front-end control file gives no %s\n", what);
  return nullptr;
}

// A setting counts as on when the control file gave it and its value is exactly 1; a value of 2 is
// off.
bool switch_on(int32_t given, int32_t value) { return given != 0 && value == 1; }

// The log energies that RASTA and the cepstrum read when nothing else is selected: the
// noise-robust ones (which no structure computes) when asked for, else the plain ones.
FeFastSlot log_energy_source(const FE_FAST_ATTRIB &a) {
  return switch_on(a.noise_robust_estimation_p_given, a.noise_robust_estimation_p) ? FAST_NOISE_ROBUST_LOG_ENERGY
                                                                                   : FAST_FILTERBANK_LOG_ENERGY;
}

void *cosine_transform(ASDF *record, const F_VECTOR *x, void *out, const char *function) {
  // A null source is passed on without a message, as it can simply mean that the frame isn't
  // available yet.
  if (x == nullptr) return nullptr;
  if (record->attributes.cosine_transform == nullptr) return missing(function, "cosine transform");
  auto *c = static_cast<F_VECTOR *>(out);
  return f_vector_transform(x, record->attributes.cosine_transform, c) ? c : nullptr;
}

}  // namespace

void *frame_get_waveform_portion(ASDF *record, int frame, void *out) {
  static const char function[] = "frame_get_waveform_portion";
  FE_FUNC_DATA &data = record->function_data;
  if (!data.waveform_started) {
    // Starting at -1 makes frame 0 the expected first frame; a first call for frame 3 is fatal.
    data.waveform_last_frame = -1;
    data.waveform_started = 1;
  }
  // The ring machinery asks for frames in order; anything else is a broken program state.
  if (frame != 0 && frame != data.waveform_last_frame + 1) {
    report_fatal_error(function, "Called for frame %d then %d\n", data.waveform_last_frame, frame);
  }
  const F_VECTOR *window = record->attributes.window;
  if (window == nullptr) return missing(function, "window");
  auto *x = static_cast<F_VECTOR *>(out);
  if (x->length < window->length) {
    report_nonfatal_error(function, "output of %d values is shorter than the window (%d)\n", x->length,
                          window->length);
    return nullptr;
  }
  if (!FeRawSampleQueueReadFrame(record->queue, x->values, window->length, record->attributes.frame_advance_num_samples)) {
    return nullptr;
  }
  // Recorded after the queue read succeeds, so a frame that wasn't available can be asked for
  // again under the same number.
  data.waveform_last_frame = frame;
  return x;
}

void *frame_compute_spectrum(ASDF *record, int frame, void *out) {
  static const char function[] = "frame_compute_spectrum";
  FE_FUNC_DATA &data = record->function_data;
  FE_FAST_ATTRIB &a = record->attributes;
  // Frame 0 starts a new utterance, so the DC estimate must not carry over from the last one.
  if (frame == 0) {
    data.spectrum_sum_of_means = 0.0f;
    data.spectrum_frames_summed = 0.0f;
  }
  const F_VECTOR *x = fast(record, FAST_WAVEFORM_PORTION, frame);
  if (x == nullptr) return nullptr;
  if (a.window == nullptr) return missing(function, "window");
  if (a.fft_work == nullptr || a.power_spectrum == nullptr) return missing(function, "fft_size");
  auto *P = static_cast<F_VECTOR *>(out);
  // The output holds half the FFT size: an fft_size of 512 needs 256 values.
  if (a.fft_size / 2 != P->length) {
    report_nonfatal_error(function, "mis match in sample and fft array sizes\n");
    return nullptr;
  }
  // The DC-free samples go to a separate vector because the waveform frame stays in its ring and
  // frame_compute_energy reads it too. Its length is fixed by the first frame.
  if (!data.spectrum_scratch_made) {
    data.spectrum_scratch = alloc_f_vector(x->length);
    data.spectrum_scratch_made = 1;
  }
  F_VECTOR *s = data.spectrum_scratch;
  if (s->length != x->length) {
    report_nonfatal_error(function, "frame of %d samples after frames of %d\n", x->length, s->length);
    return nullptr;
  }
  // Running DC removal: the estimate is the average of the means of frames 0 to t.
  data.spectrum_sum_of_means += static_cast<float>(f_array_mean(x->length, x->values));
  data.spectrum_frames_summed += 1.0f;
  // Frame means of 4, 2 and 0 lead to 4, 3 and 2 being subtracted, so the estimate settles as the
  // utterance goes on. It uses past and current frames, which avoids any need for lookahead.
  f_array_subtract_scalar(x->length, x->values, data.spectrum_sum_of_means / data.spectrum_frames_summed, s->values);
  if (!preemphasize_and_window(s, a.fft_work, a.preemphasis, a.preemphasis_delay, a.window)) return nullptr;
  // Second DC removal, over the leading "window_size" values only.
  f_array_remove_mean(a.window_size, a.fft_work->values, a.fft_work->values);
  if (!f_vector_power_spectrum(a.fft_work, a.power_spectrum)) return nullptr;
  f_array_copy(P->length, a.power_spectrum->values, P->values);
  return P;
}

void *frame_compute_filterbank_energy(ASDF *record, int frame, void *out) {
  static const char function[] = "frame_compute_filterbank_energy";
  const F_VECTOR *P = fast(record, FAST_SPECTRUM, frame);
  if (P == nullptr) return nullptr;
  // A first-pass filterbank, when present, takes the place of the ordinary one for this feature.
  const VECTOR_OF_OFFSET_F_VECTORS *filters =
      record->attributes.first_pass_filterbank != nullptr ? record->attributes.first_pass_filterbank
                                                          : record->attributes.filterbank;
  if (filters == nullptr) return missing(function, "filterbank");
  auto *E = static_cast<F_VECTOR *>(out);
  if (!filterbank_integration(P, filters, E)) return nullptr;
  // Added before the logarithm, because the log feature reads this output. An empty channel with
  // an offset of 100 then has a log energy of 20.
  if (record->filterbank_offset != 0.0f) {
    for (int i = 0; i < E->length; ++i) E->values[i] += record->filterbank_offset;
  }
  return E;
}

void *frame_compute_filterbank_log_energy(ASDF *record, int frame, void *out) {
  const F_VECTOR *E = fast(record, FAST_FILTERBANK_ENERGY, frame);
  if (E == nullptr) return nullptr;
  auto *L = static_cast<F_VECTOR *>(out);
  return log_energies(E, L) ? L : nullptr;
}

void *frame_compute_log_energy(ASDF *record, int frame, void *out) {
  const F_VECTOR *P = fast(record, FAST_SPECTRUM, frame);
  if (P == nullptr) return nullptr;
  auto *e = static_cast<F_VECTOR *>(out);
  if (e->length < 1) return nullptr;
  // A sum of 1000 gives 30. The fallback value 0 for an empty frame is also what a sum of 1 gives,
  // so a reader of this feature can't tell the two apart.
  const double sum = f_array_sum(P->length, P->values);
  if (sum <= 0.0) {
    report_warning("frame_compute_log_energy", "zero or negative energy frame\n");
    e->values[0] = 0.0f;
  } else {
    e->values[0] = static_cast<float>(10.0 * std::log10(sum));
  }
  return e;
}

void *frame_compute_rasta_filterbank_log_energy_1(ASDF *record, int frame, void *out) {
  static const char function[] = "frame_compute_rasta_filterbank_log_energy_1";
  FE_FUNC_DATA &data = record->function_data;
  FE_FAST_ATTRIB &a = record->attributes;
  const bool across = switch_on(a.rasta_across_sentences_given, a.rasta_across_sentences);
  auto *y = static_cast<F_VECTOR *>(out);
  // Checked ahead of the first-call block, which walks the saved output and would otherwise
  // dereference a null vector.
  if (across && (a.rasta_saved_input == nullptr || a.rasta_saved_output == nullptr ||
                 a.rasta_saved_input->length != y->length || a.rasta_saved_output->length != y->length)) {
    return missing(function, "RASTA state of one value per channel");
  }
  if (!data.rasta_first_call_done) {
    data.rasta_first_call_done = 1;
    if (across) {
      report_info(function, "Computing RASTA across sentences\n");
      // Decides once per record whether the saved vectors hold real history: one output value
      // beyond 0.0001 in size is enough. Values all near zero count as no history, and the first
      // utterance then starts from zeros.
      data.rasta_saved_state_valid = 0;
      for (int i = 0; i < a.rasta_saved_output->length; ++i) {
        const float v = a.rasta_saved_output->values[i];
        if (v < -0.0001f || v > 0.0001f) data.rasta_saved_state_valid = 1;
      }
    } else {
      report_info(function, "NOT computing RASTA across sentences\n");
    }
  }
  const FeFastSlot source = log_energy_source(a);
  const F_VECTOR *x = fast(record, source, frame);
  if (x == nullptr) return nullptr;
  const F_VECTOR *x_prev = nullptr;
  const F_VECTOR *y_prev = nullptr;
  // Past frame 0 the history comes from the rings. At frame 0 it comes from the saved vectors if
  // they are valid; otherwise the output is zero. That last case returns before the save below, so
  // with no history the state is first saved at frame 1.
  if (frame > 0) {
    x_prev = fast(record, source, frame - 1);
    if (x_prev == nullptr) return nullptr;
    y_prev = fast(record, FAST_RASTA_FILTERBANK_LOG_ENERGY, frame - 1);
    if (y_prev == nullptr) return nullptr;
  } else if (across && data.rasta_saved_state_valid) {
    x_prev = a.rasta_saved_input;
    y_prev = a.rasta_saved_output;
  } else {
    f_array_zero(y->length, y->values);
    return y;
  }
  if (x->length < y->length || x_prev->length < y->length || y_prev->length < y->length) {
    report_nonfatal_error(function, "log energies of %d values for %d channels\n", x->length, y->length);
    return nullptr;
  }
  const double pole = a.rasta_time_constant;
  for (int i = 0; i < y->length; ++i) {
    // With a pole of 0.9, a previous output of 10 and an input going from 50 to 52, the result is
    // 9 + 52 - 50 = 11. A steady input makes the output decay towards 0, which removes a constant
    // channel level.
    y->values[i] = static_cast<float>(pole * y_prev->values[i] + x->values[i] - x_prev->values[i]);
  }
  // Saved after each filtered frame, so whichever frame ends the utterance leaves the history for
  // the next frame 0. The copy must follow the loop, because at frame 0 x_prev and y_prev can
  // point at these very vectors.
  if (across) {
    f_array_copy(y->length, x->values, a.rasta_saved_input->values);
    f_array_copy(y->length, y->values, a.rasta_saved_output->values);
    data.rasta_saved_state_valid = 1;
  }
  return y;
}

void *frame_compute_cepstrum_1(ASDF *record, int frame, void *out) {
  const FE_FAST_ATTRIB &a = record->attributes;
  // Zero-mean processing overrides RASTA: with both switched on, the cepstrum is taken from the
  // unfiltered log energies.
  const FeFastSlot source = switch_on(a.rasta_filt_given, a.rasta_filt) && !switch_on(a.zero_mean_given, a.zero_mean)
                                ? FAST_RASTA_FILTERBANK_LOG_ENERGY
                                : log_energy_source(a);
  return cosine_transform(record, fast(record, source, frame), out, "frame_compute_cepstrum_1");
}

void *frame_compute_unnormalized_cepstrum(ASDF *record, int frame, void *out) {
  // Reads the plain log energies whatever the RASTA and noise-robust switches say, unlike the
  // cepstrum above.
  return cosine_transform(record, fast(record, FAST_FILTERBANK_LOG_ENERGY, frame), out,
                          "frame_compute_unnormalized_cepstrum");
}

void *frame_compute_energy(ASDF *record, int frame, void *out) {
  const F_VECTOR *x = fast(record, FAST_WAVEFORM_PORTION, frame);
  if (x == nullptr) return nullptr;
  auto *e = static_cast<F_VECTOR *>(out);
  if (e->length < 1) return nullptr;
  // Uses the samples as they came from the queue, so a constant offset in the signal counts
  // towards this energy.
  e->values[0] = static_cast<float>(f_array_rms(x->length, x->values));
  return e;
}

void *waveform_cepstral_mean_1(ASDF *, int, void *) {
  // A package may name this feature; it must not end the host process.
  report_nonfatal_error("waveform_cepstral_mean_1", "Not an acceptable live method\n");
  return nullptr;
}

// Finds four corners, moves each one, then redraws the shape between them. For offset 10, weights
// 0.5, 1, 1, 0.5, scale 2 and shift 0, the corners 10, 11, 12 and 13 move to 20, 22, 24 and 26.
// The result has offset 20 and seven weights: 0.5, 0.75, 1, 1, 1, 0.75, 0.5. Interior weights of
// the input ramps are not used, so a curved flank becomes straight.
int ConvertFilterWeights(const OFFSET_F_VECTOR *in, OFFSET_F_VECTOR *out, float scale, float shift, int bins) {
  if (in == nullptr || out == nullptr || in->offset < 0 || in->length < 1 ||
      static_cast<long long>(in->offset) + in->length >= bins) {
    std::fprintf(stderr, "ConvertFilterWeights: input weights pass array bounds!\n");
    return 0;
  }
  int top_start = -1;
  int top_end = -1;
  int low = -1;
  int high = -1;
  for (int j = 0; j < in->length; ++j) {
    if (in->values[j] >= 1.0f) {
      if (top_start < 0) top_start = j;
      top_end = j;
    }
    if (in->values[j] > 0.0f) {
      if (low < 0) low = j;
      high = j;
    }
  }
  // A weight of 1.0 is also above 0, so passing this check guarantees that low and high were found
  // as well.
  if (top_start < 0) {
    std::fprintf(stderr, "ConvertFilterWeights: Couldn't find first 1.0\n");
    return 0;
  }
  // The outer weights are kept as the ramps' end values, so the moved filter starts and stops at
  // the same heights as the input.
  const float w0 = in->values[low];
  const float w1 = in->values[high];
  // A corner's new bin; bins left of 0 are kept at 0 so that the filter stays in the spectrum.
  auto move = [&](int index) {
    const long long b = static_cast<long long>((in->offset + index) * scale + shift + 0.5f);
    return static_cast<int>(b < 0 ? 0 : b >= bins ? bins - 1 : b);
  };
  const int first = move(low);
  const int last = move(high);
  const int start = move(top_start);
  const int end = move(top_end);
  // A negative scale reverses the corners and is refused here. out->length still means room at
  // this point; it is overwritten with the real length below, so a caller reusing the vector must
  // restore it first.
  if (last < first || static_cast<long long>(last) - first + 1 > out->length) {
    std::fprintf(stderr, "ConvertFilterWeights: moved filter of bins %d to %d doesn't fit its %d values\n", first,
                 last, out->length);
    return 0;
  }
  out->offset = first;
  out->length = last - first + 1;
  f_array_zero(out->length, out->values);
  // The range test keeps a write inside the values just zeroed, wherever the top's corners fall.
  auto put = [&](int b, float weight) {
    if (b >= first && b <= last) out->values[b - first] = weight;
  };
  // The division can't be by zero, since the loop body runs only when start lies beyond first. If
  // both corners land on one bin there is no rising ramp, and the falling side works the same way.
  for (int b = first; b < start; ++b) {
    put(b, static_cast<float>(b - first) / static_cast<float>(start - first) * (1.0f - w0) + w0);
  }
  for (int b = last; b > end; --b) {
    put(b, static_cast<float>(last - b) / static_cast<float>(last - end) * (1.0f - w1) + w1);
  }
  // Inclusive at both ends, so a top squeezed onto a single bin still gets its 1.0.
  for (int b = start; b <= end; ++b) put(b, 1.0f);
  return 1;
}
