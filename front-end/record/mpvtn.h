#pragma once
// Multi-pass vocal tract normalisation: while an utterance is recognised with un-warped
// features, the record's "frame_cepstrum" of every frame its lookahead has settled is scored
// against one Gaussian mixture per warp factor, and the factor with the highest total is kept
// for a later pass. Frames far quieter than the running energy peak don't count.

struct ASDF;
struct CONT_DIST_VECTOR;
struct SHORTLIST;
struct VoxiraConfig;

struct MPVTN {
  int num_scales;
  float *scales;
  float *scores;
  float best_scale;
  float best_score;
  int num_mixtures;
  CONT_DIST_VECTOR **mixtures;
  char *shortlist_name;  // "fe.vtn.Shortlist", or none
  SHORTLIST *shortlist;  // its leaf lists, one codebook per factor's mixture; or none
  float peak;
  float score_threshold;
  int frames_scored;
  int cepstrum_size;
  int frames_done;  // first frame not yet scored
  int peak_frames;  // first frame not yet taken into the peak
  float gauss_threshold;
};

// Sets the record's multi-pass VTN up from "fe.mpvtn" and the "fe.vtn.*" settings. 0 when set up
// or left off ("fe.mpvtn" off, or no lookahead of both kinds: NON-FATAL); 1 with a NON-FATAL
// error without a configuration; -1 after a NON-FATAL error for settings or a mixture file that
// can't be served (the record is then unusable as configured).
int MPVTNInitializeConfiguration(ASDF *record, VoxiraConfig *config, int cepstrum_size);
int MPVTNIsActive(const ASDF *record);
// Scores the frames that the record's lookahead has settled since the last call. The frame
// argument is the engine's current frame; the settled frames decide what is scored.
void MPVTNAccumulateScores(ASDF *record, int frame);
// Per utterance; the record's reset calls it.
void ResetMPVTN(MPVTN *mpvtn);
// Frees the record's MPVTN record, if any.
void FreeMPVTN(ASDF *record);
