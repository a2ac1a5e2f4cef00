#pragma once
// The set-up pieces of vocal tract normalisation: the warp factors of "fe.vtn.Scales", the
// mixture file, the filterbank warped to each factor, the energy gate that keeps quiet frames on
// the un-warped filterbank, the score of one frame and the choice of the best factor.
//
// The mixture file is a package file: every fault in it is a NON-FATAL error and a failed load.
// Layout: one text line (at most 1024 characters) beginning with a number that is not used; a
// big-endian int32 count of mixtures, 1 or the number of scales; then per mixture an int32 label
// length L, L label bytes, and a full mixture record.

#include <cstdio>

struct CONT_DIST_VECTOR;
struct VECTOR_OF_OFFSET_F_VECTORS;

// The warp factors, separated by "_", into scales[0 .. num_scales - 1]; values past num_scales
// are ignored. 1, or 0 after a NON-FATAL error for fewer values than scales, a value that is no
// number or not above 0, or num_scales below 1.
int VTNParseScales(const char *text, int num_scales, float *scales);

// The mixtures of the file (from the stream where it stands when one is given, else the file
// opened by name) and their count in *count; none after a NON-FATAL error. Every mixture has at
// most 256 Gaussians, since the Gaussian lists that score them hold bytes, and every Gaussian is
// diagonal with the cepstrum's dimension.
CONT_DIST_VECTOR **VTNLoadGmm(const char *path, int num_scales, int dimension, int *count,
                              std::FILE *stream = nullptr);
void VTNFreeGmm(CONT_DIST_VECTOR **mixtures, int count);

// Every channel copied into 500 values and warped to the factor over the spectrum's bins (at
// most 256); none after a NON-FATAL error when the spectrum has more bins or a channel can't be
// warped into its room.
VECTOR_OF_OFFSET_F_VECTORS *VTNWarpFilterbank(const VECTOR_OF_OFFSET_F_VECTORS *filterbank, float scale, int bins);

// The running energy peak moves to the frame's log energy e (at once upwards, with a time
// constant of 6000 frames downwards); 1 when the frame lies less than the threshold below it.
int VTNFrameEnergyGate(float *peak, float e, float warp_threshold);

// The best over the listed Gaussians of (log weight + log likelihood of x), with the pruning
// threshold; -1e30 for an empty list. The list holds at most 256 Gaussian positions of the
// mixture (others are a broken caller: FATAL).
float VTNFrameScore(const CONT_DIST_VECTOR *mixture, const float *x, const unsigned char *list, int n,
                    float gauss_threshold);

// The index of the highest score; equal scores go to the lower index.
int VTNBestScale(const float *scores, int num_scales);
