#pragma once
// The verifier: the read-only, shareable half of speaker verification. It holds the settings of
// one verification control file (with a copy of the recognizer's configuration extended by the
// file's assignments), the cohort models of a cohorts database with the root model last, and the
// model and variance transforms between them. A client's pool shares it under the control-file
// name; verification kernels are pooled under the same name.

#include <cstdint>
#include <string>

#include "front-end/models/gaussian_mixture.h"
#include "utilities/resource_pool.h"
#include "verifier/sv_settings.h"

struct VoxiraConfig;
class SV_Mtfo;
class SV_Vtfo;
class SV_Verifier;

// Makes the verifier's first kernel, valid and ready to pool, or null. Installed by the kernel's
// own module; without one a verifier pools no kernel, and claimants make kernels on demand.
using SvKernelMaker = PooledResource *(*)(SV_Verifier *verifier);

// What the cohort queries answer for an invalid verifier.
inline constexpr int kVerifierInvalid = 147;

class SV_Verifier : public SharedResource {
 public:
  SV_Verifier() = default;
  ~SV_Verifier() override;
  SV_Verifier(const SV_Verifier &) = delete;
  SV_Verifier &operator=(const SV_Verifier &) = delete;

  // Builds the verifier; the caller deletes it when the status is not 0 or it is not valid.
  int New(const char *control_file, ResourcePool *pool, VoxiraConfig *config);
  int ReadControlFile(const char *control_file, VoxiraConfig *config);
  // No path: 0 without cohorts.
  int LoadCohorts(const char *path);
  // Takes the arrays in every case. Models that cannot serve as cohorts (see check_cohort_models)
  // or a set without a root model are refused with 1, and freed at once.
  int SetCohorts(int count, EXT_VECTOR_OF_CD_VECTORS **models, char **labels);

  // -1 female, 1 male, 0 either; -2 for another letter, a label without gender or an index
  // outside the models; 147 when invalid.
  int GetCohortsGender(int index) const;
  // Label characters 2 and 3 as a decimal number; -1 when they are no digits or the index is
  // outside the models; 147 when invalid.
  int GetCohortsChannelId(int index) const;
  // The first model of that gender and channel (labels too short for them match nothing), -1
  // when none; 147 when invalid (callers test validity first: 147 may also be an index).
  int GetCohortsIndex(int gender, int channel) const;
  int Free();

  static void SetKernelMaker(SvKernelMaker maker);

  int valid() const { return valid_; }
  std::int32_t compatibility_word() const { return compatibility_word_; }
  const std::string &control_file_name() const { return control_file_name_; }
  ResourcePoolClient *pool_client() const { return pool_client_; }
  VoxiraConfig *config() const { return config_; }
  const SV_Settings &settings() const { return settings_; }
  const SV_Mtfo *mtfo() const { return mtfo_; }
  const SV_Vtfo *vtfo() const { return vtfo_; }
  int num_cohorts() const { return num_cohorts_; }
  int num_models() const { return num_models_; }
  EXT_VECTOR_OF_CD_VECTORS *const *models() const { return models_; }
  const char *const *labels() const { return labels_; }
  const EXT_VECTOR_OF_CD_VECTORS *root_model() const { return root_model_; }
  const char *root_label() const { return root_label_; }

 private:
  void ReleaseModels();

  int valid_ = 0;
  std::int32_t compatibility_word_ = 0;
  std::string control_file_name_;
  ResourcePoolClient *pool_client_ = nullptr;
  VoxiraConfig *config_ = nullptr;
  SV_Settings settings_;
  SV_Mtfo *mtfo_ = nullptr;
  SV_Vtfo *vtfo_ = nullptr;
  int num_cohorts_ = 0;
  int num_models_ = 0;
  EXT_VECTOR_OF_CD_VECTORS **models_ = nullptr;
  EXT_VECTOR_OF_CD_VECTORS *root_model_ = nullptr;
  char **labels_ = nullptr;
  char *root_label_ = nullptr;
};

// The pool's holder of a verifier. Verifiers are only ever registered by their creator: asking
// the holder to construct one is a broken program (fatal).
class SV_VerifierResourceType : public ResourceType<SV_Verifier> {
 public:
  using ResourceType<SV_Verifier>::ResourceType;
  int Create(const char *argument) override;
  ResourceHolder<SharedResource> *Clone() const override { return new SV_VerifierResourceType(*this); }
};
