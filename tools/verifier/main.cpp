// mivra-cohorts: the background and cohort models of speaker verification from a synthesised
// corpus.
//
//   mivra-cohorts train --control SV_CTL --corpus DIR --out COHORTS_DB [--seed N]
//   mivra-cohorts evaluate --control SV_CTL --corpus DIR [--voices claimant|reserved]
//
// SV_CTL is a verification control file: its front_end_ctrl_file gives the record-based front
// end whose "frame_single_feature" frames are used, its ep_speech_silence_threshold the silence
// left out, its train_num_gaussians, train_num_vq_iterations, train_num_gauss_iterations,
// train_threshold_fraction, train_adapt_alfa and train_use_vq the training, and (for evaluate) its
// cohorts_db the database, which is loaded as a verifier loads it. DIR is a corpus of
// tools/corpus/make_corpus.py at the front end's rate.
//
// Training uses background voices only: the training voices of the corpus tool except the
// espeak-ng variants m7 and f5 and flite's kal and slt, which are left for claimants; reserved
// voices are refused. The root "GX00" is trained from scratch on every background frame; the
// cohorts GM01, GF01 (clean utterances, channel 01) and GM02, GF02 (utterances with added noise,
// channel 02) are adapted from it.
//
// evaluate scores each utterance of the chosen voices (default: the claimant voices) against
// every cohort and counts how often the cohort of the speaker's gender and channel has the best
// mean frame score.

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "cohort_models.h"
#include "corpus_voices.h"
#include "model_records.h"
#include "speech_frames.h"
#include "training_data.h"
#include "utilities/config.h"
#include "utilities/resource_pool.h"
#include "verifier/sv_settings.h"
#include "verifier/sv_verifier.h"

namespace {

using namespace cohort_tool;

struct Options {
  std::string command, control, corpus, out, voices = "claimant";
  std::uint32_t seed = 1;
};

bool Parse(int argc, char **argv, Options *o) {
  if (argc < 2) return false;
  o->command = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--control") o->control = value;
    else if (key == "--corpus") o->corpus = value;
    else if (key == "--out") o->out = value;
    else if (key == "--voices") o->voices = value;
    else if (key == "--seed") o->seed = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    else return false;
  }
  if (argc % 2 != 0) return false;
  if (o->control.empty() || o->corpus.empty()) return false;
  if (o->command == "train") return !o->out.empty();
  return o->command == "evaluate" && (o->voices == "claimant" || o->voices == "reserved");
}

int Fail(const std::string &message) {
  std::fprintf(stderr, "mivra-cohorts: %s\n", message.c_str());
  return 1;
}

struct Material {
  std::vector<CorpusUtterance> utterances;
  std::vector<Frames> frames;
};

// The frames of the utterances whose voice the filter accepts.
bool Read(const Options &o, const SV_Settings &settings, VoxiraConfig *config, bool (*wanted)(const std::string &),
          Material *m, std::string *error) {
  std::vector<CorpusUtterance> all;
  if (!ReadCorpusVoices(o.corpus, &all, error)) return false;
  if (!settings.front_end_ctrl_file) {
    *error = o.control + " names no front_end_ctrl_file";
    return false;
  }
  SpeechFrames speech;
  if (!speech.Open(*settings.front_end_ctrl_file, config, error)) return false;
  std::vector<short> samples;
  for (const CorpusUtterance &u : all) {
    if (!wanted(u.voice)) continue;
    if (!trainer::ReadSamples(o.corpus, speech.sampling_rate(), u.name, &samples, error)) return false;
    m->utterances.push_back(u);
    m->frames.push_back(speech.Frames(samples, settings.ep_speech_silence_threshold));
  }
  return true;
}

bool IsBackgroundVoice(const std::string &voice) { return !IsReservedVoice(voice) && !IsClaimantVoice(voice); }

