/*
 * Turns a corpus directory into utterances with feature frames ready for training. The text
 * readers come first: they gather words with their phones, then utterance names with their
 * transcripts. ComputeFeatures then uses each name to find the audio, passes the samples through a
 * front end and stores the resulting frames in the utterance. Failures return false with a message
 * in *error, which stays untouched on success, and whatever was added to the outputs before a
 * failure remains there.
 */
#include "training_data.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "audio/waveform_io.h"
#include "front-end/features/front_end.h"
#include "front-end/features/front_end_factory.h"
#include "utilities/config.h"
#include "utilities/resource_pool.h"

namespace trainer {

bool ReadDictionary(const std::string &path, std::map<std::string, std::vector<std::string>> *dictionary,
                    std::string *error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string word, phone;
    // Blank lines yield no word and are skipped, as is a line whose first word starts with '#', so
    // no dictionary word can begin with that character.
    if (!(fields >> word) || word[0] == '#') continue;
    std::vector<std::string> phones;
    while (fields >> phone) phones.push_back(phone);
    if (phones.empty()) {
      *error = path + ": no phones for " + word;
      return false;
    }
    // emplace leaves an existing entry alone, so a word the caller already had in the map keeps
    // its phones too.
    dictionary->emplace(word, phones);
  }
  return true;
}

bool ReadCorpusDictionary(const std::string &corpus_dir, std::map<std::string, std::vector<std::string>> *dictionary,
                          std::string *error) {
  const std::string path = corpus_dir + "/dictionary.txt";
  if (!std::filesystem::exists(path)) return true;
  // Reading into a separate map keeps a conflict visible: read straight into *dictionary, a word
  // with different phones would be dropped silently. It also leaves *dictionary unchanged when the
  // file cannot be parsed.
  std::map<std::string, std::vector<std::string>> words;
  if (!ReadDictionary(path, &words, error)) return false;
  for (auto &[word, phones] : words) {
    const auto [at, added] = dictionary->emplace(word, phones);
    if (!added && at->second != phones) {
      *error = path + ": " + word + " has other phones than in the dictionary";
      return false;
    }
  }
  return true;
}

bool ReadCorpusList(const std::string &corpus_dir, std::vector<Utterance> *utterances, std::string *error) {
  const std::string path = corpus_dir + "/list.txt";
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    Utterance u;
    u.name = line.substr(0, tab);
    // Without a second tab, find gives npos and the count stays huge, which substr cuts at the
    // line's end. For "a\tone two\tnote" the tabs are at 1 and 9, so 9 - 1 - 1 = 7 characters,
    // "one two", are taken.
    std::istringstream words(line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1));
    std::string word;
    while (words >> word) u.words.push_back(word);
    utterances->push_back(std::move(u));
  }
  return true;
}

bool ReadSamples(const std::string &corpus_dir, int rate, const std::string &name, std::vector<short> *samples,
                 std::string *error) {
  const std::string path = corpus_dir + "/" + std::to_string(rate) + "/" + name + ".wav";
  int got_rate = 0, count = 0, channels = 0;
  // The reader's buffer is owned here and released with free on every return path.
  std::unique_ptr<int16_t, decltype(&std::free)> read(ReadLinearWaveformFile(path.c_str(), &got_rate, &count, &channels),
                                                      &std::free);
  if (read == nullptr || got_rate != rate) {
    *error = "cannot read " + path + (read != nullptr ? " at " + std::to_string(rate) + " Hz" : "");
    return false;
  }
  samples->assign(read.get(), read.get() + count);
  return true;
}

std::vector<std::pair<std::string, std::string>> FrontEndSettings(int rate, const std::string &data_dir) {
  // 10 ms frames at either rate; the FFT covers a window of 32 ms.
  const int fft = rate >= 16000 ? 512 : 256;
  // At 16000 Hz this gives 512-sample windows advancing by 160, at 8000 Hz 256 advancing by 80.
  // Any rate below 16000 takes 256, so the 32 ms hold only for those two rates.
  return {{"rec.SamplingRate", std::to_string(rate)},
          {"fe.WindowFilename", data_dir + "/window.txt"},
          {"fe.FilterbankEnergyIntegrationFilename", data_dir + "/filterbank.txt"},
          {"fe.MelCepstraCosineTransformFilename", data_dir + "/transform.txt"},
          {"fe.FftSize", std::to_string(fft)},
          {"fe.WindowSize", std::to_string(fft)},
          {"fe.FrameAdvanceNumSamples", std::to_string(rate / 100)},
          {"fe.Preemphasis", "-0.97"},
          {"fe.DeltaCepstrumFrameDifference", "2"},
          {"fe.DeltaDeltaCepstrumFrameDifference", "2"},
          {"fe.RastaFilt", "FALSE"},
          {"fe.la.Cep", "TRUE"},
          {"fe.la.C0", "TRUE"}};
}

bool ComputeFeatures(VoxiraConfig *config, const std::string &corpus_dir, int rate,
                     std::vector<Utterance> *utterances, std::string *error) {
  ResourcePool pool;
  std::vector<short> samples;
  for (Utterance &u : *utterances) {
    if (!ReadSamples(corpus_dir, rate, u.name, &samples, error)) return false;
    // Each utterance gets a new front end, so its frames count from 0 again; the pool is declared
    // outside the loop and outlives them all.
    std::unique_ptr<FrontEnd> front_end(FrontEndCreate(config, &pool, "trainer"));
    if (front_end == nullptr) {
      *error = "the front end cannot be built";
      return false;
    }
    const int index = front_end->get_feature_index(kFeature, 1, 0);
    // The copy below takes kDimension floats from each frame pointer, and Utterance::frame_count
    // divides by the same number, so another length must stop here.
    if (index < 0 || front_end->length(index) != kDimension) {
      *error = std::string("the front end has no ") + kFeature + " of " + std::to_string(kDimension) + " values";
      return false;
    }
    front_end->add_samples(static_cast<int>(samples.size()), samples.data());
    // All samples are in and the end is marked before the first frame is requested, so a null
    // frame below is taken as the end of the utterance.
    front_end->set_end_of_data();
    u.frames.clear();
    for (int t = 0;; ++t) {
      const float *v = front_end->get_frame(index, t);
      if (v == nullptr) break;
      u.frames.insert(u.frames.end(), v, v + kDimension);
    }
  }
  return true;
}

}  // namespace trainer
