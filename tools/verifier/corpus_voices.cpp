/*
 * Splits voice tags shaped like engine:name+variant, decides from the parts which voices are
 * claimants or reserved, and turns the corpus list into utterance records. The reader takes gender
 * and channel from the third field of each line through the same splitting helpers, so changing a
 * helper alters both the voice sets and the labels.
 */
#include "corpus_voices.h"

#include <fstream>
#include <sstream>

namespace cohort_tool {

namespace {

std::string Variant(const std::string &voice) {
  // For "espeak:en-us+f5" this gives "f5".
  const std::size_t plus = voice.find('+');
  return plus == std::string::npos ? std::string() : voice.substr(plus + 1);
}

// Without a colon, find returns npos and the whole string counts as the engine.
std::string Engine(const std::string &voice) { return voice.substr(0, voice.find(':')); }

std::string Name(const std::string &voice) {
  const std::size_t colon = voice.find(':');
  const std::string rest = colon == std::string::npos ? voice : voice.substr(colon + 1);
  return rest.substr(0, rest.find('+'));
}

char Gender(const std::string &voice) {
  if (Engine(voice) == "flite") return Name(voice) == "slt" ? 'F' : 'M';
  // A voice without a variant counts as male.
  return Variant(voice).rfind('f', 0) == 0 ? 'F' : 'M';
}

}  // namespace

bool IsClaimantVoice(const std::string &voice) {
  if (Engine(voice) == "flite") return Name(voice) == "kal" || Name(voice) == "slt";
  const std::string variant = Variant(voice);
  return Engine(voice) == "espeak" && (variant == "m7" || variant == "f5");
}

bool IsReservedVoice(const std::string &voice) {
  if (Engine(voice) == "flite") return Name(voice) == "awb" || Name(voice) == "rms";
  // The variant is tested whatever the engine.
  const std::string variant = Variant(voice);
  return Name(voice) == "en-gb-x-rp" || variant == "m3" || variant == "f3";
}

bool ReadCorpusVoices(const std::string &corpus_dir, std::vector<CorpusUtterance> *utterances, std::string *error) {
  std::ifstream in(corpus_dir + "/list.txt");
  if (!in) {
    *error = "cannot read " + corpus_dir + "/list.txt";
    return false;
  }
  // Records are appended as lines are read, so a failure leaves the earlier ones in the vector; a
  // blank line is such a failure.
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string name, words, tag;
    if (!std::getline(fields, name, '\t') || !std::getline(fields, words, '\t') || !std::getline(fields, tag)) {
      *error = "a line of list.txt has no voice: " + line;
      return false;
    }
    CorpusUtterance u;
    u.name = name;
    u.voice = tag.substr(0, tag.find(' '));
    u.gender = Gender(u.voice);
    u.channel = tag.find(" snr ") != std::string::npos ? 2 : 1;
    utterances->push_back(u);
  }
  return true;
}

}  // namespace cohort_tool
