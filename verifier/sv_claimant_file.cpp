// Claimant model files: a header, then per cohort the trained frames and, for a trained model,
// its record of byte-quantised differences from the cohort model, then the score statistics.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "utilities/binary_io.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"
#include "verifier/evcv.h"
#include "verifier/sv_claimant.h"
#include "verifier/sv_mtfo.h"
#include "verifier/sv_quantiser.h"
#include "verifier/sv_verifier.h"
#include "verifier/sv_vtfo.h"

namespace {

// Stands in place of the variance code for a dimension that keeps the cohort's variance and mean;
// no mean byte follows it.
constexpr unsigned char kUnchanged = 255;

bool put_int(std::FILE *f, std::int32_t v) { return mi_fwrite(&v, 4, 1, f) == 1; }
bool put_float(std::FILE *f, float v) { return mi_fwrite(&v, 4, 1, f) == 1; }
bool put_byte(std::FILE *f, unsigned char b) { return std::fputc(b, f) != EOF; }
bool get_int(std::FILE *f, std::int32_t *v) { return mi_fread(v, 4, 1, f) == 1; }
bool get_float(std::FILE *f, float *v) { return mi_fread(v, 4, 1, f) == 1; }
bool get_byte(std::FILE *f, unsigned char *b) {
  const int c = std::fgetc(f);
  if (c == EOF) return false;
  *b = static_cast<unsigned char>(c);
  return true;
}

// A pruned cohort Gaussian (weight 0) stays pruned: its ratio is 1.
float weight_ratio(const EXT_VECTOR_OF_CD_VECTORS *model, const EXT_VECTOR_OF_CD_VECTORS *cohort, int g) {
  return cohort->weights[g] > 0.0f ? model->weights[g] / cohort->weights[g] : 1.0f;
}

// Maps an interval linearly to one byte and back. The writer grows it with Add, while the reader
// fills lo and hi from the file and uses only Decode.
struct Range {
  float lo = 0.0f;
  float hi = 0.0f;
  bool started = false;
  void Add(float x) {
    // The first value sets both ends. Otherwise the initial 0 would stretch a range such as 0.8 to
    // 1.2 down to 0 and waste codes.
    if (!started || x < lo) lo = x;
    if (!started || x > hi) hi = x;
    started = true;
  }
  // With lo 0.5 and hi 1.5, an x of 0.75 is passed on as 0.25; Decode inverts this up to the
  // rounding to a byte.
  unsigned char Code(float x) const { return probability_to_byte((x - lo) / (hi - lo)); }
  float Decode(unsigned char b) const { return byte_to_probability(b) * (hi - lo) + lo; }
};

// The edges of the band and NaN count as outside. Around 1 with a band of 0.1, 1.05 is inside and
// 0.85 outside; a band of 0 puts every value outside.
bool outside(float x, float centre, float band) { return !(x > centre - band && x < centre + band); }

// Goes over the Gaussians twice: the ranges precede the codes in the file and have to cover all
// Gaussians before the first value can be coded. Weights and variances are stored as ratios to the
// cohort, means as differences.
bool write_record(std::FILE *f, const EXT_VECTOR_OF_CD_VECTORS *model, const EXT_VECTOR_OF_CD_VECTORS *cohort,
                  float var_band, float mean_band) {
  const int G = cohort->m;
  const int D = evcv_dimension(cohort);
  Range w, v, m;
  for (int g = 0; g < G; ++g) {
    w.Add(weight_ratio(model, cohort, g));
    for (int d = 0; d < D; ++d) {
      v.Add(model->gaussians[g]->variances[d] / cohort->gaussians[g]->variances[d]);
      m.Add(model->gaussians[g]->mean[d] - cohort->gaussians[g]->mean[d]);
    }
  }
  // High before low, in the order weight, variance, mean; read_record relies on this sequence.
  if (!put_float(f, w.hi) || !put_float(f, w.lo) || !put_float(f, v.hi) || !put_float(f, v.lo) ||
      !put_float(f, m.hi) || !put_float(f, m.lo))
    return false;
  // Variance code at 2d, mean code at 2d + 1. They are buffered because the flag written ahead of
  // them depends on all dimensions.
  std::vector<unsigned char> codes(static_cast<std::size_t>(2 * D));
  for (int g = 0; g < G; ++g) {
    if (!put_byte(f, w.Code(weight_ratio(model, cohort, g)))) return false;
    bool any = false;
    for (int d = 0; d < D; ++d) {
      const float vr = model->gaussians[g]->variances[d] / cohort->gaussians[g]->variances[d];
      const float md = model->gaussians[g]->mean[d] - cohort->gaussians[g]->mean[d];
      const unsigned char qv = v.Code(vr);
      const unsigned char qm = m.Code(md);
      // A change counts only if it also survives the rounding: with a band of 0.1, a ratio of 1.11
      // that decodes to 1.09 is dropped. If either the variance or the mean qualifies, both are
      // stored.
      const bool changed = (outside(vr, 1.0f, var_band) && outside(v.Decode(qv), 1.0f, var_band)) ||
                           (outside(md, 0.0f, mean_band) && outside(m.Decode(qm), 0.0f, mean_band));
      codes[static_cast<std::size_t>(2 * d)] = changed ? qv : kUnchanged;
      codes[static_cast<std::size_t>(2 * d + 1)] = qm;
      any = any || changed;
    }
    // A Gaussian without changes ends here after two bytes, weight code and flag. With three
    // dimensions of which one changed, it takes six: weight, flag, two unchanged marks, one
    // variance and one mean code.
    if (!put_byte(f, any ? 1 : 0)) return false;
    if (!any) continue;
    for (int d = 0; d < D; ++d) {
      const unsigned char qv = codes[static_cast<std::size_t>(2 * d)];
      if (!put_byte(f, qv)) return false;
      if (qv != kUnchanged && !put_byte(f, codes[static_cast<std::size_t>(2 * d + 1)])) return false;
    }
  }
  return true;
}

// 1 read, 0 cut short, -1 refused (a message given).
int read_record(std::FILE *f, EXT_VECTOR_OF_CD_VECTORS *model, const char *function) {
  // The model comes in as a copy of the cohort model, and the record is applied to it in place. A
  // cohort variance of 2 with a ratio of 1.5 becomes 3, and a mean of 1 with a difference of -0.25
  // becomes 0.75.
  const int G = model->m;
  const int D = evcv_dimension(model);
  Range w, v, m;
  if (!get_float(f, &w.hi) || !get_float(f, &w.lo) || !get_float(f, &v.hi) || !get_float(f, &v.lo) ||
      !get_float(f, &m.hi) || !get_float(f, &m.lo))
    return 0;
  for (int g = 0; g < G; ++g) {
    CONT_DIST *c = model->gaussians[g];
    unsigned char b = 0;
    unsigned char flag = 0;
    if (!get_byte(f, &b) || !get_byte(f, &flag)) return 0;
    const float weight = model->weights[g] * w.Decode(b);
    // Tested before the weight is stored, since a damaged range in the file can decode to a
    // negative or non-finite ratio.
    if (!std::isfinite(weight) || weight < 0.0f || flag > 1) {
      report_nonfatal_error(function, "Claimant model has a bad weight or flag at Gaussian %d.\n", g);
      return -1;
    }
    model->weights[g] = weight;
    // The copied variances, means and constant remain valid, so nothing needs rebuilding.
    if (flag == 0) continue;
    // Summed afresh over all dimensions, unchanged ones included, because the cohort's constant
    // belongs to the old variances.
    c->constant = 0.0f;
    for (int d = 0; d < D; ++d) {
      if (!get_byte(f, &b)) return 0;
      if (b != kUnchanged) {
        unsigned char mb = 0;
        if (!get_byte(f, &mb)) return 0;
        c->variances[d] *= v.Decode(b);
        c->mean[d] += m.Decode(mb);
      }
      // Guards the square root, division and logarithm below, for unchanged dimensions too.
      if (!std::isfinite(c->variances[d]) || !(c->variances[d] > 0.0f) || !std::isfinite(c->mean[d])) {
        report_nonfatal_error(function, "Claimant model has a bad variance or mean at Gaussian %d.\n", g);
        return -1;
      }
      c->inverse_deviations[d] = 1.0f / std::sqrt(c->variances[d]);
      // Each dimension adds the negative log of its standard deviation less a fixed term: a
      // variance of 4 adds -log 2 - kEvcvLogSqrt2Pi.
      c->constant += static_cast<float>(-std::log(std::sqrt(static_cast<double>(c->variances[d]))) - kEvcvLogSqrt2Pi);
    }
    cont_dist_rebuild_accumulators(c);
  }
  // Weights rebuilt from rounded ratios need not sum to 1.
  evcv_normalize_weights(model);
  return 1;
}

// A size of 0 succeeds without touching the file. After a short read the matrix has its full size
// but incomplete contents, so the caller has to give up on false.
bool read_matrix(std::FILE *f, std::vector<float> *matrix, std::size_t size) {
  matrix->assign(size, 0.0f);
  return size == 0 || mi_fread(matrix->data(), 4, size, f) == size;
}

}  // namespace

