// Binary records of Gaussians and mixtures: golden bytes, round trips through the package writer,
// refusals, and truncated or corrupted records.

#include "front-end/models/gaussian_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model_fixtures.h"
#include "model_records.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "utilities/binary_io.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

using model_test::ByteFile;
using model_test::Bytes;
using model_test::ReadGolden;
using mivra_test::OutputCapture;
using mivra_test::TempDir;
namespace mw = model_writer;

// Sets only these three fields. Tests that care about the constant, the inverse deviations or the
// first and second order sums fill them in afterwards. The lengths of mean and variance are not
// compared here.
mw::Gaussian gaussian(float occupancy, std::vector<float> mean, std::vector<float> variance) {
  mw::Gaussian g;
  g.occupancy = occupancy;
  g.mean = std::move(mean);
  g.variance = std::move(variance);
  return g;
}

// For messages that may stand among others; where the whole output matters, the tests compare it
// in full.
bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

TEST(GaussianRecords, CompactMixtureGoldenBytes) {
  const Bytes golden = ReadGolden("mixtures.cd.hex");
  // The golden bytes are checked in both directions: the writer must produce them, and the reader
  // below must understand them. A change made alike to both sides would pass a round trip but fail
  // here.
  EXPECT_EQ(mw::MixturesFile({{"0-f", {gaussian(2.0f, {1.0f, 2.0f}, {1.0f, 1.0f})}}}), golden);

  TempDir dir;
  ByteFile file(dir.File("m.cd"), golden);
  char line[64];
  // The type line is text and the rest is binary. fgets stops after the newline, which leaves the
  // stream on the first byte of the count.
  ASSERT_NE(std::fgets(line, sizeof line, file.get()), nullptr);
  EXPECT_STREQ(line, "131767\n");
  std::int32_t count;
  ASSERT_TRUE(read_record_int(file.get(), &count));
  EXPECT_EQ(count, 1);
  char name[1024];
  ASSERT_EQ(undump_string(file.get(), name, sizeof name), 1);
  EXPECT_STREQ(name, "0-f");
  // Null bins and a count of 0 mean no quantisation, so the means and variances stay as floats.
  CONT_DIST_VECTOR *v = read_compact_continuous_distribution_vector(file.get(), nullptr, nullptr, 0);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->m, 1);
  // The compact layout gives no weights, unlike the full records in the labeled array.
  EXPECT_EQ(v->weights, nullptr);
  const CONT_DIST *g = v->gaussians[0];
  EXPECT_EQ(g->n, 2);
  EXPECT_EQ(g->mean[0], 1.0f);
  EXPECT_EQ(g->mean[1], 2.0f);
  EXPECT_EQ(g->variances[0], 1.0f);
  EXPECT_EQ(g->variances[1], 1.0f);
  // This is -(n ln(2 pi) + sum of ln variance) / 2. With n = 2 and both variances 1 the logarithms
  // vanish, leaving -ln(2 pi) = -1.837877.
  EXPECT_FLOAT_EQ(g->constant, -1.837877f);
  // End of file right here shows that the reader consumed the record to its last byte.
  EXPECT_EQ(std::fgetc(file.get()), EOF);
  free_cont_dist_vector(v);
}

