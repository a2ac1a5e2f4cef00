/*
 * Loads cohort mixtures from a file and, as a separate step, decides whether a set of them can be
 * scored together. The reader checks identifier and version before it hands the open file to the
 * array reader, and it sets the outputs only on success. It does not examine the numbers in the
 * models: a caller has to pass the result to check_cohort_models, which compares every model with
 * the first through mixture_fault.
 */
#include "verifier/cohorts_database.h"

#include <cmath>
#include <cstdio>

#include "front-end/models/gaussian_records.h"
#include "utilities/input_file.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"
#include "verifier/evcv.h"

namespace {

// The finiteness test is needed as well, because positive infinity would pass the comparison with
// 0.
bool positive_finite(float v) { return std::isfinite(v) && v > 0.0f; }

// Empty when the mixture is sound, else what is wrong with it.
const char *mixture_fault(const EXT_VECTOR_OF_CD_VECTORS *e, int G, int D) {
  if (e == nullptr || e->m != G || evcv_dimension(e) != D) return "differs in Gaussian count or dimension";
  for (int g = 0; g < G; ++g) {
    // evcv_dimension looks at the first Gaussian only, so each one's own n is compared before the
    // loop below indexes its arrays up to D.
    const CONT_DIST *c = e->gaussians[g];
    if (c == nullptr || c->n != D || c->type != DIAGONAL_COVARIANCE_TYPE_NUM)
      return "differs in Gaussian count or dimension";
    if (!std::isfinite(e->weights[g]) || e->weights[g] < 0.0f) return "has a negative or non-finite weight";
    // Frame scores multiply log weights by a factor that may be 0: -inf would give NaN.
    if (!std::isfinite(e->log_weights[g])) return "has a non-finite log weight";
    if (!std::isfinite(c->constant)) return "has a non-finite log normaliser";
    for (int d = 0; d < D; ++d) {
      if (!std::isfinite(c->mean[d])) return "has a non-finite mean";
      if (!positive_finite(c->variances[d]) || !positive_finite(c->inverse_deviations[d]))
        return "has a non-positive or non-finite variance";
    }
  }
  return nullptr;
}

}  // namespace

int read_cohorts_database(const char *path, EXT_VECTOR_OF_CD_VECTORS ***models, char ***labels, int *count,
                          const char *function) {
  std::FILE *file = path != nullptr ? open_input_file(path) : nullptr;
  if (file == nullptr) {
    report_nonfatal_error(function, "Unable to open cohorts database \"%s\".\n", path != nullptr ? path : "<NULL>");
    return VOXIRA_CANNOT_OPEN_FILE;
  }
  std::int32_t id = 0;
  std::int32_t version = 0;
  int status = VOXIRA_OK;
  // The two reads run in file order, and the version is not read if the identifier could not be.
  if (!read_record_int(file, &id) || !read_record_int(file, &version)) {
    report_nonfatal_error(function, "Failed to read the file-ID.\n");
    status = VOXIRA_READ_FAILED;
  } else if (id != kCohortsDatabaseId) {
    report_nonfatal_error(function, "File is not a valid cohorts database file.\n");
    status = 1;
  } else if (version != kCohortsDatabaseVersion) {
    report_nonfatal_error(function, "Wrong version of cohorts database file.\n");
    status = VOXIRA_VERSION_OR_PACKAGE_MISMATCH;
  } else {
    int n = 0;
    char **names = nullptr;
    EXT_VECTOR_OF_CD_VECTORS **read = read_labeled_array_of_vector_of_cont_dist_vectors(path, &n, &names, file);
    if (read == nullptr || n <= 0) {
      // An array that came back with a count of 0 or less counts as a failure, and it is released
      // here because the caller's outputs stay unset.
      if (read != nullptr) free_labeled_evcv_array(read, names, n);
      report_nonfatal_error(function, "Unable to load cohorts database \"%s\".\n", path);
      status = 1;
    } else {
      *models = read;
      *labels = names;
      *count = n;
    }
  }
  std::fclose(file);
  return status;
}

int check_cohort_models(EXT_VECTOR_OF_CD_VECTORS *const *models, char *const *labels, int count,
                        const char *function) {
  // No cohorts is a valid set, even with null arrays.
  if (count <= 0) return 0;
  if (models == nullptr || labels == nullptr) {
    report_nonfatal_error(function, "%d cohort models given without models or labels.\n", count);
    return 1;
  }
  // All labels are checked before any model, since the later messages print them as strings.
  for (int k = 0; k < count; ++k) {
    if (labels[k] == nullptr) {
      report_nonfatal_error(function, "Cohort model %d has no label.\n", k);
      return 1;
    }
  }
  // Model 0 sets the reference shape. If it is null, both values are 0 and the next test rejects
  // it before the loop uses them.
  const int G = models[0] != nullptr ? models[0]->m : 0;
  const int D = evcv_dimension(models[0]);
  if (G < 1 || D < 1) {
    report_nonfatal_error(function, "Cohort model \"%s\" has no Gaussians.\n", labels[0]);
    return 1;
  }
  for (int k = 0; k < count; ++k) {
    if (const char *fault = mixture_fault(models[k], G, D)) {
      report_nonfatal_error(function, "Cohort model %d (\"%s\") %s.\n", k, labels[k], fault);
      return 1;
    }
  }
  return 0;
}