int SV_Claimant::Save(const char *path) {
  constexpr const char *NAME = "SV_Claimant::Save";
  if (path == nullptr || *path == '\0') {
    report_nonfatal_error(NAME, "No filename specified.\n");
    return 1;
  }
  std::FILE *f = std::fopen(path, "wb");
  if (f == nullptr) {
    report_nonfatal_error(NAME, "Unable to create claimant file \"%s\".\n", path);
    return VOXIRA_CANNOT_OPEN_FILE;
  }
  int status = Save(f);
  // Closing flushes buffered data, so a full disk may show only here. An earlier error keeps its
  // own status, and a failed save leaves the partial file in place.
  if (std::fclose(f) != 0 && status == VOXIRA_OK) status = VOXIRA_WRITE_FAILED;
  return status;
}

int SV_Claimant::Save(std::FILE *f) {
  constexpr const char *NAME = "SV_Claimant::Save";
  if (!valid_) {
    report_nonfatal_error(NAME, "ClaimantObj invalid.\n");
    return VOXIRA_VERIFIER_CLAIMANT_OBJ_INVALID;
  }
  if (!models_.has_models()) {
    report_nonfatal_error(NAME, "ClaimantObj has no evcv.\n");
    return 1;
  }
  if (f == nullptr) {
    report_nonfatal_error(NAME, "No file specified.\n");
    return 1;
  }
  // Each model is coded against the cohort model of its index, Gaussian by Gaussian.
  for (int k = 0; k < models_.count(); ++k) {
    const EXT_VECTOR_OF_CD_VECTORS *model = models_.models[static_cast<std::size_t>(k)];
    // An absent model is no error: SaveInternal writes it with 0 frames.
    if (model == nullptr) continue;
    const EXT_VECTOR_OF_CD_VECTORS *cohort = k < verifier_->num_cohorts() ? verifier_->models()[k] : nullptr;
    if (cohort == nullptr || model->m != cohort->m || evcv_dimension(model) != evcv_dimension(cohort)) {
      report_nonfatal_error(NAME, "Claimant model %d does not have the shape of cohort model %d.\n", k, k);
      return 1;
    }
  }
  // Load reads these three words in the same order. All shape checks are done by now, so a
  // claimant that fails them writes nothing.
  if (!put_int(f, kClaimantFileId) || !put_int(f, kClaimantFileVersion) ||
      !put_int(f, verifier_->compatibility_word())) {
    report_nonfatal_error(NAME, "Failed to write the file-ID.\n");
    return VOXIRA_WRITE_FAILED;
  }
  if (SaveInternal(f) != VOXIRA_OK) return VOXIRA_WRITE_FAILED;
  // One value per pair of cohorts: three cohorts give nine means and nine variances.
  const std::size_t size = static_cast<std::size_t>(models_.count()) * static_cast<std::size_t>(models_.count());
  std::vector<float> means = models_.score_means;
  std::vector<float> variances = models_.score_variances;
  // Local copies are brought to size, so saving leaves the claimant as it is. Missing entries
  // become mean 0 and variance 1; a variance of 0 would be refused by Load.
  means.resize(size, 0.0f);
  variances.resize(size, 1.0f);
  if (mi_fwrite(means.data(), 4, size, f) != size) {
    report_nonfatal_error(NAME, "Failed to write score means.\n");
    return VOXIRA_WRITE_FAILED;
  }
  if (mi_fwrite(variances.data(), 4, size, f) != size) {
    report_nonfatal_error(NAME, "Failed to write score variances.\n");
    return VOXIRA_WRITE_FAILED;
  }
  return VOXIRA_OK;
}

