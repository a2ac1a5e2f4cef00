#pragma once
// Maximum-likelihood re-estimation of Gaussians and extended mixtures from their accumulated
// statistics. Training from scratch uses the lower-case forms (which warn about thin data), the
// adaptation the capitalised ones (which floor silently and report failure).

#include "front-end/models/gaussian.h"
#include "front-end/models/gaussian_mixture.h"

// Factor applied to the previous variance when a new one underflows.
inline constexpr float kVarianceUnderflowScale = 0.25f;

// A Gaussian without occupancy is pruned (with a warning); otherwise mean and variance from the
// statistics, a variance at or below 1e-20 replaced by the previous one scaled by 0.25.
void reestimate_continous_distribution(CONT_DIST *g);
// 1 on success, 0 for a null or non-diagonal Gaussian (a NON-FATAL error). Occupancy exactly 0
// prunes; a variance at or below 1e-20 becomes 1e-20.
int ReestimateContinousDistribution(CONT_DIST *g);

// Every Gaussian, then weight = occupancy / total (log ln 1e-20 for weight 0); with tie 1 the
// variances are then pulled towards their pooled value by the factor.
void evcv_reestimate(EXT_VECTOR_OF_CD_VECTORS *e, int tie, float factor);
// The same over ReestimateContinousDistribution; 1 on success, 0 on failure.
int ReestimateExtVectorOfCds(EXT_VECTOR_OF_CD_VECTORS *e, int tie, float factor);
// var = (1 - a) var + a * (occupancy-weighted mean variance of all Gaussians).
void ext_tie_mixture_variances_together(EXT_VECTOR_OF_CD_VECTORS *e, float a);
