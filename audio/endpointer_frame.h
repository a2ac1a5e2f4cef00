#pragma once
// Per-sample and per-frame computations of the endpointer: DC removal, eight band levels per
// frame, noise floors from histograms of those levels, and the frame's speech probability from
// up to six tests. All state lives in the EpStruct. Internal to the endpointer; exposed for its
// tests.

#include <cstdarg>
#include <cstdint>

#include "audio/endpointer_record.h"

// Removes the running DC estimate from the sample and appends it (and the prompt sample) to the
// frame while the frame is not full.
void ep_add_sample(EpStruct *ep, int16_t sample, int16_t prompt_sample);
bool ep_frame_full(const EpStruct *ep);
// Band levels and noise update of a full frame; resets the fill count (the samples stay).
void ep_process_frame(EpStruct *ep);
// Band levels of the first `count` samples of `frame` into `db`: false when there is not one
// whole block.
bool ep_compute_frame_energy(const float *frame, int count, int db[EP_NUM_BANDS]);
void ep_update_noise_estimate(EpStruct *ep);
void ep_update_noise_floor(EpStruct *ep, int count);
int ep_band_votes(EpStruct *ep);
// The frame's speech probability; called once per frame by the start or end test.
float epFrameIsSpeech(EpStruct *ep);
float epFrameSpectralMatch(EpStruct *ep);
int epFramePitchPeriod(EpStruct *ep);
float epCalcMean(const float *x, int n);
float epCalcSD(const float *x, int n, float mean);
float epCalcXcorr(const float *x, const float *y, int n);

// Text formatting independent of the process locale (numbers always with '.').
int ep_vformat(char *buffer, int size, const char *format, va_list args);
// Formats as ep_vformat and writes to standard output.
void ep_print(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Floats in the pitch test's buffer: two frames and a zeroed margin for its last comparisons.
int ep_double_frame_buffer_size(int samples_per_frame);
