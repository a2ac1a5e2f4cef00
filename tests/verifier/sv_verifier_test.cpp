/*
 * Drives the verifier from a control file through New and checks what it then holds: its own
 * configuration copy, the background models with the root moved to the end, the two transforms,
 * and the answers to cohort queries. Most tests write a control file, and a database where needed,
 * into a temporary directory and let Built run New while capturing the output. The kernel maker is
 * static state shared by verifiers, so the tests that set it also clear it.
 */
#include "verifier/sv_verifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cohorts_fixture.h"
#include "support/capture.h"
#include "support/config_ptr.h"
#include "utilities/config.h"
#include "utilities/resource_pool.h"
#include "verifier/sv_mtfo.h"
#include "verifier/sv_vtfo.h"

namespace {

using mivra_test::OutputCapture;
using mivra_test::TempDir;

// Member order matters: the verifier is declared after the pool and configuration it was given, so
// it is destroyed before them.
struct Built {
  ResourcePool pool;
  mivra_test::ConfigPtr config{AllocConfigInternal()};
  SV_Verifier verifier;
  int status = -1;
  std::string out;
  std::string err;
  std::string control_file;

  // The directory belongs to the caller, because the control file's path is used again after
  // construction, for instance as a pool key.
  Built(const TempDir &dir, const std::string &control) {
    control_file = dir.Write("sv.ctl", control);
    OutputCapture capture;
    status = verifier.New(control_file.c_str(), &pool, config.get());
    capture.Stop();
    out = capture.out();
    err = capture.err();
  }
  bool Err(const std::string &text) const { return err.find(text) != std::string::npos; }
};

// Writes the database as a side effect and returns the control text that names it. extra is
// appended on lines of its own, so it can override further settings.
std::string WithDatabase(const TempDir &dir, const std::vector<std::string> &labels, const std::string &extra = "") {
  return "cohorts_db " + sv_test::WriteDatabase(dir, sv_test::Models(labels)) + "\n" + extra;
}

TEST(SvVerifier, WithoutCohortsDatabaseHasNoCohortsRootOrTransforms) {
  TempDir dir;
  Built b(dir, "train_num_gaussians 16\n");
  // Having no database is a valid setup: New succeeds, the verifier is valid, and the cohort parts
  // simply stay empty.
  EXPECT_EQ(b.status, 0);
  EXPECT_EQ(b.verifier.valid(), 1);
  EXPECT_EQ(b.verifier.num_cohorts(), 0);
  EXPECT_EQ(b.verifier.num_models(), 0);
  EXPECT_EQ(b.verifier.root_model(), nullptr);
  EXPECT_EQ(b.verifier.mtfo(), nullptr);
  EXPECT_EQ(b.verifier.vtfo(), nullptr);
  EXPECT_EQ(b.verifier.compatibility_word(), 0);
  EXPECT_EQ(b.verifier.control_file_name(), b.control_file);
  EXPECT_EQ(b.verifier.settings().train_num_gaussians, 16);
  EXPECT_EQ(b.verifier.GetCohortsIndex(0, 0), -1);
  // The banner goes to standard output, separate from the messages on the error stream, and must
  // be the first thing written there.
  EXPECT_EQ(b.out.rfind("****", 0), 0u) << b.out;
  EXPECT_NE(b.verifier.pool_client(), nullptr);
}

TEST(SvVerifier, AssignmentChangesTheVerifiersCopyOnly) {
  TempDir dir;
  Built b(dir, "fe.WindowSize=300\n");
  ASSERT_EQ(b.status, 0);
  int window = 0;
  EXPECT_EQ(VoxiraConfigGetIntParameter(b.verifier.config(), "fe.WindowSize", &window), 0);
  EXPECT_EQ(window, 300);
  // The assignment reached the verifier's configuration, while the caller's object still lacks the
  // parameter. Verifiers that share a configuration therefore don't affect each other.
  EXPECT_EQ(VoxiraConfigParameterExists(b.config.get(), "fe.WindowSize"), 0);
}

TEST(SvVerifier, RootModelMovesLastAndTransformsAreMade) {
  TempDir dir;
  Built b(dir, WithDatabase(dir, {"GX00", "GM01", "GF01"}));
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(b.verifier.num_models(), 3);
  EXPECT_EQ(b.verifier.num_cohorts(), 2);
  // The root trades places with the last model instead of shifting the rest: GX00, GM01, GF01
  // becomes GF01, GM01, GX00.
  EXPECT_STREQ(b.verifier.labels()[0], "GF01");
  EXPECT_STREQ(b.verifier.labels()[2], "GX00");
  EXPECT_STREQ(b.verifier.root_label(), "GX00");
  EXPECT_EQ(b.verifier.root_model(), b.verifier.models()[2]);
  EXPECT_TRUE(b.Err("Background models:\n  0: GF01\n  1: GM01\n  2: GX00\n")) << b.err;
  ASSERT_NE(b.verifier.mtfo(), nullptr);
  ASSERT_NE(b.verifier.vtfo(), nullptr);
  // The transform table covers the root as well, so it counts 3 models, not 2 cohorts.
  EXPECT_EQ(b.verifier.mtfo()->models(), 3);
}

TEST(SvVerifier, RootOnlyDatabaseHasTheRootAsItsOneCohort) {
  TempDir dir;
  Built b(dir, WithDatabase(dir, {"GX00"}));
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(b.verifier.num_models(), 1);
  // The usual count is models minus one, but a lone root counts as a cohort itself, so the result
  // is 1 and not 0.
  EXPECT_EQ(b.verifier.num_cohorts(), 1);
  EXPECT_EQ(b.verifier.root_model(), b.verifier.models()[0]);
}

TEST(SvVerifier, RefusedDatabases) {
  struct Case {
    const char *name;
    std::vector<std::string> labels;
    const char *message;
  } cases[] = {
      {"no root", {"GM01", "GF01"}, "No channel dependent model found in cohorts_db."},
      {"short label", {"GX", "GM01"}, "No channel dependent model found in cohorts_db."},
      {"root in another channel", {"GX01", "GM01"}, "No channel dependent model found in cohorts_db."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Built b(dir, WithDatabase(dir, c.labels));
    EXPECT_EQ(b.status, 1);
    EXPECT_TRUE(b.Err(c.message)) << b.err;
    EXPECT_TRUE(b.Err("Unable to load cohorts database")) << b.err;
    // A refused database must leave no models behind, not a partly filled list.
    EXPECT_EQ(b.verifier.num_models(), 0);
  }
  TempDir dir;
  auto entries = sv_test::Models({"GX00", "GM01"});
  // Swaps in a model of the same label but another size, so the labels are fine and only the shape
  // check can refuse it.
  entries[1] = sv_test::Models({"GM01"}, 3, 3)[0];
  Built mixed(dir, "cohorts_db " + sv_test::WriteDatabase(dir, entries) + "\n");
  EXPECT_EQ(mixed.status, 1);
  EXPECT_TRUE(mixed.Err("differs in Gaussian count or dimension")) << mixed.err;
}

TEST(SvVerifier, MissingFilesFailWithTheirStatus) {
  TempDir dir;
  ResourcePool pool;
  mivra_test::ConfigPtr config(AllocConfigInternal());
  SV_Verifier v;
  OutputCapture capture;
  EXPECT_EQ(v.New(dir.File("none.ctl").c_str(), &pool, config.get()), 3);
  capture.Stop();
  EXPECT_NE(capture.err().find("Unable to read the control-file"), std::string::npos);
  Built b(dir, "cohorts_db " + dir.File("none.db") + "\n");
  // A missing database passes its own status 3 through New, whereas a database that loads but is
  // unsuitable gives 1.
  EXPECT_EQ(b.status, 3);
  SV_Verifier no_config;
  OutputCapture quiet;
  EXPECT_NE(no_config.New(b.control_file.c_str(), &pool, nullptr), 0);
}

TEST(SvVerifier, CohortQueries) {
  TempDir dir;
  // The labels cover both genders, the root, an unknown second letter (GZ03), a label without a
  // channel (AB) and one whose channel isn't a number (GMxy).
  Built b(dir, WithDatabase(dir, {"GM01", "GF01", "GX00", "GM07", "GZ03", "AB", "GMxy"}));
  ASSERT_EQ(b.status, 0) << b.err;
  const SV_Verifier &v = b.verifier;
  // The root went last: "GMxy" took its place.
  ASSERT_STREQ(v.labels()[2], "GMxy");
  ASSERT_STREQ(v.labels()[6], "GX00");
  // The second letter decides: M gives 1, F gives -1, X gives 0, and others give -2. An index
  // outside 0 to 6 also gives -2.
  EXPECT_EQ(v.GetCohortsGender(0), 1);
  EXPECT_EQ(v.GetCohortsGender(1), -1);
  EXPECT_EQ(v.GetCohortsGender(6), 0);
  EXPECT_EQ(v.GetCohortsGender(4), -2);
  EXPECT_EQ(v.GetCohortsGender(5), -2);
  EXPECT_EQ(v.GetCohortsGender(-1), -2);
  EXPECT_EQ(v.GetCohortsGender(7), -2);
  // The two characters after the letters are read as a number, so "07" gives 7. Missing or
  // non-numeric ones give -1, as does an index out of range.
  EXPECT_EQ(v.GetCohortsChannelId(3), 7);
  EXPECT_EQ(v.GetCohortsChannelId(6), 0);
  EXPECT_EQ(v.GetCohortsChannelId(2), -1);
  EXPECT_EQ(v.GetCohortsChannelId(5), -1);
  EXPECT_EQ(v.GetCohortsChannelId(7), -1);
  EXPECT_EQ(v.GetCohortsIndex(1, 7), 3);
  EXPECT_EQ(v.GetCohortsIndex(-1, 1), 1);
  EXPECT_EQ(v.GetCohortsIndex(0, 0), 6);
  EXPECT_EQ(v.GetCohortsIndex(1, 9), -1);
  // -2 works as an ordinary gender value and finds GZ03. A channel of -1 never matches, though: AB
  // has gender -2 and channel -1, yet the last query still returns -1.
  EXPECT_EQ(v.GetCohortsIndex(-2, 3), 4);
  EXPECT_EQ(v.GetCohortsIndex(-2, -1), -1);
}

TEST(SvVerifier, InvalidVerifierAnswers147) {
  TempDir dir;
  Built b(dir, WithDatabase(dir, {"GX00", "GM01"}));
  ASSERT_EQ(b.status, 0);
  EXPECT_EQ(b.verifier.Free(), 0);
  EXPECT_EQ(b.verifier.valid(), 0);
  OutputCapture capture;
  // 147 marks an invalid verifier and differs from the -2 and -1 that a valid one returns for an
  // unknown cohort.
  EXPECT_EQ(b.verifier.GetCohortsGender(0), 147);
  EXPECT_EQ(b.verifier.GetCohortsChannelId(0), 147);
  EXPECT_EQ(b.verifier.GetCohortsIndex(1, 1), 147);
  // The validity check comes before the arguments are looked at, so the null pointers don't
  // matter.
  EXPECT_EQ(b.verifier.SetCohorts(0, nullptr, nullptr), 147);
  capture.Stop();
  EXPECT_NE(capture.err().find("VerifierObj invalid."), std::string::npos);
}

TEST(SvVerifier, CohortVarianceTransformIsApplied) {
  TempDir dir;
  const auto entries = sv_test::Models({"GX00", "GM01", "GF01"});
  Built b(dir, "cohorts_db " + sv_test::WriteDatabase(dir, entries) +
                   "\nvtfo_cohorts_weight 1\nvtfo_cohorts_vscaling 0\n");
  ASSERT_EQ(b.status, 0) << b.err;
  const SV_Vtfo *vtfo = b.verifier.vtfo();
  ASSERT_NE(vtfo, nullptr);
  for (int k = 0; k < 3; ++k)
    for (int g = 0; g < 2; ++g)
      for (int d = 0; d < 3; ++d)
        EXPECT_FLOAT_EQ(b.verifier.models()[k]->gaussians[g]->variances[d], vtfo->mean_variance(d));
}

class FakeKernel : public PooledResource {};

PooledResource *MakeFakeKernel(SV_Verifier *) { return new FakeKernel(); }
PooledResource *MakeNoKernel(SV_Verifier *) { return nullptr; }

TEST(SvVerifier, FirstKernelIsPooledUnderTheControlFileName) {
  TempDir dir;
  // The maker has to be set before New runs. It is cleared straight afterwards, ahead of the
  // ASSERT, so a failure can't leave it set for other tests.
  SV_Verifier::SetKernelMaker(&MakeFakeKernel);
  {
    Built b(dir, "");
    SV_Verifier::SetKernelMaker(nullptr);
    ASSERT_EQ(b.status, 0);
    FakeKernel *kernel = nullptr;
    ResourceType<FakeKernel> holder(&kernel);
    ResourcePoolClient client(&b.pool);
    EXPECT_EQ(client.Get(holder, b.control_file.c_str()), 0);
    ASSERT_NE(kernel, nullptr);
    // Returns what Get handed out, using the same holder and name, before the client and the pool
    // go away.
    EXPECT_EQ(client.Put(holder, b.control_file.c_str()), 0);
  }
  SV_Verifier::SetKernelMaker(&MakeNoKernel);
  Built none(dir, "");
  SV_Verifier::SetKernelMaker(nullptr);
  // A maker that returns null is reported but not fatal: New still succeeds and the verifier is
  // usable.
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.verifier.valid(), 1);
  EXPECT_TRUE(none.Err("Unable to create a new kernel object.")) << none.err;
}

TEST(SvVerifierDeathTest, PoolTypeRefusesToConstruct) {
  // This style runs the test binary again for the child process instead of only forking, which
  // matters if other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SV_Verifier *verifier = nullptr;
  SV_VerifierResourceType holder(&verifier);
  // A verifier can't be made from a name alone, so the pool's Create path ends the process with
  // code 1 rather than returning a status.
  EXPECT_EXIT(holder.Create("sv.ctl"), ::testing::ExitedWithCode(1),
              "FATAL ERROR: SV_Kernel: Can't use resource-pool constructor.");
}

}  // namespace