TEST(GaussianRecords, LabeledArrayGoldenBytes) {
  const Bytes golden = ReadGolden("labeled.hex");
  mw::LabeledMixture entry;
  entry.label = "bob";
  // On reading, extra1 comes back as weight_exponent, extras as the occupancies and extra2 as
  // total_occupancy.
  entry.header.weights = {1.0f};
  entry.header.log_weights = {0.0f};
  entry.header.extra1 = 1.0f;
  entry.header.extras = {0.5f};
  entry.header.extra2 = 2.0f;
  mw::Gaussian g = gaussian(1.0f, {0.5f}, {4.0f});
  // The normalising constant for one dimension of variance 4 would be about -1.61. Storing -1
  // instead shows that a full record's constant is taken from the file and not computed again.
  g.constant = -1.0f;
  entry.gaussians = {g};
  EXPECT_EQ(mw::LabeledMixtureArrayFile({entry}), golden);

  TempDir dir;
  model_test::WriteBytesFile(dir.File("cohort"), golden);
  // Starts at a value no good file gives, so the check on count proves that the reader set it.
  int count = -1;
  char **labels = nullptr;
  EXT_VECTOR_OF_CD_VECTORS **mixtures =
      read_labeled_array_of_vector_of_cont_dist_vectors(dir.File("cohort").c_str(), &count, &labels, nullptr);
  ASSERT_NE(mixtures, nullptr);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(labels[0], "bob");
  const EXT_VECTOR_OF_CD_VECTORS *e = mixtures[0];
  EXPECT_EQ(e->type, EXT_VECTOR_OF_CD_VECTORS_TYPE);
  ASSERT_EQ(e->m, 1);
  EXPECT_EQ(e->weights[0], 1.0f);
  EXPECT_EQ(e->log_weights[0], 0.0f);
  EXPECT_EQ(e->weight_exponent, 1.0f);
  EXPECT_EQ(e->occupancies[0], 0.5f);
  EXPECT_EQ(e->total_occupancy, 2.0f);
  EXPECT_EQ(e->gaussians[0]->mean[0], 0.5f);
  EXPECT_EQ(e->gaussians[0]->variances[0], 4.0f);
  // Derived from the variance: 1 / sqrt(4) = 0.5.
  EXPECT_EQ(e->gaussians[0]->inverse_deviations[0], 0.5f);
  EXPECT_EQ(e->gaussians[0]->constant, -1.0f);
  // Mixtures and labels are released together, and need the count that the reader returned.
  free_labeled_array_of_vector_of_cont_dist_vectors(mixtures, labels, count);
}

