/*
 * Scores the hypotheses of an n-best list again with a second set of acoustic models. Construction
 * reads the beam and tolerance and builds the scorer from a private copy of the configuration;
 * AddSamples then collects the utterance, and RescoreNBest feeds it to the scorer's front end and
 * runs Decode. Decode keeps a list of active entries, one per hypothesis and segment, advances
 * them frame by frame and passes each exit score on to the next segment, until the last segment
 * writes the hypothesis's rescore. The samples stay until ResetSamples, so it must be called
 * between utterances.
 */
#include "recognizer/rescore/rescore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "front-end/features/front_end.h"
#include "front-end/scoring/obs.h"
#include "front-end/scoring/obs_base.h"
#include "recognizer/nbest/nbest_list.h"
#include "recognizer/timing/rec_times.h"
#include "utilities/config.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

constexpr const char *kConstruct = "Rescore::Rescore";
constexpr const char *kInstall = "Rescore::InstallObs";
constexpr const char *kSamplesAccount = "rescore samples";
constexpr int kNameSize = 1024;

// The second model set's scorer, frame by frame.
class ObsRescoreScorer : public RescoreScorer {
 public:
  explicit ObsRescoreScorer(ObsBase *scorer) : scorer_(scorer) {}
  void BeginFrame(int frame) override { scorer_->InitFrame(frame); }
  float Score(const ObsDistribution *distribution, int frame) override {
    return static_cast<float>(scorer_->ObsScore(distribution, frame));
  }
  void FinishFrame() override { scorer_->EndFrame(); }

 private:
  // Borrowed from the Obs that Rescore owns; the adapter lives only for one RescoreNBest call and
  // frees nothing.
  ObsBase *scorer_;
};

}  // namespace

void RescoreTransferObsParameters(VoxiraConfig *from, VoxiraConfig *to) {
  char name[kNameSize];
  char value[kNameSize];
  int index = 0;
  constexpr char kPrefix[] = "rescore.";
  while (VoxiraConfigGetParameterList(from, "rescore.obs.*", 0, &index, name, sizeof name) == VOXIRA_OK) {
    report_info(kInstall, "Got parameter \"%s\"\n", name);
    if (VoxiraConfigGetParameterAsString(from, name, value, sizeof value) != VOXIRA_OK) value[0] = '\0';
    // The pattern only yields names with this prefix.
    if (std::strncmp(name, "rescore.obs.", 12) != 0)
      report_fatal_error(kInstall, "Failed to find leading \"rescore.\" in pass1 parameter \"%s\"\n", name);
    // sizeof counts the terminating zero, hence the - 1: eight characters are skipped and
    // "rescore.obs.X" becomes "obs.X".
    const char *target = name + sizeof kPrefix - 1;
    const int as_int = std::atoi(value);
    const float as_float = static_cast<float>(std::atof(value));
    // The setters' return codes decide the type, not the text of the value. This relies on the
    // integer setter refusing a parameter of another type; if it took one, "2.5" would be stored
    // as 2.
    if (VoxiraConfigSetIntParameter(to, target, as_int) == VOXIRA_OK) {
      report_info(kInstall, "Set INT parameter \"%s\" = %d\n", target, as_int);
    } else if (VoxiraConfigSetFloatParameter(to, target, as_float) == VOXIRA_OK) {
      report_info(kInstall, "Set FLOAT parameter \"%s\" = %g\n", target, static_cast<double>(as_float));
    } else if (VoxiraConfigSetStringParameter(to, target, value) == VOXIRA_OK) {
      report_info(kInstall, "Set STRING parameter \"%s\" = \"%s\"\n", target, value);
    } else {
      report_nonfatal_error(kInstall, "Failed to transfer pass1 parameter \"%s\" to pass2 as \"%s\"\n", name, target);
    }
  }
}

Rescore::Rescore(ResourcePoolClient *pool, VoxiraConfig *config, int *status) {
  *status = VOXIRA_OK;
  int beam = 0;
  int code = VoxiraConfigGetIntParameter(config, "rescore.Pruning", &beam);
  if (code != VOXIRA_OK) {
    report_nonfatal_error(kConstruct, "Parameter \"rescore.Pruning\" not specified!\n");
    *status = code;
    return;
  }
  code = VoxiraConfigGetIntParameter(config, "rescore.Fuzzy", &tolerance_);
  if (code != VOXIRA_OK) {
    report_nonfatal_error(kConstruct, "Parameter \"rescore.Fuzzy\" not specified!\n");
    *status = code;
    return;
  }
  beam_ = static_cast<float>(beam);
  if (!InstallObs(pool, config)) *status = VOXIRA_ERROR;
}

