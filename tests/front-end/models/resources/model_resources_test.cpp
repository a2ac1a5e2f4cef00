// Model resources: the package inventory, the mixtures and the mixture weights, loaded once into
// a client's pool with their need/found/read lines, completed rather than re-read when found, and
// refused (never read out of bounds) when their files disagree.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "front-end/models/gaussian_quantization.h"
#include "front-end/models/model_resource_types.h"
#include "front-end/models/shortlist.h"
#include "lexicon/dictionary/vocabulary.h"
#include "front-end/models/model_fixtures.h"
#include "resources_fixture.h"
#include "utilities/messages.h"

namespace {

using mivra_test::OutputCapture;
using model_test::Bytes;
using model_test::WriteBytesFile;
using namespace resources_test;

// Keeps a parsed package in memory and its files on disk, both made afresh for each test. A test
// damages or rewrites one file from the in-memory copy, loads through a local pool with LoadAll or
// reads it directly, and compares the captured messages and the resulting objects with what it
// expects. Since the message texts are compared word for word, a change of wording in the loaders
// shows up here as a failure.
class ModelResources : public PackageTest {
 protected:
  void SetUp() override {
    package_ = ParsePackage();
    Write(package_);
  }

  // The mixtures file of the package with its first line replaced, records renamed or dropped.
  Bytes Mixtures(const std::string &first_line, const std::vector<std::string> &names, int count) const {
    // Names are paired by position with package_.mixtures, so there must be no more names than
    // mixtures; a shorter list drops the records at the end.
    std::vector<mw::NamedMixture> named;
    for (std::size_t m = 0; m < names.size(); ++m) named.push_back({names[m], package_.mixtures[m]});
    const Bytes whole = mw::MixturesFile(named);
    mw::ByteSink out;
    // The count is written as given, not taken from names.size(), which lets a case announce 1000
    // records while the file holds 4.
    out.Text(first_line).Int32(count);
    // After "131767\n" and the count.
    return [&] {
      Bytes b = out.bytes();
      // The skip is 7 bytes for the six digits and line end that MixturesFile writes, plus 4 for
      // its count. It stays 11 whatever the length of first_line, because it applies to the source
      // bytes and not to the new header.
      b.insert(b.end(), whole.begin() + 7 + 4, whole.end());
      return b;
    }();
  }

  // The weights file of the package's distributions with changes to each record.
  Bytes Weights(const std::vector<mw::WeightFeature> &features, std::vector<mw::WeightedDistribution> records) const {
    // The feature sizes in the header and the weights in the records are passed separately, so a
    // test can make them contradict each other.
    return mw::WeightsFile(features, records);
  }
  // Returns copies, so a test can rename or renumber records while package_ stays good. The extra
  // braces around d.weights make a list with one entry per feature of the file, here a single
  // feature.
  std::vector<mw::WeightedDistribution> Records() const {
    std::vector<mw::WeightedDistribution> records;
    for (const mw::Distribution &d : package_.distributions_list) records.push_back({d.name, d.mixture, {d.weights}});
    return records;
  }

