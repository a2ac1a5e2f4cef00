#pragma once
// Lookahead normalisation of the record-based front end. The cepstrum is taken relative to the
// mean of the unnormalised cepstra of every frame from the start of the utterance up to a horizon
// ahead of the frame, and the cepstral energy relative to the highest energy seen, raised by a
// bias while few loud frames have been seen. The horizon stops early once enough loud frames
// have been seen, or once it lies far enough past the frame at which loud frames started.
// Frames are processed once each, in order; the statistics grow through the utterance and are
// cleared per utterance by ResetLookAhead.

struct ASDF;
struct VoxiraConfig;

struct LOOKAHEAD {
  int energy_lookahead;
  int cepstral_lookahead;
  int high_energy_value;
  int max_lookahead;
  int min_lookahead;
  int recommended_lookahead;
  int high_frames_to_start;
  int sufficient_high_frames;
  int correct_bias;
  int fail_if_cant_lookahead;
  int end_of_data;
  int lookahead_as_much_as_possible;
  int last_requested;
  int next_frame;  // = frames processed
  int high_count;
  int start_frame;  // frame at which the high count reached high_frames_to_start, or -1
  float max_energy;
  float *cepstrum_sums;
  int cepstrum_size;
  // The two features of a frame come from the statistics as they were when the frame was first
  // asked for, by either: they are computed at different times (the cepstrum runs ahead for the
  // deltas), and the statistics move in between. Kept for the last `history` frames, slot t mod
  // history; frame -1 marks an empty slot.
  int history;
  int *history_frame;
  float *history_max_energy;  // bias included
  float *history_average;     // cepstrum_size values per slot
};

// Sets the record up from "fe.la.*": no lookahead record unless "fe.la.C0" or "fe.la.Cep" is
// present and non-zero. 0, or 1 with a NON-FATAL error when there is no configuration.
int LookAheadInitializeConfiguration(ASDF *record, VoxiraConfig *config, int cepstrum_size);
// Clears the statistics and the end-of-data mark for a new utterance; a NON-FATAL error without
// a record.
void ResetLookAhead(LOOKAHEAD *lookahead);
// A record with the settings of `from` and fresh statistics; none for none.
LOOKAHEAD *LookAheadCopy(const LOOKAHEAD *from);
// Frees a record made by LookAheadCopy; null is allowed.
void FreeLookAheadRecord(LOOKAHEAD *lookahead);
// Frees the record's lookahead record, if any.
void FreeLookAhead(ASDF *record);
// 1 after marking that no more samples will come, so that the last frames look ahead only as far
// as the samples reach; 0 when the record has no lookahead.
int SetLookAheadEndOfData(ASDF *record);

// The ring size every compute structure needs on top of its own (0 without lookahead), and
// whether each normalisation is on.
int LookAheadMaximumLookahead(const ASDF *record);
int LookAheadCepstrumOn(const ASDF *record);
int LookAheadEnergyOn(const ASDF *record);

// Processes frames up to the horizon of frame t; the lookahead record, or none when a frame
// within the horizon isn't available yet (or there is no lookahead record: NON-FATAL).
LOOKAHEAD *LookAhead(ASDF *record, int frame, const char *energy_name, const char *cepstrum_name);
// LookAhead on the given lookahead record; with a count name, the loud frames that stop the
// horizon are counted on that feature's energy instead of the energy feature's.
LOOKAHEAD *LookAheadOn(ASDF *record, LOOKAHEAD *lookahead, int frame, const char *energy_name,
                       const char *cepstrum_name, const char *count_name);
// Adds frame u to the statistics; 1, or 0 when its inputs aren't available.
int ProcessLookAheadFrame(ASDF *record, LOOKAHEAD *lookahead, int frame, const char *energy_name,
                          const char *cepstrum_name);
int ProcessLookAheadFrameCounting(ASDF *record, LOOKAHEAD *lookahead, int frame, const char *energy_name,
                                  const char *cepstrum_name, const char *count_name);
// LookAheadFrameStatistics of the given lookahead record, settled with LookAheadOn.
int LookAheadStatisticsOn(ASDF *record, LOOKAHEAD *lookahead, int frame, const char *energy_name,
                          const char *cepstrum_name, const char *count_name, const float **average,
                          float *max_energy);
// The statistics of frame t: its lookahead's average cepstrum (cepstrum_size values) and its
// biased maximum energy, the same for both features of the frame; 0 when LookAhead gives none.
int LookAheadFrameStatistics(ASDF *record, int frame, const float **average, float *max_energy);
// The energy bias by the number of loud frames seen: 250, 200, 100, 50 or 0.
float LookAheadEnergyBias(const LOOKAHEAD *lookahead);

// "frame_lookahead_average_cepstrum": the cepstral sums over the frames processed, averaged.
void *frame_compute_lookahead_average_cepstrum(ASDF *record, int frame, void *out);
// "frame_lookahead_max_cepstral_energy": bias + the highest energy processed.
void *frame_compute_lookahead_max_cepstral_energy(ASDF *record, int frame, void *out);
// "frame_cepstrum", lookahead form: the unnormalised cepstrum minus the lookahead average.
void *frame_compute_cepstrum_2(ASDF *record, int frame, void *out);
// "frame_cepstral_energy", lookahead form: the unnormalised cepstral energy minus the lookahead
// maximum.
void *frame_compute_cepstral_energy_2(ASDF *record, int frame, void *out);