TEST(GaussianRecords, LabeledArrayRoundTrip) {
  std::vector<mw::LabeledMixture> entries(2);
  entries[0].label = "alice";
  // The log weights are deliberately not the logarithms of the weights (ln 0.25 is about -1.39,
  // not -1.5), so a reader that recomputed them would fail.
  entries[0].header = {{0.25f, 0.75f}, {-1.5f, -0.25f}, 3.0f, {0.125f, 8.0f}, -4.0f};
  entries[0].gaussians = {gaussian(3.0f, {1.0f, -2.0f, 0.5f}, {0.25f, 9.0f, 16.0f}),
                          gaussian(1.0f, {0.0f, 0.0f, 0.0f}, {4.0f, 4.0f, 4.0f})};
  // Only this Gaussian carries first and second order sums. The others leave them empty and must
  // read back as zeros, which the comparison loop allows for.
  entries[0].gaussians[1].first_order = {1.0f, 2.0f, 3.0f};
  entries[0].gaussians[1].second_order = {4.0f, 5.0f, 6.0f};
  entries[1].label = "bob";
  // One Gaussian against two in the first entry, so the number of components has to be read per
  // entry.
  entries[1].header = {{1.0f}, {0.0f}, 1.0f, {0.0f}, 0.0f};
  entries[1].gaussians = {gaussian(2.0f, {7.0f, 8.0f, 9.0f}, {0.5f, 0.5f, 3.0f})};
  TempDir dir;
  model_test::WriteBytesFile(dir.File("cohort"), mw::LabeledMixtureArrayFile(entries));
  int count = -1;
  char **labels = nullptr;
  EXT_VECTOR_OF_CD_VECTORS **mixtures =
      read_labeled_array_of_vector_of_cont_dist_vectors(dir.File("cohort").c_str(), &count, &labels, nullptr);
  ASSERT_NE(mixtures, nullptr);
  ASSERT_EQ(count, 2);
  for (int i = 0; i < 2; ++i) {
    const mw::LabeledMixture &want = entries[static_cast<std::size_t>(i)];
    const EXT_VECTOR_OF_CD_VECTORS *got = mixtures[i];
    EXPECT_EQ(labels[i], want.label);
    ASSERT_EQ(got->m, static_cast<int>(want.gaussians.size()));
    EXPECT_EQ(got->weight_exponent, want.header.extra1);
    EXPECT_EQ(got->total_occupancy, want.header.extra2);
    for (int k = 0; k < got->m; ++k) {
      EXPECT_EQ(got->weights[k], want.header.weights[static_cast<std::size_t>(k)]);
      EXPECT_EQ(got->log_weights[k], want.header.log_weights[static_cast<std::size_t>(k)]);
      EXPECT_EQ(got->occupancies[k], want.header.extras[static_cast<std::size_t>(k)]);
      const mw::Gaussian &wg = want.gaussians[static_cast<std::size_t>(k)];
      const CONT_DIST *g = got->gaussians[k];
      // Has to stop the test on failure, because the loop below indexes three dimensions.
      ASSERT_EQ(g->n, 3);
      EXPECT_EQ(g->occupancy, wg.occupancy);
      for (int d = 0; d < 3; ++d) {
        const std::size_t u = static_cast<std::size_t>(d);
        EXPECT_EQ(g->mean[d], wg.mean[u]);
        EXPECT_EQ(g->variances[d], wg.variance[u]);
        // Computed on loading, so it is compared within float rounding; the stored fields must
        // match exactly.
        EXPECT_FLOAT_EQ(g->inverse_deviations[d], 1.0f / std::sqrt(wg.variance[u]));
        EXPECT_EQ(g->first_order[d], wg.first_order.empty() ? 0.0f : wg.first_order[u]);
        EXPECT_EQ(g->second_order[d], wg.second_order.empty() ? 0.0f : wg.second_order[u]);
      }
    }
  }
  free_labeled_array_of_vector_of_cont_dist_vectors(mixtures, labels, count);
}

TEST(GaussianRecords, LabeledArrayOfAnotherTypeIsRefusedWithTheCountSet) {
  // One less than the 13300499 that the oversized-count test writes for a labeled array. The line
  // is well formed, so only the type is wrong.
  Bytes bytes = model_test::FromText("13300498\n");
  mw::ByteSink rest;
  rest.Int32(2);
  bytes.insert(bytes.end(), rest.bytes().begin(), rest.bytes().end());
  TempDir dir;
  model_test::WriteBytesFile(dir.File("cohort"), bytes);
  int count = -1;
  char **labels = nullptr;
  OutputCapture capture;
  EXT_VECTOR_OF_CD_VECTORS **mixtures =
      read_labeled_array_of_vector_of_cont_dist_vectors(dir.File("cohort").c_str(), &count, &labels, nullptr);
  capture.Stop();
  EXPECT_EQ(mixtures, nullptr);
  // The count is delivered even though the array is refused, while labels stays null. Callers have
  // to test the returned pointer, not the count, before using entries.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(labels, nullptr);
  EXPECT_TRUE(contains(capture.err(), "NON-FATAL ERROR: read_labeled_array_of_vector_of_cont_dist_vectors: error in "
                                      "header: trying to read vector with wrong file type " +
                                          dir.File("cohort") + "\n"))
      << capture.err();
}

