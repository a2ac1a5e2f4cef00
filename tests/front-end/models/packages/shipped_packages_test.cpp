// The shipped packages (packages/digits-16k and packages/digits-8k): each loads through the
// configuration and the resource pool, every phone of the dictionary has a three-state model and
// a distribution for each state, and the scorer scores the frames of a word synthesised in a
// training voice: the padding silence best with the pause model, and at least two thirds of the
// speech frames with the word's phones.

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "audio/waveform_io.h"
#include "front-end/features/front_end.h"
#include "front-end/scoring/obs_mixt.h"
#include "front-end/models/phonetic_models.h"
#include "support/config_ptr.h"
#include "support/package_scorer.h"
#include "support/temp_dir.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"

namespace {

// The trailing slash matters, because file and package names are appended directly.
const std::string kPackages = std::string(MIVRA_TEST_DATA_DIR) + "/../../packages/";

// Phones are appended under their word, so a word listed on two lines would get both
// pronunciations run together in one vector. A blank line, or a word with no phones, adds no
// entry. If the file can't be opened the map stays empty.
std::map<std::string, std::vector<std::string>> ReadDictionary() {
  std::map<std::string, std::vector<std::string>> words;
  std::ifstream in(kPackages + "dictionary.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string word, phone;
    fields >> word;
    while (fields >> phone) words[word].push_back(phone);
  }
  return words;
}

// A word spoken by espeak-ng, padded with 0.3 s of silence at each end and resampled by sox.
std::vector<short> Synthesise(const mivra_test::TempDir &dir, const std::string &word, int rate) {
  const std::string raw = dir.File("raw.wav"), out = dir.File("word.wav");
  // With -R and -D sox neither varies its random numbers between runs nor dithers, so the same
  // speech gives the same samples. The && lets a failure of either program reach the exit status.
  const std::string command = "espeak-ng -v en-us -w '" + raw + "' " + word + " && sox -R -D '" + raw + "' -r " +
                              std::to_string(rate) + " -c 1 -b 16 '" + out + "' pad 0.3 0.3";
  if (std::system(command.c_str()) != 0) return {};
  int got = 0, count = 0, channels = 0;
  short *samples = ReadLinearWaveformFile(out.c_str(), &got, &count, &channels);
  std::vector<short> result;
  // A file at another rate is treated like a failed read and gives an empty vector. The samples
  // are copied before the buffer is freed, and freeing a null pointer is harmless.
  if (samples != nullptr && got == rate) result.assign(samples, samples + count);
  std::free(samples);
  return result;
}

// The rate serves twice: as the value the configuration must report and as the rate of the
// synthesised audio.
struct Shipped {
  const char *name;
  int rate;
};

TEST(ShippedPackages, LoadAndScoreASynthesisedWord) {
  const auto dictionary = ReadDictionary();
  // Checked first because at("seven") below would throw if the word were absent.
  ASSERT_EQ(dictionary.count("seven"), 1u);
  // The pause is added by hand so that it is checked like the other phones and competes with them
  // in the scoring.
  std::set<std::string> phones = {"-"};
  for (const auto &[word, pron] : dictionary) phones.insert(pron.begin(), pron.end());
  const std::set<std::string> word_phones(dictionary.at("seven").begin(), dictionary.at("seven").end());
  mivra_test::TempDir dir;
  for (const Shipped &p : {Shipped{"digits-16k", 16000}, Shipped{"digits-8k", 8000}}) {
    SCOPED_TRACE(p.name);
    int status = 0;
    disable_info_messages();
    mivra_test::ConfigPtr config(VoxiraConfigBuild((kPackages + p.name).c_str(), &status));
    ASSERT_NE(config, nullptr) << status;
    int rate = 0;
    ASSERT_EQ(VoxiraConfigGetIntParameter(config.get(), "rec.SamplingRate", &rate), 0);
    EXPECT_EQ(rate, p.rate);
    char models_file[1024];
    ASSERT_EQ(VoxiraConfigGetStringParameter(config.get(), "rec.pass1.pp.Models", models_file, sizeof models_file), 0);
    mivra_test::PackageScorer package;
    // The result is kept in a variable so that messages are back on before the assertion can leave
    // the test.
    const bool built = mivra_test::BuildPackageScorer(config.get(), &package);
    enable_info_messages();
    ASSERT_TRUE(built);
    ObsBase *scorer = package.scorer.get();
    Vocabulary *models = package.models;
    ASSERT_NE(scorer->front_end, nullptr);
    ASSERT_NE(models, nullptr);

    // Every phone's model: three states, left to right.
    PhoneticModelsSetup setup;
    setup.models_file = models_file;
    setup.inventory = models;
    disable_info_messages();
    ASSERT_EQ(InitializePhoneticModels(&package.client, &setup, 0), 1);
    enable_info_messages();
    PhoneticModelRes *phonetic = find_phonetic_model_res(&package.client, &setup);
    ASSERT_NE(phonetic, nullptr);
    for (const std::string &phone : phones) {
      const PHONETIC_MODEL *m = lookup_phonetic_model(phone.c_str(), phonetic);
      ASSERT_NE(m, nullptr) << phone;
      EXPECT_EQ(PhoneticModelGetNumStates(m), 3) << phone;
      EXPECT_EQ(m->num_trans, 5) << phone;
      // A transition may stay in its state or move forward, but not go back.
      for (int i = 0; i < m->num_trans; ++i) EXPECT_LE(m->trans_from[i], m->trans_to[i]) << phone;
    }
    // Hands back what the find call above obtained. The scoring below takes its distributions from
    // the scorer, so it no longer needs this resource.
    EXPECT_EQ(return_phonetic_model_res(&package.client, phonetic), RESOURCE_POOL_OK);

    std::vector<std::pair<std::string, const ObsDistribution *>> states;
    for (const std::string &phone : phones)
      for (int s = 0; s < 3; ++s) {
        // States count from 0, so the pause gives "--0", "--1" and "--2".
        const std::string name = phone + "-" + std::to_string(s);
        const ObsDistribution *d = scorer->ObsFindDist(name.c_str());
        ASSERT_NE(d, nullptr) << name;
        states.emplace_back(phone, d);
      }

    const std::vector<short> samples = Synthesise(dir, "seven", p.rate);
    // The padding alone is 0.6 s, 9600 samples at 16000 Hz against a limit of 8000, so this
    // catches an empty result rather than a word that came out silent.
    ASSERT_GT(samples.size(), static_cast<std::size_t>(p.rate / 2)) << "espeak-ng and sox are needed";
    scorer->InitSentence();
    ASSERT_EQ(scorer->front_end->add_samples(static_cast<int>(samples.size()), samples.data()), 1);
    // All the audio is in and its end is marked before any frame is read, so the loop below can
    // run until a null frame.
    scorer->front_end->set_end_of_data();
    std::vector<std::string> best;
    for (int t = 0; scorer->front_end->get_frame(scorer->feature_indices[0], t) != nullptr; ++t) {
      scorer->InitFrame(t);
      ScaledLogProb top = INT_MIN;
      std::string phone;
      for (const auto &[name, d] : states) {
        const ScaledLogProb score = scorer->ObsScore(d, t);
        // The comparison is strict, so on a tie the earlier entry of the list wins. Here name is
        // the phone, not the distribution's full name, so any of a phone's three states can win
        // the frame for it.
        if (score > top) top = score, phone = name;
      }
      scorer->EndFrame();
      best.push_back(phone);
    }
    // 10 ms frames: the first 0.2 s lie well inside the leading silence, and so do the last.
    ASSERT_GT(best.size(), 60u);
    for (int t : {0, 5, 10, 19}) EXPECT_EQ(best[t], "-") << t;
    EXPECT_EQ(best[best.size() - 10], "-");
    int speech = 0, in_word = 0;
    for (const std::string &phone : best)
      if (phone != "-") ++speech, in_word += word_phones.count(phone) > 0 ? 1 : 0;
    // Without a minimum, a result that was all pause would pass the next check as 0 >= 0.
    EXPECT_GT(speech, 20);
    // Two thirds is tested in whole numbers to avoid rounding: 21 speech frames need 14 in the
    // word, since 3 * 14 = 2 * 21.
    EXPECT_GE(3 * in_word, 2 * speech) << in_word << " of " << speech << " speech frames";
  }
}

}  // namespace