  mw::Package package_;
};

// The digit that opens each name is the slot number the loader files the mixture under, so the
// order of these names matches the package's mixtures.
std::vector<std::string> names4() {
  return {"0-frame_single_feature", "1-frame_single_feature", "2-frame_single_feature", "3-frame_single_feature"};
}

TEST_F(ModelResources, InventoryHoldsWhatThePackageNeeds) {
  // Read directly and not through a pool, so the inventory belongs to the test, which deletes it
  // at the end.
  PackageInventoryRes *inventory = PackageInventoryRead(Inventory().c_str());
  ASSERT_NE(inventory, nullptr);
  EXPECT_EQ(VocabularyGetNumWords(inventory->models), 3);
  EXPECT_EQ(VocabularySearchWord(inventory->models, "-"), 1);
  EXPECT_EQ(inventory->num_distributions, 7);
  ASSERT_EQ(inventory->NumNeededDistributions(), 7);
  // With all 7 distributions needed, the needed index and the distribution number coincide.
  // Indexes just outside the range, -1 and 7, give -1 instead of reading past the list.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(inventory->GetDistId(i), i);
  EXPECT_EQ(inventory->GetDistId(-1), -1);
  EXPECT_EQ(inventory->GetDistId(7), -1);
  EXPECT_EQ(inventory->num_mixtures, 4);
  // An entry of -1 marks a mixture that is not needed. This is why the load tests below expect 4
  // mixtures in the file but a need of 3.
  EXPECT_EQ(inventory->mixture_list, (std::vector<int>{1, 1, 1, -1}));
  delete inventory;
}

TEST_F(ModelResources, MalformedInventoriesAreRefused) {
  const std::string inv = Inventory();
  struct Case {
    std::string file;  // "" leaves every file as written
    std::string content;
    std::string message;
  };
  const std::string where = "NON-FATAL ERROR: PackageInventoryRes :: PackageInventoryRes: ";
  const Case cases[] = {
      {".dist", "7 3\n0 0\n4 0\n2 0\n", where + inv + ".dist: distribution number 2 (line 4) is not above 4 and below 7"},
      {".dist", "7 3\n0 0\n0 0\n2 0\n", where + inv + ".dist: distribution number 0 (line 3) is not above 0 and below 7"},
      {".dist", "7 2\n0 0\n7 0\n", where + inv + ".dist: distribution number 7 (line 3) is not above 0 and below 7"},
      {".dist", "7 3\n0 0\n1 0\n", where + inv + ".dist: expected 3 distribution numbers, read 2"},
      {".dist", "2000000000 2000000000\n0 0\n", where + inv + ".dist: expected 2000000000 distribution numbers, read 1"},
      {".dist", "3 7\n", where + inv + ".dist: 7 needed of 3 distributions"},
      {".dist", "seven\n", where + "failed reading dist list inventory from file " + inv + ".dist"},
      {".mixt", "4\n1\n1\n", where + inv + ".mixt: expected 4 mixture entries, read 2"},
      {".mixt", "-4\n", where + inv + ".mixt: -4 mixtures"},
      {".mixt", "", where + "failed reading mixt list inventory from file " + inv + ".mixt"},
  };
  for (const Case &c : cases) {
    // Restores the files first, so that the damage of the previous case can't cause this one's
    // message.
    Write(package_);
    dir_.Write("models/inventory" + c.file, c.content);
    OutputCapture capture;
    EXPECT_EQ(PackageInventoryRead(inv.c_str()), nullptr) << c.content;
    capture.Stop();
    // Just the last message is compared, since files read before the damaged one may have reported
    // their own success.
    EXPECT_EQ(MessageLines(capture).back(), c.message) << c.content;
  }
  Write(package_);
  // One of the three inventory files is removed at a time and the package rewritten afterwards, so
  // the message must name the file that is gone.
  for (const char *missing : {"", ".dist", ".mixt"}) {
    std::filesystem::remove(inv + missing);
    OutputCapture capture;
    EXPECT_EQ(PackageInventoryRead(inv.c_str()), nullptr) << missing;
    capture.Stop();
    const std::string kind = std::string(missing) == "" ? "phonetic model" : std::string(missing) == ".dist" ? "dist list" : "mixt list";
    EXPECT_EQ(MessageLines(capture).back(), where + "failed reading " + kind + " inventory from file " + inv + missing);
    Write(package_);
  }
}

TEST_F(ModelResources, APackageLoadsIntoThePoolWithItsCounts) {
  ResourcePool pool;
  Feature features;
  SetFeatures(&features);
  PackageInventoryRes *inventory = nullptr;
  MixtRes *mixtures = nullptr;
  DistRes *distributions = nullptr;
  OutputCapture capture;
  ASSERT_TRUE(LoadAll(&pool, &features, &inventory, &mixtures, &distributions));
  capture.Stop();
  EXPECT_EQ(capture.out(), "** Opened mixture file " + Base() + ".cd\n");
  // The 14 bytes are 7 distributions of 2 one-byte weights. The mixtures line reads 3 of the 4
  // records because the fourth is not needed.
  EXPECT_EQ(MessageLines(capture),
            (std::vector<std::string>{
                "INFO: VocabularyRead: read 3 vocabulary words from file " + Inventory() + ".",
                "INFO: MixtRes :: MixtReadMixturesV2: reading 4 mixtures",
                "INFO: MixtRes :: MixtReadMixturesV2: number of mixtures need = 3, found = 0, read = 3; Most "
                "Gaussians per mixture = 2",
                "INFO: DistRes :: MixtReadDists: reading 7 distributions (14 bytes)",
                "INFO: DistRes :: MixtReadDists: number of distributions need = 7, found = 0, read = 7",
            }));
  ASSERT_EQ(mixtures->num_mixtures, 4);
  // num_mixtures counts slots, including the empty one, while num_held counts the slots that are
  // filled.
  EXPECT_EQ(mixtures->num_held, 3);
  EXPECT_EQ(mixtures->mixtures[3], nullptr);  // not needed, skipped in the file
  const Mixture *m1 = mixtures->mixtures[1];
  ASSERT_NE(m1, nullptr);
  EXPECT_STREQ(m1->name, "1-frame_single_feature");
  EXPECT_EQ(m1->number, 1);
  EXPECT_EQ(m1->feature, 0);
  ASSERT_EQ(m1->mixture->m, 2);
  // Exact float comparison is sound here because 0.5 and 4.0 have exact binary forms.
  EXPECT_EQ(m1->mixture->gaussians[0]->mean[0], 0.5f);
  EXPECT_EQ(m1->mixture->gaussians[0]->variances[1], 4.0f);

  struct Want {
    const char *name;
    int number;
    int mixture;
    std::vector<int> weights;
  };
  // The three rows use mixtures 0, 1 and 2 in turn. The weight 200 also checks that bytes are
  // taken as unsigned: read as a signed byte it would come out as -56.
  const Want wants[] = {{"aa-2", 2, 0, {6, 8}}, {"iy-2", 5, 1, {200, 100}}, {"--0", 6, 2, {1, 20}}};
  for (const Want &w : wants) {
    const Distribution *d = distributions->Find(w.name);
    ASSERT_NE(d, nullptr) << w.name;
    EXPECT_EQ(d->number, w.number);
    // Each distribution has a score-cache slot of its own.
    EXPECT_EQ(d->cache_id, w.number);
    EXPECT_EQ(d->mixture, w.mixture);
    ASSERT_EQ(d->num_features, 1);
    // The distribution points at the very object held by the mixtures resource, not at a copy, so
    // the mixtures have to outlive the distributions that use them.
    EXPECT_EQ(d->mixtures[0], mixtures->mixtures[w.mixture]);
    EXPECT_EQ((std::vector<int>{d->weights[0][0], d->weights[0][1]}), w.weights) << w.name;
  }
  EXPECT_EQ(distributions->Find("aa-3"), nullptr);
  // model_mapping goes from a feature's position in the weights file to its position in the
  // method's features; here the one file feature maps to the one method feature.
  EXPECT_EQ(features.model_count, 1);
  EXPECT_EQ(features.model_mapping[0], 0);
}

TEST_F(ModelResources, ASecondLoadReadsNothingNew) {
  ResourcePool pool;
  Feature features;
  SetFeatures(&features);
  PackageInventoryRes *inventory = nullptr;
  MixtRes *mixtures = nullptr;
  DistRes *distributions = nullptr;
  ASSERT_TRUE(LoadAll(&pool, &features, &inventory, &mixtures, &distributions));
  // The shared inventory is not read again: its files can go.
  std::filesystem::remove(Inventory());
  // The .cd and .mw files have to stay. The second load still opens them and walks their records,
  // and merely finds that what they name is already held.
  std::filesystem::remove(Inventory() + ".dist");
  std::filesystem::remove(Inventory() + ".mixt");
  PackageInventoryRes *inventory2 = nullptr;
  MixtRes *mixtures2 = nullptr;
  DistRes *distributions2 = nullptr;
  OutputCapture capture;
  ASSERT_TRUE(LoadAll(&pool, &features, &inventory2, &mixtures2, &distributions2));
  capture.Stop();
  // Equal pointers show that the pool handed out the same resources again instead of building new
  // ones.
  EXPECT_EQ(inventory2, inventory);
  EXPECT_EQ(mixtures2, mixtures);
  EXPECT_EQ(distributions2, distributions);
  // There is no VocabularyRead line this time, because the inventory came from the pool. The
  // mixtures and distributions now count as found, with nothing read.
  EXPECT_EQ(MessageLines(capture),
            (std::vector<std::string>{
                "INFO: MixtRes :: MixtReadMixturesV2: reading 4 mixtures",
                "INFO: MixtRes :: MixtReadMixturesV2: number of mixtures need = 3, found = 3, read = 0; Most "
                "Gaussians per mixture = 2",
                "INFO: DistRes :: MixtReadDists: reading 7 distributions (14 bytes)",
                "INFO: DistRes :: MixtReadDists: number of distributions need = 7, found = 7, read = 0",
            }));
  // Records that are found are not counted a second time, so the number held stays at 3 and does
  // not become 6.
  EXPECT_EQ(mixtures->num_held, 3);
}

// The feature's weight multiplies each stored byte, and the result is limited to 255. At 2.0,
// iy-2's {200, 100} becomes 400 and 200, stored as {255, 200} with one limited value reported; at
// 3.0 it becomes 600 and 300, so both are limited and two are reported. At 0.5 the bytes are
// halved and no error is expected.
TEST_F(ModelResources, FeatureWeightsScaleAndLimitTheBytes) {
  struct Case {
    float weight;
    std::vector<int> iy2;
    std::vector<int> aa2;
    std::string message;
  };
  const Case cases[] = {
      {2.0f, {255, 200}, {12, 16}, "NON-FATAL ERROR: DistRes :: MixtReadWeights: 1 underflows in encoding distribution "},
      {0.5f, {100, 50}, {3, 4}, ""},
      {1.0f, {200, 100}, {6, 8}, ""},
      {3.0f, {255, 255}, {18, 24}, "NON-FATAL ERROR: DistRes :: MixtReadWeights: 2 underflows in encoding distribution "},
  };
  for (const Case &c : cases) {
    // A fresh pool per case is needed: in a pool that already held the distributions they would be
    // found, not read, and would keep the bytes scaled by the previous weight.
    ResourcePool pool;
    Feature features;
    SetFeatures(&features, 2, c.weight);
    DistRes *distributions = nullptr;
    OutputCapture capture;
    ASSERT_TRUE(LoadAll(&pool, &features, nullptr, nullptr, &distributions));
    capture.Stop();
    std::vector<std::string> errors;
    // Keeps the error lines and drops the INFO lines, so a case without a message requires that no
    // error was reported at all.
    for (const std::string &line : MessageLines(capture))
      if (line.rfind("NON-FATAL", 0) == 0) errors.push_back(line);
    EXPECT_EQ(errors, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    const Distribution *iy = distributions->Find("iy-2");
    const Distribution *aa = distributions->Find("aa-2");
    EXPECT_EQ((std::vector<int>{iy->weights[0][0], iy->weights[0][1]}), c.iy2) << c.weight;
    EXPECT_EQ((std::vector<int>{aa->weights[0][0], aa->weights[0][1]}), c.aa2) << c.weight;
  }
}

TEST_F(ModelResources, ASecondRecordOfTheSameNameIsFoundNotRead) {
  std::vector<mw::WeightedDistribution> records = Records();
  // Record 1 now repeats the name of record 0 but carries different weights, which makes it
  // visible which of the two was kept.
  records[1].name = "aa-0";
  records[1].weights = {{50, 60}};
  WriteBytesFile(Base() + ".mw", Weights({{"frame_single_feature", 2}}, records));
  ResourcePool pool;
  Feature features;
  SetFeatures(&features);
  DistRes *distributions = nullptr;
  OutputCapture capture;
  ASSERT_TRUE(LoadAll(&pool, &features, nullptr, nullptr, &distributions));
  capture.Stop();
  // The needed count goes by records, so 7 splits into 6 read and the 1 repeat that was found.
  EXPECT_EQ(MessageLines(capture).back(),
            "INFO: DistRes :: MixtReadDists: number of distributions need = 7, found = 1, read = 6");
  // The first record wins: number 0 and weights {7, 7} stay, and the {50, 60} of the repeat is
  // passed over.
  const Distribution *d = distributions->Find("aa-0");
  EXPECT_EQ(d->number, 0);
  EXPECT_EQ((std::vector<int>{d->weights[0][0], d->weights[0][1]}), (std::vector<int>{7, 7}));
}

TEST_F(ModelResources, OnlyNeededDistributionsAreRead) {
  mw::Package package = package_;
  package.not_needed_distributions = {"aa-1", "--0"};
  // Rewriting the package brings the inventory into line with the shorter needed list; 7 less the
  // 2 left out gives the need of 5 below.
  Write(package);
  ResourcePool pool;
  Feature features;
  SetFeatures(&features);
  DistRes *distributions = nullptr;
  OutputCapture capture;
  ASSERT_TRUE(LoadAll(&pool, &features, nullptr, nullptr, &distributions));
  capture.Stop();
  EXPECT_EQ(MessageLines(capture).back(),
            "INFO: DistRes :: MixtReadDists: number of distributions need = 5, found = 0, read = 5");
  EXPECT_EQ(distributions->Find("aa-1"), nullptr);
  EXPECT_EQ(distributions->Find("--0"), nullptr);
  ASSERT_NE(distributions->Find("iy-0"), nullptr);
  // The number is the distribution's place in the weights file, 3, and not its place among the
  // needed ones, which would be 2. Leaving distributions out must not renumber the rest.
  EXPECT_EQ(distributions->Find("iy-0")->number, 3);
}

// Every refusal of the mixtures file fails the load, leaves nothing half made in reach of the
// scorer, and leaves the pool entry free for a later load of a mended file.
TEST_F(ModelResources, MixtureFileRefusals) {
  const std::string cd = Base() + ".cd";
  const std::string where = "NON-FATAL ERROR: MixtRes :: MixtReadMixturesV2: ";
  const Bytes good = Mixtures("131767\n", names4(), 4);
  Bytes truncated = good;
  // The cut falls inside the last record, mixture 3, which is not needed. The load must still
  // fail: a record that is skipped has to be complete as well.
  truncated.resize(good.size() - 10);
  struct Case {
    Bytes bytes;
    std::vector<std::string> messages;
  };
  // A wrong count alone does not stop the load: with 1000 the mismatch is reported first, then the
  // size check refuses, against the bytes left after the 11 of first line and count. Leading
  // numbers 99 and -5 lie outside 0 .. 3 and are refused at once. A leading -1 equals the "no
  // number" result, so that record is passed over and the load fails later because mixture 1 is
  // missing. A second 0-f likewise leaves slot 1 empty.
  const Case cases[] = {
      {Mixtures("12345\n", names4(), 4), {"NON-FATAL ERROR: MixtRes :: MixtReadMixtures: error reading mixture magic number "}},
      {Mixtures("x\n", names4(), 4), {"NON-FATAL ERROR: MixtRes :: MixtReadMixtures: error reading mixture magic number "}},
      {Mixtures("13300499\n", names4(), 4),
       {"NON-FATAL ERROR: MixtRes :: MixtReadMixtures: mixture file " + cd + " (type 13300499) holds no mixtures to read"}},
      {Mixtures("131767\n", names4(), 1000),
       {where + "error reading number of mixtures: expected 4 got 1000",
        where + cd + ": 1000 mixture records don't fit the " + std::to_string(good.size() - 11) + " bytes left"}},
      {Mixtures("131767\n", {"0-f", "99-f", "2-f", "3-f"}, 4), {where + cd + ": mixture 99-f is numbered outside 0 .. 3"}},
      {Mixtures("131767\n", {"0-f", "1-f", "-5-f", "3-f"}, 4), {where + cd + ": mixture -5-f is numbered outside 0 .. 3"}},
      {Mixtures("131767\n", {"0-f", "-1-f", "2-f", "3-f"}, 4),
       {"NON-FATAL ERROR: MixtRes :: MixtReadMixtures: mixture 1 is needed but not in " + cd}},
      {Mixtures("131767\n", {"0-f", "one-f", "2-f", "3-f"}, 4),
       {"NON-FATAL ERROR: MixtRes :: MixtGetIndexFromName: Couldn't get mixt_index from name",
        "NON-FATAL ERROR: MixtRes :: MixtReadMixtures: mixture 1 is needed but not in " + cd}},
      {Mixtures("131767\n", {"0-f", "0-f", "2-f", "3-f"}, 4),
       {"NON-FATAL ERROR: MixtRes :: MixtReadMixtures: mixture 1 is needed but not in " + cd}},
      {truncated, {where + cd + ": mixture 3-frame_single_feature is cut short"}},
  };
  for (const Case &c : cases) {
    WriteBytesFile(cd, c.bytes);
    ResourcePool pool;
    Feature features;
    SetFeatures(&features);
    MixtRes *mixtures = nullptr;
    OutputCapture capture;
    EXPECT_FALSE(LoadAll(&pool, &features, nullptr, &mixtures));
    capture.Stop();
    // A refused load must leave the caller's pointer null, so that no partly filled resource gets
    // used.
    EXPECT_EQ(mixtures, nullptr);
    std::vector<std::string> errors;
    for (const std::string &line : MessageLines(capture))
      if (line.rfind("NON-FATAL", 0) == 0) errors.push_back(line);
    EXPECT_EQ(errors, c.messages);
    // Mended, the same pool loads it.
    WriteBytesFile(cd, good);
    OutputCapture again;
    // The pool is deliberately the one that has just seen the failure; a new pool would not show
    // whether the failed entry blocks later loads.
    EXPECT_TRUE(LoadAll(&pool, &features, nullptr, &mixtures));
    again.Stop();
    ASSERT_NE(mixtures, nullptr);
    EXPECT_EQ(mixtures->num_held, 3);
  }
  std::filesystem::remove(cd);
  ResourcePool pool;
  Feature features;
  OutputCapture capture;
  EXPECT_FALSE(LoadAll(&pool, &features));
  capture.Stop();
  // The missing mixtures file gives the last message, so nothing was reported for the weights
  // after it.
  EXPECT_EQ(MessageLines(capture).back(), "NON-FATAL ERROR: MixtRes :: MixtReadMixtures: unable to open mixture file " + cd);
}

TEST_F(ModelResources, WeightFileRefusals) {
  const std::string mw_file = Base() + ".mw";
  const std::string where = "NON-FATAL ERROR: DistRes :: MixtReadDists: ";
  const std::vector<mw::WeightFeature> feature = {{"frame_single_feature", 2}};
  std::vector<mw::WeightedDistribution> bad_mixture = Records();
  // The package has mixture slots 0 to 3, so 7 is beyond the end; the -1 further down tests the
  // other bound.
  bad_mixture[2].mixture = 7;
  std::vector<mw::WeightedDistribution> not_needed_mixture = Records();
  // Mixture 3 is a valid number, but its slot is empty because the inventory does not need it. A
  // range check alone would let it through and leave the distribution with a null mixture.
  not_needed_mixture[0].mixture = 3;
  std::vector<mw::WeightedDistribution> negative_mixture = Records();
  negative_mixture[6].mixture = -1;
  Bytes short_weights = Weights(feature, Records());
  // One byte less is enough to cut the last weight of the last record, --0, while the records
  // before it stay complete.
  short_weights.resize(short_weights.size() - 1);
  Bytes old = Weights(feature, Records());
  // The magic number is stored high byte first, so index 3 is its lowest byte: 0x622e is 25134.
  // Changing index 2 below gives a number that is not recognised as either format.
  old[3] = 0x2e;  // 25134
  Bytes foreign = Weights(feature, Records());
  foreign[2] = 0x30;
  std::vector<mw::WeightedDistribution> six = Records();
  // Drops --0, number 6. As with the mixtures, the differing count is reported but does not end
  // the load; the refusal comes when a needed distribution turns out to be absent.
  six.pop_back();
  Bytes fewer = Weights(feature, six);
  struct Case {
    Bytes bytes;
    int method_size;
    std::vector<std::string> messages;
  };
  // The last two cases set the file's feature header against the method's. A method feature for
  // which the file has no weights is refused, and so is a file feature that declares more weights
  // than the method allows, 3 against 2. In both, Feature reports the mismatch first and the
  // loader then refuses the file by name.
  const Case cases[] = {
      {old, 2, {where + mw_file + " is an old-style mixture-weights file without mixture indices; convert it to the new format"}},
      {foreign, 2, {where + "Bad magic number in mixture weights file."}},
      {fewer, 2, {where + "reading number of distributions", where + "distribution 6 is needed but not in " + mw_file}},
      {Weights(feature, bad_mixture), 2, {where + mw_file + ": distribution aa-2 uses mixture 7, which is not loaded"}},
      {Weights(feature, not_needed_mixture), 2, {where + mw_file + ": distribution aa-0 uses mixture 3, which is not loaded"}},
      {Weights(feature, negative_mixture), 2, {where + mw_file + ": distribution --0 uses mixture -1, which is not loaded"}},
      {short_weights, 2, {"NON-FATAL ERROR: DistRes :: MixtReadWeights: Could not read mixt. weights for --0"}},
      {Weights({{"other_feature", 2}}, Records()), 2,
       {"NON-FATAL ERROR: Feature :: MwSetFeatureSize: mapping not set for feature 0",
        where + mw_file + " gives no weights for feature frame_single_feature"}},
      {Weights({{"frame_single_feature", 3}}, Records()), 2,
       {"NON-FATAL ERROR: Feature :: MwSetFeatureSize: inconsistent size for feature 0 (new 3 != old 2)",
        where + mw_file + ": feature 0 has 3 weights, more than the 2 of feature frame_single_feature"}},
  };
  for (const Case &c : cases) {
    WriteBytesFile(mw_file, c.bytes);
    ResourcePool pool;
    Feature features;
    SetFeatures(&features, c.method_size);
    DistRes *distributions = nullptr;
    OutputCapture capture;
    EXPECT_FALSE(LoadAll(&pool, &features, nullptr, nullptr, &distributions));
    capture.Stop();
    // As with the mixtures, failure must leave the caller's pointer null, even when the bad record
    // is the last one and six good ones came before it.
    EXPECT_EQ(distributions, nullptr);
    std::vector<std::string> errors;
    for (const std::string &line : MessageLines(capture))
      if (line.rfind("NON-FATAL", 0) == 0) errors.push_back(line);
    EXPECT_EQ(errors, c.messages);
  }
  std::filesystem::remove(mw_file);
  ResourcePool pool;
  Feature features;
  SetFeatures(&features);
  OutputCapture capture;
  EXPECT_FALSE(LoadAll(&pool, &features));
  capture.Stop();
  EXPECT_EQ(MessageLines(capture).back(), where + "Mixture-weights file " + mw_file + " does not exist");
}

TEST_F(ModelResources, AMixtureLargerThanItsWeightsIsRefused) {
  std::vector<mw::WeightedDistribution> records = Records();
  // Keeps just the first weight of each record while the mixtures on disk still have two
  // Gaussians, which would leave the second Gaussian without a weight.
  for (auto &r : records) r.weights = {{r.weights[0][0]}};
  WriteBytesFile(Base() + ".mw", Weights({{"frame_single_feature", 1}}, records));
  ResourcePool pool;
  Feature features;
  // The method's size is lowered to 1 to agree with the file header. Otherwise the sizes would
  // already differ there, and the check of mixture against weights would not be what is tested.
  SetFeatures(&features, 1);
  OutputCapture capture;
  EXPECT_FALSE(LoadAll(&pool, &features));
  capture.Stop();
  EXPECT_EQ(MessageLines(capture).back(), "NON-FATAL ERROR: DistRes :: MixtReadDists: " + Base() +
                                              ".mw: mixture 0 of distribution aa-0 has 2 Gaussians, more than its 1 "
                                              "weights");
}

TEST_F(ModelResources, ASecondFileFeatureWithoutAMethodFeatureIsSkipped) {
  std::vector<mw::WeightedDistribution> records = Records();
  // The unused feature's three bytes go in front of the real weights, so the loader has to step
  // over exactly 3 bytes in each record. If it did not, iy-2 would come out with 9s instead of
  // {200, 100}.
  for (auto &r : records) r.weights.insert(r.weights.begin(), std::vector<std::uint8_t>{9, 9, 9});
  WriteBytesFile(Base() + ".mw", Weights({{"unused_feature", 3}, {"frame_single_feature", 2}}, records));
  ResourcePool pool;
  Feature features;
  SetFeatures(&features);
  DistRes *distributions = nullptr;
  OutputCapture capture;
  ASSERT_TRUE(LoadAll(&pool, &features, nullptr, nullptr, &distributions));
  capture.Stop();
  EXPECT_EQ(MessageLines(capture).back(),
            "INFO: DistRes :: MixtReadDists: number of distributions need = 7, found = 0, read = 7");
  const Distribution *d = distributions->Find("iy-2");
  EXPECT_EQ((std::vector<int>{d->weights[0][0], d->weights[0][1]}), (std::vector<int>{200, 100}));
  // File feature 0 has no method feature and maps to -1; file feature 1 maps to method feature 0.
  // The weights are therefore looked up under the method's index 0, not under the file's index 1.
  EXPECT_EQ(features.model_mapping[0], -1);
  EXPECT_EQ(features.model_mapping[1], 0);
}

TEST_F(ModelResources, MixturesReadWithQuantisationBins) {
  // Two bins with means 0 and 1, far enough apart that a Gaussian mean of exactly 1 has one clear
  // choice.
  GaussianBinsRes bins(2);
  bins.means[0] = 0.0f;
  bins.means[1] = 1.0f;
  bins.inverse_deviations[0] = 1.0f;
  bins.inverse_deviations[1] = 0.5f;
  PackageInventoryRes *inventory = PackageInventoryRead(Inventory().c_str());
  ASSERT_NE(inventory, nullptr);
  MixtRes res(4);
  OutputCapture capture;
  // Called directly, without a pool. The resource was built with 4 slots to match the count passed
  // here, and the null argument means that no clustering is used.
  ASSERT_TRUE(MixtReadMixtures(&res, (Base() + ".cd").c_str(), inventory->mixture_list.data(), 4, nullptr, &bins));
  capture.Stop();
  const CONT_DIST *g = res.mixtures[0]->mixture->gaussians[1];
  ASSERT_NE(g->codes, nullptr);
  EXPECT_EQ(g->codes[0], 1);  // mean 1 is bin 1
  delete inventory;
}

TEST_F(ModelResources, AnExistingResourceOfAnotherSizeIsRefused) {
  PackageInventoryRes *inventory = PackageInventoryRead(Inventory().c_str());
  ASSERT_NE(inventory, nullptr);
  // Three slots against the 4 asked for below. The mismatch must be refused before any record is
  // stored, which the held count of 0 confirms.
  MixtRes res(3);
  OutputCapture capture;
  EXPECT_FALSE(MixtReadMixtures(&res, (Base() + ".cd").c_str(), inventory->mixture_list.data(), 4, nullptr, nullptr));
  capture.Stop();
  EXPECT_EQ(capture.err(), "NON-FATAL ERROR: MixtRes :: MixtRes: inconsistent number of mixtures");
  EXPECT_EQ(res.num_held, 0);
  delete inventory;
}

TEST(MixtureNames, LeadingNumber) {
  struct Case {
    const char *name;
    int number;
  };
  // Leading spaces are skipped and a sign is accepted, so "-3-x" gives -3; reading stops at the
  // first character that is not part of the number.
  const Case cases[] = {{"0-frame_single_feature", 0}, {"12-x", 12}, {"  7x", 7}, {"-3-x", -3}};
  for (const Case &c : cases) EXPECT_EQ(MixtGetIndexFromName(c.name), c.number) << c.name;
  OutputCapture capture;
  // The failure result is -1, the same value that a name starting with "-1" would give; the
  // message is what tells the two apart.
  EXPECT_EQ(MixtGetIndexFromName("x-1"), -1);
  EXPECT_EQ(MixtGetIndexFromName(""), -1);
  capture.Stop();
  // The message has no line end of its own.
  EXPECT_EQ(capture.err(), "NON-FATAL ERROR: MixtRes :: MixtGetIndexFromName: Couldn't get mixt_index from name"
                           "NON-FATAL ERROR: MixtRes :: MixtGetIndexFromName: Couldn't get mixt_index from name");
}

TEST(ModelResourceTypes, GenericCreationIsRefused) {
  PackageInventoryRes *inventory = nullptr;
  MixtRes *mixtures = nullptr;
  DistRes *distributions = nullptr;
  ShortlistRes *shortlist = nullptr;
  GaussianBinsRes *bins = nullptr;
  PackageInventoryResType inventory_type(&inventory);
  MixtResType mixture_type(&mixtures);
  DistResType distribution_type(&distributions);
  ShortlistResType shortlist_type(&shortlist);
  GaussianBinsResType bins_type(&bins);
  OutputCapture capture;
  // The inventory type differs from the others: it prints the same complaint but returns 1 and
  // sets the pointer to an empty inventory, which the test has to delete.
  EXPECT_EQ(inventory_type.Create("x"), 1);
  EXPECT_EQ(mixture_type.Create("x"), 0);
  EXPECT_EQ(distribution_type.Create("x"), 0);
  EXPECT_EQ(shortlist_type.Create("x"), 0);
  EXPECT_EQ(bins_type.Create("x"), 0);
  // A clone must refuse in the same way as its original. It is called last, so its message is the
  // second MixtRes line and closes the expected text.
  std::unique_ptr<ResourceHolder<UniqueResource>> clone(mixture_type.Clone());
  EXPECT_EQ(clone->Create("x"), 0);
  capture.Stop();
  // The whole error stream is compared exactly, including the double space before ShortlistRes and
  // the spaces that follow some of the line ends.
  EXPECT_EQ(capture.err(),
            "NON-FATAL ERROR: PackageInventoryRes :: PackageInventoryRes: You don't want to call this function!\n"
            "NON-FATAL ERROR: MixtRes :: MixtRes: You don't want to call this function!\n"
            "NON-FATAL ERROR: DistRes :: DistRes: You don't want to call this function!\n"
            "NON-FATAL ERROR: ShortlistRes ::  ShortlistRes: You don't want to call this function!\n "
            "NON-FATAL ERROR: GaussianBinsRes :: GaussianBinsRes: You don't want to call this function!\n "
            "NON-FATAL ERROR: MixtRes :: MixtRes: You don't want to call this function!\n");
  ASSERT_NE(inventory, nullptr);
  EXPECT_EQ(inventory->NumNeededDistributions(), 0);
  // With no needed distributions even index 0 is out of range and gives -1.
  EXPECT_EQ(inventory->GetDistId(0), -1);
  EXPECT_EQ(mixtures, nullptr);
  delete inventory;
}

TEST(ModelResourceIdentifiers, NamesOfThePoolEntries) {
  // The kind of resource is part of the name, so resources made from the same path stay apart. The
  // mixtures and weights names also add the file ending to the shared base path.
  EXPECT_EQ(PackageInventoryIdentifier("/p/inv"), "PKIV-/p/inv");
  EXPECT_EQ(MixturesIdentifier("/p/genone"), "Mixt-/p/genone.cd");
  EXPECT_EQ(DistributionsIdentifier("/p/genone"), "Dist-/p/genone.mw");
  EXPECT_EQ(ShortlistIdentifier("/p/sl"), "SL-/p/sl");
}

}  // namespace

namespace {

// A shortlist of one leaf per mixture, as its pool resource: read once, then found and refilled.
TEST_F(ModelResources, ShortlistsArePoolResources) {
  // The line "leaf 0 2 0 1" is the one looked up below with 0 and 2: its two candidates are 0 and
  // 1, which just fill the two-element array.
  mw::Package package = ParsePackage(std::string(kPackage) +
                                     "shortlist models/sl 3 2 flat-VQ frame_vq vq none 2\n"
                                     "  leaf 0 0 0\n  leaf 0 1 1\n  leaf 0 2 0 1\n  leaf 1 0 1\n");
  Write(package);
  PackageInventoryRes *inventory = PackageInventoryRead(Inventory().c_str());
  ASSERT_NE(inventory, nullptr);
  ResourcePool pool;
  // Declared after the pool, so it is destroyed before the pool it works on.
  ResourcePoolClient client(&pool);
  const std::string file = dir_.File("models/sl");
  OutputCapture capture;
  ShortlistRes *first = LockShortlist(client, file.c_str(), inventory->mixture_list.data(), inventory->num_mixtures);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->shortlist, nullptr);
  unsigned char candidates[2];
  int count = 0;
  shortlist_get_charlist(first->shortlist, 0, 2, candidates, &count);
  EXPECT_EQ(count, 2);
  // The mixture that is not needed has no lists.
  EXPECT_EQ(first->shortlist->bitlists[3], nullptr);
  EXPECT_EQ(ReturnShortlist(client, first), RESOURCE_POOL_OK);
  // The first lock has been returned by now, so the equal pointer shows that the pool keeps a
  // shortlist after its last user has given it back.
  ShortlistRes *second = LockShortlist(client, file.c_str(), inventory->mixture_list.data(), inventory->num_mixtures);
  EXPECT_EQ(second, first);
  EXPECT_EQ(ReturnShortlist(client, second), RESOURCE_POOL_OK);
  std::filesystem::remove(file);
  // Unlike the shared inventory, a shortlist that is already in the pool still needs its file at
  // each lock, so removing the file makes the lock fail.
  EXPECT_EQ(LockShortlist(client, file.c_str(), inventory->mixture_list.data(), inventory->num_mixtures), nullptr);
  capture.Stop();
  delete inventory;
}

}  // namespace