int SV_Claimant::SaveInternal(std::FILE *f) {
  const SV_Settings &s = verifier_->settings();
  bool ok = put_int(f, models_.count()) && put_int(f, models_.best_cohort);
  for (int k = 0; ok && k < models_.count(); ++k) {
    const EXT_VECTOR_OF_CD_VECTORS *model = models_.models[static_cast<std::size_t>(k)];
    // Only models with trained frames get a record; the others are saved as a bare 0, and their
    // parameters are not kept. Frame counts of 0, 1200, 0 put a single record after the second
    // count.
    int frames = k < static_cast<int>(models_.trained_frames.size()) ? models_.trained_frames[static_cast<std::size_t>(k)] : 0;
    if (model == nullptr) frames = 0;
    ok = put_int(f, frames);
    if (ok && frames > 0)
      ok = write_record(f, model, verifier_->models()[k], s.var_tfo_delta_thres, s.mean_tfo_delta_thres);
  }
  if (!ok) {
    report_nonfatal_error("SV_Claimant::SaveInternal", "Unable to write claimant model.\n");
    return VOXIRA_WRITE_FAILED;
  }
  return VOXIRA_OK;
}

int SV_Claimant::Load(const char *path) {
  constexpr const char *NAME = "SV_Claimant::Load";
  if (path == nullptr || *path == '\0') {
    report_nonfatal_error(NAME, "No filename specified.\n");
    return 1;
  }
  std::FILE *f = std::fopen(path, "rb");
  if (f == nullptr) {
    report_nonfatal_error(NAME, "Unable to open claimant file \"%s\".\n", path);
    return VOXIRA_CANNOT_OPEN_FILE;
  }
  const int status = Load(f);
  std::fclose(f);
  return status;
}

