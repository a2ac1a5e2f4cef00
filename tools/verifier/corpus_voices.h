#pragma once
// The voices of a synthesised corpus as speakers of speaker verification: each utterance's voice,
// the gender it speaks with and the channel it was recorded on (01 clean, 02 with added noise),
// and which voices may train background models.

#include <string>
#include <vector>

namespace cohort_tool {

struct CorpusUtterance {
  std::string name;
  std::string voice;  // "engine:voice[+variant]"
  char gender = 'M';  // 'M' or 'F'
  int channel = 1;    // 1 clean, 2 noisy
};

// Voices of the training set kept out of the background models, for claimants: the espeak-ng
// variants m7 and f5 (with any voice) and flite's kal and slt.
bool IsClaimantVoice(const std::string &voice);
// Voices that the corpus tool reserves for evaluation.
bool IsReservedVoice(const std::string &voice);

// The lines "<name>\t<words>\t<engine>:<voice>[+variant] speed ... [snr X]" of corpus_dir/list.txt.
bool ReadCorpusVoices(const std::string &corpus_dir, std::vector<CorpusUtterance> *utterances, std::string *error);

}  // namespace cohort_tool
