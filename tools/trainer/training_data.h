#pragma once
// The training material: a corpus list with its audio, the pronunciation dictionary, and the
// features of each utterance computed by the library's own front end.

#include <map>
#include <string>
#include <vector>

struct VoxiraConfig;

namespace trainer {

inline constexpr int kDimension = 39;  // the single feature: cepstra, deltas, delta-deltas
inline constexpr const char *kFeature = "frame_single_feature";

struct Utterance {
  std::string name;
  std::vector<std::string> words;
  std::vector<float> frames;  // frame-major, kDimension values a frame
  int frame_count() const { return static_cast<int>(frames.size()) / kDimension; }
  const float *frame(int t) const { return frames.data() + static_cast<std::size_t>(t) * kDimension; }
};

// word -> phones, from the lexicon's text form "word phone phone ..." (first pronunciation kept).
bool ReadDictionary(const std::string &path, std::map<std::string, std::vector<std::string>> *dictionary,
                    std::string *error);

// Adds the words of corpus_dir/dictionary.txt, when the corpus has one (its own tokens, the
// prompts of recorded speech, say), to the dictionary. A word already there with other phones is
// an error.
bool ReadCorpusDictionary(const std::string &corpus_dir, std::map<std::string, std::vector<std::string>> *dictionary,
                          std::string *error);

// Reads "<name>\t<words>[\t<note>]" lines of list.txt under corpus_dir; the audio is
// corpus_dir/<rate>/<name>.wav.
bool ReadCorpusList(const std::string &corpus_dir, std::vector<Utterance> *utterances, std::string *error);

// The samples of corpus_dir/<rate>/<name>.wav, which must be at that rate.
bool ReadSamples(const std::string &corpus_dir, int rate, const std::string &name, std::vector<short> *samples,
                 std::string *error);

// The front-end settings of a package at this rate whose data files are in data_dir.
std::vector<std::pair<std::string, std::string>> FrontEndSettings(int rate, const std::string &data_dir);

// Fills each utterance's frames from corpus_dir/<rate>/<name>.wav through the front end that the
// configuration describes; an utterance whose audio is not at the rate is an error.
bool ComputeFeatures(VoxiraConfig *config, const std::string &corpus_dir, int rate,
                     std::vector<Utterance> *utterances, std::string *error);

}  // namespace trainer
