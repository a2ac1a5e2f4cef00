/*
 * Tests how a claimant's models are stored in and restored from a file that holds byte-quantised
 * differences from the verifier's cohort models. Because the file is relative, loading needs a
 * claimant already bound to a verifier by New, and the same cohorts on both sides. Models without
 * trained frames have no record and are derived on load from the best cohort's model. One file
 * written by hand, IndependentFile, serves as the reference for exact loading and saving, and as
 * the base that the refusal cases damage.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kernel_fixture.h"
#include "support/be_writer.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "verifier/evcv.h"
#include "verifier/sv_claimant.h"
#include "verifier/sv_quantiser.h"

namespace {

using sv_test::KernelRig;

// Probabilities 0 to 1 map onto 0 to 254, so 0.5 gives exactly 127. Values outside are clamped and
// counted as clipped; NaN becomes 0 without being counted. The byte 255 is never produced, which
// leaves it free as a marker in the file.
TEST(SvQuantiser, ProbabilityToByteTable) {
  struct Case {
    float p;
    int byte;
    int clipped;
  };
  for (const Case &c : {Case{-0.1f, 0, 1}, Case{0.0f, 0, 0}, Case{0.5f, 127, 0}, Case{1.0f, 254, 0},
                        Case{1.2f, 254, 1}, Case{std::nanf(""), 0, 0}}) {
    // Reset for each case, so a clip in one does not show in the next.
    int clipped = 0;
    EXPECT_EQ(probability_to_byte(c.p, &clipped), c.byte) << c.p;
    EXPECT_EQ(clipped, c.clipped) << c.p;
  }
  // A range of 0: the quotient 0/0 is not a number.
  const float zero = 0.0f;
  EXPECT_EQ(probability_to_byte((1.0f - 1.0f) / zero), 0);
  EXPECT_EQ(byte_to_probability(254), 1.0f);
  EXPECT_EQ(byte_to_probability(0), 0.0f);
}

// Result of one load: the captured error text and the status Load returned.
struct Files {
  std::string err;
  int status;
};

// Writes the bytes to a fixed name in the rig's directory, overwriting an earlier file, and loads
// them. The claimant is left in the caller's hands so that its models can be inspected afterwards.
Files LoadFrom(KernelRig *rig, const std::vector<std::uint8_t> &bytes, SV_Claimant *claimant) {
  const std::string path = rig->dir.File("claimant.bin");
  mivra_test::BeWriter w;
  w.Bytes(bytes);
  w.WriteFile(path);
  mivra_test::OutputCapture capture;
  // New comes first, since Load compares the file with this verifier and rebuilds the models from
  // its cohorts.
  claimant->New(&rig->verifier, nullptr, 0, 0);
  const int status = claimant->Load(path.c_str());
  capture.Stop();
  return {capture.err(), status};
}

// Cohort 0 with dyadic means and variances, so that the file's differences are exact.
void MakeCohortZeroExact(KernelRig *rig) {
  // Changes the verifier's own model in place, so this has to happen before a claimant is loaded
  // against it.
  EXT_VECTOR_OF_CD_VECTORS *cohort = rig->verifier.models()[0];
  mivra_test::SetGaussian(cohort, 0, {0.5f, -0.25f, 1.5f}, {2.0f, 0.5f, 0.25f});
  mivra_test::SetGaussian(cohort, 1, {-1.0f, 0.75f, 0.125f}, {0.5f, 4.0f, 2.0f});
}

// G = 2, D = 3, two cohorts: model 0 trained (frames 7) with Gaussian 0 changed, model 1 derived.
mivra_test::BeWriter IndependentFile() {
  // Layout of a Gaussian: a weight byte, a changed flag and, if the flag is 1, its dimensions. A
  // changed dimension takes a variance byte and a mean byte; an unchanged one takes the single
  // byte 255. Gaussian 0 thus needs 2 + 2 + 1 + 2 = 7 bytes and Gaussian 1 needs 2. A byte b
  // stands for min + b / 254 x (max - min), so variance byte 254 gives 1 + 3 = 4.
  mivra_test::BeWriter w;
  // Identifier, version, compatibility number, number of cohorts, and index of the best cohort.
  w.I32(0x01010101).I32(1).I32(0).I32(2).I32(0);
  w.I32(7);
  // Each of the three pairs holds the maximum first and the minimum second. Equal values make the
  // range 0, and then each weight byte decodes to that one ratio.
  w.F32(1.0f).F32(1.0f);   // weight ratios: all 1 (range 0)
  w.F32(4.0f).F32(1.0f);   // variance ratios 1 .. 4
  w.F32(1.0f).F32(-1.0f);  // mean differences -1 .. 1
  // Gaussian 0: d0 variance x4, mean -1; d1 unchanged; d2 variance x1, mean +1.
  w.U8(0).U8(1).U8(254).U8(0).U8(255).U8(0).U8(254);
  // Gaussian 1 unchanged.
  w.U8(0).U8(0);
  // Model 1 has no trained frames, so no record follows its count and the score statistics come
  // next.
  w.I32(0);
  for (float m : {0.0f, 0.5f, 0.25f, 0.0f}) w.F32(m);
  for (float v : {1.0f, 2.0f, 3.0f, 4.0f}) w.F32(v);
  return w;
}

TEST(SvClaimantFile, IndependentFileLoadsAndSavesToTheSameBytes) {
  KernelRig rig("");
  MakeCohortZeroExact(&rig);
  SV_Claimant claimant;
  const mivra_test::BeWriter file = IndependentFile();
  const Files loaded = LoadFrom(&rig, file.data(), &claimant);
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  const SvClaimantModels &m = claimant.models();
  ASSERT_EQ(m.count(), 2);
  EXPECT_EQ(m.best_cohort, 0);
  EXPECT_EQ(m.trained_frames, (std::vector<int>{7, 0}));
  const CONT_DIST *g0 = m.models[0]->gaussians[0];
  // Variances are restored by ratio and means by difference: 2 x 4 = 8 and 0.5 - 1 = -0.5. In
  // dimension 2 the ratio 1 keeps 0.25 and the mean becomes 1.5 + 1 = 2.5.
  EXPECT_FLOAT_EQ(g0->variances[0], 8.0f);
  EXPECT_FLOAT_EQ(g0->mean[0], -0.5f);
  EXPECT_FLOAT_EQ(g0->variances[1], 0.5f);
  EXPECT_FLOAT_EQ(g0->mean[1], -0.25f);
  EXPECT_FLOAT_EQ(g0->variances[2], 0.25f);
  EXPECT_FLOAT_EQ(g0->mean[2], 2.5f);
  // Inverse deviations and the constant are not in the file; loading has to recompute them from
  // the restored variances.
  EXPECT_FLOAT_EQ(g0->inverse_deviations[0], 1.0f / std::sqrt(8.0f));
  const double constant = -0.5 * (std::log(8.0) + std::log(0.5) + std::log(0.25)) - 3 * 0.9189385332046727;
  EXPECT_NEAR(g0->constant, constant, 1e-5);
  const EXT_VECTOR_OF_CD_VECTORS *cohort = rig.verifier.models()[0];
  // A changed flag of 0 means that the Gaussian is the cohort's own.
  EXPECT_FLOAT_EQ(m.models[0]->gaussians[1]->mean[0], cohort->gaussians[1]->mean[0]);
  EXPECT_FLOAT_EQ(m.models[0]->weights[0], cohort->weights[0]);
  ASSERT_NE(m.models[1], nullptr);
  EXPECT_EQ(m.models[1]->m, 2);
  EXPECT_EQ(m.score_means, (std::vector<float>{0.0f, 0.5f, 0.25f, 0.0f}));
  EXPECT_EQ(m.score_variances, (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));

  // The derived model is not stored: saving gives the file back.
  const std::string out = rig.dir.File("again.bin");
  mivra_test::OutputCapture capture;
  ASSERT_EQ(claimant.Save(out.c_str()), 0);
  capture.Stop();
  const std::string saved = mivra_test::ReadFile(out);
  EXPECT_EQ(std::vector<std::uint8_t>(saved.begin(), saved.end()), file.data());
}

// Perturbs copies of both cohorts, saves them and loads them into a second claimant. Parameters
// that were quantised are compared with a tolerance; frame counts and score statistics are stored
// in full and must match exactly.
TEST(SvClaimantFile, SaveAndLoadReproduceTheModelsWithinTheQuantisation) {
  KernelRig rig("var_tfo_delta_thres 0.01\nmean_tfo_delta_thres 0.01\n");
  SV_Claimant claimant;
  {
    mivra_test::OutputCapture capture;
    ASSERT_EQ(claimant.New(&rig.verifier, nullptr, 0, 0), 0);
  }
  SvClaimantModels &m = *claimant.client_models();
  std::mt19937 engine(3);
  std::uniform_real_distribution<float> u(-0.3f, 0.3f);
  // Makes the claimant responsible for freeing the copies pushed below.
  m.owns = true;
  m.best_cohort = 1;
  for (int k = 0; k < 2; ++k) {
    EXT_VECTOR_OF_CD_VECTORS *e = evcv_copy(rig.verifier.models()[k]);
    for (int g = 0; g < 2; ++g) {
      CONT_DIST *c = e->gaussians[g];
      for (int d = 0; d < 3; ++d) {
        // Gaussian 1, dimension 1 stays inside both dead bands.
        if (g == 1 && d == 1) {
          // A shift of 0.001 and a ratio of 1.001 are both under the thresholds of 0.01 set above,
          // so this dimension is stored as unchanged.
          c->mean[d] += 0.001f;
          c->variances[d] *= 1.001f;
          continue;
        }
        c->mean[d] += u(engine);
        c->variances[d] *= 1.0f + u(engine);
      }
      e->weights[g] *= 1.0f + u(engine);
    }
    // The random factors upset the sum of the weights, so it is brought back to 1 before saving.
    evcv_normalize_weights(e);
    m.models.push_back(e);
    // A count above 0 is what gets a model its record in the file.
    m.trained_frames[static_cast<std::size_t>(k)] = 40 + k;
  }
  m.score_means = {0.1f, 0.2f, 0.3f, 0.4f};
  m.score_variances = {1.5f, 1.0f, 1.0f, 2.5f};
  const std::string path = rig.dir.File("c.bin");
  {
    mivra_test::OutputCapture capture;
    ASSERT_EQ(claimant.Save(path.c_str()), 0);
  }
  SV_Claimant again;
  mivra_test::OutputCapture capture;
  again.New(&rig.verifier, nullptr, 0, 0);
  // The comma expression runs only on failure: it ends the capture before the text is read for the
  // message.
  ASSERT_EQ(again.Load(path.c_str()), 0) << (capture.Stop(), capture.err());
  capture.Stop();
  const SvClaimantModels &l = again.models();
  EXPECT_EQ(l.best_cohort, 1);
  EXPECT_EQ(l.trained_frames, m.trained_frames);
  EXPECT_EQ(l.score_means, m.score_means);
  EXPECT_EQ(l.score_variances, m.score_variances);
  for (int k = 0; k < 2; ++k) {
    const EXT_VECTOR_OF_CD_VECTORS *cohort = rig.verifier.models()[k];
    for (int g = 0; g < 2; ++g) {
      const CONT_DIST *a = m.models[static_cast<std::size_t>(k)]->gaussians[g];
      const CONT_DIST *b = l.models[static_cast<std::size_t>(k)]->gaussians[g];
      for (int d = 0; d < 3; ++d) {
        if (g == 1 && d == 1) {
          // The small shift is lost on purpose: the loaded value is exactly the cohort's, not the
          // one that was saved.
          EXPECT_EQ(b->mean[d], cohort->gaussians[g]->mean[d]);
          EXPECT_EQ(b->variances[d], cohort->gaussians[g]->variances[d]);
          continue;
        }
        // Ranges below 0.6 (means) and 0.6 x the cohort variance (variances): half a step of 254.
        EXPECT_NEAR(b->mean[d], a->mean[d], 0.6 / 254 + 1e-5) << k << g << d;
        EXPECT_NEAR(b->variances[d] / cohort->gaussians[g]->variances[d],
                    a->variances[d] / cohort->gaussians[g]->variances[d], 0.6 / 254 + 1e-5)
            << k << g << d;
      }
      EXPECT_NEAR(l.models[static_cast<std::size_t>(k)]->weights[g], m.models[static_cast<std::size_t>(k)]->weights[g],
                  0.01);
    }
  }
}

TEST(SvClaimantFile, UntrainedModelIsNotStoredAndDerivedOnLoad) {
  KernelRig rig("");
  SV_Claimant claimant;
  mivra_test::OutputCapture capture;
  claimant.New(&rig.verifier, nullptr, 0, 0);
  SvClaimantModels &m = *claimant.client_models();
  m.owns = true;
  m.best_cohort = 0;
  // Model 1 exists in memory, but its frame count of 0 decides, so Save leaves it out.
  m.models = {evcv_copy(rig.verifier.models()[0]), evcv_copy(rig.verifier.models()[0])};
  m.trained_frames = {5, 0};
  const std::string path = rig.dir.File("c.bin");
  ASSERT_EQ(claimant.Save(path.c_str()), 0);
  SV_Claimant again;
  again.New(&rig.verifier, nullptr, 0, 0);
  ASSERT_EQ(again.Load(path.c_str()), 0);
  capture.Stop();
  EXPECT_EQ(again.models().trained_frames, (std::vector<int>{5, 0}));
  ASSERT_NE(again.models().models[1], nullptr);
  // Only model 0 has a record: the file is the header, two counts, one record and the statistics.
  const std::size_t record = 6 * 4 + 2 * 2;
  // The record is six range floats plus a weight byte and a flag for each of two unchanged
  // Gaussians, 24 + 4 = 28 bytes. With 20 for the header, 8 for the counts and 32 for the
  // statistics the file has 88.
  EXPECT_EQ(mivra_test::ReadFile(path).size(), 5 * 4 + 2 * 4 + record + 8 * 4);
}

TEST(SvClaimantFile, SaveRefusesAModelOfAnotherShape) {
  KernelRig rig("");
  SV_Claimant claimant;
  mivra_test::OutputCapture capture;
  claimant.New(&rig.verifier, nullptr, 0, 0);
  // Nothing has been trained or loaded yet, so there are no models to save.
  EXPECT_EQ(claimant.Save(rig.dir.File("none.bin").c_str()), 1);
  SvClaimantModels &m = *claimant.client_models();
  m.owns = true;
  // Three Gaussians stand where cohort 0 has two. Differences are taken Gaussian by Gaussian, so
  // the shapes have to agree. release() hands the mixture to the claimant, which owns its models
  // here.
  m.models = {mivra_test::RandomMixture(3, 3, 1).release(), evcv_copy(rig.verifier.models()[1])};
  m.trained_frames = {5, 5};
  EXPECT_EQ(claimant.Save(rig.dir.File("c.bin").c_str()), 1);
  capture.Stop();
  EXPECT_NE(capture.err().find("ClaimantObj has no evcv."), std::string::npos);
  EXPECT_NE(capture.err().find("does not have the shape of cohort model 0"), std::string::npos) << capture.err();
}

// Returns the good file with some bytes overwritten from offset at. The length stays the same, so
// at plus the number of bytes must lie within the file.
std::vector<std::uint8_t> Edited(std::size_t at, const std::vector<std::uint8_t> &bytes) {
  std::vector<std::uint8_t> file = IndependentFile().data();
  for (std::size_t i = 0; i < bytes.size(); ++i) file[at + i] = bytes[i];
  return file;
}

// Most significant byte first, the order the file uses. The cast to unsigned keeps the bit pattern
// of negative numbers: -3 becomes FF FF FF FD.
std::vector<std::uint8_t> Be32(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  return {static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 8),
          static_cast<std::uint8_t>(u)};
}

// Copies the bits of the float without converting its value, so -1.0 becomes BF 80 00 00.
std::vector<std::uint8_t> BeF(float f) {
  std::uint32_t u = 0;
  std::memcpy(&u, &f, 4);
  return Be32(static_cast<std::int32_t>(u));
}

TEST(SvClaimantFile, LoadRefusesBadFiles) {
  // Offsets: header 0..11, count 12, best 16, frames 20, six floats 24..47, Gaussian 0 bytes 48..54,
  // Gaussian 1 bytes 55..56, frames of model 1 57, means 61, variances 77.
  const std::vector<std::uint8_t> good = IndependentFile().data();
  struct Case {
    const char *name;
    std::vector<std::uint8_t> file;
    int status;
    const char *message;
  };
  // A header or score block that ends early gives 115, a version or compatibility mismatch 110,
  // and the other faults 1. The cuts at 10, 50, 70 and 85 fall inside the header, the record of
  // model 0, the means and the variances. A best cohort of -1 passes the range check but leaves
  // untrained model 1 with nothing to be derived from, as does a best cohort that is itself
  // untrained.
  const std::vector<Case> cases = {
      {"identifier", Edited(0, Be32(0x01010102)), 1, "File is not a valid claimant model file."},
      {"version", Edited(4, Be32(2)), 110, "Wrong version of claimant model file."},
      {"compatibility", Edited(8, Be32(5)), 110, "Verifier object not compatible with claimant,"},
      {"header cut", std::vector<std::uint8_t>(good.begin(), good.begin() + 10), 115, "Failed to read the file-ID."},
      {"cohort count", Edited(12, Be32(1)), 1, "Claimant model doesn't match verifier."},
      {"record cut", std::vector<std::uint8_t>(good.begin(), good.begin() + 50), 1, "Unable to read claimant model."},
      {"score means cut", std::vector<std::uint8_t>(good.begin(), good.begin() + 70), 115,
       "Failed to read the score means."},
      {"score variances cut", std::vector<std::uint8_t>(good.begin(), good.begin() + 85), 115,
       "Failed to read the score variances."},
      {"negative weight", Edited(28, BeF(-1.0f)), 1, "bad weight"},
      {"NaN weight", Edited(24, BeF(std::nanf(""))), 1, "bad weight"},
      {"negative variance", Edited(36, BeF(-2.0f)), 1, "bad variance"},
      {"infinite variance", Edited(32, BeF(INFINITY)), 1, "bad variance"},
      {"changed flag 2", Edited(49, {2}), 1, "bad weight or flag"},
      {"zero score variance", Edited(77, BeF(0.0f)), 1, "score variances must be positive"},
      {"NaN score variance", Edited(81, BeF(std::nanf(""))), 1, "score variances must be positive"},
      {"negative frames", Edited(20, Be32(-3)), 1, "has -3 trained frames"},
      {"best cohort 2", Edited(16, Be32(2)), 1, "names cohort 2 of 2"},
      {"best cohort -2", Edited(16, Be32(-2)), 1, "names cohort -2 of 2"},
      {"no best cohort", Edited(16, Be32(-1)), 1, "cannot be derived"},
      {"best cohort untrained", Edited(16, Be32(1)), 1, "cannot be derived"},
  };
  for (const Case &c : cases) {
    // A new verifier and claimant per case, so that a refused load cannot influence the next one.
    KernelRig rig("");
    SV_Claimant claimant;
    const Files loaded = LoadFrom(&rig, c.file, &claimant);
    EXPECT_EQ(loaded.status, c.status) << c.name << "\n" << loaded.err;
    EXPECT_NE(loaded.err.find(c.message), std::string::npos) << c.name << "\n" << loaded.err;
    // After a refused load the claimant must not count as usable.
    EXPECT_EQ(claimant.valid(), 0) << c.name;
  }
  KernelRig rig("");
  SV_Claimant claimant;
  // The unedited file loads through the same helper, so the refusals above come from the edits and
  // not from the setup.
  ASSERT_EQ(LoadFrom(&rig, good, &claimant).status, 0);
  EXPECT_EQ(claimant.valid(), 1);
}

}  // namespace
