// A seeded run of damaged packages: each model file in turn is cut, bit-flipped, given extreme
// fields or numbers, or padded, and the whole package is loaded into a fresh pool. Loads refuse or
// succeed and never touch memory outside what they own (the sanitizers watch); a load that
// succeeds is whole.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "front-end/models/model_fixtures.h"
#include "front-end/models/phonetic_models.h"
#include "lexicon/dictionary/vocabulary.h"
#include "resources_fixture.h"
#include "utilities/hash_table.h"
#include "utilities/messages.h"

namespace {

using model_test::Bytes;
using namespace resources_test;

Bytes mutate(const Bytes &input, std::mt19937 &rng) {
  Bytes b = input;
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
  switch (rng() % 6) {
    case 0:  // cut
      b.resize(pick(b.size() + 1));
      break;
    case 1:  // flipped bits
      for (int i = 0, n = 1 + static_cast<int>(rng() % 8); i < n && !b.empty(); ++i) b[pick(b.size())] ^= 1u << (rng() % 8);
      break;
    case 2: {  // an extreme 32-bit field
      if (b.size() < 4) break;
      static const std::uint32_t kExtremes[] = {0x7fffffffu, 0x80000000u, 0xffffffffu, 0u, 1000000u, 0xfffffffeu};
      const std::uint32_t v = kExtremes[rng() % 6];
      const std::size_t at = pick(b.size() - 3);
      for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
      break;
    }
    case 3: {  // an extreme number in text
      static const char *const kNumbers[] = {"2147483647", "-2147483648", "99999999999", "-1", "0", "300"};
      std::size_t at = pick(b.size());
      while (at < b.size() && !(b[at] >= '0' && b[at] <= '9')) ++at;
      std::size_t end = at;
      while (end < b.size() && b[end] >= '0' && b[end] <= '9') ++end;
      const std::string n = kNumbers[rng() % 6];
      b.erase(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(end));
      b.insert(b.begin() + static_cast<long>(at), n.begin(), n.end());
      break;
    }
    case 4: {  // random bytes inserted
      const std::size_t at = pick(b.size() + 1);
      Bytes extra(1 + rng() % 16);
      for (auto &x : extra) x = static_cast<std::uint8_t>(rng());
      b.insert(b.begin() + static_cast<long>(at), extra.begin(), extra.end());
      break;
    }
    default:  // a slice dropped
      if (!b.empty()) {
        const std::size_t at = pick(b.size());
        b.erase(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(std::min(b.size(), at + 1 + rng() % 12)));
      }
  }
  return b;
}

// What a successful load promises the scorer: every needed distribution is there with weights and
// a held mixture no larger than them, and every model of the inventory is there and fits.
void expect_whole(const PackageInventoryRes &inventory, const MixtRes &mixtures, DistRes *distributions) {
  for (int m = 0; m < inventory.num_mixtures; ++m)
    if (inventory.mixture_list[static_cast<std::size_t>(m)] != -1) {
      ASSERT_NE(mixtures.mixtures[m], nullptr) << m;
    }
  ASSERT_LE(distributions->distributions->count, inventory.NumNeededDistributions());
  for (int s = 0; s < distributions->distributions->size; ++s) {
    if (distributions->distributions->keys[s] == nullptr) continue;
    const Distribution *d = distributions->Find(distributions->distributions->keys[s]);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->mixtures[0], nullptr);
    ASSERT_NE(d->weights[0], nullptr);
    ASSERT_LE(d->mixtures[0]->mixture->m, d->sizes[0]);
  }
}

class PackageCorruption : public PackageTest {};

TEST_F(PackageCorruption, DamagedFilesNeverCrashALoad) {
  const mw::Package package = ParsePackage();
  Write(package);
  const std::vector<std::string> files = {Inventory(), Inventory() + ".dist", Inventory() + ".mixt",
                                          Base() + ".cd", Base() + ".mw", Models()};
  std::vector<Bytes> originals;
  for (const std::string &f : files) originals.push_back(model_test::FromText(mivra_test::ReadFile(f)));
  set_message_level(0);
  std::mt19937 rng(0x5eed2026u);
  int loaded = 0;
  int refused = 0;
  constexpr int kIterations = 300;
  for (std::size_t f = 0; f < files.size(); ++f) {
    for (int i = 0; i < kIterations; ++i) {
      for (std::size_t g = 0; g < files.size(); ++g) model_test::WriteBytesFile(files[g], originals[g]);
      model_test::WriteBytesFile(files[f], mutate(originals[f], rng));
      SCOPED_TRACE(files[f] + " iteration " + std::to_string(i));
      ResourcePool pool;
      Feature features;
      SetFeatures(&features);
      PackageInventoryRes *inventory = nullptr;
      MixtRes *mixtures = nullptr;
      DistRes *distributions = nullptr;
      const bool ok = LoadAll(&pool, &features, &inventory, &mixtures, &distributions);
      if (ok) expect_whole(*inventory, *mixtures, distributions);
      bool models_ok = false;
      if (inventory != nullptr) {
        ResourcePoolClient client(&pool);
        PhoneticModelsSetup setup;
        const std::string models = Models();
        setup.models_file = models.c_str();
        setup.inventory = inventory->models;
        models_ok = InitializePhoneticModels(&client, &setup, 0) == 1;
        if (models_ok) {
          PhoneticModelRes *res = find_phonetic_model_res(&client, &setup);
          ASSERT_NE(res, nullptr);
          char word[kVocabularyMaxWordLength];
          for (int w = 0; VocabularyGetWordN(inventory->models, w, word); ++w) {
            const PHONETIC_MODEL *pm = lookup_phonetic_model(word, res);
            if (pm == nullptr) continue;  // an inventory word the file lacks
            ASSERT_LE(pm->num_states, kPhoneticModelMaxStates);
            for (int t = 0; t < pm->num_trans; ++t) {
              ASSERT_LT(pm->trans_from[t], pm->num_states);
              ASSERT_LE(pm->trans_to[t], pm->num_states);
            }
          }
          return_phonetic_model_res(&client, res);
        }
      }
      (ok && models_ok ? loaded : refused) += 1;
    }
  }
  set_message_level(4);
  // The run exercised both outcomes.
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
