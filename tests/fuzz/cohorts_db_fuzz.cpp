// Cohorts databases read by name, then the checks and transforms that a verifier builds on them.
#include <cstdint>

#include "support/fuzz_input.h"
#include "verifier/cohorts_database.h"
#include "verifier/evcv.h"
#include "verifier/sv_mtfo.h"
#include "verifier/sv_vtfo.h"

// Reads the input as a cohorts database and, if its models pass the check, builds both transforms
// from them and applies each one that could be created. A refused read must leave models null, so
// that return has nothing to free.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static mivra_fuzz::NamedInput input;
  static const bool ready = (mivra_fuzz::QuietSetUp(), true);
  (void)ready;
  const char *path = input.Set(data, size);
  EXT_VECTOR_OF_CD_VECTORS **models = nullptr;
  char **labels = nullptr;
  int count = 0;
  if (read_cohorts_database(path, &models, &labels, &count, "fuzz") != 0) {
    FUZZ_CHECK(models == nullptr);
    return 0;
  }
  FUZZ_CHECK(models != nullptr && count > 0);
  if (check_cohort_models(models, labels, count, "fuzz") == 0) {
    SV_Vtfo vtfo;
    SV_Mtfo mtfo;
    if (vtfo.Create(models, count) == 0)
      for (int k = 0; k < count; ++k) FUZZ_CHECK(vtfo.Apply(models[k], 0.5f, 0.5f) == 0);
    if (mtfo.Create(models, count) == 0) {
      // Works on a copy, which keeps e apart from the target even when count is 1 and models[count
      // - 1] is models[0].
      EXT_VECTOR_OF_CD_VECTORS *e = evcv_copy(models[0]);
      FUZZ_CHECK(mtfo.Apply(e, 0, models[count - 1], count - 1) == 0);
      evcv_free(e);
    }
  }
  free_labeled_evcv_array(models, labels, count);
  return 0;
}
