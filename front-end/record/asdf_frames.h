#pragma once
// The compute functions behind the lower features of the record-based front end, from a frame
// of queued samples to the cepstrum, and the filter warping that vocal tract normalisation uses.
// Each takes (record, frame t, output vector), reads its inputs through the record's reads and
// gives the output filled, or none when an input frame isn't available (yet). A record whose
// control file left out an object that a function needs gets a NON-FATAL error and none.
//
// Sizes from the control file: N = fft_size, W = window length, A = frame advance, p =
// preemphasis, d = preemphasis delay, F filterbank channels, K cepstra.

struct ASDF;
struct OFFSET_F_VECTOR;

// "frame_waveform_portion": the frame's W samples as floats; frames strictly in order, frame 0
// at any time.
void *frame_get_waveform_portion(ASDF *record, int frame, void *out);
// "frame_spectrum": W/2 power-spectrum bins of the frame after a running DC removal,
// pre-emphasis, window and a second DC removal over "window_size" values.
void *frame_compute_spectrum(ASDF *record, int frame, void *out);
// "frame_filterbank_energy": F channel energies plus the record's filterbank offset.
void *frame_compute_filterbank_energy(ASDF *record, int frame, void *out);
// "frame_filterbank_log_energy": 10 log10 of each energy (0 for an energy <= 0).
void *frame_compute_filterbank_log_energy(ASDF *record, int frame, void *out);
// "frame_log_energy": 10 log10 of the spectrum's sum (0 for a sum <= 0).
void *frame_compute_log_energy(ASDF *record, int frame, void *out);
// "frame_rasta_filterbank_log_energy": y = a y_prev + x - x_prev over the selected log energies.
void *frame_compute_rasta_filterbank_log_energy_1(ASDF *record, int frame, void *out);
// "frame_cepstrum" without cepstral lookahead: the cosine transform of the selected log energies.
void *frame_compute_cepstrum_1(ASDF *record, int frame, void *out);
// "frame_unnormalized_cepstrum": the cosine transform of "frame_filterbank_log_energy".
void *frame_compute_unnormalized_cepstrum(ASDF *record, int frame, void *out);
// "energy": the root mean square of the frame's samples.
void *frame_compute_energy(ASDF *record, int frame, void *out);
// "waveform_cepstral_mean" can't be computed live: always none.
void *waveform_cepstral_mean_1(ASDF *record, int frame, void *out);

// Moves the filter's corner points (its first and last bins above 0 and the first and last bins
// of its flat top at 1.0) to trunc(b * scale + shift + 0.5), limited to 0 .. bins - 1, and
// rebuilds it from straight ramps into out. out's length on entry is its room; on success it is
// the moved filter's length. 1 on success; 0 with a line on standard error for a filter outside
// the bins, without a top, or moved wider than the room.
int ConvertFilterWeights(const OFFSET_F_VECTOR *in, OFFSET_F_VECTOR *out, float scale, float shift, int bins);