bool Rescore::InstallObs(ResourcePoolClient *pool, VoxiraConfig *config) {
  report_info(kInstall, "Installing Rescore ObsMethod.\n");
  int status = VOXIRA_OK;
  // The transferred "obs." values go into a copy, so the caller's configuration, which may still
  // serve the first pass, keeps its own. The member holds the copy at once, so the destructor
  // frees it on every later failure.
  obs_config_ = VoxiraConfigCopy(config, &status);
  if (obs_config_ == nullptr) return false;
  RescoreTransferObsParameters(config, obs_config_);
  char inventory[kNameSize];
  char distributions[kNameSize];
  if (VoxiraConfigGetStringParameter(obs_config_, "rescore.Inventory", inventory, sizeof inventory) != VOXIRA_OK) {
    report_nonfatal_error(kInstall, "Parameter \"rescore.Inventory\" not specified!\n");
    return false;
  }
  if (VoxiraConfigGetStringParameter(obs_config_, "rescore.Distributions", distributions, sizeof distributions) !=
      VOXIRA_OK) {
    report_nonfatal_error(kInstall, "Parameter \"rescore.Distributions\" not specified!\n");
    return false;
  }
  Vocabulary *vocabulary = nullptr;
  status = VOXIRA_OK;
  obs_ = new Obs(pool, obs_config_, inventory, distributions, &vocabulary, &status);
  if (status != VOXIRA_OK || obs_->scorer == nullptr) {
    report_nonfatal_error(kInstall, "Failed to install Rescore observation method \"%s\" and \"%s\"\n", distributions,
                          inventory);
    delete obs_;
    // Nulled because the destructor deletes obs_ too, and RescoreNBest takes null to mean there is
    // no scorer.
    obs_ = nullptr;
    return false;
  }
  return true;
}

Rescore::~Rescore() {
  for (RescoreEntry *entry : active_) FreeEntry(entry);
  if (samples_ != nullptr) FREEAndCheck(samples_, static_cast<std::size_t>(sample_capacity_) * sizeof(short), kSamplesAccount);
  delete obs_;
  // The scorer's front end may still refer to the configuration it was made with.
  if (obs_config_ != nullptr) VoxiraConfigFree(obs_config_);
}

void Rescore::AddSamples(int count, const short *samples) {
  if (count <= 0 || samples == nullptr) return;
  if (samples_ == nullptr) {
    sample_capacity_ = count > kRescoreFirstStore ? count : kRescoreFirstStore;
    samples_ = static_cast<short *>(MALLOC(static_cast<std::size_t>(sample_capacity_), sizeof(short), kSamplesAccount));
  }
  // Summed in 64 bits, since two int counts could overflow before the limit is tested. A block
  // that would pass the int range is dropped whole and the samples already held stay.
  const long long needed = static_cast<long long>(count) + sample_count_;
  if (needed > 0x7FFFFFFF) {
    report_nonfatal_error("RescoreAddSamples", "Utterance too long to keep for rescoring; %d samples dropped\n", count);
    return;
  }
  // Growth is to the exact need, not doubled: with 120000 places, 119000 samples held and 2000
  // arriving, the new store has 121000. After that, each further block reallocates and copies
  // until the samples are reset.
  if (needed > sample_capacity_) {
    auto *grown = static_cast<short *>(MALLOC(static_cast<std::size_t>(needed), sizeof(short), kSamplesAccount));
    std::memcpy(grown, samples_, static_cast<std::size_t>(sample_count_) * sizeof(short));
    FREEAndCheck(samples_, static_cast<std::size_t>(sample_capacity_) * sizeof(short), kSamplesAccount);
    samples_ = grown;
    sample_capacity_ = static_cast<int>(needed);
  }
  std::memcpy(samples_ + sample_count_, samples, static_cast<std::size_t>(count) * sizeof(short));
  sample_count_ += count;
}