// Needs a verifier from an earlier New, because the file holds only differences from its cohort
// models.
int SV_Claimant::Load(std::FILE *f) {
  constexpr const char *NAME = "SV_Claimant::Load";
  if (f == nullptr) {
    report_nonfatal_error(NAME, "No file specified.\n");
    return 1;
  }
  if (verifier_ == nullptr || !verifier_->valid()) {
    report_nonfatal_error(NAME, "VerifierObj invalid.\n");
    return VOXIRA_VERIFIER_OBJ_INVALID;
  }
  // From here on a failure leaves the claimant invalid, and the training and verification calls
  // refuse it. The verifier is kept, so another Load can follow.
  valid_ = 0;
  std::int32_t header[3];
  if (mi_fread(header, 4, 3, f) != 3) {
    report_nonfatal_error(NAME, "Failed to read the file-ID.\n");
    return VOXIRA_READ_FAILED;
  }
  if (header[0] != kClaimantFileId) {
    report_nonfatal_error(NAME, "File is not a valid claimant model file.\n");
    return 1;
  }
  if (header[1] != kClaimantFileVersion) {
    report_nonfatal_error(NAME, "Wrong version of claimant model file.\n");
    return VOXIRA_VERSION_OR_PACKAGE_MISMATCH;
  }
  // The differences make sense only against matching cohort models, so the stored word has to
  // equal this verifier's.
  if (header[2] != verifier_->compatibility_word()) {
    report_nonfatal_error(NAME, "Verifier object not compatible with claimant,\n");
    return VOXIRA_VERSION_OR_PACKAGE_MISMATCH;
  }
  // Comes before the matrices because it sets the model count from which their size follows.
  if (LoadInternal(f) != VOXIRA_OK) return 1;
  const std::size_t size = static_cast<std::size_t>(models_.count()) * static_cast<std::size_t>(models_.count());
  if (!read_matrix(f, &models_.score_means, size)) {
    report_nonfatal_error(NAME, "Failed to read the score means.\n");
    return VOXIRA_READ_FAILED;
  }
  if (!read_matrix(f, &models_.score_variances, size)) {
    report_nonfatal_error(NAME, "Failed to read the score variances.\n");
    return VOXIRA_READ_FAILED;
  }
  for (float x : models_.score_means)
    if (!std::isfinite(x)) {
      report_nonfatal_error(NAME, "Claimant score means are not finite.\n");
      return 1;
    }
  // Normalisations divide by them.
  for (float x : models_.score_variances)
    if (!std::isfinite(x) || !(x > 0.0f)) {
      report_nonfatal_error(NAME, "Claimant score variances must be positive.\n");
      return 1;
    }
  // Set last, once the models and both matrices have passed their checks.
  valid_ = 1;
  return VOXIRA_OK;
}

