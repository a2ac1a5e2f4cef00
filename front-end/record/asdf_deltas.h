#pragma once
// Delta and delta-delta features of the record-based front end. With h half the frame difference
// (truncated), the delta at t is S(t + h) - S(t - h), S the source smoothed with weights 1/4,
// 1/2, 1/4 over three frames; frame numbers below 0 are mirrored (frame -1 is frame 1). A delta at
// t needs the source up to frame t + h + 1.

struct ASDF;

// "frame_delta_cepstrum": of "frame_cepstrum", "delta_cepstrum_frame_difference" apart.
void *frame_compute_delta_cepstrum(ASDF *record, int frame, void *out);
// "frame_delta_delta_cepstrum": of "frame_delta_cepstrum", "delta_delta_cepstrum_frame_difference"
// apart.
void *frame_compute_delta_delta_cepstrum(ASDF *record, int frame, void *out);
// "frame_delta_cepstral_energy": of "frame_rasta_cepstral_energy" when "rasta_filt" is 1 and the
// record has no lookahead, else of "frame_unnormalized_cepstral_energy".
void *frame_compute_delta_cepstral_energy(ASDF *record, int frame, void *out);
// "frame_delta_delta_cepstral_energy": of "frame_delta_cepstral_energy".
void *frame_compute_delta_delta_cepstral_energy(ASDF *record, int frame, void *out);
