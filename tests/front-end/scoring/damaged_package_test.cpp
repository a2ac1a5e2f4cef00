// Packages whose counts or sizes disagree with their records: those whose records still hold every
// needed mixture and weight load with their messages and score exactly as the undamaged package;
// those that lack a needed record or whose counts and sizes would reach past the data fail with
// their messages, and nothing ends the process.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "front-end/models/model_fixtures.h"
#include "front-end/models/resources/resources_fixture.h"
#include "front-end/scoring/obs_mixt.h"
#include "model_records.h"
#include "support/canned_front_end.h"
#include "support/capture.h"
#include "support/config_ptr.h"
#include "utilities/config.h"
#include "utilities/resource_pool.h"

namespace {

namespace mw = model_writer;
using model_test::Bytes;
using model_test::WriteBytesFile;
using mivra_test::CannedFrontEndRep;
using mivra_test::ConfigPtr;
using mivra_test::OutputCapture;


constexpr const char kFeature[] = "frame_single_feature";
// Four frames of two values each. With the package's seven distributions they give 4 x 7 = 28
// scores per run.
const std::vector<std::vector<float>> kFrames = {{0.0f, 0.0f}, {1.5f, -0.5f}, {-2.0f, 3.0f}, {0.25f, 0.75f}};

// Overwrites four bytes in place, highest byte first, so the file keeps its length. 70000, or
// 0x00011170, is written as 00 01 11 70. The caller must make sure that at + 3 lies inside the
// buffer, since nothing is checked here.
void PutInt32(Bytes *bytes, std::size_t at, std::int32_t value) {
  for (int k = 0; k < 4; ++k) (*bytes)[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(value >> (24 - 8 * k));
}

// The resource tests' package: mixtures 0 to 2 needed, mixture 3 not; seven distributions.
class DamagedPackage : public resources_test::PackageTest {
 protected:
  void SetUp() override {
    // The parsed package stays in memory unchanged. Each case damages only the files on disk, so
    // the whole package can be written again from here.
    package_ = resources_test::ParsePackage();
    WriteWhole();
  }

  void WriteWhole() { Write(package_); }

  std::string Cd() const { return Base() + ".cd"; }
  std::string Mw() const { return Base() + ".mw"; }

  // The mixture records named "<number>-frame_single_feature", in the order given, under a count.
  Bytes Mixtures(const std::vector<int> &numbers, std::int32_t count) const {
    std::vector<mw::NamedMixture> named;
    for (int m : numbers) {
      // The number serves as both the name and the index into the package's mixtures, so it must
      // be an existing index. Repeating a number gives two records with the same name and content.
      named.push_back({std::to_string(m) + "-" + kFeature, package_.mixtures[static_cast<std::size_t>(m)]});
    }
    Bytes bytes = mw::MixturesFile(named);
    // The count is patched after the file is built, so it can disagree with the number of records
    // that follow. It fills bytes 7 to 10, and the records start at byte 11.
    PutInt32(&bytes, 7, count);  // after "131767\n"
    return bytes;
  }

  std::vector<mw::WeightedDistribution> Records() const {
    std::vector<mw::WeightedDistribution> records;
    // The outer braces make a list with one weight vector per file feature, which matches the
    // single entry of kWeightFeature. A file that declares more features needs a vector for each
    // of them, in the same order.
    for (const mw::Distribution &d : package_.distributions_list) records.push_back({d.name, d.mixture, {d.weights}});
    return records;
  }

  // The weights file of the records under a count (the records' own count when negative).
  static Bytes Weights(const std::vector<mw::WeightFeature> &features,
                       const std::vector<mw::WeightedDistribution> &records, std::int32_t count = -1) {
    Bytes bytes = mw::WeightsFile(features, records);
    // Finds the distribution count by stepping over the 8 leading bytes and, for each feature, its
    // name with 4 bytes on either side. For the one 20-character feature name this gives 8 + 4 +
    // 20 + 4 = 36.
    std::size_t at = 8;
    for (const mw::WeightFeature &f : features) at += 4 + f.name.size() + 4;
    if (count >= 0) PutInt32(&bytes, at, count);
    return bytes;
  }

  // The scores of every distribution at every frame, or none when the scorer can't be built; the
  // messages of the build in *messages.
  std::vector<ScaledLogProb> Scores(int method_size, std::string *messages) {
    ResourcePool pool;
    ResourcePoolClient client(&pool);
    ConfigPtr config(AllocConfigInternal());
    // The method's vector size is set here, apart from the size in the weights file, so a case can
    // make the two disagree without touching a file. Size 2 gives
    // "frame_single_feature:2:1.0:500000000".
    const std::string feature = std::string(kFeature) + ":" + std::to_string(method_size) + ":1.0:500000000";
    AddParameterToConfiguration(config.get(), "obs.NumFeatures", "1", "test", 0);
    AddParameterToConfiguration(config.get(), "obs.Feature0", feature.c_str(), "test", 0);
    auto *rep = new CannedFrontEndRep(config.get(), &pool);
    rep->AddFeature(kFeature, kFrames);
    mivra_test::PutCannedFrontEnd(&pool, config.get(), kFeature, rep);
    Vocabulary *models = nullptr;
    OutputCapture capture;
    ObsBase *built = ObsMixtBuild(&client, config.get(), Inventory().c_str(), Base().c_str(), &models);
    // Capture covers the build alone. Messages printed later, while scoring, don't reach
    // *messages.
    capture.Stop();
    *messages = capture.err();
    std::vector<ScaledLogProb> scores;
    // An empty result means the build failed. The second test relies on this, and *messages is
    // already filled by then.
    if (built == nullptr) return scores;
    auto *scorer = static_cast<ObsMixt *>(built);
    scorer->InitSentence();
    for (int t = 0; t < static_cast<int>(kFrames.size()); ++t) {
      scorer->InitFrame(t);
      // Goes through the names of the undamaged package, not those in the file, so spare records
      // add no scores and the order is the same in every run. A distribution that isn't found
      // fails the test and also leaves the list short.
      for (const mw::Distribution &d : package_.distributions_list) {
        ObsDistribution *found = scorer->ObsFindDist(d.name.c_str());
        EXPECT_NE(found, nullptr) << d.name;
        if (found != nullptr) scores.push_back(scorer->ObsScore(found, t));
      }
    }
    // The scorer goes before the client and pool it was built with, which are locals destroyed on
    // return.
    delete scorer;
    return scores;
  }

  static int Occurrences(const std::string &text, const std::string &line) {
    int n = 0;
    // The search resumes one character after each match, so a message printed twice counts as 2
    // and the callers' check for exactly 1 fails.
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
  }

  mw::Package package_;
};

const std::vector<mw::WeightFeature> kWeightFeature = {{kFeature, 2}};

TEST_F(DamagedPackage, LoadsWithItsMessageAndScoresAsTheWholePackage) {
  std::string clean_messages;
  const std::vector<ScaledLogProb> reference = Scores(2, &clean_messages);
  // Without this check a failed clean build would give an empty reference, and damaged packages
  // that also failed to build would compare equal to it.
  ASSERT_EQ(reference.size(), kFrames.size() * package_.distributions_list.size()) << clean_messages;
  ASSERT_EQ(clean_messages.find("NON-FATAL"), std::string::npos) << clean_messages;
  // The scores differ between distributions and frames: a damage that changed any would show.
  EXPECT_GT(std::set<ScaledLogProb>(reference.begin(), reference.end()).size(), 10u);

  std::vector<mw::WeightedDistribution> spare = Records();
  // The two extra records follow the seven real ones under names the package doesn't use, making
  // nine in the file.
  spare.push_back({"zz-0", 1, {{9, 9}}});
  spare.push_back({"zz-1", 2, {{4, 4}}});
  std::vector<mw::WeightedDistribution> unmapped = Records();
  // The vector of three goes in front because the matching case declares the unused feature, of
  // size 3, ahead of the real one. That order also makes it feature 0 in the expected message.
  for (auto &r : unmapped) r.weights.insert(r.weights.begin(), std::vector<std::uint8_t>{1, 2, 3});
  const std::string cd_where = "NON-FATAL ERROR: MixtRes :: MixtReadMixturesV2: ";
  const std::string mw_where = "NON-FATAL ERROR: DistRes :: MixtReadDists: ";
  const std::string size_where = "NON-FATAL ERROR: Feature :: MwSetFeatureSize: ";
  struct Case {
    const char *damage;
    std::function<void()> write;
    int method_size;
    std::string message;
  };
  // The first two cases keep mixtures 0 to 2 within the count. A count of 3 drops only mixture 3,
  // which isn't needed. The case with an empty write leaves the files whole and gets its mismatch
  // from method size 3 against the file's 2. The lambdas refer to the locals above, so they must
  // run inside this test.
  const Case cases[] = {
      {"spare mixture records repeating earlier ones", [&] { WriteBytesFile(Cd(), Mixtures({0, 1, 2, 3, 0, 1}, 6)); },
       2, cd_where + "error reading number of mixtures: expected 4 got 6\n"},
      {"a count that leaves out only a mixture nobody needs", [&] { WriteBytesFile(Cd(), Mixtures({0, 1, 2, 3}, 3)); },
       2, cd_where + "error reading number of mixtures: expected 4 got 3\n"},
      {"spare weight records nobody needs", [&] { WriteBytesFile(Mw(), Weights(kWeightFeature, spare)); }, 2,
       mw_where + "reading number of distributions\n"},
      {"fewer weights than the method's vector holds", [] {}, 3,
       size_where + "inconsistent size for feature 0 (new 2 != old 3)\n"},
      {"a file feature that no method feature names",
       [&] { WriteBytesFile(Mw(), Weights({{"unused_feature", 3}, {kFeature, 2}}, unmapped)); }, 2,
       size_where + "mapping not set for feature 0\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.damage);
    // A case rewrites only one of the files, so the damage left by the case before must be undone
    // first.
    WriteWhole();
    c.write();
    std::string messages;
    // Compares exactly, with no tolerance: a damage that is tolerated may not shift any score at
    // all.
    EXPECT_EQ(Scores(c.method_size, &messages), reference) << messages;
    EXPECT_EQ(Occurrences(messages, c.message), 1) << messages;
    // Together with the check above, this shows that the expected message is the only non-fatal
    // error printed.
    EXPECT_EQ(Occurrences(messages, "NON-FATAL"), 1) << messages;
  }
}

TEST_F(DamagedPackage, MissingRecordsAndCountsOrSizesPastTheDataStillFail) {
  const std::string cd_where = "NON-FATAL ERROR: MixtRes :: MixtReadMixturesV2: ";
  const std::string mw_where = "NON-FATAL ERROR: DistRes :: MixtReadDists: ";
  std::vector<mw::WeightedDistribution> six = Records();
  // Drops the last of the seven records, number 6, which is the number the expected message gives.
  six.pop_back();
  // The bytes after the 7-byte header line and the 4-byte count. The count's value doesn't alter
  // the file's length, so a file built with 4 gives the right figure for the one claiming 1000000.
  const std::size_t cd_left = Mixtures({0, 1, 2, 3}, 4).size() - 11;
  // The same for the weights file: 8 + 4 + 20 + 4 + 4 = 40 bytes come before the first record.
  const std::size_t mw_left = Weights(kWeightFeature, Records()).size() - (8 + 4 + std::string(kFeature).size() + 4 + 4);
  struct Case {
    const char *damage;
    std::function<void()> write;
    int method_size;
    std::vector<std::string> messages;
  };
  // Messages are listed in the order they must appear. The repeated mixture keeps the count at the
  // expected 4, so only the missing mixture is reported. A count of 2 gives two messages, first
  // the mismatch and then mixture 2, whose record is in the file but past the count.
  const Case cases[] = {
      {"a needed mixture replaced by a repeat", [&] { WriteBytesFile(Cd(), Mixtures({0, 1, 0, 3}, 4)); }, 2,
       {"NON-FATAL ERROR: MixtRes :: MixtReadMixtures: mixture 2 is needed but not in " + Cd() + "\n"}},
      {"a count that stops before a needed mixture", [&] { WriteBytesFile(Cd(), Mixtures({0, 1, 2, 3}, 2)); }, 2,
       {cd_where + "error reading number of mixtures: expected 4 got 2\n",
        "NON-FATAL ERROR: MixtRes :: MixtReadMixtures: mixture 2 is needed but not in " + Cd() + "\n"}},
      {"a mixture count past the file's bytes", [&] { WriteBytesFile(Cd(), Mixtures({0, 1, 2, 3}, 1000000)); }, 2,
       {cd_where + "error reading number of mixtures: expected 4 got 1000000\n",
        cd_where + Cd() + ": 1000000 mixture records don't fit the " + std::to_string(cd_left) + " bytes left\n"}},
      {"a needed weight record missing", [&] { WriteBytesFile(Mw(), Weights(kWeightFeature, six)); }, 2,
       {mw_where + "reading number of distributions\n", mw_where + "distribution 6 is needed but not in " + Mw() + "\n"}},
      {"a distribution count past the file's bytes",
       [&] { WriteBytesFile(Mw(), Weights(kWeightFeature, Records(), 70000)); }, 2,
       {mw_where + "reading number of distributions\n",
        mw_where + Mw() + ": 70000 distribution records don't fit the " + std::to_string(mw_left) + " bytes left\n"}},
      {"more weights than the method's vector holds", [] {}, 1,
       {"NON-FATAL ERROR: Feature :: MwSetFeatureSize: inconsistent size for feature 0 (new 2 != old 1)\n",
        mw_where + Mw() + ": feature 0 has 2 weights, more than the 1 of feature frame_single_feature\n"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.damage);
    WriteWhole();
    c.write();
    std::string messages;
    EXPECT_TRUE(Scores(c.method_size, &messages).empty()) << messages;
    std::size_t at = 0;
    for (const std::string &m : c.messages) {
      EXPECT_EQ(Occurrences(messages, m), 1) << m << "\nin\n" << messages;
      const std::size_t found = messages.find(m);
      if (found != std::string::npos) {
        // Each message must start no earlier than the one before it. Other messages may appear in
        // between, as this test doesn't count the total.
        EXPECT_GE(found, at) << "out of order: " << m;
        at = found;
      }
    }
  }
}

}  // namespace
