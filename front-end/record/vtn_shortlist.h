#pragma once
// The Gaussian shortlist of the warp-factor mixtures ("fe.vtn.Shortlist"): per region of the
// un-warped cepstrum (the code that the mel tree gives) and per mixture, the Gaussians worth
// scoring. Both vocal tract normalisations use it.
//
// The file is outside input: what scoring will ask of it is checked at set-up, so that a frame
// never indexes outside the shortlist or its mixture.

struct ASDF;
struct CONT_DIST_VECTOR;
struct SHORTLIST;

// The number of codes the mel tree gives for cepstra of the dimension: its leaves, or with its
// leaf mapping the mel codebook's codewords; 0 without a tree or for a tree of another dimension.
int VTNMelCodeCount(const ASDF *record, int dimension);

// 1 when the shortlist can serve the mixtures: leaf lists (not decision trees), one codebook per
// mixture, one leaf per code and only Gaussians of the codebook's mixture. 0 after a NON-FATAL
// error under the reporter naming what disagrees.
int VTNCheckShortlist(const SHORTLIST *shortlist, CONT_DIST_VECTOR *const *mixtures, int num_mixtures, int codes,
                      const char *reporter);

// The Gaussians to score for mixture s (of n Gaussians, at most 256) at the frame into list (room
// for 256): without a shortlist all of them, with one the candidates for the code of the feature
// at the frame. 1, or 0 after a NON-FATAL error when the code can't be had.
int VTNGaussianList(ASDF *record, const SHORTLIST *shortlist, const char *code_feature, int frame, int s, int n,
                    unsigned char *list, int *count);