TEST(GaussianRecords, LabeledArrayFromAStreamStartsWhereItStands) {
  mw::LabeledMixture entry;
  entry.label = "carol";
  entry.gaussians = {gaussian(1.0f, {3.0f}, {2.5f})};
  Bytes bytes = model_test::FromText("leading text\n");
  const Bytes array = mw::LabeledMixtureArrayFile({entry});
  bytes.insert(bytes.end(), array.begin(), array.end());
  // A byte after the array, to catch a reader that takes more than its own record.
  bytes.push_back(0x5a);
  TempDir dir;
  ByteFile file(dir.File("stream"), bytes);
  char line[64];
  ASSERT_NE(std::fgets(line, sizeof line, file.get()), nullptr);
  int count = 0;
  char **labels = nullptr;
  // With a null path the reader takes the array from the given stream, at its current position.
  EXT_VECTOR_OF_CD_VECTORS **mixtures = read_labeled_array_of_vector_of_cont_dist_vectors(nullptr, &count, &labels,
                                                                                        file.get());
  ASSERT_NE(mixtures, nullptr);
  EXPECT_STREQ(labels[0], "carol");
  EXPECT_EQ(mixtures[0]->gaussians[0]->mean[0], 3.0f);
  // The stream stays open, just past the array.
  EXPECT_EQ(std::fgetc(file.get()), 0x5a);
  free_labeled_array_of_vector_of_cont_dist_vectors(mixtures, labels, count);
}

// Labels of 10000 bytes or more, and counts that the file cannot hold, are refused before anything
// of their size is allocated.
TEST(GaussianRecords, OversizedLabelsAndCountsAreRefused) {
  struct Case {
    std::int32_t count;
    std::int32_t label_length;
  };
  // The first two cases break the label length while the count is right; the last two break the
  // count while the length 3 matches "abc". Each refusal therefore has a single cause.
  for (const Case c : {Case{1, 10000}, Case{1, -1}, Case{0x7fffffff, 3}, Case{-2, 3}}) {
    mw::ByteSink out;
    // Written by hand, because the count and the label length have to disagree with the data that
    // follows.
    out.Text("13300499\n").Int32(c.count).Int32(c.label_length).Text("abc");
    mw::AppendFullMixture(out, {}, {gaussian(1.0f, {1.0f}, {2.0f})});
    TempDir dir;
    model_test::WriteBytesFile(dir.File("cohort"), out.bytes());
    int count = 0;
    char **labels = nullptr;
    OutputCapture capture;
    EXPECT_EQ(read_labeled_array_of_vector_of_cont_dist_vectors(dir.File("cohort").c_str(), &count, &labels, nullptr),
              nullptr)
        << c.count << " " << c.label_length;
    capture.Stop();
    EXPECT_TRUE(contains(capture.err(), "NON-FATAL ERROR: read_labeled_array_of_vector_of_cont_dist_vectors"));
  }
}

// From a stream of unknown size the count is believed only as far as entries arrive.
TEST(GaussianRecords, LabeledArrayFromAPipeGrowsWithItsEntries) {
  // Enough entries to make the arrays grow. Only the last one has a Gaussian, so the check on
  // entry 1499 shows that the final entry arrived in its place.
  std::vector<mw::LabeledMixture> entries(1500);
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i].label = std::string("e").append(std::to_string(i));
  entries[1499].gaussians = {gaussian(1.0f, {4.0f}, {2.0f})};
  Bytes bytes = mw::LabeledMixtureArrayFile(entries);
  // fmemopen reads straight from the vector, so bytes must neither be resized nor changed while
  // the stream is open; the edit below waits until it is closed.
  std::FILE *pipe = fmemopen(bytes.data(), bytes.size(), "rb");
  ASSERT_NE(pipe, nullptr);
  int count = 0;
  char **labels = nullptr;
  EXT_VECTOR_OF_CD_VECTORS **m = read_labeled_array_of_vector_of_cont_dist_vectors(nullptr, &count, &labels, pipe);
  std::fclose(pipe);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(count, 1500);
  EXPECT_STREQ(labels[1024], "e1024");
  EXPECT_EQ(m[1499]->gaussians[0]->mean[0], 4.0f);
  free_labeled_array_of_vector_of_cont_dist_vectors(m, labels, count);

  // A count far beyond the data: refused when the entries run out, with nothing huge allocated.
  bytes[9] = 0x7f;
  // The type line takes 9 bytes, so the big-endian count starts at index 9. 1500 is 0x000005dc,
  // and the two edited bytes turn it into 0x7fff05dc, over two thousand million entries.
  bytes[10] = 0xff;
  pipe = fmemopen(bytes.data(), bytes.size(), "rb");
  OutputCapture capture;
  EXPECT_EQ(read_labeled_array_of_vector_of_cont_dist_vectors(nullptr, &count, &labels, pipe), nullptr);
  capture.Stop();
  std::fclose(pipe);
  // As with a wrong type, the refused array still leaves the header's count behind.
  EXPECT_EQ(count, 0x7fff05dc);
}

