#pragma once
// The cepstral energies of the record-based front end: the sum of the frame's log filterbank
// energies, its RASTA-filtered form, and its normalisation against a slowly decaying peak.

struct ASDF;

// "frame_unnormalized_cepstral_energy": the sum, in double precision, of the log filterbank
// energies (the noise-robust ones when "noise_robust_estimation_p" is 1).
void *frame_compute_unnormalized_cepstral_energy(ASDF *record, int frame, void *out);
// "frame_rasta_cepstral_energy": y = E_t - E_t-1 + a y_t-1 with a = "rasta_time_constant"; 0 at
// frame 0, nothing carried from the previous utterance.
void *frame_compute_rasta_cepstral_energy(ASDF *record, int frame, void *out);
// "frame_normalized_cepstral_energy", and "frame_cepstral_energy" without energy lookahead: the
// energy minus a peak that starts at 44 per channel, follows any higher energy at once and decays
// towards lower ones by 1/6000 per frame. The peak is one per record, kept across utterances, and
// every computation of either feature moves it, in the order the frames are computed: a record
// with both features moves it twice per frame.
void *frame_compute_normalized_cepstral_energy(ASDF *record, int frame, void *out);
