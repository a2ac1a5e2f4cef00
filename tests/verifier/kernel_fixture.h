#pragma once
// Verification kernels over given feature vectors: a verifier of seeded cohort models (G = 2,
// D = 3 unless asked otherwise) and a claimant stand-in whose mode the test sets.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cohorts_fixture.h"
#include "support/capture.h"
#include "support/config_ptr.h"
#include "utilities/config.h"
#include "utilities/resource_pool.h"
#include "verifier/sv_claimant_models.h"
#include "verifier/sv_frame_source.h"
#include "verifier/sv_kernel.h"
#include "verifier/sv_kernel_client.h"
#include "verifier/sv_verifier.h"

namespace sv_test {

class FakeClaimant : public SvKernelClient {
 public:
  explicit FakeClaimant(const SV_Verifier *verifier) : verifier_(verifier) {}
  const SV_Verifier *client_verifier() const override { return verifier_; }
  SvClaimantModels *client_models() override { return &models; }
  bool client_training() const override { return training; }
  bool client_endpointing() const override { return endpointing; }

  // Owns the models it is given.
  void Add(mivra_test::EvcvPtr model) {
    models.owns = true;
    models.models.push_back(model.release());
  }

  SvClaimantModels models;
  bool training = false;
  bool endpointing = true;

 private:
  const SV_Verifier *verifier_;
};

struct KernelRig {
  mivra_test::TempDir dir;
  ResourcePool pool;
  mivra_test::ConfigPtr config{AllocConfigInternal()};
  SV_Verifier verifier;
  SvGivenFrames *frames = nullptr;  // owned by the kernel
  SV_Kernel kernel;
  std::unique_ptr<FakeClaimant> claimant;
  std::string err;

  // settings: extra control-file lines; labels: the cohorts database (none: no database).
  explicit KernelRig(const std::string &settings, const std::vector<std::string> &labels = {"GM01", "GF01", "GX00"},
                     int G = 2, int D = 3) {
    std::string control = "fe.WindowSize=400\nfe.FrameAdvanceNumSamples=160\n" + settings;
    if (!labels.empty()) control += "cohorts_db " + WriteDatabase(dir, Models(labels, G, D)) + "\n";
    const std::string path = dir.Write("sv.ctl", control);
    mivra_test::OutputCapture capture;
    verifier.New(path.c_str(), &pool, config.get());
    auto given = std::make_unique<SvGivenFrames>(16000);
    frames = given.get();
    kernel.NewWithFrames(&verifier, nullptr, std::move(given));
    capture.Stop();
    err = capture.err();
    claimant = std::make_unique<FakeClaimant>(&verifier);
  }

  void AddFrames(int count, int D = 3, float step = 0.37f) {
    for (int t = 0; t < count; ++t) {
      std::vector<float> x(static_cast<std::size_t>(D));
      for (int d = 0; d < D; ++d) x[static_cast<std::size_t>(d)] = std::sin(step * static_cast<float>(t * D + d));
      frames->Add(x);
    }
  }
};

// s(g) of one Gaussian, computed apart from the kernel.
inline double gaussian_score(const EXT_VECTOR_OF_CD_VECTORS *e, int g, const float *x, double a = 1.0,
                             double b = 1.0) {
  const CONT_DIST *c = e->gaussians[g];
  double log_density = 0.0;
  for (int d = 0; d < c->n; ++d) {
    const double diff = x[d] - c->mean[d];
    log_density += -0.5 * std::log(2.0 * M_PI * c->variances[d]) - 0.5 * diff * diff / c->variances[d];
  }
  return a * e->log_weights[g] + b * log_density;
}

}  // namespace sv_test