TEST(GaussianRecords, DeviationsStoredAsVariancesAreSquared) {
  mw::ByteSink out;
  // A true variance of 2 would go with an inverse deviation of about 0.71. The stored 0.5 is 1 /
  // 2, which marks the 2 as a deviation to be squared to 4. The second dimension becomes 9 as
  // well, although its 0.25 is not 1 / 3.
  mw::Gaussian g = gaussian(1.0f, {0.0f, 1.0f}, {2.0f, 3.0f});
  g.inverse_deviation = {0.5f, 0.25f};  // 1/2: the first "variance" is a deviation
  mw::AppendFullMixture(out, {{1.0f, 1.0f}, {0.0f, 0.0f}, 0.0f, {}, 0.0f}, {g, gaussian(1.0f, {0, 0}, {4.0f, 1.0f})});
  TempDir dir;
  ByteFile file(dir.File("vtn"), out.bytes());
  OutputCapture capture;
  CONT_DIST_VECTOR *v = read_continuous_distribution_vector(file.get());
  capture.Stop();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->weights[1], 1.0f);
  EXPECT_EQ(v->gaussians[0]->variances[0], 4.0f);
  EXPECT_EQ(v->gaussians[0]->variances[1], 9.0f);
  // The second Gaussian's first variance is 4 with inverse deviation 0.5: stored properly.
  EXPECT_EQ(v->gaussians[1]->variances[0], 4.0f);
  // Exactly one warning for two Gaussians: the second is left as it was stored.
  EXPECT_EQ(mivra_test::SplitLines(capture.err()),
            std::vector<std::string>{
                "WARNING: read_continuous_distribution_vector_internals: squaring diag_cov_array for gaussian"});
  free_cont_dist_vector(v);
}

// A compact Gaussian of full covariance: without data it loads as a never-winning diagonal one,
// with data it is refused.
TEST(GaussianRecords, CompactFullCovariance) {
  // The same record is read twice with a different occupancy, the only thing that decides between
  // loading and refusal.
  for (const float occupancy : {0.0f, 2.0f}) {
    mw::ByteSink out;
    mw::AppendMixtureHeader(out, 1, {});
    // Type 21 stands for full covariance in these records. The dimension is 2, so after the two
    // means come four covariance floats where a diagonal record would have two.
    out.Int32(21).Int32(2).Float32(occupancy).Float32(0.0f).Floats({1.0f, 2.0f}).Floats({5.0f, 0.0f, 0.0f, 6.0f});
    TempDir dir;
    ByteFile file(dir.File("cd"), out.bytes());
    OutputCapture capture;
    CONT_DIST_VECTOR *v = read_compact_continuous_distribution_vector(file.get(), nullptr, nullptr, 0);
    capture.Stop();
    if (occupancy == 0.0f) {
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->gaussians[0]->type, DIAGONAL_COVARIANCE_TYPE_NUM);
      // The stored means 1 and 2 are replaced. A mean of 1e30 lies so far from any real input that
      // the distance to it rules the component out.
      EXPECT_EQ(v->gaussians[0]->mean[1], 1e30f);
      EXPECT_EQ(v->gaussians[0]->second_order_matrix, nullptr);
    } else {
      EXPECT_EQ(v, nullptr);
      // The text has to match letter for letter, including "continous" in the name.
      EXPECT_TRUE(contains(capture.err(),
                           "NON-FATAL ERROR: reestimate_continous_distribution_in_place: Full covariance not supported"));
    }
    // In the refused case v is null, so this relies on free_cont_dist_vector accepting null.
    free_cont_dist_vector(v);
  }
}