int Train(const Options &o, const SV_Settings &settings, VoxiraConfig *config) {
  std::vector<CorpusUtterance> listed;
  std::string error;
  if (!ReadCorpusVoices(o.corpus, &listed, &error)) return Fail(error);
  for (const CorpusUtterance &u : listed)
    if (IsReservedVoice(u.voice)) return Fail("the corpus holds the reserved voice " + u.voice);
  Material m;
  if (!Read(o, settings, config, IsBackgroundVoice, &m, &error)) return Fail(error);
  Frames all;
  std::map<std::pair<char, int>, Frames> groups;
  for (std::size_t i = 0; i < m.utterances.size(); ++i) {
    Frames &group = groups[{m.utterances[i].gender, m.utterances[i].channel}];
    group.insert(group.end(), m.frames[i].begin(), m.frames[i].end());
    all.insert(all.end(), m.frames[i].begin(), m.frames[i].end());
  }
  CohortTraining t;
  t.gaussians = settings.train_num_gaussians;
  t.vq_iterations = settings.train_num_vq_iterations;
  t.em_iterations = settings.train_num_gauss_iterations;
  t.weak_fraction = settings.train_threshold_fraction;
  t.relevance = settings.train_adapt_alfa;
  t.hard = settings.train_use_vq;
  t.seed = o.seed;
  CohortSet set;
  if (!TrainCohorts(all, groups, t, &set, &error)) return Fail(error);
  std::vector<model_writer::LabeledMixture> entries;
  for (std::size_t k = 0; k < set.models().size(); ++k)
    entries.push_back(ToLabeledMixture(set.labels()[k], set.models()[k]));
  if (!model_writer::WriteBytes(o.out, model_writer::CohortsDatabaseFile(entries))) return Fail("cannot write " + o.out);
  std::fprintf(stderr, "mivra-cohorts: %zu utterances, %zu frames, %zu models written to %s\n", m.utterances.size(),
               all.size(), entries.size(), o.out.c_str());
  return 0;
}

int Evaluate(const Options &o, const SV_Settings &settings, VoxiraConfig *config) {
  ResourcePool pool;
  SV_Verifier verifier;
  if (verifier.New(o.control.c_str(), &pool, config) != 0 || !verifier.valid() || verifier.num_models() < 2)
    return Fail("the verifier cannot be made from " + o.control);
  Material m;
  std::string error;
  if (!Read(o, settings, verifier.config(), o.voices == "claimant" ? IsClaimantVoice : IsReservedVoice, &m, &error))
    return Fail(error);
  int right = 0, scored = 0;
  std::map<std::string, int> confusion;
  for (std::size_t i = 0; i < m.utterances.size(); ++i) {
    if (m.frames[i].empty()) continue;
    int best = -1;
    double best_score = 0.0;
    for (int k = 0; k < verifier.num_cohorts(); ++k) {
      const double s = MeanFrameScore(verifier.models()[k], m.frames[i]);
      if (best < 0 || s > best_score) {
        best = k;
        best_score = s;
      }
    }
    const std::string want = CohortLabel(m.utterances[i].gender, m.utterances[i].channel);
    ++scored;
    if (want == verifier.labels()[best]) ++right;
    ++confusion[want + " -> " + verifier.labels()[best]];
  }
  for (const auto &[pair, count] : confusion) std::printf("  %s: %d\n", pair.c_str(), count);
  std::printf("%s voices: %d of %d utterances (%.1f%%) best matched by their gender and channel cohort\n",
              o.voices.c_str(), right, scored, scored > 0 ? 100.0 * right / scored : 0.0);
  return scored > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  if (!Parse(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: mivra-cohorts train --control SV_CTL --corpus DIR --out COHORTS_DB [--seed N]\n"
                 "       mivra-cohorts evaluate --control SV_CTL --corpus DIR [--voices claimant|reserved]\n"
                 "Background voices: the corpus tool's training voices except the espeak-ng variants m7 and\n"
                 "f5 and flite's kal and slt, which are left out for claimants (evaluate --voices claimant\n"
                 "scores them).\n");
    return 2;
  }
  VoxiraConfig *config = AllocConfigInternal();
  SV_Settings settings;
  if (read_sv_control_file(o.control.c_str(), &settings, config, "mivra-cohorts") != 0)
    return Fail("cannot read " + o.control);
  const int result = o.command == "train" ? Train(o, settings, config) : Evaluate(o, settings, config);
  VoxiraConfigFree(config);
  return result;
}
