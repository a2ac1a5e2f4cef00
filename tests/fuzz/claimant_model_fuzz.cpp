// Claimant model files loaded into a small fixed verifier (two cohorts and a root of G = 2,
// D = 3); what loads is saved and loaded again.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "front-end/models/gaussian_records.h"
#include "support/fuzz_input.h"
#include "utilities/config.h"
#include "utilities/memory.h"
#include "utilities/resource_pool.h"
#include "verifier/evcv.h"
#include "verifier/sv_claimant.h"
#include "verifier/sv_verifier.h"

namespace {

// Tries each input as a claimant model against one verifier that is built on the first call and
// kept for later ones. FixedVerifier starts it from an empty control file and gives it three
// models with computed means and variances. A claimant that loads must hold two models of two
// Gaussians; it is then saved to a temporary file, and a successful reload must name the same best
// cohort.
SV_Verifier *FixedVerifier() {
  // Static because the verifier returned from here is used with this pool long after the function
  // ends.
  static ResourcePool pool;
  static mivra_fuzz::NamedInput control;
  auto *verifier = new SV_Verifier();
  VoxiraConfig *config = AllocConfigInternal();
  verifier->New(control.Set(nullptr, 0), &pool, config);
  VoxiraConfigFree(config);
  const char *names[] = {"GM01", "GF01", "GX00"};
  auto **models = static_cast<EXT_VECTOR_OF_CD_VECTORS **>(CALLOC(3, sizeof(void *), LABELED_ARRAY_ACCOUNT));
  auto **labels = static_cast<char **>(CALLOC(3, sizeof(char *), LABELED_ARRAY_ACCOUNT));
  for (int k = 0; k < 3; ++k) {
    models[k] = evcv_create(2, 3, 1);
    for (int g = 0; g < 2; ++g) {
      CONT_DIST *c = models[k]->gaussians[g];
      for (int d = 0; d < 3; ++d) {
        // For k = 2, g = 1, d = 0 the mean is 1.5 and the variance 0.25 * 4 = 1. The variance
        // factor is at least 1, so the square root below is never of zero.
        c->mean[d] = 0.5f * static_cast<float>(k + g - d);
        c->variances[d] = 0.25f * static_cast<float>(1 + g + d + k);
        c->inverse_deviations[d] = 1.0f / std::sqrt(c->variances[d]);
      }
      cont_dist_set_constant(c);
    }
    labels[k] = static_cast<char *>(MALLOC(1, 5, LABELED_ARRAY_ACCOUNT));
    std::memcpy(labels[k], names[k], 5);
  }
  verifier->SetCohorts(3, models, labels);
  return verifier;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool ready = (mivra_fuzz::QuietSetUp(), true);
  (void)ready;
  static SV_Verifier *verifier = FixedVerifier();
  static mivra_fuzz::NamedInput input;
  // Two, not three, because the root is not counted as a cohort. Checking before each load also
  // shows whether an earlier input changed the shared verifier.
  FUZZ_CHECK(verifier->valid() && verifier->num_cohorts() == 2);
  const char *path = input.Set(data, size);
  SV_Claimant claimant;
  claimant.New(verifier, nullptr, 0, 0);
  if (claimant.Load(path) != 0) return 0;
  FUZZ_CHECK(claimant.valid() == 1);
  FUZZ_CHECK(claimant.models().count() == 2);
  for (const EXT_VECTOR_OF_CD_VECTORS *m : claimant.models().models) FUZZ_CHECK(m != nullptr && m->m == 2);
  std::FILE *out = std::tmpfile();
  if (out == nullptr) return 0;
  if (claimant.Save(out) == 0) {
    std::rewind(out);
    SV_Claimant again;
    again.New(verifier, nullptr, 0, 0);
    if (again.Load(out) == 0) FUZZ_CHECK(again.models().best_cohort == claimant.models().best_cohort);
  }
  std::fclose(out);
  return 0;
}
