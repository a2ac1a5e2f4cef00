/*
 * Loads cohorts databases from disk and checks the models that come out. Databases are built in
 * memory with the model_writer records, written into a temporary directory and read back through
 * Loaded, which keeps the arrays, the status and the captured error text for the rest of the test.
 * Reading and checking are separate steps: a database holding a NaN variance still loads with
 * status 0, and check_cohort_models is what refuses it. The tests of the check therefore assert
 * the load status first and then pass the same arrays on.
 */
#include "verifier/cohorts_database.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cohorts_fixture.h"
#include "front-end/models/model_fixtures.h"
#include "support/capture.h"
#include "verifier/evcv.h"

namespace {

using mivra_test::OutputCapture;
using mivra_test::TempDir;
namespace mw = model_writer;

// Performs one load in its constructor and owns the resulting arrays until it goes out of scope,
// so tests borrow pointers from it. The destructor hands models, labels and count back together,
// and skips this when models stayed null, as it does after a refused load.
struct Loaded {
  EXT_VECTOR_OF_CD_VECTORS **models = nullptr;
  char **labels = nullptr;
  int count = 0;
  // No test expects -1, so a status that was never assigned cannot pass for a result.
  int status = -1;
  std::string err;
  explicit Loaded(const char *path) {
    OutputCapture capture;
    status = read_cohorts_database(path, &models, &labels, &count, "SV_Verifier::LoadCohorts");
    capture.Stop();
    err = capture.err();
  }
  ~Loaded() {
    if (models != nullptr) free_labeled_evcv_array(models, labels, count);
  }
};

// Builds a Gaussian whose derived fields agree with its mean, variance and occupancy. The constant
// adds -0.5 ln(v) - 0.5 ln(2 pi) per dimension: for variances 4, 0.25 and 2 the first two logs
// cancel, leaving -0.3466 - 2.7568 = -3.1034.
mw::Gaussian G3(float occupancy, std::vector<float> mean, std::vector<float> var) {
  mw::Gaussian g;
  g.occupancy = occupancy;
  g.mean = mean;
  g.variance = var;
  double constant = 0.0;
  for (float v : var) constant += -0.5 * std::log(v) - 0.9189385332046727;
  g.constant = static_cast<float>(constant);
  // Both sums are computed from g, so they come after its basic fields are filled.
  g.first_order = mw::FirstOrderSums(g);
  g.second_order = mw::SecondOrderSums(g);
  return g;
}

// Fills the header of a two-Gaussian entry. occ needs at least two values because extra2 adds the
// first two: 12 + 4 gives the 16 that the golden test reads back as total_occupancy. extra1 comes
// back as weight_exponent and extras as occupancies.
mw::LabeledMixture GoldenEntry(const std::string &label, std::vector<float> w, std::vector<float> occ,
                               std::vector<mw::Gaussian> gaussians) {
  mw::LabeledMixture e;
  e.label = label;
  e.header.weights = w;
  // The log is taken in double and rounded to float once; a last-bit difference would break the
  // byte comparison with the golden file.
  for (float x : w) e.header.log_weights.push_back(static_cast<float>(std::log(static_cast<double>(x))));
  e.header.extra1 = 1.0f;
  e.header.extras = occ;
  e.header.extra2 = occ[0] + occ[1];
  e.gaussians = gaussians;
  return e;
}

TEST(CohortsDatabase, GoldenFileMatchesTheWriterAndLoads) {
  const model_test::Bytes golden = model_test::ReadGolden("cohorts.hex");
  const std::vector<mw::LabeledMixture> entries = {
      GoldenEntry("GX00", {0.5f, 0.5f}, {10.0f, 6.0f},
                  {G3(10.0f, {0.5f, -0.5f, 2.0f}, {4.0f, 0.25f, 2.0f}), G3(6.0f, {-1.0f, 1.5f, 0.0f}, {0.5f, 2.0f, 4.0f})}),
      GoldenEntry("GM01", {0.75f, 0.25f}, {12.0f, 4.0f},
                  {G3(12.0f, {0.75f, -0.5f, 2.5f}, {2.0f, 0.5f, 4.0f}), G3(4.0f, {-1.5f, 1.0f, 0.5f}, {0.25f, 4.0f, 0.5f})}),
  };
  // Pins the writer to the stored bytes. The load below then uses the golden bytes, so the reader
  // is tested against the file and not against the writer.
  EXPECT_EQ(mw::CohortsDatabaseFile(entries), golden);

  TempDir dir;
  model_test::WriteBytesFile(dir.File("golden.db"), golden);
  Loaded db(dir.File("golden.db").c_str());
  ASSERT_EQ(db.status, 0) << db.err;
  ASSERT_EQ(db.count, 2);
  EXPECT_STREQ(db.labels[1], "GM01");
  // Looks at the second entry, which comes out right only if the reader consumed the first one to
  // its exact end. The values are sums of powers of two, so exact comparison holds.
  const EXT_VECTOR_OF_CD_VECTORS *m = db.models[1];
  EXPECT_EQ(m->weights[0], 0.75f);
  EXPECT_EQ(m->weight_exponent, 1.0f);
  EXPECT_EQ(m->occupancies[1], 4.0f);
  EXPECT_EQ(m->total_occupancy, 16.0f);
  EXPECT_EQ(m->gaussians[1]->variances[1], 4.0f);
  EXPECT_EQ(m->gaussians[0]->mean[2], 2.5f);
  EXPECT_EQ(check_cohort_models(db.models, db.labels, db.count, "F"), 0);
}

TEST(CohortsDatabase, HeaderFaults) {
  TempDir dir;
  const auto entries = sv_test::Models({"GX00", "GM01"});
  std::vector<std::uint8_t> bytes = mw::CohortsDatabaseFile(entries);
  std::vector<std::uint8_t> wrong_id = bytes;
  // The file keeps its full length, so it fails on the identifier and not on a short read.
  wrong_id[0] = 0x03;
  model_test::WriteBytesFile(dir.File("id.db"), wrong_id);
  model_test::WriteBytesFile(dir.File("short.db"), {0x02, 0x02, 0x02, 0x02});
  // Dropping 7 bytes at the end leaves the header whole; the failure arises while the entries are
  // loaded, hence status 1 and not 115.
  std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 7);
  model_test::WriteBytesFile(dir.File("cut.db"), cut);
  std::vector<std::uint8_t> empty = mw::CohortsDatabaseFile({});
  model_test::WriteBytesFile(dir.File("empty.db"), empty);
  struct Case {
    std::string path;
    int status;
    const char *message;
  } cases[] = {
      {dir.File("id.db"), 1, "File is not a valid cohorts database file."},
      {sv_test::WriteDatabase(dir, entries, 2, "v2.db"), 110, "Wrong version of cohorts database file."},
      {dir.File("short.db"), 115, "Failed to read the file-ID."},
      {dir.File("missing.db"), 3, "Unable to open cohorts database"},
      {dir.File("cut.db"), 1, "Unable to load cohorts database"},
      {dir.File("empty.db"), 1, "Unable to load cohorts database"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    Loaded db(c.path.c_str());
    EXPECT_EQ(db.status, c.status);
    EXPECT_NE(db.err.find(c.message), std::string::npos) << db.err;
    // A refused load must leave the pointer null, which also keeps the destructor of Loaded from
    // freeing anything.
    EXPECT_EQ(db.models, nullptr);
  }
}

// Each case spoils one thing in a good two-entry database. The load must still succeed, so that
// the refusal and its message come from check_cohort_models.
TEST(CohortsDatabase, ModelChecksRefuseWhatScoringCannotUse) {
  struct Case {
    const char *name;
    void (*spoil)(std::vector<mw::LabeledMixture> &);
    const char *message;
  } cases[] = {
      {"more Gaussians", [](std::vector<mw::LabeledMixture> &e) {
         e[1] = sv_test::Models({"GM01"}, 3, 3)[0];
       }, "differs in Gaussian count or dimension"},
      {"other dimension", [](std::vector<mw::LabeledMixture> &e) {
         e[1] = sv_test::Models({"GM01"}, 2, 4)[0];
       }, "differs in Gaussian count or dimension"},
      {"NaN variance", [](std::vector<mw::LabeledMixture> &e) { e[1].gaussians[0].variance[2] = std::numeric_limits<float>::quiet_NaN(); },
       "non-positive or non-finite variance"},
      {"negative variance", [](std::vector<mw::LabeledMixture> &e) { e[0].gaussians[1].variance[1] = -0.5f; },
       "non-positive or non-finite variance"},
      {"negative weight", [](std::vector<mw::LabeledMixture> &e) { e[1].header.weights[1] = -0.1f; },
       "negative or non-finite weight"},
      {"infinite weight", [](std::vector<mw::LabeledMixture> &e) { e[1].header.weights[0] = INFINITY; },
       "negative or non-finite weight"},
      {"infinite log weight", [](std::vector<mw::LabeledMixture> &e) { e[0].header.log_weights[0] = -INFINITY; },
       "non-finite log weight"},
      {"NaN mean", [](std::vector<mw::LabeledMixture> &e) { e[0].gaussians[0].mean[0] = std::numeric_limits<float>::quiet_NaN(); },
       "non-finite mean"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so that one spoiled value does not carry over into the next.
    auto entries = sv_test::Models({"GX00", "GM01"});
    c.spoil(entries);
    TempDir dir;
    Loaded db(sv_test::WriteDatabase(dir, entries).c_str());
    ASSERT_EQ(db.status, 0) << db.err;
    OutputCapture capture;
    EXPECT_EQ(check_cohort_models(db.models, db.labels, db.count, "SV_Verifier::SetCohorts"), 1);
    capture.Stop();
    EXPECT_NE(capture.err().find(c.message), std::string::npos) << capture.err();
  }
}

TEST(CohortsDatabase, ModelsOrLabelsMissingAreRefused) {
  auto entries = sv_test::Models({"GX00", "GM01"});
  TempDir dir;
  Loaded db(sv_test::WriteDatabase(dir, entries).c_str());
  ASSERT_EQ(db.status, 0);
  OutputCapture capture;
  EXPECT_EQ(check_cohort_models(nullptr, db.labels, 2, "F"), 1);
  EXPECT_EQ(check_cohort_models(db.models, nullptr, 2, "F"), 1);
  // Borrows the first label from db without owning it. The null sits at index 1, the number the
  // message must name.
  char *one_missing[2] = {db.labels[0], nullptr};
  EXPECT_EQ(check_cohort_models(db.models, one_missing, 2, "F"), 1);
  capture.Stop();
  EXPECT_NE(capture.err().find("Cohort model 1 has no label."), std::string::npos);
}

TEST(CohortsDatabase, PrunedGaussianWeightZeroIsAllowed) {
  auto entries = sv_test::Models({"GX00", "GM01"});
  entries[1].header.weights[1] = 0.0f;
  entries[1].header.log_weights[1] = std::log(1e-20f);
  TempDir dir;
  Loaded db(sv_test::WriteDatabase(dir, entries).c_str());
  ASSERT_EQ(db.status, 0);
  EXPECT_EQ(check_cohort_models(db.models, db.labels, db.count, "F"), 0);
}

}  // namespace