int SV_Claimant::LoadInternal(std::FILE *f) {
  constexpr const char *NAME = "SV_Claimant::LoadInternal";
  const int n = verifier_->num_cohorts();
  std::int32_t count = 0;
  std::int32_t best = 0;
  if (!get_int(f, &count) || !get_int(f, &best)) {
    report_nonfatal_error(NAME, "Unable to read claimant model.\n");
    return 1;
  }
  // Record k applies to cohort k, so the counts have to agree exactly.
  if (count != n) {
    report_nonfatal_error(NAME, "Claimant model doesn't match verifier.\n");
    return 1;
  }
  // A best of -1 names no cohort and is acceptable only if every cohort has a record of its own,
  // which is tested after the records are read.
  if (best < -1 || best >= n) {
    report_nonfatal_error(NAME, "Claimant model names cohort %d of %d as its best.\n", best, n);
    return 1;
  }
  models_.Reset(n);
  // The models made below are copies created for this claimant, whatever New was told about
  // ownership.
  models_.owns = true;
  // A null entry marks a cohort without a trained model until DeriveUntrainedModels fills it.
  models_.models.assign(static_cast<std::size_t>(n), nullptr);
  models_.best_cohort = best;
  for (int k = 0; k < n; ++k) {
    std::int32_t frames = 0;
    if (!get_int(f, &frames)) {
      report_nonfatal_error(NAME, "Unable to read claimant model.\n");
      return 1;
    }
    if (frames < 0) {
      report_nonfatal_error(NAME, "Claimant model %d has %d trained frames.\n", k, frames);
      return 1;
    }
    models_.trained_frames[static_cast<std::size_t>(k)] = frames;
    if (frames == 0) continue;
    EXT_VECTOR_OF_CD_VECTORS *model = evcv_copy(verifier_->models()[k]);
    // Stored before the record is read, so that models_ already holds the copy if the read fails.
    models_.models[static_cast<std::size_t>(k)] = model;
    const int read = read_record(f, model, NAME);
    if (read == 0) report_nonfatal_error(NAME, "Unable to read claimant model.\n");
    if (read != 1) return 1;
  }
  // DeriveUntrainedModels copies the best cohort's model without checking it, so a gap with no
  // such source has to be refused here.
  for (int k = 0; k < n; ++k)
    if (models_.models[static_cast<std::size_t>(k)] == nullptr &&
        (best < 0 || models_.models[static_cast<std::size_t>(best)] == nullptr)) {
      report_nonfatal_error(NAME, "Claimant model %d cannot be derived: the best cohort has no model.\n", k);
      return 1;
    }
  DeriveUntrainedModels();
  return VOXIRA_OK;
}

// Fills each gap with a transformed copy of the best cohort's model. Their frame counts remain 0,
// so a later save leaves them out and the next load derives them again.
void SV_Claimant::DeriveUntrainedModels() {
  const SV_Settings &s = verifier_->settings();
  const int best = models_.best_cohort;
  const int gender = verifier_->GetCohortsGender(best);
  for (int k = 0; k < models_.count(); ++k) {
    if (k == best || models_.models[static_cast<std::size_t>(k)] != nullptr) continue;
    EXT_VECTOR_OF_CD_VECTORS *derived = evcv_copy(models_.models[static_cast<std::size_t>(best)]);
    // Looks for the cohort with the best cohort's gender and the channel of k, so that the
    // derivation changes the channel but not the gender. If the best is gender 0 and k is gender 1
    // on channel 2, the target is gender 0 on channel 2; without such a cohort it is k itself.
    int target = verifier_->GetCohortsIndex(gender, verifier_->GetCohortsChannelId(k));
    if (target < 0 || target >= verifier_->num_cohorts()) target = k;
    // Both transforms are optional and change the copy in place, the second working on the result
    // of the first. With neither present the gap gets a plain copy of the best model.
    if (const SV_Mtfo *mtfo = verifier_->mtfo()) mtfo->Apply(derived, best, verifier_->models()[k], target);
    if (const SV_Vtfo *vtfo = verifier_->vtfo()) vtfo->Apply(derived, s.vtfo_claimant_weight, s.vtfo_claimant_vscaling);
    models_.models[static_cast<std::size_t>(k)] = derived;
  }
}