TEST(GaussianRecords, FullCovarianceFullRecordIsRefused) {
  mw::ByteSink out;
  // Unlike in the compact form, the type decides by itself here; the expected message concerns the
  // covariance and not a short record.
  out.Int32(21).Int32(1).Float32(1.0f).Float32(0.0f).Floats({0, 0, 0, 0, 0, 0, 0});
  TempDir dir;
  ByteFile file(dir.File("g"), out.bytes());
  OutputCapture capture;
  EXPECT_EQ(read_continuous_distribution(file.get()), nullptr);
  capture.Stop();
  EXPECT_TRUE(contains(capture.err(),
                       "NON-FATAL ERROR: create_continuous_distribution: FULL_COVARIANCE_TYPE_NUM no longer supported"));
}

TEST(GaussianRecords, CompactMixtureQuantisedOnLoad) {
  mw::ByteSink out;
  mw::AppendCompactMixture(out, {gaussian(4.0f, {1.0f, -1.0f}, {0.25f, 1.0f})});
  TempDir dir;
  ByteFile file(dir.File("cd"), out.bytes());
  // The two tables share one bin count, 3, and the values in the record fall exactly on bins, so
  // no rounding between neighbours is involved.
  const float mean_bins[] = {-1.0f, 0.0f, 1.0f};
  const float inverse_bins[] = {1.0f, 2.0f, 3.0f};
  CONT_DIST_VECTOR *v = read_compact_continuous_distribution_vector(file.get(), mean_bins, inverse_bins, 3);
  ASSERT_NE(v, nullptr);
  const CONT_DIST *g = v->gaussians[0];
  // Quantised Gaussians keep codes in place of floats. Each dimension takes two codes, first the
  // mean and then the inverse deviation; a variance of 0.25 gives 1 / 0.5 = 2, which is bin 1.
  EXPECT_EQ(g->mean, nullptr);
  ASSERT_NE(g->codes, nullptr);
  EXPECT_EQ(g->codes[0], 2);  // mean 1
  EXPECT_EQ(g->codes[1], 1);  // inverse deviation 2
  EXPECT_EQ(g->codes[2], 0);  // mean -1
  EXPECT_EQ(g->codes[3], 0);  // inverse deviation 1
  free_cont_dist_vector(v);
}