// Opens a segment for decoding with the score its path has reached so far. The entry goes into
// active_ and is linked from its segment, which is how Decode finds it when another exit reaches
// the same segment.
RescoreEntry *Rescore::NewEntry(NBestHypothesis *hypothesis, int index, float score) {
  NBestSegment *segment = hypothesis->segment(index);
  // A segment whose model has no distribution in the second set is not decoded: its hypothesis
  // keeps the rescore it has.
  if (segment == nullptr || segment->distributions == nullptr) return nullptr;
  for (int s = 0; s < 3; ++s) {
    if (segment->distributions[s] == nullptr) return nullptr;
  }
  auto *entry = new RescoreEntry();
  entry->hypothesis = hypothesis;
  entry->segment = segment;
  entry->index = index;
  for (int s = 0; s < 3; ++s) entry->distributions[s] = segment->distributions[s];
  for (int w = 0; w < 5; ++w) entry->transitions[w] = segment->transitions[w];
  // Both weights are paid once on leaving the segment, so Advance has a single number to add.
  entry->exit_weight = segment->exit_weight + segment->word_transition_weight;
  entry->entry_score = score;
  // The beam test in Decode reads best before the first Advance, so a new entry must carry its
  // incoming score here or it would be dropped at once.
  entry->best = score;
  entry->exit_score = kRescoreNone;
  for (int s = 0; s < 3; ++s) entry->previous[s] = entry->current[s] = kRescoreNone;
  segment->rescore_link = entry;
  active_.push_back(entry);
  return entry;
}

// Clearing the link lets a later exit open the segment afresh instead of reaching a deleted entry.
// A link that points to another entry is left alone. Callers must take the entry out of active_
// themselves.
void Rescore::FreeEntry(RescoreEntry *entry) {
  if (entry->segment->rescore_link == entry) entry->segment->rescore_link = nullptr;
  delete entry;
}

// One Viterbi step through a three-state left-to-right model. Weights 0, 2 and 4 stay in a state,
// 1 and 3 move to the next. With previous scores -10 and -20, w[1] = -3 and w[2] = -1, the middle
// state takes the better of -21 and -13, so -13, plus its frame score.
void Rescore::Advance(RescoreEntry *e, RescoreScorer *scorer, int frame) {
  for (int s = 0; s < 3; ++s) {
    e->previous[s] = e->current[s];
    e->current[s] = kRescoreNone;
  }
  const float *w = e->transitions;
  const float *p = e->previous;
  auto better = [](float self, float other) { return self >= other ? self : other; };
  e->current[0] = better(p[0] + w[0], e->entry_score) + scorer->Score(e->distributions[0], frame);
  e->current[1] = better(p[1] + w[2], p[0] + w[1]) + scorer->Score(e->distributions[1], frame);
  e->current[2] = better(p[2] + w[4], p[1] + w[3]) + scorer->Score(e->distributions[2], frame);
  e->best = kRescoreNone;
  for (float score : e->current) {
    if (score > e->best) e->best = score;
  }
  // A path needs one frame in each state, so the first real exit comes on the third frame after
  // entry; until then the score stays near kRescoreNone.
  e->exit_score = e->current[2] + e->exit_weight;
  // The entry score is used for one frame only; without the reset the same arrival would start the
  // segment again at every frame.
  e->entry_score = kRescoreNone;
}