namespace {

// With clustering, a component that two mixtures share is one Gaussian, read once and owned by the
// resource (the leak checker watches the teardown); a component without a unique number is refused.
TEST_F(ModelResources, ClusteredMixturesShareTheirGaussians) {
  PackageInventoryRes *inventory = PackageInventoryRead(Inventory().c_str());
  ASSERT_NE(inventory, nullptr);
  GaussianClusterMaps clusters;
  clusters.unique_count = 5;
  // One row per needed mixture and one number per Gaussian. Six components use five numbers,
  // because the first Gaussians of mixtures 0 and 1 are both number 0; unique_count has to cover
  // the highest number, 4.
  clusters.maps = {{0, 1}, {0, 2}, {3, 4}};
  {
    // The inner scope destroys this resource before the second load, so its teardown with shared
    // Gaussians runs while the cluster maps are unchanged.
    MixtRes res(4);
    OutputCapture capture;
    ASSERT_TRUE(MixtReadMixtures(&res, (Base() + ".cd").c_str(), inventory->mixture_list.data(), 4, &clusters, nullptr));
    capture.Stop();
    ASSERT_EQ(res.cluster_table_size, 5);
    const CONT_DIST *shared = res.mixtures[0]->mixture->gaussians[0];
    EXPECT_EQ(res.mixtures[1]->mixture->gaussians[0], shared);
    EXPECT_EQ(res.cluster_table[0], shared);
    // The first reading wins: mixture 1's own first Gaussian (mean 0.5) was skipped.
    EXPECT_EQ(shared->mean[0], 0.0f);
    // Skipping the shared component must not upset the reading position: the second Gaussian of
    // mixture 1 still gets its own mean, 2.
    EXPECT_EQ(res.mixtures[1]->mixture->gaussians[1]->mean[0], 2.0f);
    // The mixtures don't own their Gaussians; the resource's cluster table does. If mixtures 0 and
    // 1 each freed theirs, Gaussian 0 would be freed twice.
    EXPECT_EQ(res.mixtures[2]->mixture->owns_gaussians, 0);
  }
  // Mixture 1 has two Gaussians but its row now has a single number, so the second has no place in
  // the table and the mixture can't be read.
  clusters.maps = {{0, 1}, {0}, {3, 4}};
  MixtRes res(4);
  OutputCapture capture;
  EXPECT_FALSE(MixtReadMixtures(&res, (Base() + ".cd").c_str(), inventory->mixture_list.data(), 4, &clusters, nullptr));
  capture.Stop();
  EXPECT_EQ(MessageLines(capture).back(),
            "NON-FATAL ERROR: MixtRes :: MixtReadMixturesV2: " + Base() + ".cd: couldn't read mixture 1-frame_single_feature");
  delete inventory;
}

}  // namespace
