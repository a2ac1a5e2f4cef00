/*
 * Turns a frame of samples into power spectrum bins. build() reads the settings and the window and
 * refuses sizes that would overrun the buffers, which compute() relies on without checking again.
 * compute() works through two scratch buffers, one for the offset-free samples and one that the
 * FFT overwrites. It also updates a running offset, so a frame's result depends on the frames
 * computed since the last reset().
 */
#include "front-end/features/front_end_spectrum.h"

#include "front-end/dsp/double_sums.h"
#include "front-end/dsp/fft.h"
#include "front-end/features/front_end.h"
#include "utilities/messages.h"

namespace {
constexpr const char *REPORTER = "FrontEndSpectralEnergy";
}

bool FrontEndSpectralEnergy::build(FrontEnd *front_end, int ring_capacity) {
  input = front_end->get_feature_index("frame_waveform_portion", 1, 0);
  if (input < 0) {
    report_nonfatal_error(REPORTER, "can't get/create \"frame_waveform_portion\"\n");
    return false;
  }
  float p = 0.0f;
  String path;
  int fft_size = 0;
  if (!front_end->get_int("fe.WindowSize", REPORTER, &window_size) ||
      !front_end->get_float("fe.Preemphasis", REPORTER, &p) ||
      !front_end->get_string("fe.WindowFilename", REPORTER, &path)) {
    return false;
  }
  preemphasis = p;
  window.open(front_end, path.c_str(), REPORTER);
  if (window.get() == nullptr) return false;
  const int length = front_end->length(input);
  if (!front_end->get_int("fe.FftSize", REPORTER, &fft_size)) return false;
  front_end->try_get_int("fe.SecondDCRemoval", &second_dc_removal);
  // The frame and the window must fill no more than the FFT's buffer; the window must cover
  // every pre-emphasised sample.
  if (fft_size < 2 || !fft_is_power_of_two(fft_size)) {
    report_nonfatal_error(REPORTER, "fe.FftSize is %d; it must be a power of two of at least 2\n", fft_size);
    return false;
  }
  // Pre-emphasis turns length samples into length - 1 values, hence these limits: an FFT of 512
  // takes a frame of up to 513 samples, and that frame needs a window of at least 512 values.
  if (length < 1 || length > fft_size + 1 || window.get()->Count() < length - 1) {
    report_nonfatal_error(REPORTER, "a frame of %d samples with a window of %d values does not fit an FFT of %d\n",
                          length, window.get()->Count(), fft_size);
    return false;
  }
  // compute() divides by window_size and reads that many values of the FFT buffer, so zero or a
  // size beyond the buffer must be refused here.
  if (second_dc_removal && (window_size < 1 || window_size > fft_size)) {
    report_nonfatal_error(REPORTER, "fe.WindowSize is %d; it must lie between 1 and fe.FftSize (%d)\n", window_size,
                          fft_size);
    return false;
  }
  centred.Resize(length);
  fft_buffer.Resize(fft_size);
  bins = fft_size / 2;
  allocate(ring_capacity, bins);
  return true;
}

void *FrontEndSpectralEnergy::compute(FrontEnd *front_end, int frame, void *out) {
  const float *x = front_end->get_frame(input, frame);
  if (x == nullptr) return nullptr;
  const int length = centred.Count();
  const int fft_size = fft_buffer.Count();
  // The samples are integers: their sum is exact whatever the order of the additions.
  const double sum = double_sum(x, length);
  sum_of_means += sum / length;
  frames_seen += 1.0;
  // The offset is the mean of the frame means so far, this frame included: means of 4 and then 8
  // give offsets of 4 and then 6.
  const double offset = sum_of_means / frames_seen;
  float *s = centred.Data();
  int k;
  for (k = 0; k < length; ++k) s[k] = static_cast<float>(x[k] - offset);
  float *b = fft_buffer.Data();
  const float *w = window.get()->Data();
  // Each value needs the sample before it, so k starts at 1 and results move down one place, the
  // first weighted by w[0]. The factor is added, so a negative setting is what subtracts the
  // previous sample.
  for (k = start; k < length; ++k) b[k - 1] = static_cast<float>((s[k] + preemphasis * s[k - 1]) * w[k - 1]);
  // Exactly length - 1 values were written above; the rest still holds the previous frame's
  // transform and must be cleared.
  for (k = length - 1; k < fft_size; ++k) b[k] = 0.0f;
  if (second_dc_removal) {
    const double mean2 = double_sum(b, window_size) / window_size;
    // When window_size exceeds length - 1, part of the zero padding counts in the mean and is
    // shifted with the rest.
    for (k = 0; k < window_size; ++k) b[k] = static_cast<float>(b[k] - mean2);
  }
  fft_power_spectrum(b, fft_size, static_cast<float *>(out), bins);
  return out;
}

void FrontEndSpectralEnergy::reset() {
  FrontEndFeature::reset();
  sum_of_means = 0.0;
  frames_seen = 0.0;
}