void Rescore::Decode(NBestList *list, RescoreScorer *scorer) {
  if (list == nullptr || list->count() == 0) return;
  num_frames_ = list->hypothesis(0)->num_frames;
  // Every hypothesis starts in its first segment at score 0, matching best_, so all the seeds pass
  // the first beam test.
  for (int h = 0; h < list->count(); ++h) NewEntry(list->hypothesis(h), 0, 0.0f);
  best_ = 0.0f;
  for (int f = 0; f < num_frames_; ++f) {
    scorer->BeginFrame(f);
    float new_best = kRescoreNone;
    std::size_t kept = 0;
    for (RescoreEntry *e : active_) {
      // With a tolerance of 5, a segment found at frames 40 to 60 may be decoded from 35 to 65. An
      // entry opened too early is freed here, and a later exit can open it again.
      const bool in_span =
          f >= e->segment->start_frame - tolerance_ && f <= e->segment->end_frame + tolerance_;
      // best_ is still the best of the previous frame; this frame's best is known only after the
      // loop.
      if (e->best >= best_ - beam_ && in_span) {
        Advance(e, scorer, f);
        if (e->best > new_best) new_best = e->best;
        // Compacts the list in place: kept never runs ahead of the entry being read, so nothing
        // unread is overwritten.
        active_[kept++] = e;
      } else {
        FreeEntry(e);
      }
    }
    active_.resize(kept);
    best_ = new_best;
    scorer->FinishFrame();

    // NewEntry appends to active_ and may move its storage, so the loop goes by index and stops at
    // the old size. Entries opened here first advance in the next frame.
    const std::size_t present = active_.size();
    for (std::size_t i = 0; i < present; ++i) {
      RescoreEntry *e = active_[i];
      if (e->exit_score < best_ - beam_) continue;
      NBestHypothesis *h = e->hypothesis;
      if (e->index + 1 < h->count()) {
        NBestSegment *next = h->segment(e->index + 1);
        auto *target = static_cast<RescoreEntry *>(next->rescore_link);
        if (target == nullptr) {
          NewEntry(h, e->index + 1, e->exit_score);
        } else if (e->exit_score > target->entry_score) {
          target->entry_score = e->exit_score;
        }
      } else {
        // Overwritten at each frame where the last segment's exit is within the beam, so the value
        // left is from the latest such frame, not the highest.
        h->rescore = e->exit_score;
      }
    }
  }
  for (RescoreEntry *e : active_) FreeEntry(e);
  active_.clear();
}

void Rescore::RescoreNBest(NBestList *list) {
  int status = VOXIRA_OK;
  RecTimes *times = RecTimesNew(&status);
  if (times != nullptr) RecTimesStartUtterance(times);
  ObsBase *scorer = obs_ != nullptr ? obs_->scorer : nullptr;
  // InitSentence runs before the front end is fetched, and both are skipped without a scorer.
  FrontEnd *front_end = scorer != nullptr ? (scorer->InitSentence(), scorer->ObsGetFrontEnd()) : nullptr;
  if (front_end == nullptr) {
    RecTimesFree(times);
    return;
  }
  // The whole utterance is queued and closed before decoding, as Decode asks for frames without
  // supplying more samples.
  front_end->add_samples(sample_count_, samples_);
  front_end->set_end_of_data();
  ObsRescoreScorer frames(scorer);
  Decode(list, &frames);
  scorer->EndSentence(nullptr);
  if (times != nullptr) {
    RecTimesEndUtterance(times);
    // Must follow Decode, which sets num_frames_ from the first hypothesis.
    RecTimesAccumulate(times, num_frames_);
    std::printf("RESCORE_");
    std::fflush(stdout);
    RecTimesPrintCurrent(times, num_frames_);
    RecTimesFree(times);
  }
  if (list != nullptr) list->Print("Rescored N-Best List");
}

Rescore *RescoreInitialize(ResourcePoolClient *pool, VoxiraConfig *config, int *status) {
  int code = VOXIRA_OK;
  auto *rescore = new Rescore(pool, config, &code);
  if (code != VOXIRA_OK) {
    report_nonfatal_error("RescoreInitialize", "Failed to construct the Rescore object!\n");
    // The destructor copes with a half-built object, since its members start out null.
    delete rescore;
    if (status != nullptr) *status = code;
    return nullptr;
  }
  if (status != nullptr) *status = VOXIRA_OK;
  return rescore;
}

void RescoreFree(Rescore *rescore) { delete rescore; }
void RescoreAddSamples(Rescore *rescore, int count, const short *samples) {
  // After a failed RescoreInitialize the caller holds null, and the calls below then do nothing.
  if (rescore != nullptr) rescore->AddSamples(count, samples);
}
void RescoreResetSamples(Rescore *rescore) {
  if (rescore != nullptr) rescore->ResetSamples();
}
Obs *RescoreGetObs(Rescore *rescore) { return rescore != nullptr ? rescore->obs() : nullptr; }
void RescoreNBest(Rescore *rescore, NBestList *list) {
  if (rescore != nullptr) rescore->RescoreNBest(list);
}
