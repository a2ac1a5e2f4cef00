#pragma once
// Gaussian clustering: a text file that ties components of different mixtures to one unique
// Gaussian, so that a Gaussian shared by several mixtures is read once and scored once per frame.
//
//   <number of unique Gaussians U>
//   <mixture name> <component> <unique number>     one line per tied component
//
// Every line is read up to 1024 characters with its variables expanded. The file is outside
// input: a count outside 0 .. 65535 refuses the file; a line naming a mixture that is not needed,
// a component at or beyond the mixture size or a unique number at or beyond U is ignored.

#include <cstdint>
#include <vector>

#include "front-end/models/mixture_resource.h"

inline constexpr const char *GAUSSIAN_CLUSTERING_ACCOUNT = "GaussianClustering";
inline constexpr int kMaxUniqueGaussians = 65535;
// The map entry of a component that the file does not tie.
inline constexpr std::uint16_t kNoUniqueGaussian = 0xFFFF;

// Fills the maps of the needed mixtures (mixture_list[m] != -1), each of `gaussians` entries; a
// component the file does not list keeps kNoUniqueGaussian. False after a NON-FATAL error when the
// file cannot be opened or its count is unreadable or out of range.
bool ReadGaussianClusterFile(const char *file, const std::vector<int> &mixture_list, int gaussians,
                             GaussianClusterMaps *maps);