// Two mixtures whose component 0 is one unique Gaussian: the second skips its copy in the file and
// shares the first's; the stream stays in step for what follows.
TEST(GaussianRecords, TiedMixturesShareTheirUniqueGaussians) {
  mw::ByteSink out;
  mw::AppendCompactMixture(out, {gaussian(1.0f, {1.0f}, {1.0f}), gaussian(1.0f, {2.0f}, {1.0f})});
  // The first Gaussian differs on purpose from its counterpart above. Had the reader used this
  // copy, the mean would be 9 and not 1.
  mw::AppendCompactMixture(out, {gaussian(1.0f, {9.0f}, {4.0f}), gaussian(1.0f, {3.0f}, {1.0f})});
  out.Int32(0x1234);
  TempDir dir;
  ByteFile file(dir.File("cd"), out.bytes());
  // One slot per unique Gaussian, null until a mixture loads it. The first call fills slots 0 and
  // 1; the second finds slot 0 taken and fills slot 2.
  CONT_DIST *table[3] = {nullptr, nullptr, nullptr};
  // Maps a component's position to its slot in table. Both mixtures send component 0 to slot 0,
  // which is what ties them.
  const std::uint16_t first_map[] = {0, 1};
  const std::uint16_t second_map[] = {0, 2};
  CONT_DIST_VECTOR *a =
      read_tied_compact_continuous_distribution_vector(file.get(), nullptr, nullptr, 0, first_map, 2, table, 3);
  CONT_DIST_VECTOR *b =
      read_tied_compact_continuous_distribution_vector(file.get(), nullptr, nullptr, 0, second_map, 2, table, 3);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->gaussians[0], a->gaussians[0]);
  EXPECT_EQ(b->gaussians[0]->mean[0], 1.0f);
  EXPECT_EQ(b->gaussians[1]->mean[0], 3.0f);
  EXPECT_EQ(table[2], b->gaussians[1]);
  // The marker is read correctly only if the skipped copy was passed over to its exact length.
  std::int32_t sentinel = 0;
  EXPECT_TRUE(read_record_int(file.get(), &sentinel));
  EXPECT_EQ(sentinel, 0x1234);
  // The vectors go first and the Gaussians after them, once each through the table. Slot 0 is
  // shared by both mixtures, so freeing it along with each vector would release it twice.
  free_cont_dist_vector(a);
  free_cont_dist_vector(b);
  for (CONT_DIST *g : table) free_continuous_distribution(g);
}

TEST(GaussianRecords, SkippingACompactMixtureKeepsTheStreamInStep) {
  mw::ByteSink out;
  mw::AppendCompactMixture(out, {gaussian(1.0f, {1.0f, 2.0f, 3.0f}, {1.0f, 1.0f, 1.0f}),
                                 gaussian(2.0f, {0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f})});
  // A marker after the mixture: skipping one byte too many or too few would turn 77 into something
  // else.
  out.Int32(77);
  TempDir dir;
  ByteFile file(dir.File("cd"), out.bytes());
  EXPECT_TRUE(skip_compact_continuous_distribution_vector(file.get()));
  std::int32_t sentinel = 0;
  EXPECT_TRUE(read_record_int(file.get(), &sentinel));
  EXPECT_EQ(sentinel, 77);
}

TEST(GaussianRecords, ShortFloatArrayIsAWarning) {
  mw::ByteSink out;
  out.Floats({1.0f, 2.0f});
  TempDir dir;
  ByteFile file(dir.File("f"), out.bytes());
  bool complete = true;
  OutputCapture capture;
  // A short read still returns the array with the values that arrived. Only complete tells the
  // caller that the rest is not data, so the third element is not looked at.
  float *values = fread_float_array(file.get(), 3, nullptr, &complete);
  capture.Stop();
  EXPECT_FALSE(complete);
  EXPECT_EQ(values[0], 1.0f);
  EXPECT_EQ(values[1], 2.0f);
  EXPECT_EQ(capture.err(),
            "WARNING: fread_float_array: Error in trying to read float array from file of length 3, only read 2");
  // The array comes from the project's allocator and goes back through FREE, not delete.
  FREE(values);
}

TEST(GaussianRecords, CountedBlocksAreSkippedExactly) {
  mw::ByteSink out;
  // 300 does not fit in one byte, so the count's upper bytes matter. The 5 after the block shows
  // where the skip ended.
  out.Int32(300).Raw(Bytes(300, 0xee)).Int32(5);
  TempDir dir;
  ByteFile file(dir.File("b"), out.bytes());
  EXPECT_TRUE(skip_counted_block(file.get()));
  std::int32_t next = 0;
  EXPECT_TRUE(read_record_int(file.get(), &next));
  EXPECT_EQ(next, 5);
  // Nothing is left in the stream, so there is no count to read and the skip reports failure.
  EXPECT_FALSE(skip_counted_block(file.get()));
}

