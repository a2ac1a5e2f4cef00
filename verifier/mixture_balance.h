#pragma once
// Balancing of a derived mixture's weights against a reference mixture: the positive and the
// negative differences from the reference are scaled to cancel, so that the derived weights sum to
// what the reference weights sum to.

#include "front-end/models/gaussian_mixture.h"

// E and R have the same Gaussian count; either null does nothing. A weight that the balancing
// would make 0 or negative is floored at 1e-20 with a warning. Log weights are recomputed.
void balance_mixture_weights(EXT_VECTOR_OF_CD_VECTORS *E, const EXT_VECTOR_OF_CD_VECTORS *R);
