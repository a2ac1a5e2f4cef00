// mivra-sv-eval: the equal error rate of speaker verification on a synthesised corpus.
//
//   mivra-sv-eval --control SV_CTL --corpus DIR [--voices claimant|reserved] [--enrol N] [--trials N]
//                 [--speakers N] [--require-separation]
//
// Every voice of the chosen set (default: the claimant voices that the cohorts tool left out of
// the background) is a speaker: it is enrolled on its first N utterances (default 8) through a
// claimant of the control file's verifier, saved and loaded again, and verified on the next N
// (default 8) of its own and N of every other speaker. Prints the equal error rates over all
// impostor trials, over impostors of another variant or engine, and over same-variant impostors,
// and per speaker the mean target and impostor scores. With --require-separation the exit status
// is 3 when some speaker's mean target score is not above its mean impostor score (a quick check
// that enrolment and scoring work at all, for small corpora where an error rate says little).

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corpus_voices.h"
#include "equal_error_rate.h"
#include "training_data.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"
#include "verifier/sv_claimant.h"
#include "verifier/sv_kernel.h"
#include "verifier/sv_result.h"
#include "verifier/sv_verifier.h"

namespace {

using namespace cohort_tool;

struct Speaker {
  std::string voice;
  std::vector<std::string> utterances;
};

std::string EngineOf(const std::string &voice) { return voice.substr(0, voice.find(':')); }
std::string VariantOf(const std::string &voice) {
  const std::size_t plus = voice.find('+');
  return plus == std::string::npos ? std::string() : voice.substr(plus + 1);
}

// The claimant's score of one utterance; false when it was not scored.
bool Score(SV_Claimant *claimant, const std::vector<short> &samples, int rate, double *score) {
  SV_Result result;
  if (claimant->VerifyStartUtterance(1, -1) != 0) return false;
  if (claimant->VerifyLinearSamples(samples.data(), static_cast<int>(samples.size()), rate, -1) != 0 ||
      claimant->VerifyEndUtterance(&result) != 0) {
    claimant->VerifyAbortUtterance();
    return false;
  }
  *score = result.score;
  return result.channel >= 0;
}

int Fail(const std::string &message) {
  std::fprintf(stderr, "mivra-sv-eval: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  std::string control, corpus, voices = "claimant";
  std::size_t enrol = 8, trials = 8, max_speakers = 1000;
  bool require_separation = false;
  std::vector<char *> args(argv + 1, argv + argc);
  std::erase_if(args, [&](const char *a) {
    if (std::string(a) != "--require-separation") return false;
    require_separation = true;
    return true;
  });
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
    const std::string key = args[i], value = args[i + 1];
    if (key == "--control") control = value;
    else if (key == "--corpus") corpus = value;
    else if (key == "--voices") voices = value;
    else if (key == "--enrol") enrol = std::strtoul(value.c_str(), nullptr, 10);
    else if (key == "--trials") trials = std::strtoul(value.c_str(), nullptr, 10);
    else if (key == "--speakers") max_speakers = std::strtoul(value.c_str(), nullptr, 10);
    else return Fail("unknown option " + key);
  }
  if (control.empty() || corpus.empty() || args.size() % 2 != 0) {
    std::fprintf(stderr, "usage: mivra-sv-eval --control SV_CTL --corpus DIR [--voices claimant|reserved] "
                         "[--enrol N] [--trials N] [--speakers N] [--require-separation]\n");
    return 2;
  }
  set_message_level(0);
  std::vector<CorpusUtterance> listed;
  std::string error;
  if (!ReadCorpusVoices(corpus, &listed, &error)) return Fail(error);
  std::map<std::string, Speaker> by_voice;
  for (const CorpusUtterance &u : listed) {
    const bool wanted = voices == "reserved" ? IsReservedVoice(u.voice) : IsClaimantVoice(u.voice);
    if (!wanted) continue;
    by_voice[u.voice].voice = u.voice;
    by_voice[u.voice].utterances.push_back(u.name);
  }
  std::vector<Speaker> speakers;
  for (auto &[voice, s] : by_voice)
    if (s.utterances.size() >= enrol + trials && speakers.size() < max_speakers) speakers.push_back(s);
  if (speakers.size() < 2) return Fail("fewer than two speakers with enough utterances");

  ResourcePool pool;
  VoxiraConfig *config = AllocConfigInternal();
  SV_Verifier verifier;
  if (verifier.New(control.c_str(), &pool, config) != 0 || !verifier.valid()) return Fail("no verifier from " + control);
  const int rate = sv_kernel_sampling_rate(&verifier);
  if (rate <= 0) return Fail("the verifier has no kernel");

  auto samples_of = [&](const std::string &name, std::vector<short> *s) {
    return trainer::ReadSamples(corpus, rate, name, s, &error);
  };
  std::vector<double> all_t, all_i, cross_i, same_i;
  std::vector<short> s;
  int failures = 0;
  std::vector<std::string> inseparable;
  for (const Speaker &claimant_speaker : speakers) {
    // Enrolment, then a save and load as a host would keep the voice print.
    auto claimant = std::make_unique<SV_Claimant>();
    claimant->New(&verifier, nullptr, 0, 1);
    if (claimant->TrainStart() != 0) return Fail("cannot start training");
    for (std::size_t i = 0; i < enrol; ++i) {
      if (!samples_of(claimant_speaker.utterances[i], &s)) return Fail(error);
      claimant->TrainStartUtterance(1);
      if (claimant->TrainLinearSamples(s.data(), static_cast<int>(s.size()), rate, -1) != 0 ||
          claimant->TrainEndUtterance() != 0)
        claimant->TrainAbortUtterance();
    }
    if (claimant->TrainEnd() != 0) return Fail("enrolment of " + claimant_speaker.voice + " failed");
    const std::string vp = "/tmp/mivra-sv-eval.vp";
    if (claimant->Save(vp.c_str()) != 0) return Fail("cannot save " + vp);
    claimant = std::make_unique<SV_Claimant>();
    claimant->New(&verifier, nullptr, 0, 1);
    if (claimant->Load(vp.c_str()) != 0) return Fail("cannot load " + vp);
    std::remove(vp.c_str());

    double target_sum = 0.0, impostor_sum = 0.0;
    int targets = 0, impostors = 0;
    for (const Speaker &other : speakers) {
      const bool own = other.voice == claimant_speaker.voice;
      const bool same_variant =
          EngineOf(other.voice) == EngineOf(claimant_speaker.voice) && VariantOf(other.voice) == VariantOf(claimant_speaker.voice);
      for (std::size_t i = own ? enrol : 0; i < (own ? enrol + trials : trials); ++i) {
        if (!samples_of(other.utterances[i], &s)) return Fail(error);
        double score = 0.0;
        if (!Score(claimant.get(), s, rate, &score)) {
          ++failures;
          continue;
        }
        if (own) {
          all_t.push_back(score);
          target_sum += score;
          ++targets;
        } else {
          all_i.push_back(score);
          (same_variant ? same_i : cross_i).push_back(score);
          impostor_sum += score;
          ++impostors;
        }
      }
    }
    const double target_mean = targets > 0 ? target_sum / targets : 0.0;
    const double impostor_mean = impostors > 0 ? impostor_sum / impostors : 0.0;
    std::printf("%-28s target %8.3f  impostor %8.3f\n", claimant_speaker.voice.c_str(), target_mean, impostor_mean);
    if (targets == 0 || impostors == 0 || target_mean <= impostor_mean) inseparable.push_back(claimant_speaker.voice);
  }
  std::printf("%zu speakers, %zu target and %zu impostor trials, %d unscored\n", speakers.size(), all_t.size(),
              all_i.size(), failures);
  std::printf("EER all impostors: %.1f%%\n", 100.0 * EqualErrorRate(all_t, all_i));
  std::printf("EER impostors of another variant or engine: %.1f%% (%zu trials)\n",
              100.0 * EqualErrorRate(all_t, cross_i), cross_i.size());
  std::printf("EER same-variant impostors: %.1f%% (%zu trials)\n", 100.0 * EqualErrorRate(all_t, same_i),
              same_i.size());
  VoxiraConfigFree(config);
  if (require_separation && !inseparable.empty()) {
    for (const std::string &voice : inseparable)
      std::fprintf(stderr, "mivra-sv-eval: %s: mean target score not above mean impostor score\n", voice.c_str());
    return 3;
  }
  return 0;
}