// Every prefix of a record and a seeded run of corrupted copies: the readers refuse or read, and
// never touch memory outside what they allocated (the sanitizers watch).
TEST(GaussianRecords, TruncatedAndCorruptedRecordsNeverCrash) {
  mw::LabeledMixture entry;
  entry.label = "dave";
  entry.header = {{0.5f, 0.5f}, {0, 0}, 1.0f, {0, 0}, 0.0f};
  entry.gaussians = {gaussian(1.0f, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}),
                     gaussian(2.0f, {0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1})};
  // The entry appears twice so that many cuts fall inside the second one, when the first has
  // already been built and must be released.
  const Bytes labeled = mw::LabeledMixtureArrayFile({entry, entry});
  mw::ByteSink compact;
  mw::AppendCompactMixture(compact, entry.gaussians);
  const Bytes mixture = compact.bytes();

  TempDir dir;
  const std::string path = dir.File("x");
  // Runs the readers over the given bytes and reports whether the labeled array and the compact
  // mixture loaded. Both records go through the same path in turn, so the labeled one must be
  // finished before the mixture replaces it.
  auto read_all = [&](const Bytes &labeled_bytes, const Bytes &mixture_bytes) {
    model_test::WriteBytesFile(path, labeled_bytes);
    int count = 0;
    char **labels = nullptr;
    EXT_VECTOR_OF_CD_VECTORS **m = read_labeled_array_of_vector_of_cont_dist_vectors(path.c_str(), &count, &labels,
                                                                                    nullptr);
    if (m != nullptr) free_labeled_array_of_vector_of_cont_dist_vectors(m, labels, count);
    const bool labeled_ok = m != nullptr;
    ByteFile file(path, mixture_bytes);
    CONT_DIST_VECTOR *v = read_compact_continuous_distribution_vector(file.get(), nullptr, nullptr, 0);
    const bool mixture_ok = v != nullptr;
    free_cont_dist_vector(v);
    // The compact reader, the skipper and the full reader each start from the first byte, wherever
    // the one before stopped.
    std::rewind(file.get());
    skip_compact_continuous_distribution_vector(file.get());
    std::rewind(file.get());
    // The full reader is given compact bytes on purpose, a layout it does not expect. Its result
    // is only freed.
    CONT_DIST_VECTOR *full = read_continuous_distribution_vector(file.get());
    free_cont_dist_vector(full);
    return std::make_pair(labeled_ok, mixture_ok);
  };
  disable_nonfatal_errors();  // the refusals are many
  // Both switches stay in force beyond this test, and the checks up to the enabling calls are
  // EXPECTs that do not return early.
  disable_warnings();
  for (std::size_t n = 0; n < labeled.size(); ++n) {
    const Bytes cut(labeled.begin(), labeled.begin() + static_cast<long>(n));
    // The mixture is capped one byte short of its full length, so it stays truncated, and must be
    // refused, even once n has passed its size.
    const Bytes cut_mixture(mixture.begin(), mixture.begin() + static_cast<long>(std::min(n, mixture.size() - 1)));
    const auto [labeled_ok, mixture_ok] = read_all(cut, cut_mixture);
    EXPECT_FALSE(labeled_ok) << n;
    EXPECT_FALSE(mixture_ok) << n;
  }
  // A fixed seed, so a crash in some round can be repeated.
  std::mt19937 random(19);
  for (int round = 0; round < 400; ++round) {
    Bytes a = labeled;
    Bytes b = mixture;
    for (int flips = 0; flips < 4; ++flips) {
      a[random() % a.size()] = static_cast<std::uint8_t>(random());
      b[random() % b.size()] = static_cast<std::uint8_t>(random());
    }
    // The result is ignored: a changed byte in a mean or a label may still leave a readable
    // record.
    read_all(a, b);
  }
  enable_nonfatal_errors();
  enable_warnings();
  // The intact records must still load, which ties the refusals above to the damage and not to
  // read_all itself.
  EXPECT_EQ(read_all(labeled, mixture), std::make_pair(true, true));
}

}  // namespace
