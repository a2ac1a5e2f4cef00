/*
 * Builds the shareable verifier from a control file and answers queries about its cohort models.
 * New copies the configuration, reads the settings, loads the cohorts and lastly pools a kernel,
 * so each stage finds the earlier state in place. SetCohorts takes ownership of the parallel model
 * and label arrays, moves the root model to the end and derives the two transforms. The queries
 * decode gender and channel from label characters 1 to 3. Free returns the object to an empty,
 * invalid state and serves both New and the destructor.
 */
#include "verifier/sv_verifier.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <utility>

#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/status.h"
#include "utilities/voxira_status.h"
#include "verifier/cohorts_database.h"
#include "verifier/evcv.h"
#include "verifier/sv_mtfo.h"
#include "verifier/sv_vtfo.h"

namespace {

// One maker is shared by all verifiers in the process; it is atomic because it may be installed
// while another thread is in New.
std::atomic<SvKernelMaker> kernel_maker{nullptr};

constexpr const char kBanner[] =
    "****************************************************************\n"
    "*                                                              *\n"
    "*   mivra speaker verification                                 *\n"
    "*   cohort models, claimant training and verification          *\n"
    "*                                                              *\n"
    "****************************************************************\n";

// The root label has X in position 1 and channel 00, whatever its first character: "AX00"
// qualifies, "AX01" does not.
bool is_root_label(const char *label) {
  return label != nullptr && std::strlen(label) >= 4 && label[1] == 'X' && label[2] == '0' && label[3] == '0';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void SV_Verifier::SetKernelMaker(SvKernelMaker maker) { kernel_maker.store(maker); }

SV_Verifier::~SV_Verifier() { Free(); }

// Every early return after a failure leaves a partly built object, which the destructor can still
// release through Free.
int SV_Verifier::New(const char *control_file, ResourcePool *pool, VoxiraConfig *config) {
  constexpr const char *NAME = "SV_Verifier::New";
  Free();
  // This must precede LoadCohorts, because SetCohorts refuses to work on an invalid verifier.
  valid_ = 1;
  // Free resets just the two string settings, so the numeric fields of an earlier control file are
  // cleared here.
  settings_ = SV_Settings{};
  int status = VOXIRA_OK;
  config_ = VoxiraConfigCopy(config, &status);
  if (config_ == nullptr || status != VOXIRA_OK) {
    // A null copy reported with an OK status must not reach the caller as success.
    if (status == VOXIRA_OK) status = VOXIRA_INVALID_OBJECT;
    report_info(NAME, "Unable to copy the Voxira-config because %s.\n",
                VoxiraStatusMessage(static_cast<VoxiraStatus>(status)));
    return status;
  }
  std::fwrite(kBanner, 1, sizeof kBanner - 1, stdout);
  std::fflush(stdout);
  std::fflush(stderr);
  pool_client_ = new ResourcePoolClient(pool);
  status = ReadControlFile(control_file, config_);
  if (status != VOXIRA_OK) {
    report_info(NAME, "Unable to read the control-file \"%s\".\n", control_file != nullptr ? control_file : "<NULL>");
    return status;
  }
  // This points into settings_ and stays usable because loading the cohorts does not touch that
  // string.
  const char *cohorts = settings_.cohorts_db ? settings_.cohorts_db->c_str() : nullptr;
  status = LoadCohorts(cohorts);
  if (status != VOXIRA_OK) {
    report_info(NAME, "Unable to load cohorts database \"%s\".\n", cohorts != nullptr ? cohorts : "<NULL>");
    return status;
  }
  compatibility_word_ = 0;
  control_file_name_ = control_file;
  // The maker is loaded once, so the pointer tested is the one called. The kernel comes last
  // because its maker receives this verifier with settings, models and pool name already set.
  if (SvKernelMaker maker = kernel_maker.load()) {
    PooledResource *kernel = maker(this);
    if (kernel == nullptr) {
      report_nonfatal_error(NAME, "Unable to create a new kernel object.\n");
    } else {
      ResourceType<PooledResource> holder(&kernel);
      // A failure to make or pool the kernel is reported but does not change the result of New.
      if (pool_client_->Put(holder, control_file_name_.c_str()) != RESOURCE_POOL_OK) {
        report_warning(NAME, "Unable to put kernel object in resource pool--kernel will be destroyed.\n");
        delete kernel;
      }
    }
  }
  return VOXIRA_OK;
}

int SV_Verifier::ReadControlFile(const char *control_file, VoxiraConfig *config) {
  return read_sv_control_file(control_file, &settings_, config, "SV_Verifier::ReadControlFile");
}

int SV_Verifier::LoadCohorts(const char *path) {
  if (path == nullptr) return VOXIRA_OK;
  EXT_VECTOR_OF_CD_VECTORS **models = nullptr;
  char **labels = nullptr;
  int count = 0;
  const int status = read_cohorts_database(path, &models, &labels, &count, "SV_Verifier::LoadCohorts");
  if (status != VOXIRA_OK) return status;
  // The arrays now belong to SetCohorts, which frees them itself if it refuses them.
  return SetCohorts(count, models, labels);
}

void SV_Verifier::ReleaseModels() {
  free_labeled_evcv_array(models_, labels_, num_models_);
  models_ = nullptr;
  labels_ = nullptr;
  root_model_ = nullptr;
  root_label_ = nullptr;
  num_models_ = 0;
  num_cohorts_ = 0;
}

int SV_Verifier::SetCohorts(int count, EXT_VECTOR_OF_CD_VECTORS **models, char **labels) {
  constexpr const char *NAME = "SV_Verifier::SetCohorts";
  if (!valid_) {
    report_nonfatal_error(NAME, "VerifierObj invalid.\n");
    free_labeled_evcv_array(models, labels, count);
    return VOXIRA_VERIFIER_OBJ_INVALID;
  }
  // The old models go before the new ones are checked, so a refused set leaves the verifier with
  // no models.
  ReleaseModels();
  if (count < 0) count = 0;
  if (check_cohort_models(models, labels, count, NAME) != 0) {
    free_labeled_evcv_array(models, labels, count);
    return 1;
  }
  num_cohorts_ = num_models_ = count;
  models_ = models;
  labels_ = labels;
  int root = -1;
  for (int k = 0; k < count && root < 0; ++k)
    if (is_root_label(labels[k])) root = k;
  if (count > 0 && root < 0) {
    report_nonfatal_error(NAME, "No channel dependent model found in cohorts_db.\n");
    // The arrays are already members here, so ReleaseModels frees them; freeing the parameters as
    // well would release them twice.
    ReleaseModels();
    return 1;
  }
  if (count > 0) {
    // Models and labels swap together to keep their indexes matched. With four models and the root
    // at 1, entries 1 and 3 change places, giving num_models_ 4 and num_cohorts_ 3.
    std::swap(models_[root], models_[count - 1]);
    std::swap(labels_[root], labels_[count - 1]);
    std::fprintf(stderr, "Background models:\n");
    for (int k = 0; k < count; ++k) std::fprintf(stderr, "  %d: %s\n", k, labels_[k]);
    std::fprintf(stdout, "\n");
    root_model_ = models_[count - 1];
    root_label_ = labels_[count - 1];
    // A lone root model still counts as one cohort, so the transforms below are attempted for it
    // too.
    if (count > 1) num_cohorts_ = count - 1;
  }
  if (models_ != nullptr && vtfo_ == nullptr && num_cohorts_ > 0) {
    vtfo_ = new SV_Vtfo();
    // The mean variances are taken before Apply alters any model; the root is included.
    if (vtfo_->Create(models_, count) != 0) {
      report_info(NAME, "Unable to create vtfo; vtfo is disabled.\n");
      delete vtfo_;
      vtfo_ = nullptr;
    }
  }
  if (vtfo_ != nullptr)
    for (int k = 0; k < count; ++k)
      vtfo_->Apply(models_[k], settings_.vtfo_cohorts_weight, settings_.vtfo_cohorts_vscaling);
  // This follows the loop above, so mtfo is created from variances that vtfo has already adjusted.
  if (models_ != nullptr && mtfo_ == nullptr && num_cohorts_ > 0) {
    mtfo_ = new SV_Mtfo();
    if (mtfo_->Create(models_, count) != 0) {
      report_info(NAME, "Unable to create mtfo; mtfo is disabled.\n");
      delete mtfo_;
      mtfo_ = nullptr;
    }
  }
  return VOXIRA_OK;
}

int SV_Verifier::GetCohortsGender(int index) const {
  if (!valid_) {
    report_nonfatal_error("SV_Verifier::GetCohortsGender", "VerifierObj invalid.\n");
    return kVerifierInvalid;
  }
  if (index < 0 || index >= num_models_ || std::strlen(labels_[index]) < 4) return -2;
  switch (labels_[index][1]) {
    case 'M':
      return 1;
    case 'F':
      return -1;
    case 'X':
      return 0;
    default:
      return -2;
  }
}

int SV_Verifier::GetCohortsChannelId(int index) const {
  if (!valid_) {
    report_nonfatal_error("SV_Verifier::GetCohortsChannelId", "VerifierObj invalid.\n");
    return kVerifierInvalid;
  }
  if (index < 0 || index >= num_models_) return -1;
  const char *label = labels_[index];
  if (std::strlen(label) < 4 || !is_digit(label[2]) || !is_digit(label[3])) return -1;
  // Characters '1' and '2' give 1 * 10 + 2 = 12.
  return (label[2] - '0') * 10 + (label[3] - '0');
}

int SV_Verifier::GetCohortsIndex(int gender, int channel) const {
  if (!valid_) {
    report_nonfatal_error("SV_Verifier::GetCohortsIndex", "VerifierObj invalid.\n");
    return kVerifierInvalid;
  }
  for (int k = 0; k < num_models_; ++k) {
    // A label too short for a gender and a channel matches nothing.
    if (std::strlen(labels_[k]) < 4) continue;
    if (GetCohortsGender(k) == gender && GetCohortsChannelId(k) == channel) return k;
  }
  return -1;
}

int SV_Verifier::Free() {
  // The models are released while num_models_ still holds their count; pointers are nulled
  // throughout so that a second call finds nothing to delete.
  ReleaseModels();
  delete pool_client_;
  pool_client_ = nullptr;
  delete mtfo_;
  mtfo_ = nullptr;
  delete vtfo_;
  vtfo_ = nullptr;
  control_file_name_.clear();
  settings_.front_end_ctrl_file.reset();
  settings_.cohorts_db.reset();
  VoxiraConfigFree(config_);
  config_ = nullptr;
  valid_ = 0;
  return 0;
}

int SV_VerifierResourceType::Create(const char *) {
  report_fatal_error("SV_Kernel", "Can't use resource-pool constructor.\n");
}
